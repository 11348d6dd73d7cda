// A functional project made by the test is opened into a document with a 2D
// view: its slice tiles show, and a 2D map set through the map record shows in
// the map colours.

#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "document/formats/AMRFile.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "tests/document/STCTestSupport.h"
#include "tests/view2d/TextPixels.h"
#include "view2d/GyroluxView.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>


namespace {

constexpr int kRenderColumns = 16, kRenderRows = 16, kRenderSlices = 4, kRenderVolumes = 3;

// Writes run-1.stc .. run-4.stc and run.fmr (2 x 2 tiles at zoom 2); returns the .fmr path.
std::string MakeProject(const stctest::TempFolder& dir)
{
    for (int s = 0; s < kRenderSlices; ++s) {
        std::vector<std::vector<uint16_t>> images(kRenderVolumes, std::vector<uint16_t>(kRenderColumns * kRenderRows, 40));
        std::vector<const uint16_t*> pointers;
        for (int v = 0; v < kRenderVolumes; ++v) {
            for (int y = 4; y < 12; ++y)
                for (int x = 2; x < 14; ++x)
                    images[v][y * kRenderColumns + x] = static_cast<uint16_t>(800 + 40 * x + 100 * s + 5 * v);
            pointers.push_back(images[v].data());
        }
        EXPECT_EQ(WriteSTCFile(dir / ("run-" + std::to_string(s + 1) + ".stc"), kRenderRows, kRenderColumns, kRenderVolumes,
                               pointers.data()),
                  STCError::None);
    }
    FmrHeader h;
    h.nVolumes = kRenderVolumes;
    h.nSlices = kRenderSlices;
    h.strPrefix = "run-";
    h.nDimX = kRenderColumns;
    h.nDimY = kRenderRows;
    h.nLayoutColumns = 2;
    h.nLayoutRows = 2;
    h.nZoomLevel = 2;
    const std::string path = (dir / "run.fmr").string();
    std::ofstream(path) << FormatFmrHeader(h, 2);
    return path;
}

int Px(const CDIB* d, int x, int y)
{
    const uint8_t* p = d->GetPixelAddress(x, y);
    return p ? *p : -1;
}

struct OpenedForRender {
    CGyroluxDoc* doc = new CGyroluxDoc;
    CGyroluxView view;
    OpenedForRender()
    {
        doc->m_bAutoDelete = false;
        view.SetDocument(doc);
        doc->AddView(&view);
        view.resize(200, 200);
        view.show();
    }
    ~OpenedForRender()
    {
        doc->RemoveView(&view);
        view.SetDocument(nullptr);
        delete doc;
    }
};

}  // namespace

