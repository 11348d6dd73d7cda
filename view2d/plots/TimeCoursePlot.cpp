/*
 * Draws the plot of an analysis dialog and turns mouse clicks on it into edits of the plotted
 * data. For a paint, OnPaint takes fonts from PaintFonts and a scene from BuildScene, which picks
 * the painter by m_nPlotKind, feeds it from the host and the control's arrays, and fits the texts;
 * DrawScene then renders the items. Clicks map the pointer's x to a protocol interval or a
 * segment, change the reference, a predictor row or the t-test intervals, and ask the host to
 * redraw. Host items are refreshed with UpdateHostData(true) before a click reads them, and
 * UpdateHostData(false) follows writes to them.
 */
#include "view2d/plots/TimeCoursePlot.h"

#include "app/FileDialogEx.h"
#include "app/GetValueDlg.h"
#include "document/DocumentGlobals.h"
#include "platform/MessageBox.h"
#include "view2d/plots/CurvePlotLayout.h"
#include "view2d/plots/PlotEditing.h"
#include "view2d/plots/PlotLayout.h"
#include "view2d/plots/PlotWindowData.h"
#include "view2d/plots/ROIPlotLayout.h"
#include "view2d/timecourses/RegionTimeCourses.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>


namespace {

using namespace gy;

// Only the low 8 bits of each channel count, because QColor accepts 0 to 255; a channel of 256
// therefore becomes 0.
QColor ToQColor(const PlotRGB& c)
{
    return QColor(c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
}

// An "Arial" font of weight 500 whose cell (ascent plus descent) is `height`
// pixels, as a font of that height is on the platform the plots come from.
QFont PlotQFont(int height)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Medium);
    const int h = std::max(1, height);
    font.setPixelSize(h);
    const int cell = QFontMetrics(font).height();
    // Qt's pixel size is not the ascent plus descent, so the font is scaled down by the measured
    // ratio. With h = 20 and a measured cell of 23 the size becomes 400 / 23 = 17, truncated; a
    // cell that already fits is left alone.
    if (cell > h)
        font.setPixelSize(std::max(1, h * h / cell));
    return font;
}

// Lets the Qt-free painters measure text in the fonts the widget will draw with. It keeps a
// reference to the font vector, not a copy, so the vector must outlive the object.
class QtPlotMetrics : public PlotTextMetrics {
public:
    explicit QtPlotMetrics(const std::vector<QFont>& fonts) : m_fonts(fonts) {}
    int TextWidth(PlotFont font, const std::string& text) const override
    {
        return QFontMetrics(Font(font)).horizontalAdvance(QString::fromStdString(text));
    }
    int TextHeight(PlotFont font, const std::string&) const override { return QFontMetrics(Font(font)).height(); }

private:
    // The PlotFont value is the index into the vector, so the order in which PaintFonts lists its
    // fonts must match the enumerators.
    const QFont& Font(PlotFont f) const { return m_fonts[static_cast<std::size_t>(f)]; }
    const std::vector<QFont>& m_fonts;
};

