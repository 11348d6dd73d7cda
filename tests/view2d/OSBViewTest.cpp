// The off-screen buffer view: building the buffer, scroll sizes and the copy
// to the window (unstretched at zoom 1, stretched otherwise).
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/DIBDraw.h"
#include "view2d/OSBView.h"

namespace {

struct ZoomGuard {
    ~ZoomGuard() { g_fDisplayZoom = 1.0f; }
};

void FillGradient(CDIB& dib)
{
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            *dib.GetPixelAddress(x, y) = static_cast<uint8_t>(10 + (x + y) % 200);
}

// Draws the view's buffer into a white image of the given size.
QImage DrawInto(COSBView& view, QSize size)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    view.DrawBuffer(&painter);
    return target;
}

// The extent of the non-white area of an image.
QSize DrawnSize(const QImage& image)
{
    int w = 0, h = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                w = std::max(w, x + 1);
                h = std::max(h, y + 1);
            }
    return QSize(w, h);
}

}  // namespace

TEST(OSBView, BufferTakesTheSourceSizeAndColours)
{
    COSBView view;
    EXPECT_EQ(view.GetBuffer(), nullptr);
    CDIB source;
    source.CreateImage(37, 21);
    source.GetBitmapInfo()->bmiColors[42] = RGBQuad{1, 2, 3, 0};
    ASSERT_EQ(view.CreateBuffer(&source), 1);
    ASSERT_NE(view.GetBuffer(), nullptr);
    EXPECT_NE(view.GetBuffer(), &source);
    EXPECT_EQ(view.GetBuffer()->GetWidth(), 37);
    EXPECT_EQ(view.GetBuffer()->GetHeight(), 21);
    EXPECT_EQ(view.GetBuffer()->GetBitmapInfo()->bmiColors[42].rgbRed, 3);
    ASSERT_NE(view.GetPalette(), nullptr);
    EXPECT_EQ(view.GetPalette()->GetEntryCount(), 256);
    EXPECT_EQ(view.GetPalette()->Entries()[42].peBlue, 1);
}

TEST(OSBView, SourceWithoutColoursFailsAndDropsThePalette)
{
    COSBView view;
    CDIB source;
    source.CreateImage(8, 8);
    ASSERT_EQ(view.CreateBuffer(&source), 1);
    CDIB noColors;
    noColors.CreateImage(4, 4);
    noColors.GetBitmapInfo()->bmiHeader.biBitCount = 24;
    EXPECT_EQ(view.CreateBuffer(&noColors), 0);
    EXPECT_EQ(view.GetPalette(), nullptr);
    // Without a palette nothing is drawn.
    const QImage drawn = DrawInto(view, QSize(10, 10));
    EXPECT_EQ(DrawnSize(drawn), QSize(0, 0));
}

TEST(OSBView, ScrollSizesFromTheBuffer)
{
    ZoomGuard guard;
    COSBView view;
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetTotalSize(), QSize(640, 480));
    CDIB source;
    source.CreateImage(256, 256);
    view.CreateBuffer(&source);
    g_fDisplayZoom = 1.0f;
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetTotalSize(), QSize(251, 251));
    g_fDisplayZoom = 2.0f;
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetTotalSize(), QSize(507, 507));
}

TEST(OSBView, CopyIsUnstretchedAtZoomOneAndStretchedOtherwise)
{
    ZoomGuard guard;
    COSBView view;
    CDIB source;
    source.CreateImage(101, 40);
    view.CreateBuffer(&source);
    FillGradient(*view.GetBuffer());
    // Colours of the gradient: never white.
    for (int i = 0; i < 256; ++i)
        view.GetBuffer()->GetBitmapInfo()->bmiColors[i] = RGBQuad{0, static_cast<uint8_t>(i), 0, 0};

    g_fDisplayZoom = 1.0f;
    QImage at1 = DrawInto(view, QSize(400, 200));
    EXPECT_EQ(DrawnSize(at1), QSize(101, 40));
    EXPECT_EQ(at1.pixel(7, 3), qRgb(0, 20, 0));

    g_fDisplayZoom = 2.0f;
    EXPECT_EQ(DrawnSize(DrawInto(view, QSize(400, 200))), QSize(202, 80));

    g_fDisplayZoom = 1.5f;
    EXPECT_EQ(DrawnSize(DrawInto(view, QSize(400, 200))), QSize(151, 60));
}

TEST(OSBView, UpdateRendersThenDraws)
{
    struct Counting : COSBView {
        int renders = 0;
        void RenderBuffer(const QRect* pRect) override
        {
            EXPECT_EQ(pRect, nullptr);
            ++renders;
        }
    } view;
    view.OnUpdate();
    EXPECT_EQ(view.renders, 1);
}

TEST(OSBView, TextIsStampedIntoThePixelsAsOneIndex)
{
    CDIB dib;
    dib.CreateImage(80, 30);
    QFont font("Sans");
    font.setPixelSize(18);
    font.setBold(true);
    const int width = DrawTextIntoDIB(dib, 4, 2, "M8", font, 250);
    EXPECT_GT(width, 10);
    int marked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint8_t v = *dib.GetPixelAddress(x, y);
            ASSERT_TRUE(v == 0 || v == 250);
            if (v == 250) {
                ++marked;
                EXPECT_GE(x, 4);
                EXPECT_LT(x, 4 + width);
                EXPECT_GE(y, 2);
            }
        }
    EXPECT_GT(marked, 20);
    // Text running over the edge is clipped, not written outside the image.
    DrawTextIntoDIB(dib, 70, 20, "WWWW", font, 246);
    int edge = 0;
    for (int y = 20; y < 30; ++y)
        for (int x = 70; x < 80; ++x)
            edge += *dib.GetPixelAddress(x, y) == 246;
    EXPECT_GT(edge, 0);
}
