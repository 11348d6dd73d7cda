/*
 * Builds the options form in code and moves its contents between the controls and m_values.
 * DoModal() fills the controls from m_values, lays out the factor table when there is an opener,
 * and runs the dialog. OK and the three "Define predictors" buttons go through TakeControls(),
 * which reads the controls back and validates them before the dialog may close; the builder
 * buttons also record which predictors were asked for. The factor table keeps its texts in the
 * grid's own items, so rebuilding and reading it both start from FactorTexts().
 */
#include "statistics/designs/GLMOptionsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/GetValueDlg.h"
#include "app/TextInfosDlg.h"
#include "document/GyroluxDoc.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ProtocolConditionListDlg.h"
#include "statistics/glm/GLMDesignMatrixDlg.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

#include <cstdio>

namespace {

// The y at which the cut-down form ends: 2 pixels above the deconvolution group.
constexpr int kGlmOptionsCutY = 186;

// The label becomes a child of the dialog itself, not of the group box it appears in, so x and y
// are dialog coordinates. The cut-down form relies on this when it compares tops with
// kGlmOptionsCutY.
QLabel* GlmOptionsLabel(QWidget* parent, const QString& text, int x, int y, int w)
{
    QLabel* label = gyui::MakeLabel(parent, text);
    label->setGeometry(x, y, w, 22);
    return label;
}

QSpinBox* GlmOptionsSpin(QWidget* parent, int id, int low, int high, int x, int y)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(gyui::IdName(id));
    // A fresh spin box holds 0, so a range such as 2 to 30 moves it to 2 at once. The constructor
    // connects valueChanged only later, and OnLevelCountChanged() does not hear of this change.
    spin->setRange(low, high);
    spin->setGeometry(x, y, 64, 22);
    return spin;
}

// %g drops trailing zeros, so 2.50 appears as 2.5, and its six significant digits are enough for
// 100000, the largest TR that Validate() accepts.
std::string GlmOptionsFloatText(float v)
{
    return GyFormatDisplay("%g", static_cast<double>(v));
}

} // namespace