// Renders the items in the order of the scene, so later items cover earlier ones. The fonts must
// be those the scene was measured with, or texts no longer fit where the painter placed them.
void DrawScene(QPainter& p, const PlotScene& scene, const std::vector<QFont>& fonts)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const PlotItem& it : scene.items) {
        const QColor color = ToQColor(it.color);
        switch (it.kind) {
        case PlotItem::Kind::FillRect:
            // x2 and y2 are exclusive here, and empty or reversed rectangles are skipped: x1 = 10,
            // x2 = 15 fills the pixels 10 to 14.
            if (it.x2 > it.x1 && it.y2 > it.y1)
                p.fillRect(QRect(it.x1, it.y1, it.x2 - it.x1, it.y2 - it.y1), color);
            break;
        case PlotItem::Kind::Pixel:
            p.fillRect(QRect(it.x1, it.y1, 1, 1), color);
            break;
        case PlotItem::Kind::Line: {
            // A square cap covers the end point of a thin line, which a flat cap would leave out;
            // wider lines get round caps so that consecutive pieces of a curve meet without
            // notches.
            QPen pen(color, std::max(1, it.width), it.dashed ? Qt::DashLine : Qt::SolidLine,
                     it.width > 1 ? Qt::RoundCap : Qt::SquareCap, Qt::RoundJoin);
            p.setPen(pen);
            p.drawLine(it.x1, it.y1, it.x2, it.y2);
            break;
        }
        case PlotItem::Kind::Ellipse:
            if (it.x2 > it.x1 && it.y2 > it.y1) {
                p.setPen(QPen(color, 1));
                p.setBrush(color);
                // A QRect built from two points includes both corners, hence the - 1 on the
                // exclusive x2 and y2.
                p.drawEllipse(QRect(QPoint(it.x1, it.y1), QPoint(it.x2 - 1, it.y2 - 1)));
                p.setBrush(Qt::NoBrush);
            }
            break;
        case PlotItem::Kind::Text: {
            const QFont& font = fonts[static_cast<std::size_t>(it.font)];
            p.setFont(font);
            p.setPen(color);
            // Scene texts are placed by their top edge while drawText wants the baseline, so the
            // ascent is added.
            const int ascent = QFontMetrics(font).ascent();
            const QString text = QString::fromStdString(it.text);
            if (it.font == PlotFont::D) {
                // Rotated by 90 degrees: the text runs upward from its point.
                p.save();
                // The origin moves to the text's point before the rotation, so the text turns
                // about that point. After turning by -90 degrees the local y axis points right on
                // the screen, and the ascent offset shifts the baseline to the right. save and
                // restore keep the rotation from reaching later items.
                p.translate(it.x1, it.y1);
                p.rotate(-90);
                p.drawText(0, ascent, text);
                p.restore();
            } else {
                p.drawText(it.x1, it.y1 + ascent, text);
            }
            break;
        }
        }
    }
}

} // namespace

CTimeCoursePlot::CTimeCoursePlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CTimeCoursePlot"));
    // Without tracking Qt sends move events only while a button is held, and the interval
    // highlight has to follow the bare pointer.
    setMouseTracking(true);
}

CTimeCoursePlot::~CTimeCoursePlot() = default;

// A host set with SetHost wins over the parent widget. The result is null when neither is
// available or the parent does not implement IPlotHost, so callers test it or the cast they make
// from it.
gy::IPlotHost* CTimeCoursePlot::Host() const
{
    if (m_pHost)
        return m_pHost;
    return dynamic_cast<gy::IPlotHost*>(parentWidget());
}

// Clears the rows and their count together; the names in m_aCurveNames stay.
void CTimeCoursePlot::FreePredictors()
{
    m_ppPredictors.clear();
    m_nPredictors = 0;
}

// The pointer refers to the host's own protocol, so it is fetched anew for each edit and not
// stored.
const gy::PlotProtocol* CTimeCoursePlot::HostProtocol() const
{
    auto* host = dynamic_cast<IProtocolPlotHost*>(Host());
    return host ? &host->Protocol() : nullptr;
}

// Grows the reference to m_nTimePoints entries before handing it out, the new ones without a
// value. It does not shrink a longer one, and returns null while there are no entries. A later
// growth can move the data, so the pointer should not be kept.
std::optional<float>* CTimeCoursePlot::ReferenceData()
{
    if (static_cast<int>(m_pReference.size()) < m_nTimePoints)
        m_pReference.resize(static_cast<std::size_t>(std::max(0, m_nTimePoints)));
    return m_pReference.empty() ? nullptr : m_pReference.data();
}

// Returns null for a row outside the usable ones, which also covers -1. A short row is first
// extended to m_nTimePoints with zeros, so the painter and the edits can index every time point.
float* CTimeCoursePlot::PredictorData(int row)
{
    // The count and the vector are public and filled by the host separately, so the smaller of the
    // two bounds the rows.
    const int rows = std::min<int>(m_nPredictors, static_cast<int>(m_ppPredictors.size()));
    if (row < 0 || row >= rows)
        return nullptr;
    std::vector<float>& r = m_ppPredictors[static_cast<std::size_t>(row)];
    if (static_cast<int>(r.size()) < m_nTimePoints)
        r.resize(static_cast<std::size_t>(std::max(0, m_nTimePoints)), 0.0f);
    return r.empty() ? nullptr : r.data();
}

