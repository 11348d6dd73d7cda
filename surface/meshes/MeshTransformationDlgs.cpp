/*
 * Provides two modal dialogs for the current mesh of a surface view, the routines that carry out
 * their results, and the menu commands that open them. A command switches the view's animation
 * off, fills a value record, runs the dialog and acts on the mesh or volume after it has closed.
 * Inside a dialog, UpdateData(false) writes the record to the controls and UpdateData(true) reads
 * them back, all or none. Loading and saving begin with such a read, so typed values are not lost.
 */
#include "surface/meshes/MeshTransformationDlgs.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/Registry.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/RenderOptionDlgs.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/transforms/TrfFile.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kMtdTrfFilter = "3D transformation files (*.trf)|*.trf||";
const char* const kMtdStrFilter = "Surface transformation values (*.str)|*.str||";

// Three decimals are shown, so 0.12345 appears as 0.123.
void MtdSetFloat(QLineEdit* edit, float value)
{
    edit->setText(gyui::NumberText(static_cast<double>(value), 'f', 3));
}

// A row "label  X  Y  Z" of three edits with the given ids.
void MtdEditRow(QWidget* parent, QGridLayout* grid, int row, const QString& label, const int ids[3], QLineEdit* out[3])
{
    grid->addWidget(gyui::MakeLabel(parent, label), row, 0);
    for (int i = 0; i < 3; ++i) {
        // The edit is owned by `parent` through Qt; `out` only keeps the pointer by which
        // UpdateData reaches it. Column 0 holds the label, hence the 1 + i.
        out[i] = gyui::MakeEdit(parent, ids[i], 64);
        grid->addWidget(out[i], row, 1 + i);
    }
}

void MtdColumnTitles(QWidget* parent, QGridLayout* grid)
{
    const char* const titles[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
        grid->addWidget(gyui::MakeLabel(parent, QString::fromLatin1(titles[i])), 0, 1 + i, Qt::AlignHCenter);
}

// A row of three number edits into out, all or none; false after the refusal
// of one that is no number.
bool MtdReadRow(QLineEdit* const edits[3], float out[3])
{
    // Read into a local copy that starts from the present values. If the second edit is refused,
    // the first has changed v but not out, and the row stays as it was.
    float v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = out[i];
        if (!gyui::ExchangeFloat(edits[i], v[i]))
            return false;
    }
    std::copy(v, v + 3, out);
    return true;
}

// The object name given to each action is what MtdAction searches for, so the menu has to be built
// before an action is connected or disabled.
QMenuBar* MtdFileMenu(QDialog* dialog, int menuId, const std::pair<int, const char*> (&items)[2])
{
    auto* bar = new QMenuBar(dialog);
    bar->setObjectName(gyui::IdName(menuId));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    for (const auto& [id, text] : items) {
        QAction* a = file->addAction(QString::fromLatin1(text));
        a->setObjectName(gyui::IdName(id));
    }
    return bar;
}

// Null if the dialog has no action of that id. The constructors use the result at once, so the ids
// they ask for must be among those passed to MtdFileMenu.
QAction* MtdAction(QDialog* dialog, int id)
{
    return dialog->findChild<QAction*>(gyui::IdName(id));
}

// Null for a document of another kind as well as for one without a surface view; the registered
// commands test for it.
COpenGLView* MtdView(CDocument& d)
{
    CGyroluxDoc* doc = AsGyroluxDoc(&d);
    return doc ? SurfaceViewOf(*doc) : nullptr;
}

}  // namespace

// ---- dialog 195 ------------------------------------------------------------------

