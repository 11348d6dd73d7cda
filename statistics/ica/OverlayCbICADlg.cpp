/*
 * Runs the modal dialog in which a user sorts ICA components into two sets, edits their names and
 * colours, and then has the map computed. Contrast, name and colour edits go straight into the
 * document's GLM state, while the four tick boxes travel through m_values by way of UpdateData.
 * Handlers read the boxes first, change the document, then rebuild or repaint the list from it, so
 * the list holds no state of its own apart from the row being renamed. The command entry at the
 * end sets up the document, runs the dialog and applies the options after GO.
 */
#include "statistics/ica/OverlayCbICADlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "statistics/glm/ContrastEditing.h"
#include "statistics/glm/ContrastListControls.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/OverlayGLMDlg.h"
#include "statistics/ica/IcaFile.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const char* const kOverlayIcaCtrFilter = "Contrast files (*.ctr)|*.ctr||";
// 16 << 20 is 16777216 bytes; OnLoadContrast hands this limit to ReadTextFile, which bounds what
// is read into memory.
constexpr std::uint64_t kOverlayIcaCtrMaxBytes = 16ull << 20;

bool OverlayIcaChooseColor(QWidget* parent, const QColor& initial, QColor& chosen)
{
    // QColorDialog returns an invalid colour on Cancel; chosen is then left untouched, and the
    // false result keeps OnEditColor from writing to the document.
    const QColor c = QColorDialog::getColor(initial, parent, QString());
    if (!c.isValid())
        return false;
    chosen = c;
    return true;
}

}  // namespace