CGLMOptionsDlg::CGLMOptionsDlg(CGyroluxDoc& doc, gy::IGLMOptionsOpener* pOpener, QWidget* pParent)
    : QDialog(pParent), m_doc(doc), m_pOpener(pOpener)
{
    setObjectName(QStringLiteral("280"));
    setWindowTitle(QStringLiteral(" Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Each group box is made before the controls drawn inside it. They are siblings, and Qt stacks
    // later siblings on top, so a group box made afterwards would cover its controls and take
    // their clicks.
    auto* hrf = new QGroupBox(QStringLiteral("Hemodynamic response function"), this);
    hrf->setGeometry(10, 8, 330, 112);
    GlmOptionsLabel(this, QStringLiteral("Delta:"), 20, 30, 44);
    m_pDelta = gyui::MakeEdit(this, IDC_GLMOPT_DELTA);
    m_pDelta->setGeometry(66, 30, 56, 22);
    GlmOptionsLabel(this, QStringLiteral("Tau:"), 20, 58, 44);
    m_pTau = gyui::MakeEdit(this, IDC_GLMOPT_TAU);
    m_pTau->setGeometry(66, 58, 56, 22);
    GlmOptionsLabel(this, QStringLiteral("TR:"), 20, 86, 44);
    m_pTR = gyui::MakeEdit(this, IDC_GLMOPT_TR);
    m_pTR->setGeometry(66, 86, 56, 22);
    m_pModel = gyui::MakeCheck(this, IDC_GLMOPT_MODEL, QStringLiteral("Model func"));
    m_pModel->setGeometry(140, 30, 110, 22);
    m_pShiftRef = gyui::MakeCheck(this, IDC_GLMOPT_SHIFTREF, QStringLiteral("Shift ref func"));
    m_pShiftRef->setGeometry(140, 58, 110, 22);
    GlmOptionsLabel(this, QStringLiteral("Value:"), 160, 86, 44);
    m_pShift = gyui::MakeEdit(this, IDC_GLMOPT_SHIFT);
    m_pShift->setGeometry(206, 86, 48, 22);

    auto* mask = new QGroupBox(QStringLiteral("Cortex-based statistics"), this);
    mask->setGeometry(10, 124, 330, 58);
    m_pMaskOn = gyui::MakeCheck(this, IDC_GLMOPT_MASK_ON, QStringLiteral("Enable - Browse .MSK file"));
    m_pMaskOn->setGeometry(20, 144, 180, 22);
    GlmOptionsLabel(this, QStringLiteral("Mask:"), 200, 144, 40);
    m_pMaskFile = gyui::MakeEdit(this, IDC_GLMOPT_MASK_FILE, 92);
    m_pMaskFile->setGeometry(240, 144, 92, 22);
    // The path can only come from OnMaskCheck() or from m_values, never from typing.
    m_pMaskFile->setReadOnly(true);

    GlmOptionsLabel(this, QStringLiteral("Intensity threshold.:"), 350, 124, 120);
    m_pThreshold = gyui::MakeEdit(this, IDC_GLMOPT_THRESHOLD);
    m_pThreshold->setGeometry(350, 148, 64, 22);

    QPushButton* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    m_pDesignMatrix = gyui::MakeButton(this, IDC_GLMOPT_DESIGN_MATRIX, QStringLiteral("Design matrix"));
    ok->setDefault(true);
    ok->setGeometry(460, 12, 96, 26);
    cancel->setGeometry(460, 44, 96, 26);
    m_pDesignMatrix->setGeometry(460, 76, 96, 26);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pDesignMatrix, &QPushButton::clicked, this, [this] { OnDesignMatrix(); });
    // clicked is emitted for the user's clicks but not for setChecked(), so filling the controls
    // from m_values does not open the file dialog.
    connect(m_pMaskOn, &QCheckBox::clicked, this, [this] { OnMaskCheck(); });

    auto* deconv = new QGroupBox(QStringLiteral("Deconvolution design matrix for rapid event-related paradigms"), this);
    // The group starts at 186 + 2 = 188, the first control below the cut. The mask group above
    // ends at 124 + 58 = 182, so the cut runs between the two.
    deconv->setGeometry(10, kGlmOptionsCutY + 2, 546, 56);
    GlmOptionsLabel(this, QStringLiteral("Data points:"), 20, 214, 80);
    m_pDeconvPoints = GlmOptionsSpin(this, IDC_GLMOPT_DECONV_POINTS, 1, gy::kMaxDeconvolutionPoints, 100, 214);
    m_pDeconvExclFirst = gyui::MakeCheck(this, IDC_GLMOPT_DECONV_EXCL_FIRST, QStringLiteral("Exclude first cond."));
    m_pDeconvExclFirst->setGeometry(180, 214, 130, 22);
    m_pDeconvExclLast = gyui::MakeCheck(this, IDC_GLMOPT_DECONV_EXCL_LAST, QStringLiteral("Exclude last cond."));
    m_pDeconvExclLast->setGeometry(312, 214, 130, 22);
    QPushButton* defineDeconv = gyui::MakeButton(this, IDC_GLMOPT_DEFINE_DECONV, QStringLiteral("Define predictors"));
    defineDeconv->setGeometry(444, 212, 106, 26);

    auto* one = new QGroupBox(QStringLiteral("One factor with multiple levels (conditions)"), this);
    one->setGeometry(10, 250, 546, 84);
    m_pExclFirstCond = gyui::MakeCheck(this, IDC_GLMOPT_EXCL_FIRST_COND, QStringLiteral("Exclude first condition (\"Rest\")"));
    m_pExclFirstCond->setGeometry(20, 272, 210, 22);
    m_pExclLastCond = gyui::MakeCheck(this, IDC_GLMOPT_EXCL_LAST_COND, QStringLiteral("Exclude last condition (\"Rest\")"));
    m_pExclLastCond->setGeometry(20, 300, 210, 22);
    m_pDummy = gyui::MakeCheck(this, IDC_GLMOPT_DUMMY, QStringLiteral("Dummy coding"));
    m_pDummy->setGeometry(240, 272, 110, 22);
    m_pEffect = gyui::MakeCheck(this, IDC_GLMOPT_EFFECT, QStringLiteral("Effect coding"));
    m_pEffect->setGeometry(240, 300, 110, 22);
    m_pOneHRF = gyui::MakeCheck(this, IDC_GLMOPT_ONE_HRF, QStringLiteral("Apply HRF"));
    m_pOneHRF->setGeometry(356, 272, 86, 22);
    QPushButton* defineOne = gyui::MakeButton(this, IDC_GLMOPT_DEFINE_ONE, QStringLiteral("Define predictors"));
    defineOne->setGeometry(444, 296, 106, 26);

    auto* two = new QGroupBox(QStringLiteral("Two factors (A x B)"), this);
    two->setGeometry(10, 340, 546, 250);
    GlmOptionsLabel(this, QStringLiteral("Factor A:"), 20, 362, 60);
    m_pFactorA = GlmOptionsSpin(this, IDC_GLMOPT_FACTOR_A, gy::kMinFactorLevels, gy::kMaxFactorLevels, 80, 362);
    GlmOptionsLabel(this, QStringLiteral("Factor B:"), 20, 390, 60);
    m_pFactorB = GlmOptionsSpin(this, IDC_GLMOPT_FACTOR_B, gy::kMinFactorLevels, gy::kMaxFactorLevels, 80, 390);
    m_pInteraction = gyui::MakeCheck(this, IDC_GLMOPT_INTERACTION, QStringLiteral("Include interaction"));
    m_pInteraction->setGeometry(160, 362, 140, 22);
    m_pTwoHRF = gyui::MakeCheck(this, IDC_GLMOPT_TWO_HRF, QStringLiteral("Apply HRF"));
    m_pTwoHRF->setGeometry(160, 390, 140, 22);
    m_pExclFirstLevel = gyui::MakeCheck(this, IDC_GLMOPT_EXCL_FIRST_LEVEL, QStringLiteral("Exclude first level"));
    m_pExclFirstLevel->setGeometry(304, 362, 136, 22);
    m_pExclLastLevel = gyui::MakeCheck(this, IDC_GLMOPT_EXCL_LAST_LEVEL, QStringLiteral("Exclude last level"));
    m_pExclLastLevel->setGeometry(304, 390, 136, 22);
    QPushButton* defineTwo = gyui::MakeButton(this, IDC_GLMOPT_DEFINE_TWO, QStringLiteral("Define predictors"));
    defineTwo->setGeometry(444, 386, 106, 26);
    m_pGrid = new QTableWidget(this);
    m_pGrid->setObjectName(gyui::IdName(IDC_GLMOPT_FACTOR_GRID));
    m_pGrid->setGeometry(20, 420, 526, 160);
    m_pGrid->horizontalHeader()->hide();
    m_pGrid->verticalHeader()->hide();
    m_pGrid->horizontalHeader()->setDefaultSectionSize(100);
    m_pGrid->verticalHeader()->setDefaultSectionSize(18);
    // Texts enter the table through the prompts in OnGridCellClicked() only. Typing in place could
    // break the padding with blanks that ReadFactorTable() and FactorHeaderName() cut off by
    // position.
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGrid->setSelectionMode(QAbstractItemView::NoSelection);

    connect(defineOne, &QPushButton::clicked, this, [this] { OnDefineOneFactor(); });
    connect(defineTwo, &QPushButton::clicked, this, [this] { OnDefineTwoFactors(); });
    connect(defineDeconv, &QPushButton::clicked, this, [this] { OnDefineDeconvolution(); });
    connect(m_pGrid, &QTableWidget::cellClicked, this, [this](int r, int c) { OnGridCellClicked(r, c); });
    // Both spin boxes lead to the same rebuild, which reads the two counts itself, so the new
    // value the signal carries is not needed.
    connect(m_pFactorA, &QSpinBox::valueChanged, this, [this] { OnLevelCountChanged(); });
    connect(m_pFactorB, &QSpinBox::valueChanged, this, [this] { OnLevelCountChanged(); });

    MakeExclusivePair(m_pExclFirstCond, m_pExclLastCond);
    MakeExclusivePair(m_pExclFirstLevel, m_pExclLastLevel);
    MakeExclusivePair(m_pDeconvExclFirst, m_pDeconvExclLast);
    // Dummy / effect coding and model / shift are choices of one of two.
    for (const auto& pair : {std::pair{m_pDummy, m_pEffect}, std::pair{m_pModel, m_pShiftRef}}) {
        QCheckBox* a = pair.first;
        QCheckBox* b = pair.second;
        // A click on a box that is already on has switched it off by the time this runs. Setting
        // it on again, and its partner off, keeps exactly one of the two chosen after a click.
        connect(a, &QCheckBox::clicked, this, [a, b] { gyui::SetCheckQuietly(a, true); gyui::SetCheckQuietly(b, false); });
        connect(b, &QCheckBox::clicked, this, [a, b] { gyui::SetCheckQuietly(b, true); gyui::SetCheckQuietly(a, false); });
    }

    if (IsCutDown()) {
        // Direct children only: their geometry is relative to the dialog, whereas the inner
        // widgets of the grid or a spin box have coordinates of their own that would not compare
        // with the cut.
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->geometry().top() >= kGlmOptionsCutY)
                w->hide();
        // This button sits at y = 76, above the cut, so the loop does not reach it. It needs the
        // opener, which the cut-down form lacks.
        m_pDesignMatrix->hide();
        m_pDesignMatrix->setEnabled(false);
        setFixedSize(566, kGlmOptionsCutY);
    } else {
        setFixedSize(566, 600);
    }
}

