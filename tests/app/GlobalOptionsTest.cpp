// The values of the global options: from the settings into the dialog's
// record and back, and through the profile.
#include "app/core/GlobalOptions.h"
#include "app/core/Settings.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace {

// The settings are globals of the process, and so is the current folder, so a test that changes
// either would leak into the next one; both are put back around each test.
class GlobalOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
        // The worker count is saved apart because it is not one of the settings: the reset above
        // is not relied on to restore it, so TearDown writes it back itself.
        m_threads = g_nWorkerThreads;
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
        g_nWorkerThreads = m_threads;
    }
    std::filesystem::path m_cwd;
    int m_threads = 1;
};

// Every field away from its default.
CGlobalOptions ChangedOptions()
{
    CGlobalOptions o;
    o.m_strWorkingDirectory = "/tmp/gy-options-working-dir";
    o.m_bSaveExitDirectory = false;
    o.m_bBackgroundImage = false;
    o.m_strStartUpScript = "/home/someone/scripts/start.js";
    o.m_bAutoThreshold = false;
    o.m_bSetHighBitToZero = false;
    // The scales 3.25, 0.75, 1.5 and 2.125 are sums of powers of two, so a float holds them
    // exactly and the round trip can be compared with plain equality.
    o.m_fFuncDevScale = 3.25f;
    o.m_fFuncBrightnessScale = 0.75f;
    // Thresholds are whole numbers here because they are stored as integers; 250.5 would come back
    // as 250 and break the comparison.
    o.m_fFuncIntensityThreshold = 250.0f;
    o.m_fAnatDevScale = 1.5f;
    o.m_fAnatBrightnessScale = 2.125f;
    // Above 32767, so the value would turn negative if it passed through a signed 16-bit integer
    // on the way.
    o.m_fAnatIntensityThreshold = 40000.0f;
    o.m_bDoubleBuffering = false;
    // This text is shown exactly as stored. "10" would be read back as "10 " and the records would
    // differ.
    o.m_strPartialDrawing = "25";
    o.m_bColorTracking = true;
    // Only one of the two mesh boxes may be set: both share one policy number, and a record with
    // both would come back with the first alone.
    o.m_bFlipMeshLeftRight = true;
    o.m_bFlipMeshByDocument = false;
    o.m_bPerspectiveViewing = false;
    o.m_bSaveROITCWindows = false;
    o.m_bSaveErAVGWindows = false;
    // Exactly one thread box is set, since the three are read back from a single worker count.
    o.m_b1Thread = false;
    o.m_b2Threads = false;
    o.m_b4Threads = true;
    return o;
}

} // namespace

TEST_F(GlobalOptionsTest, EveryFieldRoundTripsThroughTheSettings)
{
    // Applied, saved, forgotten, loaded and read again: the same record.
    const CGlobalOptions changed = ChangedOptions();
    CFrameSettingMembers frame;
    ApplyGlobalOptions(changed, frame);
    EXPECT_EQ(g_nWorkerThreads, 4);
    EXPECT_EQ(frame.m_nBackgroundMode, 0);
    CMemoryProfileStore store;
    SaveSettingsTo(store, frame);

    ResetSettingsToDefaults();
    g_nWorkerThreads = 4;  // not a setting: start-up chooses it
    // A fresh frame, so its members can only match the changed record if the load filled them from
    // the store.
    CFrameSettingMembers reloaded;
    std::filesystem::current_path(m_cwd);
    LoadSettingsFrom(store, reloaded);
    std::filesystem::current_path(m_cwd);  // the working directory need not exist
    EXPECT_EQ(ReadGlobalOptions(reloaded), changed);
    EXPECT_EQ(reloaded.m_nBackgroundMode, 0);
    EXPECT_EQ(g_nMeshMirrorPolicy, 1);
    EXPECT_EQ(g_nFuncIntensityThreshold, 250);
    EXPECT_EQ(g_nAnatIntensityThreshold, 40000);

    // The defaults too.
    ResetSettingsToDefaults();
    g_nWorkerThreads = 1;
    CFrameSettingMembers defaults;
    // With this flag on, saving writes the current folder instead of the record's text, so it is
    // turned off to let the record's own working directory make the trip.
    defaults.m_bSaveExitDirectory = 0;
    const CGlobalOptions first = ReadGlobalOptions(defaults);
    CMemoryProfileStore store2;
    ApplyGlobalOptions(first, defaults);
    SaveSettingsTo(store2, defaults);
    ResetSettingsToDefaults();
    CFrameSettingMembers again;
    LoadSettingsFrom(store2, again);
    EXPECT_EQ(ReadGlobalOptions(again), first);
}