// The dialog keeps a reference to doc, not a copy, so the document has to outlive it. Controls are
// placed at fixed positions here; OnInitDialog anchors them for resizing afterwards.
COverlayCbICADlg::COverlayCbICADlg(CGyroluxDoc& doc, QWidget* pParent)
    : CResizableDialog(gy::IDD_OVERLAY_ICA, pParent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Overlay cortex-based ICA"));
    m_chooseColor = [this](const QColor& initial, QColor& chosen) { return OverlayIcaChooseColor(this, initial, chosen); };
    // States count from 1 and the array from 0: state 1 (empty) is icon 0, state 2 (plus) icon 1,
    // state 3 (minus) icon 2. RedrawStates relies on the same offset.
    for (int s = 0; s < 3; ++s)
        m_stateIcons[s] = ContrastStateIcon(s + 1);
    resize(640, 430);

    m_pMenu = new QMenuBar(this);
    m_pMenu->setObjectName(gyui::IdName(gy::IDR_OVERLAY_ICA_MENU));
    m_pMenu->setGeometry(0, 0, 640, 24);
    QMenu* file = m_pMenu->addMenu(QStringLiteral("&File"));
    // Menu handlers take a path, so each action calls its handler with an empty one, which makes
    // the handler ask for a file.
    auto addItem = [&](int id, const char* text, void (COverlayCbICADlg::*handler)(const std::string&)) {
        QAction* a = file->addAction(QString::fromLatin1(text));
        a->setObjectName(gyui::IdName(id));
        // The handler pointer is captured by value because the connection lives on after addItem
        // has returned.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(std::string()); });
    };
    addItem(gy::ID_OI_LOAD_ICA, "&Load cbICA map...", &COverlayCbICADlg::OnLoadICAMap);
    addItem(gy::ID_OI_SAVE_ICA, "&Save cbICA map...", &COverlayCbICADlg::OnSaveICAMap);
    file->addSeparator();
    addItem(gy::ID_OI_LOAD_CONTRAST, "Load &contrast...", &COverlayCbICADlg::OnLoadContrast);
    addItem(gy::ID_OI_SAVE_CONTRAST, "Save con&trast...", &COverlayCbICADlg::OnSaveContrast);

    m_pList = MakeContrastList(this, gy::IDC_OI_COMPONENTS, QStringLiteral("Component Nr.   "),
                                   QStringLiteral("Component Name  "), 250, 250);
    m_pList->setGeometry(10, 34, 440, 300);
    // Double clicks and keys must not open an editor, because OnEndNameEdit needs the row that
    // OnEditName records. Editing starts solely through the editItem call there.
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // closeEditor comes both after Enter and after Escape. By then an accepted text is already in
    // column 0, and after Escape the column still shows the old name, so writing it back changes
    // nothing.
    connect(m_pList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (m_editedRow >= 0)
            if (QTreeWidgetItem* item = m_pList->topLevelItem(m_editedRow))
                OnEndNameEdit(item->text(0));
    });

    const int bx = 465, bw = 165;
    int y = 34;
    // Places the buttons from top to bottom: y moves on by 30 plus the gap. GO sits at 34, Cancel
    // at 64 and, after the gap of 16, Select All at 110.
    auto button = [&](int id, const char* text, void (COverlayCbICADlg::*handler)(), int gap) {
        QPushButton* b = gyui::MakeButton(this, id, QString::fromLatin1(text));
        b->setGeometry(bx, y, bw, 26);
        y += 30 + gap;
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    button(IDOK, "&GO", &COverlayCbICADlg::OnOK, 0)->setDefault(true);
    button(IDCANCEL, "&Cancel", &COverlayCbICADlg::OnCancel, 16);
    button(gy::IDC_OI_SELECT_ALL, "Select All", &COverlayCbICADlg::OnSelectAll, 0);
    button(gy::IDC_OI_DESELECT_ALL, "Deselect All", &COverlayCbICADlg::OnDeselectAll, 16);
    button(gy::IDC_OI_EDIT_NAME, "Edit Name", &COverlayCbICADlg::OnEditName, 0);
    button(gy::IDC_OI_EDIT_COLOR, "Edit Color", &COverlayCbICADlg::OnEditColor, 0);

    m_pPositive = gyui::MakeCheck(this, gy::IDC_OI_POSITIVE, QStringLiteral("Positive component values"));
    m_pPositive->setGeometry(10, 344, 210, 22);
    m_pNegative = gyui::MakeCheck(this, gy::IDC_OI_NEGATIVE, QStringLiteral("Negative component values"));
    m_pNegative->setGeometry(230, 344, 220, 22);
    m_pTwoSet = gyui::MakeCheck(this, gy::IDC_OI_TWO_SET, QStringLiteral("Two set color coding (RC)"));
    m_pTwoSet->setGeometry(10, 370, 210, 22);
    m_pInterpolation = gyui::MakeCheck(this, gy::IDC_OI_INTERPOLATION, QStringLiteral("Interpolation"));
    m_pInterpolation->setGeometry(230, 370, 150, 22);
    // clicked is sent for user clicks but not when code sets the check state, so the write-back in
    // OnTwoSetOrNegative does not call the handler again.
    connect(m_pTwoSet, &QCheckBox::clicked, this, &COverlayCbICADlg::OnTwoSetOrNegative);
    connect(m_pNegative, &QCheckBox::clicked, this, &COverlayCbICADlg::OnTwoSetOrNegative);
}

int COverlayCbICADlg::DoModal()
{
    // Runs before exec, so the list and the boxes are filled before the dialog appears. Values the
    // caller wants shown must be in m_values by this point.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool COverlayCbICADlg::OnInitDialog()
{
    // Taken before the base class call, so children that call might add are not anchored by the
    // loop below.
    const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    CResizableDialog::OnInitDialog();
    AddControl(m_pMenu, TOP_LEFT, TOP_RIGHT);
    AddControl(m_pList, TOP_LEFT, BOTTOM_RIGHT);
    // The menu and the list have their anchors already, and children that are windows of their own
    // have no place in the layout.
    for (QWidget* w : controls) {
        if (w == m_pMenu || w == m_pList || w->isWindow())
            continue;
        // The button column starts at x = 465 and the tick boxes at 10 and 230, so 460 parts them:
        // buttons follow the right edge, boxes the bottom edge.
        if (w->geometry().left() >= 460)
            AddControl(w, TOP_RIGHT, TOP_RIGHT);
        else
            AddControl(w, BOTTOM_LEFT);
    }
    gy::GlmState& glm = m_doc.m_GLM;
    // Has to come before the count test below, so that a table emptied here gets a new first
    // contrast.
    gy::DropContrastsOfOtherGLM(glm.contrasts, glm.predictors);
    FillList();
    UpdateData(false);
    // The click, Select All and Deselect All handlers edit contrast 0 and do nothing without one,
    // so an empty table gets a contrast before the user can act.
    if (glm.contrasts.nContrasts <= 0)
        gy::AddContrast(glm.contrasts, glm.predictors, glm.predictors);
    RedrawStates();
    return true;
}

// True copies the boxes into m_values, false copies m_values into the boxes. Handlers call it with
// true first, so m_values matches the screen before anything else happens.
void COverlayCbICADlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.interpolation = m_pInterpolation->isChecked();
        m_values.positive = m_pPositive->isChecked();
        m_values.negative = m_pNegative->isChecked();
        m_values.twoSet = m_pTwoSet->isChecked();
        return;
    }
    gyui::SetCheckQuietly(m_pInterpolation, m_values.interpolation);
    gyui::SetCheckQuietly(m_pPositive, m_values.positive);
    gyui::SetCheckQuietly(m_pNegative, m_values.negative);
    gyui::SetCheckQuietly(m_pTwoSet, m_values.twoSet);
}

