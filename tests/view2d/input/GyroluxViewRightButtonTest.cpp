// The right button on a volume under a window system: the voxel's time course
// from the volume time course, and the seed dipole for the outside source
// analysis program (its frame, its program, dialog 353, the seed file and
// joined clusters).
#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "ViewToolsFixture.h"

#include <filesystem>
#include <iterator>

#include "common/FileBytes.h"
#include "document/formats/VtcFile.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"
#include "view2d/input/DipoleProgram.h"
#include "view2d/input/SeedFile.h"
#include "view2d/input/SeedForBesaDlg.h"
#include "view2d/ViewToolHooks.h"

using namespace viewtools;

namespace {

std::string ReadAllRightButton(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// The profile with the program's settings while it lives.
struct Profile {
    CMemoryProfileStore store;
    Profile() { SetAppProfileOverride(&store); }
    ~Profile()
    {
        SetAppProfileOverride(nullptr);
        StopDipoleProgram();
    }
};

// The surface window's frame: the head point is the volume point moved by (100, 200, 300).
SeedFrame Shifted(CGyroluxDoc&, const float p[3], float b[3])
{
    b[0] = p[0] + 100;
    b[1] = p[1] + 200;
    b[2] = p[2] + 300;
    return SeedFrame::Transformed;
}

TEST(GyroluxViewRightButton, VoxelTimeCourseFromTheVolumeTimeCourse)
{
    // Why: with a volume time course the right button shows the clicked voxel's time course.
    ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    doc.m_nVTCXStart = 2;
    doc.m_nVTCXEnd = 38;
    doc.m_nVTCYStart = 2;
    doc.m_nVTCYEnd = 28;
    doc.m_nVTCZStart = 2;
    doc.m_nVTCZEnd = 18;
    doc.m_nVTCResolution = 2;  // 18 x 13 x 8 VTC voxels
    doc.m_nVTCVolumes = 3;
    doc.m_pVTCData = GyAlloc<uint16_t>(18 * 13 * 8 * 3);
    for (int i = 0; i < 18 * 13 * 8; ++i)
        for (int t = 0; t < 3; ++t)
            doc.m_pVTCData[3 * i + t] = static_cast<uint16_t>(3 * i + t);
    std::vector<ROITimeCourse> received;
    ROIWindowState window;
    HookScope last(g_hookLastROIWindow, [&](const CGyroluxDoc&) { return window; });
    HookScope put(g_hookPutROITimeCourse,
                  [&](CGyroluxDoc&, const ROITimeCourse& c, QWidget*) { received.push_back(c); });

    // Voxel (25, 12, 10): VTC voxel 11 + 5 x 18 + 4 x 18 x 13 = 1037.
    Click(v.view, QPoint(25, 12), Qt::RightButton);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].mode, gy::ROIWindowMode::NewWindow);
    EXPECT_EQ(received[0].course, (std::vector<float>{3111, 3112, 3113}));
    EXPECT_EQ(received[0].pixelCount, 1);
    EXPECT_EQ(received[0].meanX, 25.0f);
    EXPECT_EQ(doc.m_bROINewWindow, 0);  // the modes hold only during the click
    // With a window open: Shift adds, Ctrl and Shift together replace.
    window.open = true;
    window.currentCourse = 2;
    Click(v.view, QPoint(25, 12), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(received.back().mode, gy::ROIWindowMode::AddCourse);
    EXPECT_EQ(doc.m_nROILastCourse, 2);
    Click(v.view, QPoint(25, 12), Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(received.back().mode, gy::ROIWindowMode::ReplaceLastCourse);
    // A voxel on the box's edge gives no curve.
    const std::size_t before = received.size();
    Click(v.view, QPoint(3, 12), Qt::RightButton);
    EXPECT_EQ(received.size(), before);
    // A linked VTC is read from its file: the same box and volumes, voxel
    // 1037 holding 9, 9, 9.
    QTemporaryDir dir;
    const std::string vtcPath = dir.path().toStdString() + "/linked.vtc";
    {
        gy::VtcHeader h;
        h.volumes = 3;
        h.resolution = 2;
        h.xStart = 2, h.xEnd = 38, h.yStart = 2, h.yEnd = 28, h.zStart = 2, h.zEnd = 18;
        std::vector<uint16_t> data(std::size_t(18) * 13 * 8 * 3, 1);
        for (int t = 0; t < 3; ++t)
            data[1037 * 3 + t] = 9;
        std::string message;
        ASSERT_TRUE(gy::WriteVtc(vtcPath, h, data.data(), nullptr, message)) << message;
    }
    GyFree(doc.m_pVTCData);
    doc.m_pVTCFile = std::make_unique<gy::VtcLinkedFile>();
    std::string message;
    ASSERT_EQ(doc.m_pVTCFile->Open(vtcPath, message), gy::VtcResult::Ok) << message;
    doc.m_bVTCLinked = 1;
    Click(v.view, QPoint(25, 12), Qt::RightButton);
    EXPECT_EQ(received.back().course, (std::vector<float>{9, 9, 9}));
}

TEST(GyroluxViewRightButton, SeedNeedsASurfaceFrameAndAConfiguredProgram)
{
    // Why: without the surface's frame nothing is sent; without a configured program nothing
    // is started and the user is told.
    ShownVolume v;
    Profile profile;
    MessageRecorder messages;
    Click(v.view, QPoint(25, 12), Qt::RightButton);  // no surface window
    EXPECT_EQ(messages.Count(), 0u);
    {
        HookScope frame(g_hookSeedToHeadFrame,
                        [](CGyroluxDoc&, const float*, float*) { return SeedFrame::FrameUndefined; });
        Click(v.view, QPoint(25, 12), Qt::RightButton);
        EXPECT_EQ(messages.LastText(), "NOTE: Surface loaded but EEG/MEG - fMRI transformation not defined!");
    }
    HookScope frame(g_hookSeedToHeadFrame, Shifted);
    int dialogs = 0;
    HookScope dialog(g_hookSeedForBesaDialog, [&](SeedForBesaValues&) {
        ++dialogs;
        return IDOK;
    });
    messages.Clear();
    Click(v.view, QPoint(25, 12), Qt::RightButton);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.LastText().rfind("BESA has not been started.", 0), 0u);
    EXPECT_NE(messages.LastText().find("BESAProgram"), std::string::npos);
    EXPECT_FALSE(DipoleProgramRunning());
    EXPECT_EQ(dialogs, 0);

    // A program that can not be started is named.
    profile.store.WriteProfileString("Settings", "BESAProgram", "/no/such/dipole-program --seed");
    messages.Clear();
    Click(v.view, QPoint(25, 12), Qt::RightButton);
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Entries()[0].text, "BESA has not been started.\nStarting BESA ...\n\nRepeat command if BESA "
                                          "has been prepared to receive dipoles.");
    EXPECT_EQ(messages.LastText(), "Launching /no/such/dipole-program --seed failed!");
    EXPECT_FALSE(DipoleProgramRunning());
    EXPECT_EQ(dialogs, 0);
}

