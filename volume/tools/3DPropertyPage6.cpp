/*
 * Builds the controls for segmenting the volume by hand and passes their settings to the
 * segmentation commands. Edits and up-downs sit in two maps under the same control id, so one loop
 * can move all their values to or from the sheet's shared SegmentationPageValues. A changed edit
 * is stored and applied at once, while a button first reads the controls, then runs its command on
 * the document and then applies the sheet, which repaints the view. Commands that need a source
 * file get its path from ReloadFile and stop when that is empty. While the page itself writes its
 * controls, change signals are ignored, so a refresh does not apply itself again.
 */
#include "volume/tools/3DPropertyPage6.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"
#include "volume/filters/VolumeFiltersDocument.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

namespace {

namespace segPageId = SegmentationPageId;

// queryKeyboardModifiers asks for the keys held at this moment, whereas keyboardModifiers would
// give the state as of the last event received.
bool CtrlHeld() { return (QApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; }

}  // namespace

// Creates the controls from top to bottom and connects them. No values are filled in here; that is
// done by UpdateData(false).
C3DPropertyPage6::C3DPropertyPage6(C3DPropertySheet* pSheet) : C3DPropertyPage(pSheet, segPageId::kDialog)
{
    auto* top = new QVBoxLayout(this);
    // An edit with its up-down control.
    auto edit = [this](QWidget* parent, int controlId, int lower, int upper) {
        QLineEdit* e = MakeEdit(parent, controlId, 40);
        auto* spin = new CUpDown(controlId, e, parent);
        spin->setObjectName(IdName(controlId) + QStringLiteral("-updown"));
        spin->SetRange(lower, upper);
        // Both maps must get the same ids. UpdateData walks m_edits and looks up m_upDowns with
        // operator[], which would insert a null pointer for a missing id and then have it
        // dereferenced.
        m_edits[controlId] = e;
        m_upDowns[controlId] = spin;
        // textChanged also fires when the program sets the text, unlike textEdited. That is why
        // OnEditChange has to check Writing().
        connect(e, &QLineEdit::textChanged, this, [this, controlId] { OnEditChange(controlId); });
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(e);
        row->addWidget(spin);
        return row;
    };
    auto button = [](QWidget* parent, int controlId, const QString& text) {
        QPushButton* b = MakeButton(parent, controlId, text);
        // In a dialog, Qt lets Enter press an auto-default button. With this off, Enter in an edit
        // does not start a segmentation command.
        b->setAutoDefault(false);
        return b;
    };

    // Inclusion range, new value and the box.
    auto* upper = new QHBoxLayout;
    auto* range = new QGroupBox(QStringLiteral("Inclusion range"), this);
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(MakeLabel(range, QStringLiteral("Min:")), 0, 0);
    rangeGrid->addLayout(edit(range, segPageId::kRangeMin, 0, 255), 0, 1);
    rangeGrid->addWidget(MakeLabel(range, QStringLiteral("Max:")), 1, 0);
    rangeGrid->addLayout(edit(range, segPageId::kRangeMax, 0, 255), 1, 1);
    rangeGrid->addWidget(MakeLabel(range, QStringLiteral("New val:")), 2, 0);
    // The new value ends up as the document's drawing value, which is a single byte, hence 0 to
    // 255.
    rangeGrid->addLayout(edit(range, segPageId::kNewValue, 0, 255), 2, 1);
    upper->addWidget(range);

    auto* boxGroup = new QGroupBox(this);
    auto* boxGrid = new QGridLayout(boxGroup);
    boxGrid->addWidget(MakeLabel(boxGroup, QStringLiteral("Min")), 0, 1);
    boxGrid->addWidget(MakeLabel(boxGroup, QStringLiteral("Max")), 0, 2);
    const struct {
        const char* caption;
        int lo, hi;
    } boxRows[3] = {{"x:", segPageId::kBoxXMin, segPageId::kBoxXMax}, {"y:", segPageId::kBoxYMin, segPageId::kBoxYMax},
                    {"z:", segPageId::kBoxZMin, segPageId::kBoxZMax}};
    // Grid row 0 holds the Min and Max captions, so row r of the table goes to grid row r + 1. The
    // limit of 255 belongs to the up-down; UpdateData(true) reads a typed box number without it.
    for (int r = 0; r < 3; ++r) {
        boxGrid->addWidget(MakeLabel(boxGroup, QString::fromLatin1(boxRows[r].caption)), r + 1, 0);
        boxGrid->addLayout(edit(boxGroup, boxRows[r].lo, 0, 255), r + 1, 1);
        boxGrid->addLayout(edit(boxGroup, boxRows[r].hi, 0, 255), r + 1, 2);
    }
    upper->addWidget(boxGroup);
    top->addLayout(upper);
    // The names a screen reader speaks: each field by its own row and column,
    // not only by the group around it.
    const struct {
        int id;
        const char* name;
    } spoken[] = {{segPageId::kRangeMin, "Inclusion range min"},  {segPageId::kRangeMax, "Inclusion range max"},
                  {segPageId::kNewValue, "New value"},            {segPageId::kBoxXMin, "Box x min"},
                  {segPageId::kBoxXMax, "Box x max"},             {segPageId::kBoxYMin, "Box y min"},
                  {segPageId::kBoxYMax, "Box y max"},             {segPageId::kBoxZMin, "Box z min"},
                  {segPageId::kBoxZMax, "Box z max"}};
    // This must run after the edits in the list have been made, because operator[] on an id not
    // yet registered would yield a null pointer. An edit and its up-down share one name since they
    // set the same value.
    for (const auto& s : spoken) {
        m_edits[s.id]->setAccessibleName(QString::fromLatin1(s.name));
        m_upDowns[s.id]->setAccessibleName(QString::fromLatin1(s.name));
    }

    auto* commands = new QHBoxLayout;
    QPushButton* grow = button(this, segPageId::kGrowRegion, QStringLiteral("Grow region"));
    QPushButton* expand = button(this, segPageId::kExpand, QStringLiteral("&Expand"));
    QPushButton* setRegion = button(this, segPageId::kSetRegion, QStringLiteral("Set region"));
    QPushButton* setRange = button(this, segPageId::kSetRange, QStringLiteral("Set range"));
    for (QPushButton* b : {grow, expand, setRegion, setRange})
        commands->addWidget(b);
    top->addLayout(commands);
    connect(grow, &QPushButton::clicked, this, [this] { OnGrowRegion(); });
    // The modifier keys are read inside the lambda, at the click, and passed on as arguments. The
    // handlers can therefore be called from code with either variant and no key pressed.
    connect(expand, &QPushButton::clicked, this, [this] { OnExpand(ShiftHeld()); });
    connect(setRegion, &QPushButton::clicked, this, [this] { OnSetRegion(); });
    connect(setRange, &QPushButton::clicked, this, [this] { OnSetRange(); });

    auto* middle = new QHBoxLayout;
    auto* reload = new QGroupBox(QStringLiteral("Reload functions"), this);
    auto* reloadLayout = new QVBoxLayout(reload);
    QPushButton* useMarked = button(reload, segPageId::kUseMarked, QStringLiteral("Use marked"));
    QPushButton* useNonMarked = button(reload, segPageId::kUseNonMarked, QStringLiteral("Use non-m."));
    QPushButton* reloadAll = button(reload, segPageId::kReloadAll, QStringLiteral("Reload all"));
    for (QPushButton* b : {useMarked, useNonMarked, reloadAll})
        reloadLayout->addWidget(b);
    middle->addWidget(reload);
    connect(useMarked, &QPushButton::clicked, this, [this] { OnUseMarked(ShiftHeld(), CtrlHeld()); });
    connect(useNonMarked, &QPushButton::clicked, this, [this] { OnUseNonMarked(ShiftHeld()); });
    connect(reloadAll, &QPushButton::clicked, this, [this] { OnReloadAll(ShiftHeld()); });

    // The filters' buttons come with the filters; their settings are kept here.
    auto* filter = new QGroupBox(QStringLiteral("Filter, smoothing"), this);
    auto* filterGrid = new QGridLayout(filter);
    QPushButton* gaussian = button(filter, segPageId::kGaussian, QStringLiteral("Gaussian"));
    QPushButton* sigma = button(filter, segPageId::kSigma, QStringLiteral("Sigma"));
    // The first argument selects the filter: false runs the Gaussian, true the sigma filter.
    connect(gaussian, &QPushButton::clicked, this, [this] { OnFilter(false, ShiftHeld()); });
    connect(sigma, &QPushButton::clicked, this, [this] { OnFilter(true, ShiftHeld()); });
    filterGrid->addWidget(gaussian, 0, 0);
    filterGrid->addWidget(MakeLabel(filter, QStringLiteral("FWHM:")), 0, 1);
    filterGrid->addLayout(edit(filter, segPageId::kFWHM, 1, 100), 0, 2);
    filterGrid->addWidget(sigma, 1, 0);
    filterGrid->addWidget(MakeLabel(filter, QStringLiteral("Range:")), 1, 1);
    filterGrid->addLayout(edit(filter, segPageId::kSigmaRange, 0, 255), 1, 2);
    middle->addWidget(filter);
    top->addLayout(middle);

    auto* lower = new QHBoxLayout;
    auto* border = new QGroupBox(QStringLiteral("Border functions"), this);
    auto* borderGrid = new QGridLayout(border);
    QPushButton* mark = button(border, segPageId::kMark, QStringLiteral("Mark"));
    QPushButton* dilate = button(border, segPageId::kDilate, QStringLiteral("Dilate"));
    QPushButton* smooth = button(border, segPageId::kSmooth, QStringLiteral("Smooth"));
    QPushButton* clear = button(border, segPageId::kClearForReconstruction, QStringLiteral("Clear for rec."));
    borderGrid->addWidget(mark, 0, 0);
    borderGrid->addWidget(dilate, 0, 1);
    borderGrid->addWidget(smooth, 1, 0);
    borderGrid->addWidget(clear, 1, 1);
    lower->addWidget(border);
    connect(mark, &QPushButton::clicked, this, [this] { OnMark(); });
    connect(dilate, &QPushButton::clicked, this, [this] { OnDilate(); });
    connect(smooth, &QPushButton::clicked, this, [this] { OnSmooth(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearForReconstruction(); });

    auto* draw = new QGroupBox(QStringLiteral("Draw with mouse"), this);
    auto* drawGrid = new QGridLayout(draw);
    m_pEnableDrawing = MakeCheck(draw, segPageId::kEnableDrawing, QStringLiteral("Enable"));
    drawGrid->addWidget(m_pEnableDrawing, 0, 0, 1, 2);
    drawGrid->addWidget(MakeLabel(draw, QStringLiteral("Size:")), 1, 0);
    drawGrid->addLayout(edit(draw, segPageId::kBrushSize, 1, 100), 1, 1);
    lower->addWidget(draw);
    // clicked is emitted for the user's clicks but not for setChecked, so showing a stored state
    // does not run OnEnableDrawing.
    connect(m_pEnableDrawing, &QCheckBox::clicked, this, [this] { OnEnableDrawing(); });
    top->addLayout(lower);

    auto* optionsRow = new QHBoxLayout;
    QPushButton* options = button(this, segPageId::kOptions, QStringLiteral("Options"));
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    optionsRow->addStretch(1);
    optionsRow->addWidget(options);
    top->addLayout(optionsRow);
    // The stretch takes up spare height, which keeps the groups together at the top.
    top->addStretch(1);
}

// Returns a reference into the sheet's values. The page holds no copy, so a change made here is at
// once what ApplyToDocument sends on.
SegmentationPageValues& C3DPropertyPage6::V() { return m_pSheet->m_values.segmentation; }

// With true the controls are read into the sheet's values, with false the values are written to
// the controls. Both directions return true; text out of range is corrected and does not make the
// call fail.
bool C3DPropertyPage6::UpdateData(bool bSaveAndValidate)
{
    SegmentationPageValues& v = V();
    if (bSaveAndValidate) {
        for (const auto& [controlId, e] : m_edits) {
            // The box is read as typed (each command clamps it to the volume);
            // the other edits with the clamps of their up-down controls.
            if (SegmentationPageValues::IsBoxEdit(controlId))
                *v.EditMember(controlId) = ParseIntText(EditText(e));
            else
                v.SetFromEdit(controlId, EditText(e));
        }
        v.bEnableDrawing = m_pEnableDrawing->isChecked() ? 1 : 0;
        return true;
    }
    // While this scope lives, OnEditChange returns at once. Otherwise each field written here
    // would be stored and applied while the fields after it still show old values.
    const WritingScope writing(this);
    for (const auto& [controlId, e] : m_edits) {
        const int value = v.EditValue(controlId);
        SetEditTextQuietly(e, std::to_string(value));
        m_upDowns[controlId]->SetPos(value);
    }
    SetCheckQuietly(m_pEnableDrawing, v.bEnableDrawing != 0);
    return true;
}

void C3DPropertyPage6::Apply() { m_pSheet->ApplyToDocument(true); }

// Runs on each change of the text, so typing 120 stores and applies 1, then 12, then 120. Only the
// changed edit is read, and its text is not rewritten, so typing can go on.
void C3DPropertyPage6::OnEditChange(int controlId)
{
    if (Writing())
        return;
    // find is used because operator[] would add an entry with a null pointer for an unknown id.
    const auto it = m_edits.find(controlId);
    if (it == m_edits.end())
        return;
    SegmentationPageValues& v = V();
    v.SetFromEdit(controlId, EditText(it->second));
    // ApplyVolumeToolsToDocument does not copy the brush size, so it goes to the document from
    // here, ahead of the repaint in Apply().
    if (controlId == segPageId::kBrushSize)
        if (CGyroluxDoc* doc = Document())
            doc->m_nDrawSize = v.nBrushSize;
    Apply();
}

void C3DPropertyPage6::OnGrowRegion()
{
    // Region growing is also handed the sheet's cursor, which the other commands on this page do
    // not get.
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationGrowRegion(V(), doc, m_pSheet->m_values.coords.fCursor); });
}