void COverlayCbICADlg::FillList()
{
    // Clearing the list deletes its items, so a pending edit row would point at a new, unrelated
    // item. With -1 a late closeEditor is ignored.
    m_editedRow = -1;
    m_pList->clear();
    const gy::GlmState& glm = m_doc.m_GLM;
    for (int i = 0; i < glm.predictors; ++i) {
        // The label and name vectors may be shorter than the predictor count, so each is checked
        // on its own. A row without a label shows its number from 1, so row 0 reads "1".
        const std::size_t at = static_cast<std::size_t>(i);
        auto* item = new QTreeWidgetItem(m_pList);
        QString label = at < glm.predictorLabels.size() ? QString::fromStdString(glm.predictorLabels[at]) : QString();
        item->setText(0, label.isEmpty() ? QString::number(i + 1) : label);
        item->setText(1, at < glm.predictorNames.size() ? QString::fromStdString(glm.predictorNames[at]) : QString());
        // Each row starts with the empty box; callers run RedrawStates afterwards to show the real
        // states.
        item->setIcon(0, m_stateIcons[0]);
    }
}

int COverlayCbICADlg::RowState(int row) const
{
    return gy::ContrastStateImage(gy::IcaComponentValue(m_doc.m_GLM, row));
}

void COverlayCbICADlg::RedrawStates()
{
    // A component with value 0 has state 1 and so takes icon 0. RowState gives the empty state for
    // a row without a contrast value, which keeps the index valid.
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        m_pList->topLevelItem(i)->setIcon(0, m_stateIcons[RowState(i) - 1]);
    // The contrast's text is renewed along with the icons, so both reflect the same values after
    // an edit or a load.
    gy::ContrastTable& table = m_doc.m_GLM.contrasts;
    if (table.nContrasts > 0)
        gy::FormatContrastRow(table, 0, m_doc.m_GLM.predictors);
}

void COverlayCbICADlg::OnListClick(int row, int x)
{
    UpdateData(true);
    // Clicks right of the box still select the row, but they must not change its set.
    if (x >= 16 || m_doc.m_GLM.contrasts.nContrasts <= 0)
        return;
    if (gy::CycleIcaComponent(m_doc.m_GLM, row))
        RedrawStates();
}

void COverlayCbICADlg::OnSelectAll()
{
    UpdateData(true);
    if (gy::SelectAllIcaComponents(m_doc.m_GLM))
        RedrawStates();
}

void COverlayCbICADlg::OnDeselectAll()
{
    UpdateData(true);
    if (gy::DeselectAllIcaComponents(m_doc.m_GLM))
        RedrawStates();
}

void COverlayCbICADlg::OnEditName()
{
    UpdateData(true);
    QTreeWidgetItem* item = m_pList->currentItem();
    // Without a current item the row is -1 and the method stops. A row without an entry in
    // predictorNames cannot be edited either, as there would be nowhere to store the result.
    const int row = item ? m_pList->indexOfTopLevelItem(item) : -1;
    const std::vector<std::string>& names = m_doc.m_GLM.predictorNames;
    if (row < 0 || static_cast<std::size_t>(row) >= names.size())
        return;
    // The number column shows the name while it is edited.
    m_editedRow = row;
    item->setText(0, QString::fromStdString(names[static_cast<std::size_t>(row)]));
    // Rows are made editable just for the length of one edit; OnEndNameEdit takes the flag away
    // again.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_pList->editItem(item, 0);
}

