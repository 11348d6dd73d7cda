/*
 * Shows the specifications of an FMR project in a modal dialog and runs the edits the user asks
 * for. The record m_values sits between the controls and the routines: a button typically reads
 * the controls into it with FromControls, calls a routine on the document and shows the result
 * with ToControls. FromControls refuses bad input before a routine is reached. Controls are found
 * by their numeric ids, which serve as object names. Changes take effect while the dialog is open,
 * so closing it neither commits nor undoes anything. The dialog is reached through a hook that
 * RegisterEditFMRDialog sets.
 */
#include "preprocessing/properties/EditFMRDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/edits/InplaneResolutionFromFOVDlg.h"
#include "platform/MessageBox.h"
#include "preprocessing/properties/EditFMRCommands.h"
#include "preprocessing/properties/PropertyDialogControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Voxel-size fields (their edits untick 1050) and time fields (untick 2000).
constexpr int kEditFMRVoxelFields[] = {2598, 2599, 2600, 2435};
constexpr int kEditFMRTimeFields[] = {2485, 2438};

}  // namespace

// Builds the groups first and connects the signals last, because the connections look up edits by
// id and need them to exist. The values are not shown yet: the caller fills m_values after
// construction and DoModal copies them into the controls.
CEditFMRDlg::CEditFMRDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("155"));
    setWindowTitle(QStringLiteral("Edit FMR File Specifications"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    top->addLayout(columns);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // Sizes, shown only.
    auto* sizes = new QGroupBox(QStringLiteral("Data"), this);
    auto* sizesGrid = new QGridLayout(sizes);
    // FromControls does not read these three edits back, so m_values keeps the numbers the dialog
    // was opened with.
    AddPropertyEdit(this, sizesGrid, 0, 0, QStringLiteral("NrOfVolumes:"), 2483, true);
    AddPropertyEdit(this, sizesGrid, 1, 0, QStringLiteral("NrOfSlices:"), 2484, true);
    AddPropertyEdit(this, sizesGrid, 2, 0, QStringLiteral("SkippedVols:"), 2602, true);
    left->addWidget(sizes);

    // Time resolution.
    auto* time = new QGroupBox(QStringLiteral("Time resolution"), this);
    auto* timeGrid = new QGridLayout(time);
    AddPropertyEdit(this, timeGrid, 0, 0, QStringLiteral("TR:"), 2485);
    timeGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("ms")), 0, 2);
    AddPropertyEdit(this, timeGrid, 1, 0, QStringLiteral("Inter slice time:"), 2438);
    timeGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("ms")), 1, 2);
    // Kept as a member because the handlers of the time fields and OnVerifyTime change the tick.
    m_pTimeVerified = gyui::MakeCheck(this, 2000, QStringLiteral("Verified"));
    timeGrid->addWidget(m_pTimeVerified, 2, 0, 1, 3);
    left->addWidget(time);

    // Voxel size.
    auto* voxel = new QGroupBox(QStringLiteral("Voxel size"), this);
    auto* voxelGrid = new QGridLayout(voxel);
    AddPropertyEdit(this, voxelGrid, 0, 0, QStringLiteral("Inplane X:"), 2598);
    AddPropertyEdit(this, voxelGrid, 1, 0, QStringLiteral("Inplane Y:"), 2599);
    AddPropertyEdit(this, voxelGrid, 2, 0, QStringLiteral("Slice thickness:"), 2600);
    AddPropertyEdit(this, voxelGrid, 3, 0, QStringLiteral("Gap thickness:"), 2435);
    for (int row = 0; row < 4; ++row)
        voxelGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("mm")), row, 2);
    QPushButton* options = gyui::MakeButton(this, 2446, QStringLiteral("Options..."));
    voxelGrid->addWidget(options, 0, 3);
    m_pVoxelVerified = gyui::MakeCheck(this, 1050, QStringLiteral("Verified"));
    voxelGrid->addWidget(m_pVoxelVerified, 4, 0, 1, 3);
    left->addWidget(voxel);

    // In-plane reference and segmentation.
    auto* amr = new QGroupBox(QStringLiteral("Inplane anatomical reference (AMR)"), this);
    auto* amrGrid = new QGridLayout(amr);
    AddPropertyEdit(this, amrGrid, 0, 0, QStringLiteral("File name:"), 1330, false, 180);
    QPushButton* browse = gyui::MakeButton(this, 1329, QStringLiteral("&Browse..."));
    amrGrid->addWidget(browse, 0, 2);
    right->addWidget(amr);
    auto* segment = new QGroupBox(QStringLiteral("Segmentation"), this);
    auto* segmentGrid = new QGridLayout(segment);
    AddPropertyEdit(this, segmentGrid, 0, 0, QStringLiteral("Size:"), 1332);
    AddPropertyEdit(this, segmentGrid, 0, 2, QStringLiteral("Offset:"), 1862);
    right->addWidget(segment);

    // Slice file names.
    auto* names = new QGroupBox(QStringLiteral("Edit STC file names"), this);
    auto* namesGrid = new QGridLayout(names);
    QPushButton* unInterleave = gyui::MakeButton(this, 1939, QStringLiteral("Un-Interleave"));
    QPushButton* reverse = gyui::MakeButton(this, 1940, QStringLiteral("Reverse order"));
    QPushButton* prefix = gyui::MakeButton(this, 1941, QStringLiteral("New STC Prefix"));
    namesGrid->addWidget(unInterleave, 0, 0);
    namesGrid->addWidget(reverse, 0, 1);
    namesGrid->addWidget(prefix, 1, 0);
    namesGrid->addWidget(gyui::MakeEdit(this, 1942, 120), 1, 1);
    right->addWidget(names);

    // Image edits.
    auto* images = new QGroupBox(QStringLiteral("Spatial transformations"), this);
    auto* imagesGrid = new QGridLayout(images);
    QPushButton* rotate = gyui::MakeButton(this, 1985, QStringLiteral("Rotate"));
    imagesGrid->addWidget(rotate, 0, 0);
    imagesGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("Angle:")), 0, 1);
    m_pAngle = new QComboBox(this);
    m_pAngle->setObjectName(gyui::IdName(1984));
    // The angle travels as text: ToControls looks for the stored string among these entries and
    // FromControls stores the one selected, so the spelling here has to match the stored values.
    m_pAngle->addItems({QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("270")});
    imagesGrid->addWidget(m_pAngle, 0, 2);
    QPushButton* flipV = gyui::MakeButton(this, 2022, QStringLiteral("Flip vertically"));
    QPushButton* flipH = gyui::MakeButton(this, 2023, QStringLiteral("Flip horizontally"));
    imagesGrid->addWidget(flipV, 1, 0);
    imagesGrid->addWidget(flipH, 1, 1, 1, 2);
    QPushButton* shiftX = gyui::MakeButton(this, 2655, QStringLiteral("Shift X"));
    QPushButton* shiftY = gyui::MakeButton(this, 2656, QStringLiteral("Shift Y"));
    imagesGrid->addWidget(shiftX, 2, 0);
    imagesGrid->addWidget(shiftY, 2, 1, 1, 2);
    AddPropertyEdit(this, imagesGrid, 3, 0, QStringLiteral("NrOfPixels:"), 2657);
    m_pCyclic = gyui::MakeCheck(this, 2410, QStringLiteral("Cyclic"));
    imagesGrid->addWidget(m_pCyclic, 3, 2);
    right->addWidget(images);

    auto* buttons = new QHBoxLayout;
    QPushButton* protocol = gyui::MakeButton(this, 1205, QStringLiteral("&Edit protocol..."));
    QPushButton* layout = gyui::MakeButton(this, 1331, QStringLiteral("&Change layout..."));
    // Save and Quit carry 1 and 2, the values of IDOK and IDCANCEL.
    QPushButton* save = gyui::MakeButton(this, 1, QStringLiteral("&Save to file"));
    QPushButton* quit = gyui::MakeButton(this, 2, QStringLiteral("&Quit"));
    // Return therefore saves, and the dialog stays open afterwards.
    save->setDefault(true);
    buttons->addWidget(protocol);
    buttons->addWidget(layout);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(quit);
    top->addLayout(buttons);

    // Save goes to the override in this class, while Quit goes to QDialog::reject, which closes
    // the dialog.
    connect(save, &QPushButton::clicked, this, &CEditFMRDlg::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(protocol, &QPushButton::clicked, this, [this] {
        if (m_pDoc)
            EditFMRProtocol(*m_pDoc);
    });
    connect(layout, &QPushButton::clicked, this, [this] {
        if (m_pDoc)
            EditFMRLayout(*m_pDoc);
    });
    connect(browse, &QPushButton::clicked, this, &CEditFMRDlg::OnBrowse);
    connect(options, &QPushButton::clicked, this, &CEditFMRDlg::OnOptions);
    // The clicked signal comes from the user's click and not from setChecked, so setting the tick
    // from code does not start another verification.
    connect(m_pVoxelVerified, &QCheckBox::clicked, this, &CEditFMRDlg::OnVerifyVoxel);
    connect(m_pTimeVerified, &QCheckBox::clicked, this, &CEditFMRDlg::OnVerifyTime);
    // The signal textEdited is sent for the user's typing but not for setText. Filling the fields
    // from ToControls therefore leaves the tick alone, while a typed change withdraws it, since
    // the verified size is no longer the one shown.
    for (int id : kEditFMRVoxelFields)
        connect(Edit(id), &QLineEdit::textEdited, this, [this] {
            gyui::SetCheckQuietly(m_pVoxelVerified, false);
            // The record is cleared together with the box, so the two agree before the next
            // FromControls.
            m_values.m_bVoxelVerified = 0;
        });
    for (int id : kEditFMRTimeFields)
        connect(Edit(id), &QLineEdit::textEdited, this, [this] {
            gyui::SetCheckQuietly(m_pTimeVerified, false);
            m_values.m_bTimeVerified = 0;
        });
    // The routine has two overloads; the parameter type of RunWithFields picks the one without a
    // rename function.
    connect(unInterleave, &QPushButton::clicked, this, [this] { RunWithFields(&UnInterleaveSTCFiles); });
    connect(reverse, &QPushButton::clicked, this, [this] { RunWithFields(&ReverseSTCFiles); });
    // Not run through RunWithFields, because ChangeSTCPrefix takes the values as non-const and the
    // prefix field needs an update afterwards.
    connect(prefix, &QPushButton::clicked, this, [this] {
        if (!m_pDoc || !FromControls(Check::All))
            return;
        ChangeSTCPrefix(*m_pDoc, m_values);
        // The field shows the prefix the document really has: the new one after a successful
        // rename, the old one when the rename failed.
        m_values.m_strNewPrefix = m_pDoc->m_strPrefix;
        ToControls();
    });
    connect(rotate, &QPushButton::clicked, this, [this] { RunWithFields(&RotateFMRImages); });
    connect(flipV, &QPushButton::clicked, this, [this] {
        // The wrapper supplies the direction, as RunWithFields passes only the document and the
        // values. It must not capture anything, or it would no longer convert to a plain function
        // pointer.
        RunWithFields([](CGyroluxDoc& d, const gy::EditFMRValues& v) { return FlipFMRImages(d, v, false); });
    });
    connect(flipH, &QPushButton::clicked, this, [this] {
        RunWithFields([](CGyroluxDoc& d, const gy::EditFMRValues& v) { return FlipFMRImages(d, v, true); });
    });
    connect(shiftX, &QPushButton::clicked, this, [this] {
        RunWithFields([](CGyroluxDoc& d, const gy::EditFMRValues& v) { return ShiftFMRImages(d, v, true); });
    });
    connect(shiftY, &QPushButton::clicked, this, [this] {
        RunWithFields([](CGyroluxDoc& d, const gy::EditFMRValues& v) { return ShiftFMRImages(d, v, false); });
    });
}