TEST(RenderDocument, FunctionalProjectShowsSliceTilesAndMap)
{
    // Why: opening a project must show each slice's first volume in its tile, and a map must paint in the map colours.
    stctest::TempFolder dir;
    const std::string fmr = MakeProject(dir);
    OpenedForRender o;
    ASSERT_TRUE(o.doc->OnOpenDocument(fmr));
    CGyroluxDoc& doc = *o.doc;
    EXPECT_EQ(doc.m_bShowAMRFile, 1);
    for (int s = 0; s < kRenderSlices; ++s)
        ASSERT_NE(doc.m_apAMRSlices[s], nullptr) << "slice " << s;
    const CDIB* buffer = o.view.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetWidth(), 64);
    ASSERT_EQ(buffer->GetHeight(), 64);

    // Tile n (2 x 2 layout, zoom 2) shows slice n's image (rendered again: drawing
    // the window puts tile borders over the buffer).
    o.view.RenderBuffer();
    for (int n = 0; n < 4; ++n) {
        const int c = n % 2, a = n / 2;
        for (int y = 0; y < kRenderRows; ++y)
            for (int x = 0; x < kRenderColumns; ++x)
                ASSERT_EQ(Px(buffer, c * 32 + 2 * x + 1, a * 32 + 2 * y + 1), Px(doc.m_apAMRSlices[n], x, y))
                    << "tile " << n << " at " << x << "," << y;
    }
    // The pictures are grey levels that follow the data: background darker than the brain, rising with x.
    const CDIB* s0 = doc.m_apAMRSlices[0];
    EXPECT_GE(Px(s0, 0, 0), 10);
    EXPECT_LT(Px(s0, 0, 0), Px(s0, 3, 6));
    EXPECT_LT(Px(s0, 3, 6), Px(s0, 12, 6));
    EXPECT_LE(Px(s0, 12, 6), 225);

    // A t map on slice 1 through the map record: 8.0 at (3, 4) is the top positive colour, -4.0 at (5, 5) a negative one.
    doc.m_apMap2D1[1] = GyAlloc<float>(kRenderColumns * kRenderRows);
    doc.m_apClusterSizes[1] = GyAlloc<int32_t>(kRenderColumns * kRenderRows);
    std::fill_n(doc.m_apClusterSizes[1], kRenderColumns * kRenderRows, 50);
    doc.m_apMap2D1[1][4 * kRenderColumns + 3] = 8.0f;
    doc.m_apMap2D1[1][5 * kRenderColumns + 5] = -4.0f;
    doc.m_nMapType = 1;
    doc.m_fMapThresholdMin = 3.0f;
    doc.m_fMapThresholdMax = 8.0f;
    doc.m_nClusterSize = 4;
    doc.m_nLoaded2DMaps = 1;
    doc.m_nMaps2DSelected = 1;
    doc.m_bShowMap1 = 1;
    doc.m_bShowPositive = 1;
    doc.m_bShowNegative = 1;
    doc.m_bShowColorBar = 0;
    ASSERT_TRUE(o.view.RebuildDisplayBufferFromDIB(doc.m_apAMRSlices[0]));
    o.view.RenderBuffer();
    buffer = o.view.GetBuffer();
    EXPECT_EQ(Px(buffer, 32 + 6, 8), 235);
    EXPECT_EQ(Px(buffer, 32 + 7, 9), 235);
    EXPECT_EQ(Px(buffer, 32 + 10, 10), 237);  // (4 - 3) / 5 x 9 = 1.8
    EXPECT_EQ(Px(buffer, 6, 8), Px(doc.m_apAMRSlices[0], 3, 4));  // slice 0 has no map

    const QImage image = o.view.BufferImage();
    const unsigned char* lut = doc.m_OverlayLUT;  // red, green, blue planes of the 20 map colours
    EXPECT_EQ(image.pixel(38, 8), qRgb(lut[9], lut[29], lut[49]));
    EXPECT_EQ(image.pixel(42, 10), qRgb(lut[11], lut[31], lut[51]));
}

