/*
 * Lets the user edit the contrasts of the document's GLM and choose how its map is overlaid, with
 * a second dialog for the display options. Edits go straight into the document's contrast table,
 * while check boxes and the shown contrast live in m_values until OnOK stores the two set flag and
 * the current contrast. Handlers that work on the controls start with UpdateData(true), change the
 * table or m_values, and end by writing back, often through ShowContrast. Contrast numbers count
 * from 1 on screen and from 0 in the table, with 0 on screen for no contrast. The options dialog
 * works on its own copy of the values, taken over only after OK.
 */
#include "statistics/glm/OverlayGLMDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/GetValueDlg.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/glm/ContrastEditing.h"
#include "statistics/glm/ContrastListControls.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/roi/ReferencedVTCFilesDlg.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/OverlayGlm.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Pairs of description and pattern separated by bars, with a double bar as the end, as MFC file
// dialogs expect.
const char* const kOverlayCtrFilter = "Contrast files (*.ctr)|*.ctr||";

}  // namespace

COverlayGLMDlg::COverlayGLMDlg(CGyroluxDoc& doc, QWidget* pParent)
    : CResizableDialog(gy::IDD_OVERLAY_GLM, pParent), m_doc(doc)
{
    // Text questions go through this replaceable function, which OnListClick and OnEditName call;
    // by default it opens the contrast text prompt. A false result means that nothing is to be
    // changed.
    m_askValue = [this](const QString& caption, QString& value, int extraWidth) {
        return AskContrastText(this, caption, value, extraWidth);
    };
    // States count from 1 to 3 but are stored from index 0, which is why RedrawStates subtracts 1
    // from what RowState returns.
    for (int s = 0; s < 3; ++s)
        m_stateIcons[s] = ContrastStateIcon(s + 1);
    resize(640, 440);

    m_pMenu = new QMenuBar(this);
    m_pMenu->setGeometry(0, 0, 640, 24);
    QMenu* file = m_pMenu->addMenu(QStringLiteral("&File"));
    auto addItem = [&](int id, const char* text, void (COverlayGLMDlg::*handler)()) {
        QAction* a = file->addAction(QString::fromLatin1(text));
        a->setObjectName(gyui::IdName(id));
        connect(a, &QAction::triggered, this, handler);
    };
    addItem(gy::IDC_OG_LOAD_GLM, "&Load GLM...", &COverlayGLMDlg::OnLoadGLM);
    addItem(gy::IDC_OG_SAVE_GLM, "&Save GLM...", &COverlayGLMDlg::OnSaveGLM);
    file->addSeparator();
    // The two contrast handlers take an optional path, so they do not fit addItem, which wants a
    // handler without parameters. The lambdas call them with no path, which makes them prompt for
    // a file.
    QAction* loadCtr = file->addAction(QStringLiteral("Load &contrasts..."));
    loadCtr->setObjectName(gyui::IdName(gy::IDC_OG_LOAD_CONTRASTS));
    connect(loadCtr, &QAction::triggered, this, [this] { OnLoadContrasts(); });
    QAction* saveCtr = file->addAction(QStringLiteral("Save con&trasts..."));
    saveCtr->setObjectName(gyui::IdName(gy::IDC_OG_SAVE_CONTRASTS));
    connect(saveCtr, &QAction::triggered, this, [this] { OnSaveContrasts(); });

    m_pList = MakeContrastList(this, gy::IDC_OG_PREDICTORS, QStringLiteral("Predictor Nr.   "),
                                   QStringLiteral("Predictor Name  "), 100, 320);
    m_pList->setGeometry(10, 34, 430, 300);

    // Left edge and width of the right column. OnInitDialog recognises this column by a left edge
    // of at least 450, so moving bx below that would anchor its controls to the wrong side.
    const int bx = 455, bw = 175;
    gyui::MakeLabel(this, QStringLiteral("Nr."))->setGeometry(bx, 36, 24, 20);
    m_pNumber = gyui::MakeEdit(this, gy::IDC_OG_NUMBER, 40);
    m_pNumber->setGeometry(bx + 26, 34, 40, 22);
    m_pSpin = new QSpinBox(this);
    m_pSpin->setObjectName(gyui::IdName(gy::IDC_OG_NUMBER_SPIN));
    // The range is fixed and does not follow the table; OnSpin clamps the position to the
    // contrasts that exist.
    m_pSpin->setRange(0, 100);
    m_pSpin->setGeometry(bx + 68, 34, 18, 22);
    m_pCount = gyui::MakeLabel(this, QStringLiteral("/0"));
    m_pCount->setObjectName(gyui::IdName(gy::IDC_OG_COUNT));
    m_pCount->setGeometry(bx + 90, 36, 60, 20);

    // Each call of button places one button and moves y down by 28. The eight calls run from 66 to
    // 262, which leaves y at 290 for the color button; that one ends at 314, just above OK at 316.
    // Another button in this column therefore needs the fixed positions below it moved.
    int y = 66;
    auto button = [&](int id, const char* text, void (COverlayGLMDlg::*handler)()) {
        QPushButton* b = gyui::MakeButton(this, id, QString::fromLatin1(text));
        b->setGeometry(bx, y, bw, 24);
        y += 28;
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    button(gy::IDC_OG_ADD, "Add contrast", &COverlayGLMDlg::OnAddContrast);
    button(gy::IDC_OG_FILL, "Fill contrast", &COverlayGLMDlg::OnFillContrast);
    button(gy::IDC_OG_CLEAR, "Clear contrast", &COverlayGLMDlg::OnClearContrast);
    button(gy::IDC_OG_DELETE_ALL, "Delete all", &COverlayGLMDlg::OnDeleteAll);
    button(gy::IDC_OG_BALANCE, "Balance +/-", &COverlayGLMDlg::OnBalance);
    button(gy::IDC_OG_EDIT_NAME, "Edit name", &COverlayGLMDlg::OnEditName);
    m_pVTCList = button(gy::IDC_OG_VTC_LIST, "VTC list", &COverlayGLMDlg::OnVTCList);
    button(gy::IDC_OG_OPTIONS, "Options...", &COverlayGLMDlg::OnOptions);
    QPushButton* color = gyui::MakeButton(this, gy::IDC_OG_EDIT_COLOR, QStringLiteral("Edit color"));
    color->setGeometry(bx, y, bw, 24);
    color->setEnabled(false);
    color->hide();
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("&OK"));
    ok->setGeometry(bx, 316, bw, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &COverlayGLMDlg::OnOK);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("&Cancel"));
    cancel->setGeometry(bx, 346, bw, 26);
    connect(cancel, &QPushButton::clicked, this, &COverlayGLMDlg::OnCancel);

    QLabel* contrastLabel = gyui::MakeLabel(this, QStringLiteral("Contrast:"));
    contrastLabel->setGeometry(10, 344, 60, 20);
    m_pContrast = gyui::MakeEdit(this, gy::IDC_OG_CONTRAST, 368);
    // Lifts the width limits of the field, so that its left and right anchors from OnInitDialog
    // can stretch it with the dialog.
    m_pContrast->setMinimumWidth(0);
    m_pContrast->setMaximumWidth(QWIDGETSIZE_MAX);
    m_pContrast->setGeometry(72, 342, 368, 22);
    m_pPositive = gyui::MakeCheck(this, gy::IDC_OG_POSITIVE, QStringLiteral("Positive betas"));
    m_pPositive->setGeometry(10, 372, 130, 22);
    m_pNegative = gyui::MakeCheck(this, gy::IDC_OG_NEGATIVE, QStringLiteral("Negative betas"));
    m_pNegative->setGeometry(150, 372, 130, 22);
    m_pTwoSet = gyui::MakeCheck(this, gy::IDC_OG_TWO_SET, QStringLiteral("Two set relative contribution"));
    m_pTwoSet->setGeometry(10, 396, 230, 22);
    m_pConjunction = gyui::MakeCheck(this, gy::IDC_OG_CONJUNCTION, QStringLiteral("Conjunction analysis"));
    m_pConjunction->setGeometry(280, 372, 170, 22);
    m_pRandomEffects = gyui::MakeCheck(this, gy::IDC_OG_RANDOM_EFFECTS, QStringLiteral("Random effects analysis"));
    m_pRandomEffects->setGeometry(280, 396, 170, 22);
    // The clicked and textEdited signals come from the user and not from setChecked or setText, so
    // UpdateData can fill these controls without running the handlers. The spin's valueChanged
    // also fires on setValue, and OnSpin therefore tests m_bFilling.
    connect(m_pTwoSet, &QCheckBox::clicked, this, &COverlayGLMDlg::OnTwoSet);
    connect(m_pConjunction, &QCheckBox::clicked, this, &COverlayGLMDlg::OnConjunction);
    connect(m_pRandomEffects, &QCheckBox::clicked, this, &COverlayGLMDlg::OnRandomEffects);
    connect(m_pSpin, qOverload<int>(&QSpinBox::valueChanged), this, &COverlayGLMDlg::OnSpin);
    connect(m_pNumber, &QLineEdit::textEdited, this, [this] { OnNumberEdited(); });
    connect(m_pContrast, &QLineEdit::textEdited, this, &COverlayGLMDlg::OnContrastEdited);
}