CGLMOptionsDlg::~CGLMOptionsDlg() = default;

// Ticking one box clears the other, while clearing a box leaves its partner alone, so both may be
// off. ExclusionChoice() turns that state into 1, all conditions or levels.
void CGLMOptionsDlg::MakeExclusivePair(QCheckBox* a, QCheckBox* b)
{
    // Either, or neither.
    connect(a, &QCheckBox::clicked, this, [a, b] { if (a->isChecked()) gyui::SetCheckQuietly(b, false); });
    connect(b, &QCheckBox::clicked, this, [a, b] { if (b->isChecked()) gyui::SetCheckQuietly(a, false); });
}

// Moves the fields one way or the other: true reads the controls into m_values, false shows
// m_values in the controls. A new field needs a line in both halves, or it is lost on one of the
// two ways.
bool CGLMOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    gy::GlmOptionsValues& v = m_values;
    if (bSaveAndValidate) {
        // The edits are read in this order and the first refusal ends the reading. Fields before
        // it are then already stored, while the check boxes and spin boxes below are not.
        if (!gyui::ExchangeInt(m_pShift, v.nHRFShift) || !gyui::ExchangeInt(m_pThreshold, v.nIntensityThreshold) ||
            !gyui::ExchangeFloat(m_pDelta, v.fDelta) || !gyui::ExchangeFloat(m_pTau, v.fTau) ||
            !gyui::ExchangeFloat(m_pTR, v.fTR))
            return false;
        v.bModelFunction = m_pModel->isChecked();
        v.bShiftFunction = m_pShiftRef->isChecked();
        v.bUseCortexMask = m_pMaskOn->isChecked();
        v.strCortexMaskFile = gyui::EditText(m_pMaskFile);
        v.bExcludeFirstCondition = m_pExclFirstCond->isChecked();
        v.bExcludeLastCondition = m_pExclLastCond->isChecked();
        v.nFactorALevels = m_pFactorA->value();
        v.nFactorBLevels = m_pFactorB->value();
        v.bIncludeInteraction = m_pInteraction->isChecked();
        v.bDummyCoding = m_pDummy->isChecked();
        v.bEffectCoding = m_pEffect->isChecked();
        v.bOneFactorHRF = m_pOneHRF->isChecked();
        v.bTwoFactorHRF = m_pTwoHRF->isChecked();
        v.bExcludeFirstLevel = m_pExclFirstLevel->isChecked();
        v.bExcludeLastLevel = m_pExclLastLevel->isChecked();
        v.nDeconvolutionPoints = m_pDeconvPoints->value();
        v.bDeconvolutionExcludeFirst = m_pDeconvExclFirst->isChecked();
        v.bDeconvolutionExcludeLast = m_pDeconvExclLast->isChecked();
        return true;
    }
    gyui::SetEditTextQuietly(m_pShift, std::to_string(v.nHRFShift));
    gyui::SetEditTextQuietly(m_pThreshold, std::to_string(v.nIntensityThreshold));
    gyui::SetEditTextQuietly(m_pDelta, GlmOptionsFloatText(v.fDelta));
    gyui::SetEditTextQuietly(m_pTau, GlmOptionsFloatText(v.fTau));
    gyui::SetEditTextQuietly(m_pTR, GlmOptionsFloatText(v.fTR));
    gyui::SetCheckQuietly(m_pModel, v.bModelFunction != 0);
    gyui::SetCheckQuietly(m_pShiftRef, v.bShiftFunction != 0);
    gyui::SetCheckQuietly(m_pMaskOn, v.bUseCortexMask != 0);
    gyui::SetEditTextQuietly(m_pMaskFile, v.strCortexMaskFile);
    // The cursor is placed after the text is set, since its position depends on the length of the
    // new path.
    ShowMaskFileEnd();
    gyui::SetCheckQuietly(m_pExclFirstCond, v.bExcludeFirstCondition != 0);
    gyui::SetCheckQuietly(m_pExclLastCond, v.bExcludeLastCondition != 0);
    {
        // Without the blockers each setValue() that changes a count would emit valueChanged, and a
        // grid already built would be rebuilt in between, with the new A count and the old B
        // count. DoModal() builds the table once, after both are set.
        const QSignalBlocker blockA(m_pFactorA);
        const QSignalBlocker blockB(m_pFactorB);
        m_pFactorA->setValue(v.nFactorALevels);
        m_pFactorB->setValue(v.nFactorBLevels);
    }
    gyui::SetCheckQuietly(m_pInteraction, v.bIncludeInteraction != 0);
    gyui::SetCheckQuietly(m_pDummy, v.bDummyCoding != 0);
    gyui::SetCheckQuietly(m_pEffect, v.bEffectCoding != 0);
    gyui::SetCheckQuietly(m_pOneHRF, v.bOneFactorHRF != 0);
    gyui::SetCheckQuietly(m_pTwoHRF, v.bTwoFactorHRF != 0);
    gyui::SetCheckQuietly(m_pExclFirstLevel, v.bExcludeFirstLevel != 0);
    gyui::SetCheckQuietly(m_pExclLastLevel, v.bExcludeLastLevel != 0);
    // No blocker is needed here, as nothing is connected to this spin box's valueChanged.
    m_pDeconvPoints->setValue(v.nDeconvolutionPoints);
    gyui::SetCheckQuietly(m_pDeconvExclFirst, v.bDeconvolutionExcludeFirst != 0);
    gyui::SetCheckQuietly(m_pDeconvExclLast, v.bDeconvolutionExcludeLast != 0);
    return true;
}

