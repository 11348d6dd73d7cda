/*
 * Lets the user edit the morphing settings of a surface view in a modal dialog, then runs the
 * morphing with the accepted ones. The settings start in the view, wait in m_values while the
 * dialog is open, pass to and from the controls through UpdateData, and return to the view through
 * MeshMorphingGo. The colouring buttons and the reference-mesh handlers work on the view directly,
 * so Quit does not take their effects back. A mode handler keeps a fixed order: read the controls
 * into m_values, change m_values, show it again. Handlers hang on the clicked signal, which Qt
 * does not send for setChecked, so refilling the controls starts none of them.
 */
#include "surface/morphing/MeshMorphingDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"
#include "surface/morphing/MorphDialogControls.h"
#include "surface/morphing/MorphingOptionsDlg.h"
#include "surface/window/OpenGLView.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

// The folder is a function-local static, so the calls of one run share it and get the same path; a
// second mesh saved there replaces the first. The static owns the folder, and QTemporaryDir
// deletes it with its contents when it is destroyed, so nothing that must outlast the program
// belongs in it.
std::string InflationMeshPath()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // An object whose folder could not be made is kept but stays invalid, so testing isValid as
    // well as the pointer lets a later call try again instead of repeating the first failure.
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/gyrolux-XXXXXX"));
    if (!folder->isValid())
        return {};
    return folder->filePath(QStringLiteral("tmp_for_inflation.srf")).toStdString();
}

