// The steering of the replay tools: the viewpoint list recorded, continued,
// played, stepped and cleared; the cursor path table; the 2D movie tool's
// image and lag steps.

#include "surface/movies/MovieTools.h"

#include <gtest/gtest.h>

namespace {

// A model with n recorded viewpoints whose translation x is the record's number.
SurfaceModel MtViewpoints(int n)
{
    SurfaceModel m;
    SetViewpointRecording(m, true);
    for (int i = 0; i < n; ++i)
        m.m_pPath[6 * static_cast<std::size_t>(i)] = static_cast<float>(i);
    m.m_nPathFrames = n;
    m.m_nFrameIndex = n;
    m.m_bRecordPath = 0;
    return m;
}

}  // namespace

TEST(ViewpointMovie, RecordingStartsAListOrContinuesAtItsLastRecord)
{
    SurfaceModel fresh;
    SetViewpointRecording(fresh, true);
    EXPECT_EQ(fresh.m_bRecordPath, 1);
    EXPECT_EQ(fresh.m_pPath.size(), 6000u);
    EXPECT_EQ(fresh.m_nFrameIndex, 0);
    EXPECT_EQ(fresh.m_nPathFrames, 0);

    SurfaceModel m = MtViewpoints(7);
    SetViewpointRecording(m, true);
    EXPECT_EQ(m.m_nFrameIndex, 6);  // the next viewpoint overwrites the last record
    EXPECT_EQ(m.m_nPathFrames, 7);
    SetViewpointRecording(m, false);
    EXPECT_EQ(m.m_bRecordPath, 0);
    EXPECT_EQ(m.m_nPathFrames, 7);
}

TEST(ViewpointMovie, PlaybackStepsWrapsAndStops)
{
    SurfaceModel m = MtViewpoints(3);
    m.m_bRecordPath = 1;
    StartViewpointPlayback(m);
    EXPECT_EQ(m.m_bRecordPath, 0);
    EXPECT_EQ(m.m_bPlayPath, 1);
    EXPECT_EQ(m.m_nFrameIndex, 0);
    EXPECT_TRUE(AdvanceViewpointPlayback(m, false));
    EXPECT_TRUE(AdvanceViewpointPlayback(m, false));
    EXPECT_EQ(m.m_nFrameIndex, 2);
    EXPECT_TRUE(TakeViewpointRecord(m));
    EXPECT_EQ(m.m_afTranslation[0], 2.0f);
    EXPECT_FALSE(AdvanceViewpointPlayback(m, false));  // at the count: stops
    EXPECT_EQ(m.m_bPlayPath, 0);
    StartViewpointPlayback(m);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AdvanceViewpointPlayback(m, true));
    EXPECT_EQ(m.m_nFrameIndex, 0);  // looped

    const struct {
        int from, delta, to;
    } steps[] = {{0, -1, 2}, {2, 1, 0}, {1, 1, 2}, {1, -1, 0}};
    for (const auto& s : steps) {
        m.m_nFrameIndex = s.from;
        StepViewpoint(m, s.delta);
        EXPECT_EQ(m.m_nFrameIndex, s.to) << s.from << " " << s.delta;
    }
    // Clearing is refused while playing.
    m.m_bPlayPath = 1;
    ClearViewpointMovie(m);
    EXPECT_EQ(m.m_nPathFrames, 3);
    m.m_bPlayPath = 0;
    ClearViewpointMovie(m);
    EXPECT_EQ(m.m_nPathFrames, 0);
    EXPECT_TRUE(m.m_pPath.empty());
    EXPECT_FALSE(TakeViewpointRecord(m));
    StepViewpoint(m, 1);  // nothing without frames
    EXPECT_EQ(m.m_nFrameIndex, 0);
}

TEST(CursorPath, TheTableTakesWhatFitsAndStepsWrap)
{
    std::vector<unsigned> table(9, 0);  // three positions
    EXPECT_EQ(CursorPathCapacity(table), 3);
    CursorPathFile p;
    p.points = {1, 2, 3, 4, 5, 6};
    int frames = 0;
    ASSERT_TRUE(StoreCursorPath(p, table, frames));
    EXPECT_EQ(frames, 2);
    int xyz[3];
    ASSERT_TRUE(CursorPathPosition(table, frames, 1, xyz));
    EXPECT_EQ(xyz[2], 6);
    EXPECT_FALSE(CursorPathPosition(table, frames, 2, xyz));
    EXPECT_EQ(CursorPathOf(table, frames, "a.vmr").points, p.points);
    EXPECT_EQ(CursorPathOf(table, 99, "a.vmr").Count(), 3);
    p.points.resize(12);
    EXPECT_FALSE(StoreCursorPath(p, table, frames));
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(StepCursorPathFrame(1, -1, 4), 4);
    EXPECT_EQ(StepCursorPathFrame(4, 1, 4), 1);
    EXPECT_EQ(StepCursorPathFrame(0, 1, 4), 1);
    EXPECT_EQ(StepCursorPathFrame(2, 1, 0), 0);
}

TEST(MovieTool, ImagesStepByTheSliceCountAndLagsByOne)
{
    EXPECT_EQ(MovieToolRange(true, 180, 5, 4), 180);
    EXPECT_EQ(MovieToolRange(false, 180, 5, 4), 20);
    // An FMR project of 3 volumes with 4 slices, from image 0.
    MovieToolSteps s;
    s.range = 12;
    s.slices = 4;
    std::vector<int> shown;
    int at = 0;
    while (MovieToolImageTick(s, false, at))
        shown.push_back(at);
    EXPECT_EQ(shown, (std::vector<int>{0, 4, 8}));
    s.position = 8;
    ASSERT_TRUE(MovieToolImageTick(s, true, at));
    ASSERT_TRUE(MovieToolImageTick(s, true, at));
    EXPECT_EQ(at, 0);  // looped to the start
    // "<" and ">" from the start at slice 1.
    s.start = 1;
    const struct {
        int from, delta, to;
    } steps[] = {{1, 1, 5}, {9, 1, 1}, {1, -1, 9}, {5, -1, 1}, {40, 1, 1}};
    for (const auto& c : steps) {
        s.position = c.from;
        EXPECT_EQ(MovieToolStep(s, c.delta), c.to) << c.from << " " << c.delta;
    }
    // Lags 0 .. end with the interval.
    MovieToolSteps lags;
    int from = 0, to = 0;
    std::vector<int> windows;
    while (MovieToolLagTick(lags, 3, 2, false, from, to))
        windows.push_back(from * 10 + to);
    EXPECT_EQ(windows, (std::vector<int>{2, 13, 24}));
    ASSERT_TRUE(MovieToolLagTick(lags, 3, 2, true, from, to));
    EXPECT_EQ(from, 0);
}