TEST_F(GlobalOptionsTest, FirstOpeningShowsTheDefaults)
{
    CFrameSettingMembers frame;
    // Pinned because start-up chooses the count and the reset does not; one worker matches the box
    // that is checked in a default record.
    g_nWorkerThreads = 1;
    CGlobalOptions expected;
    expected.m_strStartUpScript = kNoneSetting;
    EXPECT_EQ(ReadGlobalOptions(frame), expected);
}

TEST_F(GlobalOptionsTest, SaveExitDirectoryStoresTheCurrentFolderNotTheTypedOne)
{
    CGlobalOptions o = ReadGlobalOptions(CFrameSettingMembers{});
    o.m_strWorkingDirectory = "/typed/but/never/entered";
    o.m_bSaveExitDirectory = true;
    CFrameSettingMembers frame;
    ApplyGlobalOptions(o, frame);
    EXPECT_EQ(std::filesystem::current_path(), m_cwd);  // OK does not change folders
    CMemoryProfileStore store;
    SaveSettingsTo(store, frame);
    // The "?" is what a missing key would give, so the check also fails if the folder was never
    // saved.
    EXPECT_EQ(store.GetProfileString(kSettingsSection, "WorkingDirectory", "?"), m_cwd.string());
}

TEST_F(GlobalOptionsTest, ThreadBoxesFollowTheWorkerCountAndSetIt)
{
    struct Case {
        int workers;
        bool b1, b2, b4;
    };
    // Counts 3 and 8 have no box of their own: all three boxes read as unchecked, and applying
    // that record must not force the count to 1, 2 or 4.
    for (const Case c : {Case{1, true, false, false}, Case{2, false, true, false}, Case{4, false, false, true},
                         Case{3, false, false, false}, Case{8, false, false, false}}) {
        g_nWorkerThreads = c.workers;
        const CGlobalOptions o = ReadGlobalOptions(CFrameSettingMembers{});
        EXPECT_EQ(o.m_b1Thread, c.b1) << c.workers;
        EXPECT_EQ(o.m_b2Threads, c.b2) << c.workers;
        EXPECT_EQ(o.m_b4Threads, c.b4) << c.workers;
        // None checked: OK leaves the count as it was.
        CFrameSettingMembers frame;
        ApplyGlobalOptions(o, frame);
        EXPECT_EQ(g_nWorkerThreads, c.workers);
    }
    // Several checked (only a caller can do that): 1, 2, 4 apply in order.
    CGlobalOptions o;
    o.m_b1Thread = o.m_b2Threads = true;
    o.m_b4Threads = false;
    CFrameSettingMembers frame;
    ApplyGlobalOptions(o, frame);
    EXPECT_EQ(g_nWorkerThreads, 2);
}