// Grows the marked region, by plain expansion or, with bShift, by the statistical variant. That
// variant checks for the document and reads the controls itself, so it is called before either is
// done here.
void C3DPropertyPage6::OnExpand(bool bShift)
{
    if (bShift) {
        ExpandByStatistics();
        return;
    }
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    UpdateData(true);
    {
        // The inner block ends the busy state before Apply() repaints.
        GyBusyScope busy;
        SegmentationExpand(V(), *doc);
    }
    Apply();
}

void C3DPropertyPage6::ExpandByStatistics()
{
    // The path passed along is the one ReloadFile returns as the document's own file.
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationExpandByStatistics(V(), doc, doc.m_strFMRPath); });
}

void C3DPropertyPage6::OnSetRegion()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationSetRegion(V(), doc); });
}

void C3DPropertyPage6::OnSetRange()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationSetRange(V(), doc); });
}

// An empty result means that the caller must stop. It arises without a document, when the document
// has no path, and when the prompt is cancelled.
std::string C3DPropertyPage6::ReloadFile(bool bShift)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return {};
    if (!bShift)
        return doc->m_strFMRPath;
    CFileDialogEx dlg(true, "vmr", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Volume data sets (*.vmr)|*.vmr||", this);
    if (dlg.DoModal() != IDOK)
        return {};
    return dlg.GetPathName();
}

