/*
 * Runs the two dialogs that set up a region's GLM fit: separation of predictors, z-transformation
 * and contrasts. RunROIGLMSpecifications opens the main dialog on the caller's design, and the
 * handlers write into that design while the user works, not only on OK. A new separation drops the
 * contrasts, rebuilds the design, refills the list and adds a contrast, in that order.
 * ShowContrast is the shared refresh of name, row icons and counter after a contrast edit.
 * RebuildDesign takes its settings from the check boxes, so these must be set before it runs.
 */
#include "statistics/roi/ROIGLMSpecificationsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "statistics/glm/ContrastEditing.h"
#include "statistics/glm/ContrastListControls.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kRoiGlmCtrFilter = "Contrast files (*.ctr)|*.ctr||";

}  // namespace

// ---- dialog 376 ----------------------------------------------------------------------------

CROIGLMOptionsDlg::CROIGLMOptionsDlg(const gy::RoiGlmDesign& design, QWidget* pParent)
    : QDialog(pParent), m_design(design)
{
    setObjectName(gyui::IdName(gy::IDD_ROI_GLM_OPTIONS));
    setWindowTitle(QStringLiteral(" ROI GLM Options"));
    auto* root = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("z-Transformation"), this);
    auto* g = new QGridLayout(group);
    m_pFull = gyui::MakeRadio(group, gy::IDC_RGO_FULL, QStringLiteral("Full time course"));
    m_pBaseline = gyui::MakeRadio(group, gy::IDC_RGO_BASELINE, QStringLiteral("Baseline only"));
    g->addWidget(m_pFull, 0, 0, 1, 2);
    g->addWidget(m_pBaseline, 1, 0, 1, 2);
    g->addWidget(gyui::MakeLabel(group, QStringLiteral("max. predictor values <=")), 2, 0);
    m_pThreshold = gyui::MakeEdit(group, gy::IDC_RGO_THRESHOLD, 60);
    g->addWidget(m_pThreshold, 2, 1);
    root->addWidget(group);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CROIGLMOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CROIGLMOptionsDlg::reject);
    // Both buttons share one handler, which works out the choice from the button state. The
    // clicked signal comes from user clicks and not from setChecked, so resetting the buttons in
    // code does not call the handler again.
    connect(m_pFull, &QRadioButton::clicked, this, &CROIGLMOptionsDlg::OnCheckBaseline);
    connect(m_pBaseline, &QRadioButton::clicked, this, &CROIGLMOptionsDlg::OnCheckBaseline);
    // Shows the member defaults. A caller that changes the members after construction must call
    // UpdateData(false) again to make them visible.
    UpdateData(false);
}

int CROIGLMOptionsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With true the controls are read into the members, with false the members are written to the
// controls. Only reading can fail, when the threshold text is not accepted.
bool CROIGLMOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // The threshold is read first, so on failure m_nBaseline keeps its previous value.
        if (!gyui::ExchangeFloat(m_pThreshold, m_fMaxBaselinePredictorValue))
            return false;
        m_nBaseline = m_pBaseline->isChecked() ? 1 : 0;
        return true;
    }
    m_pFull->setChecked(m_nBaseline == 0);
    m_pBaseline->setChecked(m_nBaseline == 1);
    gyui::SetEditTextQuietly(m_pThreshold,
                             gyui::NumberText(static_cast<double>(m_fMaxBaselinePredictorValue)).toStdString());
    return true;
}