CMeshTransformationOptionsDlg::CMeshTransformationOptionsDlg(COpenGLView& view, const MeshTransformationValues& values,
                                                             QWidget* pParent)
    : QDialog(pParent), m_values(values), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral(" Mesh Transformation Options"));
    auto* top = new QVBoxLayout(this);
    top->setMenuBar(MtdFileMenu(this, kMenu, {{ID_MESH_TRANSFORMATION_LOAD_TRF, "Load .TRF..."},
                                              {ID_MESH_TRANSFORMATION_SAVE_TRF, "Save .TRF..."}}));
    // Saving a .trf from here has no meaning: the entry stays disabled.
    MtdAction(this, ID_MESH_TRANSFORMATION_SAVE_TRF)->setEnabled(false);
    // The lambda drops the checked flag that the signal carries, as OnLoadTrf takes a path
    // instead.
    connect(MtdAction(this, ID_MESH_TRANSFORMATION_LOAD_TRF), &QAction::triggered, this, [this] { OnLoadTrf(); });

    m_pShow = gyui::MakeCheck(this, kShowCurrentMesh, QStringLiteral("Show current mesh"));
    top->addWidget(m_pShow);
    auto* box = new QGroupBox(QStringLiteral("Transformation"), this);
    auto* g = new QGridLayout(box);
    MtdColumnTitles(box, g);
    const int translation[3] = {kTranslationX, kTranslationY, kTranslationZ};
    const int rotation[3] = {kRotationX, kRotationY, kRotationZ};
    const int scale[3] = {kScaleX, kScaleY, kScaleZ};
    MtdEditRow(box, g, 1, QStringLiteral("Translation:"), translation, m_pTranslation);
    MtdEditRow(box, g, 2, QStringLiteral("Rotation:"), rotation, m_pRotation);
    MtdEditRow(box, g, 3, QStringLiteral("Scale:"), scale, m_pScale);
    m_pBackward = gyui::MakeCheck(box, kApplyBackward, QStringLiteral("Apply backward"));
    g->addWidget(m_pBackward, 4, 0, 1, 4);
    top->addWidget(box);

    auto* plane = new QGroupBox(QStringLiteral("Project mesh on"), this);
    auto* pl = new QHBoxLayout(plane);
    m_pPlane[0] = gyui::MakeCheck(plane, kProjectXZ, QStringLiteral("X-Z plane"));
    m_pPlane[1] = gyui::MakeCheck(plane, kProjectXY, QStringLiteral("X-Y plane"));
    m_pPlane[2] = gyui::MakeCheck(plane, kProjectYZ, QStringLiteral("Y-Z plane"));
    for (QCheckBox* c : m_pPlane)
        pl->addWidget(c);
    pl->addWidget(gyui::MakeLabel(plane, QStringLiteral("axis coord:")));
    m_pAxisCoord = gyui::MakeEdit(plane, kAxisCoord, 64);
    pl->addWidget(m_pAxisCoord);
    top->addWidget(plane);

    auto* actions = new QHBoxLayout;
    // Matched with `texts` by position: a button added or moved here needs the same change there,
    // or a label would start another action.
    const std::pair<int, MeshTransformationAction> buttons[] = {
        {kProjectIntoVolume, MeshTransformationAction::ProjectIntoVolume},
        {kAcpcToTal, MeshTransformationAction::AcpcToTalairach},
        {kUnTal, MeshTransformationAction::UnTalairach}};
    const char* const texts[] = {"Project .SRF into .VMR", "ACPC ->TAL", "Un-TAL"};
    for (std::size_t i = 0; i < 3; ++i) {
        QPushButton* b = gyui::MakeButton(this, buttons[i].first, QString::fromLatin1(texts[i]));
        // A copy for each button, captured by value, because the click comes long after the loop
        // and its variables are gone.
        const MeshTransformationAction a = buttons[i].second;
        connect(b, &QPushButton::clicked, this, [this, a] { CloseWith(a); });
        actions->addWidget(b);
    }
    top->addLayout(actions);

    // OK closes the dialog only after the edits were read and the values passed Validate;
    // otherwise it stays open for correction. Values that fail Validate are already in m_values at
    // that point, but m_action is not yet Apply, so closing the dialog by other means does not
    // apply them.
    top->addLayout(MakeOptionButtons(this, [this] {
        if (!UpdateData(true))
            return;
        std::string message;
        if (!m_values.Validate(message)) {
            GyErrorBox(message);
            return;
        }
        m_action = MeshTransformationAction::Apply;
        accept();
    }));
    // Comes last, since it writes to controls created above.
    UpdateData(false);
}

// The three action buttons leave by reject and do not read the edits. What was chosen is therefore
// told by m_action, not by the result of exec.
void CMeshTransformationOptionsDlg::CloseWith(MeshTransformationAction action)
{
    m_action = action;
    reject();
}