// Initialises on each call before showing, so that the list, the contrast and the title match the
// GLM the document holds at that moment.
int COverlayGLMDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Sets the resize anchors, then shows the first contrast of the GLM or adds one when there is
// none. The anchors depend on the positions given in the constructor.
bool COverlayGLMDlg::OnInitDialog()
{
    // The controls made by the constructor (not the size grip the base adds).
    const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    CResizableDialog::OnInitDialog();
    AddControl(m_pMenu, TOP_LEFT, TOP_RIGHT);
    AddControl(m_pList, TOP_LEFT, BOTTOM_RIGHT);
    // The menu and the list have their anchors already, and child windows are not part of the
    // layout. Of the rest, the right column follows the right edge, the contrast field stretches
    // along the bottom and the others keep to the lower left corner.
    for (QWidget* w : controls) {
        if (w == m_pMenu || w == m_pList || w->isWindow())
            continue;
        if (w->geometry().left() >= 450)
            AddControl(w, TOP_RIGHT);
        else if (w == m_pContrast)
            AddControl(w, BOTTOM_LEFT, BOTTOM_RIGHT);
        else
            AddControl(w, BOTTOM_LEFT);
    }
    gy::GlmState& glm = m_doc.m_GLM;
    // Must come before the first contrast is shown: contrasts left from a GLM with other
    // predictors would not match the rows of this list.
    gy::DropContrastsOfOtherGLM(glm.contrasts, glm.predictors);
    FillList();
    UpdateData(false);
    if (glm.contrasts.nContrasts > 0)
        ShowContrast(1);
    else
        OnAddContrast();
    UpdateTitle();
    return true;
}

