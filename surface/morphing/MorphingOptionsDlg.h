#pragma once
// CMorphingOptionsDlg (dialog 246, "Morphing and Coloring Options"): the
// rarer morphing and colouring settings of the surface window bound to
// m_values (stored on OK only), the unfolding vectors of the ten patches,
// and buttons that act on the window at once: the sphere-mesh mapping files,
// "Surf stat", "Rmv concave", "Rmv convex", "Update" and "Adjust area", the
// sphere mapping and centring, the coordinate lines, the hemisphere's
// detection, its automatic cut and unfolding and the calcarine cut.

#include "surface/morphing/MorphingOptionsValues.h"

#include <QDialog>

#include <functional>

class COpenGLView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CMorphingOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 246,
        kFuncDepthFrom = 2029,
        kFuncDepthTo = 2030,
        kNbrIterations = 2031,
        kConvexConcaveBias = 2200,
        kSmoothFuncBgndBorder = 2221,
        kMorphTowardsSphere = 1055,
        kToSphereForce = 2614,
        kKeepVerticesOnSphere = 2005,
        kSphereRadius = 2199,
        kAlign = 1050,
        kAlignForce = 2621,
        kLeft = 1095,
        kRight = 2032,
        kUnfoldingCenterX = 2033,
        kUnfoldingCenterY = 2034,
        kUnfoldingCenterZ = 2035,
        kUnfoldingSpeed = 2258,
        kColorIndexVectorsEnabled = 2138,
        kShowVectors = 2139,
        kPatchNumber = 2133,
        kVectorX = 2136,
        kVectorY = 2137,
        kVectorZ = 2135,
        kRestrictRegion = 1075,
        kExcludeConvex = 1888,
        kExcludeConcave = 1889,
        kDistortionStopError = 2259,
        kProjectOnPlane = 2260,
        kPatchToVoxels = 2261,
        kVertexToCluster = 2262,
        kCopyFromRefBGOnly = 2267,
        kRestrictSelectionArea = 2270,
        kMaxSelectionArea = 2271,
        // The buttons.
        kAdjustArea = 2921,
        kMapSphereToSphere = 2922,
        kSetSphereToHemisphere = 2923,
        kSaveMapping = 2924,
        kLoadMapping = 2925,
        kSetRadius = 2926,
        kCenterMesh = 2927,
        kCreateCoordSys = 2928,
        kAutoDetect = 2929,
        kAutoCut = 2930,
        kAutoUnfold = 2931,
        kCalcarineCut = 2932,
        kSurfStat = 2933,
        kUpdate = 2934,
        kRemoveConcave = 2935,
        kRemoveConvex = 2936,
    };

    CMorphingOptionsDlg(COpenGLView& view, const MorphingOptionsValues& values, QWidget* pParent = nullptr);

    // IDOK with accepted values, or IDCANCEL.
    int DoModal();
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();

    // The buttons that act on the window.
    void OnSaveMapping();
    void OnLoadMapping();
    void OnSurfStat();
    void OnUpdate();
    void OnAdjustArea();
    void OnMapSphereToSphere();
    void OnSetSphereToHemisphere();
    void OnSetRadius();
    void OnCenterMesh();
    void OnCreateCoordSys();
    void OnAutoDetect();
    void OnAutoCut();
    void OnAutoUnfold();
    void OnCalcarineCut();

    MorphingOptionsValues m_values;
    // Called after "Auto unfold" changed the window's morphing settings (the
    // morphing dialog that opened this one shows them again).
    std::function<void()> m_afterAutoUnfold;

private:
    // The patch number changed: its vector into the three edits.
    void ShowPatchVector();

    COpenGLView& m_view;
    QLineEdit* m_pDepthFrom = nullptr;
    QLineEdit* m_pDepthTo = nullptr;
    QLineEdit* m_pNbrIterations = nullptr;
    QLineEdit* m_pBias = nullptr;
    QCheckBox* m_pSmoothFuncBgndBorder = nullptr;
    QCheckBox* m_pMorphTowardsSphere = nullptr;
    QLineEdit* m_pToSphereForce = nullptr;
    QCheckBox* m_pKeepOnSphere = nullptr;
    QLineEdit* m_pSphereRadius = nullptr;
    QCheckBox* m_pAlign = nullptr;
    QLineEdit* m_pAlignForce = nullptr;
    QCheckBox* m_pLeft = nullptr;
    QCheckBox* m_pRight = nullptr;
    QLineEdit* m_pCenter[3] = {};
    QLineEdit* m_pUnfoldingSpeed = nullptr;
    QCheckBox* m_pVectorsEnabled = nullptr;
    QCheckBox* m_pShowVectors = nullptr;
    QSpinBox* m_pPatchNumber = nullptr;
    QLineEdit* m_pVector[3] = {};
    QCheckBox* m_pRestrictRegion = nullptr;
    QCheckBox* m_pExcludeConvex = nullptr;
    QCheckBox* m_pExcludeConcave = nullptr;
    QLineEdit* m_pDistortionStopError = nullptr;
    QCheckBox* m_pProjectOnPlane = nullptr;
    QCheckBox* m_pPatchToVoxels = nullptr;
    QCheckBox* m_pVertexToCluster = nullptr;
    QCheckBox* m_pCopyFromRefBGOnly = nullptr;
    QCheckBox* m_pRestrictSelectionArea = nullptr;
    QLineEdit* m_pMaxSelectionArea = nullptr;
};

// OK of dialog 246: the values into the window, the unfolding vectors
// rebuilt and the window repainted.
void StoreMorphingOptions(COpenGLView& view, const MorphingOptionsValues& values);
// "Surf stat" with the depth range: the window's meshes sampled into a cortex
// mask of the document's VTC grid (the output name asked unless given);
// false without a current mesh or document, or after a message.
bool BuildCortexMaskFromSurface(COpenGLView& view, float depthFrom, float depthTo, const std::string& path = {});
