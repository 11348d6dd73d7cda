#include "app/core/Settings.h"
#include "platform/DisplayPalette.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Keeps the process's current directory and the globals as a test found them.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = std::filesystem::current_path();
        ResetSettingsToDefaults();
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_cwd);
        ResetSettingsToDefaults();
    }
    std::filesystem::path m_cwd;
};

} // namespace

TEST(SettingsAtStart, TheProgramStartsWithTheDefaultsOfAFirstRun)
{
    // No reset here: the values the program starts with, before anything
    // loads. They are the values a first run loads, apart from the open type.
    EXPECT_EQ(g_strDefaultOpenType, ".fmr");
    EXPECT_EQ(g_strDefaultCreateType, "DICOM");
    EXPECT_FLOAT_EQ(g_fAnatDevScale, 2.5f);
    EXPECT_FLOAT_EQ(g_fFuncBrightnessScale, 1.3f);
    EXPECT_EQ(g_nConvert16To8BitContrast, 60);
    EXPECT_EQ(g_strOpenGLPartialDrawing, "100");
    EXPECT_EQ(g_strStartUpScript, kNoneSetting);
    EXPECT_EQ(g_TimeCourseWindowRect[4], GyWindowRect{});
    EXPECT_EQ(g_strWebHelpUpdateServer, kDefaultWebHelpUpdateServer);
}

TEST_F(SettingsTest, FirstRunGivesEveryDefault)
{
    CMemoryProfileStore empty;
    CFrameSettingMembers frame;
    EXPECT_EQ(g_strDefaultOpenType, ".fmr"); // before loading
    LoadSettingsFrom(empty, frame);

    EXPECT_EQ(frame.m_strWorkingDirectory, "");
    EXPECT_EQ(frame.m_bSaveExitDirectory, 1);
    EXPECT_EQ(frame.m_nBackgroundMode, 2);
    EXPECT_EQ(std::filesystem::current_path(), m_cwd);
    EXPECT_EQ(g_strDefaultOpenType, ".vmr");
    EXPECT_EQ(g_strDefaultCreateType, "DICOM");
    EXPECT_EQ(g_bDefaultByteSwapping, 1);
    EXPECT_EQ(g_strDefaultCreateDelimiter, "-");
    EXPECT_EQ(g_nDefaultCreateNamingScheme, 4);
    EXPECT_FLOAT_EQ(g_fFuncDevScale, 2.0f);
    EXPECT_FLOAT_EQ(g_fAnatDevScale, 2.5f);
    EXPECT_FLOAT_EQ(g_fFuncBrightnessScale, 1.3f);
    EXPECT_FLOAT_EQ(g_fAnatBrightnessScale, 1.3f);
    EXPECT_EQ(g_nFuncIntensityThreshold, 100);
    EXPECT_EQ(g_nAnatIntensityThreshold, 10);
    EXPECT_EQ(g_bAutoThresholding, 1);
    EXPECT_EQ(g_bOpenGLDoubleBuffering, 1);
    EXPECT_EQ(g_strOpenGLPartialDrawing, "100");
    EXPECT_EQ(g_bTarvixArrangement, 1);
    EXPECT_EQ(g_bLeftIsLeft, 0);
    EXPECT_EQ(g_bSetHighBitToZero, 1);
    EXPECT_EQ(g_bPerspectiveViewingAsDefault, 1);
    EXPECT_EQ(g_nShowAxesAsDefault, 1);
    EXPECT_EQ(g_bShowBackgroundBmp, 1);
    EXPECT_EQ(g_nMeshMirrorPolicy, 2);
    EXPECT_EQ(g_bAdjustAnalyzeAxesFromSPM, 0);
    EXPECT_EQ(g_bSurfModuleColorTracking, 0);
    EXPECT_EQ(g_bVirtualTrackBallNavigation, 0);
    EXPECT_EQ(g_nConvert16To8BitBrightness, 51);
    EXPECT_EQ(g_nConvert16To8BitContrast, 60);
    EXPECT_EQ(g_strStartUpScript, "<none>");
    EXPECT_EQ(g_strDefaultVOIFile, "<none>");
    EXPECT_EQ(g_nVolumeFuncSpreadX, 10);
    EXPECT_EQ(g_nVolumeFuncSpreadY, 10);
    EXPECT_EQ(g_nVolumeFuncSpreadZ, 10);
    EXPECT_EQ(g_nSMPUpdateState, 1);
    EXPECT_EQ(g_bInterpolationOfGLMVMPs, 1);
    EXPECT_EQ(g_bForceDefaultsForBESAVersion, 0);
    EXPECT_EQ(g_bNegativeBetaContribsState, 0);
    EXPECT_EQ(g_nCreateProjectSkipNVolumes, 2);
    EXPECT_EQ(g_bSaveTimeCourseWindowPositions, 1);
    for (const GyWindowRect& r : g_TimeCourseWindowRect)
        EXPECT_EQ(r, (GyWindowRect{-1, -1, -1, -1}));
    EXPECT_EQ(g_bSaveErAVGWindowPositions, 1);
    EXPECT_EQ(g_PlotWindowRect, (GyWindowRect{-1, -1, -1, -1}));
    EXPECT_EQ(empty.Size(), 0u); // loading writes nothing
}