bool CMeshTransformationOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    MeshTransformationValues& v = m_values;
    if (!bSaveAndValidate) {
        m_pShow->setChecked(v.showCurrentMesh);
        for (int i = 0; i < 3; ++i) {
            MtdSetFloat(m_pTranslation[i], v.translation[i]);
            MtdSetFloat(m_pRotation[i], v.rotation[i]);
            MtdSetFloat(m_pScale[i], v.scale[i]);
        }
        m_pBackward->setChecked(v.applyBackward);
        m_pPlane[0]->setChecked(v.projectXZ);
        m_pPlane[1]->setChecked(v.projectXY);
        m_pPlane[2]->setChecked(v.projectYZ);
        MtdSetFloat(m_pAxisCoord, v.axisCoord);
        return true;
    }
    // Collected in a copy and assigned at the end, so a refused number leaves m_values whole,
    // check boxes included. The reads stop at the first refusal.
    MeshTransformationValues read = v;
    if (!MtdReadRow(m_pTranslation, read.translation) || !MtdReadRow(m_pRotation, read.rotation) ||
        !MtdReadRow(m_pScale, read.scale) || !gyui::ExchangeFloat(m_pAxisCoord, read.axisCoord))
        return false;
    read.showCurrentMesh = m_pShow->isChecked();
    read.applyBackward = m_pBackward->isChecked();
    read.projectXZ = m_pPlane[0]->isChecked();
    read.projectXY = m_pPlane[1]->isChecked();
    read.projectYZ = m_pPlane[2]->isChecked();
    v = read;
    return true;
}

bool CMeshTransformationOptionsDlg::OnLoadTrf(const std::string& given)
{
    // The typed values must be in the record before the file's are merged into it, because
    // UpdateData(false) below rewrites each control from the record.
    if (!UpdateData(true))
        return false;
    // An empty path ends the load without a message and leaves the record with the typed values.
    const std::string path = CFileDialogEx::PathOrPrompt(given, true, "trf", kMtdTrfFilter, this);
    if (path.empty())
        return false;
    gy::TrfRecord record;
    std::string message;
    if (!gy::ReadTrfFile(path, record, message)) {
        GyErrorBox(message);
        return false;
    }
    CGyroluxDoc* doc = m_view.GetDocument();
    // Without a document, 256 stands in for both dimensions.
    TrfIntoMeshTransformation(record, doc ? doc->m_nDimX : 256, doc ? doc->m_nDimY : 256, m_values);
    // Goes to the document at once, not on OK: cancelling the dialog afterwards does not bring the
    // former coordinate system back.
    if (doc)
        doc->m_nCoordinateSystem = record.coordinateSystem;
    UpdateData(false);
    return true;
}

// ---- dialog 205 ------------------------------------------------------------------

CSurfaceMeshTransformationsDlg::CSurfaceMeshTransformationsDlg(const SurfaceTransformValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Surface Window Mesh Transformations"));
    auto* top = new QVBoxLayout(this);
    top->setMenuBar(MtdFileMenu(this, kMenu, {{ID_SURFACE_TRANSFORMATIONS_LOAD, "Load..."},
                                              {ID_SURFACE_TRANSFORMATIONS_SAVE, "Save..."}}));
    connect(MtdAction(this, ID_SURFACE_TRANSFORMATIONS_LOAD), &QAction::triggered, this, [this] { OnLoad(); });
    connect(MtdAction(this, ID_SURFACE_TRANSFORMATIONS_SAVE), &QAction::triggered, this, [this] { OnSave(); });
    auto* box = new QGroupBox(this);
    auto* g = new QGridLayout(box);
    MtdColumnTitles(box, g);
    const int translation[3] = {kTranslationX, kTranslationY, kTranslationZ};
    const int rotation[3] = {kRotationX, kRotationY, kRotationZ};
    MtdEditRow(box, g, 1, QStringLiteral("Translation:"), translation, m_pTranslation);
    MtdEditRow(box, g, 2, QStringLiteral("Rotation:"), rotation, m_pRotation);
    top->addWidget(box);
    // There is no further check beyond the reading of the six numbers; the values reach the mesh
    // in the caller, after the dialog has closed.
    top->addLayout(MakeOptionButtons(this, [this] {
        if (UpdateData(true))
            accept();
    }));
    UpdateData(false);
}