int CTimeCoursePlot::CurrentPredictorRow() const
{
    const int rows = std::min<int>(m_nPredictors, static_cast<int>(m_ppPredictors.size()));
    auto* host = dynamic_cast<IGLMPlotHost*>(Host());
    if (rows < 1 || !host)
        return -1;
    // The host's number is 1-based and may lie outside the rows: with 3 rows, 7 gives row 2 and 0
    // gives row 0.
    return std::clamp(host->PredictorNumber(), 1, rows) - 1;
}

// ---- painting ------------------------------------------------------------------

std::vector<QFont> CTimeCoursePlot::PaintFonts(int w, int h) const
{
    // Default factors; only the curve plot (kind 6) replaces them, with the font sizes set in its
    // window.
    int f1 = 8, f2 = 10, f3 = 8;
    if (m_nPlotKind == 6)
        if (auto* host = dynamic_cast<ICurvePlotHost*>(Host())) {
            const PlotWindowData& d = host->CurvePlotData();
            f1 = PlotFontFactor(d.m_fFontSizeFactor);
            f2 = PlotFontFactor(d.m_fTitleFontSizeFactor);
            f3 = PlotFontFactor(d.m_fAxesFontSizeFactor);
        }
    const PlotFontHeights heights = ComputePlotFontHeights(m_nPlotKind, w, h, f1, f2, f3);
    // C and D have the same height; D is the one DrawScene rotates.
    return {PlotQFont(heights.a), PlotQFont(heights.b), PlotQFont(heights.c), PlotQFont(heights.c)};
}

gy::PlotScene CTimeCoursePlot::BuildScene(int w, int h)
{
    PlotScene scene = BuildSceneOfKind(w, h);
    // Only a drawn scene has its texts fitted, using fonts for the same w and h that OnPaint asks
    // for.
    if (scene.drawn) {
        const std::vector<QFont> fonts = PaintFonts(w, h);
        FitSceneTexts(scene, w, h, QtPlotMetrics(fonts));
    }
    return scene;
}

