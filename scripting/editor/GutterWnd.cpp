/*
 * Draws the control's line marks beside its text and turns clicks into mark changes. The gutter
 * stores no marks: a click is mapped from y to a line and passed to the control, whose
 * LineMarksChanged signal brings a repaint that reads the marks afresh. Scrolling and repainting
 * of the text also trigger a repaint, and an event filter on the control keeps the strip's height
 * in step.
 */
#include "scripting/editor/GutterWnd.h"

#include "platform/DrawnPicture.h"
#include "scripting/editor/ScriptEdit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

CHHGutterWnd::CHHGutterWnd(CHHScriptEdit& edit)
    : QWidget(&edit), m_edit(edit), m_bookmarkImage(MarkImage(kLineMarkBookmark)),
      m_breakpointImage(MarkImage(kLineMarkBreakpoint))
{
    setObjectName(QStringLiteral("CHHGutterWnd"));
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
    connect(&edit, &CHHScriptEdit::LineMarksChanged, this, qOverload<>(&QWidget::update));
    connect(&edit, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int) { update(); });
    edit.installEventFilter(this);
}

QPixmap CHHGutterWnd::MarkImage(int index, qreal ratio)
{
    return DrawnPixmap(QSize(kImageWidth, kImageHeight), ratio, [index](QPainter& p) { DrawMark(p, index); });
}

void CHHGutterWnd::DrawMark(QPainter& p, int index)
{
    // Half-pixel coordinates centre the 1-pixel outline on whole pixels at ratio 1. The index is
    // compared as a whole, so combined bits such as 3 draw nothing.
    p.setRenderHint(QPainter::Antialiasing);
    if (index == kLineMarkBreakpoint) {
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(160, 0, 0));
        p.drawEllipse(QRectF(3.5, 0.5, 11, 11));
    } else if (index == kLineMarkBookmark) {
        QPainterPath arrow;
        arrow.moveTo(1.5, 4.5);
        arrow.lineTo(9.5, 4.5);
        arrow.lineTo(9.5, 1.5);
        arrow.lineTo(15.5, 6.5);
        arrow.lineTo(9.5, 11.5);
        arrow.lineTo(9.5, 8.5);
        arrow.lineTo(1.5, 8.5);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(128, 96, 0), 1));
        p.setBrush(QColor(255, 224, 0));
        p.drawPath(arrow);
    }
}

int CHHGutterWnd::LineAt(int y) const
{
    for (int line = m_edit.FirstVisibleLine(); line >= 0 && line < m_edit.LineCount(); ++line) {
        const QRectF r = m_edit.LineRect(line);
        if (r.isEmpty() || r.top() > height())
            break;
        if (y < r.bottom())
            return line;
    }
    return -1;
}

void CHHGutterWnd::paintEvent(QPaintEvent* /*e*/)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const CHHLineMarks& marks = m_edit.LineMarks();
    if (marks.Empty())
        return;
    // The marks are drawn at the density of the gutter's screen.
    const qreal ratio = PictureRatio(this);
    // Both images are made together, so checking one is enough. This happens at the first paint on
    // a denser screen or after a move to a screen of another density.
    if (m_bookmarkImage.devicePixelRatio() != ratio) {
        m_bookmarkImage = MarkImage(kLineMarkBookmark, ratio);
        m_breakpointImage = MarkImage(kLineMarkBreakpoint, ratio);
    }
    // The gutter and the text's viewport start at the same height.
    const int rowHeight = m_edit.fontMetrics().height();
    for (int line = m_edit.FirstVisibleLine(); line >= 0 && line < m_edit.LineCount(); ++line) {
        const QRectF r = m_edit.LineRect(line);
        if (r.isEmpty())
            break;
        // Centres the image on the line's first row, even where a wrapped line is taller: with a
        // row height of 17 it starts (17 - 13) / 2 = 2 pixels below the line's top.
        const int y = static_cast<int>(r.top()) + (std::min(rowHeight, static_cast<int>(r.height())) - kImageHeight) / 2;
        if (y > height())
            break;
        const std::uint8_t bits = marks.Get(line);
        if (bits & kLineMarkBookmark)
            p.drawPixmap(0, y, m_bookmarkImage);
        // Drawn last, the disc covers the middle of a bookmark arrow on the same line and leaves
        // its ends visible.
        if (bits & kLineMarkBreakpoint)
            p.drawPixmap(0, y, m_breakpointImage);
    }
}

void CHHGutterWnd::mousePressEvent(QMouseEvent* e)
{
    const int line = LineAt(e->position().toPoint().y());
    if (line < 0)
        return;
    if (e->button() == Qt::LeftButton)
        m_edit.ToggleBreakpoint(line);
    else if (e->button() == Qt::RightButton)
        m_edit.ToggleBookmark(line);
}

bool CHHGutterWnd::eventFilter(QObject* watched, QEvent* e)
{
    // The gutter keeps the control's height.
    if (watched == &m_edit && e->type() == QEvent::Resize) {
        const QRect r = m_edit.contentsRect();
        setGeometry(r.left(), r.top(), kWidth, r.height());
    }
    return QWidget::eventFilter(watched, e);
}

CHHGutterWnd* AttachGutter(CHHScriptEdit& edit)
{
    // The control must have the gutter before ShowGutter, which shows nothing without one.
    // SetGutter also deletes a different gutter attached earlier.
    auto* gutter = new CHHGutterWnd(edit);
    edit.SetGutter(gutter);
    edit.ShowGutter(true);
    return gutter;
}

#include "moc_GutterWnd.cpp"
