#include "view2d/OSBView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

COSBView::COSBView(QWidget* pParent) : QAbstractScrollArea(pParent)
{
    // The buffer covers what it covers; the rest of the window shows the grey
    // background.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    pal.setColor(QPalette::Base, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::ArrowCursor);
    UpdateScrollBars();
}

COSBView::~COSBView() = default;

int COSBView::CreateBuffer(const CDIB* pSource)
{
    if (!pSource || !pSource->GetBitmapInfo())
        return 0;
    m_pPalette.reset();
    auto palette = std::make_unique<CPalette>();
    if (!CreatePaletteFromDIB(palette.get(), pSource))
        return 0;
    MakeIdentityPalette(palette.get());
    m_pPalette = std::move(palette);

    m_pDIB.reset();
    auto buffer = std::make_unique<CDIB>();
    if (!buffer->CreateImage(pSource->GetWidth(), pSource->GetHeight()))
        return 0;
    // The buffer keeps the source's colours exactly.
    BitmapInfo* info = buffer->GetBitmapInfo();
    const int n = std::min(pSource->GetNumColors(), 256);
    for (int i = 0; i < 256; ++i)
        info->bmiColors[i] = i < n ? pSource->GetBitmapInfo()->bmiColors[i] : RGBQuad{};
    info->bmiHeader.biClrUsed = 0;
    m_pDIB = std::move(buffer);
    return 1;
}

void COSBView::RenderBuffer(const QRect* /*pRect*/) {}

QImage COSBView::BufferImage() const
{
    const CDIB* dib = GetBuffer();
    if (!dib || !dib->GetBits())
        return QImage();
    const int w = dib->GetWidth();
    const int h = dib->GetHeight();
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table(256);
    const RGBQuad* colors = dib->GetBitmapInfo()->bmiColors;
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), dib->GetPixelAddress(0, y), static_cast<std::size_t>(w));
    return image;
}

void COSBView::DrawBuffer(QPainter* pDC, const QRect* /*pRect*/)
{
    if (!m_pDIB || !m_pPalette)
        return;
    if (!pDC) {
        if (!m_bPainting && viewport()->isVisible())
            viewport()->repaint();
        else
            viewport()->update();
        return;
    }
    const int w = m_pDIB->GetWidth();
    const int h = m_pDIB->GetHeight();
    if (g_fDisplayZoom == 1.0f) {
        m_pDIB->Draw(pDC, 0, 0);
    } else {
        const QImage image = BufferImage();
        const QRect target(0, 0, static_cast<int>(w * g_fDisplayZoom), static_cast<int>(h * g_fDisplayZoom));
        pDC->save();
        pDC->setRenderHint(QPainter::SmoothPixmapTransform, false);
        pDC->drawImage(target, image);
        pDC->restore();
    }
}

void COSBView::OnUpdate()
{
    RenderBuffer(nullptr);
    DrawBuffer(nullptr, nullptr);
}

void COSBView::OnDraw(QPainter* pDC) { DrawBuffer(pDC, nullptr); }

void COSBView::OnInitialUpdate()
{
    if (m_pDIB)
        SetScrollSizes(static_cast<int>(m_pDIB->GetWidth() * g_fDisplayZoom - 5.0),
                       static_cast<int>(m_pDIB->GetHeight() * g_fDisplayZoom - 5.0));
    else
        SetScrollSizes(640, 480);
}

void COSBView::OnPaletteChanged(QWidget* pFocusWnd)
{
    if (pFocusWnd != this)
        OnQueryNewPalette();
}

int COSBView::OnQueryNewPalette()
{
    // Realising the palette changes no colour on a true-colour display.
    return 0;
}

void COSBView::SetScrollSizes(int cx, int cy)
{
    m_totalSize = QSize(std::max(cx, 0), std::max(cy, 0));
    UpdateScrollBars();
    viewport()->update();
}

QPoint COSBView::GetScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void COSBView::UpdateScrollBars()
{
    // When the picture fits the view without scroll bars, it gets no scroll
    // bars, even while they are still shown: otherwise a view sized exactly
    // around the picture keeps them and hides a strip of the picture under
    // them.
    QSize page = viewport()->size();
    const QSize whole = maximumViewportSize();
    if (m_totalSize.width() <= whole.width() && m_totalSize.height() <= whole.height())
        page = whole;
    horizontalScrollBar()->setRange(0, std::max(0, m_totalSize.width() - page.width()));
    horizontalScrollBar()->setPageStep(std::max(1, page.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, m_totalSize.width() / 100));
    verticalScrollBar()->setRange(0, std::max(0, m_totalSize.height() - page.height()));
    verticalScrollBar()->setPageStep(std::max(1, page.height()));
    verticalScrollBar()->setSingleStep(std::max(1, m_totalSize.height() / 100));
}

QSize COSBView::viewportSizeHint() const { return m_totalSize; }

void COSBView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
    viewport()->update();
}

void COSBView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

void COSBView::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(viewport());
    painter.translate(-GetScrollPosition());
    m_bPainting = true;
    RenderWaitingPicture();
    OnDraw(&painter);
    m_bPainting = false;
}

#include "moc_OSBView.cpp"