TEST(GyroluxViewRightButton, SeedOfAVoxelGoesIntoTheSeedFile)
{
    // Why: with the program running, "Send to BESA" writes SEED_SA.FSA with the head-frame point of the voxel.
    ShownVolume v;
    Profile profile;
    QTemporaryDir exchange;
    profile.store.WriteProfileString("Settings", "BESAProgram", "/bin/sleep 60");
    profile.store.WriteProfileString("Settings", "BESAExchangeFolder", exchange.path().toStdString());
    HookScope frame(g_hookSeedToHeadFrame, Shifted);
    std::vector<std::string> shown;
    HookScope dialog(g_hookSeedForBesaDialog, [&](SeedForBesaValues& values) {
        shown.push_back(values.strMessage);
        return IDOK;
    });
    MessageRecorder messages;
    Click(v.view, QPoint(25, 12), Qt::RightButton);  // starts the program
    ASSERT_TRUE(DipoleProgramRunning()) << messages.LastText();
    EXPECT_TRUE(shown.empty());
    StatusRecorder status;
    Click(v.view, QPoint(25, 12), Qt::RightButton);
    ASSERT_EQ(shown.size(), 1u);
    const float p[3] = {25, 12, 10}, b[3] = {125, 212, 310};
    EXPECT_EQ(shown[0], gy::SeedMessage(0, p, b));
    const std::string path = exchange.filePath("SEED_SA.FSA").toStdString();
    EXPECT_EQ(ReadAllRightButton(path), gy::FormatSeedFile(125, 212, 310));
    EXPECT_EQ(status.Last(), "Seed written to " + path);
    StopDipoleProgram();
    EXPECT_FALSE(DipoleProgramRunning());
}