QLineEdit* CEditFMRDlg::Edit(int id) const
{
    return gyui::FindControl<QLineEdit>(this, id);
}

// The result is IDCANCEL however the dialog was closed: saving happens while it is open, so the
// caller has nothing left to commit.
int CEditFMRDlg::DoModal()
{
    ToControls();
    Edit(2485)->setFocus();
    exec();
    return IDCANCEL;
}

// Overwrites every edit that FromControls reads, so text typed since the last read is lost.
// Handlers that end here call FromControls first. The controls are set quietly so that filling
// them does not look like a user's change.
void CEditFMRDlg::ToControls()
{
    const gy::EditFMRValues& v = m_values;
    gyui::SetEditTextQuietly(Edit(1330), v.m_strAMRFile);
    gyui::SetEditTextQuietly(Edit(1332), std::to_string(v.m_nSegmentSize));
    gyui::SetEditTextQuietly(Edit(1862), std::to_string(v.m_nSegmentOffset));
    gyui::SetEditTextQuietly(Edit(1942), v.m_strNewPrefix);
    gyui::SetEditTextQuietly(Edit(2483), std::to_string(v.m_nVolumes));
    gyui::SetEditTextQuietly(Edit(2484), std::to_string(v.m_nSlices));
    gyui::SetEditTextQuietly(Edit(2602), std::to_string(v.m_nSkippedVolumes));
    gyui::SetEditTextQuietly(Edit(2485), std::to_string(v.m_nTR));
    gyui::SetEditTextQuietly(Edit(2438), std::to_string(v.m_nInterSliceTime));
    gyui::SetEditTextQuietly(Edit(2598), PropertyFloatText(v.m_fInplaneX));
    gyui::SetEditTextQuietly(Edit(2599), PropertyFloatText(v.m_fInplaneY));
    gyui::SetEditTextQuietly(Edit(2600), PropertyFloatText(v.m_fSliceThickness));
    gyui::SetEditTextQuietly(Edit(2435), PropertyFloatText(v.m_fSliceGap));
    gyui::SetEditTextQuietly(Edit(2657), std::to_string(v.m_nShiftPixels));
    gyui::SetCheckQuietly(m_pTimeVerified, v.m_bTimeVerified != 0);
    gyui::SetCheckQuietly(m_pVoxelVerified, v.m_bVoxelVerified != 0);
    gyui::SetCheckQuietly(m_pCyclic, v.m_bCyclic != 0);
    const int angle = m_pAngle->findText(QString::fromStdString(v.m_strAngle));
    // A stored angle that is not in the list selects entry 1: for "45", findText gives -1 and the
    // box shows "180".
    m_pAngle->setCurrentIndex(angle >= 0 ? angle : 1);
}

