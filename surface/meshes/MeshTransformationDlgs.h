#pragma once
// The two transformation dialogs of the surface window: "Mesh Transformation
// Options" (dialog 195: translate, rotate and scale the current mesh forwards
// or backwards, values from a .trf, plane projection, AC-PC to Talairach and
// back, the mesh burnt into the anatomical volume) and "Surface Window Mesh
// Transformations" (dialog 205: the mesh's display centre and rotation, kept
// in .str files). The routines take the value records, so tests and scripts
// run them without a window.

#include "surface/meshes/MeshTransformations.h"

#include <QDialog>

class COpenGLView;
class QCheckBox;
class QLineEdit;

// Commands of the surface window's "Meshes" menu and of the dialogs' menus.
enum MeshTransformationCommandId : int {
    ID_MESHES_MESH_TRANSFORMATION_OPTIONS = 32852,  // "Mesh transformation options..."
    ID_MESHES_SURFACE_MESH_TRANSFORMATIONS = 32866, // "Surface window mesh transformations..."
    ID_SURFACE_TRANSFORMATIONS_LOAD = 32867,        // dialog 205: File > "Load..."
    ID_SURFACE_TRANSFORMATIONS_SAVE = 32868,        // dialog 205: File > "Save..."
    ID_MESH_TRANSFORMATION_LOAD_TRF = 32949,        // dialog 195: File > "Load .TRF..."
    ID_MESH_TRANSFORMATION_SAVE_TRF = 32950,        // dialog 195: File > "Save .TRF..." (no action)
};

// What closed dialog 195: OK, Cancel, or one of its three buttons that act at
// once.
enum class MeshTransformationAction { Cancel, Apply, ProjectIntoVolume, AcpcToTalairach, UnTalairach };

class CMeshTransformationOptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 195,
        kMenu = 196,
        kShowCurrentMesh = 1301,
        kTranslationX = 1302,
        kTranslationY = 1303,
        kTranslationZ = 1304,
        kRotationX = 1305,
        kRotationY = 1306,
        kRotationZ = 1307,
        kScaleX = 1308,
        kScaleY = 1309,
        kScaleZ = 1310,
        kApplyBackward = 1311,
        kProjectXZ = 1312,
        kProjectXY = 1313,
        kProjectYZ = 1314,
        kAxisCoord = 1315,
        kProjectIntoVolume = 1316,
        kAcpcToTal = 1317,
        kUnTal = 1318,
    };

    CMeshTransformationOptionsDlg(COpenGLView& view, const MeshTransformationValues& values, QWidget* pParent = nullptr);

    bool UpdateData(bool bSaveAndValidate);
    // File > "Load .TRF...": the values of the file (asked for unless given)
    // into the controls; false after a message or Cancel.
    bool OnLoadTrf(const std::string& path = {});

    MeshTransformationValues m_values;
    MeshTransformationAction m_action = MeshTransformationAction::Cancel;

private:
    void CloseWith(MeshTransformationAction action);

    COpenGLView& m_view;
    QCheckBox* m_pShow = nullptr;
    QLineEdit* m_pTranslation[3] = {};
    QLineEdit* m_pRotation[3] = {};
    QLineEdit* m_pScale[3] = {};
    QCheckBox* m_pBackward = nullptr;
    QCheckBox* m_pPlane[3] = {};
    QLineEdit* m_pAxisCoord = nullptr;
};

class CSurfaceMeshTransformationsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 205,
        kMenu = 206,
        kTranslationX = 1321,
        kTranslationY = 1322,
        kTranslationZ = 1323,
        kRotationX = 1324,
        kRotationY = 1325,
        kRotationZ = 1326,
    };

    CSurfaceMeshTransformationsDlg(const SurfaceTransformValues& values, QWidget* pParent = nullptr);

    bool UpdateData(bool bSaveAndValidate);
    // File > "Load..." and "Save..." (the file asked for unless given); false
    // after a message or Cancel.
    bool OnLoad(const std::string& path = {});
    bool OnSave(const std::string& path = {});

    SurfaceTransformValues m_values;

private:
    QLineEdit* m_pTranslation[3] = {};
    QLineEdit* m_pRotation[3] = {};
};

// OK of dialog 195: the transformation on the current mesh, then repainted;
// false (nothing changed) without a current mesh or after a message.
bool ApplyMeshTransformationOptions(COpenGLView& view, const MeshTransformationValues& values);
// "ACPC ->TAL" and "Un-TAL" with the document's landmarks; false after a message.
bool MapMeshToTalairach(COpenGLView& view, bool inverse);
// "Project .SRF into .VMR": the current mesh burnt into the document's
// volume; the number of points marked.
int BurnMeshIntoVolume(COpenGLView& view);
// Dialog 205's values of the current mesh and OK's storing of them.
SurfaceTransformValues SurfaceTransformValuesOf(const COpenGLView& view);
bool ApplySurfaceTransformValues(COpenGLView& view, const SurfaceTransformValues& values);

// Commands 32852 and 32866.
void OnMeshTransformationOptions(COpenGLView& view);
void OnSurfaceMeshTransformations(COpenGLView& view);
// Registers the two commands and their menu entries.
void RegisterMeshTransformations();
