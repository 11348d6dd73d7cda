/*
 * Carries the three mesh export commands from the menu to the written file. Each command passes
 * its constants to one shared routine, which gathers the settings from the view and the Shift key,
 * asks for a file name and, for VRML, a colouring. The finished request then goes to
 * ExportCurrentMesh, which settles the final name, checks it against the document and writes. That
 * last step asks for no settings, so it also works for a caller that already has a request and a
 * path.
 */
#include "surface/objects/MeshExportCommands.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/KeyState.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"
#include "surface/objects/ObjectCommands.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// What differs between the commands. The extension serves twice: as the save prompt's default and,
// through MecExt, as the one the final name must carry.
struct MecKind {
    gy::MeshExportKind kind;
    const char* ext;
    const char* filter;
};

constexpr MecKind kMecDxf{gy::MeshExportKind::Dxf, "dxf", "DXF files (*.dxf)|*.dxf||"};
constexpr MecKind kMecStl{gy::MeshExportKind::Stl, "stl", "STL files (*.stl)|*.stl||"};
constexpr MecKind kMecVrml{gy::MeshExportKind::Vrml, "wrl", "VRML V1.0 files (*.wrl)|*.wrl||"};

// Leads back from a kind to its extension, since ExportCurrentMesh receives only the request. Any
// kind other than Dxf and Stl gives "wrl".
const char* MecExt(gy::MeshExportKind kind)
{
    return kind == gy::MeshExportKind::Dxf ? kMecDxf.ext : kind == gy::MeshExportKind::Stl ? kMecStl.ext : kMecVrml.ext;
}

// The animation stops while the export runs and resumes afterwards.
class MecHoldAnimation {
public:
    // The initialisers save the old flag before the body clears it; clearing first would lose the
    // state to restore.
    explicit MecHoldAnimation(COpenGLView& view) : m_view(view), m_animate(view.m_bAnimate) { view.m_bAnimate = 0; }
    ~MecHoldAnimation()
    {
        // The flag is restored before the redraw, so the redraw already runs with the view's old
        // state.
        m_view.m_bAnimate = m_animate;
        m_view.Redraw();
    }
    MecHoldAnimation(const MecHoldAnimation&) = delete;
    MecHoldAnimation& operator=(const MecHoldAnimation&) = delete;

private:
    COpenGLView& m_view;
    std::int32_t m_animate;
};

void MecRun(COpenGLView& view, const MecKind& kind)
{
    // Tested before any prompt: without a mesh the command ends silently.
    if (!view.CurrentMesh())
        return;
    gy::MeshExportRequest request;
    request.kind = kind.kind;
    // Read before the prompts open, so that it reflects the keys held at the command and not those
    // used in a dialog. DXF and STL then write 1.5 as " 1.500000" instead of " 1.500"; VRML
    // ignores it.
    request.sixDecimals = IsShiftKeyDown();
    request.mirrored = view.m_bMirrored != 0;
    // Declared ahead of the dialogs, so each return below, cancelled or not, restores the
    // animation.
    MecHoldAnimation hold(view);
    CFileDialogEx dlg(false, kind.ext, "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kind.filter, &view);
    if (dlg.DoModal() != IDOK)
        return;
    // Cancelling here drops the whole export, although a file name was already chosen; nothing has
    // been written yet.
    if (kind.kind == gy::MeshExportKind::Vrml) {
        CExportVRMLDlg vrml(gy::VrmlColoring::PerVertex, &view);
        if (vrml.exec() != QDialog::Accepted)
            return;
        request.coloring = vrml.Coloring();
    }
    // The result can be dropped because a failed write has been reported by then.
    ExportCurrentMesh(view, request, dlg.GetPathName());
}

}  // namespace

CExportVRMLDlg::CExportVRMLDlg(gy::VrmlColoring coloring, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral(" Export VRML"));
    auto* top = new QVBoxLayout(this);

    auto* version = new QGroupBox(QStringLiteral("VRML version"), this);
    auto* versionColumn = new QVBoxLayout(version);
    QCheckBox* v1 = gyui::MakeCheck(version, kVersion1, QStringLiteral("1.0"));
    QCheckBox* v2 = gyui::MakeCheck(version, kVersion2, QStringLiteral("2.0 / 97"));
    v1->setChecked(true);
    v2->setEnabled(false);
    // Version 1.0 is the only one written: clicking it only checks it again.
    connect(v1, &QCheckBox::clicked, v1, [v1] { v1->setChecked(true); });
    versionColumn->addWidget(v1);
    versionColumn->addWidget(v2);
    top->addWidget(version);

    auto* colours = new QGroupBox(QStringLiteral("Exporting indexed material color"), this);
    auto* colourColumn = new QVBoxLayout(colours);
    m_pChoices[0] = gyui::MakeRadio(colours, kOneColor, QStringLiteral("One color"));
    m_pChoices[1] = gyui::MakeRadio(colours, kPerFace, QStringLiteral("Per face"));
    m_pChoices[2] = gyui::MakeRadio(colours, kPerVertex, QStringLiteral("Per vertex"));
    for (QRadioButton* r : m_pChoices)
        colourColumn->addWidget(r);
    // The enumerator's value is the index, so the order of m_pChoices must follow VrmlColoring,
    // and a new colouring needs a button here.
    m_pChoices[static_cast<int>(coloring)]->setChecked(true);
    top->addWidget(colours);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the caption changes; the button keeps its Ok role and still raises accepted.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Save"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

// Per vertex is the fallback when neither of the first two buttons is checked.
gy::VrmlColoring CExportVRMLDlg::Coloring() const
{
    if (m_pChoices[0]->isChecked())
        return gy::VrmlColoring::OneColor;
    return m_pChoices[1]->isChecked() ? gy::VrmlColoring::PerFace : gy::VrmlColoring::PerVertex;
}

bool ExportCurrentMesh(COpenGLView& view, const gy::MeshExportRequest& request, const std::string& path)
{
    const SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return false;
    // The extension is compared without case: "a.STL" stays as it is for STL, while "a.txt"
    // becomes "a.txt.stl". This comes before the check below, which has to see the name that will
    // really be written.
    const std::string target = gy::MeshExportPath(path, MecExt(request.kind));
    // A view without a document skips this check.
    if (const CGyroluxDoc* doc = view.GetDocument(); doc && !OutputKeepsInputs(*doc, target, "the mesh export"))
        return false;
    GyWaitCursor wait;
    std::string message;
    // The view is also passed as the source of the colour tables, which only the VRML export uses.
    if (!gy::ExportMesh(*mesh, view, request, target, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

void OnExportDXF(COpenGLView& view) { MecRun(view, kMecDxf); }
void OnExportSTL(COpenGLView& view) { MecRun(view, kMecStl); }
void OnExportVRML(COpenGLView& view) { MecRun(view, kMecVrml); }

void RegisterMeshExports()
{
    // Static, so the entries outlive this call.
    static const SurfaceWindowCommand commands[] = {
        {ID_MESHES_EXPORT_DXF, &OnExportDXF, "Export mesh as .DXF...", 55},
        {ID_MESHES_EXPORT_STL, &OnExportSTL, "Export mesh as .STL...", 56},
        {ID_MESHES_EXPORT_VRML, &OnExportVRML, "Export mesh as VRML...", 57},
    };
    RegisterSurfaceWindowCommands(commands, true, "Export mesh");
}