// Ctrl does two things: like Shift it makes ReloadFile prompt for a file, and it is also passed to
// the command as a switch. With neither key the document's own file is used.
void C3DPropertyPage6::OnUseMarked(bool bShift, bool bCtrl)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    // Read before the prompt, so the command works with the values that stood on the page at the
    // click.
    UpdateData(true);
    const std::string path = ReloadFile(bShift || bCtrl);
    if (path.empty())
        return;
    {
        GyBusyScope busy;
        SegmentationUseMarked(V(), *doc, path, bCtrl);
    }
    Apply();
}

void C3DPropertyPage6::OnUseNonMarked(bool bShift)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    // The file is chosen before the busy scope opens, so the prompt is not shown in the busy
    // state.
    const std::string path = ReloadFile(bShift);
    if (path.empty())
        return;
    {
        GyBusyScope busy;
        SegmentationUseNonMarked(V(), *doc, path);
    }
    Apply();
}

void C3DPropertyPage6::OnReloadAll(bool bShift)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    const std::string path = ReloadFile(bShift);
    if (path.empty())
        return;
    {
        GyBusyScope busy;
        // The command is given only the document and the path, so the range and the box on this
        // page play no part in it.
        SegmentationReloadAll(*doc, path);
    }
    Apply();
}

void C3DPropertyPage6::OnMark()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationMark(V(), doc); });
}