// Number of predictors before the confounds, whatever the options say. It limits which rows take a
// contrast value and which names are searched for subjects.
int COverlayGLMDlg::NonConfoundCount() const
{
    return gy::ListedPredictorCount(m_doc.m_GLM, false);
}

// Number of rows in the list, which grows by the confounds when the options show them. The table
// functions get this count as well, so they work on the same rows the user sees.
int COverlayGLMDlg::ListedCount() const
{
    return gy::ListedPredictorCount(m_doc.m_GLM, m_values.showConfounds);
}

// With true, moves the controls into m_values; with false, the other way. A handler that writes
// back without having read first would undo what the user just ticked.
void COverlayGLMDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_values.twoSet = m_pTwoSet->isChecked();
        m_values.positive = m_pPositive->isChecked();
        m_values.negative = m_pNegative->isChecked();
        m_values.conjunction = m_pConjunction->isChecked();
        m_values.randomEffects = m_pRandomEffects->isChecked();
        int number = 0;
        // Text that does not read as a number leaves the previous contrast number in place.
        if (gyui::ReadEditInt(m_pNumber, number))
            m_values.contrastNumber = number;
        m_values.contrastText = gyui::EditText(m_pContrast);
        return;
    }
    // Setting the spin below raises valueChanged. Without this flag OnSpin would run in the middle
    // of the fill and call back into UpdateData.
    m_bFilling = true;
    gyui::SetCheckQuietly(m_pTwoSet, m_values.twoSet);
    gyui::SetCheckQuietly(m_pPositive, m_values.positive);
    gyui::SetCheckQuietly(m_pNegative, m_values.negative);
    gyui::SetCheckQuietly(m_pConjunction, m_values.conjunction);
    gyui::SetCheckQuietly(m_pRandomEffects, m_values.randomEffects);
    gyui::SetEditTextQuietly(m_pNumber, std::to_string(m_values.contrastNumber));
    gyui::SetEditTextQuietly(m_pContrast, m_values.contrastText);
    m_pCount->setText(QStringLiteral("/%1").arg(m_doc.m_GLM.contrasts.nContrasts));
    m_pSpin->setValue(m_values.contrastNumber);
    m_bFilling = false;
}

// Rebuilds the rows from the document's predictor names; a row without a name stays blank but is
// still listed, so row indexes keep matching predictor indexes. New rows start with the first
// state icon, and the caller has to run RedrawStates or ShowContrast for the real states. Clearing
// the list also drops the current row, which OnEditName needs.
void COverlayGLMDlg::FillList()
{
    m_pList->clear();
    const gy::GlmState& glm = m_doc.m_GLM;
    const int listed = ListedCount();
    for (int i = 0; i < listed; ++i) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(0, QString::number(i + 1));
        const std::size_t at = static_cast<std::size_t>(i);
        item->setText(1, at < glm.predictorNames.size() ? QString::fromStdString(glm.predictorNames[at]) : QString());
        item->setIcon(0, m_stateIcons[0]);
    }
}

// State of a row in the shown contrast, as a number from 1 that picks the icon. The range test
// comes first because the shown number can be 0, which would give table index -1; such a case
// yields state 1.
int COverlayGLMDlg::RowState(int row) const
{
    const gy::ContrastTable& table = m_doc.m_GLM.contrasts;
    if (m_values.contrastNumber < 1 || m_values.contrastNumber > table.nContrasts)
        return 1;
    return gy::ContrastStateImage(gy::ContrastValue(table, m_values.contrastNumber - 1, row));
}