void CROIGLMOptionsDlg::OnCheckBaseline()
{
    // The check needs the threshold as typed, so the controls are read first. There is nothing to
    // test when "Full time course" is chosen.
    if (!UpdateData(true) || m_nBaseline != 1)
        return;
    // Resets member and button together, so that a refused choice cannot be returned by a later
    // OK.
    auto backToFull = [this] {
        m_nBaseline = 0;
        m_pFull->setChecked(true);
    };
    if (m_design.Studies() == 0 || m_design.TimePoints() == 0) {
        GyMessageBox("No design matrix defined!");
        backToFull();
        return;
    }
    // Counts the baseline over the studies of the design with the threshold just read from the
    // edit field.
    const gy::MultiStudyBaseline baseline = gy::CountMultiStudyBaseline(
        m_design.x, m_design.studyTimePoints, m_design.Studies(), m_fMaxBaselinePredictorValue);
    bool refused = false;
    const std::string text = gy::BaselineInfoText(baseline, m_design.TimePoints(), refused);
    // The text is shown whether or not the choice is refused; only a refusal moves the selection
    // back to the full time course.
    GyMessageBox(text, MB_OK | MB_ICONINFORMATION);
    if (refused)
        backToFull();
}

void CROIGLMOptionsDlg::accept()
{
    // An unreadable threshold keeps the dialog open, so DoModal returns IDOK only after the
    // members were filled from the controls.
    if (!UpdateData(true))
        return;
    QDialog::accept();
}

// ---- dialog 363 ----------------------------------------------------------------------------

