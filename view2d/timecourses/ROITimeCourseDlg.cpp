/*
 * Runs the window that plots region time courses: it builds the plot and a collapsible panel of
 * settings, keeps the settings and the curves in its gy base data, and passes file, statistics and
 * averaging work to gy functions and hooks. UpdateData carries values between the controls and the
 * members, and OnApply reads the controls, shares the settings, writes the members back and
 * schedules a repaint. Code that changes a member itself therefore has to call UpdateData(false)
 * before OnApply, or the old control state wins. For a volume document a curve also refers to a
 * VOI of the document by its index, so removing a VOI means renumbering the curves of the other
 * windows too. Create has to run after the constructor, and it makes closing delete the window,
 * with the destructor undoing the window's traces in the document.
 */
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include "app/FileDialogEx.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/plots/DocumentPlotProtocol.h"
#include "view2d/render/ViewDrawing.h"
#include "view2d/timecourses/AutoCrossCorrelationDlg.h"
#include "view2d/timecourses/ROITimeCourseFiles.h"
#include "view2d/timecourses/ROIWindowVOIs.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "document/maps/RegionGrowing3D.h"
#include "app/DialogControls.h"
#include "platform/ScreenPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

// The last applied scale, shared between windows: the constructor copies it into a new window and
// OnApply writes it back, as with the segment size, offset and shift.
float g_fReferenceFunctionScale = 0.3f;

// Called through ExtractEventRelatedTimeCourses, which passes the dialog itself as the window data
// and returns 0 while this hook is not set.
GyHook<int(CGyroluxDoc& doc, const gy::AvgDefinition& def, const gy::ROITimeCourseWindowData& roi,
          gy::PlotWindowData& window)>
    g_hookExtractEventRelatedTimeCourses;
// OnOptions does nothing while this is not set.
GyHook<void(CROITimeCourseDlg& window)> g_hookROITimeCourseOptions;
// Gets the shown curve cut to the plot's time points, at least three values, from
// ComputeMapsWithShownCourse.
GyHook<bool(CGyroluxDoc& doc, const std::vector<float>& reference)> g_hookCorrelationMapsWithReference;

namespace {

// The int edits with the range their data exchange accepts (0, 0: any).
struct IntField {
    // The key of the edit in m_edits, which is also its object name.
    const char* name;
    // A pointer to member, so that one loop in UpdateData can read and write these settings of the
    // window.
    int gy::ROIPlotSettings::*member;
    // Both ends are accepted. The range is tested only if lo is below hi, which is how 0, 0 comes
    // to mean any number.
    int lo, hi;
};
// In the order of the data exchange.
const IntField kIntFields[] = {
    {"m_nSegmentSize", &gy::ROIPlotSettings::m_nSegmentSize, 2, 10000},
    {"m_nFirstTime", &gy::ROIPlotSettings::m_nFirstTime, 1, 10000},
    {"m_nLastTime", &gy::ROIPlotSettings::m_nLastTime, 2, 10000},
    {"m_nScaleMax", &gy::ROIPlotSettings::m_nScaleMax, 0, 0},
    {"m_nScaleMin", &gy::ROIPlotSettings::m_nScaleMin, 0, 0},
    {"m_nSegmentOffset", &gy::ROIPlotSettings::m_nSegmentOffset, 0, 0},
    {"m_nCurve", &gy::ROIPlotSettings::m_nCurve, 0, 0},
    {"m_nShift", &gy::ROIPlotSettings::m_nShift, 0, 0},
};

struct CheckField {
    const char* name;
    const char* caption;
};
// UpdateData looks each name up in m_checks, so BuildControls has to create a box for every entry,
// and CheckMember has to know it.
const CheckField kCheckFields[] = {
    {"m_bShowGrid", "Show grid"},
    {"m_bSegmentMean", "Segment mean"},
    {"m_bAverage", "Average"},
    {"m_bEventRelatedAvg", "Event-related avg"},
    {"m_bPercentSignalChange", "% signal change"},
    {"m_bDisplayReference", "Display reference"},
    {"m_bShowCorrelation", "corr, p"},
    {"m_bUseProtocol", "Use protocol"},
};

// Maps a check box name to the int it edits. A name without a branch of its own ends at
// m_bUseProtocol, so a new check box needs a branch here, or its state would be exchanged with
// that member.
int* CheckMember(gy::ROITimeCourseWindowData& w, const std::string& name)
{
    if (name == "m_bShowGrid")
        return &w.m_bShowGrid;
    if (name == "m_bSegmentMean")
        return &w.m_bSegmentMean;
    if (name == "m_bAverage")
        return &w.m_bAverage;
    if (name == "m_bEventRelatedAvg")
        return &w.m_bEventRelatedAvg;
    if (name == "m_bPercentSignalChange")
        return &w.m_bPercentSignalChange;
    if (name == "m_bDisplayReference")
        return &w.m_bDisplayReference;
    if (name == "m_bShowCorrelation")
        return &w.m_bShowCorrelation;
    return &w.m_bUseProtocol;
}

// The magenta frames of "<>" over the view, until the view repaints.
class RoiOutlineFlash : public QWidget {
public:
    // The frames are in the view's own coordinates, since the widget is a child laid exactly over
    // it.
    RoiOutlineFlash(QWidget* view, std::vector<QRect> frames) : QWidget(view), m_frames(std::move(frames))
    {
        setObjectName(QStringLiteral("ROIOutlineFlash"));
        // Clicks made while the frames are shown go through to the view.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the widget leaves the image visible between the lines.
        setAttribute(Qt::WA_NoSystemBackground);
        // The size is taken once and does not follow a resize of the view.
        setGeometry(view->rect());
    }
    const std::vector<QRect>& Frames() const { return m_frames; }

protected:
    // Two outlines one pixel apart make a line two pixels thick. With a one-pixel pen drawRect
    // reaches one pixel past the rectangle, so a frame from 10 to 20 gives lines at 10 and 20 and
    // then at 9 and 21.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor(255, 0, 255));
        for (const QRect& r : m_frames) {
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawRect(r.adjusted(-1, -1, 0, 0));
        }
    }

private:
    std::vector<QRect> m_frames;
};

} // namespace

