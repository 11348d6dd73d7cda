// A volume shown in the 2D view with a linked VTC: the correlation command's
// dialog loads a reference from an .rtc, GO makes the map the engine makes and
// the view shows it; the overlay dialog (135) raises the threshold and the
// picture follows.
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/LinearCorrelationDlg.h"

#include "StatisticsDocFixture.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "document/formats/VmrFile.h"
#include "document/maps/StatMapRecord.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "view2d/GyroluxView.h"
#include "view2d/View2DRegistration.h"
#include "view2d/timecourses/RtcFile.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr int kShowX = 40, kShowY = 30, kShowZ = 20;

std::string WriteShownVolume(const stattest::StatTempFolder& dir)
{
    std::vector<unsigned char> voxels(static_cast<std::size_t>(kShowX) * kShowY * kShowZ, 60);
    std::string bytes, message;
    const std::uint32_t header[17] = {};
    EXPECT_TRUE(FormatVmr(voxels.data(), nullptr, kShowX, kShowY, kShowZ, 1, 0, 1, header, bytes, message)) << message;
    const std::string path = dir.File("anatomy.vmr");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The palette index the view's buffer holds at plane 1 (z = cursor) column x, row y.
int ShownIndex(CGyroluxView& view, int x, int y)
{
    view.OnDraw(nullptr);
    CDIB* buffer = view.GetBuffer();
    return buffer ? *buffer->GetPixelAddress(x, y) : -1;
}

}  // namespace

TEST(CorrelationMapsOnDisplay, TheCommandsMapShowsAndFollowsTheOverlayThreshold)
{
    stattest::StatTempFolder dir;
    const std::string vmr = WriteShownVolume(dir);
    std::vector<std::uint16_t> data;
    // VTC voxels from (4, 4, 4) at resolution 3: 7 x 6 x 3 voxels inside the volume.
    const std::string vtc = stattest::WriteStatVtc(dir, 7, 6, 3, stattest::kPlantVolumes, stattest::PlantedCourses(),
                                                   &data, 4);
    ASSERT_FALSE(vtc.empty());
    gy::RtcFile rtc;
    rtc.nCount = 1;
    rtc.nTimePoints = stattest::kPlantVolumes;
    rtc.names = {"block"};
    rtc.curves = {stattest::PlantReference()};
    std::string message;
    ASSERT_TRUE(gy::WriteRtcFile(dir.File("block.rtc"), rtc, message)) << message;

    MessageRecorder messages;
    const int savedArrangement = g_bTarvixArrangement;
    g_bTarvixArrangement = 0;
    auto* doc = new CGyroluxDoc;
    doc->m_bAutoDelete = false;
    {
        CGyroluxView view;
        view.SetDocument(doc);
        doc->AddView(&view);
        ASSERT_TRUE(doc->OnOpenDocument(vmr));
        ASSERT_TRUE(doc->LoadVTC(vtc)) << messages.LastText();
        doc->m_nZoomLevel = 1;
        doc->m_nLayoutColumns = doc->m_nLayoutRows = 2;
        // Planted VTC voxel (4, 3, 1) is box voxel (13, 10, 4) + 1 of the box from 4: anatomy (17, 14, 8).
        doc->m_fCursorX = 17;
        doc->m_fCursorY = 14;
        doc->m_fCursorZ = 8;
        doc->m_bShowCross = 0;
        doc->m_bShowRefLabels = 0;
        doc->m_bShowBorder = 0;
        view.resize(200, 200);
        view.show();
        ASSERT_TRUE(gytest::WaitForExposed(&view));
        // Opening drew the cross, the orientation letters and the grooves into
        // the buffer; the flags above take effect with the next rendering, and
        // the sample must be the anatomy's grey, not a letter of whatever font
        // the machine has.
        view.RenderAndDraw();
        const int anatomy = ShownIndex(view, 17, 14);
        ASSERT_GE(anatomy, 10);
        ASSERT_LE(anatomy, 225);

        gytest::OnModal("146", [&](QWidget* w) {
            auto* dlg = static_cast<CLinearCorrelationDlg*>(w);
            EXPECT_TRUE(LoadRTCIntoOpenDialog(*doc, dir.File("block.rtc"))) << messages.LastText();
            EXPECT_EQ(dlg->m_plot.m_pReference, stattest::PlantReferenceCourse());
            dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        OnComputeCorrelationMaps(*doc, false);
        ASSERT_NE(doc->m_pMap3D, nullptr) << messages.LastText();
        EXPECT_EQ(doc->m_strLastReferenceName, "block.rtc");

        // The map is the engine's, sampled into the box.
        gy::CorrelationMapSettings s;
        const gy::CorrelationMapEngine engine(
            gy::SelectReferencePoints(stattest::PlantReferenceCourse().data(), stattest::kPlantVolumes), s);
        std::vector<float> source(7 * 6 * 3);
        engine.EvaluateBlock(data.data(), source.size(), stattest::kPlantVolumes, source.data(), 1);
        const gy::VTCGrid grid{4, 25, 4, 22, 4, 13, 3};
        std::vector<float> expected(gy::BoxOfVTCGrid(grid).Size(), 0.0f);
        gy::SampleVTCMapIntoBox(source.data(), grid, 1, 1, gy::MapTypeR, expected.data());
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(22 * 19 * 10));
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(doc->m_pMap3D[i], expected[i]) << i;
        const float r = source[(1 * 6 + 3) * 7 + 4];
        ASSERT_GT(r, 0.8f);
        ASSERT_LT(r, 0.95f);

        const int shown = ShownIndex(view, 17, 14);
        EXPECT_NE(shown, anatomy);
        EXPECT_GE(shown, 226);
        EXPECT_LE(shown, 235);

        // Dialog 135: a threshold above the voxel's r hides it.
        gytest::OnModal("135", [](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("1155"))->setText(QStringLiteral("0.95"));
            w->findChild<QLineEdit*>(QStringLiteral("1156"))->setText(QStringLiteral("0.99"));
            w->findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        OnOverlayMaps(*doc);
        EXPECT_FLOAT_EQ(doc->m_fMapThresholdMin, 0.95f);
        EXPECT_EQ(ShownIndex(view, 17, 14), anatomy);
    }
    g_bTarvixArrangement = savedArrangement;
    delete doc;
}