CROIGLMSpecificationsDlg::CROIGLMSpecificationsDlg(gy::RoiGlmDesign& design, QWidget* pParent)
    : QDialog(pParent), m_design(design)
{
    setObjectName(gyui::IdName(gy::IDD_ROI_GLM_SPECIFICATIONS));
    setWindowTitle(QStringLiteral(" ROI GLM Specifications"));
    // The design stores one separation code, 1 for studies and 2 for subjects, which is split here
    // into two flags. Any other code leaves both boxes clear.
    m_bForEachSubject = design.separation == 2 ? 1 : 0;
    m_bForEachStudy = design.separation == 1 ? 1 : 0;
    m_bZTransform = design.zTransformation != 0 ? 1 : 0;
    m_askValue = [this](const QString& caption, QString& value) { return AskContrastText(this, caption, value); };
    // The default hook runs the options dialog on the same design. It writes its two outputs only
    // after OK, so a cancelled run leaves the caller's values alone.
    m_runOptions = [this](int& baseline, float& threshold) {
        CROIGLMOptionsDlg dlg(m_design, this);
        dlg.m_fMaxBaselinePredictorValue = m_design.maxBaselinePredictorValue;
        // The dialog's constructor has already filled the edit field with the default threshold,
        // so the design's value has to be pushed to the controls again.
        dlg.UpdateData(false);
        if (dlg.DoModal() != IDOK)
            return false;
        baseline = dlg.m_nBaseline;
        threshold = dlg.m_fMaxBaselinePredictorValue;
        return true;
    };
    // State images are numbered from 1 to 3 but stored from 0, which is why users of this array
    // subtract 1 from RowState.
    for (int s = 0; s < 3; ++s)
        m_stateIcons[s] = ContrastStateIcon(s + 1);

    auto* root = new QVBoxLayout(this);
    m_pMenu = new QMenuBar(this);
    QMenu* file = m_pMenu->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load contrasts..."));
    load->setObjectName(gyui::IdName(gy::IDC_RGS_LOAD_CONTRASTS));
    connect(load, &QAction::triggered, this, [this] { OnLoadContrasts(); });
    QAction* save = file->addAction(QStringLiteral("&Save contrasts..."));
    save->setObjectName(gyui::IdName(gy::IDC_RGS_SAVE_CONTRASTS));
    connect(save, &QAction::triggered, this, [this] { OnSaveContrasts(); });
    root->setMenuBar(m_pMenu);

    auto* separation = new QGroupBox(QStringLiteral("Separate predictors"), this);
    auto* sl = new QHBoxLayout(separation);
    m_pStudy = gyui::MakeCheck(separation, gy::IDC_RGS_FOR_EACH_STUDY, QStringLiteral("For each study"));
    m_pSubject = gyui::MakeCheck(separation, gy::IDC_RGS_FOR_EACH_SUBJECT, QStringLiteral("For each subject"));
    sl->addWidget(m_pStudy);
    sl->addWidget(m_pSubject);
    root->addWidget(separation);
    auto* zRow = new QHBoxLayout;
    m_pZ = gyui::MakeCheck(this, gy::IDC_RGS_Z_TRANSFORM, QStringLiteral("z-transform time course of each study"));
    zRow->addWidget(m_pZ);
    zRow->addStretch(1);
    QPushButton* options = gyui::MakeButton(this, gy::IDC_RGS_OPTIONS, QStringLiteral("Options..."));
    zRow->addWidget(options);
    root->addLayout(zRow);

    auto* middle = new QHBoxLayout;
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(gyui::IdName(gy::IDC_RGS_PREDICTORS));
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({QStringLiteral("Predictor Nr."), QStringLiteral("Predictor Name  ")});
    m_pList->setColumnWidth(0, 100);
    m_pList->setColumnWidth(1, 240);
    m_pList->setRootIsDecorated(false);
    m_pList->setIndentation(0);
    m_pList->setIconSize(QSize(16, 16));
    m_pList->setMinimumSize(360, 260);
    // Mouse events of an item view arrive at its viewport, not at the tree widget itself, so the
    // filter has to sit there.
    m_pList->viewport()->installEventFilter(this);
    middle->addWidget(m_pList, 1);
    auto* side = new QVBoxLayout;
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(gyui::MakeLabel(this, QStringLiteral("Nr.:")));
    m_pNumber = gyui::MakeEdit(this, gy::IDC_RGS_NUMBER, 40);
    numberRow->addWidget(m_pNumber);
    m_pSpin = new QSpinBox(this);
    m_pSpin->setObjectName(gyui::IdName(gy::IDC_RGS_NUMBER_SPIN));
    m_pSpin->setAccessibleName(QStringLiteral("Step contrast number"));
    m_pSpin->setRange(0, 100);
    m_pSpin->setFixedWidth(20);
    numberRow->addWidget(m_pSpin);
    m_pCount = gyui::MakeLabel(this, QStringLiteral("/0"));
    m_pCount->setObjectName(gyui::IdName(gy::IDC_RGS_COUNT));
    numberRow->addWidget(m_pCount);
    side->addLayout(numberRow);
    // Creates a push button, appends it to the side column and connects it to a member function.
    // The order of the calls below is therefore the order on screen.
    auto button = [&](int id, const char* text, void (CROIGLMSpecificationsDlg::*handler)()) {
        QPushButton* b = gyui::MakeButton(this, id, QString::fromLatin1(text));
        side->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
    };
    button(gy::IDC_RGS_ADD, "Add contrast", &CROIGLMSpecificationsDlg::OnAddContrast);
    button(gy::IDC_RGS_CLEAR, "Clear contrast", &CROIGLMSpecificationsDlg::OnClearContrast);
    button(gy::IDC_RGS_DELETE_ALL, "Delete all", &CROIGLMSpecificationsDlg::OnDeleteAll);
    button(gy::IDC_RGS_BALANCE, "Balance +/-", &CROIGLMSpecificationsDlg::OnBalance);
    m_pConfounds = gyui::MakeCheck(this, gy::IDC_RGS_SHOW_CONFOUNDS, QStringLiteral("Show confounds"));
    side->addWidget(m_pConfounds);
    side->addStretch(1);
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    side->addWidget(ok);
    side->addWidget(cancel);
    middle->addLayout(side);
    root->addLayout(middle);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(gyui::MakeLabel(this, QStringLiteral("Name:")));
    m_pName = gyui::MakeEdit(this, gy::IDC_RGS_NAME, 300);
    m_pName->setMaximumWidth(QWIDGETSIZE_MAX);
    nameRow->addWidget(m_pName, 1);
    root->addLayout(nameRow);

    connect(m_pStudy, &QCheckBox::clicked, this, &CROIGLMSpecificationsDlg::OnForEachStudy);
    connect(m_pSubject, &QCheckBox::clicked, this, &CROIGLMSpecificationsDlg::OnForEachSubject);
    connect(m_pConfounds, &QCheckBox::clicked, this, &CROIGLMSpecificationsDlg::OnShowConfounds);
    connect(options, &QPushButton::clicked, this, &CROIGLMSpecificationsDlg::OnOptions);
    connect(m_pSpin, qOverload<int>(&QSpinBox::valueChanged), this, &CROIGLMSpecificationsDlg::OnContrastNrScroll);
    // Typing in the number field is undone at once by writing the current number back. The field
    // only displays; the spin box does the stepping.
    connect(m_pNumber, &QLineEdit::textEdited, this,
            [this] { gyui::SetEditTextQuietly(m_pNumber, std::to_string(m_nCurrentContrast)); });
    connect(m_pName, &QLineEdit::textEdited, this, &CROIGLMSpecificationsDlg::OnContrastNameChange);
    connect(ok, &QPushButton::clicked, this, &CROIGLMSpecificationsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CROIGLMSpecificationsDlg::OnCancel);
    // Initialisation runs inside the constructor and must stay last, because it uses the check
    // boxes, list, name field and counter created above.
    OnInitDialog();
}

int CROIGLMSpecificationsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CROIGLMSpecificationsDlg::OnInitDialog()
{
    // Contrasts left in the design from before are dropped, so each opening of the dialog starts
    // with a fresh table.
    gy::ClearContrasts(m_design.contrasts);
    m_nCurrentContrast = 0;
    // The boxes must be set from the members before RebuildDesign, whose ReadChecks call copies
    // the boxes back over those members.
    gyui::SetCheckQuietly(m_pStudy, m_bForEachStudy != 0);
    gyui::SetCheckQuietly(m_pSubject, m_bForEachSubject != 0);
    gyui::SetCheckQuietly(m_pConfounds, m_bShowConfounds != 0);
    RebuildDesign();
    FillPredictorList();
    OnAddContrast();
    m_bZTransform = 0;
    gyui::SetCheckQuietly(m_pZ, false);
    return true;
}

// Takes the boxes as the source of truth and overwrites all four flags. A flag changed in code is
// lost here unless its box was changed as well.
void CROIGLMSpecificationsDlg::ReadChecks()
{
    m_bZTransform = m_pZ->isChecked() ? 1 : 0;
    m_bForEachStudy = m_pStudy->isChecked() ? 1 : 0;
    m_bForEachSubject = m_pSubject->isChecked() ? 1 : 0;
    m_bShowConfounds = m_pConfounds->isChecked() ? 1 : 0;
}

void CROIGLMSpecificationsDlg::RebuildDesign()
{
    ReadChecks();
    // The study flag wins if both are set. The two click handlers clear the opposite box, so
    // normally at most one is on.
    const int separation = m_bForEachStudy ? 1 : (m_bForEachSubject ? 2 : 0);
    m_design.zTransformation = m_bZTransform;
    m_design.showConfounds = m_bShowConfounds != 0;
    bool mismatch = false;
    std::string message;
    if (gy::RebuildRoiGlmDesign(m_design, separation, mismatch, message))
        return;
    // The design stays as it was: the boxes follow it.
    GyErrorBox(message);
    // Only the separation boxes are put back, from the code the design still holds. They are set
    // quietly so that this does not start another change of separation.
    m_bForEachStudy = m_design.separation == 1 ? 1 : 0;
    m_bForEachSubject = m_design.separation == 2 ? 1 : 0;
    gyui::SetCheckQuietly(m_pStudy, m_bForEachStudy != 0);
    gyui::SetCheckQuietly(m_pSubject, m_bForEachSubject != 0);
}

void CROIGLMSpecificationsDlg::FillPredictorList()
{
    m_pList->clear();
    // The row count comes from the design each time, so the list must be refilled whenever the
    // separation or the confound switch changes.
    const int listed = m_design.Listed();
    for (int k = 0; k < listed; ++k) {
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(0, QString::number(k + 1));
        const auto at = static_cast<std::size_t>(k);
        // A row without a stored name gets an empty text instead of an index past the end of
        // fullNames.
        item->setText(1, at < m_design.fullNames.size() ? QString::fromStdString(m_design.fullNames[at]) : QString());
        item->setIcon(0, m_stateIcons[RowState(k) - 1]);
    }
}