// Makes a window without document or curves. The segment and reference settings start from the
// globals, so a new window opens with what was last applied in another one. The values reach the
// controls later, in Create.
CROITimeCourseDlg::CROITimeCourseDlg(QWidget* pParent) : QDialog(pParent), m_plot(this)
{
    setObjectName(QStringLiteral("132"));
    setWindowTitle(QStringLiteral("ROI Signal Time Course"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(false);
    m_plot.setObjectName(QStringLiteral("CTimeCoursePlot"));
    m_plot.m_nPlotKind = 1;
    m_plot.setMinimumSize(200, 110);
    m_nSegmentSize = g_nSegmentSize;
    m_nSegmentOffset = g_nSegmentOffset;
    m_nShift = g_nHRFShift;
    m_fReferenceScale = g_fReferenceFunctionScale;
    BuildControls();
}

// Order matters here: the averaging plot goes first, then the VOIs of the curves, while the
// document and the other windows can still be renumbered, and last the entry in the document's
// list.
CROITimeCourseDlg::~CROITimeCourseDlg()
{
    // The averaging window must not write into this window once it is gone.
    if (m_pAveragingWindow) {
        m_pAveragingWindow->m_pnClosedFlag = nullptr;
        delete m_pAveragingWindow.data();
    }
    // Needs the curves and their VOI indices, which are still there because members are destroyed
    // after this body.
    const bool voisRemoved = RemoveShownVOIsOfCurves();
    if (CGyroluxDoc* doc = m_pDoc.data()) {
        auto& list = doc->m_apTimeCourseWindows;
        // The list's pointers to this window are not null yet, as Qt clears them in the base
        // destructor, so the window is found by address. Entries already cleared are dropped along
        // the way.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const QPointer<QWidget>& w) { return !w || w.data() == this; }),
                   list.end());
        // An FMR view is redrawn in any case, a volume view just when VOIs were taken out of the
        // document.
        if (doc->IsFMR() || voisRemoved)
            doc->RenderAndDrawView();
    }
}

// Creates the controls and registers edits and check boxes by member name in m_edits and m_checks,
// which UpdateData and Control rely on. The connections use signals that the user's actions send
// and that UpdateData's own writing does not, so filling the controls never triggers an apply.
void CROITimeCourseDlg::BuildControls()
{
    auto* top = new QHBoxLayout;
    // The plot is a data member although the layout makes it a child widget. It is destroyed
    // before the QDialog base deletes its children and has left the child list by then, so it is
    // not deleted twice.
    top->addWidget(&m_plot, 1);
    auto* side = new QVBoxLayout;
    m_pToggle = new QPushButton(QStringLiteral(">>"), this);
    m_pToggle->setObjectName(QStringLiteral("m_bExpanded"));
    // Keeps Enter from pressing this button; Apply is the dialog's default.
    m_pToggle->setAutoDefault(false);
    m_pStudySpin = new QSpinBox(this);
    m_pStudySpin->setObjectName(QStringLiteral("m_nStudy"));
    // Starting at -1 lets a step below the first study reach OnStudySpin, which wraps the position
    // instead of stopping at the end.
    m_pStudySpin->setRange(-1, 1000);
    m_pStudySpin->setToolTip(QStringLiteral("Study of the GLM whose time courses are shown"));
    m_pStudySpin->hide();
    auto* flash = new QPushButton(QStringLiteral("<>"), this);
    flash->setObjectName(QStringLiteral("OnFlashROIOutlines"));
    flash->setAutoDefault(false);
    flash->setMaximumWidth(40);
    connect(flash, &QPushButton::clicked, this, [this] { OnFlashROIOutlines(); });
    side->addWidget(flash);
    side->addWidget(m_pStudySpin);
    side->addStretch(1);
    side->addWidget(m_pToggle);
    // Skips the call when the box is merely set to the study already shown.
    connect(m_pStudySpin, &QSpinBox::valueChanged, this, [this](int p) {
        if (p != m_nStudy)
            OnStudySpin(p);
    });
    top->addLayout(side);
    connect(m_pToggle, &QPushButton::clicked, this, [this] { OnToggleControlPanel(); });

    m_pPanel = new QWidget(this);
    auto* grid = new QGridLayout(m_pPanel);
    // Registers the edit under the name that UpdateData later uses, so the name has to match
    // kIntFields.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(m_pPanel);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(70);
        m_edits[name] = e;
        return e;
    };
    // An edit with its spin buttons: each click steps the whole number in the
    // edit by one within the control's range, as typing it would.
    auto spinEdit = [this, &edit](const char* name, int lo, int hi) -> QWidget* {
        QLineEdit* e = edit(name);
        auto* box = new QWidget(m_pPanel);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(1);
        h->addWidget(e);
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        for (const int step : {1, -1}) {
            auto* b = new QToolButton(box);
            b->setObjectName(QString::fromLatin1(name) + (step > 0 ? QStringLiteral("Up") : QStringLiteral("Down")));
            b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            b->setAutoRepeat(true);
            b->setFixedSize(16, 11);
            arrows->addWidget(b);
            // The edit pointer and the range are captured by value, because the lambda outlives
            // this function.
            connect(b, &QToolButton::clicked, this, [e, step, lo, hi] {
                bool ok = false;
                const int now = e->text().trimmed().toInt(&ok);
                // With a range of 1 to 32000, "5" goes to 6 or 4, 32000 stays at 32000 on a step
                // up, and a text that is no whole number becomes 1.
                const int next = std::clamp(ok ? now + step : lo, lo, hi);
                e->setText(QString::number(next));
                // setText does not send textEdited, so it is sent by hand; otherwise the arrows of
                // m_nCurve would change the number without redrawing the curve.
                emit e->textEdited(e->text());
            });
        }
        h->addLayout(arrows);
        return box;
    };
    auto check = [this](const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), m_pPanel);
        c->setObjectName(QString::fromLatin1(name));
        m_checks[name] = c;
        return c;
    };
    auto row = [](QGridLayout* g, int r, const char* caption, QWidget* w) {
        g->addWidget(new QLabel(QString::fromLatin1(caption)), r, 0);
        g->addWidget(w, r, 1);
    };

    auto* scaling = new QGroupBox(QStringLiteral("Scaling"), m_pPanel);
    auto* gs = new QGridLayout(scaling);
    row(gs, 0, "First time:", spinEdit("m_nFirstTime", 1, 32000));
    row(gs, 1, "Last time:", spinEdit("m_nLastTime", 1, 32000));
    row(gs, 2, "Min:", spinEdit("m_nScaleMin", -32000, 32000));
    row(gs, 3, "Max:", spinEdit("m_nScaleMax", -32000, 32000));

    auto* seg = new QGroupBox(QStringLiteral("Time course segmentation"), m_pPanel);
    auto* gg = new QGridLayout(seg);
    row(gg, 0, "Size:", spinEdit("m_nSegmentSize", 1, 32000));
    row(gg, 1, "Offset:", spinEdit("m_nSegmentOffset", 0, 32000));
    gg->addWidget(check("m_bUseProtocol", "Use protocol"), 2, 0, 1, 2);
    gg->addWidget(check("m_bShowGrid", "Show grid"), 3, 0, 1, 2);

    auto* stats = new QGroupBox(QStringLiteral("Statistic infos"), m_pPanel);
    auto* gt = new QVBoxLayout(stats);
    gt->addWidget(check("m_bPercentSignalChange", "% signal change"));
    gt->addWidget(check("m_bShowCorrelation", "corr, p"));

    auto* multi = new QGroupBox(QStringLiteral("Multi ROI time courses"), m_pPanel);
    auto* gm = new QGridLayout(multi);
    gm->addWidget(check("m_bAverage", "Average"), 0, 0, 1, 3);
    gm->addWidget(new QLabel(QStringLiteral("Nr.:")), 1, 0);
    gm->addWidget(spinEdit("m_nCurve", 0, 100), 1, 1);
    m_pCurveCount = new QLabel(multi);
    m_pCurveCount->setObjectName(QStringLiteral("m_strCurveCount"));
    gm->addWidget(m_pCurveCount, 1, 2);

    grid->addWidget(scaling, 0, 0, 3, 1);
    grid->addWidget(seg, 0, 1, 3, 1);
    grid->addWidget(stats, 0, 2);
    grid->addWidget(multi, 1, 2, 2, 1);
    grid->addWidget(check("m_bSegmentMean", "Segment mean"), 3, 0);
    auto* shift = new QHBoxLayout;
    shift->addWidget(new QLabel(QStringLiteral("Shift:")));
    shift->addWidget(spinEdit("m_nShift", 0, 32000));
    grid->addLayout(shift, 3, 1);

    // One row with a check box, a file name edit and a browse button. The edit is entered in
    // m_edits like the numbers, but UpdateData handles it by name as text.
    auto fileRow = [&](int r, const char* checkName, const char* caption, const char* editName, const char* browse,
                       void (CROITimeCourseDlg::*handler)()) {
        grid->addWidget(check(checkName, caption), r, 0);
        auto* e = new QLineEdit(m_pPanel);
        e->setObjectName(QString::fromLatin1(editName));
        m_edits[editName] = e;
        grid->addWidget(e, r, 1);
        auto* b = new QPushButton(QString::fromLatin1(browse), m_pPanel);
        b->setAutoDefault(false);
        grid->addWidget(b, r, 2);
        connect(b, &QPushButton::clicked, this, handler);
    };
    fileRow(4, "m_bEventRelatedAvg", "Event-related avg", "m_strAVGFile", "&Browse...", &CROITimeCourseDlg::OnBrowseAvg);
    fileRow(5, "m_bDisplayReference", "Display reference", "m_strReferenceFile", "B&rowse...",
            &CROITimeCourseDlg::OnBrowseReference);

    auto* files = new QHBoxLayout;
    // The object name is that of the handler, which lets the button be found by it.
    auto fileButton = [&](const char* name, const char* caption, void (CROITimeCourseDlg::*handler)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), m_pPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        files->addWidget(b);
        connect(b, &QPushButton::clicked, this, handler);
    };
    fileButton("OnSaveASC", "Save...", &CROITimeCourseDlg::OnSaveASC);
    fileButton("OnSaveRTCs", "&Save rtc's...", &CROITimeCourseDlg::OnSaveRTCs);
    fileButton("OnAddRTCs", "&Add...", &CROITimeCourseDlg::OnAddRTCs);
    fileButton("OnACFCCF", "A&CF/CCF...", &CROITimeCourseDlg::OnACFCCF);
    fileButton("OnOptions", "&Options", &CROITimeCourseDlg::OnOptions);
    files->addStretch(1);
    grid->addLayout(files, 6, 0, 1, 3);

    auto* apply = new QPushButton(QStringLiteral("&Apply"), m_pPanel);
    apply->setObjectName(QStringLiteral("OnApply"));
    // The other push buttons have auto-default switched off, so focus on them does not move the
    // default away from Apply.
    apply->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("&Quit"), m_pPanel);
    quit->setObjectName(QStringLiteral("2"));
    quit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(quit);
    grid->addLayout(buttons, 7, 0, 1, 3);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(quit, &QPushButton::clicked, this, [this] { close(); });

    // clicked is not sent by setChecked, so the two handlers can clear each other's box without
    // calling each other.
    connect(m_checks["m_bShowGrid"], &QCheckBox::clicked, this, [this] { OnShowGrid(); });
    connect(m_checks["m_bUseProtocol"], &QCheckBox::clicked, this, [this] { OnUseProtocol(); });
    for (const char* name : {"m_bSegmentMean", "m_bPercentSignalChange", "m_bDisplayReference", "m_bShowCorrelation"})
        connect(m_checks[name], &QCheckBox::clicked, this, [this] { OnApply(); });
    // Changes which curve is drawn, so it goes through OnRedrawSetting, which also rescales and
    // marks an open averaging plot for recomputing.
    connect(m_checks["m_bAverage"], &QCheckBox::clicked, this, [this] { OnRedrawSetting(); });
    // A curve number typed in: the trend line of the previous curve goes.
    connect(m_edits["m_nCurve"], &QLineEdit::textEdited, this, [this] {
        m_fTrendIntercept = -10001.0f;
        OnRedrawSetting();
    });
    connect(m_checks["m_bEventRelatedAvg"], &QCheckBox::clicked, this, [this] {
        // Set here because OnApply alone does not ask for a new scale.
        m_Plot.rescale = 1;
        OnApply();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_pPanel);
    m_pPanel->hide();
}

