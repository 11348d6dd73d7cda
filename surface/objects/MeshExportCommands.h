#pragma once
// "Meshes > Export mesh": the current mesh as DXF (32880), STL (32881) or
// VRML 1.0 (32977), and the " Export VRML" dialog (359) that chooses the
// colouring of the VRML scene.

#include "surface/objects/MeshExports.h"

#include <QDialog>

#include <string>

class COpenGLView;
class QRadioButton;

class CExportVRMLDlg : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kDialog = 359,
        kVersion1 = 1050,
        kVersion2 = 2423,
        kOneColor = 2419,
        kPerFace = 2410,
        kPerVertex = 2000,
    };
    explicit CExportVRMLDlg(gy::VrmlColoring coloring = gy::VrmlColoring::PerVertex, QWidget* pParent = nullptr);
    gy::VrmlColoring Coloring() const;

private:
    QRadioButton* m_pChoices[3] = {};  // one colour, per face, per vertex
};

// The document's forwarding of the three commands and their menu entries.
void RegisterMeshExports();

// Prompt-free: writes the current mesh to the path (the export's extension
// is added when the name has another one) and reports a failure in a message
// box. False without a current mesh or when the write failed.
bool ExportCurrentMesh(COpenGLView& view, const gy::MeshExportRequest& request, const std::string& path);
// The commands: a save prompt (and for VRML the dialog), the wait cursor,
// the write; the animation is held meanwhile.
void OnExportDXF(COpenGLView& view);
void OnExportSTL(COpenGLView& view);
void OnExportVRML(COpenGLView& view);