void C3DPropertyPage6::OnDilate()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationDilate(V(), doc); });
}

void C3DPropertyPage6::OnSmooth()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationSmooth(V(), doc); });
}

void C3DPropertyPage6::OnClearForReconstruction()
{
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationClearForReconstruction(V(), doc); });
}

void C3DPropertyPage6::OnEnableDrawing()
{
    // The box has already changed when clicked arrives. RunOnDocument reads that new state into
    // bEnableDrawing before the command looks at it.
    RunOnDocument([&](CGyroluxDoc& doc) { SegmentationEnableDrawing(V(), doc); });
}

// Follows the same steps as RunOnDocument, written out because the result of the filter decides
// whether the sheet is applied.
void C3DPropertyPage6::OnFilter(bool bSigma, bool bShift)
{
    CGyroluxDoc* doc = Document();
    if (!doc)
        return;
    UpdateData(true);
    bool filtered = false;
    {
        GyBusyScope busy;
        filtered = FilterVolume(*doc, V(), bSigma, bShift);
    }
    // If FilterVolume returns false, the sheet is not applied and nothing is repainted.
    if (filtered)
        Apply();
}

void C3DPropertyPage6::OnOptions()
{
    if (!Document())
        return;
    // The controls are read first, so that the UpdateData(false) after the dialog does not put
    // older values over what was typed. It also shows whatever the dialog changed in the sheet's
    // values.
    UpdateData(true);
    RunSegmentationOptions(*m_pSheet, this);
    UpdateData(false);
    // Runs however the dialog was closed, since no result of it is looked at.
    Apply();
}

#include "moc_3DPropertyPage6.cpp"