// Finds a control by the name of its member: edits first, then check boxes, then the two controls
// kept outside the maps. An unknown name gives null, and the lookup adds nothing to the maps.
QWidget* CROITimeCourseDlg::Control(const std::string& member) const
{
    if (auto it = m_edits.find(member); it != m_edits.end())
        return it->second;
    if (auto it = m_checks.find(member); it != m_checks.end())
        return it->second;
    if (member == "m_strCurveCount")
        return m_pCurveCount;
    if (member == "m_bExpanded")
        return m_pToggle;
    return nullptr;
}

// Second stage after construction, to be called once the members have their first values, as it
// writes them to the controls. It always returns true.
bool CROITimeCourseDlg::Create(QWidget* pParent)
{
    // setParent without flags would turn the dialog into an embedded child widget, so the flags
    // are passed along with the dialog type.
    if (pParent != parentWidget())
        setParent(pParent, windowFlags() | Qt::Dialog);
    // Closing deletes the window, so it has to be created with new, and pointers kept elsewhere
    // must notice its end.
    setAttribute(Qt::WA_DeleteOnClose);
    // OnInitDialog: collapsed, with the reference boxes by "Display reference".
    m_bExpanded = 0;
    m_pToggle->setText(QStringLiteral(">>"));
    EnableReferenceBoxes(m_bDisplayReference != 0);
    UpdateData(false);
    ShowControlPanel(false);
    UpdateStudySpinVisibility();
    // The width grows to at least 520 but is not reduced, while the height is fixed at 260 for the
    // plot without the panel.
    resize(std::max(width(), 520), 260);
    // The first expansion adds the panel's height to this size, and collapsing returns to it if no
    // rectangle is remembered.
    m_collapsedSize = size();
    return true;
}