// The view is kept by reference and must outlive the dialog, while the values are copied. Each
// control is created with its group box as parent, so Qt deletes it with the dialog and the member
// pointers own nothing.
CMeshMorphingDlg::CMeshMorphingDlg(COpenGLView& view, const MeshMorphingDialogValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Mesh Morphing and Coloring"));
    auto* top = new QVBoxLayout(this);

    auto* control = new QGroupBox(QStringLiteral("Morphing control parameters"), this);
    auto* cg = new QGridLayout(control);
    m_pIterations = gyui::MakeEdit(control, kNrOfIterations, 64);
    m_pUpdateEvery = gyui::MakeEdit(control, kUpdateEvery, 64);
    m_pStepSizeStop = gyui::MakeEdit(control, kStepSizeStop, 64);
    m_pStepSizeStopEnabled = gyui::MakeCheck(control, kStepSizeStopEnabled, QStringLiteral("Enable"));
    m_pCurvatureColoring = gyui::MakeCheck(control, kCurvatureColoring, QStringLiteral("Curvature coloring"));
    MorphAddRow(cg, 0, QStringLiteral("NrOfIterations:"), m_pIterations);
    MorphAddRow(cg, 1, QStringLiteral("Update every:"), m_pUpdateEvery, QStringLiteral("iterations"));
    MorphAddRow(cg, 2, QStringLiteral("Step size stopping crit.:"), m_pStepSizeStop);
    cg->addWidget(m_pStepSizeStopEnabled, 2, 2);
    cg->addWidget(m_pCurvatureColoring, 3, 0, 1, 3);
    top->addWidget(control);

    auto* forces = new QGroupBox(QStringLiteral("Morphing forces"), this);
    auto* fl = new QHBoxLayout(forces);
    auto* smooth = new QGroupBox(QStringLiteral("Smoothing force"), forces);
    auto* sg = new QGridLayout(smooth);
    m_pSmoothTau = gyui::MakeEdit(smooth, kSmoothTau, 56);
    m_pSmoothingMode = gyui::MakeCheck(smooth, kSmoothingMode, QStringLiteral("Smoothing mode"));
    m_pInflationMode = gyui::MakeCheck(smooth, kInflationMode, QStringLiteral("Inflation mode"));
    m_pUnfoldingMode = gyui::MakeCheck(smooth, kUnfoldingMode, QStringLiteral("Unfolding mode"));
    m_pDistortionCorrection = gyui::MakeCheck(smooth, kDistortionCorrection, QStringLiteral("Distortion correction"));
    m_pAdjustSurfArea = gyui::MakeCheck(smooth, kAdjustSurfArea, QStringLiteral("Adjust surf area"));
    m_pBorderControl = gyui::MakeEdit(smooth, kBorderControl, 56);
    MorphAddRow(sg, 0, QStringLiteral("Value:"), m_pSmoothTau);
    sg->addWidget(m_pSmoothingMode, 1, 0, 1, 2);
    sg->addWidget(m_pInflationMode, 2, 0, 1, 2);
    sg->addWidget(m_pUnfoldingMode, 3, 0, 1, 2);
    sg->addWidget(m_pDistortionCorrection, 4, 0, 1, 2);
    sg->addWidget(m_pAdjustSurfArea, 5, 0, 1, 2);
    MorphAddRow(sg, 6, QStringLiteral("Border control:"), m_pBorderControl);
    fl->addWidget(smooth);
    auto* find = new QGroupBox(QStringLiteral("Surface finding force"), forces);
    auto* fg = new QGridLayout(find);
    m_pFindSurfTau = gyui::MakeEdit(find, kFindSurfTau, 56);
    m_pFindSurfValue = gyui::MakeEdit(find, kFindSurfValue, 56);
    m_pTrilinear = gyui::MakeCheck(find, kTrilinear, QStringLiteral("Trilinear interpolation"));
    MorphAddRow(fg, 0, QStringLiteral("Value:"), m_pFindSurfTau);
    MorphAddRow(fg, 1, QStringLiteral("Find intensity:"), m_pFindSurfValue);
    fg->addWidget(m_pTrilinear, 2, 0, 1, 2);
    fg->setRowStretch(3, 1);
    fl->addWidget(find);
    auto* distortion = new QGroupBox(QStringLiteral("Distortion reduction force"), forces);
    auto* dg = new QGridLayout(distortion);
    m_pLengthTau = gyui::MakeEdit(distortion, kLengthTau, 56);
    m_pUseAvgLength = gyui::MakeCheck(distortion, kUseAvgLength, QStringLiteral("Use avg length"));
    m_pUseReferencedMesh = gyui::MakeCheck(distortion, kUseReferencedMesh, QStringLiteral("Use referenced mesh"));
    m_pSafeLengthChange = gyui::MakeCheck(distortion, kSafeLengthChange, QStringLiteral("Safe length change"));
    // Although it cannot be seen or clicked, the box has to exist: UpdateData writes
    // safeLengthChange into it and ReadControls takes it back, which carries the caller's value
    // through the dialog unchanged.
    m_pSafeLengthChange->setEnabled(false);
    m_pSafeLengthChange->hide();
    MorphAddRow(dg, 0, QStringLiteral("Length tau:"), m_pLengthTau);
    dg->addWidget(m_pUseAvgLength, 1, 0, 1, 2);
    dg->addWidget(m_pUseReferencedMesh, 2, 0, 1, 2);
    dg->addWidget(m_pSafeLengthChange, 3, 0, 1, 2);
    dg->setRowStretch(4, 1);
    fl->addWidget(distortion);
    top->addWidget(forces);

    auto* reference = new QGroupBox(QStringLiteral("Reference to vertices, colors, edges of secondary mesh"), this);
    auto* rl = new QHBoxLayout(reference);
    m_pUseInfoFromFile = gyui::MakeCheck(reference, kUseInfoFromFile, QStringLiteral("Use informations from file:"));
    m_pLinkedMeshFile = gyui::MakeEdit(reference, kLinkedMeshFile, 320);
    rl->addWidget(m_pUseInfoFromFile);
    rl->addWidget(m_pLinkedMeshFile, 1);
    top->addWidget(reference);

    auto* coloring = new QGroupBox(QStringLiteral("Mesh coloring commands"), this);
    auto* colorGrid = new QGridLayout(coloring);
    AddColorButton(coloring, kCurvature, QStringLiteral("Curvature"), [](COpenGLView& v) { v.ColorByCurvature(); });
    AddColorButton(coloring, kReadFunc, QStringLiteral("Read &func"), [](COpenGLView& v) { v.ProjectVolumeMapToMesh(); });
    AddColorButton(coloring, kSmoothCurv, QStringLiteral("Smooth curv."), [](COpenGLView& v) { v.SmoothCurvatureClasses(); });
    AddColorButton(coloring, kSmoothFunc, QStringLiteral("Smooth func"), [](COpenGLView& v) { v.SmoothDirectColors(); });
    AddColorButton(coloring, kSmoothFunc2, QStringLiteral("Smooth func2"), [](COpenGLView& v) { v.SmoothFunctionClasses(); });
    AddColorButton(coloring, kCopyFromRef, QStringLiteral("Copy from ref"), [](COpenGLView& v) { v.CopyColorsFromReference(); });
    AddColorButton(coloring, kLengthDistortion, QStringLiteral("Length distort."),
                   [](COpenGLView& v) { v.ColorByLengthDistortion(); });
    AddColorButton(coloring, kFieldSignMap, QStringLiteral("Field sign map"), [](COpenGLView& v) { v.ComputeFieldSignMap(); });
    AddColorButton(coloring, kResetColors, QStringLiteral("&Reset colors"), [](COpenGLView& v) { v.ResetMeshColors(); });
    AddColorButton(coloring, kResetColors2, QStringLiteral("Reset colors2"), [](COpenGLView& v) { v.ResetCurvatureColors(); });
    QPushButton* setUndo = gyui::MakeButton(coloring, kSetUndo, QStringLiteral("Set undo"));
    m_pUndo = gyui::MakeButton(coloring, kUndo, QStringLiteral("Undo"));
    // The grid is filled in the order in which the buttons were created, so moving a creation line
    // above moves the button. With five columns, "Length distort." is slot 6 and lands in row 1,
    // column 1; "Set undo" and "Undo" are slots 10 and 11 and open row 2. A button parented to
    // anything but this box would not be found here.
    const auto buttons = coloring->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    int slot = 0;
    for (QPushButton* b : buttons)
        colorGrid->addWidget(b, slot / 5, slot % 5), ++slot;
    top->addWidget(coloring);
    const SurfaceMesh* mesh = m_view.CurrentMesh();
    // Undo starts enabled only if the mesh already carries saved colours, for instance from an
    // earlier opening of the dialog. The null test comes first because there may be no current
    // mesh.
    m_pUndo->setEnabled(mesh && !mesh->ColorUndo.empty());
    connect(setUndo, &QPushButton::clicked, this, [this] {
        m_view.SaveMeshColorsForUndo();
        m_pUndo->setEnabled(m_view.CurrentMesh() != nullptr);
    });
    connect(m_pUndo, &QPushButton::clicked, this, [this] { m_view.RestoreMeshColors(true); });

    auto* row = new QHBoxLayout;
    QPushButton* go = gyui::MakeButton(this, IDOK, QStringLiteral("&Go"));
    QPushButton* quit = gyui::MakeButton(this, IDCANCEL, QStringLiteral("&Quit"));
    QPushButton* options = gyui::MakeButton(this, kOptions, QStringLiteral("&Options"));
    // Pressing Return in one of the edit fields now triggers Go.
    go->setDefault(true);
    row->addWidget(go);
    row->addWidget(quit);
    row->addStretch(1);
    row->addWidget(options);
    top->addLayout(row);
    connect(go, &QPushButton::clicked, this, &CMeshMorphingDlg::OnOK);
    connect(quit, &QPushButton::clicked, this, &CMeshMorphingDlg::OnCancel);
    connect(options, &QPushButton::clicked, this, &CMeshMorphingDlg::OnOptions);
    // These connections use clicked and not toggled on purpose of order: the handlers themselves
    // set boxes with setChecked through UpdateData, and with toggled those calls would enter the
    // handlers again.
    connect(m_pSmoothingMode, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnSmoothingMode);
    connect(m_pInflationMode, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnInflationMode);
    connect(m_pUnfoldingMode, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnUnfoldingMode);
    connect(m_pDistortionCorrection, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnDistortionCorrection);
    connect(m_pUseInfoFromFile, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnUseInfoFromFile);
    connect(m_pUseAvgLength, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnUseAvgLength);
    connect(m_pUseReferencedMesh, &QCheckBox::clicked, this, &CMeshMorphingDlg::OnUseReferencedMesh);
    // Fills the controls from m_values, which needs every one of them to have been created above.
    UpdateData(false);
}

