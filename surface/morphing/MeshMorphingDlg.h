#pragma once
// CMeshMorphingDlg (dialog 189, "Mesh Morphing and Coloring"): the everyday
// morphing settings of the surface window bound to m_values (stored on Go
// only), the mode presets, the reference-mesh check boxes (which change the
// window at once) and the mesh colouring buttons. Go ("&Go") stores the
// values and runs the morphing on the current mesh; "&Options" opens
// dialog 246.

#include "surface/morphing/MeshMorphingValues.h"

#include <QDialog>

#include <string>

class COpenGLView;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CMeshMorphingDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 189,
        kNrOfIterations = 1514,
        kUpdateEvery = 1528,
        kStepSizeStop = 1694,
        kStepSizeStopEnabled = 1891,
        kCurvatureColoring = 1523,
        kSmoothTau = 1515,
        kSmoothingMode = 2159,
        kInflationMode = 2017,
        kUnfoldingMode = 1993,
        kDistortionCorrection = 2009,
        kAdjustSurfArea = 1061,
        kBorderControl = 1994,
        kFindSurfTau = 1517,
        kFindSurfValue = 1516,
        kTrilinear = 1539,
        kLengthTau = 1533,
        kUseAvgLength = 1897,
        kUseReferencedMesh = 1898,
        kUseInfoFromFile = 1636,
        kLinkedMeshFile = 1637,
        kSafeLengthChange = 1645,
        // The buttons.
        kOptions = 2901,
        kCurvature = 2902,
        kReadFunc = 2903,
        kSmoothCurv = 2904,
        kSmoothFunc = 2905,
        kSmoothFunc2 = 2906,
        kCopyFromRef = 2907,
        kLengthDistortion = 2908,
        kFieldSignMap = 2909,
        kResetColors = 2910,
        kResetColors2 = 2911,
        kSetUndo = 2912,
        kUndo = 2913,
    };

    CMeshMorphingDlg(COpenGLView& view, const MeshMorphingDialogValues& values, QWidget* pParent = nullptr);

    // IDOK (Go) with accepted values, or IDCANCEL.
    int DoModal();
    // Controls to values (false after a message when an entry is no number)
    // or values to controls.
    bool UpdateData(bool bSaveAndValidate);
    void OnOK();
    void OnCancel();

    // The check-box handlers.
    void OnSmoothingMode();
    void OnInflationMode();
    void OnUnfoldingMode();
    void OnDistortionCorrection();
    void OnUseInfoFromFile();
    void OnUseAvgLength();
    void OnUseReferencedMesh();
    void OnOptions();

    MeshMorphingDialogValues m_values;

private:
    // The boxes and texts of the controls as they stand; the numbers are read
    // by UpdateData.
    MeshMorphingDialogValues ReadControls() const;
    // The controls taken before a mode's preset; a refused number undoes the
    // mode's click (false).
    bool TakeModeClick();
    // Enables "Adjust surf area" and "Distortion correction" with the link.
    void EnableLinkControls(bool on);
    // A colouring button: the command on the window, then its repaint.
    void AddColorButton(QWidget* box, int id, const QString& text, void (*command)(COpenGLView&));

    COpenGLView& m_view;
    QLineEdit* m_pIterations = nullptr;
    QLineEdit* m_pUpdateEvery = nullptr;
    QLineEdit* m_pStepSizeStop = nullptr;
    QCheckBox* m_pStepSizeStopEnabled = nullptr;
    QCheckBox* m_pCurvatureColoring = nullptr;
    QLineEdit* m_pSmoothTau = nullptr;
    QCheckBox* m_pSmoothingMode = nullptr;
    QCheckBox* m_pInflationMode = nullptr;
    QCheckBox* m_pUnfoldingMode = nullptr;
    QCheckBox* m_pDistortionCorrection = nullptr;
    QCheckBox* m_pAdjustSurfArea = nullptr;
    QLineEdit* m_pBorderControl = nullptr;
    QLineEdit* m_pFindSurfTau = nullptr;
    QLineEdit* m_pFindSurfValue = nullptr;
    QCheckBox* m_pTrilinear = nullptr;
    QLineEdit* m_pLengthTau = nullptr;
    QCheckBox* m_pUseAvgLength = nullptr;
    QCheckBox* m_pUseReferencedMesh = nullptr;
    QCheckBox* m_pUseInfoFromFile = nullptr;
    QLineEdit* m_pLinkedMeshFile = nullptr;
    QCheckBox* m_pSafeLengthChange = nullptr;
    QPushButton* m_pUndo = nullptr;
};

// Command 32848 (Meshes > "Mesh morphing and coloring...") and the Shift form
// of the Morph button: "No mesh available!" without a current mesh, else the
// dialog with the animation held off; Go runs MeshMorphingGo.
void RunMeshMorphingDialog(COpenGLView& view);
// Go of the dialog: the values stored, then the morphing of the current mesh.
void MeshMorphingGo(COpenGLView& view, const MeshMorphingDialogValues& values);

// Where "Inflation mode" saves a mesh that has no file yet: a folder of this
// run (removed when the program ends); "" when no folder could be made.
std::string InflationMeshPath();