// Changes the panel's visibility alone; m_bExpanded and the window size are the caller's business.
void CROITimeCourseDlg::ShowControlPanel(bool show)
{
    m_pPanel->setVisible(show);
}

// With save false the members go to the controls, with save true the controls go to the members.
// Reading stops at the first number that is refused: the numbers before it are already stored,
// while the later ones, the check boxes and the file names keep their old values. With report
// false a refusal shows no message.
void CROITimeCourseDlg::UpdateData(bool save, bool report)
{
    if (!save) {
        for (const IntField& f : kIntFields)
            m_edits[f.name]->setText(QString::number(this->*f.member));
        for (const CheckField& c : kCheckFields)
            m_checks[c.name]->setChecked(*CheckMember(*this, c.name) != 0);
        m_edits["m_strAVGFile"]->setText(QString::fromStdString(m_strAVGFile));
        m_edits["m_strReferenceFile"]->setText(QString::fromStdString(m_strReferenceFile));
        m_pCurveCount->setText(QString::fromStdString(m_strCurveCount));
        return;
    }
    for (const IntField& f : kIntFields) {
        int v = this->*f.member;
        // Both readers fill v and say whether the text was a number; the choice depends on whether
        // the user should be told.
        if (!(report ? gyui::ExchangeInt(m_edits[f.name], v) : gyui::ReadEditInt(m_edits[f.name], v)))
            return;
        // A segment size of 1 is refused, as its range is 2 to 10000, while m_nShift with 0, 0
        // skips this test.
        if (f.lo < f.hi && (v < f.lo || v > f.hi)) {
            if (report)
                GyMessageBox("Please enter an integer between " + std::to_string(f.lo) + " and " +
                             std::to_string(f.hi) + ".");
            return;
        }
        this->*f.member = v;
    }
    for (const CheckField& c : kCheckFields)
        *CheckMember(*this, c.name) = m_checks[c.name]->isChecked() ? 1 : 0;
    // Typed names take the same path through gy::ROIWindowFileName as names from the file dialogs,
    // so both are stored in one form.
    m_strAVGFile = gy::ROIWindowFileName(m_edits["m_strAVGFile"]->text().toStdString());
    m_strReferenceFile = gy::ROIWindowFileName(m_edits["m_strReferenceFile"]->text().toStdString());
}

// A snapshot made anew on each call. Without a document it has its default values.
gy::ROIPlotDocument CROITimeCourseDlg::ROIDocument() const
{
    gy::ROIPlotDocument d;
    const CGyroluxDoc* doc = m_pDoc.data();
    if (!doc)
        return d;
    d.extension = doc->m_strDataType;
    d.isVMR = doc->IsVMR();
    d.protocol = gy::MakePlotProtocol(*doc, doc->m_fTR);
    return d;
}

// Gives the document's protocol window only while the document still uses the protocol file this
// window copied. Otherwise, or if that window lacks the interface, the result is null.
gy::IPlotProtocolWindow* CROITimeCourseDlg::ProtocolWindow()
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !doc->m_pProtocolWindow || doc->m_strProtocolFile != m_strProtocolFile)
        return nullptr;
    return dynamic_cast<gy::IPlotProtocolWindow*>(doc->m_pProtocolWindow.data());
}

void CROITimeCourseDlg::CopyProtocol()
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc)
        return;
    // The conditions, the unit and TR; a protocol with conditions also gives
    // its display colours and line thicknesses (an empty one leaves the
    // window's own).
    gy::PlotProtocol p = gy::MakePlotProtocol(*doc, doc->m_fTR);
    if (!p.conditions.empty()) {
        m_Protocol.backgroundColor = p.backgroundColor;
        m_Protocol.textColor = p.textColor;
        m_Protocol.timeCourseColor = p.timeCourseColor;
        m_Protocol.timeCourseThick = p.timeCourseThick;
        m_Protocol.referenceFuncColor = p.referenceFuncColor;
        m_Protocol.referenceFuncThick = p.referenceFuncThick;
    }
    // Moved out last, after the test for conditions above has used them.
    m_Protocol.conditions = std::move(p.conditions);
    m_Protocol.timeUnit = p.timeUnit;
    m_Protocol.TR = p.TR;
    // ProtocolWindow compares this name to tell whether the document has changed to another
    // protocol file since.
    m_strProtocolFile = doc->m_strProtocolFile;
}

// For curves or a protocol changed from outside. The plot data and the plot widget each have a
// rescale flag, and both are set before the repaint, which happens at once.
void CROITimeCourseDlg::Refresh()
{
    m_Plot.rescale = 1;
    m_plot.m_bRescale = 1;
    CopyProtocol();
    UpdateData(false);
    m_plot.repaint();
}

// Takes over what the controls show and makes it the default for windows opened later. If
// UpdateData refuses a number, the rest still runs with the stored values.
void CROITimeCourseDlg::OnApply()
{
    UpdateData(true);
    g_nSegmentSize = m_nSegmentSize;
    g_nSegmentOffset = m_nSegmentOffset;
    g_nHRFShift = m_nShift;
    g_fReferenceFunctionScale = m_fReferenceScale;
    if (CGyroluxDoc* doc = m_pDoc.data()) {
        // The document keeps the two file names as well, so they are not tied to the life of this
        // window.
        doc->m_strROIAvgFile = m_strAVGFile;
        doc->m_strROIReferenceFile = m_strReferenceFile;
        UpdateStudySpinVisibility();
    }
    if (m_bDisplayReference) {
        EnableReferenceBoxes(true);
    } else {
        // Percent change and correlation depend on the displayed reference, so their members are
        // cleared along with disabling the boxes; a disabled box that stayed checked would still
        // count.
        EnableReferenceBoxes(false);
        m_bShowCorrelation = 0;
        m_bPercentSignalChange = 0;
    }
    // Shows the flags cleared above and puts the stored value back into an edit whose number was
    // refused.
    UpdateData(false);
    // Also called by the plot while it paints: repainted as soon as it is done.
    update();
    m_plot.update();
}

