// The 2D view's mouse tools on real views under a window system: mouse events
// sent to the view's window set the cursor, paint with the brush, pick the
// surface vertex, place and drag labels, make
// regions from rubber bands and write the readout into the status bar.
#include <QScrollBar>

#include "ViewToolsFixture.h"

#include "view2d/input/ViewReadout.h"
#include "view2d/ViewToolHooks.h"

using namespace viewtools;

namespace {

TEST(GyroluxViewMouse, ClicksInThePlanesSetTheCursor)
{
    // Why: a click moves the cursor to the voxel shown under the pointer, in every plane and arrangement.
    struct Row {
        const char* name;
        bool tarvix;
        QPoint point;
        float x, y, z;
    } rows[] = {
        {"sagittal", false, {25, 12}, 25, 12, 10},
        {"coronal", false, {40 + 10 + 3, 7}, 20, 7, 3},
        {"transversal", false, {6, 40 + 10 + 2}, 6, 15, 17},
        {"Tarvix transversal", true, {40 + 10 + 4, 40 + 8}, 8, 15, 4},
    };
    for (const Row& r : rows) {
        ShownVolume v(1, r.tarvix);
        Click(v.view, r.point);
        EXPECT_EQ(v.doc->m_fCursorX, r.x) << r.name;
        EXPECT_EQ(v.doc->m_fCursorY, r.y) << r.name;
        EXPECT_EQ(v.doc->m_fCursorZ, r.z) << r.name;
        EXPECT_EQ(v.view.m_bMouseDown, 0) << r.name;
    }
}

TEST(GyroluxViewMouse, ClicksInAScrolledZoomedViewAndDrags)
{
    // Why: the window's point plus the scroll position is the buffer pixel; a drag keeps moving the cursor.
    ShownVolume v(3);
    v.view.resize(100, 100);
    ASSERT_TRUE(gytest::WaitFor([&] { return v.view.horizontalScrollBar()->maximum() >= 150; }));
    v.view.horizontalScrollBar()->setValue(150);
    v.view.verticalScrollBar()->setValue(20);
    ASSERT_EQ(v.view.GetScrollPosition(), QPoint(150, 20));
    // Window (6, 9) is buffer (156, 29): the coronal plane, column 52 / 3 = ... 156 / 3 = 52 -> 12, row 9.
    Press(v.view, QPoint(6, 9));
    EXPECT_EQ(v.view.m_bMouseDown, 1);
    EXPECT_EQ(v.doc->m_fCursorZ, 2);
    EXPECT_EQ(v.doc->m_fCursorY, 9);
    EXPECT_EQ(v.doc->m_fCursorX, 20);
    Move(v.view, QPoint(6 + 9, 9 + 30), Qt::LeftButton);  // buffer (165, 59): column 55 -> 15, row 19
    EXPECT_EQ(v.doc->m_fCursorZ, 5);
    EXPECT_EQ(v.doc->m_fCursorY, 19);
    Release(v.view, QPoint(15, 39));
    EXPECT_EQ(v.view.m_bMouseDown, 0);
    Move(v.view, QPoint(6, 9));  // no button: the cursor stays
    EXPECT_EQ(v.doc->m_fCursorZ, 5);
}

TEST(GyroluxViewMouse, BrushPaintsTheVolumeAndShiftErases)
{
    // Why: painting writes the brush's voxels into the volume and the picture; Shift paints 0.
    ShownVolume v;
    v.doc->m_bPaintMode = 1;
    v.doc->m_nPaintValue = 240;
    v.doc->m_nBrushSize = 2;
    v.doc->m_bFlatBrush = 1;
    Click(v.view, QPoint(25, 12));
    for (int y = 11; y <= 13; ++y)
        for (int x = 24; x <= 26; ++x) {
            EXPECT_EQ(v.Voxel(x, y, 10), 240) << x << "," << y;
            EXPECT_EQ(v.BufferAt(x, y), 240) << x << "," << y;
        }
    EXPECT_EQ(v.Voxel(25, 12, 9), Anatomy(25, 12, 9));  // flat: one plane
    EXPECT_EQ(v.Voxel(27, 12, 10), Anatomy(27, 12, 10));
    EXPECT_TRUE(v.doc->IsModified());
    Click(v.view, QPoint(25, 12), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(v.Voxel(25, 12, 10), 0);
    EXPECT_EQ(v.Voxel(24, 13, 10), 0);
}

TEST(GyroluxViewMouse, SurfaceVertexPicks)
{
    // Why: Shift or Ctrl moves the cursor to the nearest mesh vertex. (The
    // fourth quadrant's picks need the volume tools' coordinate tables: tested
    // with them, tests/volume/resampling/VolumeReslicingTest.cpp.)
    ShownVolume v;
    std::vector<std::string> calls;
    HookScope pick(g_hookPickMeshVertex, [&](CGyroluxDoc&, float x, float y, float z, bool ctrl) {
        calls.push_back("pick " + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
                        std::to_string(int(z)) + (ctrl ? " ctrl" : ""));
        MeshVertexPick p;
        p.linked = p.found = true;
        p.x = 30.6f;
        p.y = 2.4f;
        p.z = 99.0f;  // beyond the volume: limited
        return p;
    });
    HookScope surface(g_hookSwitchToSurfaceWindow, [&](CGyroluxDoc&) { calls.push_back("surface"); });
    Click(v.view, QPoint(25, 12));  // no modifier: no pick
    EXPECT_TRUE(calls.empty());
    Click(v.view, QPoint(25, 12), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(calls, (std::vector<std::string>{"pick 25,12,10 ctrl"}));
    EXPECT_EQ(v.doc->m_fCursorX, 31);
    EXPECT_EQ(v.doc->m_fCursorY, 2);
    EXPECT_EQ(v.doc->m_fCursorZ, 19);
    Click(v.view, QPoint(25, 12), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(calls.back(), "surface");
}

TEST(GyroluxViewMouse, EnlargedFourthQuadrantIgnoresTheLeftButton)
{
    // Why: while the fourth quadrant fills the view, the left button and the pointer's moves do nothing.
    ShownVolume v;
    StatusRecorder status;
    v.view.m_bZoomQuadrant4 = 1;
    Click(v.view, QPoint(25, 12));
    Move(v.view, QPoint(25, 12));
    EXPECT_EQ(v.doc->m_fCursorX, 20);
    EXPECT_EQ(status.Count(), 0u);
    // An enlarged sagittal plane: twice the zoom.
    v.view.m_bZoomQuadrant4 = 0;
    v.view.m_bZoomQuadrant1 = 1;
    Click(v.view, QPoint(50, 24));
    EXPECT_EQ(v.doc->m_fCursorX, 25);
    EXPECT_EQ(v.doc->m_fCursorY, 12);
}

TEST(GyroluxViewMouse, ReadoutOfAVolume)
{
    // Why: every move shows the voxel (anatomical axis names), the picture's index and the map value there.
    ShownVolume v;
    StatusRecorder status;
    Move(v.view, QPoint(25, 12));
    EXPECT_EQ(status.Last(), "  voxel:  x = 10 y = 25 z = 12  intensity = " + std::to_string(Anatomy(25, 12, 10)));
    Move(v.view, QPoint(40 + 5, 40 + 6));
    EXPECT_EQ(status.Last(), "  x=5  y=6  value=" + std::to_string(v.BufferAt(45, 46)));

    // A t map over the whole volume.
    v.doc->m_nMapXStart = v.doc->m_nMapYStart = v.doc->m_nMapZStart = 0;
    v.doc->m_nMapXEnd = kX - 1;
    v.doc->m_nMapYEnd = kY - 1;
    v.doc->m_nMapZEnd = kZ - 1;
    v.doc->m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kX) * kY * kZ);
    v.doc->m_nMapType = 1;
    v.doc->m_nMapDF1 = 12;
    v.doc->m_pMap3D[(static_cast<std::size_t>(10) * kY + 12) * kX + 25] = 3.1f;
    Move(v.view, QPoint(25, 12));
    EXPECT_EQ(status.Last(), "  voxel:  x = 10 y = 25 z = 12  intensity = " + std::to_string(v.BufferAt(25, 12)) +
                                 "   VMP:  t(12) = 3.1000  p < 0.009190");
    // Beyond the 2 x 2 layout the status bar keeps its text.
    const std::size_t before = status.Count();
    v.view.resize(300, 300);
    Move(v.view, QPoint(85, 10));
    EXPECT_EQ(status.Count(), before);
}

TEST(GyroluxViewMouse, ReadoutOfAFunctionalProject)
{
    // Why: the readout names volume and slice of the tile and adds map 1's value; tiles without images show nothing.
    ShownProject p;
    StatusRecorder status;
    // Tile 1 shows slice 2 (from 1); pixel (3, 4) at zoom 2.
    Move(p.view, QPoint(32 + 6, 8));
    EXPECT_EQ(status.Last(), "  volume: 1  slice: 2  x: 3  y: 4  value: " + std::to_string(p.BufferAt(38, 8)));
    // "value" is the grey level shown (a palette index of the picture of the
    // first volume, 10 to 225), not the slice file's 16-bit value, as the
    // user's guide says.
    EXPECT_GE(p.BufferAt(38, 8), 10);
    EXPECT_LE(p.BufferAt(38, 8), 225);
    EXPECT_EQ(status.Last().find("value: " + std::to_string(Signal(0, 1, 3, 4))), std::string::npos);
    float* map = GyAlloc<float>(kCols * kRows);
    map[4 * kCols + 3] = 0.4f;  // r = 0.6
    p.doc->m_apMap2D1[1] = map;
    p.doc->m_nMapType = 2;
    p.doc->m_nMapDF1 = 20;
    p.doc->m_bShowMap1 = 1;
    Move(p.view, QPoint(32 + 7, 9));
    EXPECT_EQ(status.Last(), "  volume: 1  slice: 2  x: 3  y: 4  value: " + std::to_string(p.BufferAt(39, 9)) +
                                 "   MAP:  r = 0.6000  p < 0.005163");
    // A 3 x 2 layout over the four slices: tile 5 shows no image.
    p.doc->m_nLayoutColumns = 3;
    p.view.RebuildDisplayBufferFromDIB(p.doc->m_apAMRSlices[0]);
    p.view.RenderAndDraw();
    const std::size_t before = status.Count();
    Move(p.view, QPoint(64 + 4, 32 + 4));
    EXPECT_EQ(status.Count(), before);
    Move(p.view, QPoint(32 + 4, 32 + 4));  // tile 4: the stack has four slices
    EXPECT_EQ(status.Count(), before);
    Move(p.view, QPoint(4, 32 + 4));  // tile 3: slice 4
    EXPECT_EQ(status.Last().rfind("  volume: 1  slice: 4  x: 2  y: 2", 0), 0u) << status.Last();
}

// The ROI window as the view sees it, and what it receives.
struct RoiWindowStub {
    ROIWindowState state;
    std::vector<ROITimeCourse> received;
};

TEST(GyroluxViewMouse, RubberBandsMakeRegionTimeCourses)
{
    // Why: the left band takes the map's supra-threshold pixels, the right band every pixel; the curve is their mean.
    ShownProject p;
    RoiWindowStub window;
    HookScope last(g_hookLastROIWindow, [&](const CGyroluxDoc&) { return window.state; });
    HookScope put(g_hookPutROITimeCourse, [&](CGyroluxDoc&, const ROITimeCourse& c, QWidget*) {
        window.received.push_back(c);
    });
    // Slice 2 (tile 1) has a t map: columns 2 and 4 pass the threshold 2.
    float* map = GyAlloc<float>(kCols * kRows);
    for (int y = 0; y < kRows; ++y) {
        map[y * kCols + 2] = 2.5f;
        map[y * kCols + 4] = -3.0f;
        map[y * kCols + 3] = 1.0f;
    }
    p.doc->m_apMap2D1[1] = map;
    p.doc->m_nMapType = 1;
    p.doc->m_fMapThresholdMin = 2.0f;
    p.doc->m_nClusterSize = 1;

    // Left band from pixel (4, 5) up and left to (2, 3) of tile 1.
    Press(p.view, QPoint(32 + 8, 10));
    EXPECT_EQ(p.view.m_bMouseDown, 1);
    Move(p.view, QPoint(32 + 4, 6), Qt::LeftButton);
    Release(p.view, QPoint(32 + 4, 6));
    EXPECT_EQ(p.view.m_bMouseDown, 0);
    EXPECT_EQ(p.view.m_rcFinalBand, QRect(QPoint(36, 6), QPoint(40, 10)));
    ASSERT_EQ(window.received.size(), 1u);
    const ROITimeCourse& left = window.received[0];
    EXPECT_EQ(left.mode, gy::ROIWindowMode::NewWindow);
    EXPECT_EQ(left.pixelCount, 6);  // columns 2 and 4, rows 3 to 5
    EXPECT_EQ(p.doc->m_nSignificantPixels, 6);
    EXPECT_EQ(left.slice, 2);
    EXPECT_EQ(left.firstColumn, 3);
    EXPECT_EQ(left.lastColumn, 5);
    EXPECT_EQ(left.firstRow, 4);
    EXPECT_EQ(left.lastRow, 6);
    ASSERT_EQ(left.course.size(), static_cast<std::size_t>(kVolumes));
    for (int v = 0; v < kVolumes; ++v) {
        double sum = 0;
        for (int y = 3; y <= 5; ++y)
            sum += Signal(v, 1, 2, y) + Signal(v, 1, 4, y);
        EXPECT_FLOAT_EQ(left.course[v], static_cast<float>(sum / 6)) << v;
    }

    // The right band over the same pixels takes all nine; with a window open and Shift it adds a course.
    window.state.open = true;
    window.state.timePoints = kVolumes;
    window.state.pixels = {{2, 3, 1, 0}};  // already listed: left out
    Press(p.view, QPoint(32 + 8, 10), Qt::RightButton, Qt::ShiftModifier);
    Move(p.view, QPoint(32 + 4, 6), Qt::RightButton, Qt::ShiftModifier);
    Release(p.view, QPoint(32 + 4, 6), Qt::RightButton, Qt::ShiftModifier);
    ASSERT_EQ(window.received.size(), 2u);
    const ROITimeCourse& right = window.received[1];
    EXPECT_EQ(right.mode, gy::ROIWindowMode::AddCourse);
    EXPECT_EQ(right.pixelCount, 8);
    EXPECT_EQ(p.doc->m_nSignificantPixels, 0);

    // A window of another length takes no course.
    window.state.timePoints = kVolumes + 1;
    MessageRecorder messages;
    Press(p.view, QPoint(32 + 8, 10), Qt::RightButton);
    Release(p.view, QPoint(32 + 4, 6), Qt::RightButton);
    EXPECT_EQ(window.received.size(), 2u);
    EXPECT_EQ(messages.LastText(), "ERROR: RTCs have different number of time points!");
}

TEST(GyroluxViewMouse, LabelsArePlacedAndDragged)
{
    // Why: the label tool places a label on the clicked tile's image and drags its nearest point.
    ShownProject p;
    p.doc->m_bTextLabelTool = 1;
    std::vector<std::string> answers = {"hello", ""};
    HookScope ask(g_hookAddTextLabel, [&](std::string& text) {
        text = answers.front();
        answers.erase(answers.begin());
        return !text.empty();
    });
    Click(p.view, QPoint(32 + 6, 8));
    ASSERT_EQ(p.doc->m_nTextLabels, 1);
    EXPECT_EQ(p.doc->m_astrTextLabels[0], "hello");
    EXPECT_EQ(p.doc->m_anTextLabelPoints, (std::vector<int>{1, 3, 4, 0, 3, 4, 0}));
    // Press (the dialog is cancelled), drag to pixel (9, 10) of tile 0, release.
    Press(p.view, QPoint(32 + 8, 10));
    EXPECT_EQ(p.doc->m_nTextLabels, 1);
    Move(p.view, QPoint(32 + 8, 10), Qt::LeftButton);
    EXPECT_EQ(p.doc->m_nDraggedLabel, 0);
    Move(p.view, QPoint(18, 20), Qt::LeftButton);
    EXPECT_EQ(p.doc->m_anTextLabelPoints, (std::vector<int>{0, 9, 10, 0, 3, 4, 0}));
    Release(p.view, QPoint(18, 20));
    EXPECT_EQ(p.doc->m_nDraggedLabel, -1);
    // Shift with the label tool does nothing.
    Click(p.view, QPoint(4, 4), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(p.doc->m_nTextLabels, 1);
}

TEST(GyroluxViewMouse, VolumeLabelsOfEveryPlaneAreDragged)
{
    // Why: a label placed on any plane of a volume can be picked and dragged
    // (the tool recorded the depth on the top-right plane while the hit test
    // looked only at the bottom-left one). The top-right plane's labels keep
    // the cursor's x and are picked only near it, where they are drawn.
    ShownVolume v;  // quadrant side 40, cursor x 20
    v.doc->m_bTextLabelTool = 1;
    std::vector<std::string> answers;
    HookScope ask(g_hookAddTextLabel, [&](std::string& text) {
        text = answers.empty() ? std::string() : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return !text.empty();
    });
    const QPoint origins[3] = {QPoint(0, 0), QPoint(40, 0), QPoint(0, 40)};
    for (int tile = 0; tile < 3; ++tile) {
        const QPoint o = origins[tile];
        answers = {"plane " + std::to_string(tile)};
        Click(v.view, o + QPoint(10, 12));
        ASSERT_EQ(v.doc->m_nTextLabels, tile + 1);
        const int depth = tile == 1 ? 20 : 0;
        EXPECT_EQ(std::vector<int>(v.doc->m_anTextLabelPoints.end() - 7, v.doc->m_anTextLabelPoints.end()),
                  (std::vector<int>{tile, 10, 12, depth, 10, 12, depth}));
        Press(v.view, o + QPoint(11, 13));  // the dialog is cancelled
        Move(v.view, o + QPoint(11, 13), Qt::LeftButton);
        EXPECT_EQ(v.doc->m_nDraggedLabel, tile) << "plane " << tile;
        Move(v.view, o + QPoint(25, 26), Qt::LeftButton);
        Release(v.view, o + QPoint(25, 26));
        EXPECT_EQ(v.doc->m_anTextLabelPoints[7 * tile + 1], 25) << "plane " << tile;
        EXPECT_EQ(v.doc->m_anTextLabelPoints[7 * tile + 2], 26) << "plane " << tile;
    }
    // The top-right plane's label moved away from the cursor's x: not drawn, not picked.
    v.doc->m_fCursorX = 30;
    Press(v.view, origins[1] + QPoint(25, 26));
    Move(v.view, origins[1] + QPoint(25, 26), Qt::LeftButton);
    EXPECT_EQ(v.doc->m_nDraggedLabel, -1);
    Release(v.view, origins[1] + QPoint(25, 26));
}

}  // namespace
