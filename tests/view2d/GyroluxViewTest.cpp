// The 2D view: buffer rebuilds for a layout, the render dispatch by data kind,
// fitting the child frame, and what the window shows of the buffer.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWindow>
#include "common/QtWait.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"

namespace {

using gytest::WaitForExposed;

// A view whose document state the test sets, and which records the renderer
// each render reaches.
class TestView : public CGyroluxView {
public:
    DocumentDisplayState state;
    std::vector<std::string> calls;
    const QRect* lastRect = reinterpret_cast<const QRect*>(1);

    TestView()
    {
        state.valid = true;
        state.strDataType = ".fmr";
        state.nDimX = state.nDimY = 64;
    }
    void RenderSingleImage() override { calls.push_back("single"); }
    void RenderFunctionalSlices() override { calls.push_back("functional"); }
    void RenderSliceTiles() override { calls.push_back("tiles"); }
    void RenderVolumeSlices() override { calls.push_back("volume"); }
    void RenderBitmapDocument(const QRect* pRect) override
    {
        calls.push_back("bitmap");
        lastRect = pRect;
    }

protected:
    DocumentDisplayState GetDisplayState() const override { return state; }
};

// A view whose renderers are the program's own (empty for kinds not built yet).
class PlainView : public CGyroluxView {
public:
    DocumentDisplayState state;

protected:
    DocumentDisplayState GetDisplayState() const override { return state; }
};


}  // namespace