// The command is a plain function pointer, so a lambda passed here must capture nothing; it gets
// the view as its argument instead. The pointer is copied into the connection, and RefreshMesh
// follows the command so that the new colours are what gets drawn.
void CMeshMorphingDlg::AddColorButton(QWidget* box, int id, const QString& text, void (*command)(COpenGLView&))
{
    QPushButton* b = gyui::MakeButton(box, id, text);
    connect(b, &QPushButton::clicked, this, [this, command] {
        command(m_view);
        m_view.RefreshMesh();
    });
}

// The controls are filled again here, so changes made to the public m_values after construction
// still show. Every result of exec other than Accepted, such as closing the window, counts as
// IDCANCEL.
int CMeshMorphingDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Saving is all or nothing. The controls are gathered in a local copy, and m_values is replaced
// only after all eight numbers have been accepted, so a refused entry leaves the earlier values
// whole. Loading has no failing path and returns true.
bool CMeshMorphingDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        const MeshMorphingDialogValues& v = m_values;
        m_pIterations->setText(QString::number(v.nrOfIterations));
        m_pUpdateEvery->setText(QString::number(v.screenUpdateIterations));
        MorphSetEditFloat(m_pStepSizeStop, v.stepSizeStop);
        m_pStepSizeStopEnabled->setChecked(v.stepSizeStopEnabled);
        m_pCurvatureColoring->setChecked(v.curvatureColoring);
        MorphSetEditFloat(m_pSmoothTau, v.smoothTau);
        m_pSmoothingMode->setChecked(v.smoothingMode);
        m_pInflationMode->setChecked(v.inflationMode);
        m_pUnfoldingMode->setChecked(v.unfoldingMode);
        m_pDistortionCorrection->setChecked(v.distortionCorrection);
        m_pAdjustSurfArea->setChecked(v.adjustSurfArea);
        MorphSetEditFloat(m_pBorderControl, v.borderControl);
        MorphSetEditFloat(m_pFindSurfTau, v.findSurfTau);
        MorphSetEditFloat(m_pFindSurfValue, v.findSurfValue);
        m_pTrilinear->setChecked(v.trilinearInterpolation);
        MorphSetEditFloat(m_pLengthTau, v.lengthTau);
        m_pUseAvgLength->setChecked(v.useAvgLength);
        m_pUseReferencedMesh->setChecked(v.useReferencedMesh);
        m_pUseInfoFromFile->setChecked(v.useInfoFromFile);
        m_pLinkedMeshFile->setText(QString::fromStdString(v.linkedMeshFile));
        m_pSafeLengthChange->setChecked(v.safeLengthChange);
        // The enabled state is not a value of its own but follows from the link, so it is set
        // again with each refill.
        EnableLinkControls(v.useInfoFromFile);
        return true;
    }
    MeshMorphingDialogValues v = ReadControls();
    // The chain stops at the first refused field, so the user deals with one entry at a time, in
    // the order listed here.
    if (!gyui::ExchangeInt(m_pIterations, v.nrOfIterations) ||
        !gyui::ExchangeInt(m_pUpdateEvery, v.screenUpdateIterations) ||
        !gyui::ExchangeFloat(m_pStepSizeStop, v.stepSizeStop) || !gyui::ExchangeFloat(m_pSmoothTau, v.smoothTau) ||
        !gyui::ExchangeFloat(m_pBorderControl, v.borderControl) || !gyui::ExchangeFloat(m_pFindSurfTau, v.findSurfTau) ||
        !gyui::ExchangeFloat(m_pFindSurfValue, v.findSurfValue) || !gyui::ExchangeFloat(m_pLengthTau, v.lengthTau))
        return false;
    m_values = v;
    return true;
}

