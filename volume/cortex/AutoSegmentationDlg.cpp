/*
 * Shows the modal dialog in which the user picks the segmentation stages and their numbers, and
 * moves them between the controls and m_values. The constructor builds the controls and ties each
 * check box to a bool of the values; DoModal fills the controls from m_values, and UpdateData
 * later carries them back. Clicks that must act at once go through TakeControls first, so the
 * values hold what is on screen before a handler changes them. Start closes the dialog with IDOK
 * only after the numbers are accepted and the values validate.
 */
#include "volume/cortex/AutoSegmentationDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gyui;
using gy::AutoSegmentationValues;

// Builds the controls but leaves them without values; DoModal writes those, so a caller can set
// m_values between construction and the call.
CAutoCortexSegmentationDlg::CAutoCortexSegmentationDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(286));
    setWindowTitle(QStringLiteral(" Automatic Cortex Segmentation and Reconstruction"));
    auto* top = new QVBoxLayout(this);
    // Each box is recorded with the member it stands for, and UpdateData and ShowChecks loop over
    // that list. A box made without this lambda would be neither shown from the values nor saved
    // to them.
    auto check = [&](QWidget* parent, int id, const char* text, bool AutoSegmentationValues::*member) {
        QCheckBox* box = MakeCheck(parent, id, QString::fromUtf8(text));
        m_checks.push_back({id, member, box});
        return box;
    };
    auto* grid = new QGridLayout;
    // Controls sharing a line pass the same row, and only the last of them advances it with row++.
    // A new control placed after that one lands on the next line.
    int row = 0;
    grid->addWidget(check(this, 1053, "Sigma filter in TAL space:", &AutoSegmentationValues::m_bSigmaTal), row, 0);
    m_pSigmaPasses = MakeEdit(this, 2214, 36);
    grid->addWidget(m_pSigmaPasses, row, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("x")), row, 2);
    grid->addWidget(MakeLabel(this, QStringLiteral("Range:")), row, 3);
    m_pSigmaRange = MakeEdit(this, 2215, 36);
    grid->addWidget(m_pSigmaRange, row++, 4);
    grid->addWidget(check(this, 2342, "Find and fill ventricles", &AutoSegmentationValues::m_bFillVentricles), row++, 0);
    grid->addWidget(check(this, 2003, "Apply BrainTalMask", &AutoSegmentationValues::m_bApplyBrainMask), row++, 0);
    grid->addWidget(check(this, 2186, "Find grey/white matter intensity peaks", &AutoSegmentationValues::m_bFindPeaks),
                    row++, 0, 1, 5);
    grid->addWidget(check(this, 2187, "Segment white matter", &AutoSegmentationValues::m_bSegmentWM), row++, 0);
    grid->addWidget(check(this, 2192, "Dilate white matter", &AutoSegmentationValues::m_bDilateWM), row++, 0);
    grid->addWidget(check(this, 2188, "Smooth white matter:", &AutoSegmentationValues::m_bSmoothWM), row, 0);
    m_pSmoothPasses = MakeEdit(this, 2345, 36);
    grid->addWidget(m_pSmoothPasses, row, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("x")), row++, 2);
    grid->addWidget(check(this, 2189, "Disconnect hemispheres", &AutoSegmentationValues::m_bDisconnectHemispheres),
                    row++, 0);
    QCheckBox* bridges = check(this, 2346, "Remove bridges", &AutoSegmentationValues::m_bRemoveBridges);
    grid->addWidget(bridges, row++, 0);
    grid->addWidget(check(this, 2347, "Create surfaces of white/grey matter boundary", &AutoSegmentationValues::m_bWMSurfaces),
                    row++, 0, 1, 5);
    QCheckBox* pial =
        check(this, 2348, "Create surfaces of outer grey matter (pial) boundary", &AutoSegmentationValues::m_bPialSurfaces);
    grid->addWidget(pial, row++, 0, 1, 5);
    top->addLayout(grid);

    auto* method = new QGroupBox(QStringLiteral("White matter thresholding method"), this);
    auto* mg = new QGridLayout(method);
    QCheckBox* width = check(method, 1050, "WM peak and width estimation", &AutoSegmentationValues::m_bPeakWidthMethod);
    QCheckBox* gmwm = check(method, 2000, "GM to WM peak", &AutoSegmentationValues::m_bGMToWMMethod);
    mg->addWidget(width, 0, 0);
    mg->addWidget(gmwm, 1, 0);
    mg->addWidget(MakeLabel(method, QStringLiteral("Relative cut point:")), 1, 1);
    m_pRelativeCut = MakeEdit(method, 2216, 40);
    mg->addWidget(m_pRelativeCut, 1, 2);
    mg->addWidget(check(method, 2412, "Verify estimated cut value", &AutoSegmentationValues::m_bVerifyCut), 2, 0);
    // This edit stays invisible and in no layout, yet UpdateData writes and reads it like the
    // others, so the value makes the round trip unchanged.
    m_pHiddenCut = MakeEdit(method, 2466, 36);
    m_pHiddenCut->setVisible(false);
    m_pHiddenCut->setEnabled(false);
    top->addWidget(method);

    auto* hemis = new QGroupBox(QStringLiteral("Reconstruct"), this);
    auto* hl = new QHBoxLayout(hemis);
    hl->addWidget(check(hemis, 2410, "LH", &AutoSegmentationValues::m_bReconstructLH));
    hl->addWidget(check(hemis, 2419, "RH", &AutoSegmentationValues::m_bReconstructRH));
    top->addWidget(hemis);

    auto* buttons = new QHBoxLayout;
    QPushButton* start = MakeButton(this, IDOK, QStringLiteral("Start"));
    QPushButton* cancel = MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    start->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // The signal is clicked, not toggled: clicked comes from the user and not from setChecked, so
    // the handlers can rewrite the boxes without calling themselves again.
    connect(width, &QCheckBox::clicked, this, [this] { OnPeakWidthMethod(); });
    connect(gmwm, &QCheckBox::clicked, this, [this] { OnGMToWMMethod(); });
    connect(bridges, &QCheckBox::clicked, this, [this] { TakeControls(); });
    connect(pial, &QCheckBox::clicked, this, [this] { TakeControls(); });
    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Cancel does not roll m_values back: clicks handled earlier may already have stored control