int CROIGLMSpecificationsDlg::RowState(int row) const
{
    const gy::ContrastTable& table = m_design.contrasts;
    // Without a valid current contrast every row shows the empty state. This lets the list be
    // filled before the first contrast exists.
    if (m_nCurrentContrast < 1 || m_nCurrentContrast > table.nContrasts)
        return 1;
    return gy::ContrastStateImage(gy::ContrastValue(table, m_nCurrentContrast - 1, row));
}

void CROIGLMSpecificationsDlg::ShowCount()
{
    // Setting the spin box emits valueChanged, which would lead through OnContrastNrScroll back
    // into ShowContrast. The flag makes that handler return at once, and it must be cleared again
    // before the user can step.
    m_bFilling = true;
    m_pCount->setText(QStringLiteral("/%1").arg(m_design.contrasts.nContrasts));
    m_pSpin->setValue(m_nCurrentContrast);
    gyui::SetEditTextQuietly(m_pNumber, std::to_string(m_nCurrentContrast));
    m_bFilling = false;
}

void CROIGLMSpecificationsDlg::ShowContrast(int number)
{
    const gy::ContrastTable& table = m_design.contrasts;
    // A number outside 1 to nContrasts selects none: with 3 contrasts, 4 becomes 0.
    m_nCurrentContrast = number >= 1 && number <= table.nContrasts ? number : 0;
    // With no contrast selected this wraps to a huge index, so the test of m_nCurrentContrast has
    // to come before any use of k.
    const auto k = static_cast<std::size_t>(m_nCurrentContrast - 1);
    gyui::SetEditTextQuietly(m_pName,
                             m_nCurrentContrast > 0 && k < table.names.size() ? table.names[k] : std::string());
    // Only the icons are updated; the rows stay as they are. If the number of listed predictors
    // has changed, FillPredictorList must run first.
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        m_pList->topLevelItem(i)->setIcon(0, m_stateIcons[RowState(i) - 1]);
    ShowCount();
}

void CROIGLMSpecificationsDlg::SeparationChanged()
{
    // Contrast values belong to predictor rows, and a new separation changes what the rows stand
    // for, so the old table cannot be kept. It goes before the rebuild, and the current number
    // returns to 0 with it.
    gy::ClearContrasts(m_design.contrasts);
    m_nCurrentContrast = 0;
    RebuildDesign();
    FillPredictorList();
    OnAddContrast();
}

void CROIGLMSpecificationsDlg::OnForEachSubject()
{
    // Separation by subject and by study exclude each other. The other box is cleared quietly and
    // before SeparationChanged, which reads both boxes through RebuildDesign.
    if (m_pSubject->isChecked())
        gyui::SetCheckQuietly(m_pStudy, false);
    SeparationChanged();
}

void CROIGLMSpecificationsDlg::OnForEachStudy()
{
    if (m_pStudy->isChecked())
        gyui::SetCheckQuietly(m_pSubject, false);
    SeparationChanged();
}

void CROIGLMSpecificationsDlg::OnAddContrast()
{
    const int p = m_design.Predictors();
    // A design without predictors gets no contrast, so the current number stays as it was, for
    // instance 0 after a reset.
    if (p <= 0)
        return;
    gy::AddContrast(m_design.contrasts, p, m_design.Listed());
    // The added contrast is the last one, so its 1-based number equals the new count and it
    // becomes the current contrast.
    ShowContrast(m_design.contrasts.nContrasts);
}

void CROIGLMSpecificationsDlg::OnClearContrast()
{
    if (m_nCurrentContrast < 1)
        return;
    // The table functions count contrasts from 0 while the dialog counts from 1, hence the
    // subtraction here and in the other handlers.
    gy::ClearContrastValues(m_design.contrasts, m_nCurrentContrast - 1, m_design.Predictors(), m_design.Listed());
    ShowContrast(m_nCurrentContrast);
}