// Reads the controls into m_values, then runs the checks that the argument selects. On false the
// message has been shown, but m_values may already hold part of the new input, so callers must
// stop or correct what they depend on.
bool CEditFMRDlg::FromControls(Check check)
{
    gy::EditFMRValues& v = m_values;
    v.m_strAMRFile = gyui::EditText(Edit(1330));
    v.m_strNewPrefix = gyui::EditText(Edit(1942));
    v.m_strAngle = m_pAngle->currentText().toStdString();
    v.m_bCyclic = m_pCyclic->isChecked() ? 1 : 0;
    v.m_bTimeVerified = m_pTimeVerified->isChecked() ? 1 : 0;
    v.m_bVoxelVerified = m_pVoxelVerified->isChecked() ? 1 : 0;
    struct IntField {
        int id;
        int* value;
    };
    struct FloatField {
        int id;
        float* value;
    };
    // Each table pairs an edit's id with the value it fills, so a further number field needs only
    // an entry here and a line in ToControls.
    const IntField ints[] = {{2485, &v.m_nTR},           {2438, &v.m_nInterSliceTime}, {1332, &v.m_nSegmentSize},
                             {1862, &v.m_nSegmentOffset}, {2657, &v.m_nShiftPixels}};
    const FloatField floats[] = {
        {2598, &v.m_fInplaneX}, {2599, &v.m_fInplaneY}, {2600, &v.m_fSliceThickness}, {2435, &v.m_fSliceGap}};
    gy::FieldProblem problem;
    // The read stands before problem.Ok() on purpose: the remaining edits are still read after a
    // first problem, but only that first one is kept. Since the floats come first, bad text in
    // both the gap and the TR reports the gap.
    for (const FloatField& f : floats)
        if (!gyui::ReadEditFloat(Edit(f.id), *f.value) && problem.Ok())
            problem = gy::FieldProblem{f.id, gyui::NumberRefusal(Edit(f.id)->text(), false)};
    for (const IntField& f : ints)
        if (!gyui::ReadEditInt(Edit(f.id), *f.value) && problem.Ok())
            problem = gy::FieldProblem{f.id, gyui::NumberRefusal(Edit(f.id)->text(), true)};
    // A field that is no number is refused in every case; the values' own
    // checks only when asked for.
    if (problem.Ok()) {
        switch (check) {
        // Enough for Browse and Options, which should work while other values are still out of
        // range.
        case Check::None:
            break;
        case Check::Time:
            problem = gy::CheckEditFMRTime(v);
            break;
        case Check::Voxel:
            problem = gy::CheckEditFMRVoxel(v);
            break;
        case Check::All:
            problem = gy::CheckEditFMRValues(v);
            break;
        }
    }
    // RefusePropertyField returns true when there was a problem, hence the negation.
    return !RefusePropertyField(this, problem);
}