// Grid and protocol exclude each other. The other box is cleared before UpdateData reads both, so
// the members never take over a state with both on.
void CROITimeCourseDlg::OnShowGrid()
{
    if (m_checks["m_bShowGrid"]->isChecked())
        m_checks["m_bUseProtocol"]->setChecked(false);
    UpdateData(true);
    m_plot.update();
}

// The counterpart of OnShowGrid, with the same order of clearing first and reading after.
void CROITimeCourseDlg::OnUseProtocol()
{
    if (m_checks["m_bUseProtocol"]->isChecked())
        m_checks["m_bShowGrid"]->setChecked(false);
    UpdateData(true);
    m_plot.update();
}

// For settings that change which curve is drawn. An open averaging plot is based on that curve, so
// it is marked for recomputing before the apply triggers the repaint.
void CROITimeCourseDlg::OnRedrawSetting()
{
    if (m_pAveragingWindow)
        m_bRecomputeAverage = 1;
    m_Plot.rescale = 1;
    m_plot.m_bRescale = 1;
    OnApply();
}

// Returns the chosen name, or an empty string after a cancel, which the callers take as nothing to
// do. The controls are read first so that what was typed before browsing is not lost when they are
// written again.
std::string CROITimeCourseDlg::BrowseFile(bool avg)
{
    UpdateData(true);
    CFileDialogEx dlg(true, avg ? "avg" : "rtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      avg ? "Event-related averaging file (*.avg)|*.avg||" : "Reference function file (*.rtc)|*.rtc||",
                      this);
    if (dlg.DoModal() != IDOK) {
        UpdateData(false);
        return std::string();
    }
    return gy::ROIWindowFileName(dlg.GetPathName());
}

void CROITimeCourseDlg::OnBrowseAvg()
{
    const std::string name = BrowseFile(true);
    if (!name.empty())
        TakeAvgFile(name);
}

void CROITimeCourseDlg::OnBrowseReference()
{
    const std::string name = BrowseFile(false);
    if (!name.empty())
        TakeReferenceFile(name);
}

// Replaces the averaging definition and switches averaging on. The old plot belongs to the old
// definition and is dropped, and the three fields about it go back to the state before any plot
// was opened.
void CROITimeCourseDlg::TakeAvgFile(const std::string& name)
{
    m_strAVGFile = gy::ROIWindowFileName(name);
    m_bEventRelatedAvg = 1;
    // The plot opens a new averaging window for the new definition.
    if (m_pAveragingWindow) {
        // Cut off first, so the deleted plot cannot report its closing to this window, which is
        // about to get a new one.
        m_pAveragingWindow->m_pnClosedFlag = nullptr;
        delete m_pAveragingWindow.data();
    }
    m_pAveragingWindow = nullptr;
    m_bAvgWindowOpen = 0;
    m_bAvgWindowClosed = 0;
    // Has to come before OnApply, which begins by reading the controls: an unchecked box there
    // would switch averaging off again and the old name would replace the new one.
    UpdateData(false);
    OnApply();
}

// Follows the order of TakeAvgFile: members, then controls, then OnApply, which also enables the
// two boxes that depend on the reference.
void CROITimeCourseDlg::TakeReferenceFile(const std::string& name)
{
    m_strReferenceFile = gy::ROIWindowFileName(name);
    m_bDisplayReference = 1;
    UpdateData(false);
    OnApply();
}

// Gives the frames in view pixels for an FMR document, and none for other documents or without ROI
// pixels.
std::vector<QRect> CROITimeCourseDlg::ROIOutlineFrames() const
{
    std::vector<QRect> frames;
    const CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !doc->IsFMR() || m_aPixels.empty())
        return frames;
    gy::TileLayout tiles;
    // Columns, rows and zoom are raised to at least 1, so a layout not yet set up gives a usable
    // grid.
    tiles.columns = std::max(1, doc->m_nLayoutColumns);
    tiles.rows = std::max(1, doc->m_nLayoutRows);
    tiles.zoom = std::max(1, doc->m_nZoomLevel);
    tiles.width = doc->m_nDimX;
    tiles.height = doc->m_nDimY;
    tiles.firstImage = doc->m_nImageIndex;
    tiles.slices = doc->m_nSlices;
    const int count = std::min(CurveCount(), gy::kMaxROICourses);
    const int shown = gy::ShownROICurveIndex(*this);
    // With averaging on, the loop runs over the curves from 0 to count - 1. Otherwise it makes one
    // pass: with shown at 2 it handles curve 2 and stops, and with a negative index it does not
    // start.
    for (int c = m_bAverage ? 0 : shown; c >= 0 && c < (m_bAverage ? count : shown + 1); ++c) {
        const auto i = static_cast<std::size_t>(c);
        const gy::ROIRect roi{m_Plot.info.slice[i], m_Plot.info.x1[i], m_Plot.info.y1[i], m_Plot.info.x2[i],
                              m_Plot.info.y2[i]};
        DIBRect r;
        // A tile below the layout's last row ends the drawing.
        if (!gy::ROIFrameRect(tiles, roi, &r))
            break;
        // A QRect made from two corner points includes both, so right and bottom are taken as they
        // are, without adding or subtracting one.
        frames.push_back(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    }
    return frames;
}

// Shows the frames for 300 ms. Nothing happens without a view or without frames to draw.
void CROITimeCourseDlg::OnFlashROIOutlines()
{
    CGyroluxDoc* doc = m_pDoc.data();
    IDocumentView* view = doc ? doc->GetView() : nullptr;
    QWidget* widget = view ? view->ViewWidget() : nullptr;
    std::vector<QRect> frames = ROIOutlineFrames();
    if (!widget || frames.empty())
        return;
    auto* flash = new RoiOutlineFlash(widget, std::move(frames));
    flash->show();
    flash->raise();
    QPointer<QWidget> guard(flash);
    // The view is the timer's context, so the call is dropped if the view is destroyed first. The
    // overlay would then be gone as its child, and the guarded pointer covers its earlier deletion
    // too.
    QTimer::singleShot(300, widget, [guard, widget] {
        delete guard.data();
        widget->update();
    });
}

