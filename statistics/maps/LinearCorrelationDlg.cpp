/*
 * Lets the user build a reference time course in a plot and hands it on when GO is accepted. The
 * constructor lays out the controls and fills them from m_values; the handlers read them back
 * through UpdateData(true) and then work on the plot's reference, which is the working copy until
 * OnGo copies it into m_values. Segmentation and the response's delta, tau and shift live in
 * program-wide variables and so outlast the dialog, while the TR belongs to the document. Window
 * resizes are answered by a deferred redraw, which is stopped when the dialog closes.
 */
#include "statistics/maps/LinearCorrelationDlg.h"

#include "app/DialogControls.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "resources/CommandIds.h"
#include "statistics/designs/GLMOptionsDlg.h"
#include "statistics/designs/HemodynamicResponse.h"
#include "statistics/maps/ProtocolWindowAccess.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

CLinearCorrelationDlg::CLinearCorrelationDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent)
    : CResizableDialog(146, pParent), m_doc(doc), m_link(doc)
{
    m_values.nSegmentSize = g_nSegmentSize;
    m_values.nSegmentOffset = g_nSegmentOffset;
    // The protocol starts switched on only if the document has conditions to show.
    m_values.bUseProtocol = doc.m_nConditions > 0 ? 1 : 0;
    m_values.bRankOrder = doc.m_bRankOrder;
    m_values.nIntensityThreshold = doc.m_nIntensityThreshold;
    setWindowTitle(m_values.bRankOrder ? QStringLiteral(" Nonparametric Rank-Correlation")
                                       : QStringLiteral(" Linear Correlation"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Set before any control is placed, because the positions below are computed from width() and
    // height(). At a height of 420 the lower controls start from y = 334.
    resize(720, 420);

    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load reference time course..."));
    load->setObjectName(QString::number(ID_FILE_LOAD_REFERENCE_TIME_COURSE));
    QAction* save = file->addAction(QStringLiteral("&Save reference time course..."));
    save->setObjectName(QString::number(ID_FILE_SAVE_REFERENCE_TIME_COURSE));
    // The document's .rtc commands act on its open correlation dialog.
    connect(load, &QAction::triggered, this, [this] { OnLoadRTC(m_doc); });
    connect(save, &QAction::triggered, this, [this] { OnSaveRTC(m_doc); });
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);

    m_plot.setParent(this);
    m_plot.setObjectName(QStringLiteral("1238"));
    m_plot.SetHost(this);
    m_plot.m_nPlotKind = 4;
    m_plot.m_nTimePoints = timePoints;
    m_plot.m_pReference = gy::EmptyReference(timePoints);
    // The plot ends at height() - 94, which leaves 8 pixels above the group boxes that start at
    // height() - 86.
    m_plot.setGeometry(8, menuHeight + 6, width() - 16, height() - menuHeight - 100);

    const int y = height() - 86;
    auto* segmentation = new QGroupBox(QStringLiteral("Time course segmentation"), this);
    segmentation->setGeometry(8, y, 200, 76);
    QLabel* sizeLabel = gyui::MakeLabel(this, QStringLiteral("Size:"));
    sizeLabel->setGeometry(18, y + 22, 50, 22);
    m_pSize = gyui::MakeEdit(this, 1240);
    m_pSize->setGeometry(70, y + 22, 60, 22);
    QLabel* offsetLabel = gyui::MakeLabel(this, QStringLiteral("Offset:"));
    offsetLabel->setGeometry(18, y + 48, 50, 22);
    m_pOffset = gyui::MakeEdit(this, 1423);
    m_pOffset->setGeometry(70, y + 48, 60, 22);
    m_pUseProtocol = gyui::MakeCheck(this, 1082, QStringLiteral("Use protocol"));
    m_pUseProtocol->setGeometry(216, y + 10, 110, 22);
    connect(m_pUseProtocol, &QCheckBox::clicked, this, [this] { OnUseProtocol(); });

    auto* cross = new QGroupBox(QStringLiteral("Cross corr. maps"), this);
    cross->setGeometry(216, y + 30, 220, 46);
    m_pLagSearch = gyui::MakeCheck(this, 1341, QStringLiteral("Enable"));
    m_pLagSearch->setGeometry(226, y + 50, 70, 22);
    QLabel* lagsLabel = gyui::MakeLabel(this, QStringLiteral("Nr of lags:"));
    lagsLabel->setGeometry(300, y + 50, 70, 22);
    m_pLags = gyui::MakeEdit(this, 1342);
    m_pLags->setGeometry(372, y + 50, 50, 22);

    QPushButton* hrf = gyui::MakeButton(this, 2140, QStringLiteral("Hemodynamic RF"));
    QPushButton* protocol = gyui::MakeButton(this, 1253, QStringLiteral("&Protocol"));
    QPushButton* clear = gyui::MakeButton(this, 1251, QStringLiteral("C&lear"));
    QPushButton* options = gyui::MakeButton(this, 1841, QStringLiteral("&Options"));
    QPushButton* redraw = gyui::MakeButton(this, 1198, QStringLiteral("&Redraw"));
    QPushButton* go = gyui::MakeButton(this, 1, QStringLiteral("&GO"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("&Cancel"));
    // As the default button, Redraw answers the Enter key in an edit field, so that typing a
    // number and confirming it does not start the computation.
    redraw->setDefault(true);
    // At a width of 720 the buttons start at 452, 16 pixels right of the lag group's edge at 436,
    // and the last one ends at 714.
    const int bx = width() - 268;
    hrf->setGeometry(bx, y + 6, 120, 26);
    protocol->setGeometry(bx + 126, y + 6, 64, 26);
    clear->setGeometry(bx + 196, y + 6, 64, 26);
    options->setGeometry(bx, y + 40, 56, 26);
    redraw->setGeometry(bx + 62, y + 40, 64, 26);
    go->setGeometry(bx + 132, y + 40, 60, 26);
    cancel->setGeometry(bx + 198, y + 40, 64, 26);
    connect(hrf, &QPushButton::clicked, this, [this] { OnHemodynamicRF(); });
    connect(protocol, &QPushButton::clicked, this, [this] { OnProtocol(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(redraw, &QPushButton::clicked, this, [this] { OnRedraw(); });
    connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    // Made here because resizeEvent uses it without a null check once the dialog is initialised
    // and visible.
    m_pRedraw = std::make_unique<gy::DeferredRedraw>(this, [this] { OnRedraw(); });

    CResizableDialog::OnInitDialog();
    // The menu bar follows the width and the plot follows both corners, so the plot takes up the
    // extra room. The buttons keep to the lower right corner and the fields to the lower left,
    // each at its fixed size.
    AddControl(menuBar, TOP_LEFT, TOP_RIGHT);
    AddControl(&m_plot, TOP_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(hrf), static_cast<QWidget*>(protocol), static_cast<QWidget*>(clear),
                       static_cast<QWidget*>(options), static_cast<QWidget*>(redraw), static_cast<QWidget*>(go),
                       static_cast<QWidget*>(cancel)})
        AddControl(w, BOTTOM_RIGHT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(segmentation), static_cast<QWidget*>(sizeLabel),
                       static_cast<QWidget*>(m_pSize), static_cast<QWidget*>(offsetLabel),
                       static_cast<QWidget*>(m_pOffset), static_cast<QWidget*>(m_pUseProtocol),
                       static_cast<QWidget*>(cross), static_cast<QWidget*>(m_pLagSearch),
                       static_cast<QWidget*>(lagsLabel), static_cast<QWidget*>(m_pLags)})
        AddControl(w, BOTTOM_LEFT, BOTTOM_LEFT);
    UpdateData(false);
}

CLinearCorrelationDlg::~CLinearCorrelationDlg() = default;

const gy::PlotProtocol& CLinearCorrelationDlg::Protocol() const
{
    return m_link.Protocol();
}

gy::IPlotProtocolWindow* CLinearCorrelationDlg::ProtocolWindow()
{
    return m_link.Window();
}

bool CLinearCorrelationDlg::UpdateData(bool bSaveAndValidate, bool bReport)
{
    if (bSaveAndValidate) {
        // The boxes first: a refused number does not hold them back.
        m_values.bLagSearch = m_pLagSearch->isChecked() ? 1 : 0;
        m_values.bUseProtocol = m_pUseProtocol->isChecked() ? 1 : 0;
        return gyui::ExchangeNumbers({{m_pSize, &m_values.nSegmentSize},
                                      {m_pOffset, &m_values.nSegmentOffset},
                                      {m_pLags, &m_values.nLags}},
                                     bReport);
    }
    gyui::SetEditTextQuietly(m_pSize, std::to_string(m_values.nSegmentSize));
    gyui::SetEditTextQuietly(m_pOffset, std::to_string(m_values.nSegmentOffset));
    gyui::SetEditTextQuietly(m_pLags, std::to_string(m_values.nLags));
    gyui::SetCheckQuietly(m_pLagSearch, m_values.bLagSearch != 0);
    gyui::SetCheckQuietly(m_pUseProtocol, m_values.bUseProtocol != 0);
    return true;
}

int CLinearCorrelationDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CLinearCorrelationDlg::OnRedraw()
{
    // The program-wide segmentation takes the numbers only when every field could be read; the
    // plot is repainted in either case.
    if (UpdateData(true)) {
        g_nSegmentSize = m_values.nSegmentSize;
        g_nSegmentOffset = m_values.nSegmentOffset;
    }
    ++m_nRedraws;
    m_plot.update();
    update();
}

void CLinearCorrelationDlg::OnClear()
{
    // Only the values go: the vector keeps one entry per volume, as the plot and the .rtc transfer
    // expect a course of m_nTimePoints entries.
    std::fill(m_plot.m_pReference.begin(), m_plot.m_pReference.end(), std::nullopt);
    // At resolution 2, which OnHemodynamicRF passes on as milliseconds, the drawn events go too;
    // otherwise the next Hemodynamic RF would receive them again.
    if (m_doc.m_nProtocolResolution == 2)
        m_plot.m_aEvents.clear();
    m_values.bMsecReferenceMade = 0;
    OnRedraw();
}

void CLinearCorrelationDlg::OnProtocol()
{
    m_link.Open(*this);
}

void CLinearCorrelationDlg::OnUseProtocol()
{
    // The result can be ignored, because UpdateData stores the check boxes before it reads the
    // numbers: the plot sees the new protocol state even when a field is refused.
    UpdateData(true);
    m_plot.update();
}

gy::GlmOptionsValues CLinearCorrelationDlg::OptionsValues() const
{
    gy::GlmOptionsValues v;
    v.nHRFShift = g_nHRFShift;
    v.nIntensityThreshold = m_values.nIntensityThreshold;
    v.fDelta = g_fHRFDelta;
    v.fTau = g_fHRFTau;
    v.bModelFunction = m_values.bModelFunction;
    v.bShiftFunction = m_values.bShiftFunction;
    v.fTR = m_doc.m_fTR;
    return v;
}

// The counterpart of OptionsValues: a field filled there but not returned here would lose the
// user's edit. The response settings and the TR take effect at once and stay changed if the
// correlation dialog is cancelled later. The intensity threshold waits in m_values and reaches the
// document only through RunCorrelationMaps after GO.
void CLinearCorrelationDlg::ApplyOptions(const gy::GlmOptionsValues& v)
{
    g_nHRFShift = v.nHRFShift;
    m_values.nIntensityThreshold = v.nIntensityThreshold;
    g_fHRFDelta = v.fDelta;
    g_fHRFTau = v.fTau;
    m_values.bModelFunction = v.bModelFunction;
    m_values.bShiftFunction = v.bShiftFunction;
    m_doc.m_fTR = v.fTR;
}

void CLinearCorrelationDlg::OnOptions()
{
    if (!UpdateData(true))
        return;
    CGLMOptionsDlg dlg(m_doc, nullptr, this);
    dlg.m_values = OptionsValues();
    if (dlg.DoModal() == IDOK)
        ApplyOptions(dlg.m_values);
}

void CLinearCorrelationDlg::OnHemodynamicRF()
{
    // A refused number ends the handler before the program-wide segmentation or the reference is
    // changed.
    if (!UpdateData(true))
        return;
    g_nSegmentSize = m_values.nSegmentSize;
    g_nSegmentOffset = m_values.nSegmentOffset;
    // Cleared first, so that the flag cannot survive from an earlier run when
    // ApplyHemodynamicReference returns false.
    m_values.bMsecReferenceMade = 0;
    gy::HemodynamicReferenceInput in;
    in.milliseconds = m_doc.m_nProtocolResolution == 2;
    in.model = m_values.bModelFunction != 0;
    in.shift = m_values.bShiftFunction != 0;
    in.TR = m_doc.m_fTR;
    in.deltaSeconds = g_fHRFDelta;
    in.tauSeconds = g_fHRFTau;
    in.shiftVolumes = g_nHRFShift;
    // The plot's list may hold events of other rows as well; only those on the reference row
    // describe the reference and are passed on.
    for (const gy::PlotEvent& e : m_plot.m_aEvents)
        if (e.nRow == gy::kPlotEventReferenceRow)
            in.events.push_back({e.nStart, e.nEnd, e.nValue});
    // The plot's reference is both input and output, so applying the response again starts from
    // the result of the previous run, not from the course first drawn.
    if (gy::ApplyHemodynamicReference(m_plot.m_pReference, in))
        m_values.bMsecReferenceMade = 1;
    m_plot.update();
    update();
}

void CLinearCorrelationDlg::OnGo()
{
    if (!UpdateData(true))
        return;
    // Copied before the check, since Validate reads m_values.reference. After a refusal the dialog
    // stays open and the plot keeps its course for further editing.
    m_values.reference = m_plot.m_pReference;
    std::string message;
    if (!m_values.Validate(message)) {
        GyErrorBox(message);
        return;
    }
    accept();
}

void CLinearCorrelationDlg::showEvent(QShowEvent* event)
{
    CResizableDialog::showEvent(event);
    // The reopen flag is read here and not in the constructor, because the command sets it between
    // construction and DoModal.
    m_link.Shown(*this, m_values.bReopenProtocolWindow != 0);
}

// GO, Cancel and the Escape key all end here, since accept() and reject() call done(). The
// protocol link is told while the dialog is still up, and the pending redraw is stopped so that it
// does not fire on a closed dialog.
void CLinearCorrelationDlg::done(int result)
{
    m_link.Closing(*this);
    m_pRedraw->Stop();
    CResizableDialog::done(result);
}

void CLinearCorrelationDlg::resizeEvent(QResizeEvent* event)
{
    CResizableDialog::resizeEvent(event);
    // Resizes during construction, such as the one to 720 x 420, come before m_pRedraw exists and
    // must not reach it.
    if (m_bInitDone && isVisible())
        m_pRedraw->Resized();
}