// contents there, so the values count as the user's choice only on IDOK.
int CAutoCortexSegmentationDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With true, copies the controls to m_values and returns false if a number is refused; with false,
// copies m_values to the controls and always succeeds.
bool CAutoCortexSegmentationDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // The numbers first, all or none: a refused one leaves every value as it was.
        int sigmaPasses = int(m_values.m_nSigmaPasses), sigmaRange = int(m_values.m_nSigmaRangeAuto);
        int smoothPasses = m_values.m_nSmoothPasses, hiddenCut = m_values.m_nHiddenCutValue;
        float relativeCut = m_values.m_fRelativeCut;
        // The numbers are read into locals, and the first refusal ends the chain. If the passes go
        // from 10 to 8 and the range is refused, the 8 is dropped with the local and m_values
        // keeps 10.
        if (!ExchangeInt(m_pSigmaPasses, sigmaPasses) || !ExchangeInt(m_pSigmaRange, sigmaRange) ||
            !ExchangeInt(m_pSmoothPasses, smoothPasses) || !ExchangeFloat(m_pRelativeCut, relativeCut) ||
            !ExchangeInt(m_pHiddenCut, hiddenCut))
            return false;
        for (const CheckBinding& c : m_checks)
            m_values.*(c.member) = c.box->isChecked();
        // The clamp must come before the cast: -3 becomes 0 here, whereas casting it directly
        // would give 4294967293 with a 32-bit unsigned.
        m_values.m_nSigmaPasses = unsigned(std::max(0, sigmaPasses));
        m_values.m_nSigmaRangeAuto = unsigned(std::max(0, sigmaRange));
        m_values.m_nSmoothPasses = smoothPasses;
        m_values.m_fRelativeCut = relativeCut;
        m_values.m_nHiddenCutValue = hiddenCut;
        return true;
    }
    ShowChecks();
    m_pSigmaPasses->setText(QString::number(m_values.m_nSigmaPasses));
    m_pSigmaRange->setText(QString::number(m_values.m_nSigmaRangeAuto));
    m_pSmoothPasses->setText(QString::number(m_values.m_nSmoothPasses));
    m_pRelativeCut->setText(QString::fromStdString(gy::FloatText(m_values.m_fRelativeCut)));
    m_pHiddenCut->setText(QString::number(m_values.m_nHiddenCutValue));
    return true;
}

void CAutoCortexSegmentationDlg::ShowChecks()
{
    for (const CheckBinding& c : m_checks)
        c.box->setChecked(m_values.*(c.member));
}

// After a refusal m_values is untouched, so redrawing the boxes from it takes back the click,
// along with other ticks made since the last successful exchange. The typed text stays for the
// user to correct.
bool CAutoCortexSegmentationDlg::TakeControls()
{
    if (UpdateData(true))
        return true;
    // The click that asked for the fields is undone with them.
    ShowChecks();
    return false;
}

// Qt has already flipped the clicked box when this runs. Clicking the method that is already
// ticked therefore stores false first, then the choice sets it true again and UpdateData(false)
// restores the tick, so a click cannot leave both methods off.
void CAutoCortexSegmentationDlg::OnPeakWidthMethod()
{
    if (!TakeControls())
        return;
    m_values.ChoosePeakWidthMethod();
    UpdateData(false);
}

// Mirror of OnPeakWidthMethod, with the same order: take the controls first, or the final
// UpdateData(false) would overwrite numbers typed since the last exchange.
void CAutoCortexSegmentationDlg::OnGMToWMMethod()
{
    if (!TakeControls())
        return;
    m_values.ChooseGMToWMMethod();
    UpdateData(false);
}

// Uses UpdateData rather than TakeControls, so a refused number keeps the dialog open with the
// ticks as the user set them.
void CAutoCortexSegmentationDlg::OnStart()
{
    if (!UpdateData(true))
        return;
    // ValidateStart looks at m_values, so it has to follow the exchange. An empty text means the
    // choice is accepted.
    const std::string refused = m_values.ValidateStart();
    if (!refused.empty()) {
        GyMessageBox(refused);
        return;
    }
    QDialog::accept();
}

#include "moc_AutoSegmentationDlg.cpp"
