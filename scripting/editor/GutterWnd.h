#pragma once
// The narrow strip at the left edge of the script edit control that shows
// its line marks: a yellow arrow for a bookmark, a dark red disc for a
// breakpoint, one row per text line. A left click toggles the line's
// breakpoint, a right click its bookmark (each only while the control has
// that mark kind enabled). The marks themselves live in the control.
//
// Wiring: AttachGutter(edit) makes the gutter, hands it to the control and
// shows it; edit.ShowGutter(false) hides it again.

#include <QPixmap>
#include <QWidget>

class CHHScriptEdit;

class QPainter;

class CHHGutterWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 21;
    static constexpr int kImageWidth = 17;
    static constexpr int kImageHeight = 13;

    explicit CHHGutterWnd(CHHScriptEdit& edit);

    // The line at a y of the gutter, -1 below the last line.
    int LineAt(int y) const;
    // The image of a mark kind (1 breakpoint, 2 bookmark), 17 x 13 logical
    // pixels with a transparent background, at `ratio` device pixels per
    // logical pixel.
    static QPixmap MarkImage(int index, qreal ratio = 1.0);
    static void DrawMark(QPainter& p, int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    CHHScriptEdit& m_edit;
    QPixmap m_bookmarkImage;
    QPixmap m_breakpointImage;
};

// Gives the control its gutter and shows it; returns the gutter (owned by
// the control).
CHHGutterWnd* AttachGutter(CHHScriptEdit& edit);