TEST_F(SettingsTest, SaveWritesEveryKeyAndLoadReadsItBack)
{
    CMemoryProfileStore store;
    CFrameSettingMembers frame;
    frame.m_bSaveExitDirectory = 0;
    frame.m_strWorkingDirectory = m_cwd.string();
    g_fFuncDevScale = 2.25f;
    g_fAnatBrightnessScale = 0.7f;
    g_fAnatDevScale = 1.2345f; // truncated to 1234 thousandths
    g_nFuncIntensityThreshold = 70000; // kept in 16 bits: 70000 - 65536
    g_bLeftIsLeft = 1;
    g_strOpenGLPartialDrawing = "50 ";
    g_strDefaultOpenType = ".amr";
    g_bShowBackgroundBmp = 0;
    g_TimeCourseWindowRect[2] = {10, 20, 300, 400};
    g_PlotWindowRect = {1, 2, 3, 4};
    g_bAdjustAnalyzeAxesFromSPM = 1;
    SaveSettingsTo(store, frame);

    EXPECT_EQ(store.Size(), 40u + 20u + 4u + 1u);  // + the help server address
    EXPECT_EQ(store.GetProfileString("Settings", "WebHelpUpdateServer", ""), kDefaultWebHelpUpdateServer);
    EXPECT_EQ(store.GetProfileInt("Settings", "GlobalFuncDevScale", 0), 2250);
    EXPECT_EQ(store.GetProfileInt("Settings", "GlobalAnatBrightnessScale", 0), 700);
    EXPECT_EQ(store.GetProfileInt("Settings", "GlobalAnatDevScale", 0), 1234);
    EXPECT_EQ(store.GetProfileInt("Settings", "GlobalFuncBrightnessScale", 0), 1300);
    EXPECT_EQ(store.GetProfileInt("Settings", "DefaultFuncIntensityThreshold", 0), 70000 - 65536);
    EXPECT_EQ(store.GetProfileInt("Settings", "TimeCourseWindow3Left", 0), 10);
    EXPECT_EQ(store.GetProfileInt("Settings", "TimeCourseWindow3Right", 0), 300);
    EXPECT_EQ(store.GetProfileInt("Settings", "TimeCourseWindow3Top", 0), 20);
    EXPECT_EQ(store.GetProfileInt("Settings", "TimeCourseWindow3Bottom", 0), 400);
    EXPECT_EQ(store.GetProfileInt("Settings", "PlotWindow1Bottom", 0), 4);
    EXPECT_EQ(store.GetProfileInt("Settings", "AdjustAnalyzeAxesFromSPM2GY", 0), 1);
    EXPECT_EQ(store.GetProfileString("Settings", "OpenGLPartialDrawing", ""), "50 ");

    ResetSettingsToDefaults();
    CFrameSettingMembers loaded;
    LoadSettingsFrom(store, loaded);
    EXPECT_FLOAT_EQ(g_fFuncDevScale, 2.25f);
    EXPECT_FLOAT_EQ(g_fAnatBrightnessScale, 0.7f);
    EXPECT_FLOAT_EQ(g_fAnatDevScale, 1.234f);
    EXPECT_EQ(g_nFuncIntensityThreshold, 70000 - 65536);
    EXPECT_EQ(g_bLeftIsLeft, 1);
    EXPECT_EQ(g_strOpenGLPartialDrawing, "50 ");
    EXPECT_EQ(g_strDefaultOpenType, ".amr");
    EXPECT_EQ(loaded.m_nBackgroundMode, 0);
    EXPECT_EQ(loaded.m_bSaveExitDirectory, 0);
    EXPECT_EQ(g_TimeCourseWindowRect[2], (GyWindowRect{10, 20, 300, 400}));
    EXPECT_EQ(g_PlotWindowRect, (GyWindowRect{1, 2, 3, 4}));
    EXPECT_EQ(g_bAdjustAnalyzeAxesFromSPM, 0); // never read back
}

TEST_F(SettingsTest, ThousandthsSurviveRepeatedSaving)
{
    // A value loaded and saved again must not creep down by a thousandth.
    for (int stored = -5000; stored <= 100000; ++stored)
        ASSERT_EQ(SettingsFloatToProfile(SettingsFloatFromProfile(stored)), stored) << stored;
    EXPECT_EQ(SettingsFloatToProfile(1.9999f), 1999); // truncation, not rounding
    EXPECT_EQ(SettingsFloatToProfile(-0.0015f), -1);
}