void COverlayGLMDlg::RedrawStates()
{
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        m_pList->topLevelItem(i)->setIcon(0, m_stateIcons[RowState(i) - 1]);
}

// Makes the contrast with this number, counted from 1, the shown one and refreshes text, count,
// spin and icons from the table. Callers use it after each change of values, even when the number
// stays the same.
void COverlayGLMDlg::ShowContrast(int number)
{
    const gy::ContrastTable& table = m_doc.m_GLM.contrasts;
    m_values.contrastNumber = number;
    const std::size_t k = static_cast<std::size_t>(number - 1);
    // The names may be fewer than the contrasts, in which case the text is empty. Testing the
    // number first matters for 0, where k would have wrapped to a huge index.
    m_values.contrastText = number >= 1 && k < table.names.size() ? table.names[k] : std::string();
    UpdateData(false);
    RedrawStates();
}

// Number 0 stands for no contrast; the handlers test for it before they turn the number into a
// table index.
void COverlayGLMDlg::ShowNoContrast()
{
    m_values.contrastNumber = 0;
    m_values.contrastText.clear();
    UpdateData(false);
    RedrawStates();
}

void COverlayGLMDlg::UpdateTitle()
{
    setWindowTitle(QString::fromStdString(gy::OverlayGlmTitle(gy::GLMFileTitle(m_doc))));
}

// The new contrast is the last one, so the count after adding is also its number: with two
// contrasts before, number 3 is shown. A GLM without predictors gets none, and the display stays
// as it is.
void COverlayGLMDlg::OnAddContrast()
{
    UpdateData(true);
    gy::GlmState& glm = m_doc.m_GLM;
    if (glm.predictors <= 0)
        return;
    gy::AddContrast(glm.contrasts, glm.predictors, ListedCount());
    ShowContrast(glm.contrasts.nContrasts);
}

void COverlayGLMDlg::OnFillContrast()
{
    UpdateData(true);
    gy::GlmState& glm = m_doc.m_GLM;
    if (m_values.contrastNumber < 1)
        return;
    // The table function gets the index from 0 and both counts, as the rows without confounds and
    // the listed rows differ once confounds are shown.
    gy::FillContrast(glm.contrasts, m_values.contrastNumber - 1, glm.predictors, NonConfoundCount(), ListedCount());
    ShowContrast(m_values.contrastNumber);
}

void COverlayGLMDlg::OnClearContrast()
{
    UpdateData(true);
    gy::GlmState& glm = m_doc.m_GLM;
    if (m_values.contrastNumber < 1)
        return;
    gy::ClearContrastValues(glm.contrasts, m_values.contrastNumber - 1, glm.predictors, ListedCount());
    ShowContrast(m_values.contrastNumber);
}

void COverlayGLMDlg::OnDeleteAll()
{
    UpdateData(true);
    gy::ClearContrasts(m_doc.m_GLM.contrasts);
    // Resets the number before a contrast is added. OnAddContrast returns early for a GLM without
    // predictors, and the old number would then still point at a deleted contrast.
    ShowNoContrast();
    OnAddContrast();
}

void COverlayGLMDlg::OnBalance()
{
    UpdateData(true);
    if (m_values.contrastNumber < 1)
        return;
    // A false result skips the refresh, so the shown text and icons stay.
    if (gy::BalanceContrast(m_doc.m_GLM.contrasts, m_values.contrastNumber - 1, ListedCount()))
        ShowContrast(m_values.contrastNumber);
}

// Takes the arrows' position as the wanted contrast, clamped to the table: position 7 with 3
// contrasts shows number 3, and position 0 shows number 1. ShowContrast then sets the spin back to
// the clamped number, with m_bFilling keeping that from coming back here.
void COverlayGLMDlg::OnSpin(int position)
{
    if (m_bFilling)
        return;
    UpdateData(true);
    const int count = m_doc.m_GLM.contrasts.nContrasts;
    const int number = count > 0 ? std::clamp(position, 1, count) : 0;
    if (number == 0)
        ShowNoContrast();
    else
        ShowContrast(number);
}

void COverlayGLMDlg::OnNumberEdited()
{
    // A typed number is not taken: the spin chooses the contrast.
    UpdateData(false);
}