bool CSurfaceMeshTransformationsDlg::UpdateData(bool bSaveAndValidate)
{
    // Columns X, Y, Z show the third, first and second component.
    const int component[3] = {2, 0, 1};
    if (!bSaveAndValidate) {
        // A center of {10, 20, 30} is shown as X 30, Y 10, Z 20. The reading branch goes through
        // the same table, so each number returns to the component it came from.
        for (int i = 0; i < 3; ++i) {
            MtdSetFloat(m_pTranslation[i], m_values.center[component[i]]);
            MtdSetFloat(m_pRotation[i], m_values.rotation[component[i]]);
        }
        return true;
    }
    // Both rows are read before either is stored, so a refused rotation does not leave a new
    // translation behind.
    float t[3] = {}, r[3] = {};
    if (!MtdReadRow(m_pTranslation, t) || !MtdReadRow(m_pRotation, r))
        return false;
    for (int i = 0; i < 3; ++i) {
        m_values.center[component[i]] = t[i];
        m_values.rotation[component[i]] = r[i];
    }
    return true;
}

bool CSurfaceMeshTransformationsDlg::OnLoad(const std::string& given)
{
    if (!UpdateData(true))
        return false;
    const std::string path = CFileDialogEx::PathOrPrompt(given, true, "str", kMtdStrFilter, this);
    if (path.empty())
        return false;
    std::string message;
    // Read straight into m_values. After a failure the controls are not rewritten and still show
    // what was typed.
    if (!ReadStrFile(path, m_values, message)) {
        GyErrorBox(message);
        return false;
    }
    UpdateData(false);
    return true;
}

bool CSurfaceMeshTransformationsDlg::OnSave(const std::string& given)
{
    // Reading the edits first makes the file hold what the dialog shows now, not what it was
    // opened with. The dialog stays open after saving.
    if (!UpdateData(true))
        return false;
    const std::string path = CFileDialogEx::PathOrPrompt(given, false, "str", kMtdStrFilter, this);
    if (path.empty())
        return false;
    std::string message;
    if (!WriteStrFile(path, m_values, message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

// ---- the routines ------------------------------------------------------------------

bool ApplyMeshTransformationOptions(COpenGLView& view, const MeshTransformationValues& values)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return false;
    std::string message;
    // Validated here as well as in the dialog, so the same limits hold for callers that bring
    // values from elsewhere. The mesh is not touched until they have passed.
    if (!values.Validate(message)) {
        GyErrorBox(message);
        return false;
    }
    ApplyMeshTransformation(*mesh, values);
    // Follows the change, so the view is refreshed from the new state of the mesh.
    view.RefreshMesh();
    return true;
}

bool MapMeshToTalairach(COpenGLView& view, bool inverse)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    CGyroluxDoc* doc = view.GetDocument();
    if (!mesh || !doc)
        return false;
    // Copied point by point into the record that the mapping functions take. The document's table
    // has to hold at least kTalLandmarkCount points of three coordinates.
    gy::TalLandmarks landmarks;
    for (int i = 0; i < gy::kTalLandmarkCount; ++i)
        for (int k = 0; k < 3; ++k)
            landmarks.point[i][k] = doc->m_aLandmarks[i][k];
    std::string message;
    const bool ok = inverse ? MeshTalairachToAcpc(*mesh, landmarks, message)
                            : MeshAcpcToTalairach(*mesh, landmarks, message);
    // On failure the message is shown and the view is not refreshed.
    if (!ok) {
        GyErrorBox(message);
        return false;
    }
    view.RefreshMesh();
    return true;
}

int BurnMeshIntoVolume(COpenGLView& view)
{
    CGyroluxDoc* doc = view.GetDocument();
    // Zero is returned without a document or volume data, and also when no voxel was marked, so
    // callers cannot tell these cases apart by the number.
    if (!doc || !doc->m_pVMRData)
        return 0;
    const int marked = ProjectMeshIntoVolume(view, doc->m_pVMRData, doc->m_nDimX, doc->m_nDimY, doc->m_nDimZ);
    // The marked voxels are the volume's: a save writes them.
    if (marked > 0)
        doc->SetModifiedFlag(true);
    view.Redraw();
    return marked;
}

SurfaceTransformValues SurfaceTransformValuesOf(const COpenGLView& view)
{
    // Without a current mesh the record is returned with its initial values.
    SurfaceTransformValues v;
    if (const SurfaceMesh* mesh = view.CurrentMesh()) {
        std::copy(mesh->MeshCenter, mesh->MeshCenter + 3, v.center);
        std::copy(mesh->MeshRotation, mesh->MeshRotation + 3, v.rotation);
    }
    return v;
}

bool ApplySurfaceTransformValues(COpenGLView& view, const SurfaceTransformValues& values)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return false;
    // The values replace the mesh's own and are not added to them, so applying the same record
    // twice gives the same placement. Only center and rotation are written here, no vertex.
    std::copy(values.center, values.center + 3, mesh->MeshCenter);
    std::copy(values.rotation, values.rotation + 3, mesh->MeshRotation);
    view.RefreshMesh();
    return true;
}

