// The settings file is outside data: every stored value is range-checked when
// it is loaded, and one outside its range (or a text no setting can hold)
// gives the default, as a missing value does. The same for the recent files.
#include "app/core/RecentFileList.h"
#include "app/core/Settings.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

namespace {

class SettingsBounds : public testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        m_cwd = std::filesystem::current_path(ec);
        ResetSettingsToDefaults();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
        ResetSettingsToDefaults();
    }
    std::filesystem::path m_cwd;
};

TEST_F(SettingsBounds, ValuesOutOfTheirRangeGiveTheDefault)
{
    // Why: GlobalFuncBrightnessScale 2e6 made every functional mean overflow the
    // int grey window of the tiles; no setting may carry a value that far out.
    struct Case {
        const char* key;
        const char* stored;
        std::function<double()> value;
        double expected;
    } cases[] = {
        {"GlobalFuncBrightnessScale", "2000000000", [] { return g_fFuncBrightnessScale; }, 1.3},
        {"GlobalFuncBrightnessScale", "-5", [] { return g_fFuncBrightnessScale; }, 1.3},
        {"GlobalAnatBrightnessScale", "2147483647", [] { return g_fAnatBrightnessScale; }, 1.3},
        {"GlobalFuncDevScale", "-2147483648", [] { return g_fFuncDevScale; }, 2.0},
        {"GlobalAnatDevScale", "100001", [] { return g_fAnatDevScale; }, 2.5},
        {"DefaultFuncIntensityThreshold", "70000", [] { return g_nFuncIntensityThreshold; }, 100},
        {"DefaultAnatIntensityThreshold", "-1", [] { return g_nAnatIntensityThreshold; }, 10},
        {"DefaultCreateNamingScheme", "9", [] { return g_nDefaultCreateNamingScheme; }, 4},
        {"AutoThresholding", "7", [] { return g_bAutoThresholding; }, 1},
        {"ShowAxesAsDefault", "4", [] { return g_nShowAxesAsDefault; }, 1},
        {"MeshMirrorPolicy", "-1", [] { return g_nMeshMirrorPolicy; }, 2},
        {"VolumeFuncSpreadX", "1000000", [] { return g_nVolumeFuncSpreadX; }, 10},
        {"CreateProjectSkipNVolumes", "-3", [] { return g_nCreateProjectSkipNVolumes; }, 2},
        {"TimeCourseWindow2Left", "99999999", [] { return g_TimeCourseWindowRect[1].left; }, -1},
        {"PlotWindow1Bottom", "-2147483648", [] { return g_PlotWindowRect.bottom; }, -1},
        {"GlobalFuncBrightnessScale", "1.5e3", [] { return g_fFuncBrightnessScale; }, 1.3},  // not an integer
    };
    for (const Case& c : cases) {
        ResetSettingsToDefaults();
        CMemoryProfileStore store;
        store.WriteProfileString(kSettingsSection, c.key, c.stored);
        CFrameSettingMembers frame;
        LoadSettingsFrom(store, frame);
        EXPECT_NEAR(c.value(), c.expected, 1e-6) << c.key << " = " << c.stored;
    }

    // Values at the ends of their ranges are kept.
    CMemoryProfileStore store;
    store.WriteProfileInt(kSettingsSection, "GlobalFuncBrightnessScale", 100000);
    store.WriteProfileInt(kSettingsSection, "GlobalFuncDevScale", 0);
    store.WriteProfileInt(kSettingsSection, "DefaultFuncIntensityThreshold", 65535);
    store.WriteProfileInt(kSettingsSection, "TimeCourseWindow1Top", -1200);
    CFrameSettingMembers frame;
    LoadSettingsFrom(store, frame);
    EXPECT_FLOAT_EQ(g_fFuncBrightnessScale, 100.0f);
    EXPECT_FLOAT_EQ(g_fFuncDevScale, 0.0f);
    EXPECT_EQ(g_nFuncIntensityThreshold, 65535);
    EXPECT_EQ(g_TimeCourseWindowRect[0].top, -1200);
}

TEST_F(SettingsBounds, TextsThatNoSettingCanHoldGiveTheDefault)
{
    CMemoryProfileStore store;
    store.WriteProfileString(kSettingsSection, "OpenGLPartialDrawing", "75");
    store.WriteProfileString(kSettingsSection, "DefaultCreateType", std::string(100000, 'x'));
    store.WriteProfileString(kSettingsSection, "DefaultVOIFile", "/data/roi.voi");
    CFrameSettingMembers frame;
    LoadSettingsFrom(store, frame);
    EXPECT_EQ(g_strOpenGLPartialDrawing, "100");
    EXPECT_EQ(g_strDefaultCreateType, "DICOM");
    EXPECT_EQ(g_strDefaultVOIFile, "/data/roi.voi");
}

TEST(RecentFileBounds, EntriesThatCanBeNoFileNameAreSkipped)
{
    CMemoryProfileStore store;
    store.WriteProfileString("Recent File List", "File1", "/data/a.vmr");
    store.WriteProfileString("Recent File List", "File2", "/data/b\n&Exit.vmr");
    store.WriteProfileString("Recent File List", "File3", std::string(5000, 'p'));
    store.WriteProfileString("Recent File List", "File4", "/data/c.fmr");
    CRecentFileList list;
    list.ReadList(store);
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0], "/data/a.vmr");
    EXPECT_EQ(list.Entries()[1], "/data/c.fmr");
}

}  // namespace