void CEditFMRDlg::accept()
{
    // "&Save to file": applied and saved; the dialog stays open.
    if (!m_pDoc || !FromControls(Check::All))
        return;
    // QDialog::accept is not called, which is what keeps the window open. The fields are then
    // filled again from the record.
    ApplyEditFMRValues(*m_pDoc, m_values);
    ToControls();
}

// Common path of the buttons whose routine takes the values as const: a routine cannot change a
// field, and it runs only when all the fields pass their checks.
void CEditFMRDlg::RunWithFields(bool (*routine)(CGyroluxDoc&, const gy::EditFMRValues&))
{
    if (!m_pDoc || !FromControls(Check::All))
        return;
    routine(*m_pDoc, m_values);
    ToControls();
}

// Unticking is only noted in the record. Ticking writes the header at once, so it first needs a
// document and valid voxel fields.
void CEditFMRDlg::OnVerifyVoxel()
{
    if (!m_pVoxelVerified->isChecked() || !m_pDoc) {
        m_values.m_bVoxelVerified = m_pVoxelVerified->isChecked() ? 1 : 0;
        return;
    }
    // FromControls has just read the box as ticked, so the flag is 1 even when it refuses the
    // fields; the else branch has to clear it.
    if (FromControls(Check::Voxel))
        VerifyFMRVoxelSize(*m_pDoc, m_values);
    else
        m_values.m_bVoxelVerified = 0;
    // The box follows the record, so a refused or failed verification takes the user's tick away
    // again.
    gyui::SetCheckQuietly(m_pVoxelVerified, m_values.m_bVoxelVerified != 0);
}

