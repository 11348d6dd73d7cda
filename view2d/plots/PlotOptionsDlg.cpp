#include "view2d/plots/PlotOptionsDlg.h"

#include "app/DialogControls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* MakeEdit(QWidget* parent, int id, int width = 50)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setMaximumWidth(width);
    return e;
}

QString Number(float v)
{
    return gyui::NumberText(static_cast<double>(v));
}

} // namespace

CPlotOptionsDlg::CPlotOptionsDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("285"));
    setWindowTitle(QStringLiteral("Plot Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left);
    top->addLayout(right);

    // Plot mode and look.
    auto* mode = new QGroupBox(QStringLiteral("Multiple curves plot mode"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    m_pOverPlot = gyui::MakeCheck(mode, 1105, "Over plot");
    m_pHorizontal = gyui::MakeCheck(mode, 2021, "Horizontal arrangement");
    m_pSegmentation = gyui::MakeCheck(mode, 2174, "Segmentation info");
    m_pHorizontalLines = gyui::MakeCheck(mode, 2014, "Horizontal lines");
    for (QWidget* w : {static_cast<QWidget*>(m_pOverPlot), static_cast<QWidget*>(m_pHorizontal),
                       static_cast<QWidget*>(m_pSegmentation), static_cast<QWidget*>(m_pHorizontalLines)})
        modeLayout->addWidget(w);
    left->addWidget(mode);
    connect(m_pOverPlot, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_pHorizontal->setChecked(false);
    });
    connect(m_pHorizontal, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_pOverPlot->setChecked(false);
    });

    auto* plot = new QGroupBox(QStringLiteral("Plot"), this);
    auto* plotGrid = new QGridLayout(plot);
    m_pFontFactor = MakeEdit(plot, 2219);
    m_pLineThickness = MakeEdit(plot, 2220);
    m_pWidth = MakeEdit(plot, 2179);
    m_pHeight = MakeEdit(plot, 2180);
    plotGrid->addWidget(new QLabel(QStringLiteral("Font size factor:"), plot), 0, 0);
    plotGrid->addWidget(m_pFontFactor, 0, 1);
    plotGrid->addWidget(new QLabel(QStringLiteral("Line thickness:"), plot), 1, 0);
    plotGrid->addWidget(m_pLineThickness, 1, 1);
    plotGrid->addWidget(new QLabel(QStringLiteral("Width:"), plot), 2, 0);
    plotGrid->addWidget(m_pWidth, 2, 1);
    plotGrid->addWidget(new QLabel(QStringLiteral("Height:"), plot), 3, 0);
    plotGrid->addWidget(m_pHeight, 3, 1);
    left->addWidget(plot);

    auto* range = new QGroupBox(QStringLiteral("Y-axis range"), this);
    auto* rangeLayout = new QHBoxLayout(range);
    m_pMin = MakeEdit(range, 2264);
    m_pMax = MakeEdit(range, 2265);
    m_pLock = gyui::MakeCheck(range, 1062, "Lock");
    rangeLayout->addWidget(new QLabel(QStringLiteral("Min:"), range));
    rangeLayout->addWidget(m_pMin);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Max:"), range));
    rangeLayout->addWidget(m_pMax);
    rangeLayout->addWidget(m_pLock);
    left->addWidget(range);

    auto* title = new QGroupBox(QStringLiteral("Title"), this);
    auto* titleLayout = new QHBoxLayout(title);
    m_pShowTitle = gyui::MakeCheck(title, 2000, "Enable");
    m_pTitle = MakeEdit(title, 2470, 200);
    m_pTitleFactor = MakeEdit(title, 2469);
    titleLayout->addWidget(m_pShowTitle);
    titleLayout->addWidget(new QLabel(QStringLiteral("Label:"), title));
    titleLayout->addWidget(m_pTitle);
    titleLayout->addWidget(m_pTitleFactor);
    left->addWidget(title);

    auto* axes = new QGroupBox(QStringLiteral("Axes labels"), this);
    auto* axesGrid = new QGridLayout(axes);
    m_pShowX = gyui::MakeCheck(axes, 2414, "Enable X-axis");
    m_pShowY = gyui::MakeCheck(axes, 2421, "Enable Y-axis");
    m_pXLabel = MakeEdit(axes, 2437, 200);
    m_pYLabel = MakeEdit(axes, 1027, 200);
    m_pAxesFactor = MakeEdit(axes, 2471);
    axesGrid->addWidget(m_pShowX, 0, 0);
    axesGrid->addWidget(new QLabel(QStringLiteral("X-axis label:"), axes), 0, 1);
    axesGrid->addWidget(m_pXLabel, 0, 2);
    axesGrid->addWidget(m_pShowY, 1, 0);
    axesGrid->addWidget(new QLabel(QStringLiteral("Y-axis label:"), axes), 1, 1);
    axesGrid->addWidget(m_pYLabel, 1, 2);
    axesGrid->addWidget(m_pAxesFactor, 0, 3);
    left->addWidget(axes);

    auto* ticks = new QGroupBox(QStringLiteral("Separation of ticks"), this);
    auto* ticksLayout = new QHBoxLayout(ticks);
    m_pXTicks = MakeEdit(ticks, 2472);
    m_pYTicks = MakeEdit(ticks, 2486);
    ticksLayout->addWidget(new QLabel(QStringLiteral("X-axis:"), ticks));
    ticksLayout->addWidget(m_pXTicks);
    ticksLayout->addWidget(new QLabel(QStringLiteral("Y-axis:"), ticks));
    ticksLayout->addWidget(m_pYTicks);
    left->addWidget(ticks);

    // Curves.
    auto* curves = new QGroupBox(QStringLiteral("Curves"), this);
    auto* curveGrid = new QGridLayout(curves);
    m_pCurves = new QListWidget(curves);
    m_pCurves->setObjectName(QStringLiteral("1163"));
    curveGrid->addWidget(m_pCurves, 0, 0, 1, 5);
    m_pShowCurve = gyui::MakeCheck(curves, 1050, "Show curve");
    m_pShowLine = gyui::MakeCheck(curves, 2430, "Show line");
    m_pShowSymbol = gyui::MakeCheck(curves, 2425, "Show symbol");
    m_pErrorBars = gyui::MakeCheck(curves, 2175, "Error bars");
    curveGrid->addWidget(m_pShowCurve, 1, 0, 1, 2);
    curveGrid->addWidget(m_pShowLine, 1, 2, 1, 3);
    curveGrid->addWidget(m_pShowSymbol, 2, 0, 1, 2);
    curveGrid->addWidget(m_pErrorBars, 2, 2, 1, 3);
    const int lineIds[3] = {2473, 2474, 2475};
    const int symbolIds[3] = {2480, 2481, 2482};
    const int barIds[3] = {2476, 2477, 2478};
    const char* rows[3] = {"Line", "Symbol", "Error bars"};
    QLineEdit** rgb[3] = {m_pLineRGB, m_pSymbolRGB, m_pBarRGB};
    const int* ids[3] = {lineIds, symbolIds, barIds};
    const int sizeIds[3] = {2487, 2488, 2489};
    QLineEdit** sizes[3] = {&m_pLineSize, &m_pSymbolSize, &m_pBarSize};
    curveGrid->addWidget(new QLabel(QStringLiteral("R"), curves), 3, 1);
    curveGrid->addWidget(new QLabel(QStringLiteral("G"), curves), 3, 2);
    curveGrid->addWidget(new QLabel(QStringLiteral("B"), curves), 3, 3);
    curveGrid->addWidget(new QLabel(QStringLiteral("Size:"), curves), 3, 4);
    for (int r = 0; r < 3; ++r) {
        curveGrid->addWidget(new QLabel(QString::fromLatin1(rows[r]), curves), 4 + r, 0);
        for (int k = 0; k < 3; ++k) {
            rgb[r][k] = MakeEdit(curves, ids[r][k], 40);
            curveGrid->addWidget(rgb[r][k], 4 + r, 1 + k);
            connect(rgb[r][k], &QLineEdit::textEdited, this, &CPlotOptionsDlg::OnCurveEdit);
        }
        *sizes[r] = MakeEdit(curves, sizeIds[r], 40);
        curveGrid->addWidget(*sizes[r], 4 + r, 4);
        connect(*sizes[r], &QLineEdit::textEdited, this, &CPlotOptionsDlg::OnCurveEdit);
    }
    for (QCheckBox* c : {m_pShowCurve, m_pShowLine, m_pShowSymbol, m_pErrorBars})
        connect(c, &QCheckBox::toggled, this, &CPlotOptionsDlg::OnCurveSwitch);
    connect(m_pCurves, &QListWidget::currentRowChanged, this, &CPlotOptionsDlg::OnSelectCurve);
    right->addWidget(curves);

    auto* data = new QHBoxLayout;
    QPushButton* save = gyui::MakeButton(this, 2178, "Save data...");
    QPushButton* add = gyui::MakeButton(this, 2190, "Add data...");
    QPushButton* load = gyui::MakeButton(this, 2191, "Load data...");
    data->addWidget(save);
    data->addWidget(add);
    data->addWidget(load);
    right->addLayout(data);
    connect(save, &QPushButton::clicked, this, [this] { OnRequest(&m_values.m_bSaveData); });
    connect(add, &QPushButton::clicked, this, [this] { OnRequest(&m_values.m_bAddData); });
    connect(load, &QPushButton::clicked, this, [this] { OnRequest(&m_values.m_bLoadData); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addStretch();
    right->addWidget(buttons);
}

void CPlotOptionsDlg::OnInitDialog()
{
    m_bLoadingCurve = true;
    m_pCurves->clear();
    for (int c = 0; c < m_values.CurveCount(); ++c)
        m_pCurves->addItem(QStringLiteral("Curve: %1").arg(c + 1));
    m_bLoadingCurve = false;
    m_pSegmentation->setEnabled(m_values.m_bSegmentationInfoAvailable != 0);
    UpdateData(false);
    if (m_values.CurveCount() > 0)
        m_pCurves->setCurrentRow(std::clamp(m_values.m_nCurrentCurve, 0, m_values.CurveCount() - 1));
    ShowCurve(m_pCurves->currentRow());
}

int CPlotOptionsDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CPlotOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    gy::PlotOptionsValues& v = m_values;
    if (!bSaveAndValidate) {
        m_pOverPlot->setChecked(v.m_bOverPlot != 0);
        m_pHorizontal->setChecked(v.m_bHorizontalArrangement != 0);
        m_pSegmentation->setChecked(v.m_bSegmentationInfo != 0);
        m_pHorizontalLines->setChecked(v.m_bHorizontalLines != 0);
        m_pFontFactor->setText(Number(v.m_fFontSizeFactor));
        m_pLineThickness->setText(QString::number(v.m_nPlotLineThickness));
        m_pWidth->setText(QString::number(v.m_nWidth));
        m_pHeight->setText(QString::number(v.m_nHeight));
        m_pMin->setText(Number(v.m_fYMin));
        m_pMax->setText(Number(v.m_fYMax));
        m_pLock->setChecked(v.m_bLockYRange != 0);
        m_pShowTitle->setChecked(v.m_bShowTitle != 0);
        m_pTitle->setText(QString::fromStdString(v.m_strTitle));
        m_pTitleFactor->setText(Number(v.m_fTitleFontSizeFactor));
        m_pShowX->setChecked(v.m_bShowXAxisLabel != 0);
        m_pShowY->setChecked(v.m_bShowYAxisLabel != 0);
        m_pXLabel->setText(QString::fromStdString(v.m_strXAxisLabel));
        m_pYLabel->setText(QString::fromStdString(v.m_strYAxisLabel));
        m_pAxesFactor->setText(Number(v.m_fAxesFontSizeFactor));
        m_pXTicks->setText(QString::number(v.m_nXTickSeparation));
        m_pYTicks->setText(QString::number(v.m_nYTickSeparation));
        return true;
    }
    gy::PlotOptionsValues next = v;
    const bool ok = gyui::ExchangeFloat(m_pFontFactor, next.m_fFontSizeFactor) &&
                    gyui::ExchangeInt(m_pLineThickness, next.m_nPlotLineThickness) &&
                    gyui::ExchangeInt(m_pWidth, next.m_nWidth) && gyui::ExchangeInt(m_pHeight, next.m_nHeight) &&
                    gyui::ExchangeFloat(m_pMin, next.m_fYMin) && gyui::ExchangeFloat(m_pMax, next.m_fYMax) &&
                    gyui::ExchangeFloat(m_pTitleFactor, next.m_fTitleFontSizeFactor) &&
                    gyui::ExchangeFloat(m_pAxesFactor, next.m_fAxesFontSizeFactor) &&
                    gyui::ExchangeInt(m_pXTicks, next.m_nXTickSeparation) &&
                    gyui::ExchangeInt(m_pYTicks, next.m_nYTickSeparation);
    if (!ok)
        return false;
    next.m_bOverPlot = m_pOverPlot->isChecked();
    next.m_bHorizontalArrangement = m_pHorizontal->isChecked();
    next.m_bSegmentationInfo = m_pSegmentation->isChecked();
    next.m_bHorizontalLines = m_pHorizontalLines->isChecked();
    next.m_bLockYRange = m_pLock->isChecked();
    next.m_bShowTitle = m_pShowTitle->isChecked();
    next.m_strTitle = m_pTitle->text().toStdString();
    next.m_bShowXAxisLabel = m_pShowX->isChecked();
    next.m_bShowYAxisLabel = m_pShowY->isChecked();
    next.m_strXAxisLabel = m_pXLabel->text().toStdString();
    next.m_strYAxisLabel = m_pYLabel->text().toStdString();
    next.m_nCurrentCurve = std::max(0, m_pCurves->currentRow());
    v = next;
    return true;
}

void CPlotOptionsDlg::accept()
{
    if (UpdateData(true))
        QDialog::accept();
}

void CPlotOptionsDlg::OnRequest(int* flag)
{
    *flag = 1;
    accept();
    if (result() != QDialog::Accepted)
        *flag = 0;
}

void CPlotOptionsDlg::OnSelectCurve(int curve)
{
    if (m_bLoadingCurve)
        return;
    m_values.m_nCurrentCurve = std::max(0, curve);
    ShowCurve(curve);
}

void CPlotOptionsDlg::ShowCurve(int curve)
{
    const bool valid = curve >= 0 && curve < m_values.CurveCount();
    m_bLoadingCurve = true;
    const auto i = static_cast<std::size_t>(std::max(0, curve));
    m_pShowCurve->setChecked(valid && m_values.m_abShowCurve[i]);
    m_pShowLine->setChecked(valid && m_values.m_abShowLine[i]);
    m_pShowSymbol->setChecked(valid && m_values.m_abShowSymbol[i]);
    m_pErrorBars->setChecked(valid && m_values.m_abShowErrorBars[i]);
    for (int k = 0; k < 3; ++k) {
        m_pLineRGB[k]->setText(valid ? QString::number(m_values.m_anLineRGB[3 * i + k]) : QString());
        m_pSymbolRGB[k]->setText(valid ? QString::number(m_values.m_anSymbolRGB[3 * i + k]) : QString());
        m_pBarRGB[k]->setText(valid ? QString::number(m_values.m_anBarRGB[3 * i + k]) : QString());
    }
    m_pLineSize->setText(valid ? QString::number(m_values.m_anLineThickness[i]) : QString());
    m_pSymbolSize->setText(valid ? QString::number(m_values.m_anSymbolSize[i]) : QString());
    m_pBarSize->setText(valid ? QString::number(m_values.m_anBarThickness[i]) : QString());
    m_bLoadingCurve = false;
}

void CPlotOptionsDlg::OnCurveSwitch()
{
    const int curve = m_pCurves->currentRow();
    if (m_bLoadingCurve || curve < 0 || curve >= m_values.CurveCount())
        return;
    const auto i = static_cast<std::size_t>(curve);
    m_values.m_abShowCurve[i] = m_pShowCurve->isChecked();
    m_values.m_abShowLine[i] = m_pShowLine->isChecked();
    m_values.m_abShowSymbol[i] = m_pShowSymbol->isChecked();
    m_values.m_abShowErrorBars[i] = m_pErrorBars->isChecked();
}

void CPlotOptionsDlg::OnCurveEdit()
{
    const int curve = m_pCurves->currentRow();
    if (m_bLoadingCurve || curve < 0 || curve >= m_values.CurveCount())
        return;
    const auto i = static_cast<std::size_t>(curve);
    auto byte = [](const QLineEdit* e) { return gy::PlotOptionsByte(e->text().toStdString()); };
    for (int k = 0; k < 3; ++k) {
        m_values.m_anLineRGB[3 * i + k] = byte(m_pLineRGB[k]);
        m_values.m_anSymbolRGB[3 * i + k] = byte(m_pSymbolRGB[k]);
        m_values.m_anBarRGB[3 * i + k] = byte(m_pBarRGB[k]);
    }
    m_values.m_anLineThickness[i] = byte(m_pLineSize);
    m_values.m_anSymbolSize[i] = byte(m_pSymbolSize);
    m_values.m_anBarThickness[i] = byte(m_pBarSize);
}

#include "moc_PlotOptionsDlg.cpp"