void CROIGLMSpecificationsDlg::OnDeleteAll()
{
    gy::ClearContrasts(m_design.contrasts);
    m_nCurrentContrast = 0;
    // The table is not left empty when there are predictors: a new contrast 1 takes the place of
    // the deleted ones.
    OnAddContrast();
}

void CROIGLMSpecificationsDlg::OnBalance()
{
    if (m_nCurrentContrast < 1)
        return;
    // The display is refreshed only if balancing reports success; otherwise the shown contrast
    // stays untouched.
    if (gy::BalanceContrast(m_design.contrasts, m_nCurrentContrast - 1, m_design.Listed()))
        ShowContrast(m_nCurrentContrast);
}

void CROIGLMSpecificationsDlg::OnShowConfounds()
{
    ReadChecks();
    // The switch goes into the design before the list is refilled, as the number of rows is asked
    // from the design. The design itself is not rebuilt and the contrasts are kept.
    m_design.showConfounds = m_bShowConfounds != 0;
    if (m_nCurrentContrast < 1)
        return;
    FillPredictorList();
    ShowContrast(m_nCurrentContrast);
}

void CROIGLMSpecificationsDlg::OnContrastNrScroll(int position)
{
    if (m_bFilling)
        return;
    const int count = m_design.contrasts.nContrasts;
    // The spin box runs from 0 to 100 whatever the count, so the position is limited here: with 3
    // contrasts, 0 shows contrast 1 and 7 shows contrast 3. ShowContrast then writes the limited
    // number back to the spin box.
    ShowContrast(count > 0 ? std::clamp(position, 1, count) : 0);
}

void CROIGLMSpecificationsDlg::OnContrastNameChange(const QString& text)
{
    gy::ContrastTable& table = m_design.contrasts;
    const int k = m_nCurrentContrast - 1;
    // A name needs a contrast to belong to; without one the typed text is removed again.
    if (k < 0 || k >= table.nContrasts) {
        gyui::SetEditTextQuietly(m_pName, std::string());
        return;
    }
    // The name list may be shorter than the number of contrasts, so it is extended up to the
    // current one before the assignment.
    if (table.names.size() <= static_cast<std::size_t>(k))
        table.names.resize(static_cast<std::size_t>(k) + 1);
    table.names[static_cast<std::size_t>(k)] = text.toStdString();
}