// Starts from m_values, so whatever has no box or text control here keeps its earlier value. That
// includes the numbers: until UpdateData has exchanged them, the returned copy still holds the old
// ones.
MeshMorphingDialogValues CMeshMorphingDlg::ReadControls() const
{
    MeshMorphingDialogValues v = m_values;
    v.stepSizeStopEnabled = m_pStepSizeStopEnabled->isChecked();
    v.curvatureColoring = m_pCurvatureColoring->isChecked();
    v.smoothingMode = m_pSmoothingMode->isChecked();
    v.inflationMode = m_pInflationMode->isChecked();
    v.unfoldingMode = m_pUnfoldingMode->isChecked();
    v.distortionCorrection = m_pDistortionCorrection->isChecked();
    v.adjustSurfArea = m_pAdjustSurfArea->isChecked();
    v.trilinearInterpolation = m_pTrilinear->isChecked();
    v.useAvgLength = m_pUseAvgLength->isChecked();
    v.useReferencedMesh = m_pUseReferencedMesh->isChecked();
    v.useInfoFromFile = m_pUseInfoFromFile->isChecked();
    v.linkedMeshFile = gyui::EditText(m_pLinkedMeshFile);
    v.safeLengthChange = m_pSafeLengthChange->isChecked();
    return v;
}