TEST(GyroluxViewRightButton, JoinedClustersSendTheirCommonCentre)
{
    // Why: "Join cluster" keeps the cluster; the next click's cluster joins it and the seed is the centre of both.
    ShownVolume v;
    CGyroluxDoc& doc = *v.doc;
    Profile profile;
    QTemporaryDir exchange;
    profile.store.WriteProfileString("Settings", "BESAProgram", "/bin/sleep 60");
    profile.store.WriteProfileString("Settings", "BESAExchangeFolder", exchange.path().toStdString());
    std::string error;
    ASSERT_TRUE(StartDipoleProgram(error)) << error;
    // Two 3 x 3 x 3 blobs of a t map above the threshold 2.
    doc.m_nMapXStart = doc.m_nMapYStart = doc.m_nMapZStart = 0;
    doc.m_nMapXEnd = kX - 1;
    doc.m_nMapYEnd = kY - 1;
    doc.m_nMapZEnd = kZ - 1;
    doc.m_pMap3D = GyAlloc<float>(static_cast<std::size_t>(kX) * kY * kZ);
    doc.m_nMapType = 1;
    auto blob = [&](int cx, int cy, int cz) {
        for (int z = cz - 1; z <= cz + 1; ++z)
            for (int y = cy - 1; y <= cy + 1; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x)
                    doc.m_pMap3D[(static_cast<std::size_t>(z) * kY + y) * kX + x] = 3.0f;
    };
    blob(10, 10, 5);
    blob(30, 20, 14);
    doc.m_fMapThresholdMin = 2.0f;
    doc.m_fMapThresholdMax = 6.0f;
    doc.m_nClusterSize = 1;
    doc.m_bOverlay3DMap = 1;
    HookScope frame(g_hookSeedToHeadFrame, Shifted);
    std::vector<std::string> shown;
    std::vector<int> answers = {IDCANCEL, IDOK, IDOK};
    HookScope dialog(g_hookSeedForBesaDialog, [&](SeedForBesaValues& values) {
        shown.push_back(values.strMessage);
        const int answer = answers.front();
        answers.erase(answers.begin());
        values.bJoinCluster = answer == IDCANCEL ? 1 : 0;  // "Join cluster" ends as Quit does
        return answer;
    });

    doc.m_fCursorZ = 5;
    Click(v.view, QPoint(10, 10), Qt::RightButton);
    ASSERT_EQ(shown.size(), 1u);
    const float centreA[3] = {10, 10, 5}, headA[3] = {110, 210, 305};
    EXPECT_EQ(shown[0], gy::SeedMessage(27, centreA, headA));
    EXPECT_EQ(doc.m_bJoinClusters, 1);
    EXPECT_EQ(doc.m_nClusters, 1);

    doc.m_fCursorZ = 14;
    Click(v.view, QPoint(30, 20), Qt::RightButton);
    ASSERT_EQ(shown.size(), 2u);
    const float centre[3] = {20, 15, 9.5f}, head[3] = {120, 215, 309.5f};
    EXPECT_EQ(shown[1], gy::SeedMessage(54, centre, head));
    EXPECT_EQ(ReadAllRightButton(exchange.filePath("SEED_SA.FSA").toStdString()), gy::FormatSeedFile(120, 215, 309.5f));
    EXPECT_EQ(doc.m_nClusters, 0);  // sent: the stored clusters are emptied
    EXPECT_EQ(doc.m_bJoinClusters, 0);

    // A voxel below the threshold is a seed of its own.
    Click(v.view, QPoint(20, 25), Qt::RightButton);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].rfind("Selected voxel:", 0), 0u);
}

TEST(GyroluxViewRightButton, SeedDialogButtons)
{
    // Why: "Send to BESA" answers OK, "Join cluster" sets the join flag and ends as "Quit" does.
    SeedForBesaValues values;
    values.strMessage = "Selected voxel:   x =    1.0";
    CSeedForBesaDlg dlg(values);
    EXPECT_EQ(dlg.windowTitle(), " Seed for BESA");
    auto* text = dlg.findChild<QWidget*>("2400");
    ASSERT_NE(text, nullptr);
    auto* join = dlg.findChild<QPushButton*>("2401");
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->text(), "Join cluster");
    QMetaObject::invokeMethod(join, "click", Qt::QueuedConnection);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_values.bJoinCluster, 1);
    CSeedForBesaDlg send(values);
    QMetaObject::invokeMethod(send.findChild<QPushButton*>("1"), "click", Qt::QueuedConnection);
    EXPECT_EQ(send.DoModal(), IDOK);
    EXPECT_EQ(send.m_values.bJoinCluster, 0);
}

}  // namespace