gy::PlotScene CTimeCoursePlot::BuildSceneOfKind(int w, int h)
{
    // A negative count is treated as 0, since it is cast to an unsigned size further down.
    const int n = std::max(0, m_nTimePoints);
    IPlotHost* host = Host();
    switch (m_nPlotKind) {
    case 1:
        return PaintROITimeCourse(w, h);
    case 2: {
        auto* t = dynamic_cast<ITTestPlotHost*>(host);
        if (!t)
            return {};
        TTestPlotInput in;
        in.W = w;
        in.H = h;
        in.n = n;
        in.protocol = &t->Protocol();
        in.useProtocol = t->UseProtocol();
        in.g1 = t->GroupIntervals(1);
        in.g2 = t->GroupIntervals(2);
        in.segmentSize = g_nSegmentSize;
        in.segmentOffset = g_nSegmentOffset;
        return TTestPlotScene(in);
    }
    case 3: {
        auto* c = dynamic_cast<ICorrelogramPlotHost*>(host);
        if (!c)
            return {};
        // Both series are cut or zero-filled to exactly n, so the raw pointers below cover n
        // values each.
        m_pFirstSeries.resize(static_cast<std::size_t>(n), 0.0f);
        m_pSecondSeries.resize(static_cast<std::size_t>(n), 0.0f);
        CorrelogramInput in;
        in.W = w;
        in.H = h;
        in.n = n;
        in.first = m_pFirstSeries.data();
        in.second = m_pSecondSeries.data();
        in.lag = c->Lag();
        in.mode = c->Mode();
        in.segmentSize = g_nSegmentSize;
        return CorrelogramScene(in, m_pCorrelogram);
    }
    case 4:
    case 5:
    case 7: {
        auto* p = dynamic_cast<IProtocolPlotHost*>(host);
        if (!p)
            return {};
        ReferencePlotInput in;
        in.kind = m_nPlotKind;
        in.W = w;
        in.H = h;
        in.n = n;
        in.protocol = &p->Protocol();
        in.useProtocol = p->UseProtocol();
        in.events = &m_aEvents;
        in.segmentSize = g_nSegmentSize;
        in.segmentOffset = g_nSegmentOffset;
        if (m_nPlotKind == 5) {
            auto* glm = dynamic_cast<IGLMPlotHost*>(host);
            const int rows = std::min<int>(m_nPredictors, static_cast<int>(m_ppPredictors.size()));
            // Extending one row leaves the storage of the others in place, so the pointers
            // collected earlier stay valid.
            for (int r = 0; r < rows; ++r)
                in.predictors.push_back(PredictorData(r));
            in.predictorNumber = glm ? glm->PredictorNumber() : 1;
            in.showAll = glm && glm->ShowAll();
        } else {
            in.reference = ReferenceData();
        }
        // The input only points to the metrics, which in turn refer to the fonts; both must live
        // until ReferencePlotScene returns.
        const std::vector<QFont> fonts = PaintFonts(w, h);
        const QtPlotMetrics metrics(fonts);
        in.metrics = &metrics;
        return ReferencePlotScene(in);
    }
    case 6: {
        auto* c = dynamic_cast<ICurvePlotHost*>(host);
        if (!c)
            return {};
        // Refreshes the host's data before the fonts and the scene are worked out from it.
        c->UpdateHostData(true);
        const std::vector<QFont> fonts = PaintFonts(w, h);
        const QtPlotMetrics metrics(fonts);
        PlotScene scene = CurvePlotScene(c->CurvePlotData(), w, h, metrics);
        // Passes the data back to the window only after a scene was really drawn.
        if (scene.drawn)
            c->UpdateHostData(false);
        return scene;
    }
    default:
        return {};
    }
}

void CTimeCoursePlot::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void CTimeCoursePlot::OnPaint()
{
    const int w = width();
    const int h = height();
    const std::vector<QFont> fonts = PaintFonts(w, h);
    // The scene is finished before a QPainter is opened on the widget, so the calls to the host
    // happen outside active painting.
    const PlotScene scene = BuildScene(w, h);
    if (scene.drawn) {
        QPainter painter(this);
        painter.setFont(fonts[0]);
        DrawScene(painter, scene, fonts);
    }
    // The request is cleared only after a drawn paint; one that had nothing to draw leaves it set
    // for the next.
    if (m_nPlotKind == 6 && scene.drawn)
        m_bRescale = 0;
}

// ---- edits -------------------------------------------------------------------

void CTimeCoursePlot::SetConditionValue(int condition, float value, int row)
{
    // Callers outside the mouse handlers have no event to take modifiers from, so the current
    // keyboard state is used.
    SetConditionValueWith(condition, value, row, QGuiApplication::queryKeyboardModifiers());
}

void CTimeCoursePlot::SetConditionValueWith(int condition, float value, int row, Qt::KeyboardModifiers mods)
{
    // Ctrl replaces the given value by one the user types; cancelling leaves the data unchanged.
    // Among the mouse gestures only a right click gets here with Ctrl, because Ctrl with the left
    // button saves a snapshot instead.
    if (mods & Qt::ControlModifier) {
        CGetValueDlg dlg(this);
        dlg.m_strCaption = QStringLiteral(" Get Value for Condition Intervals");
        dlg.m_takes = CGetValueDlg::Takes::Number;
        if (dlg.DoModal() != IDOK)
            return;
        value = dlg.m_fValue;
    }
    const PlotProtocol* protocol = HostProtocol();
    if (!protocol)
        return;
    // Millisecond protocols record the value as events in m_aEvents instead of writing it per
    // volume, and Shift plays no part.
    if (protocol->InMilliseconds()) {
        ApplyConditionEvents(*protocol, condition, value, row, m_aEvents);
        return;
    }
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    if (row == -1)
        ApplyConditionValue(*protocol, condition, value, shift, ReferenceData(), m_nTimePoints);
    else
        ApplyConditionValue(*protocol, condition, value, shift, PredictorData(row), m_nTimePoints);
}

