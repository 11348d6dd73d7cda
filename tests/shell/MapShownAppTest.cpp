// A map computed on a volume in the running program is drawn at once over
// the volume it was computed for, with the volume's 3D tools open as they are
// after opening it: the single-study GLM's GO and the Kolmogorov-Smirnov
// command each colour the planted voxels in the 2D view.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ShellTestApp.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "shell/MainFrame.h"
#include "statistics/StatisticsDocFixture.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/maps/TTestMaps.h"
#include "view2d/GyroluxView.h"
#include "view2d/VolumeFixture.h"

namespace {

using gytest::WaitFor;

GyProtocolCondition MsaCondition(const std::string& name, std::vector<int> starts, std::vector<int> ends)
{
    GyProtocolCondition c;
    c.strName = name;
    c.nIntervals = static_cast<int>(starts.size());
    c.anStart = std::move(starts);
    c.anEnd = std::move(ends);
    return c;
}

// The palette index the view shows at column x, row y of its first tile.
int MsaShownIndex(CGyroluxView& view, int x, int y)
{
    CDIB* buffer = view.GetBuffer();
    return buffer ? *buffer->GetPixelAddress(x, y) : -1;
}

}  // namespace

namespace {

// Runs the case with `referenceSlices` slices of a functional project
// referenced by the volume (as the alignment on the "Spatial Transf" page
// leaves it).
void MsaRunCase(int referenceSlices);

}  // namespace

TEST(MapShownApp, AMapComputedOnAVolumeIsDrawnAtOnce)
{
    MsaRunCase(0);
}

TEST(MapShownApp, AMapComputedOnAVolumeThatReferencesSlicesIsDrawnAtOnce)
{
    // Why: after the run was aligned to the volume by its slice positions the
    // volume carried the functional project's reference slices, and a map
    // computed from the VTC went to the slice-wise maps, which it is not:
    // nothing was drawn until "Overlay 3D map" was ticked by hand.
    MsaRunCase(20);
}

namespace {

void MsaRunCase(int referenceSlices)
{
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    stattest::StatTempFolder data;
    const int n = 112;
    const std::string vmr = viewtest::WriteVolumeFile(dir, "head.vmr", n, n, n, [](int, int, int) { return 60; });
    // VTC voxels of 3 from 60: the planted voxels (columns 3-6, rows 2-4 of
    // slice 1) cover anatomy x 69-80, y 66-74, z 63-65.
    const std::string vtc = stattest::WriteStatVtc(data, 10, 8, 3, stattest::kPlantVolumes, [](int s, int y, int x, int v) {
        const int noise = ((s * 7 + y * 13 + x * 17 + v * 29) % 11) - 5;
        return static_cast<std::uint16_t>(1000 + noise + (stattest::InPlantedRegion(s, y, x) ? 200 * (v / 8 % 2) : 0));
    });
    ASSERT_FALSE(vtc.empty());
    MessageRecorder messages;
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(vmr));
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CGyroluxView*>(doc->GetView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return doc->m_p3DToolsFrame && doc->m_p3DToolsFrame->isVisible(); }));
    ASSERT_TRUE(doc->LoadVTC(vtc)) << messages.LastText();
    doc->m_nReferenceAMRSlices = referenceSlices;
    std::vector<int> restStarts, restEnds, taskStarts, taskEnds;
    for (int b = 0; b < stattest::kPlantVolumes / 8; ++b) {
        (b % 2 ? taskStarts : restStarts).push_back(b * 8 + 1);
        (b % 2 ? taskEnds : restEnds).push_back(b * 8 + 8);
    }
    doc->m_aConditions = {MsaCondition("Rest", restStarts, restEnds), MsaCondition("Task", taskStarts, taskEnds)};
    doc->m_nConditions = 2;
    doc->m_fTR = 2000.0f;
    doc->m_nZoomLevel = 1;
    doc->m_nLayoutColumns = doc->m_nLayoutRows = 2;
    doc->m_fCursorX = 74;
    doc->m_fCursorY = 70;
    doc->m_fCursorZ = 64;
    doc->m_bShowCross = 0;
    doc->m_bShowRefLabels = 0;
    doc->m_bShowBorder = 0;
    view->RenderAndDraw();
    QApplication::processEvents();
    const int anatomy = MsaShownIndex(*view, 74, 70);
    ASSERT_GE(anatomy, 10);
    ASSERT_LE(anatomy, 225);

    // General Linear Model: Single Study with the task as the one predictor
    // (a box car without the response), computed as GO computes it, while
    // the tools window is the active one.
    doc->m_p3DToolsFrame->activateWindow();
    QApplication::processEvents();
    gy::GlmDesignState& d = doc->m_GLMDesign;
    d.designPredictors = 1;
    d.designTimePoints = stattest::kPlantVolumes;
    d.designValues.assign(stattest::kPlantVolumes, 0.0f);
    for (int v = 0; v < stattest::kPlantVolumes; ++v)
        d.designValues[std::size_t(v)] = stattest::PlantBlock(v);
    d.designNames = {"Task"};
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(*doc)) << messages.LastText();
    ASSERT_NE(doc->m_pMap3D, nullptr) << messages.LastText();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    int shown = MsaShownIndex(*view, 74, 70);
    EXPECT_GE(shown, 226) << "the GLM map is not drawn";
    EXPECT_LE(shown, 255);
    EXPECT_EQ(MsaShownIndex(*view, 90, 90), anatomy) << "outside the planted voxels the anatomy shows";

    // Kolmogorov-Smirnov: rest against task.
    for (auto& list : doc->m_aTTestIntervals)
        list.clear();
    for (std::size_t b = 0; b < taskStarts.size(); ++b)
        doc->m_aTTestIntervals[0].push_back(std::to_string(taskStarts[b]) + " - " + std::to_string(taskEnds[b]));
    for (std::size_t b = 0; b < restStarts.size(); ++b)
        doc->m_aTTestIntervals[1].push_back(std::to_string(restStarts[b]) + " - " + std::to_string(restEnds[b]));
    gytest::OnModal("134", [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("1"))->click(); });
    OnComputeTTestMaps(*doc, true);
    QApplication::processEvents();
    shown = MsaShownIndex(*view, 74, 70);
    EXPECT_GE(shown, 226) << "the Kolmogorov-Smirnov map is not drawn";
    EXPECT_LE(shown, 255);
    app.ExitInstance();
}

}  // namespace