TEST(GyroluxView, RenderDispatchByDataKind)
{
    struct Case {
        const char* kind;
        int showAMR;
        const char* renderer;  // "" = error message, nothing drawn
    };
    const Case cases[] = {
        {".ima", 0, "single"},  {".slc", 0, "single"},     {".fmr", 0, "functional"}, {".fmr", 1, "tiles"},
        {".amr", 0, "tiles"},   {".vmr", 0, "volume"},     {".bmp", 0, "bitmap"},     {".dib", 0, "bitmap"},
        {".BMP", 0, ""},        {".VMR", 0, ""},           {".txt", 0, ""},           {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TestView view;
        view.state.strDataType = c.kind;
        view.state.bShowAMRFile = c.showAMR;
        MessageRecorder messages;
        g_fDisplayZoom = 3.0f;
        view.RenderBuffer();
        EXPECT_EQ(g_fDisplayZoom, 1.0f);
        if (*c.renderer) {
            ASSERT_EQ(view.calls.size(), 1u);
            EXPECT_EQ(view.calls[0], c.renderer);
            EXPECT_EQ(messages.Count(), 0u);
        } else {
            EXPECT_TRUE(view.calls.empty());
            EXPECT_EQ(messages.LastText(), "ERROR: unknown file type for rendering image");
        }
    }
}

TEST(GyroluxView, OnlyTheBitmapRendererGetsTheRectangle)
{
    TestView view;
    view.state.strDataType = ".bmp";
    const QRect rect(1, 2, 3, 4);
    view.RenderBuffer(&rect);
    EXPECT_EQ(view.lastRect, &rect);
}

TEST(GyroluxView, BufferHasTheLayoutSizeAndScrollSize)
{
    struct Case {
        int zoom, columns, rows, dimX, dimY, width, height;
    };
    const Case cases[] = {
        {2, 4, 3, 64, 64, 512, 384},
        {1, 2, 2, 256, 180, 512, 512},
        {2, 2, 2, 256, 180, 1024, 1024},
        {1, 3, 1, 80, 100, 300, 100},
    };
    for (const Case& c : cases) {
        PlainView view;
        view.state.valid = true;
        view.state.strDataType = ".fmr";
        view.state.nZoomLevel = c.zoom;
        view.state.nLayoutColumns = c.columns;
        view.state.nLayoutRows = c.rows;
        view.state.nDimX = c.dimX;
        view.state.nDimY = c.dimY;
        ASSERT_NE(view.RebuildDisplayBuffer(), 0);
        ASSERT_NE(view.GetBuffer(), nullptr);
        EXPECT_EQ(view.GetBuffer()->GetWidth(), c.width);
        EXPECT_EQ(view.GetBuffer()->GetHeight(), c.height);
        EXPECT_EQ(view.GetTotalSize(), QSize(c.width, c.height));
    }
}

TEST(GyroluxView, NoBufferMeans640By480)
{
    PlainView view;
    view.OnInitialUpdate();
    EXPECT_EQ(view.GetTotalSize(), QSize(640, 480));
    // A layout without an image size leaves no buffer; the failure is returned.
    view.state.valid = true;
    EXPECT_EQ(view.RebuildDisplayBuffer(), 0);
    EXPECT_EQ(view.GetTotalSize(), QSize(640, 480));
}

TEST(GyroluxView, RebuildCopiesTheDocumentTablesAndMultiMapColours)
{
    std::array<uint8_t, 738> lut{};
    for (int m = 0; m < 20; ++m)
        lut[m] = static_cast<uint8_t>(100 + m);  // red of the map colours
    for (int g = 0; g < 226; ++g)
        lut[60 + g] = static_cast<uint8_t>(g);
    for (int k = 0; k < 15; ++k)
        g_MultiMapColorR[k] = static_cast<uint8_t>(10 + k);

    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".vmr";
    view.state.nDimX = view.state.nDimY = 8;
    view.state.pDisplayLUT = lut.data();
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    const RGBQuad* t = view.GetBuffer()->GetBitmapInfo()->bmiColors;
    EXPECT_EQ(t[10 + 77].rgbRed, 77);
    EXPECT_EQ(t[226].rgbRed, 100);
    EXPECT_EQ(t[245].rgbRed, 119);

    view.state.nMaps2DSelected = 2;
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    t = view.GetBuffer()->GetBitmapInfo()->bmiColors;
    EXPECT_EQ(t[226].rgbRed, 10);
    EXPECT_EQ(t[240].rgbRed, 24);
    EXPECT_EQ(t[241].rgbRed, 115);  // kept from before
    EXPECT_EQ(t[245].rgbRed, 119);

    view.state.nMaps2DSelected = 0;
    view.state.nMaps3DSelected = 3;
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    EXPECT_EQ(view.GetBuffer()->GetBitmapInfo()->bmiColors[230].rgbRed, 14);
}

TEST(GyroluxView, RebuildFromABitmapTakesItsColours)
{
    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".amr";
    view.state.nDimX = 30;
    view.state.nDimY = 20;
    view.state.nLayoutColumns = 2;
    CDIB slice;
    slice.CreateImage(30, 20);
    for (int i = 0; i < 256; ++i)
        slice.GetBitmapInfo()->bmiColors[i] = RGBQuad{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
    ASSERT_NE(view.RebuildDisplayBufferFromDIB(&slice), 0);
    EXPECT_EQ(view.GetBuffer()->GetWidth(), 60);
    EXPECT_EQ(view.GetBuffer()->GetHeight(), 30);
    for (int i : {0, 9, 128, 250, 255}) {
        EXPECT_EQ(view.GetBuffer()->GetBitmapInfo()->bmiColors[i].rgbBlue, i);
        EXPECT_EQ(view.GetBuffer()->GetBitmapInfo()->bmiColors[i].rgbRed, 255 - i);
    }

    // A bitmap without a colour table: "Failed to create palette", buffer kept.
    CDIB noColors;
    noColors.CreateImage(2, 2);
    noColors.GetBitmapInfo()->bmiHeader.biBitCount = 24;
    const CDIB* before = view.GetBuffer();
    MessageRecorder messages;
    EXPECT_EQ(view.RebuildDisplayBufferFromDIB(&noColors), 0);
    EXPECT_EQ(messages.LastText(), "Failed to create palette");
    EXPECT_EQ(view.GetBuffer(), before);
}

// The window shows the buffer unstretched at the top left; every pixel has
// the colour that the buffer's colour table gives its index.
TEST(GyroluxView, WindowShowsTheBufferThroughItsColourTable)
{
    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".vmr";
    view.state.nDimX = view.state.nDimY = 60;
    view.state.nLayoutColumns = 2;
    view.state.nLayoutRows = 2;
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    CDIB* buffer = view.GetBuffer();
    for (int i = 0; i < 256; ++i)
        buffer->GetBitmapInfo()->bmiColors[i] =
            RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3) % 256), static_cast<uint8_t>(255 - i), 0};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            *buffer->GetPixelAddress(x, y) = static_cast<uint8_t>((x * 3 + y * 5) % 256);
    view.resize(300, 250);
    view.show();
    ASSERT_TRUE(WaitForExposed(&view));
    view.OnDraw(nullptr);

    const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    ASSERT_GE(shot.width(), static_cast<int>(120 * dpr));
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 120; x += 3) {
            const int i = (x * 3 + y * 5) % 256;
            const RGBQuad& c = buffer->GetBitmapInfo()->bmiColors[i];
            ASSERT_EQ(shot.pixel(static_cast<int>(x * dpr), static_cast<int>(y * dpr)),
                      qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue))
                << x << "," << y;
        }
    // Outside the buffer the grey background shows.
    EXPECT_EQ(shot.pixel(static_cast<int>(200 * dpr), static_cast<int>(60 * dpr)), qRgb(128, 128, 128));
}