// Changes only whether the two boxes can be clicked. Their check marks stay, and ReadControls
// reads a disabled box like any other.
void CMeshMorphingDlg::EnableLinkControls(bool on)
{
    m_pAdjustSurfArea->setEnabled(on);
    m_pDistortionCorrection->setEnabled(on);
}

void CMeshMorphingDlg::OnOK()
{
    MorphAcceptIfValid(*this);
}

// Quit leaves m_values unused, but the name of the linked file still goes to the view. The view's
// own flag decides, not the check box: with the link on, the text as it now stands is kept,
// otherwise the name is emptied.
void CMeshMorphingDlg::OnCancel()
{
    if (m_view.UseInfoFromFile)
        m_view.m_strLinkedMeshFile = gyui::EditText(m_pLinkedMeshFile);
    else
        m_view.m_strLinkedMeshFile.clear();
    reject();
}

// Presets work on m_values and are then shown with UpdateData(false), which rewrites every
// control. Without taking the controls first, numbers typed since the last exchange would be
// replaced by older ones. A caller must leave without applying its preset when this returns false.
bool CMeshMorphingDlg::TakeModeClick()
{
    if (UpdateData(true))
        return true;
    // The mode clicked is undone with the refused field.
    m_pSmoothingMode->setChecked(m_values.smoothingMode);
    // All four mode boxes return to the values last taken, not just the clicked one. If Unfolding
    // was taken before and Smoothing is clicked while a number is refused, Smoothing goes off
    // again and Unfolding stays on.
    m_pInflationMode->setChecked(m_values.inflationMode);
    m_pUnfoldingMode->setChecked(m_values.unfoldingMode);
    m_pDistortionCorrection->setChecked(m_values.distortionCorrection);
    return false;
}

// Only switching the mode on does anything here. Switching it off leaves m_values alone until the
// controls are next read. The second UpdateData is needed because SelectMode changes m_values and
// not the boxes.
void CMeshMorphingDlg::OnSmoothingMode()
{
    if (m_pSmoothingMode->isChecked()) {
        if (!TakeModeClick())
            return;
        m_values.SelectMode(MeshMorphingDialogValues::Mode::Smoothing);
        UpdateData(false);
    }
}

// Takes the same three steps as OnSmoothingMode, with the unfolding mode selected.
void CMeshMorphingDlg::OnUnfoldingMode()
{
    if (m_pUnfoldingMode->isChecked()) {
        if (!TakeModeClick())
            return;
        m_values.SelectMode(MeshMorphingDialogValues::Mode::Unfolding);
        UpdateData(false);
    }
}

// Works like the mode handlers but applies a preset. The box can be clicked only while
// EnableLinkControls has it enabled, that is, with a reference linked.
void CMeshMorphingDlg::OnDistortionCorrection()
{
    if (m_pDistortionCorrection->isChecked()) {
        if (!TakeModeClick())
            return;
        m_values.ApplyDistortionCorrectionPreset();
        UpdateData(false);
    }
}