// Gives 0 for a single study as well, since there is nothing to choose between then. OnStudySpin
// relies on the hook being set whenever the count is 2 or more.
int CROITimeCourseDlg::StudyCount() const
{
    const CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !doc->IsVMR() || !g_hookGLMStudyVTCFiles.IsSet())
        return 0;
    const int studies = static_cast<int>(g_hookGLMStudyVTCFiles(*doc).size());
    return studies > 1 ? studies : 0;
}

void CROITimeCourseDlg::UpdateStudySpinVisibility()
{
    m_pStudySpin->setVisible(StudyCount() > 1);
}

// Turns a step of the spin box, or a choice from the list with Shift held, into a study and loads
// its courses.
void CROITimeCourseDlg::OnStudySpin(int position)
{
    CGyroluxDoc* doc = m_pDoc.data();
    const int studies = StudyCount();
    if (!doc || studies < 2)
        return;
    // With Shift the study is chosen in the list of referenced VTC files
    // (nothing happens when none is chosen there).
    if (gyui::ShiftHeld() && g_hookChooseGLMStudy.IsSet()) {
        const int chosen = g_hookChooseGLMStudy(*doc, this);
        const std::vector<std::string> files = g_hookGLMStudyVTCFiles(*doc);
        if (chosen < 0 || chosen >= static_cast<int>(files.size())) {
            // The box already shows the stepped position, so it is set back to the current study,
            // with signals blocked to keep this from arriving here as a new step.
            m_pStudySpin->blockSignals(true);
            m_pStudySpin->setValue(m_nStudy);
            m_pStudySpin->blockSignals(false);
            return;
        }
        position = chosen;
    }
    // The spin box range of -1 to 1000 can deliver a position that no study has; the wrapped value
    // is what indexes the file list below.
    m_nStudy = gy::WrapStudyPosition(position, studies);
    m_pStudySpin->blockSignals(true);
    m_pStudySpin->setValue(m_nStudy);
    m_pStudySpin->blockSignals(false);
    ShowStudyTimeCourses(g_hookGLMStudyVTCFiles(*doc)[static_cast<std::size_t>(m_nStudy)]);
}

// Loads the study's VTC into the document and computes the curves again from the VOIs they came
// from. The title and the protocol are changed after both steps have succeeded; a failure of
// either gives false.
bool CROITimeCourseDlg::ShowStudyTimeCourses(const std::string& vtcFile)
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !doc->LoadVTC(vtcFile, doc->m_strGLMFile))
        return false;
    const gy::VtcGeometry g = VtcGeometryOfDocument(*doc);
    // Holds addresses of the document's own VOI lists and counters, not copies, so it is valid
    // only as long as the document.
    const gy::ShownVOIStore vois{&doc->m_aClusterVoxels, &doc->m_anClusterSize, &doc->m_nClusters,
                                 &doc->m_nCurrentCluster};
    if (!gy::RecomputeVOICurves(*this, g, VtcReaderOfDocument(*doc, g), vois)) {
        GyMessageBox("ERROR: The time courses of \"" + vtcFile + "\" could not be read.");
        return false;
    }
    m_strTitle = gy::ROIWindowTitle(vtcFile);
    setWindowTitle(QString::fromStdString(m_strTitle));
    // While averaging is on, the window keeps the protocol it has instead of taking the
    // document's.
    if (!m_bEventRelatedAvg)
        CopyProtocol();
    // The new study may have another number of volumes, so the plot's count follows the data and
    // the scale is computed anew.
    m_plot.m_nTimePoints = m_Plot.nTimePoints;
    m_plot.m_bRescale = 1;
    UpdateData(false);
    m_plot.update();
    return true;
}

// Takes the VOIs behind this window's curves out of a volume document and renumbers the references
// that remain, here and in the other windows. Returns whether any was removed, which tells the
// destructor to redraw.
bool CROITimeCourseDlg::RemoveShownVOIsOfCurves()
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !doc->IsVMR())
        return false;
    std::vector<CROITimeCourseDlg*> others;
    for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*doc))
        if (w != this)
            others.push_back(w);
    const gy::ShownVOIStore vois{&doc->m_aClusterVoxels, &doc->m_anClusterSize, &doc->m_nClusters,
                                 &doc->m_nCurrentCluster};
    bool removed = false;
    const std::size_t curves = std::min(m_Plot.courses.size(), static_cast<std::size_t>(gy::kMaxROICourses));
    for (std::size_t e = 0; e < curves; ++e) {
        // For a volume document the slice field holds the index of the curve's VOI. It is read
        // inside the loop because earlier passes may have lowered it.
        const int source = m_Plot.info.slice[e];
        // A curve without a valid VOI index has nothing shown in the document to remove.
        if (source < 0 || source >= doc->m_nClusters)
            continue;
        gy::RemoveShownVOI(vois, source);
        removed = true;
        // Removing a VOI shifts the ones behind it down by one. With curves on VOIs 1 and 3,
        // taking out 1 makes the second curve's index 2, which the next pass then removes. The
        // other windows need the same correction, or their curves would point to the wrong VOI.
        gy::LowerVOISourcesAbove(*this, source);
        for (CROITimeCourseDlg* w : others)
            gy::LowerVOISourcesAbove(*w, source);
        const int patch = e < m_anPatch.size() ? m_anPatch[e] : -1;
        // The patch numbers are lowered only if the hook reports the patch as removed, since
        // otherwise the surface list is unchanged. A curve without a patch has -1.
        if (patch >= 0 && g_hookRemoveSurfacePatch.IsSet() && g_hookRemoveSurfacePatch(*doc, patch)) {
            gy::LowerSurfacePatchesAbove(m_anPatch, patch);
            for (CROITimeCourseDlg* w : others)
                gy::LowerSurfacePatchesAbove(w->m_anPatch, patch);
        }
    }
    return removed;
}

