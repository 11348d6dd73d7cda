#include "preprocessing/protocols/ProtocolPlotDlg.h"

#include "app/DialogControls.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "preprocessing/protocols/ProtocolNumberEdit.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "resources/CommandIds.h"
#include "view2d/plots/DocumentPlotProtocol.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

CProtocolPlotDlg::CProtocolPlotDlg(CStimulationProtocolDlg& protocolWindow, int volumes)
    : CResizableDialog(297, &protocolWindow), m_protocolWindow(protocolWindow)
{
    setWindowTitle(QStringLiteral("Time Course Plot for Stimulation Protocol Definition"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 360);
    m_nSegmentSize = g_nSegmentSize;
    m_nSegmentOffset = g_nSegmentOffset;

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("147"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load reference time course..."));
    load->setObjectName(QString::number(ID_FILE_LOAD_REFERENCE_TIME_COURSE));
    load->setStatusTip(QStringLiteral("Load reference time course"));
    QAction* save = file->addAction(QStringLiteral("&Save reference time course..."));
    save->setObjectName(QString::number(ID_FILE_SAVE_REFERENCE_TIME_COURSE));
    save->setStatusTip(QStringLiteral("Save reference time course"));
    connect(load, &QAction::triggered, this, [this] { OnLoadReference(); });
    connect(save, &QAction::triggered, this, [this] { OnSaveReference(); });
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);

    m_plot.setParent(this);
    m_plot.setObjectName(QStringLiteral("2294"));
    m_plot.SetHost(this);
    m_plot.m_nPlotKind = 7;
    m_plot.m_nTimePoints = volumes;
    m_plot.m_pReference = gy::EmptyReference(volumes);
    m_plot.setGeometry(8, menuHeight + 6, width() - 16, height() - menuHeight - 92);

    const int y = height() - 76;
    auto* group = new QGroupBox(QStringLiteral("Time course segmentation"), this);
    group->setObjectName(QStringLiteral("2406"));
    group->setGeometry(8, y, 380, 66);
    QLabel* sizeLabel = gyui::MakeLabel(this, QStringLiteral("Size:"));
    sizeLabel->setGeometry(20, y + 28, 36, 24);
    m_pSize = new CProtocolNumberEdit(this, 2289, 1, 10000);
    m_pSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pSize->setGeometry(58, y + 28, 60, 24);
    QLabel* offsetLabel = gyui::MakeLabel(this, QStringLiteral("Offset:"));
    offsetLabel->setGeometry(132, y + 28, 48, 24);
    m_pOffset = new CProtocolNumberEdit(this, 2290, -10000, 10000);
    m_pOffset->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pOffset->setGeometry(182, y + 28, 60, 24);
    m_pUseProtocol = gyui::MakeCheck(this, 2291, QStringLiteral("Use protocol"));
    m_pUseProtocol->setGeometry(258, y + 28, 120, 24);
    // The protocol's intervals show or go at once.
    connect(m_pUseProtocol, &QCheckBox::clicked, this, [this] { OnRedraw(); });

    QPushButton* clear = gyui::MakeButton(this, 2292, QStringLiteral("C&lear"));
    QPushButton* redraw = gyui::MakeButton(this, 2293, QStringLiteral("&Redraw"));
    QPushButton* quit = gyui::MakeButton(this, 2, QStringLiteral("&Quit"));
    redraw->setDefault(true);
    clear->setGeometry(width() - 232, y + 26, 70, 28);
    redraw->setGeometry(width() - 156, y + 26, 70, 28);
    quit->setGeometry(width() - 80, y + 26, 70, 28);
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(redraw, &QPushButton::clicked, this, [this] { OnRedraw(); });
    connect(quit, &QPushButton::clicked, this, [this] { close(); });

    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &CProtocolPlotDlg::OnTimer);

    CResizableDialog::OnInitDialog();
    AddControl(menuBar, TOP_LEFT, TOP_RIGHT);
    AddControl(&m_plot, TOP_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(clear), static_cast<QWidget*>(redraw), static_cast<QWidget*>(quit)})
        AddControl(w, BOTTOM_RIGHT, BOTTOM_RIGHT);
    AddControl(group, BOTTOM_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(sizeLabel), static_cast<QWidget*>(m_pSize),
                       static_cast<QWidget*>(offsetLabel), static_cast<QWidget*>(m_pOffset),
                       static_cast<QWidget*>(m_pUseProtocol)})
        AddControl(w, BOTTOM_LEFT, BOTTOM_LEFT);
    UpdateHostData(false);
}

CProtocolPlotDlg::~CProtocolPlotDlg() = default;

CGyroluxDoc* CProtocolPlotDlg::Document() const
{
    return m_protocolWindow.Document();
}

const gy::PlotProtocol& CProtocolPlotDlg::Protocol() const
{
    const CGyroluxDoc* doc = Document();
    m_protocol = doc ? gy::MakePlotProtocol(*doc, doc->m_fTR) : gy::PlotProtocol{};
    return m_protocol;
}

void CProtocolPlotDlg::UpdateHostData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_pSize->Value(m_nSegmentSize);
        m_pOffset->Value(m_nSegmentOffset);
        m_bUseProtocol = m_pUseProtocol->isChecked() ? 1 : 0;
        return;
    }
    m_pSize->SetValueQuietly(m_nSegmentSize);
    m_pOffset->SetValueQuietly(m_nSegmentOffset);
    gyui::SetCheckQuietly(m_pUseProtocol, m_bUseProtocol != 0);
}

void CProtocolPlotDlg::OnRedraw()
{
    UpdateHostData(true);
    g_nSegmentSize = m_nSegmentSize;
    g_nSegmentOffset = m_nSegmentOffset;
    ++m_nRedraws;
    m_plot.update();
    update();
}

void CProtocolPlotDlg::OnClear()
{
    std::fill(m_plot.m_pReference.begin(), m_plot.m_pReference.end(), std::nullopt);
    OnRedraw();
}

bool CProtocolPlotDlg::LoadReference(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    return doc && LoadRTCIntoReferenceHost(*doc, path, *this);
}

bool CProtocolPlotDlg::SaveReference(const std::string& path)
{
    CGyroluxDoc* doc = Document();
    return doc && SaveRTCFromReferenceHost(*doc, path, *this);
}

void CProtocolPlotDlg::OnLoadReference()
{
    std::string path;
    if (AskRTCPath(true, path, this))
        LoadReference(path);
}

void CProtocolPlotDlg::OnSaveReference()
{
    std::string path;
    if (AskRTCPath(false, path, this))
        SaveReference(path);
}

void CProtocolPlotDlg::resizeEvent(QResizeEvent* event)
{
    CResizableDialog::resizeEvent(event);
    // One redraw half a second after a burst of size changes began.
    if (m_bInitDone && isVisible() && !m_bTimerPending) {
        m_bTimerPending = true;
        m_pTimer->start(500);
    }
}

void CProtocolPlotDlg::OnTimer()
{
    OnRedraw();
    m_pTimer->stop();
    m_bTimerPending = false;
}