// Applies the preset, then tries to link the view's mesh file as the reference. The preset is
// already shown when the linking starts, so it stays in force even if saving or loading then
// fails.
void CMeshMorphingDlg::OnInflationMode()
{
    // The order of the tests matters: the controls are read only when the click switched the mode
    // on.
    if (!m_pInflationMode->isChecked() || !TakeModeClick())
        return;
    m_values.ApplyInflationPreset();
    UpdateData(false);
    // A reference that is already linked is kept, and the steps below are skipped.
    if (m_pUseInfoFromFile->isChecked())
        return;
    // The folded mesh becomes the reference of the inflation: a mesh without
    // a file is saved first, into this run's own folder.
    if (m_view.m_strMeshFile.empty()) {
        const std::string path = InflationMeshPath();
        if (path.empty()) {
            GyErrorBox("Can not create a temporary folder for the mesh to inflate !");
            return;
        }
        if (!m_view.SaveMesh(path)) {
            // An empty name makes the next click on "Inflation mode" try the save again, instead
            // of loading a file that was not written.
            m_view.m_strMeshFile.clear();
            return;
        }
    }
    // The name comes from the view and not from the path above, so after a save this relies on
    // SaveMesh having recorded where it wrote. An empty result means that no reference was loaded.
    const std::string name = m_view.LoadReferenceMesh(m_view.m_strMeshFile);
    const bool linked = !name.empty();
    // One flag drives four boxes. With a reference, the link, the area adjustment and the
    // referenced mesh go on and the average length goes off; without one, each is the other way
    // round.
    gyui::SetCheckQuietly(m_pUseInfoFromFile, linked);
    gyui::SetCheckQuietly(m_pAdjustSurfArea, linked);
    gyui::SetCheckQuietly(m_pUseReferencedMesh, linked);
    gyui::SetCheckQuietly(m_pUseAvgLength, !linked);
    if (linked) {
        m_pLinkedMeshFile->setText(QString::fromStdString(name));
        m_view.UseInfoFromFile = 1;
    }
    EnableLinkControls(linked);
    // Setting the box from code does not run its handler, so it is called by hand to bring the
    // view's flags into line. It reads the file name from the edit field and therefore has to come
    // after setText, and it may still switch back to the average length if the mesh can not be
    // loaded.
    OnUseReferencedMesh();
}

// Switching on asks for a file, and an empty name from the browser takes the click back: the box
// goes off and the average length becomes the choice. Switching off frees the reference mesh and
// clears its name together, so the field does not name a mesh that is no longer held.
void CMeshMorphingDlg::OnUseInfoFromFile()
{
    if (m_pUseInfoFromFile->isChecked()) {
        const std::string name = m_view.BrowseReferenceMesh();
        const bool linked = !name.empty();
        gyui::SetCheckQuietly(m_pUseInfoFromFile, linked);
        EnableLinkControls(linked);
        if (linked) {
            m_pLinkedMeshFile->setText(QString::fromStdString(name));
            gyui::SetCheckQuietly(m_pAdjustSurfArea, true);
            gyui::SetCheckQuietly(m_pUseReferencedMesh, true);
            gyui::SetCheckQuietly(m_pUseAvgLength, false);
            m_view.UseInfoFromFile = 1;
        } else {
            m_view.UseInfoFromFile = 0;
            gyui::SetCheckQuietly(m_pUseAvgLength, true);
        }
        // Needs the file name and the box set above, because it decides from both whether the
        // referenced mesh is used.
        OnUseReferencedMesh();
        return;
    }
    m_view.FreeReferenceMesh();
    m_pLinkedMeshFile->clear();
    EnableLinkControls(false);
    m_view.UseInfoFromFile = 0;
}