bool CROITimeCourseDlg::SaveRTCsTo(const std::string& path)
{
    std::string message;
    if (!gy::SaveROICurvesRtc(*this, path, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

// A failure without a message stays silent and just returns false. After success the scale is
// recomputed, as added curves may exceed the old range.
bool CROITimeCourseDlg::AddRTCsFrom(const std::string& path)
{
    std::string message;
    if (!gy::AddROICurvesFromRtcFile(*this, path, message)) {
        if (!message.empty())
            GyMessageBox(message);
        return false;
    }
    m_plot.m_bRescale = 1;
    UpdateData(false);
    m_plot.update();
    return true;
}

// Writes the values of the last drawing, so the plot has to be painted before; OnSaveASC does
// this. The voxel form needs a volume document and falls back to the plain form without one.
bool CROITimeCourseDlg::SaveASCTo(const std::string& path, bool voxelForm)
{
    CGyroluxDoc* doc = m_pDoc.data();
    const std::vector<float>& values = m_Plot.shownValues;
    std::string message;
    // Also settles the null case: past this block doc is valid.
    if (!voxelForm || !doc || !doc->IsVMR()) {
        if (!gy::SaveROIAscFile(*this, values, nullptr, path, message)) {
            GyMessageBox(message);
            return false;
        }
        return true;
    }
    // The voxels of the shown curve's VOI with the 8-bit map values.
    std::vector<gy::ROIAscVoxel> voxels;
    const int e = gy::ShownROICurveIndex(*this);
    const int source = e < 0 ? -1 : m_Plot.info.slice[static_cast<std::size_t>(e)];
    // The index is checked against the VOI count and against the list itself, as these are
    // separate fields. If it fails, the voxel form is written with an empty voxel list.
    if (source >= 0 && source < doc->m_nClusters && static_cast<std::size_t>(source) < doc->m_aClusterVoxels.size()) {
        const std::vector<std::uint32_t>& quads = doc->m_aClusterVoxels[static_cast<std::size_t>(source)];
        const auto slot = static_cast<std::size_t>(source);
        // A voxel takes four numbers, of which the first three are x, y and z, so a list of 10
        // numbers counts as 2 voxels.
        std::size_t count = quads.size() / 4;
        // The recorded size may be smaller than the list and then limits it; a negative one counts
        // as 0.
        if (slot < doc->m_anClusterSize.size())
            count = std::min(count, static_cast<std::size_t>(std::max(0, doc->m_anClusterSize[slot])));
        const std::size_t dimX = static_cast<std::size_t>(std::max(0, doc->m_nDimX));
        const std::size_t dimY = static_cast<std::size_t>(std::max(0, doc->m_nDimY));
        const std::size_t dimZ = static_cast<std::size_t>(std::max(0, doc->m_nDimZ));
        for (std::size_t i = 0; i < count; ++i) {
            gy::ROIAscVoxel v;
            v.x = static_cast<int>(quads[4 * i]);
            v.y = static_cast<int>(quads[4 * i + 1]);
            v.z = static_cast<int>(quads[4 * i + 2]);
            // Kept for a voxel outside the volume, or when the document has no byte map.
            unsigned char byte = 118;
            const auto x = static_cast<std::size_t>(v.x), y = static_cast<std::size_t>(v.y),
                       z = static_cast<std::size_t>(v.z);
            // A negative coordinate has become a huge unsigned number, so the upper bounds alone
            // catch it. The map runs fastest along x: with 256 by 256 per z step, voxel (3, 2, 1)
            // is at (1 * 256 + 2) * 256 + 3 = 66051.
            if (doc->m_pByteMap && x < dimX && y < dimY && z < dimZ)
                byte = doc->m_pByteMap[(z * dimY + y) * dimX + x];
            v.value = gy::ROIAscMapValue(byte);
            voxels.push_back(v);
        }
    }
    if (!gy::SaveROIAscFile(*this, values, &voxels, path, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

// Opens the correlation dialog on the shown curve, or returns null for fewer than 8 points. The
// dialog is a child of this window and goes with it at the latest.
CAutoCrossCorrelationDlg* CROITimeCourseDlg::OpenAutoCrossCorrelation()
{
    const std::vector<float>& course = gy::ShownROICourse(*this);
    // The stored course can differ in length from the plot's time points, and the shorter of the
    // two keeps the copy within both.
    const int n = std::min(m_Plot.nTimePoints, static_cast<int>(course.size()));
    if (n < 8)
        return nullptr;
    auto* dlg = new CAutoCrossCorrelationDlg(this);
    dlg->SetCourses(std::vector<float>(course.begin(), course.begin() + n));
    dlg->Create(this);
    return dlg;
}

// Uses the shown curve as the reference for correlation maps of the document. Returns false
// without a document, a hook or at least three points.
bool CROITimeCourseDlg::ComputeMapsWithShownCourse()
{
    CGyroluxDoc* doc = m_pDoc.data();
    const std::vector<float>& course = gy::ShownROICourse(*this);
    const int n = std::min(m_Plot.nTimePoints, static_cast<int>(course.size()));
    if (!doc || n < 3 || !g_hookCorrelationMapsWithReference.IsSet())
        return false;
    // Lives until the return, so the wait cursor covers the whole computation.
    GyWaitCursor wait;
    return g_hookCorrelationMapsWithReference(*doc, std::vector<float>(course.begin(), course.begin() + n));
}

void CROITimeCourseDlg::OnSaveRTCs()
{
    CFileDialogEx dlg(false, "rtc", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "ROI time course (*.rtc)|*.rtc||",
                      this);
    if (dlg.DoModal() != IDOK)
        return;
    SaveRTCsTo(dlg.GetPathName());
}

void CROITimeCourseDlg::OnAddRTCs()
{
    // AddRTCsFrom ends by writing the members to the controls, so what was typed is taken over
    // first.
    UpdateData(true);
    CFileDialogEx dlg(true, "rtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "ROI time course (*.rtc)|*.rtc|All files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    AddRTCsFrom(dlg.GetPathName());
}

void CROITimeCourseDlg::OnSaveASC()
{
    // Read before anything else, as the key may be released by the time the file dialog closes.
    const bool shift = gyui::ShiftHeld();
    OnApply();
    // The drawn values and the percent range of the settings just applied.
    m_plot.repaint();
    CFileDialogEx dlg(false, "asc", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "time course (*.asc)|*.asc||", this);
    if (dlg.DoModal() != IDOK)
        return;
    SaveASCTo(dlg.GetPathName(), shift);
}

void CROITimeCourseDlg::OnACFCCF()
{
    // Also read first, because UpdateData may show a message box before the choice is made.
    const bool shift = gyui::ShiftHeld();
    UpdateData(true);
    if (shift)
        ComputeMapsWithShownCourse();
    else
        OpenAutoCrossCorrelation();
}

// Switches between the plot alone and the plot with its panel, keeping the top-left corner where
// it was as far as the screen allows.
void CROITimeCourseDlg::OnToggleControlPanel()
{
    const QPoint topLeft = pos();
    const bool collapse = m_bExpanded != 0;
    // The new state first: the moves and sizes of the toggle itself are not
    // those of a collapsed window, which the position memory keeps.
    m_bExpanded = collapse ? 0 : 1;
    if (collapse) {
        m_expandedSize = size();
        ShowControlPanel(false);
        QSize s = m_collapsedSize;
        // A left or right edge of -1 means that no rectangle has been remembered, so the size
        // saved at the last expansion is used.
        if (m_rcWindow.left != -1 && m_rcWindow.right != -1) {
            // The remembered rectangle is the frame's; the size set is the client's.
            const QSize frame = frameGeometry().size() - size();
            // With left 100, right 640 and a frame that adds 10 pixels, the client width is 540 -
            // 10 = 530. Without the subtraction the window would grow by its frame at every
            // collapse.
            s = QSize(m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top) - frame;
        }
        // Lifts any minimum that could stop the window from shrinking to the size without the
        // panel.
        setMinimumSize(0, 0);
        resize(s.isValid() ? s : size());
    } else {
        // Saved before the panel appears, since showing it can already change the window's size.
        m_collapsedSize = size();
        ShowControlPanel(true);
        // The plot keeps its height and the panel is added below: 260 with a panel of 300 gives
        // 560. The width grows only if the panel needs more.
        const int height = m_collapsedSize.height() + m_pPanel->sizeHint().height();
        resize(std::max(width(), m_pPanel->sizeHint().width() + 20), height);
    }
    // Resizing can push the window past the screen's edge, so the old corner is applied again
    // through the screen check.
    MoveOntoScreen(this, topLeft);
    m_pToggle->setText(m_bExpanded ? QStringLiteral("<<") : QStringLiteral(">>"));
    update();
    m_plot.update();
}

// Correlates the averaged or the selected curve with the loaded reference and leaves the results
// in m_fCorrR and m_fCorrP. The number of points comes from the document's type and is 0 for types
// other than FMR and VMR.
void CROITimeCourseDlg::ComputeCorrelationWithReference()
{
    const CGyroluxDoc* doc = m_pDoc.data();
    const int n = !doc ? 0 : doc->IsFMR() ? doc->m_nVolumes : doc->IsVMR() ? doc->m_nVTCVolumes : 0;
    const int count = CurveCount();
    std::vector<float> empty;
    const std::vector<float>* curve = &empty;
    // m_nCurve counts from 1 and is limited to the curves there are: with 3 curves, 0 and 1 give
    // the first, 2 the second and 7 the third. Without curves the empty one is passed on.
    if (m_bAverage)
        curve = &m_Plot.average;
    else if (count > 0)
        curve = &m_Plot.courses[static_cast<std::size_t>(std::min(count - 1, std::max(m_nCurve - 1, 0)))];
    gy::ROICorrelationWithReference(*curve, m_Plot.rtcReference, n, m_fCorrR, m_fCorrP);
}

void CROITimeCourseDlg::EnableCurveNumber(bool enable)
{
    m_edits["m_nCurve"]->setEnabled(enable);
}

// Changes just whether the boxes can be clicked; clearing their values is left to OnApply.
void CROITimeCourseDlg::EnableReferenceBoxes(bool enable)
{
    m_checks["m_bPercentSignalChange"]->setEnabled(enable);
    m_checks["m_bShowCorrelation"]->setEnabled(enable);
}

C2DPlotDlg* CROITimeCourseDlg::AveragingWindow() const
{
    return m_pAveragingWindow.data();
}

// From here on this window deletes the plot, in its destructor or when TakeAvgFile drops it.
void CROITimeCourseDlg::SetAveragingWindow(C2DPlotDlg* pWindow)
{
    m_pAveragingWindow = pWindow;
}

void CROITimeCourseDlg::OnOptions()
{
    if (g_hookROITimeCourseOptions.IsSet())
        g_hookROITimeCourseOptions(*this);
}

// Fills the given plot data through the hook and passes on its result; 0 also covers the cases
// without a document or hook.
int CROITimeCourseDlg::ExtractEventRelatedTimeCourses(const gy::AvgDefinition& def, gy::PlotWindowData& window)
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || !g_hookExtractEventRelatedTimeCourses.IsSet())
        return 0;
    return g_hookExtractEventRelatedTimeCourses(*doc, def, *this, window);
}

// Keeps the remembered rectangle relative to the view, so a later window can open at the same
// place beside a view that has moved. With the view at x 120, a left edge of 500 is stored as 380.
// Without a view the screen position is stored.
void CROITimeCourseDlg::StoreWindowPosition()
{
    CGyroluxDoc* doc = m_pDoc.data();
    if (!doc || m_nPositionSlot < 0 || m_rcWindow.left == -1)
        return;
    QPoint origin(0, 0);
    if (IDocumentView* view = doc->GetView())
        if (QWidget* w = view->ViewWidget())
            origin = w->mapToGlobal(QPoint(0, 0));
    // Windows beyond the last slot share it, so the index stays inside the array.
    GyWindowRect& slot = g_TimeCourseWindowRect[std::min(m_nPositionSlot, gy::kTimeCourseWindowSlots - 1)];
    slot = {m_rcWindow.left - origin.x(), m_rcWindow.top - origin.y(), m_rcWindow.right - origin.x(),
            m_rcWindow.bottom - origin.y()};
}

// Remembers the frame of the collapsed window only; the size with the panel must not become the
// one restored on collapsing.
void CROITimeCourseDlg::TrackPosition()
{
    if (m_bExpanded || !m_bTrackPosition)
        return;
    const QRect r = frameGeometry();
    // QRect's right is the last pixel inside, so one is added to make right - left the width: left
    // 100 and width 540 give right() 639 and a stored 640. OnToggleControlPanel relies on this.
    m_rcWindow = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    StoreWindowPosition();
}

void CROITimeCourseDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    TrackPosition();
}

void CROITimeCourseDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    TrackPosition();
    // Sizes set before the window is shown, as in Create, are not reported.
    if (isVisible())
        GySetStatusText("  Width: " + std::to_string(width()) + "  Height: " + std::to_string(height()));
}

void CROITimeCourseDlg::closeEvent(QCloseEvent* event)
{
    // Has to come before the base call, since an accepted close leads to the deletion of the
    // window.
    TrackPosition();
    QDialog::closeEvent(event);
}

// Enter applies the settings directly instead of going through QDialog, which presses the default
// button only while it is visible; this way it also works with the panel collapsed.
void CROITimeCourseDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnApply();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_ROITimeCourseDlg.cpp"
