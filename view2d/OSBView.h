#pragma once
// COSBView: the scroll view that owns an 8-bit off-screen buffer and copies it
// to the window.
//
// A derived view builds the buffer once per layout (CreateBuffer), draws into
// it through RenderBuffer, and lets this class put it on screen with DrawBuffer.
// The buffer's colour table travels with it exactly; palette realisation has
// no meaning on a true-colour display and is not done.

#include <QAbstractScrollArea>
#include <QImage>
#include <QSize>
#include <memory>

#include "platform/CmdTarget.h"
#include "platform/DIB.h"
#include "view2d/render/DisplayBuffer.h"

class QPainter;
class QRect;

// A command target: the view comes first on the route of every command.
class COSBView : public QAbstractScrollArea, public CCmdTarget {
    Q_OBJECT

public:
    explicit COSBView(QWidget* pParent = nullptr);
    ~COSBView() override;

    // Makes the off-screen buffer a copy of the source bitmap's size and
    // colours (its pixels are the renderers' to fill next) and builds the
    // palette from its colour table. The previous buffer and palette go. The
    // caller keeps the source. 1 on success; 0 when the source has no colours
    // (the old palette is then gone too) or memory runs out.
    int CreateBuffer(const CDIB* pSource);

    // Draws into the buffer; null means the whole buffer. Empty here.
    virtual void RenderBuffer(const QRect* pRect = nullptr);

    // Copies the whole buffer to the painter at its logical origin, stretched
    // by g_fDisplayZoom unless it is exactly 1.0. Without a painter the window
    // is repainted from the buffer at once. Nothing happens without a buffer.
    void DrawBuffer(QPainter* pDC = nullptr, const QRect* pRect = nullptr);

    // Render then draw.
    virtual void OnUpdate();
    // Draws the view; the painter is the window's, a printer's or an export's.
    // Without a painter the window is repainted at once.
    virtual void OnDraw(QPainter* pDC);
    // Scroll sizes from the buffer: (width x zoom - 5, height x zoom - 5), or
    // 640 x 480 without a buffer.
    virtual void OnInitialUpdate();

    // Palette notifications; with no palette display nothing changes colour.
    void OnPaletteChanged(QWidget* pFocusWnd);
    int OnQueryNewPalette();

    // The buffer, with the picture whose rendering waited rendered first.
    CDIB* GetBuffer()
    {
        RenderWaitingPicture();
        return m_pDIB.get();
    }
    const CDIB* GetBuffer() const
    {
        const_cast<COSBView*>(this)->RenderWaitingPicture();
        return m_pDIB.get();
    }
    CPalette* GetPalette() { return m_pPalette.get(); }

    // The scroll range in pixels (the size of the scrolled picture).
    void SetScrollSizes(int cx, int cy);
    QSize GetTotalSize() const { return m_totalSize; }
    // The scroll position (top-left visible point of the picture).
    QPoint GetScrollPosition() const;

    // The buffer as a 32-bit image through its colour table (tests, exports).
    QImage BufferImage() const;

protected:
    // A view that nobody can see may let the rendering of its picture wait;
    // this renders it. Called before the buffer is read or painted. Empty here.
    virtual void RenderWaitingPicture() {}

    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

    void UpdateScrollBars();
    // True while the view paints its window (painting again would recurse).
    bool m_bPainting = false;

private:
    std::unique_ptr<CDIB> m_pDIB;
    std::unique_ptr<CPalette> m_pPalette;
    QSize m_totalSize{640, 480};
};