// Stores the typed text as the contrast's name on each keystroke, without touching its values.
// With no contrast shown there is nowhere to keep the text, so the field is emptied again.
void COverlayGLMDlg::OnContrastEdited(const QString& text)
{
    gy::ContrastTable& table = m_doc.m_GLM.contrasts;
    const int k = m_values.contrastNumber - 1;
    if (k < 0 || k >= table.nContrasts) {
        gyui::SetEditTextQuietly(m_pContrast, std::string());
        return;
    }
    // Grows the names when they are fewer than the contrasts, so that the assignment below has an
    // element to write to.
    if (table.names.size() <= static_cast<std::size_t>(k))
        table.names.resize(static_cast<std::size_t>(k) + 1);
    table.names[static_cast<std::size_t>(k)] = text.toStdString();
    m_values.contrastText = text.toStdString();
}

// Changes the value of one predictor in the shown contrast. A plain click moves to the next value
// of the cycle, Shift asks for a number, and Ctrl can carry the value over to predictors of the
// same condition.
void COverlayGLMDlg::OnListClick(int row, int x, Qt::KeyboardModifiers modifiers)
{
    gy::GlmState& glm = m_doc.m_GLM;
    gy::ContrastTable& table = glm.contrasts;
    if (table.nContrasts <= 0) {
        GyMessageBox("INFO: No contrast defined.\n\nClick the \"Add contrast\" button first.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int listed = ListedCount();
    // Only the icon, in the first 16 pixels, takes the click; elsewhere it just selects the row.
    // Confound rows can be shown but take no value, and need their own test because the listed
    // count then includes them.
    if (row < 0 || row >= listed || (m_values.showConfounds && row >= NonConfoundCount()) || x >= 16)
        return;
    UpdateData(true);
    const int k = m_values.contrastNumber - 1;
    if (k < 0 || k >= table.nContrasts)
        return;
    int value = 0;
    if (modifiers & Qt::ShiftModifier) {
        QString text;
        // Leaving the prompt, or a text that does not parse, returns before the table is touched.
        if (!m_askValue(QStringLiteral(" Get Contrast Value"), text, 0))
            return;
        std::string refusal;
        if (!gy::ParseContrastValueText(text.toStdString(), value, refusal)) {
            GyErrorBox(refusal);
            return;
        }
    } else {
        value = gy::CycledContrastValue(gy::ContrastValue(table, k, row));
    }
    gy::SetContrastValue(table, k, row, value);
    std::string prefix, condition;
    // Applies only with separation 2 and a name that splits into prefix and condition; otherwise
    // Ctrl acts like a plain click. The value written is the one set above, so the other
    // predictors do not cycle from their own values.
    if ((modifiers & Qt::ControlModifier) && glm.separation == 2 &&
        static_cast<std::size_t>(row) < glm.predictorNames.size() &&
        gy::SplitPredictorName(glm.predictorNames[static_cast<std::size_t>(row)], prefix, condition))
        gy::SetContrastValueForCondition(table, glm.predictorNames, NonConfoundCount(), prefix, condition, k, value);
    // Comes after both writes, so that the formatted row covers the values Ctrl added too.
    gy::FormatContrastRow(table, k, listed);
    ShowContrast(k + 1);
}

// Renames the current row's predictor directly in the document. Row and name index are the same,
// and the test against the size covers rows that have no name.
void COverlayGLMDlg::OnEditName()
{
    UpdateData(true);
    QTreeWidgetItem* item = m_pList->currentItem();
    const int row = item ? m_pList->indexOfTopLevelItem(item) : -1;
    std::vector<std::string>& names = m_doc.m_GLM.predictorNames;
    if (row < 0 || static_cast<std::size_t>(row) >= names.size()) {
        GyMessageBox("INFO: You must first select a predictor by\nclicking on a number in the \"Nr.\" field before you "
                     "can change its name.",
                     MB_OK | MB_ICONINFORMATION);
        return;
    }
    QString name = QString::fromStdString(names[static_cast<std::size_t>(row)]);
    if (!m_askValue(QStringLiteral(" Change Predictor Name"), name, 100))
        return;
    names[static_cast<std::size_t>(row)] = name.toStdString();
    item->setText(1, name);
}

void COverlayGLMDlg::OnVTCList()
{
    UpdateData(true);
    // Shift is looked up at the moment of the click and turns the button into the load of a color
    // file.
    if (gyui::ShiftHeld()) {
        gy::LoadGLMColorFile(m_doc);
        return;
    }
    OnReferencedVTCFiles(m_doc, this);
}

void COverlayGLMDlg::OnOptions()
{
    UpdateData(true);
    COverlayGLMOptionsDlg dlg(this);
    // The dialog gets values built from the current choices and the GLM, so that Cancel leaves
    // m_values as it was.
    dlg.m_values = gy::MakeOverlayGlmOptions(m_values, m_doc.m_GLM, m_doc.m_bUseCortexMask, m_doc.m_strCortexMaskFile);
    if (dlg.DoModal() != IDOK)
        return;
    // True means that the rows have to be rebuilt. FillList resets the icons, so the states are
    // drawn again after it.
    if (gy::TakeOverlayGlmOptions(dlg.m_values, m_values) && m_values.contrastNumber > 0) {
        FillList();
        RedrawStates();
    }
}

void COverlayGLMDlg::OnConjunction()
{
    UpdateData(true);
    if (m_doc.m_GLM.predictors <= 0)
        return;
    // A conjunction needs at least two contrasts. With one, the tick is taken back here and
    // UpdateData(false) clears the box.
    if (m_values.conjunction && m_doc.m_GLM.contrasts.nContrasts < 2) {
        GyMessageBox("INFO: You can perform a conjunction analysis only if more than 1 contrast\nhas been specified. You "
                     "can add contrasts by clicking the \"Add contrast\" button.",
                     MB_OK | MB_ICONINFORMATION);
        m_values.conjunction = false;
    }
    // Conjunction and two set coloring exclude each other; the one just ticked wins, here and in
    // OnTwoSet.
    if (m_values.conjunction)
        m_values.twoSet = false;
    UpdateData(false);
}

void COverlayGLMDlg::OnRandomEffects()
{
    UpdateData(true);
    const gy::GlmState& glm = m_doc.m_GLM;
    if (glm.predictors <= 0)
        return;
    if (m_values.randomEffects) {
        // Subjects are counted from the predictor names without the confounds. None means the
        // predictors were not separated by subject, and one or two are too few; from 3 on the tick
        // stays, the larger number in the message being only advice.
        const int subjects = gy::CountGLMSubjects(glm.predictorNames, NonConfoundCount());
        if (subjects <= 0) {
            GyMessageBox("INFO: No separable subject effects found. Rerun the GLM with the \"Separate subject "
                         "predictors\" option.",
                         MB_OK | MB_ICONINFORMATION);
            m_values.randomEffects = false;
        } else if (subjects < 3) {
            GyMessageBox("INFO: You can perform a random effects analysis only with three or more subjects (N > 10 "
                         "recommended!).",
                         MB_OK | MB_ICONINFORMATION);
            m_values.randomEffects = false;
        }
    }
    if (m_values.randomEffects)
        m_values.twoSet = false;
    UpdateData(false);
}

void COverlayGLMDlg::OnTwoSet()
{
    UpdateData(true);
    if (m_doc.m_GLM.predictors <= 0)
        return;
    if (m_values.twoSet)
        m_values.conjunction = false;
    UpdateData(false);
}

void COverlayGLMDlg::OnLoadGLM()
{
    UpdateData(true);
    gy::OnLoadGLM(m_doc);
    // The rows must exist before the contrast is added, because showing it draws the state icons
    // on them.
    FillList();
    OnAddContrast();
    UpdateTitle();
}

void COverlayGLMDlg::OnSaveGLM()
{
    UpdateData(true);
    // An empty path is passed since the dialog has no file name of its own. The list and title are
    // then rebuilt from the document, with the icons redrawn after FillList has reset them.
    gy::SaveGLMFile(m_doc, std::string());
    FillList();
    RedrawStates();
    UpdateTitle();
}

// A given path skips the file prompt. A read that fails returns without a refresh; after a good
// one the first contrast is shown, or number 0 when the table is empty.
void COverlayGLMDlg::OnLoadContrasts(const std::string& path)
{
    UpdateData(true);
    std::string file = path;
    if (file.empty()) {
        CFileDialogEx prompt(true, "ctr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kOverlayCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    if (!gy::ReadContrastFile(m_doc, file))
        return;
    if (m_doc.m_GLM.contrasts.nContrasts > 0)
        ShowContrast(1);
    else
        ShowNoContrast();
}

void COverlayGLMDlg::OnSaveContrasts(const std::string& path)
{
    UpdateData(true);
    std::string file = path;
    if (file.empty()) {
        CFileDialogEx prompt(false, "ctr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kOverlayCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    // Saving can also change the table, and the result tells how the display has to follow: a
    // reloaded table starts again at its first contrast, and an emptied one gets a new contrast.
    switch (SaveContrastTableFile(m_doc.m_GLM.contrasts, m_doc.m_GLM.predictors, file)) {
    case ContrastSaveResult::Unchanged: break;
    case ContrastSaveResult::Reloaded: ShowContrast(1); break;
    case ContrastSaveResult::Emptied: OnAddContrast(); break;
    }
}

void COverlayGLMDlg::OnOK()
{
    UpdateData(true);
    gy::GlmState& glm = m_doc.m_GLM;
    // Two set coloring needs a predictor on the plus side and one on the minus side of the shown
    // contrast. Otherwise the tick is removed and the dialog stays open, with nothing stored yet.
    if (m_values.twoSet && !gy::ContrastHasBothSets(glm.contrasts, m_values.contrastNumber - 1, ListedCount())) {
        GyMessageBox("You may use two set contribution color coding only if at least\none predictor is selected in set 1 "
                     "(+ symbol) and in set 2 (- symbol)!");
        m_values.twoSet = false;
        UpdateData(false);
        return;
    }
    glm.overlay.twoSetContribution = m_values.twoSet;
    // Stored as an index from 0, so -1 when no contrast is shown.
    glm.contrasts.current = m_values.contrastNumber - 1;
    accept();
}

void COverlayGLMDlg::OnCancel()
{
    m_doc.m_GLM.overlay.twoSetContribution = false;
    // Names the base class on purpose: the dialog's own reject calls OnCancel, and an unqualified
    // call here would recurse without end.
    QDialog::reject();
}

void COverlayGLMDlg::reject()
{
    // Escape and the title bar's close button end the dialog as Cancel does.
    OnCancel();
}

bool COverlayGLMDlg::eventFilter(QObject* watched, QEvent* event)
{
    const ContrastListClick click = ContrastListClickOf(m_pList, watched, event);
    // The event goes on to the base class after a hit too and is not swallowed here, so the list
    // can still make the clicked row current for OnEditName.
    if (click.hit)
        OnListClick(click.row, click.x, click.modifiers);
    return CResizableDialog::eventFilter(watched, event);
}

// ---- options dialog ------------------------------------------------------------------

COverlayGLMOptionsDlg::COverlayGLMOptionsDlg(QWidget* pParent) : QDialog(pParent)
{
    // Only the controls are made here, at fixed positions. Their contents come from m_values when
    // DoModal runs, so the caller sets m_values between construction and that call.
    setObjectName(gyui::IdName(gy::IDD_OVERLAY_GLM_OPTIONS));
    setWindowTitle(QStringLiteral(" Overlay GLM Options"));
    setFixedSize(440, 400);
    auto label = [this](const char* text, int x, int y, int w) {
        gyui::MakeLabel(this, QString::fromLatin1(text))->setGeometry(x, y, w, 20);
    };
    auto readOnly = [this](int id, int x, int y, int w) {
        QLineEdit* e = gyui::MakeEdit(this, id, w);
        e->setGeometry(x, y, w, 22);
        e->setReadOnly(true);
        return e;
    };
    QGroupBox* map = new QGroupBox(QStringLiteral("Map"), this);
    map->setGeometry(10, 8, 420, 104);
    label("Show extreme values only:", 20, 30, 180);
    m_pExtreme = gyui::MakeEdit(this, gy::IDC_OGO_EXTREME, 60);
    m_pExtreme->setGeometry(210, 28, 60, 22);
    m_pSignificance = gyui::MakeCheck(this, gy::IDC_OGO_SIGNIFICANCE, QStringLiteral("Show significance      p < "));
    m_pSignificance->setGeometry(20, 56, 190, 22);
    m_pP = gyui::MakeEdit(this, gy::IDC_OGO_P, 80);
    m_pP->setGeometry(210, 56, 80, 22);
    m_pContribution = gyui::MakeCheck(this, gy::IDC_OGO_CONTRIBUTION, QStringLiteral("Show relative contribution"));
    m_pContribution->setGeometry(20, 82, 200, 22);

    QGroupBox* ar = new QGroupBox(QStringLiteral("Serial correlation"), this);
    ar->setGeometry(10, 118, 420, 86);
    label("Corrected by removing AR(1):", 20, 138, 200);
    m_pCorrected = gyui::MakeLabel(this, QString());
    m_pCorrected->setObjectName(gyui::IdName(gy::IDC_OGO_AR1_CORRECTED));
    m_pCorrected->setGeometry(230, 138, 60, 20);
    label("Mean AR(1) before correction:", 20, 158, 200);
    m_pBefore = readOnly(gy::IDC_OGO_AR1_BEFORE, 230, 158, 80);
    label("Mean AR(1) after correction:", 20, 180, 200);
    m_pAfter = readOnly(gy::IDC_OGO_AR1_AFTER, 230, 180, 80);

    QGroupBox* confounds = new QGroupBox(QStringLiteral("Confound predictors"), this);
    confounds->setGeometry(10, 210, 200, 50);
    m_pConfounds = gyui::MakeCheck(this, gy::IDC_OGO_CONFOUNDS, QStringLiteral("Show"));
    m_pConfounds->setGeometry(20, 230, 120, 22);
    QGroupBox* resolution = new QGroupBox(QStringLiteral("GLM -> VMP resolution"), this);
    resolution->setGeometry(220, 210, 210, 50);
    m_pInterpolation = gyui::MakeCheck(this, gy::IDC_OGO_INTERPOLATION, QStringLiteral("Trilinear interpolation"));
    m_pInterpolation->setGeometry(230, 230, 190, 22);
    m_pLinear = gyui::MakeCheck(this, gy::IDC_OGO_LINEAR, QStringLiteral("As linear function (contrast)"));
    m_pLinear->setGeometry(20, 266, 220, 22);
    m_pEss = gyui::MakeCheck(this, gy::IDC_OGO_ESS, QStringLiteral("As contribution (ESS)"));
    m_pEss->setGeometry(240, 266, 190, 22);

    label("Cortex-based statistics:", 20, 296, 170);
    m_pCortex = gyui::MakeLabel(this, QString());
    m_pCortex->setObjectName(gyui::IdName(gy::IDC_OGO_CORTEX));
    m_pCortex->setGeometry(200, 296, 60, 20);
    label("Mask file:", 20, 318, 170);
    m_pMask = readOnly(gy::IDC_OGO_MASK_FILE, 200, 318, 230);
    label("NrOfVoxels for Bonferroni correction:", 20, 342, 230);
    m_pBonferroni = readOnly(gy::IDC_OGO_BONFERRONI, 250, 342, 80);

    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    ok->setGeometry(250, 370, 86, 24);
    ok->setDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    cancel->setGeometry(344, 370, 86, 24);
    connect(ok, &QPushButton::clicked, this, &COverlayGLMOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The two checks of each pair act as radio buttons.
    auto pair = [this](QCheckBox* a, QCheckBox* b) {
        // Each box takes the opposite of the one clicked, so exactly one of the pair is on after a
        // click: unticking significance ticks relative contribution. The quiet setter keeps the
        // change from being answered by the partner.
        connect(a, &QCheckBox::clicked, this, [a, b] { gyui::SetCheckQuietly(b, !a->isChecked()); });
        connect(b, &QCheckBox::clicked, this, [a, b] { gyui::SetCheckQuietly(a, !b->isChecked()); });
    };
    pair(m_pSignificance, m_pContribution);
    pair(m_pLinear, m_pEss);
}

int COverlayGLMOptionsDlg::DoModal()
{
    UpdateData(false);
    // A long mask name shows its end.
    if (m_pMask->text().size() > 15)
        m_pMask->setCursorPosition(static_cast<int>(m_pMask->text().size()));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With true, reads the controls into m_values and returns false when a number can not be taken;
// with false, fills the controls and returns true.
bool COverlayGLMOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    gy::OverlayGlmOptionsValues& v = m_values;
    if (bSaveAndValidate) {
        v.significance = m_pSignificance->isChecked();
        v.relativeContribution = m_pContribution->isChecked();
        v.showConfounds = m_pConfounds->isChecked();
        v.interpolation = m_pInterpolation->isChecked();
        v.linearFunction = m_pLinear->isChecked();
        v.contribution = m_pEss->isChecked();
        // The second field is read only if the first was accepted. The check boxes have been taken
        // by then, which does no harm because the caller looks at m_values only after OK.
        return gyui::ExchangeFloat(m_pExtreme, v.extremeValuesThreshold) && gyui::ExchangeFloat(m_pP, v.significanceP);
    }
    char number[64];
    // %g shows up to six significant digits, which hides the rounding of a float: 0.05 appears as
    // 0.05 and 0.00001 as 1e-05.
    std::snprintf(number, sizeof number, "%g", static_cast<double>(v.extremeValuesThreshold));
    gyui::SetEditTextQuietly(m_pExtreme, number);
    std::snprintf(number, sizeof number, "%g", static_cast<double>(v.significanceP));
    gyui::SetEditTextQuietly(m_pP, number);
    gyui::SetCheckQuietly(m_pSignificance, v.significance);
    gyui::SetCheckQuietly(m_pContribution, v.relativeContribution);
    gyui::SetCheckQuietly(m_pConfounds, v.showConfounds);
    gyui::SetCheckQuietly(m_pInterpolation, v.interpolation);
    gyui::SetCheckQuietly(m_pLinear, v.linearFunction);
    gyui::SetCheckQuietly(m_pEss, v.contribution);
    // From here on the values are for display only; the reading branch above does not take them
    // back.
    m_pCorrected->setText(QString::fromStdString(v.serialCorrected));
    gyui::SetEditTextQuietly(m_pAfter, v.meanAR1After);
    gyui::SetEditTextQuietly(m_pBefore, v.meanAR1Before);
    m_pCortex->setText(QString::fromStdString(v.cortexBased));
    gyui::SetEditTextQuietly(m_pMask, v.maskFile);
    gyui::SetEditTextQuietly(m_pBonferroni, v.bonferroniVoxels);
    return true;
}

// OK closes the dialog only when both numbers were read; otherwise it stays open with the entries
// as typed.
void COverlayGLMOptionsDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

#include "moc_OverlayGLMDlg.cpp"