TEST(RenderDocument, LinkedStackDecodedAndRenderedWhenFirstReadOrShown)
{
    // Why: a run shows its linked slice stack; opening it in a window nobody can see (the offscreen platform, a
    // hidden view) must neither decode the stack nor render the buffer until somebody reads or shows them, and
    // then every reader gets the stack as read whole and the picture as rendered at once.
    stctest::TempFolder dir;
    const std::string fmr = MakeProject(dir);
    std::vector<AMRSlice> stack;
    for (int s = 0; s < kRenderSlices + 1; ++s) {  // one slice more than the run: the warning, all kept
        AMRSlice slice(kRenderColumns, kRenderRows);
        for (int y = 0; y < kRenderRows; ++y)
            for (int x = 0; x < kRenderColumns; ++x)
                slice.At(x, y) = static_cast<uint8_t>(10 + (5 * x + 3 * y + 40 * s) % 216);
        stack.push_back(slice);
    }
    ASSERT_EQ(WriteAMRFile(dir / "run_firstvol_as_anat.amr", stack), AMRError::None);
    FmrHeader h;
    ASSERT_EQ(ReadFmrHeaderFile(fmr, h).status, FmrReadStatus::Ok);
    h.strLoadAMRFile = "run_firstvol_as_anat.amr";
    h.bShowAMRFile = 1;
    std::ofstream(fmr, std::ios::trunc) << FormatFmrHeader(h, 2);

    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "view shown" : "view hidden");
        MessageRecorder messages;
        OpenedForRender o;
        if (!shown)
            o.view.hide();
        ASSERT_TRUE(o.doc->OnOpenDocument(fmr));
        CGyroluxDoc& doc = *o.doc;
        EXPECT_EQ(messages.LastText(), "WARNING: Greater number of .AMR slices than .FMR volume size !");
        // The palette of the buffer came from slice 0; the rest wait.
        EXPECT_FALSE(doc.m_apAMRSlices.IsWaiting(0));
        for (int s = 1; s <= kRenderSlices; ++s)
            EXPECT_TRUE(doc.m_apAMRSlices.IsWaiting(s)) << s;
        EXPECT_FALSE(doc.m_apAMRSlices.IsWaiting(kRenderSlices + 1));

        // The buffer read renders the waiting picture, which reads every slice.
        const QImage waited = o.view.BufferImage();
        for (int s = 0; s <= kRenderSlices; ++s)
            EXPECT_FALSE(doc.m_apAMRSlices.IsWaiting(s)) << s;
        o.view.RenderBuffer();
        o.view.OnDraw(nullptr);
        EXPECT_EQ(waited, o.view.BufferImage()) << "the picture that waited differs from one rendered at once";
        const CDIB* buffer = o.view.GetBuffer();
        o.view.RenderBuffer();  // without the tile borders of the draw
        for (int n = 0; n < kRenderSlices; ++n)
            for (int y = 0; y < kRenderRows; ++y)
                for (int x = 0; x < kRenderColumns; ++x)
                    ASSERT_EQ(Px(buffer, (n % 2) * 32 + 2 * x + 1, (n / 2) * 32 + 2 * y + 1), stack[n].At(x, y))
                        << "tile " << n << " at " << x << "," << y;
        for (int s = 0; s <= kRenderSlices; ++s) {
            const CDIB* slice = doc.m_apAMRSlices[s];
            ASSERT_NE(slice, nullptr);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(slice->GetBitmapInfo()->bmiColors[i].rgbGreen, stack[s].colorTable[4 * i + 1]);
        }
    }

    // A slice that waits is replaced without being read; the table as a whole decodes the others; painting the
    // view renders a picture that waited.
    MessageRecorder messages;
    OpenedForRender o;
    ASSERT_TRUE(o.doc->OnOpenDocument(fmr));
    CGyroluxDoc& doc = *o.doc;
    auto* mine = new CDIB;
    ASSERT_TRUE(mine->CreateImage(3, 3));
    doc.SetAMRSlice(2, mine);
    EXPECT_EQ(doc.m_apAMRSlices[2], mine);
    EXPECT_TRUE(doc.m_apAMRSlices.IsWaiting(3));
    CDIB* const* table = doc.m_apAMRSlices;
    EXPECT_FALSE(doc.m_apAMRSlices.IsWaiting(3));
    EXPECT_EQ(Px(table[3], 4, 5), stack[3].At(4, 5));
    doc.SetAMRSlice(2, nullptr);
    o.view.grab();  // a paint
    // A pixel near the tile's far corner: the paint stamps the tile's number
    // at its near corner, in whatever size the machine's fonts give it, and
    // the grooves between the tiles along its edges.
    EXPECT_EQ(Px(o.view.GetBuffer(), 32 + 2 * 14 + 1, 2 * 14 + 1), stack[1].At(14, 14));
}

TEST(RenderDocument, MissingSliceFileFailsTheOpenWithAMessage)
{
    // Why: a project whose slice file is gone must not end the program; the open fails and says why.
    stctest::TempFolder dir;
    const std::string fmr = MakeProject(dir);
    std::filesystem::remove(dir / "run-3.stc");
    MessageRecorder messages;
    OpenedForRender o;
    EXPECT_FALSE(o.doc->OnOpenDocument(fmr));
    EXPECT_TRUE(messages.Has("ERROR: Can not open .stc file!"));
}

TEST(RenderDocument, ShortSliceFileFailsTheOpenWithAMessage)
{
    // Why: a slice file shorter than the header's volume count must not be read past its end.
    stctest::TempFolder dir;
    const std::string fmr = MakeProject(dir);
    std::filesystem::resize_file(dir / "run-2.stc", 4 + 2 * kRenderColumns * kRenderRows * (kRenderVolumes - 1));
    MessageRecorder messages;
    OpenedForRender o;
    EXPECT_FALSE(o.doc->OnOpenDocument(fmr));
    EXPECT_TRUE(messages.Has("ERROR: The .stc file holds fewer volumes"));
}

