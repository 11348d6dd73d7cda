// The settings file (~/.config/Sulcanet/Gyrolux.conf): its "Settings" and
// "Recent File List" sections as the program reads them, through QSettings.
// Every value loaded lies in its range (the grey windows computed from the
// scales do not overflow), and settings saved load back the same.
#include "fuzz/FuzzEntry.h"
#include "app/core/RecentFileList.h"
#include "app/core/Settings.h"
#include "document/formats/STCImageStatistics.h"
#include "fuzz/FuzzQt.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"

#include <QCoreApplication>

#include <cmath>

namespace {

struct Snapshot {
    std::string openType, createType, partial, script, voi;
    float scales[4];
    int ints[8];
    GyWindowRect rects[6];
    bool operator==(const Snapshot& o) const
    {
        for (int i = 0; i < 6; ++i)
            if (!(rects[i] == o.rects[i]))
                return false;
        for (int i = 0; i < 4; ++i)
            if (scales[i] != o.scales[i])
                return false;
        for (int i = 0; i < 8; ++i)
            if (ints[i] != o.ints[i])
                return false;
        return openType == o.openType && createType == o.createType && partial == o.partial && script == o.script &&
               voi == o.voi;
    }
};

Snapshot Take()
{
    Snapshot s{g_strDefaultOpenType,
               g_strDefaultCreateType,
               g_strOpenGLPartialDrawing,
               g_strStartUpScript,
               g_strDefaultVOIFile,
               {g_fFuncDevScale, g_fAnatDevScale, g_fFuncBrightnessScale, g_fAnatBrightnessScale},
               {g_nFuncIntensityThreshold, g_nAnatIntensityThreshold, g_bAutoThresholding, g_nDefaultCreateNamingScheme,
                g_nVolumeFuncSpreadX, g_nShowAxesAsDefault, g_nMeshMirrorPolicy, g_nConvert16To8BitContrast},
               {}};
    for (int i = 0; i < 5; ++i)
        s.rects[i] = g_TimeCourseWindowRect[i];
    s.rects[5] = g_PlotWindowRect;
    return s;
}

}  // namespace

GY_FUZZ_INITIALIZE(fuzz_settings)
{
    gyfuzz::StartQt();
    return 0;
}

GY_FUZZ_TARGET(fuzz_settings)
{
    gyfuzz::StartQt();
    // A new name for each input: QSettings keeps parsed files by name.
    static unsigned long counter = 0;
    const std::string path = gyfuzz::WriteWorkFile("Gyrolux-" + std::to_string(++counter) + ".conf", data, size);
    // The folder the run started in (libFuzzer reads its corpus relative to it).
    static const std::filesystem::path cwd = std::filesystem::current_path();
    ResetSettingsToDefaults();
    CFrameSettingMembers frame;
    CRecentFileList recent;
    {
        CQtProfileStore store(path);
        LoadSettingsFrom(store, frame);
        recent.ReadList(store);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::current_path(cwd, ec);  // WorkingDirectory may have moved it

    GYFUZZ_CHECK(g_fFuncBrightnessScale >= 0.0f && g_fFuncBrightnessScale <= 100.0f);
    GYFUZZ_CHECK(g_fFuncDevScale >= 0.0f && g_fFuncDevScale <= 100.0f);
    GYFUZZ_CHECK(g_nFuncIntensityThreshold >= 0 && g_nFuncIntensityThreshold <= 65535);
    GYFUZZ_CHECK(recent.Entries().size() <= 4);
    // The windows of the brightest possible image with these scales.
    const double mean = 65535.0 * g_fFuncBrightnessScale;
    const STCGreyWindow w = STCTileWindow(mean, 65535.0, g_fFuncDevScale);
    GYFUZZ_CHECK(w.low <= w.high);
    STCSingleImageWindow(mean, 65535.0, g_fFuncDevScale);

    // Saved and loaded again: the same values (the working directory aside).
    CMemoryProfileStore saved;
    frame.m_bSaveExitDirectory = 0;
    SaveSettingsTo(saved, frame);  // (an empty script name becomes "<none>" here)
    const Snapshot loaded = Take();
    CRecentFileList recentBack;
    recent.WriteList(saved);
    ResetSettingsToDefaults();
    CFrameSettingMembers frameBack;
    LoadSettingsFrom(saved, frameBack);
    recentBack.ReadList(saved);
    std::filesystem::current_path(cwd, ec);
    GYFUZZ_CHECK(Take() == loaded);
    GYFUZZ_CHECK(recentBack.Entries() == recent.Entries());
    return 0;
}