TEST(GyroluxView, FitFrameToImageInsideTheMdiArea)
{
    QMdiArea area;
    area.resize(900, 500);
    area.show();
    ASSERT_TRUE(WaitForExposed(&area));

    // A small image: the frame fits around it exactly.
    auto* small = new PlainView;
    small->state.valid = true;
    small->state.strDataType = ".fmr";
    small->state.nDimX = small->state.nDimY = 100;
    small->state.nLayoutColumns = 2;
    QMdiSubWindow* frame = area.addSubWindow(small);
    frame->show();
    frame->move(0, 0);
    ASSERT_NE(small->RebuildDisplayBuffer(), 0);
    small->FitFrameToImage();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(small->viewport()->width(), 200);
    EXPECT_EQ(small->viewport()->height(), 100);

    // A tall image: the frame ends at the client area's bottom and is one scroll
    // bar plus one border wider than the image.
    auto* tall = new PlainView;
    tall->state.valid = true;
    tall->state.strDataType = ".fmr";
    tall->state.nDimX = tall->state.nDimY = 200;
    tall->state.nLayoutRows = 3;
    QMdiSubWindow* tallFrame = area.addSubWindow(tall);
    tallFrame->show();
    tallFrame->move(10, 20);
    ASSERT_NE(tall->RebuildDisplayBuffer(), 0);
    tall->FitFrameToImage();
    QApplication::processEvents();
    EXPECT_EQ(tallFrame->geometry().bottom(), area.viewport()->rect().bottom());
    const int scrollBar = tall->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tall);
    const int decoration = tallFrame->width() - tall->width();
    EXPECT_EQ(tallFrame->width(), 200 + 2 * tall->frameWidth() + decoration + scrollBar + 1);
    EXPECT_TRUE(tall->verticalScrollBar()->isVisible());
    EXPECT_FALSE(tall->horizontalScrollBar()->isVisible());
}

TEST(GyroluxView, FitToImageAndFocusGivesTheViewTheFocus)
{
    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".fmr";
    view.state.nDimX = view.state.nDimY = 64;
    view.show();
    ASSERT_TRUE(WaitForExposed(&view));
    view.activateWindow();
    view.RebuildDisplayBuffer();
    view.FitToImageAndFocus();
    QElapsedTimer t;
    t.start();
    // Other test programs share the display and may hold the X input focus:
    // what counts is that the view is its window's focus widget, which gets
    // the keyboard whenever the window is active.
    while ((view.viewport()->size() != QSize(64, 64) || view.window()->focusWidget() != &view) && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view.viewport()->size(), QSize(64, 64));
    EXPECT_EQ(view.window()->focusWidget(), &view);
}