// Average length and referenced mesh exclude each other, so switching this on clears the other box
// and flag and frees the reference edge lengths, which are then not needed. Switching it off does
// not choose the referenced mesh, so both may be off.
void CMeshMorphingDlg::OnUseAvgLength()
{
    if (m_pUseAvgLength->isChecked()) {
        gyui::SetCheckQuietly(m_pUseReferencedMesh, false);
        m_view.UseAvgLength = 1;
        m_view.UseReferencedMesh = 0;
        m_view.FreeReferenceEdgeLengths();
    } else {
        m_view.UseAvgLength = 0;
    }
}

// Runs on a click and also at the end of the two handlers that link a reference, so it goes by the
// state of the box and not by who called. A successful load leaves the view with UseReferencedMesh
// 1 and UseAvgLength 0; a failed one gives 0 and 1 and moves the check mark to match.
void CMeshMorphingDlg::OnUseReferencedMesh()
{
    if (!m_pUseReferencedMesh->isChecked()) {
        m_view.UseReferencedMesh = 0;
        return;
    }
    if (m_view.LoadLinkedMesh(gyui::EditText(m_pLinkedMeshFile))) {
        gyui::SetCheckQuietly(m_pUseAvgLength, false);
        m_view.UseAvgLength = 0;
        m_view.UseReferencedMesh = 1;
    } else {
        gyui::SetCheckQuietly(m_pUseReferencedMesh, false);
        gyui::SetCheckQuietly(m_pUseAvgLength, true);
        m_view.UseAvgLength = 1;
        m_view.UseReferencedMesh = 0;
    }
}

// The options start from the view's present state and are stored only on IDOK. The callback
// captures this dialog, which is alive throughout, since DoModal returns before the local options
// dialog is destroyed.
void CMeshMorphingDlg::OnOptions()
{
    CMorphingOptionsDlg dlg(m_view, MorphingOptionsValues::Initial(m_view), this);
    // "Auto unfold" set the window's morphing settings for unfolding: show them.
    dlg.m_afterAutoUnfold = [this] {
        // Takes the entries typed so far, so settings that are not copied below, such as the
        // border control and the length tau, survive the refill at the end. Those copied below are
        // then replaced by the view's.
        UpdateData(true);
        MeshMorphingDialogValues& v = m_values;
        v.nrOfIterations = m_view.NrOfIterations;
        v.stepSizeStopEnabled = m_view.StepSizeStopEnabled != 0;
        v.smoothTau = m_view.SmoothTau;
        v.findSurfTau = m_view.VMRFindSurfTau;
        v.screenUpdateIterations = m_view.ScreenUpdateIterations;
        v.curvatureColoring = m_view.CurvatureColoring != 0;
        v.inflationMode = m_view.InflationMode != 0;
        v.smoothingMode = m_view.SmoothingMode != 0;
        v.distortionCorrection = m_view.DistortionCorrection != 0;
        v.adjustSurfArea = m_view.AdjustSurfArea != 0;
        v.unfoldingMode = m_view.UnfoldingMode != 0;
        UpdateData(false);
    };
    if (dlg.DoModal() == IDOK)
        StoreMorphingOptions(m_view, dlg.m_values);
}

// MorphMesh takes no arguments and works from the view, so the values have to be applied first.
// They are stored even when there is no mesh to morph.
void MeshMorphingGo(COpenGLView& view, const MeshMorphingDialogValues& values)
{
    values.ApplyTo(view);
    if (view.CurrentMesh())
        view.MorphMesh();
}

void RunMeshMorphingDialog(COpenGLView& view)
{
    if (!view.CurrentMesh()) {
        GyErrorBox("No mesh available!");
        return;
    }
    // The flag is saved rather than assumed, so a view that was not animating does not start when
    // the dialog closes. It is put back for Go and Quit alike, and before the morphing begins.
    const int animate = view.m_bAnimate;
    view.m_bAnimate = 0;
    CMeshMorphingDlg dlg(view, MeshMorphingDialogValues::Initial(view), &view);
    const int answer = dlg.DoModal();
    view.m_bAnimate = animate;
    view.repaint();
    // The morphing starts only after the dialog has closed and the view has been repainted. The
    // values are read from dlg, which still exists here although it is no longer shown.
    if (answer == IDOK)
        MeshMorphingGo(view, dlg.m_values);
}