TEST_F(SettingsTest, EmptyScriptAndVOIFileAreSavedAsNone)
{
    CMemoryProfileStore store;
    CFrameSettingMembers frame;
    g_strStartUpScript.clear();
    g_strDefaultVOIFile.clear();
    SaveSettingsTo(store, frame);
    EXPECT_EQ(g_strStartUpScript, "<none>");
    EXPECT_EQ(g_strDefaultVOIFile, "<none>");
    EXPECT_EQ(store.GetProfileString("Settings", "StartUpScript", ""), "<none>");
    EXPECT_EQ(store.GetProfileString("Settings", "DefaultVOIFile", ""), "<none>");

    g_strStartUpScript = "/home/u/start.js";
    SaveSettingsTo(store, frame);
    EXPECT_EQ(store.GetProfileString("Settings", "StartUpScript", ""), "/home/u/start.js");
}

TEST_F(SettingsTest, ForceDefaultsForBESAVersionClearsThreeSurfaceDefaultsAndIsSavedAsZero)
{
    CMemoryProfileStore store;
    store.WriteProfileInt("Settings", "ForceDefaultsForBESAVersion", 1);
    store.WriteProfileInt("Settings", "PerspectiveViewingAsDefault", 1);
    store.WriteProfileInt("Settings", "ShowAxesAsDefault", 2);
    store.WriteProfileInt("Settings", "VirtualTrackBallNavigation", 1);
    store.WriteProfileInt("Settings", "SurfModuleColorTracking", 1);
    CFrameSettingMembers frame;
    LoadSettingsFrom(store, frame);
    EXPECT_EQ(g_bForceDefaultsForBESAVersion, 1);
    EXPECT_EQ(g_bPerspectiveViewingAsDefault, 0);
    EXPECT_EQ(g_nShowAxesAsDefault, 0);
    EXPECT_EQ(g_bVirtualTrackBallNavigation, 0);
    EXPECT_EQ(g_bSurfModuleColorTracking, 1); // not one of the three

    SaveSettingsTo(store, frame);
    EXPECT_EQ(g_bForceDefaultsForBESAVersion, 0);
    EXPECT_EQ(store.GetProfileInt("Settings", "ForceDefaultsForBESAVersion", -1), 0);
    EXPECT_EQ(store.GetProfileInt("Settings", "PerspectiveViewingAsDefault", -1), 0);
}

TEST_F(SettingsTest, WorkingDirectoryIsEnteredOnLoadAndTakenFromTheCurrentOneOnSave)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gy_settings_wd";
    std::filesystem::create_directories(dir);
    CMemoryProfileStore store;
    store.WriteProfileString("Settings", "WorkingDirectory", dir.string());
    CFrameSettingMembers frame;
    LoadSettingsFrom(store, frame);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir));

    // A folder that no longer exists leaves the current directory unchanged.
    store.WriteProfileString("Settings", "WorkingDirectory", (dir / "gone").string());
    LoadSettingsFrom(store, frame);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir));

    // SaveExitDirectory on: the folder saved is the current one, not the typed one.
    frame.m_strWorkingDirectory = "/typed/in/options";
    frame.m_bSaveExitDirectory = 1;
    std::filesystem::current_path(m_cwd);
    SaveSettingsTo(store, frame);
    EXPECT_EQ(store.GetProfileString("Settings", "WorkingDirectory", ""), m_cwd.string());
    // Off: the typed one is kept.
    frame.m_strWorkingDirectory = "/typed/in/options";
    frame.m_bSaveExitDirectory = 0;
    SaveSettingsTo(store, frame);
    EXPECT_EQ(store.GetProfileString("Settings", "WorkingDirectory", ""), "/typed/in/options");
    std::filesystem::remove_all(dir);
}

TEST_F(SettingsTest, RoundTripThroughTheQSettingsStore)
{
    CQtProfileStore store;
    CFrameSettingMembers frame;
    frame.m_bSaveExitDirectory = 0;
    g_fFuncBrightnessScale = 1.75f;
    g_strDefaultVOIFile = "/data/voi file.voi";
    SaveSettingsTo(store, frame);
    ResetSettingsToDefaults();
    CQtProfileStore other;
    LoadSettingsFrom(other, frame);
    EXPECT_FLOAT_EQ(g_fFuncBrightnessScale, 1.75f);
    EXPECT_EQ(g_strDefaultVOIFile, "/data/voi file.voi");
}

TEST(ShellGlobals, WorkerThreadsAndMultiMapColours)
{
    const int expected[] = {1, 1, 2, 2, 1, 1, 1, 1, 1};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(WorkerThreadsForProcessors(n), expected[n]) << n;
    WriteDefaultMultiMapColors();
    EXPECT_EQ(g_MultiMapColorR[0], 254);
    EXPECT_EQ(g_MultiMapColorG[1], 254);
    EXPECT_EQ(g_MultiMapColorR[14], 64);
    EXPECT_EQ(g_MultiMapColorG[14], 127);
    EXPECT_EQ(g_MultiMapColorB[14], 127);
    // Entries 2 and 7 are the same cyan.
    EXPECT_EQ(g_MultiMapColorR[2], g_MultiMapColorR[7]);
    EXPECT_EQ(g_MultiMapColorG[2], g_MultiMapColorG[7]);
    EXPECT_EQ(g_MultiMapColorB[2], g_MultiMapColorB[7]);
    EXPECT_EQ(&g_strLastScript, &g_strScriptFileName);
}
