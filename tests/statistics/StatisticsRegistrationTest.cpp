// The commands of the statistics subsystem in the document menus: which kinds
// of document show them, and when each is enabled.
#include "statistics/StatisticsRegistration.h"

#include "StatisticsDocFixture.h"
#include "app/Registry.h"
#include "resources/CommandIds.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Asks the registry for the command's state as a menu would, through a fresh CCmdUI. A false
// return from UpdateDocumentCommand is recorded as a failure with the id but does not stop the
// helper, so the flag is still returned and the caller's own check runs too.
bool StatCommandEnabled(CGyroluxDoc& doc, int id)
{
    CCmdUI ui(id);
    EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(doc, ui)) << id;
    return ui.m_bEnabled;
}

// Gives the text of the first entry that matches both the id and the Analysis menu. An empty
// result means the kind does not show the command there, even if another menu holds the same id.
std::string StatMenuText(unsigned kind, int id)
{
    for (const GyMenuEntry& e : GyRegistry().MenuEntries(kind))
        if (e.id == id && e.menu == "&Analysis")
            return e.text;
    return {};
}

}  // namespace

TEST(StatisticsRegistration, MapCommandsServeRunsAndVolumesWithAVtc)
{
    // Each test registers for itself, so it can run alone or in any order.
    RegisterStatistics();
    const std::pair<int, const char*> commands[] = {
        {ID_ANALYSIS_LINEAR_CORRELATION, "Compute linear &correlation maps..."},
        {ID_ANALYSIS_RANK_CORRELATION, "Compute &rank-order correlation maps..."},
        {ID_ANALYSIS_TTEST, "Compute &t-test maps..."},
        {ID_ANALYSIS_KS_TEST, "Compute &Kolmogorov-Smirnov maps..."},
        {ID_ANALYSIS_GLM_SINGLE_STUDY, "&General Linear Model: Single Study..."},
    };
    // Declared before the documents so that the folder outlives them: it is deleted only after
    // they are destroyed.
    stattest::StatTempFolder dir;
    CGyroluxDoc fmr, vmr, vmrWithVtc, amr;
    ASSERT_TRUE(stattest::MakeStatFmr(fmr, dir, 1, 2, 2, 4, [](int, int, int, int) { return std::uint16_t(1); }));
    vmr.m_strDataType = ".vmr";
    amr.m_strDataType = ".amr";
    // The final false leaves the VTC linked but not loaded, so the commands must be enabled by the
    // link alone.
    ASSERT_TRUE(stattest::MakeStatVtc(vmrWithVtc, dir, 2, 2, 2, 4, [](int, int, int, int) { return std::uint16_t(1); },
                                      false));
    for (const auto& [id, text] : commands) {
        EXPECT_EQ(StatMenuText(kMenuFMR, id), text);
        EXPECT_EQ(StatMenuText(kMenuVMR, id), text);
        EXPECT_EQ(StatMenuText(kMenuAMR, id), "");
        EXPECT_TRUE(StatCommandEnabled(fmr, id)) << id;
        // This volume has only its data type set. The menu still lists the command, but it stays
        // disabled until a VTC is linked, as the next check shows.
        EXPECT_FALSE(StatCommandEnabled(vmr, id)) << id;
        EXPECT_TRUE(StatCommandEnabled(vmrWithVtc, id)) << id;
        EXPECT_FALSE(StatCommandEnabled(amr, id)) << id;
    }
    // For the t-test file commands only the registration is checked, not their menu text or
    // enabled state.
    EXPECT_TRUE(GyRegistry().HasDocumentCommand(ID_FILE_LOAD_TTEST));
    EXPECT_TRUE(GyRegistry().HasDocumentCommand(ID_FILE_SAVE_TTEST));
}

TEST(StatisticsRegistration, EventRelatedAveragingServesRunsAndVolumes)
{
    RegisterStatistics();
    CGyroluxDoc fmr, vmr, amr;
    // Only the data types are set. Unlike the map commands, averaging must be enabled for a volume
    // without a VTC.
    fmr.m_strDataType = ".fmr";
    vmr.m_strDataType = ".vmr";
    amr.m_strDataType = ".amr";
    EXPECT_EQ(StatMenuText(kMenuFMR, ID_ANALYSIS_EVENT_RELATED_AVERAGING), "&Event-related averaging...");
    EXPECT_EQ(StatMenuText(kMenuVMR, ID_ANALYSIS_EVENT_RELATED_AVERAGING), "&Event-related averaging...");
    EXPECT_EQ(StatMenuText(kMenuAMR, ID_ANALYSIS_EVENT_RELATED_AVERAGING), "");
    EXPECT_TRUE(StatCommandEnabled(fmr, ID_ANALYSIS_EVENT_RELATED_AVERAGING));
    EXPECT_TRUE(StatCommandEnabled(vmr, ID_ANALYSIS_EVENT_RELATED_AVERAGING));
    EXPECT_FALSE(StatCommandEnabled(amr, ID_ANALYSIS_EVENT_RELATED_AVERAGING));
}

TEST(StatisticsRegistration, ComponentOverlayAndMultiStudyServeRunsAndVolumes)
{
    RegisterStatistics();
    CGyroluxDoc fmr, vmr, amr;
    fmr.m_strDataType = ".fmr";
    vmr.m_strDataType = ".vmr";
    amr.m_strDataType = ".amr";
    const std::pair<int, const char*> commands[] = {
        {ID_ANALYSIS_OVERLAY_ICA, "Overlay cbICA com&ponents..."},
        {ID_ANALYSIS_GLM_MULTI_STUDY, "General Linear Model: &Multi Study..."},
    };
    for (const auto& [id, text] : commands) {
        EXPECT_EQ(StatMenuText(kMenuFMR, id), text);
        EXPECT_EQ(StatMenuText(kMenuVMR, id), text);
        EXPECT_EQ(StatMenuText(kMenuAMR, id), "");
        EXPECT_TRUE(StatCommandEnabled(fmr, id)) << id;
        EXPECT_TRUE(StatCommandEnabled(vmr, id)) << id;
        EXPECT_FALSE(StatCommandEnabled(amr, id)) << id;
    }
    // The command the threshold buttons run with Ctrl while ICA results are
    // held opens the component overlay.
    vmr.m_bICALoaded = 1;
    QString opened;
    // Queued before the command runs, because a modal dialog blocks ExecuteDocumentCommand. The
    // timer fires inside the dialog's own event loop, reads the title and closes it; without that
    // the test would hang.
    QTimer::singleShot(0, [&] {
        if (QWidget* dlg = QApplication::activeModalWidget()) {
            opened = dlg->windowTitle();
            dlg->close();
        }
    });
    EXPECT_TRUE(GyRegistry().ExecuteDocumentCommand(vmr, ID_ANALYSIS_OVERLAY_ICA));
    // The title stays empty if no modal dialog was found, so this fails then as well.
    EXPECT_EQ(opened, "Overlay cortex-based ICA");
}