TEST_F(GlobalOptionsTest, MeshFlipBoxesMapToTheMirrorPolicy)
{
    struct Case {
        int policy;
        bool first, second;
        int applied;  // the policy OK writes for these boxes
    };
    // Policy 7 is unknown and shows as no box checked. Unlike the worker count it is not kept:
    // applying two clear boxes writes 0.
    for (const Case c : {Case{0, false, false, 0}, Case{1, true, false, 1}, Case{2, false, true, 2},
                         Case{7, false, false, 0}}) {
        g_nMeshMirrorPolicy = c.policy;
        CGlobalOptions o = ReadGlobalOptions(CFrameSettingMembers{});
        EXPECT_EQ(o.m_bFlipMeshLeftRight, c.first) << c.policy;
        EXPECT_EQ(o.m_bFlipMeshByDocument, c.second) << c.policy;
        CFrameSettingMembers frame;
        ApplyGlobalOptions(o, frame);
        EXPECT_EQ(g_nMeshMirrorPolicy, c.applied) << c.policy;
    }
    CGlobalOptions both;
    both.m_bFlipMeshLeftRight = both.m_bFlipMeshByDocument = true;
    CFrameSettingMembers frame;
    ApplyGlobalOptions(both, frame);
    // One number cannot hold both choices, so the left-right box wins over the document box.
    EXPECT_EQ(g_nMeshMirrorPolicy, 1);
}

TEST_F(GlobalOptionsTest, PartialDrawingTextsAndItems)
{
    struct Case {
        const char* stored;
        const char* shown;
        int item;
    };
    // The trailing blank belongs to some item texts. A stored "5" is shown as "5 " and selects
    // item 4, while "50" and "50 " both select item 1 and keep their own text. Empty or unknown
    // text falls back to "100", item 0.
    const Case cases[] = {
        {"100", "100", 0}, {"50 ", "50 ", 1}, {"25", "25", 2},   {"10", "10 ", 3}, {"5 ", "5 ", 4},
        {"1 ", "1 ", 5},   {"5", "5 ", 4},    {"1", "1 ", 5},    {"10 ", "10 ", 3}, {"50", "50", 1},
        {"", "100", 0},    {"33", "100", 0},  {"abc", "100", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PartialDrawingShownText(c.stored), c.shown) << '"' << c.stored << '"';
        EXPECT_EQ(PartialDrawingItemIndex(c.stored), c.item) << '"' << c.stored << '"';
    }
    // A stored "10" shows as "10 " and OK stores that text unchanged.
    g_strOpenGLPartialDrawing = "10";
    const CGlobalOptions o = ReadGlobalOptions(CFrameSettingMembers{});
    EXPECT_EQ(o.m_strPartialDrawing, "10 ");
    CFrameSettingMembers frame;
    ApplyGlobalOptions(o, frame);
    EXPECT_EQ(g_strOpenGLPartialDrawing, "10 ");
}

TEST_F(GlobalOptionsTest, IntensityThresholdsAreTruncatedIntoSixteenBits)
{
    struct Case {
        float value;
        int stored;
    };
    // Fractions are cut, not rounded, so 99.9 gives 99, and results stay within 0 to 65535.
    // Converting 1e30 or a NaN straight to an integer is undefined in C++, so range and NaN have
    // to be dealt with before the conversion.
    for (const Case c : {Case{99.9f, 99}, Case{0.5f, 0}, Case{65535.0f, 65535}, Case{70000.0f, 65535},
                         Case{1e30f, 65535}, Case{-3.0f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                         Case{std::numeric_limits<float>::infinity(), 65535}})
        EXPECT_EQ(IntensityThresholdFromFloat(c.value), c.stored) << c.value;
}

TEST_F(GlobalOptionsTest, ResetPositionsForgetsEveryWindowRectangle)
{
    // Taken by reference, so the loop writes into the global array and not into copies; otherwise
    // the check after the reset would prove nothing.
    for (GyWindowRect& r : g_TimeCourseWindowRect)
        r = GyWindowRect{10, 20, 300, 400};
    g_PlotWindowRect = GyWindowRect{1, 2, 3, 4};
    ResetWindowPositions();
    for (const GyWindowRect& r : g_TimeCourseWindowRect)
        EXPECT_EQ(r, GyWindowRect{});
    EXPECT_EQ(g_PlotWindowRect, GyWindowRect{});
}