namespace {

// Writes a run of 64 x 64 slices (four slices, two volumes) shown 2 x 2 at
// the zoom; returns the .fmr path.
std::string MakeWideProject(const stctest::TempFolder& dir, int zoom)
{
    constexpr int n = 64;
    for (int s = 0; s < 4; ++s) {
        std::vector<std::vector<uint16_t>> images(2, std::vector<uint16_t>(n * n, 300));
        std::vector<const uint16_t*> pointers;
        for (auto& image : images) {
            for (int y = 10; y < 54; ++y)
                for (int x = 8; x < 56; ++x)
                    image[std::size_t(y) * n + x] = static_cast<uint16_t>(600 + 4 * x + 20 * s);
            pointers.push_back(image.data());
        }
        EXPECT_EQ(WriteSTCFile(dir / ("run-" + std::to_string(s + 1) + ".stc"), n, n, 2, pointers.data()),
                  STCError::None);
    }
    FmrHeader h;
    h.nVolumes = 2;
    h.nSlices = 4;
    h.strPrefix = "run-";
    h.nDimX = h.nDimY = n;
    h.nLayoutColumns = 2;
    h.nLayoutRows = 2;
    h.nZoomLevel = zoom;
    const std::string path = (dir / "run.fmr").string();
    std::ofstream(path) << FormatFmrHeader(h, 2);
    return path;
}

}  // namespace

TEST(RenderDocument, FunctionalLegendStaysInTheTopRightTile)
{
    // Why: the legend of a t map over a run's slices must be read whole: at
    // the zooms where the fixed places put its lowest line ("p < 0.000282")
    // across the groove below the tile, the groove cut that line.
    for (const int zoom : {3, 4}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        stctest::TempFolder dir;
        const std::string fmr = MakeWideProject(dir, zoom);
        OpenedForRender o;
        ASSERT_TRUE(o.doc->OnOpenDocument(fmr));
        CGyroluxDoc& doc = *o.doc;
        ASSERT_EQ(doc.m_bShowAMRFile, 1);
        const int tile = 64 * zoom;
        // A t map with 25 degrees of freedom at t = 4.2188 (p = 0.000282 in
        // scipy: 2 * t.sf(4.2188, 25)) on every slice.
        for (int s = 0; s < 4; ++s) {
            doc.m_apMap2D1[s] = GyAlloc<float>(64 * 64);
            std::fill_n(doc.m_apMap2D1[s], 64 * 64, 0.0f);
            doc.m_apMap2D1[s][30 * 64 + 30] = 6.0f;
            doc.m_apClusterSizes[s] = GyAlloc<int32_t>(64 * 64);
            std::fill_n(doc.m_apClusterSizes[s], 64 * 64, 50);
        }
        doc.m_nMapType = 1;
        doc.m_nMapDF1 = 25;
        doc.m_fMapThresholdMin = 4.2188f;
        doc.m_fMapThresholdMax = 8.0f;
        doc.m_nLoaded2DMaps = 1;
        doc.m_nMaps2DSelected = 1;
        doc.m_bShowMap1 = 1;
        doc.m_bShowPositive = 1;
        doc.m_bShowNegative = 1;
        doc.m_bShowColorBar = 1;
        doc.m_bShowBorder = 1;
        ASSERT_TRUE(o.view.RebuildDisplayBufferFromDIB(doc.m_apAMRSlices[0]));
        o.view.RenderBuffer();
        o.view.OnDraw(nullptr);
        const CDIB* buffer = o.view.GetBuffer();
        ASSERT_EQ(buffer->GetWidth(), 2 * tile);
        ASSERT_EQ(buffer->GetHeight(), 2 * tile);
        const auto& stamped = o.view.LegendFontTexts();
        bool sawP = false;
        for (const auto& t : stamped) {
            SCOPED_TRACE(t.text);
            if (t.text.rfind("p < ", 0) == 0) {
                sawP = true;
                EXPECT_NEAR(std::strtod(t.text.c_str() + 4, nullptr), 0.000282, 1.5e-6);
            }
            const auto ink = viewtest::TextPixels(2 * tile, 2 * tile, t.x, t.y, t.text, CGyroluxView::LegendFont());
            ASSERT_FALSE(ink.empty());
            for (const QPoint& p : ink) {
                const int x = p.x(), y = p.y();
                // In the top right tile, above the groove (from row tile - 2),
                // and drawn whole.
                ASSERT_GE(x, tile + 4) << x << "," << y;
                ASSERT_LT(y, tile - 2) << x << "," << y;
                ASSERT_GE(y, 0) << x << "," << y;
                ASSERT_EQ(Px(buffer, x, y), 246) << x << "," << y;
            }
        }
        EXPECT_TRUE(sawP);
    }
}