void CTimeCoursePlot::SetPredictorValueInIntervals(int condition, int offset, float value, int row)
{
    const PlotProtocol* protocol = HostProtocol();
    // Row -1 stands for the reference function, which this edit does not touch.
    if (row == -1 || !protocol)
        return;
    ApplyPredictorValueInIntervals(*protocol, condition, offset, value, PredictorData(row), m_nTimePoints);
}

void CTimeCoursePlot::AddConditionIntervalsToTTest(int condition, int group, int shift)
{
    IPlotHost* host = Host();
    const PlotProtocol* protocol = HostProtocol();
    // The target is the document's t-test dialog, which need not be this control's own host.
    ITTestPlotHost* tt = host ? host->DocumentTTestDialog() : nullptr;
    if (!tt || !protocol)
        return;
    for (const auto& [from, to] : TTestIntervalsOfCondition(*protocol, condition, shift, m_nTimePoints)) {
        // The interval must be set and passed to the dialog before the add handler runs, once for
        // each interval.
        tt->SetInterval(from, to);
        tt->UpdateHostData(false);
        if (group == 1)
            tt->OnAddIntervalG1();
        else
            tt->OnAddIntervalG2();
    }
}

// ---- snapshot ----------------------------------------------------------------

gy::PlotSnapshot CTimeCoursePlot::TakeSnapshot()
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(palette().color(backgroundRole()));
    // render runs paintEvent into the image, so the plot is worked out again for the snapshot; the
    // fill before it gives plots that draw nothing a background.
    render(&image);
    // The row stride is passed in pixels, and an RGB32 pixel takes 4 bytes.
    return MakePlotSnapshot(image.width(), image.height(), reinterpret_cast<const std::uint32_t*>(image.constBits()),
                            static_cast<std::size_t>(image.bytesPerLine() / 4));
}

bool CTimeCoursePlot::SaveSnapshot(const std::string& path)
{
    if (WritePlotSnapshot(path, TakeSnapshot()) == -1) {
        GyMessageBox("Could not save bitmap file");
        return false;
    }
    return true;
}

void CTimeCoursePlot::SaveSnapshotWithPrompt()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The picture is taken before the file dialog opens, so the file shows the plot as it was at
    // the click, whatever is repainted meanwhile.
    const PlotSnapshot snapshot = TakeSnapshot();
    QApplication::restoreOverrideCursor();
    CFileDialogEx dlg(false, "bmp", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "24 Bit RGB Bitmap files (*.bmp)|*.bmp||", this);
    if (dlg.DoModal() != IDOK)
        return;
    if (WritePlotSnapshot(dlg.GetPathName(), snapshot) == -1)
        GyMessageBox("Could not save bitmap file");
}

// ---- mouse -------------------------------------------------------------------

void CTimeCoursePlot::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->modifiers(), point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->modifiers(), point);
    // The base handler ignores the event, so it also travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

void CTimeCoursePlot::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->modifiers(), event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CTimeCoursePlot::OnMouseMove(Qt::KeyboardModifiers, QPoint point)
{
    if (m_nPlotKind == 1) {
        // The time-course window answers with the protocol window only when
        // the document's protocol is the one it copied.
        auto* roi = dynamic_cast<IROITimeCoursePlotHost*>(Host());
        IPlotProtocolWindow* window = roi ? roi->ProtocolWindow() : nullptr;
        if (!window)
            return;
        // The hit test depends on the shown range and x scale, so the window's items are refreshed
        // first.
        roi->UpdateHostData(true);
        const ROITimeCourseWindowData& data = roi->ROIWindowData();
        const PlotIntervalHit hit =
            ROIPlotIntervalAt(data, roi->ROIDocument().protocol, data.m_Plot.nTimePoints, width(), height(), point.x());
        if (hit.Found())
            window->HighlightConditionInterval(hit.condition, hit.interval + 1);
        return;
    }
    if (m_nPlotKind != 2 && m_nPlotKind != 4 && m_nPlotKind != 5)
        return;
    auto* host = dynamic_cast<IProtocolPlotHost*>(Host());
    if (!host)
        return;
    IPlotProtocolWindow* window = host->ProtocolWindow();
    if (!window)
        return;
    if (m_nPlotKind != 2)
        host->UpdateHostData(true);
    const PlotTimeAxis axis = PlotTimeAxisOf(m_nPlotKind, width(), height(), m_nTimePoints);
    const PlotIntervalHit hit = FindIntervalAt(host->Protocol(), point.x(), axis);
    if (hit.Found())
        window->HighlightConditionInterval(hit.condition, hit.interval + 1);
}

