// What the 2D view shows while the movie tool steps through a document: the
// lags of a lag map within the document's lag window (the overlay's range
// without one), each functional image's own intensity window or, with
// automatic scaling off, the window of the first image shown then; and
// crosses drawn over the window until the next render.

#include <gtest/gtest.h>

#include <QImage>

#include "ViewToolsFixture.h"
#include "app/core/Settings.h"
#include "document/maps/StatMapRecord.h"

namespace {

// Lag map voxels in the plane z = 10 of the shown volume (remainder 0.6 over
// the threshold 0.3): lag 0 at (5, 5), lag 2 at (8, 5), lag 4 at (11, 5).
void MdsLagMap(CGyroluxDoc& doc)
{
    using viewtools::kX;
    using viewtools::kY;
    using viewtools::kZ;
    doc.m_nMapXStart = doc.m_nMapYStart = doc.m_nMapZStart = 0;
    doc.m_nMapXEnd = kX - 1;
    doc.m_nMapYEnd = kY - 1;
    doc.m_nMapZEnd = kZ - 1;
    doc.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kX) * kY * kZ);
    std::fill_n(doc.m_pMap3D, static_cast<std::size_t>(kX) * kY * kZ, 0.0f);
    doc.m_nMaps = 1;
    doc.m_nMapType = gy::MapTypeLag;
    doc.m_nLags = 5;
    doc.m_nLagRangeMin = 0;
    doc.m_nLagRangeMax = 4;
    doc.m_nClusterSize = 1;
    doc.m_bShowPositive = 1;
    for (int lag : {0, 2, 4})
        doc.m_pMap3D[(static_cast<std::size_t>(10) * kY + 5) * kX + 5 + 3 * static_cast<std::size_t>(lag / 2)] =
            static_cast<float>(lag) + 0.6f;
    doc.ApplyMapThresholds(0.3f, 0.9f);
}

}  // namespace

TEST(MovieDisplayStateView, TheLagWindowChoosesTheLagsShown)
{
    viewtools::ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    MdsLagMap(doc);
    const int anatomy[3] = {v.Voxel(5, 5, 10), v.Voxel(8, 5, 10), v.Voxel(11, 5, 10)};
    // 226 + trunc(lag / 4 * 19) for lags 0, 2 and 4.
    const int coloured[3] = {226, 235, 245};
    struct Case {
        int from, to;
        bool shown[3];
    };
    const Case cases[] = {
        {0, -1, {true, true, true}},    // no window: the overlay's range 0..4
        {2, 2, {false, true, false}},   // the movie's window replaces it
        {1, 4, {false, true, true}},
        {3, 3, {false, false, false}},
    };
    for (const Case& c : cases) {
        doc.m_nLagWindowFrom = c.from;
        doc.m_nLagWindowTo = c.to;
        v.view.RenderAndDraw();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v.BufferAt(5 + 3 * k, 5), c.shown[k] ? coloured[k] : anatomy[k])
                << "window " << c.from << ".." << c.to << ", lag " << 2 * k;
    }
    // The overlay's own range still holds without a window.
    doc.m_nLagWindowFrom = 0;
    doc.m_nLagWindowTo = -1;
    doc.m_nLagRangeMax = 2;
    v.view.RenderAndDraw();
    EXPECT_EQ(v.BufferAt(8, 5), coloured[1]);
    EXPECT_EQ(v.BufferAt(11, 5), anatomy[2]);
}

TEST(MovieDisplayStateView, WithoutAutomaticScalingImagesKeepTheFirstWindow)
{
    const float savedBrightness = g_fFuncBrightnessScale;
    g_fFuncBrightnessScale = 1.0f;
    {
        viewtools::ShownProject p;
        CGyroluxDoc& doc = *p.doc;
        // The functional images themselves, not the anatomical stack.
        doc.m_bShowAMRFile = 0;
        p.view.RebuildDisplayBuffer();
        // Tiles of 32 x 32 (zoom 2): slice 0 at (0, 0), slice 3 at (32, 32);
        // slice s is slice 0 plus 100 s everywhere.
        auto centre = [&p](int tile) { return p.BufferAt(32 * (tile % 2) + 16, 32 * (tile / 2) + 16); };
        p.view.RenderAndDraw();
        const int own0 = centre(0);
        // Each image its own window: the same picture in every tile.
        EXPECT_NEAR(centre(3), own0, 2);
        EXPECT_GT(own0, 20);

        doc.m_bAutoImageScaling = 0;
        p.view.RenderAndDraw();
        EXPECT_EQ(centre(0), own0);
        EXPECT_GT(centre(3), own0 + 50);  // 300 above the first image's window
        const int kept3 = centre(3);
        // The window stays while the movie steps on (volume 1, 7 above volume 0).
        doc.m_nImageIndex = 4;
        p.view.RenderAndDraw();
        EXPECT_EQ(centre(3), kept3);
        EXPECT_GE(centre(0), own0);

        // Automatic scaling on again: each image's own window.
        doc.m_bAutoImageScaling = 1;
        doc.m_nImageIndex = 0;
        p.view.RenderAndDraw();
        EXPECT_NEAR(centre(3), own0, 2);
    }
    g_fFuncBrightnessScale = savedBrightness;
}

TEST(MovieDisplayStateView, OverlayCrossesMarkTheCursorInEachPlaneUntilTheNextRender)
{
    viewtools::ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    // Cursor (20, 15, 10) of the 40 x 30 x 20 volume: side 40, z offset 10.
    const std::vector<QPoint> points = v.view.CursorPointsInPlanes();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPoint(20, 15));
    EXPECT_EQ(points[1], QPoint(40 + 10 + 10, 15));
    EXPECT_EQ(points[2], QPoint(20, 40 + 40 - 1 - 10 - 10));
    const QColor mark(200, 0, 50);
    v.view.SetOverlayCrosses(points, 4, mark);
    auto grabbed = [&v] { return v.view.viewport()->grab().toImage(); };
    QImage image = grabbed();
    for (const QPoint& c : points) {
        // Lines from x - 3 to x + 4 and from y - 3 to y + 4.
        for (int d = -3; d <= 4; ++d) {
            EXPECT_EQ(image.pixelColor(c.x() + d, c.y()), mark) << c.x() << "," << c.y() << " d " << d;
            EXPECT_EQ(image.pixelColor(c.x(), c.y() + d), mark) << c.x() << "," << c.y() << " d " << d;
        }
        EXPECT_NE(image.pixelColor(c.x() - 4, c.y()), mark);
        EXPECT_NE(image.pixelColor(c.x() + 5, c.y()), mark);
        EXPECT_NE(image.pixelColor(c.x() + 1, c.y() + 1), mark);
    }
    // The next render takes them away.
    doc.m_fCursorX = 30;
    v.view.RenderAndDraw();
    image = grabbed();
    EXPECT_NE(image.pixelColor(points[0].x() + 2, points[0].y()), mark);
    // The fourth plane of the reslicing mode is marked at its centre.
    doc.m_nFourthQuadrantMode = 1;
    const std::vector<QPoint> four = v.view.CursorPointsInPlanes();
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[3], QPoint(60, 60));
}