// m_values must be filled before the call. After IDCANCEL it should not be relied on: an OK that
// Validate() refused has already stored the edited values, and cancelling does not restore the
// earlier ones.
int CGLMOptionsDlg::DoModal()
{
    // The spin boxes have to hold the level counts before BuildFactorTable() runs, because it
    // takes the table's size from them and not from m_values.
    UpdateData(false);
    if (!IsCutDown())
        BuildFactorTable();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Common gate of OK and the builder buttons: the controls are stored first, then checked as a
// whole. On false the dialog stays open for a correction.
bool CGLMOptionsDlg::TakeControls()
{
    if (!UpdateData(true))
        return false;
    std::string message;
    if (!m_values.Validate(message)) {
        GyErrorBox(message);
        return false;
    }
    return true;
}

// Plain OK leaves the result choices in m_values as they were handed in, so a fresh record still
// says 0, no builder asked for.
void CGLMOptionsDlg::OnOK()
{
    if (TakeControls())
        accept();
}

void CGLMOptionsDlg::OnDefineOneFactor()
{
    if (IsCutDown() || !TakeControls())
        return;
    // With the default settings (first excluded, last not) this gives 2. With both boxes off it
    // gives 1.
    m_values.nOneFactorChoice = m_values.ExclusionChoice(m_values.bExcludeFirstCondition, m_values.bExcludeLastCondition);
    accept();
}

void CGLMOptionsDlg::OnDefineTwoFactors()
{
    if (IsCutDown() || !TakeControls())
        return;
    std::vector<std::string> conditions;
    // The names are copied in document order, so the index ReadFactorTable() stores for a cell is
    // the position of that condition in m_aConditions.
    for (const auto& c : m_doc.m_aConditions)
        conditions.push_back(c.strName);
    std::string message;
    // The table is read before the choice is set. A refused table therefore leaves
    // nTwoFactorChoice as it was and the dialog open, though m_values.factorial has been
    // overwritten by then.
    if (!gy::ReadFactorTable(FactorTexts(), conditions, m_values.factorial, message)) {
        GyErrorBox(message);
        return;
    }
    m_values.nTwoFactorChoice = m_values.ExclusionChoice(m_values.bExcludeFirstLevel, m_values.bExcludeLastLevel);
    accept();
}

void CGLMOptionsDlg::OnDefineDeconvolution()
{
    if (IsCutDown() || !TakeControls())
        return;
    // Unlike the other two builders, this one sets a flag of its own beside the choice number.
    m_values.bDeconvolutionChosen = 1;
    m_values.nDeconvolutionChoice =
        m_values.ExclusionChoice(m_values.bDeconvolutionExcludeFirst, m_values.bDeconvolutionExcludeLast);
    accept();
}

// The field is only 92 pixels wide. For a path longer than 15 characters the cursor goes to the
// end, which scrolls the file name into view; a shorter one is shown from its start.
void CGLMOptionsDlg::ShowMaskFileEnd()
{
    if (m_pMaskFile->text().size() > 15)
        m_pMaskFile->setCursorPosition(static_cast<int>(m_pMaskFile->text().size()));
    else
        m_pMaskFile->setCursorPosition(0);
}

void CGLMOptionsDlg::OnMaskCheck()
{
    // clicked arrives after the box has changed, so isChecked() is the new state. Switching the
    // mask off also drops the path.
    if (!m_pMaskOn->isChecked()) {
        gyui::SetEditTextQuietly(m_pMaskFile, "");
        return;
    }
    CFileDialogEx dlg(true, "msk", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Cortex-based stastics: mask files (*.msk)|*.msk||", this);
    if (dlg.DoModal() != IDOK) {
        // Cancelling the file dialog undoes the tick that opened it, so the box does not stay on
        // without a file. An earlier path is cleared as well.
        gyui::SetEditTextQuietly(m_pMaskFile, "");
        gyui::SetCheckQuietly(m_pMaskOn, false);
        return;
    }
    gyui::SetEditTextQuietly(m_pMaskFile, dlg.GetPathName());
    ShowMaskFileEnd();
}

void CGLMOptionsDlg::OnDesignMatrix()
{
    // The handlers are public and can be called without the button, so this check guards the null
    // m_pOpener below.
    if (IsCutDown())
        return;
    CGLMDesignMatrixDlg dlg(this);
    // The preview is asked for at each click and shows the opener's design. The controls are not
    // read into m_values first, so unsaved edits in this dialog play no part in it.
    dlg.m_View = m_pOpener->PreviewDesign();
    dlg.DoModal();
}

void CGLMOptionsDlg::OnLevelCountChanged()
{
    // Until BuildFactorTable() has run once there is no table to adapt, and in the cut-down form
    // DoModal() does not build one.
    if (!m_bGridReady)
        return;
    const int a = m_pFactorA->value();
    const int b = m_pFactorB->value();
    if (a >= gy::kMinFactorLevels && a <= gy::kMaxFactorLevels && b >= gy::kMinFactorLevels && b <= gy::kMaxFactorLevels)
        BuildFactorTable();
}

// Sizes the table from the spin boxes and carries over what fits. Row 0 holds the A headers and
// column 0 the B headers, so 3 x 2 levels need 4 columns and 3 rows. Names in levels that are cut
// away are gone: going from 3 to 2 and back to 3 brings A3 back with its default header and empty
// cells.
void CGLMOptionsDlg::BuildFactorTable()
{
    m_bGridReady = true;
    const int nA = m_pFactorA->value();
    const int nB = m_pFactorB->value();
    m_pGrid->setUpdatesEnabled(false);
    // Names already given keep their place.
    const gy::FactorTableTexts old = FactorTexts();
    // clear() deletes the items, so the old texts must have been copied by now. It leaves the row
    // and column counts, which are set next.
    m_pGrid->clear();
    m_pGrid->setRowCount(nB + 1);
    m_pGrid->setColumnCount(nA + 1);
    QFont bold = m_pGrid->font();
    bold.setBold(true);
    auto item = [](const std::string& text) { return new QTableWidgetItem(QString::fromStdString(text)); };
    m_pGrid->setItem(0, 0, item(""));
    for (int i = 1; i <= nA; ++i) {
        const bool kept = static_cast<std::size_t>(i - 1) < old.headersA.size();
        // A level that existed before keeps its header. A new one gets the default in padded form,
        // such as " A3 ", which FactorHeaderName() reduces to A3.
        m_pGrid->setItem(0, i, item(kept ? old.headersA[static_cast<std::size_t>(i - 1)] : " A" + std::to_string(i) + " "));
        m_pGrid->item(0, i)->setFont(bold);
    }
    for (int j = 1; j <= nB; ++j) {
        const bool kept = static_cast<std::size_t>(j - 1) < old.headersB.size();
        m_pGrid->setItem(j, 0, item(kept ? old.headersB[static_cast<std::size_t>(j - 1)] : " B" + std::to_string(j) + " "));
        m_pGrid->item(j, 0)->setFont(bold);
        for (int i = 1; i <= nA; ++i) {
            std::string text;
            // The old texts are indexed with the old width, not nA. Growing from 3 to 4 A levels,
            // cell A2/B2 is still found at (2 - 1) * 3 + (2 - 1) = 4.
            if (i <= old.levelsA && j <= old.levelsB)
                text = old.cells[static_cast<std::size_t>(j - 1) * old.levelsA + (i - 1)];
            m_pGrid->setItem(j, i, item(text));
        }
    }
    m_pGrid->setUpdatesEnabled(true);
}

// Reads the grid row by row, which gives the cell order b * levelsA + a that ReadFactorTable()
// expects. A grid not yet built has no rows or columns, and the counts then come out as 0, not -1.
gy::FactorTableTexts CGLMOptionsDlg::FactorTexts() const
{
    gy::FactorTableTexts t;
    t.levelsA = std::max(0, m_pGrid->columnCount() - 1);
    t.levelsB = std::max(0, m_pGrid->rowCount() - 1);
    auto text = [this](int r, int c) {
        // item() returns null for a position where no item was set; it counts as an empty text.
        const QTableWidgetItem* it = m_pGrid->item(r, c);
        return it ? it->text().toStdString() : std::string();
    };
    for (int i = 1; i <= t.levelsA; ++i)
        t.headersA.push_back(text(0, i));
    for (int j = 1; j <= t.levelsB; ++j) {
        t.headersB.push_back(text(j, 0));
        for (int i = 1; i <= t.levelsA; ++i)
            t.cells.push_back(text(j, i));
    }
    return t;
}

void CGLMOptionsDlg::SetFactorCellName(int row, int column, const std::string& name)
{
    // Positions outside the grid and the corner, which belongs to neither factor, are ignored
    // without a message.
    if (row < 0 || column < 0 || row >= m_pGrid->rowCount() || column >= m_pGrid->columnCount() || (row == 0 && column == 0))
        return;
    const bool header = row == 0 || column == 0;
    // Headers and cells are padded differently, and the readers remove the padding by position, so
    // each kind must go through its own function.
    auto* it = new QTableWidgetItem(QString::fromStdString(header ? gy::FactorHeaderText(name) : gy::FactorCellText(name)));
    if (header) {
        QFont bold = m_pGrid->font();
        bold.setBold(true);
        it->setFont(bold);
    }
    // The table takes ownership of the new item and deletes the one it replaces. That loses the
    // old font, which is why a header is made bold again above.
    m_pGrid->setItem(row, column, it);
    m_pGrid->resizeColumnToContents(column);
}

void CGLMOptionsDlg::OnGridCellClicked(int row, int column)
{
    if (row == 0 && column == 0)
        return;
    if (row == 0 || column == 0) {
        CGetValueDlg dlg(this);
        dlg.m_strCaption = QStringLiteral(" Enter name of factor level");
        const QTableWidgetItem* it = m_pGrid->item(row, column);
        // The prompt starts with the bare name: " A1 " is offered as A1, and SetFactorCellName()
        // puts the blanks back.
        dlg.m_strValue = QString::fromStdString(gy::FactorHeaderName(it ? it->text().toStdString() : std::string()));
        if (dlg.DoModal() == IDOK)
            SetFactorCellName(row, column, dlg.m_strValue.toStdString());
        return;
    }
    CProtocolConditionListDlg dlg(this);
    // A cell takes its name from the document's condition list, not free text, because
    // ReadFactorTable() later looks for an exact match. An empty choice leaves the cell as it was.
    dlg.m_pDoc = &m_doc;
    if (dlg.DoModal() == IDOK && !dlg.m_strChosen.empty())
        SetFactorCellName(row, column, dlg.m_strChosen);
}

// accept() and reject() both end in done(), so the hand-over takes place however the dialog is
// closed, and before QDialog::done() hides it and ends exec().
void CGLMOptionsDlg::done(int result)
{
    HandOverTextInfos(this);
    QDialog::done(result);
}