void COverlayCbICADlg::OnEndNameEdit(const QString& text)
{
    // The row is taken and reset before anything else, so a second end signal for the same edit
    // finds -1 and does nothing.
    const int row = m_editedRow;
    m_editedRow = -1;
    QTreeWidgetItem* item = row >= 0 ? m_pList->topLevelItem(row) : nullptr;
    if (!item)
        return;
    gy::GlmState& glm = m_doc.m_GLM;
    const std::size_t at = static_cast<std::size_t>(row);
    // A text of blanks alone is dropped and the old name stays. Otherwise the text is stored as
    // typed, including blanks around it.
    if (!text.trimmed().isEmpty() && at < glm.predictorNames.size()) {
        glm.predictorNames[at] = text.toStdString();
        item->setText(1, text);
    }
    // Column 0 was lent to the editor, so its label or number is put back by the same rule as in
    // FillList, whether or not the name was accepted.
    const QString label = at < glm.predictorLabels.size() ? QString::fromStdString(glm.predictorLabels[at]) : QString();
    item->setText(0, label.isEmpty() ? QString::number(row + 1) : label);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

void COverlayCbICADlg::OnEditColor()
{
    UpdateData(true);
    QTreeWidgetItem* item = m_pList->currentItem();
    const int row = item ? m_pList->indexOfTopLevelItem(item) : -1;
    gy::GlmState& glm = m_doc.m_GLM;
    // A row of -1 turns into a huge index here, which is why the test below asks for row >= 0
    // first. The three colour vectors are checked one by one, as their lengths may differ.
    const std::size_t at = static_cast<std::size_t>(row);
    if (row >= 0 && at < glm.predictorRed.size() && at < glm.predictorGreen.size() && at < glm.predictorBlue.size()) {
        // The mask keeps each channel within QColor's range of 0 to 255, whatever the higher bits
        // of the stored value hold.
        const QColor initial(static_cast<int>(glm.predictorRed[at] & 255u), static_cast<int>(glm.predictorGreen[at] & 255u),
                             static_cast<int>(glm.predictorBlue[at] & 255u));
        QColor chosen;
        if (m_chooseColor(initial, chosen)) {
            glm.predictorRed[at] = static_cast<unsigned>(chosen.red());
            glm.predictorGreen[at] = static_cast<unsigned>(chosen.green());
            glm.predictorBlue[at] = static_cast<unsigned>(chosen.blue());
        }
    }
    // Rebuilding the list loses the current item, so it is set again below; repeated colour edits
    // then stay on the same row.
    FillList();
    RedrawStates();
    if (row >= 0 && row < m_pList->topLevelItemCount())
        m_pList->setCurrentItem(m_pList->topLevelItem(row));
}

void COverlayCbICADlg::OnTwoSetOrNegative()
{
    // The order matters: read the clicked state, apply the two-set rule to it, then show the
    // result. Without the first call the rule would work on old values and the last call would
    // undo the click.
    UpdateData(true);
    m_values.TwoSetOrNegativeClicked();
    UpdateData(false);
}

void COverlayCbICADlg::OnLoadICAMap(const std::string& path)
{
    UpdateData(true);
    // Neither call's outcome is tested here; the list is rebuilt from whatever the document holds
    // afterwards, and a contrast is added if there is none.
    if (path.empty())
        gy::OnLoadICA(m_doc);
    else
        gy::ReadICAFile(m_doc, path);
    gy::GlmState& glm = m_doc.m_GLM;
    FillList();
    if (glm.contrasts.nContrasts <= 0)
        gy::AddContrast(glm.contrasts, glm.predictors, glm.predictors);
    RedrawStates();
}

void COverlayCbICADlg::OnSaveICAMap(const std::string& path)
{
    UpdateData(true);
    gy::SaveICAFile(m_doc, path);
    FillList();
    RedrawStates();
}

void COverlayCbICADlg::OnLoadContrast(const std::string& path)
{
    UpdateData(true);
    std::string file = path;
    if (file.empty()) {
        CFileDialogEx prompt(true, "ctr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kOverlayIcaCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    std::string text, error;
    if (!gy::ReadTextFile(file, kOverlayIcaCtrMaxBytes, text, error)) {
        GyErrorBox("ERROR: Unable to open specified file!");
        return;
    }
    std::string message;
    // On failure the contrast is unchanged, so the method can return without redrawing. On success
    // a missing first contrast has been created as well.
    if (!gy::ReadIcaContrastText(m_doc.m_GLM, text, message)) {
        GyErrorBox(message);
        return;
    }
    RedrawStates();
}

void COverlayCbICADlg::OnSaveContrast(const std::string& path)
{
    UpdateData(true);
    std::string file = path;
    if (file.empty()) {
        CFileDialogEx prompt(false, "ctr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOverlayIcaCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    std::string error;
    // Without a contrast IcaContrastValues gives a 0 for each row, so a file of zeros is written
    // rather than none.
    if (!WriteFileReplacing(file, gy::FormatSingleContrastFile(gy::IcaContrastValues(m_doc.m_GLM)), error))
        GyErrorBox("ERROR: Unable to open specified file!");
}

void COverlayCbICADlg::OnOK()
{
    UpdateData(true);
    gy::GlmState& glm = m_doc.m_GLM;
    // Two-set coding needs a plus and a minus row: values 1, 1, 0 are refused and 1, -1, 0 are
    // accepted. On refusal the dialog stays open with its settings.
    if (m_values.twoSet && !gy::ContrastHasBothSets(glm.contrasts, 0, glm.predictors)) {
        GyMessageBox(gy::kOverlayIcaTwoSetMessage);
        return;
    }
    glm.overlay.twoSetContribution = m_values.twoSet;
    // The dialog edits contrast 0 whichever was current before, so GO makes that one current.
    if (glm.contrasts.nContrasts > 0)
        glm.contrasts.current = 0;
    accept();
}

void COverlayCbICADlg::OnCancel()
{
    // Cancel takes back no contrast, name or colour edits, since those are already in the
    // document. It does switch two-set contribution off, even if it was on when the dialog opened.
    m_doc.m_GLM.overlay.twoSetContribution = false;
    // The base version is named on purpose: this class's own reject calls OnCancel, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void COverlayCbICADlg::reject()
{
    // Escape and the title bar's close button end the dialog as Cancel does.
    OnCancel();
}

bool COverlayCbICADlg::eventFilter(QObject* watched, QEvent* event)
{
    const ContrastListClick click = ContrastListClickOf(m_pList, watched, event);
    // A hit does not swallow the event. It goes on to the base class, so ordinary handling still
    // follows the box change.
    if (click.hit)
        OnListClick(click.row, click.x);
    return CResizableDialog::eventFilter(watched, event);
}

namespace gy {

bool CanOverlayCbICA(const CGyroluxDoc& doc)
{
    return doc.IsFMR() || doc.IsVMR();
}

bool ApplyOverlayCbICA(CGyroluxDoc& doc, const OverlayIcaValues& values)
{
    GlmOverlayOptions& o = doc.m_GLM.overlay;
    o.positiveBetas = values.positive;
    o.negativeBetas = values.negative;
    doc.m_bInterpolateGLMVMPs = values.interpolation ? 1 : 0;
    doc.m_bShowPositive = 1;
    // With only the negative option ticked this stays 0, and likewise with two-set coding, whose
    // rule unticks the negative option.
    doc.m_bShowNegative = values.positive && values.negative ? 1 : 0;
    return ComputeGLMMaps(doc);
}

void OnAnalysisOverlayCbICAComponents(CGyroluxDoc& doc)
{
    // Without ICA results the dialog starts without components.
    if (!doc.m_bICALoaded)
        ClearGLM(doc, true);
    COverlayCbICADlg dlg(doc, doc.GetViewWidget());
    // Only interpolation is carried over from the document; the other options start from the
    // OverlayIcaValues defaults. It is set before DoModal, which copies m_values into the boxes.
    dlg.m_values.interpolation = doc.m_bInterpolateGLMVMPs != 0;
    if (dlg.DoModal() != IDOK)
        return;
    ApplyOverlayCbICA(doc, dlg.m_values);
}

}  // namespace gy

#include "moc_OverlayCbICADlg.cpp"