// Adds to group 1 or 2 what lies under the pointer: with the protocol in use all intervals of the
// condition that was hit, otherwise the single segment. A protocol click that misses every
// interval does nothing and does not fall back to the segment.
void CTimeCoursePlot::TTestClick(Qt::KeyboardModifiers, QPoint point, int group)
{
    auto* host = dynamic_cast<ITTestPlotHost*>(Host());
    if (!host)
        return;
    host->UpdateHostData(true);
    const PlotTimeAxis axis = PlotTimeAxisOf(2, width(), height(), m_nTimePoints);
    if (host->UseProtocol()) {
        const PlotIntervalHit hit = FindIntervalInVolumes(host->Protocol(), TTestClickVolume(point.x(), axis));
        if (hit.Found())
            AddConditionIntervalsToTTest(hit.condition, group, host->ShiftSize());
        return;
    }
    auto [first, last] = SegmentUnderPointer(point.x(), axis, g_nSegmentSize, g_nSegmentOffset);
    const int shift = std::max(0, host->ShiftSize());
    // Both ends are shifted and then limited to 1 .. n. With n = 100 and a shift of 5, the segment
    // 91 to 100 becomes 96 to 100. The inner max keeps the upper bound at 1 when there are no time
    // points, as std::clamp needs low <= high.
    first = std::clamp(first + shift, 1, std::max(1, m_nTimePoints));
    last = std::clamp(last + shift, 1, std::max(1, m_nTimePoints));
    host->SetInterval(first, last);
    host->UpdateHostData(false);
    // Without this option the interval is only entered in the host's items and not added to a
    // group.
    if (host->ClickAndFill()) {
        if (group == 1)
            host->OnAddIntervalG1();
        else
            host->OnAddIntervalG2();
    }
}

void CTimeCoursePlot::OnLButtonDown(Qt::KeyboardModifiers mods, QPoint point)
{
    // Tested before the plot kind, so a Ctrl click never edits data.
    if (mods & Qt::ControlModifier) {
        SaveSnapshotWithPrompt();
        return;
    }
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    const int n = m_nTimePoints;
    switch (m_nPlotKind) {
    case 6:
        if (auto* host = dynamic_cast<ICurvePlotHost*>(Host()))
            host->ShowPlotOptions();
        break;
    case 2:
        TTestClick(mods, point, 2);
        break;
    case 4:
    case 5:
    case 7: {
        auto* host = dynamic_cast<IProtocolPlotHost*>(Host());
        if (!host)
            return;
        host->UpdateHostData(true);
        const PlotTimeAxis axis = PlotTimeAxisOf(m_nPlotKind, width(), height(), n);
        const PlotProtocol& protocol = host->Protocol();
        // With the protocol off the hit stays empty, and the click edits the segment under the
        // pointer. The same happens with the protocol on when the pointer is between intervals.
        const PlotIntervalHit hit = host->UseProtocol() ? FindIntervalAt(protocol, point.x(), axis) : PlotIntervalHit{};
        const auto [first, last] = SegmentUnderPointer(point.x(), axis, g_nSegmentSize, g_nSegmentOffset);
        if (m_nPlotKind == 4) {
            if (hit.Found())
                SetConditionValueWith(hit.condition, 0.0f, -1, mods);
            else
                SetPoints(ReferenceData(), n, first, last, shift ? std::nullopt : std::optional<float>(0.0f));
            // The edit changes only the array; showing it is left to the host's redraw handler,
            // looked up by the host type of the kind.
            if (auto* lc = dynamic_cast<ILinearCorrelationPlotHost*>(host))
                lc->OnRedraw();
        } else if (m_nPlotKind == 5) {
            const int row = CurrentPredictorRow();
            if (row >= 0) {
                if (hit.Found())
                    SetConditionValueWith(hit.condition, 0.0f, row, mods);
                else
                    SetPoints(PredictorData(row), n, first, last, 0.0f);  // a predictor has no "no value"
            }
            if (auto* glm = dynamic_cast<IGLMPlotHost*>(host))
                glm->OnRedraw();
        } else {
            const std::optional<float> value = shift ? std::nullopt : std::optional<float>(0.5f);
            if (hit.Found()) {
                const PlotCondition& c = protocol.conditions[static_cast<std::size_t>(hit.condition)];
                // One click marks all intervals of the condition, not just the one hit.
                // IntervalInVolumes supplies the bounds in volumes, the unit SetPoints works in
                // here.
                for (int i = 0; i < c.IntervalCount(); ++i) {
                    const auto [start, end] = IntervalInVolumes(protocol, c, i);
                    SetPoints(ReferenceData(), n, start, end, value);
                }
            } else {
                SetPoints(ReferenceData(), n, first, last, value);
            }
            if (auto* pp = dynamic_cast<IProtocolReferencePlotHost*>(host))
                pp->OnRedraw();
        }
        break;
    }
    default:
        break;
    }
}