TEST(GyroluxView, SampleMeanThroughTheView)
{
    std::vector<uint8_t> v(27, 10);
    EXPECT_EQ(CGyroluxView::SampleMean3x3x3(1, 1, 1, v.data(), 9, 3), 10);
}

TEST(GyroluxView, QuadrantFlagsUnderBothNames)
{
    PlainView view;
    EXPECT_EQ(view.m_bZoomQuadrant1, 0);
    view.m_bEnlargeCoronal = 1;
    EXPECT_EQ(view.m_bZoomQuadrant2, 1);
    EXPECT_EQ(view.m_strReadoutTrfPath, "");
    EXPECT_EQ(view.m_bMouseDown, 0);
}

TEST(GyroluxView, PrintsThroughOnDrawAtUnitZoom)
{
    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".fmr";
    view.state.nDimX = view.state.nDimY = 32;
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    view.GetBuffer()->Fill(200);
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("page.pdf"));
    g_fDisplayZoom = 2.0f;
    view.PrintTo(&printer);
    EXPECT_EQ(g_fDisplayZoom, 1.0f);
    QFile pdf(dir.filePath("page.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 200);
}

TEST(GyroluxView, APrintedLayoutLargerThanThePageIsScaledToFitIt)
{
    // The buffer is printed at zoom 1 where it fits the printable area; a
    // larger one (a zoomed volume, many tiles) is scaled down whole, not cut
    // off at the page's edge.
    struct Case {
        int width, height;
        QRectF printable, expected;
    };
    const Case cases[] = {
        {512, 512, QRectF(0, 0, 718, 1047), QRectF(0, 0, 512, 512)},
        {718, 1047, QRectF(0, 0, 718, 1047), QRectF(0, 0, 718, 1047)},
        {1024, 1024, QRectF(0, 0, 718, 1047), QRectF(0, 0, 718, 718)},
        {2048, 512, QRectF(0, 0, 718, 1047), QRectF(0, 0, 718, 179.5)},
        {768, 2304, QRectF(0, 0, 718, 1047), QRectF(0, 0, 349, 1047)},
        {1024, 1024, QRectF(10, 20, 512, 256), QRectF(10, 20, 256, 256)},
        {0, 0, QRectF(0, 0, 718, 1047), QRectF(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QRectF target = CGyroluxView::PrintTarget(QSize(c.width, c.height), c.printable);
        EXPECT_DOUBLE_EQ(target.left(), c.expected.left());
        EXPECT_DOUBLE_EQ(target.top(), c.expected.top());
        EXPECT_NEAR(target.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(target.height(), c.expected.height(), 1e-9);
        EXPECT_LE(target.right(), c.printable.right() + 1e-9);
        EXPECT_LE(target.bottom(), c.printable.bottom() + 1e-9);
    }

    // A 1024 x 1024 layout printed on a page of 718 x 1047 printable
    // pixels (A4 at the screen's resolution) covers 718 x 718 of it: the
    // picture is whole, and the page below it stays blank.
    PlainView view;
    view.state.valid = true;
    view.state.strDataType = ".fmr";
    view.state.nZoomLevel = 2;
    view.state.nLayoutColumns = view.state.nLayoutRows = 2;
    view.state.nDimX = view.state.nDimY = 256;
    ASSERT_NE(view.RebuildDisplayBuffer(), 0);
    ASSERT_EQ(view.GetBuffer()->GetWidth(), 1024);
    view.GetBuffer()->Fill(200);
    QImage page(718, 1047, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        g_fDisplayZoom = 2.0f;
        view.PrintPage(painter, page.size());
    }
    EXPECT_EQ(g_fDisplayZoom, 1.0f);
    const QRgb white = qRgb(255, 255, 255);
    for (int x : {0, 300, 717}) {
        EXPECT_NE(page.pixel(x, 700), white) << x;
        EXPECT_EQ(page.pixel(x, 730), white) << x;
        EXPECT_EQ(page.pixel(x, 1046), white) << x;
    }
}
