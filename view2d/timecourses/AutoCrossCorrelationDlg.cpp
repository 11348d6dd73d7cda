#include "view2d/timecourses/AutoCrossCorrelationDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "view2d/plots/PlotLayout.h"
#include "view2d/timecourses/ROITimeCourseFiles.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CAutoCrossCorrelationDlg::CAutoCrossCorrelationDlg(QWidget* pParent) : QDialog(pParent), m_plot(this)
{
    setObjectName(QStringLiteral("138"));
    setWindowTitle(QStringLiteral("Auto/Cross correlation function"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    m_plot.setObjectName(QStringLiteral("1172"));
    m_plot.m_nPlotKind = 3;
    m_plot.SetHost(this);
    m_plot.setMinimumSize(300, 160);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_plot, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(gyui::MakeLabel(this, QStringLiteral("Lag:")));
    m_pLag = gyui::MakeEdit(this, 1254);
    row->addWidget(m_pLag);
    auto* group = new QGroupBox(QStringLiteral("Show ACF/CCF"), this);
    auto* radios = new QHBoxLayout(group);
    const char* captions[3] = {"ACF-1", "ACF-2", "CCF"};
    for (int i = 0; i < 3; ++i) {
        m_pFunction[i] = new QRadioButton(QString::fromLatin1(captions[i]), group);
        m_pFunction[i]->setObjectName(QStringLiteral("m_nFunction_%1").arg(i));
        radios->addWidget(m_pFunction[i]);
    }
    row->addWidget(group, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    QPushButton* apply = gyui::MakeButton(this, 1, QStringLiteral("&Apply"));
    apply->setDefault(true);
    QPushButton* load = gyui::MakeButton(this, 0, QStringLiteral("&Load..."));
    load->setObjectName(QStringLiteral("OnLoad"));
    QPushButton* save = gyui::MakeButton(this, 0, QStringLiteral("&Save..."));
    save->setObjectName(QStringLiteral("OnSave"));
    QPushButton* quit = gyui::MakeButton(this, 2, QStringLiteral("&Quit"));
    buttons->addWidget(apply);
    buttons->addWidget(load);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(quit, &QPushButton::clicked, this, [this] { close(); });
    UpdateData(false);
}

void CAutoCrossCorrelationDlg::SetCourses(const std::vector<float>& first)
{
    const int n = static_cast<int>(first.size());
    m_plot.m_nTimePoints = n;
    m_plot.m_pFirstSeries = first;
    m_plot.m_pSecondSeries.assign(first.size(), 0.0f);
    m_plot.m_pCorrelogram.clear();
    m_nLag = n / 4;
    UpdateData(false);
}

bool CAutoCrossCorrelationDlg::Create(QWidget* pParent)
{
    if (pParent != parentWidget())
        setParent(pParent, windowFlags() | Qt::Dialog);
    setAttribute(Qt::WA_DeleteOnClose);
    UpdateData(false);
    resize(460, 320);
    show();
    return true;
}

bool CAutoCrossCorrelationDlg::UpdateData(bool save, bool report)
{
    if (!save) {
        gyui::SetEditTextQuietly(m_pLag, std::to_string(m_nLag));
        for (int i = 0; i < 3; ++i)
            m_pFunction[i]->setChecked(i == m_nFunction);
        return true;
    }
    int lag = m_nLag;
    if (!(report ? gyui::ExchangeInt(m_pLag, lag) : gyui::ReadEditInt(m_pLag, lag)))
        return false;
    if (lag < 0) {
        if (report)
            GyMessageBox("Please enter a non-negative integer.");
        return false;
    }
    m_nLag = lag;
    for (int i = 0; i < 3; ++i)
        if (m_pFunction[i]->isChecked())
            m_nFunction = i;
    return true;
}

void CAutoCrossCorrelationDlg::OnApply()
{
    UpdateData(true);
    m_plot.update();
}

int CAutoCrossCorrelationDlg::MaxLag() const
{
    return gy::CorrelogramMaxLag(m_nLag, m_plot.m_nTimePoints);
}

std::vector<float> CAutoCrossCorrelationDlg::Function() const
{
    // The values the kind-3 painter computes from the same settings.
    const int n = m_plot.m_nTimePoints;
    if (n < 1 || m_plot.m_pFirstSeries.size() < static_cast<std::size_t>(n) ||
        m_plot.m_pSecondSeries.size() < static_cast<std::size_t>(n))
        return {};
    const float* a = m_nFunction == 1 ? m_plot.m_pSecondSeries.data() : m_plot.m_pFirstSeries.data();
    const float* b = m_nFunction == 0 ? m_plot.m_pFirstSeries.data() : m_plot.m_pSecondSeries.data();
    return gy::ComputeCorrelogram(a, b, n, MaxLag());
}

bool CAutoCrossCorrelationDlg::LoadSecondCourse(const std::string& path)
{
    std::vector<float> course;
    std::string message;
    if (!gy::ReadCorrelogramSecondCourse(path, m_plot.m_nTimePoints, course, message)) {
        GyMessageBox(message);
        return false;
    }
    m_plot.m_pSecondSeries = std::move(course);
    return true;
}

bool CAutoCrossCorrelationDlg::SaveFunction(const std::string& path)
{
    const std::string text = gy::FormatCorrelogramAsc(Function(), MaxLag());
    std::string error;
    if (!WriteFileReplacing(path, text, error)) {
        GyMessageBox(gy::kROIAscOpenError);
        return false;
    }
    return true;
}

void CAutoCrossCorrelationDlg::OnLoad()
{
    CFileDialogEx dlg(true, "rtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "ROI time course (*.rtc)|*.rtc|All files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    LoadSecondCourse(dlg.GetPathName());
}

void CAutoCrossCorrelationDlg::OnSave()
{
    if (!UpdateData(true))
        return;
    CFileDialogEx dlg(false, "asc", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "ACF/CCF result (*.asc)|*.asc||",
                      this);
    if (dlg.DoModal() != IDOK)
        return;
    SaveFunction(dlg.GetPathName());
}

#include "moc_AutoCrossCorrelationDlg.cpp"