void OnMeshTransformationOptions(COpenGLView& view)
{
    SurfaceMesh* mesh = view.CurrentMesh();
    if (!mesh)
        return;
    // exec runs an event loop of its own, in which the view stays alive, so animation is off for
    // that time. The former value is put back before any action is carried out.
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    // Starts from the record's defaults at each opening; only the visibility is taken from the
    // mesh. Numbers entered in an earlier run do not return.
    MeshTransformationValues values;
    values.showCurrentMesh = mesh->HasGeometry != 0;
    CMeshTransformationOptionsDlg dlg(view, values, &view);
    dlg.exec();
    view.m_bAnimate = animate;
    // Decided by m_action because the dialog reports a rejection for the three action buttons as
    // well as for a cancel.
    switch (dlg.m_action) {
    case MeshTransformationAction::Apply:
        ApplyMeshTransformationOptions(view, dlg.m_values);
        break;
    case MeshTransformationAction::ProjectIntoVolume:
        BurnMeshIntoVolume(view);
        // The volume is changed first, so the document's own view is drawn with the marks in it.
        // Either step is left out when there is no document or no view.
        if (CGyroluxDoc* doc = view.GetDocument()) {
            OnToggle3DTools(*doc);
            if (IDocumentView* v2d = doc->GetView())
                v2d->RenderAndDraw();
        }
        break;
    case MeshTransformationAction::AcpcToTalairach:
    case MeshTransformationAction::UnTalairach:
        // Both cases share this call; the comparison yields true for Un-TAL and so selects the way
        // from Talairach back to ACPC.
        MapMeshToTalairach(view, dlg.m_action == MeshTransformationAction::UnTalairach);
        break;
    case MeshTransformationAction::Cancel:
        view.Redraw();
        break;
    }
}

void OnSurfaceMeshTransformations(COpenGLView& view)
{
    if (!view.CurrentMesh())
        return;
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    // The dialog works on a copy of the mesh's values. Cancelling needs no restoring, just a
    // redraw.
    CSurfaceMeshTransformationsDlg dlg(SurfaceTransformValuesOf(view), &view);
    const bool ok = dlg.exec() == QDialog::Accepted;
    view.m_bAnimate = animate;
    if (ok)
        ApplySurfaceTransformValues(view, dlg.m_values);
    else
        view.Redraw();
}

void RegisterMeshTransformations()
{
    CRegistry& r = GyRegistry();
    // The casts give both pairs the same type, which the braced list needs. Each command stores
    // its own copy of the handler pointer, since it is called long after this loop has ended.
    for (auto [id, handler] : {std::pair{int(ID_MESHES_MESH_TRANSFORMATION_OPTIONS), &OnMeshTransformationOptions},
                               std::pair{int(ID_MESHES_SURFACE_MESH_TRANSFORMATIONS), &OnSurfaceMeshTransformations}})
        r.AddDocumentCommand(
            id,
            [handler = handler](CDocument& d) {
                if (COpenGLView* v = MtdView(d))
                    handler(*v);
            },
            [](CDocument& d, CCmdUI& ui) {
                // The entry is enabled only while there is a view with a current mesh. The
                // handlers test for the mesh again, so running a command by another route does
                // nothing without one.
                COpenGLView* v = MtdView(d);
                ui.Enable(v && v->CurrentMesh());
            });
    r.AddMenuEntry({"&Meshes", ID_MESHES_MESH_TRANSFORMATION_OPTIONS, "Mesh transformation options...", "", kMenuVMR,
                    36, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_SURFACE_MESH_TRANSFORMATIONS, "Surface window mesh transformations...", "",
                    kMenuVMR, 37, ""});
}