void CROIGLMSpecificationsDlg::OnClickPredictorList(int row, int x, Qt::KeyboardModifiers modifiers)
{
    gy::ContrastTable& table = m_design.contrasts;
    if (table.nContrasts <= 0) {
        GyMessageBox("INFO: No contrast defined.\n\nClick the \"Add contrast\" button first.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int listed = m_design.Listed();
    // Only the state box, pixels 0 to 15, reacts. Rows from ModelPredictors() on may be listed but
    // cannot be given a value.
    if (row < 0 || row >= listed || row >= m_design.ModelPredictors() || x >= 16)
        return;
    const int k = m_nCurrentContrast - 1;
    if (k < 0 || k >= table.nContrasts)
        return;
    int value = 0;
    // With Shift the value is typed in, and Cancel or a refused text leaves the table unchanged. A
    // plain click moves on to the value that follows the current one in the cycle.
    if (modifiers & Qt::ShiftModifier) {
        QString text;
        if (!m_askValue(QStringLiteral(" Get Contrast Value"), text))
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
    // The formatted row is renewed after the value was stored, since it is built from the table.
    gy::FormatContrastRow(table, k, listed);
    // k counts from 0 and ShowContrast from 1. The refresh gives the clicked row its new icon.
    ShowContrast(k + 1);
}

void CROIGLMSpecificationsDlg::OnLoadContrasts(const std::string& path)
{
    std::string file = path;
    // A path passed in skips the file prompt; an empty one asks the user, and Cancel there changes
    // nothing.
    if (file.empty()) {
        CFileDialogEx prompt(true, "ctr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kRoiGlmCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    // The predictor count of the current design is passed along for reading. If reading fails, the
    // display is not refreshed.
    if (!gy::ReadContrastFile(m_design.contrasts, m_design.Predictors(), file))
        return;
    ShowContrast(m_design.contrasts.nContrasts > 0 ? 1 : 0);
}

void CROIGLMSpecificationsDlg::OnSaveContrasts(const std::string& path)
{
    std::string file = path;
    if (file.empty()) {
        CFileDialogEx prompt(false, "ctr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kRoiGlmCtrFilter, this);
        if (prompt.DoModal() != IDOK)
            return;
        file = prompt.GetPathName();
    }
    // Saving can also change the table in memory, so the result decides what to show: nothing new,
    // the first contrast of a reloaded table, or a fresh contrast after the table was emptied.
    switch (SaveContrastTableFile(m_design.contrasts, m_design.Predictors(), file)) {
    case ContrastSaveResult::Unchanged: break;
    case ContrastSaveResult::Reloaded: ShowContrast(1); break;
    case ContrastSaveResult::Emptied:
        // The old number no longer refers to anything in an emptied table, and OnAddContrast
        // leaves it alone if there are no predictors, so it is reset first.
        m_nCurrentContrast = 0;
        OnAddContrast();
        break;
    }
}

void CROIGLMSpecificationsDlg::OnOptions()
{
    int baseline = 0;
    float threshold = m_design.maxBaselinePredictorValue;
    // After Cancel neither the threshold in the design nor the z-transformation box changes.
    if (!m_runOptions(baseline, threshold))
        return;
    m_design.maxBaselinePredictorValue = threshold;
    // Choosing baseline only also checks the z-transformation box, because OnOK stores mode 2 only
    // while that box is checked.
    if (baseline == 1) {
        m_bZTransform = 1;
        gyui::SetCheckQuietly(m_pZ, true);
        m_bBaselineChosen = 1;
    }
}

void CROIGLMSpecificationsDlg::OnOK()
{
    ReadChecks();
    // The box decides first: unchecked gives 0 even if baseline only was chosen earlier. When
    // checked, the mode is 2 with baseline only and 1 without.
    m_design.zTransformation = m_bZTransform ? (m_bBaselineChosen ? 2 : 1) : 0;
    m_design.showConfounds = m_bShowConfounds != 0;
    // Empty contrasts, such as an automatically added one that was never filled in, are removed so
    // that the fit does not receive them.
    gy::RemoveEmptyContrasts(m_design.contrasts);
    QDialog::accept();
}

void CROIGLMSpecificationsDlg::OnCancel()
{
    // The handlers edit the caller's table directly, so the contrasts must be cleared here or they
    // would outlive the cancelled dialog.
    gy::ClearContrasts(m_design.contrasts);
    // The call names QDialog explicitly; a plain reject() would reach the override below and
    // recurse without end.
    QDialog::reject();
}

void CROIGLMSpecificationsDlg::reject()
{
    // Qt calls reject for Escape and for closing the window, so these also clear the contrasts,
    // just like the Cancel button.
    OnCancel();
}

bool CROIGLMSpecificationsDlg::eventFilter(QObject* watched, QEvent* event)
{
    const ContrastListClick click = ContrastListClickOf(m_pList, watched, event);
    // Only events recognised as a click on the predictor list are acted on; others just pass
    // through.
    if (click.hit)
        OnClickPredictorList(click.row, click.x, click.modifiers);
    // The event still goes on to the base class, so the tree keeps its normal handling of clicks,
    // such as selecting a row.
    return QDialog::eventFilter(watched, event);
}

bool RunROIGLMSpecifications(gy::RoiGlmDesign& design, QWidget* pParent)
{
    // The dialog holds a reference to the design, so the design must outlive this modal call. The
    // result is read from it after true is returned.
    CROIGLMSpecificationsDlg dlg(design, pParent);
    return dlg.DoModal() == IDOK;
}