// The counterpart of the left button: a condition is set to 1 instead of 0, segments are raised,
// and t-test intervals go to group 1 instead of 2. Other kinds ignore it.
void CTimeCoursePlot::OnRButtonDown(Qt::KeyboardModifiers mods, QPoint point)
{
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    const int n = m_nTimePoints;
    if (m_nPlotKind == 2) {
        TTestClick(mods, point, 1);
        return;
    }
    if (m_nPlotKind != 4 && m_nPlotKind != 5)
        return;
    auto* host = dynamic_cast<IProtocolPlotHost*>(Host());
    if (!host)
        return;
    host->UpdateHostData(true);
    const PlotTimeAxis axis = PlotTimeAxisOf(m_nPlotKind, width(), height(), n);
    const PlotProtocol& protocol = host->Protocol();
    const PlotIntervalHit hit = host->UseProtocol() ? FindIntervalAt(protocol, point.x(), axis) : PlotIntervalHit{};
    const auto [first, last] = SegmentUnderPointer(point.x(), axis, g_nSegmentSize, g_nSegmentOffset);
    if (m_nPlotKind == 4) {
        if (hit.Found())
            SetConditionValueWith(hit.condition, 1.0f, -1, mods);
        else
            RaisePoints(ReferenceData(), n, first, last, shift);
        if (auto* lc = dynamic_cast<ILinearCorrelationPlotHost*>(host))
            lc->OnRedraw();
        return;
    }
    auto* glm = dynamic_cast<IGLMPlotHost*>(host);
    const int row = CurrentPredictorRow();
    if (row >= 0) {
        if (hit.Found()) {
            SetConditionValueWith(hit.condition, 1.0f, row, mods);
            const std::string& name = protocol.conditions[static_cast<std::size_t>(hit.condition)].name;
            // Names are stored by row and the list may be shorter than the rows, so it grows
            // first: row 2 needs at least 3 entries.
            if (m_aCurveNames.size() <= static_cast<std::size_t>(row))
                m_aCurveNames.resize(static_cast<std::size_t>(row) + 1);
            m_aCurveNames[static_cast<std::size_t>(row)] = name;
            if (glm) {
                // The predictor takes the name of the condition it was filled from, and
                // UpdateHostData(false) follows so that the dialog shows it.
                glm->SetPredictorName(name);
                glm->UpdateHostData(false);
            }
        } else {
            RaisePoints(PredictorData(row), n, first, last, shift);
        }
    }
    if (glm)
        glm->OnRedraw();
}

#include "moc_TimeCoursePlot.cpp"
