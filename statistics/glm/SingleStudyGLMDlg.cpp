/*
 * Lets the user build the predictors of one study's GLM in a modal dialog and, on GO, computes the
 * model from them. The plot control holds the predictor table itself: handlers read the controls
 * with UpdateData(true), take a copy with Predictors(), change it, store it with SetPredictors()
 * and usually end in OnRedraw(). Segment and HRF settings are kept in globals, the TR and the
 * cortex mask in the document, the rest in m_values. The command at the end registers the dialog
 * with the document while it is open, then copies the accepted table into the document's design.
 */
#include "statistics/glm/SingleStudyGLMDlg.h"

#include "app/DialogControls.h"
#include "app/TextInfosDlg.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "resources/CommandIds.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/maps/MapComputation.h"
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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

// Seeds m_values from the globals and the document, builds and anchors the controls, then installs
// the starting table. The controls are filled last, by the closing UpdateData(false), once all of
// them exist.
CSingleStudyGLMDlg::CSingleStudyGLMDlg(CGyroluxDoc& doc, int timePoints, QWidget* pParent)
    : CResizableDialog(235, pParent), m_doc(doc), m_link(doc)
{
    m_values.nSegmentSize = g_nSegmentSize;
    m_values.nSegmentOffset = g_nSegmentOffset;
    m_values.bUseProtocol = doc.m_nConditions > 0 ? 1 : 0;
    m_values.nIntensityThreshold = doc.m_nIntensityThreshold;
    setWindowTitle(QStringLiteral(" Single Study General Linear Model"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(780, 500);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("379"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load design matrix..."));
    load->setObjectName(QString::number(ID_FILE_LOAD_DESIGN_MATRIX));
    QAction* save = file->addAction(QStringLiteral("&Save design matrix..."));
    save->setObjectName(QString::number(ID_FILE_SAVE_DESIGN_MATRIX));
    // The document's .rtc commands act on its open GLM dialog.
    connect(load, &QAction::triggered, this, [this] { OnLoadRTC(m_doc); });
    connect(save, &QAction::triggered, this, [this] { OnSaveRTC(m_doc); });
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);

    m_plot.setParent(this);
    m_plot.setObjectName(gyui::IdName(IDC_GLM_PLOT));
    m_plot.SetHost(this);
    m_plot.m_nPlotKind = 5;
    // Kept from going negative because Predictors() converts it to an unsigned row length.
    m_plot.m_nTimePoints = std::max(0, timePoints);
    m_plot.setGeometry(8, menuHeight + 6, width() - 16, height() - menuHeight - 140);

    const int y = height() - 126;
    auto* segmentation = new QGroupBox(QStringLiteral("Time course segmentation"), this);
    segmentation->setGeometry(8, y, 180, 116);
    QLabel* sizeLabel = gyui::MakeLabel(this, QStringLiteral("Size:"));
    sizeLabel->setGeometry(18, y + 22, 50, 22);
    m_pSize = gyui::MakeEdit(this, IDC_GLM_SIZE);
    m_pSize->setGeometry(70, y + 22, 60, 22);
    QLabel* offsetLabel = gyui::MakeLabel(this, QStringLiteral("Offset:"));
    offsetLabel->setGeometry(18, y + 50, 50, 22);
    m_pOffset = gyui::MakeEdit(this, IDC_GLM_OFFSET);
    m_pOffset->setGeometry(70, y + 50, 60, 22);
    m_pUseProtocol = gyui::MakeCheck(this, IDC_GLM_USE_PROTOCOL, QStringLiteral("Use protocol"));
    m_pUseProtocol->setGeometry(18, y + 80, 120, 22);

    auto* predictors = new QGroupBox(QStringLiteral("Predictors"), this);
    predictors->setGeometry(196, y, 340, 116);
    m_pPredictor = new QSpinBox(this);
    m_pPredictor->setObjectName(gyui::IdName(IDC_GLM_PREDICTOR));
    // A fixed wide range: the handlers clamp the number to the predictors that exist instead of
    // adjusting the maximum with each change.
    m_pPredictor->setRange(1, 32000);
    m_pPredictor->setGeometry(206, y + 22, 64, 22);
    m_pCount = gyui::MakeLabel(this, QStringLiteral("/1"));
    m_pCount->setObjectName(gyui::IdName(IDC_GLM_COUNT));
    m_pCount->setGeometry(274, y + 22, 50, 22);
    m_pShowAll = gyui::MakeCheck(this, IDC_GLM_SHOW_ALL, QStringLiteral("&Show all"));
    m_pShowAll->setGeometry(330, y + 22, 90, 22);
    QLabel* nameLabel = gyui::MakeLabel(this, QStringLiteral("Name:"));
    nameLabel->setGeometry(206, y + 52, 44, 22);
    m_pName = gyui::MakeEdit(this, IDC_GLM_NAME);
    // The name widens with the dialog.
    m_pName->setMinimumWidth(0);
    m_pName->setMaximumWidth(QWIDGETSIZE_MAX);
    m_pName->setGeometry(252, y + 52, 274, 22);
    QPushButton* hrf = gyui::MakeButton(this, IDC_GLM_HRF, QStringLiteral("HRF"));
    hrf->setGeometry(206, y + 82, 60, 26);

    const int bx = width() - 236;
    QPushButton* add = gyui::MakeButton(this, IDC_GLM_ADD_PRED, QStringLiteral("Add Pred"));
    QPushButton* del = gyui::MakeButton(this, IDC_GLM_DEL_PRED, QStringLiteral("Del Pred"));
    QPushButton* clearPred = gyui::MakeButton(this, IDC_GLM_CLEAR_PRED, QStringLiteral("Clear Pred"));
    QPushButton* clearAll = gyui::MakeButton(this, IDC_GLM_CLEAR_ALL, QStringLiteral("C&lear All"));
    QPushButton* protocol = gyui::MakeButton(this, IDC_GLM_PROTOCOL, QStringLiteral("&Protocol"));
    QPushButton* options = gyui::MakeButton(this, IDC_GLM_OPTIONS, QStringLiteral("&Options"));
    QPushButton* redraw = gyui::MakeButton(this, IDC_GLM_REDRAW, QStringLiteral("&Redraw"));
    QPushButton* go = gyui::MakeButton(this, 1, QStringLiteral("&GO"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("&Cancel"));
    // Return in an edit field redraws with the new numbers instead of starting the computation.
    redraw->setDefault(true);
    add->setGeometry(bx, y + 4, 72, 26);
    del->setGeometry(bx + 76, y + 4, 72, 26);
    clearPred->setGeometry(bx + 152, y + 4, 76, 26);
    clearAll->setGeometry(bx, y + 36, 72, 26);
    protocol->setGeometry(bx + 76, y + 36, 72, 26);
    options->setGeometry(bx + 152, y + 36, 76, 26);
    redraw->setGeometry(bx, y + 84, 72, 26);
    go->setGeometry(bx + 76, y + 84, 72, 26);
    cancel->setGeometry(bx + 152, y + 84, 76, 26);
    connect(add, &QPushButton::clicked, this, [this] { OnAddPredictor(); });
    connect(del, &QPushButton::clicked, this, [this] { OnDeletePredictor(); });
    connect(clearPred, &QPushButton::clicked, this, [this] { OnClearPredictor(); });
    connect(clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(hrf, &QPushButton::clicked, this, [this] { OnApplyHRF(); });
    connect(protocol, &QPushButton::clicked, this, [this] { OnProtocol(); });
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(redraw, &QPushButton::clicked, this, [this] { OnRedraw(); });
    connect(go, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The check boxes use clicked, which setting them from code does not emit. The spin box and
    // the name field below use signals that code does trigger, which is why their programmatic
    // changes are wrapped in a QSignalBlocker.
    connect(m_pUseProtocol, &QCheckBox::clicked, this, [this] { OnUseProtocol(); });
    connect(m_pShowAll, &QCheckBox::clicked, this, [this] { OnShowAll(); });
    connect(m_pPredictor, &QSpinBox::valueChanged, this, [this] { OnChangePredictorNumber(); });
    connect(m_pName, &QLineEdit::textChanged, this, [this] { OnChangePredictorName(); });

    m_pRedraw = std::make_unique<gy::DeferredRedraw>(this, [this] { OnRedraw(); });

    CResizableDialog::OnInitDialog();
    AddControl(menuBar, TOP_LEFT, TOP_RIGHT);
    AddControl(&m_plot, TOP_LEFT, BOTTOM_RIGHT);
    // Controls with two equal anchors keep their size and follow that corner; the menu bar, the
    // plot, the predictor group and the name field have two different ones and stretch.
    for (QWidget* w : {static_cast<QWidget*>(go), static_cast<QWidget*>(cancel), static_cast<QWidget*>(redraw),
                       static_cast<QWidget*>(options), static_cast<QWidget*>(protocol), static_cast<QWidget*>(clearAll),
                       static_cast<QWidget*>(clearPred), static_cast<QWidget*>(del), static_cast<QWidget*>(add)})
        AddControl(w, BOTTOM_RIGHT, BOTTOM_RIGHT);
    AddControl(predictors, BOTTOM_LEFT, BOTTOM_RIGHT);
    AddControl(m_pName, BOTTOM_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(segmentation), static_cast<QWidget*>(sizeLabel),
                       static_cast<QWidget*>(m_pSize), static_cast<QWidget*>(offsetLabel),
                       static_cast<QWidget*>(m_pOffset), static_cast<QWidget*>(m_pUseProtocol),
                       static_cast<QWidget*>(m_pPredictor), static_cast<QWidget*>(m_pCount),
                       static_cast<QWidget*>(m_pShowAll), static_cast<QWidget*>(nameLabel), static_cast<QWidget*>(hrf)})
        AddControl(w, BOTTOM_LEFT, BOTTOM_LEFT);

    // The starting table comes from the same call as Clear All. UpdateData(false) then shows the
    // seeded values; without it a first UpdateData(true) would read the fields before they had
    // been filled.
    gy::PredictorTable table;
    table.timePoints = m_plot.m_nTimePoints;
    gy::ClearAllPredictors(table);
    SetPredictors(table);
    UpdateData(false);
}

// Defined where DeferredRedraw is a complete type, as the unique_ptr member needs in order to
// delete it.
CSingleStudyGLMDlg::~CSingleStudyGLMDlg() = default;

// ---- the predictor table -------------------------------------------------------

gy::PredictorTable CSingleStudyGLMDlg::Predictors() const
{
    // The result is a copy, so a change to it has no effect until SetPredictors() stores it, and a
    // handler can drop a failed change by simply returning.
    gy::PredictorTable t;
    t.timePoints = m_plot.m_nTimePoints;
    const int rows = PredictorCount();
    t.rows.assign(m_plot.m_ppPredictors.begin(), m_plot.m_ppPredictors.begin() + rows);
    // Rows come out exactly as long as the plot's time axis: with 100 time points a row of 80
    // values gains 20 zeros and one of 120 loses its last 20.
    for (std::vector<float>& r : t.rows)
        r.resize(static_cast<std::size_t>(t.timePoints), 0.0f);
    t.names = m_plot.m_aCurveNames;
    t.names.resize(static_cast<std::size_t>(rows));
    t.events = m_plot.m_aEvents;
    return t;
}

// Replaces rows, count, names and events together so that they stay in step, with one name per
// row. The plot's number of time points is not taken from the table, and repainting is left to the
// caller.
void CSingleStudyGLMDlg::SetPredictors(const gy::PredictorTable& table)
{
    m_plot.m_ppPredictors = table.rows;
    m_plot.m_nPredictors = table.Count();
    m_plot.m_aCurveNames = table.names;
    m_plot.m_aCurveNames.resize(table.rows.size());
    m_plot.m_aEvents = table.events;
}

int CSingleStudyGLMDlg::PredictorCount() const
{
    // The smaller of the stated count and the rows really held, so that Predictors() cannot copy
    // past the end: a count of 3 with 2 rows gives 2.
    return std::max(0, std::min<int>(m_plot.m_nPredictors, static_cast<int>(m_plot.m_ppPredictors.size())));
}

// The common frame for rebuilding the table. A refused number stops it before `build` runs,
// leaving the table unchanged. Afterwards predictor 1 is current, since the old number may mean
// nothing in the new table.
template <typename F> void CSingleStudyGLMDlg::RunOnPredictors(F&& build)
{
    if (!UpdateData(true))
        return;
    gy::PredictorTable table = Predictors();
    build(table);
    SetPredictors(table);
    SetCurrentPredictor(1);
    OnRedraw();
}

// Sets both the stored number and the spin box, because the OnRedraw() that follows reads the
// number back from the control. The signal is blocked so that OnChangePredictorNumber() does not
// run in the middle of a change.
void CSingleStudyGLMDlg::SetCurrentPredictor(int number)
{
    m_values.nCurrentPredictor = number;
    const QSignalBlocker block(m_pPredictor);
    m_pPredictor->setValue(number);
}

// Gathers the response settings from their three homes: the two flags from m_values, the TR from
// the document, the rest from globals. ApplyOptions() must therefore store new settings before it
// builds predictors.
gy::PredictorResponse CSingleStudyGLMDlg::Response() const
{
    gy::PredictorResponse r;
    r.convolve = m_values.bModelFunction != 0;
    r.shift = m_values.bShiftFunction != 0;
    r.TR = m_doc.m_fTR;
    r.deltaSeconds = g_fHRFDelta;
    r.tauSeconds = g_fHRFTau;
    r.shiftVolumes = g_nHRFShift;
    return r;
}

// ---- host ----------------------------------------------------------------------

const gy::PlotProtocol& CSingleStudyGLMDlg::Protocol() const
{
    return m_link.Protocol();
}

gy::IPlotProtocolWindow* CSingleStudyGLMDlg::ProtocolWindow()
{
    return m_link.Window();
}

// With true, copies the controls into m_values and returns false if a segment number is refused;
// with false, copies m_values into the controls and returns true. Callers that get false stop
// before they change the table.
bool CSingleStudyGLMDlg::UpdateData(bool bSaveAndValidate, bool bReport)
{
    if (bSaveAndValidate) {
        // The boxes and the name first: a refused number does not hold them back.
        m_values.bUseProtocol = m_pUseProtocol->isChecked() ? 1 : 0;
        m_values.nCurrentPredictor = m_pPredictor->value();
        m_values.bShowAll = m_pShowAll->isChecked() ? 1 : 0;
        // Under Show all the name field is blank, and reading it would replace the stored name
        // with an empty one.
        if (!m_values.bShowAll)
            m_values.strPredictorName = gyui::EditText(m_pName);
        return gyui::ExchangeNumbers({{m_pSize, &m_values.nSegmentSize}, {m_pOffset, &m_values.nSegmentOffset}},
                                     bReport);
    }
    gyui::SetEditTextQuietly(m_pSize, std::to_string(m_values.nSegmentSize));
    gyui::SetEditTextQuietly(m_pOffset, std::to_string(m_values.nSegmentOffset));
    gyui::SetCheckQuietly(m_pUseProtocol, m_values.bUseProtocol != 0);
    {
        const QSignalBlocker block(m_pPredictor);
        m_pPredictor->setValue(m_values.nCurrentPredictor);
    }
    gyui::SetCheckQuietly(m_pShowAll, m_values.bShowAll != 0);
    if (m_values.bShowAll) {
        // Unblocked, the change of text would reach OnChangePredictorName() as if the user had
        // typed it.
        const QSignalBlocker block(m_pName);
        m_pName->clear();
    } else {
        const QSignalBlocker block(m_pName);
        m_pName->setText(QString::fromStdString(m_values.strPredictorName));
    }
    // With all predictors shown there is no single one to number or name, so both fields are
    // locked.
    m_pName->setEnabled(!m_values.bShowAll);
    m_pPredictor->setEnabled(!m_values.bShowAll);
    return true;
}

// A refused segment number keeps the dialog open. Otherwise m_values matches the controls when
// DoModal() returns, and the caller can read it from there.
void CSingleStudyGLMDlg::accept()
{
    if (UpdateData(true))
        CResizableDialog::accept();
}

// Hands out rows and names; the table's events are not part of this form.
gy::RtcPredictors CSingleStudyGLMDlg::RtcDesign() const
{
    const gy::PredictorTable t = Predictors();
    return {t.rows, t.names};
}

// Installs a design from outside, without events. Rows of another length are stored as they are
// and fitted to the time axis when Predictors() reads them. A design without rows is replaced by
// the cleared table. The current number and the display are left to the caller.
void CSingleStudyGLMDlg::SetRtcDesign(gy::RtcPredictors design)
{
    gy::PredictorTable t;
    t.timePoints = m_plot.m_nTimePoints;
    t.rows = std::move(design.rows);
    t.names = std::move(design.names);
    t.names.resize(t.rows.size());
    if (t.rows.empty())
        gy::ClearAllPredictors(t);
    SetPredictors(t);
}

gy::DesignMatrixView CSingleStudyGLMDlg::PreviewDesign() const
{
    return gy::PreviewDesignOfPredictors(Predictors(), gy::FunctionalTimePoints(m_doc));
}

int CSingleStudyGLMDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---- handlers --------------------------------------------------------------------

void CSingleStudyGLMDlg::OnRedraw()
{
    // Reads the controls, brings the current number and name in line with the table, writes them
    // back and repaints. A refused number ends it before the globals change.
    if (!UpdateData(true))
        return;
    // The constructor starts from these globals, so the next dialog opens with the last segment
    // values drawn here.
    g_nSegmentSize = m_values.nSegmentSize;
    g_nSegmentOffset = m_values.nSegmentOffset;
    const int n = PredictorCount();
    m_pCount->setText(QStringLiteral("/ %1").arg(n));
    // Number 7 with 3 predictors becomes 3; with none it becomes 1, hence the inner max, since
    // std::clamp needs an upper bound no lower than the lower one.
    m_values.nCurrentPredictor = std::clamp(m_values.nCurrentPredictor, 1, std::max(1, n));
    // The table's name wins over the text just read. This loses no typing, as
    // OnChangePredictorName() has already stored it, and it brings the name back after Show all
    // had blanked the field.
    if (!m_values.bShowAll && n > 0) {
        const std::size_t row = static_cast<std::size_t>(m_values.nCurrentPredictor - 1);
        m_values.strPredictorName = row < m_plot.m_aCurveNames.size() ? m_plot.m_aCurveNames[row] : std::string();
    }
    UpdateData(false);
    ++m_nRedraws;
    m_plot.update();
    update();
}

void CSingleStudyGLMDlg::OnAddPredictor()
{
    if (!UpdateData(true))
        return;
    gy::PredictorTable t = Predictors();
    const int count = gy::AddPredictor(t);
    SetPredictors(t);
    // The value AddPredictor() returns becomes the current number, so the redraw moves on to it.
    SetCurrentPredictor(count);
    OnRedraw();
}

void CSingleStudyGLMDlg::OnDeletePredictor()
{
    if (!UpdateData(true))
        return;
    gy::PredictorTable t = Predictors();
    const int current = m_values.nCurrentPredictor;
    // The number counts from 1 and the row from 0. If the number is out of range or
    // DeletePredictor() declines, the copy is dropped and nothing changes.
    if (current < 1 || current > t.Count() || !gy::DeletePredictor(t, current - 1))
        return;
    SetPredictors(t);
    // Keeps the position where possible: with 3 predictors left, a current 2 stays 2 and a current
    // 4 becomes 3. The clamp relies on at least one predictor being left.
    SetCurrentPredictor(std::clamp(current, 1, t.Count()));
    OnRedraw();
}

void CSingleStudyGLMDlg::OnClearPredictor()
{
    if (!UpdateData(true))
        return;
    gy::PredictorTable t = Predictors();
    // A number beyond the table is taken as the last predictor, then turned into a row counted
    // from 0.
    gy::ClearPredictor(t, std::clamp(m_values.nCurrentPredictor, 1, std::max(1, t.Count())) - 1);
    SetPredictors(t);
    OnRedraw();
}

void CSingleStudyGLMDlg::OnClearAll()
{
    RunOnPredictors([](gy::PredictorTable& t) { gy::ClearAllPredictors(t); });
}

void CSingleStudyGLMDlg::OnApplyHRF()
{
    if (!UpdateData(true))
        return;
    // The clamped number goes into m_values, not into the spin box; the row passed on is one less.
    m_values.nCurrentPredictor = std::clamp(m_values.nCurrentPredictor, 1, std::max(1, PredictorCount()));
    ConvolvePredictorWithHRF(m_values.nCurrentPredictor - 1);
    m_plot.update();
}

// `row` counts from 0, unlike the number in the dialog. The convolution works on a copy that
// replaces the table; the caller repaints.
void CSingleStudyGLMDlg::ConvolvePredictorWithHRF(int row)
{
    gy::PredictorTable t = Predictors();
    gy::ConvolvePredictorWithHRF(t, row, Protocol(), Response());
    SetPredictors(t);
}

void CSingleStudyGLMDlg::DefinePredictorsFromConditions(int exclusion, bool effectCoding, bool applyHRF)
{
    const gy::PlotProtocol& protocol = Protocol();
    // Taken before RunOnPredictors() reads the controls, which makes no difference: UpdateData()
    // changes none of the values that Response() uses.
    const gy::PredictorResponse response = Response();
    RunOnPredictors([&](gy::PredictorTable& t) {
        gy::DefinePredictorsFromConditions(t, protocol, static_cast<gy::PredictorExclusion>(exclusion), effectCoding,
                                           applyHRF, response);
    });
}

// The factor layout is not an argument but comes from m_values.factorial, so it has to be stored
// before the call, as ApplyOptions() does.
void CSingleStudyGLMDlg::DefineFactorialPredictors(int exclusion, bool interaction, bool applyHRF)
{
    const gy::PlotProtocol& protocol = Protocol();
    const gy::PredictorResponse response = Response();
    RunOnPredictors([&](gy::PredictorTable& t) {
        gy::DefineFactorialPredictors(t, protocol, m_values.factorial, static_cast<gy::PredictorExclusion>(exclusion),
                                      interaction, applyHRF, response);
    });
}

// Follows the steps of RunOnPredictors() by hand, because this definition can fail: a message is
// shown and the changed copy dropped, so the old table, the current number and the display stay.
void CSingleStudyGLMDlg::DefineDeconvolutionPredictors(int points, int exclusion)
{
    const gy::PlotProtocol& protocol = Protocol();
    if (!UpdateData(true))
        return;
    gy::PredictorTable t = Predictors();
    const std::string message =
        gy::DefineDeconvolutionPredictors(t, protocol, points, static_cast<gy::PredictorExclusion>(exclusion));
    if (!message.empty()) {
        GyMessageBox(message);
        return;
    }
    SetPredictors(t);
    SetCurrentPredictor(1);
    OnRedraw();
}

void CSingleStudyGLMDlg::OnProtocol()
{
    m_link.Open(*this);
}

// Collects what the options dialog starts with from the globals, the document and m_values;
// ApplyOptions() is the way back.
gy::GlmOptionsValues CSingleStudyGLMDlg::OptionsValues() const
{
    gy::GlmOptionsValues v;
    v.nHRFShift = g_nHRFShift;
    v.nIntensityThreshold = m_values.nIntensityThreshold;
    v.fDelta = g_fHRFDelta;
    v.fTau = g_fHRFTau;
    v.bModelFunction = m_values.bModelFunction;
    v.bShiftFunction = m_values.bShiftFunction;
    v.fTR = m_doc.m_fTR;
    v.bUseCortexMask = m_doc.m_bUseCortexMask ? 1 : 0;
    v.strCortexMaskFile = m_doc.m_strCortexMaskFile;
    // Rounds 20000 / TR to the nearest whole number before limiting it: a TR of 2000 gives 10, one
    // of 3000 gives 6.67 and so 7. Without a positive TR the division is avoided and 10 is used.
    v.nDeconvolutionPoints = m_doc.m_fTR > 0.0f
                                 ? std::clamp(static_cast<int>(std::trunc(20000.0 / m_doc.m_fTR + 0.5)), 1,
                                              gy::kMaxDeconvolutionPoints)
                                 : 10;
    return v;
}

void CSingleStudyGLMDlg::OnOptions()
{
    // Brings m_values up to date first, because OptionsValues() reads from it and a later
    // predictor rebuild starts from the same controls.
    if (!UpdateData(true))
        return;
    CGLMOptionsDlg dlg(m_doc, this, this);
    dlg.m_values = OptionsValues();
    // The options are edited in the other dialog's own m_values, so leaving it without OK skips
    // ApplyOptions().
    if (dlg.DoModal() != IDOK)
        return;
    ApplyOptions(dlg.m_values);
}

// Stores all plain settings first and only then builds predictors, since the builders read TR, HRF
// values and flags through Response(). The builders run in a fixed order, and each starts from the
// table the one before it left.
void CSingleStudyGLMDlg::ApplyOptions(const gy::GlmOptionsValues& o)
{
    g_nHRFShift = o.nHRFShift;
    g_fHRFDelta = o.fDelta;
    g_fHRFTau = o.fTau;
    m_doc.m_fTR = o.fTR;
    m_values.bModelFunction = o.bModelFunction;
    m_values.bShiftFunction = o.bShiftFunction;
    m_values.nIntensityThreshold = o.nIntensityThreshold;
    m_doc.m_bUseCortexMask = o.bUseCortexMask != 0;
    m_doc.m_strCortexMaskFile = o.strCortexMaskFile;
    // A choice of 0 or less means that no predictors are defined this way. A positive one is
    // passed on as the exclusion value.
    if (o.nOneFactorChoice > 0)
        DefinePredictorsFromConditions(o.nOneFactorChoice, o.bEffectCoding != 0, o.bOneFactorHRF != 0);
    if (o.nTwoFactorChoice > 0) {
        m_values.factorial = o.factorial;
        DefineFactorialPredictors(o.nTwoFactorChoice, o.bIncludeInteraction != 0, o.bTwoFactorHRF != 0);
    }
    // Here a separate flag decides, so a choice of 0 can also be passed on as an exclusion.
    if (o.bDeconvolutionChosen)
        DefineDeconvolutionPredictors(o.nDeconvolutionPoints, o.nDeconvolutionChoice);
}

void CSingleStudyGLMDlg::OnUseProtocol()
{
    // The result can be ignored: UpdateData() stores the check box before it tries the numbers, so
    // the flag is current even if one of them is refused.
    UpdateData(true);
    m_plot.update();
}

void CSingleStudyGLMDlg::OnShowAll()
{
    if (!UpdateData(true))
        return;
    // The first call took the new state of the box; this one locks or frees the number and name
    // fields to match. OnRedraw() then fetches the name of the current predictor again when a
    // single one is shown.
    UpdateData(false);
    OnRedraw();
}

void CSingleStudyGLMDlg::OnChangePredictorNumber()
{
    // Does not start with UpdateData(true), because the name field still shows the previous
    // predictor's name. Number and name are taken from the spin box and the table instead. Writing
    // them back also corrects the spin box: 9 with 4 predictors turns into 4, with its signal
    // blocked so this handler is not entered again.
    const int n = std::max(1, PredictorCount());
    m_values.nCurrentPredictor = std::clamp(m_pPredictor->value(), 1, n);
    const std::size_t row = static_cast<std::size_t>(m_values.nCurrentPredictor - 1);
    m_values.strPredictorName = row < m_plot.m_aCurveNames.size() ? m_plot.m_aCurveNames[row] : std::string();
    UpdateData(false);
    m_plot.update();
}

// Runs on each change of the text and writes directly into the plot's names, without a trip
// through Predictors() and SetPredictors().
void CSingleStudyGLMDlg::OnChangePredictorName()
{
    if (m_values.bShowAll)
        return;
    const int row = std::clamp(m_pPredictor->value(), 1, std::max(1, PredictorCount())) - 1;
    m_values.strPredictorName = gyui::EditText(m_pName);
    // Without predictors the row is 0 and the count 0, so nothing is stored. The resize gives rows
    // that had no name yet an empty one, which makes the index below valid.
    if (row < PredictorCount()) {
        m_plot.m_aCurveNames.resize(static_cast<std::size_t>(PredictorCount()));
        m_plot.m_aCurveNames[static_cast<std::size_t>(row)] = m_values.strPredictorName;
    }
}

void CSingleStudyGLMDlg::showEvent(QShowEvent* event)
{
    CResizableDialog::showEvent(event);
    // The reopen flag is set by the command between constructing the dialog and running it, so it
    // is read here and not in the constructor.
    m_link.Shown(*this, m_values.bReopenProtocolWindow != 0);
}

// In Qt both accept() and reject() end here, so GO, Cancel and Escape share this cleanup. The
// deferred redraw is stopped before the base class closes the dialog, so that OnRedraw() is not
// called late.
void CSingleStudyGLMDlg::done(int result)
{
    m_link.Closing(*this);
    HandOverTextInfos(this);
    m_pRedraw->Stop();
    CResizableDialog::done(result);
}

void CSingleStudyGLMDlg::resizeEvent(QResizeEvent* event)
{
    CResizableDialog::resizeEvent(event);
    // Size changes during construction or while hidden ask for no redraw; m_pRedraw is created
    // partway through the constructor.
    if (m_bInitDone && isVisible())
        m_pRedraw->Resized();
}

// ---- the command ------------------------------------------------------------------

bool CanRunSingleStudyGLM(const CGyroluxDoc& doc)
{
    return gy::HasFunctionalTimeCourses(doc) && gy::FunctionalTimePoints(doc) > 0;
}

// Flattens the table into the document's design, then computes from the document alone. The
// threshold is therefore stored before the call too.
bool RunSingleStudyGLM(CGyroluxDoc& doc, const gy::PredictorTable& table, int intensityThreshold)
{
    const int N = table.timePoints;
    gy::GlmDesignState& design = doc.m_GLMDesign;
    design.designPredictors = table.Count();
    design.designTimePoints = N;
    // Predictor after predictor, N values each: time point t of predictor i lies at i * N + t, so
    // with N = 100 predictor 2 starts at 200. Filling with 0 first means a short row ends in
    // zeros; a long one is cut at N.
    design.designValues.assign(static_cast<std::size_t>(table.Count()) * static_cast<std::size_t>(std::max(0, N)), 0.0f);
    design.designNames.clear();
    for (int i = 0; i < table.Count(); ++i) {
        const std::vector<float>& row = table.rows[static_cast<std::size_t>(i)];
        std::copy_n(row.begin(), std::min<std::size_t>(row.size(), static_cast<std::size_t>(std::max(0, N))),
                    design.designValues.begin() + static_cast<std::ptrdiff_t>(i) * N);
        design.designNames.push_back(static_cast<std::size_t>(i) < table.names.size() ? table.names[static_cast<std::size_t>(i)]
                                                                                      : std::string());
    }
    doc.m_nIntensityThreshold = intensityThreshold;
    return gy::ComputeSingleStudyGLM(doc);
}

void OnAnalysisGeneralLinearModelSingleStudy(CGyroluxDoc& doc)
{
    const int N = gy::FunctionalTimePoints(doc);
    if (N <= 0)
        return;
    // These resets happen before the dialog opens and are not undone by Cancel.
    doc.m_strGLMFile.clear();
    doc.m_strReferenceName = "<untitled>";
    doc.m_bRankOrder = 0;
    // The window is closed before the dialog exists; the answer is kept so that the dialog can
    // open it again when shown.
    const bool reopen = gy::CloseProtocolWindowForDialog(doc);

    CSingleStudyGLMDlg dlg(doc, N, doc.GetViewWidget());
    dlg.m_values.bReopenProtocolWindow = reopen ? 1 : 0;
    // The document's .rtc commands find the dialog through this pointer. It refers to a local
    // object, so it must be reset before this function returns.
    doc.m_pGLMDlg = &dlg;
    const int result = dlg.DoModal();
    doc.m_pGLMDlg = nullptr;
    // Cancel drops the cortex mask, while a TR or HRF setting already applied through the options
    // stays.
    if (result != IDOK) {
        doc.m_strCortexMaskFile.clear();
        doc.m_bUseCortexMask = false;
        return;
    }
    // The dialog is closed but the object still exists, so its table and values can be read here.
    RunSingleStudyGLM(doc, dlg.Predictors(), dlg.m_values.nIntensityThreshold);
}