void CEditFMRDlg::OnVerifyTime()
{
    if (!m_pTimeVerified->isChecked() || !m_pDoc) {
        m_values.m_bTimeVerified = m_pTimeVerified->isChecked() ? 1 : 0;
        return;
    }
    // With "abc" as the TR, FromControls returns false, the flag goes back to 0 and the box loses
    // its tick. A voxel size that is out of range does not matter here, but one that is no number
    // is refused as well.
    if (FromControls(Check::Time))
        VerifyFMRTimeResolution(*m_pDoc, m_values);
    else
        m_values.m_bTimeVerified = 0;
    gyui::SetCheckQuietly(m_pTimeVerified, m_values.m_bTimeVerified != 0);
}

void CEditFMRDlg::OnBrowse()
{
    if (!m_pDoc)
        return;
    CFileDialogEx prompt(true, "amr", std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         "Anatomical MRI volume (*.amr)|*.amr||", this);
    prompt.m_strInitialDir = m_pDoc->m_strProjectFolder;
    if (prompt.DoModal() != IDOK)
        return;
    // The edits are read before the load so that ToControls below does not replace unsaved typing
    // with older values.
    if (!FromControls(Check::None))
        return;
    LoadEditFMRReference(*m_pDoc, m_values, prompt.GetPathName());
    ToControls();
}

void CEditFMRDlg::OnOptions()
{
    if (!m_pDoc)
        return;
    if (!FromControls(Check::None))
        return;
    // The helper dialog starts from the sizes now in the fields: they are turned into fields of
    // view, the matrix comes from the document, and both must be set before the pixel sizes are
    // computed.
    CInplaneResolutionFromFOVDlg dlg(this);
    gy::EditFMRFieldsOfView(m_values, m_pDoc->m_nDimX, m_pDoc->m_nDimY, dlg.m_values.nFOVX, dlg.m_values.nFOVY);
    dlg.m_values.nMatrixX = m_pDoc->m_nDimX;
    dlg.m_values.nMatrixY = m_pDoc->m_nDimY;
    dlg.m_values.ComputePixelSizes();
    if (dlg.DoModal() != IDOK)
        return;
    m_values.m_fInplaneX = dlg.m_values.fPixelX;
    m_values.m_fInplaneY = dlg.m_values.fPixelY;
    // Cleared by hand, because ToControls sets the edits without the signal that would remove the
    // tick. The new sizes stay in the dialog until they are verified or saved.
    m_values.m_bVoxelVerified = 0;
    ToControls();
}

// Has to run before the hook is used. The dialog lives only for the call, and its values must be
// set before DoModal, which shows them.
void RegisterEditFMRDialog()
{
    g_hookRunEditFMRDialog.Set([](CGyroluxDoc& doc, const EditFMRDialogValues& in) {
        CEditFMRDlg dlg(&doc, doc.GetViewWidget());
        dlg.m_values = MakeEditFMRValues(in);
        dlg.DoModal();
    });
}
