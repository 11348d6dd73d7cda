// Project creation in the running program: File > New shows the Create
// Project dialog; with its values set through its value record, Start makes
// an FMR project from a folder of DICOM files (an anatomical series of 64
// slices beside a functional series of 10 volumes of 8 slices). The slice
// files hold exactly the source pixels, the slice position file and the
// header are there, and the project then opens and shows its slices as tiles.
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include "common/QtWait.h"
#include "document/CoreTestSupport.h"
#include "document/CreationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <functional>
#include <random>
#include <set>

#include "app/core/Settings.h"
#include "shell/GyroluxApp.h"
#include "shell/MainFrame.h"
#include "document/creation/CreateProjectDlg.h"
#include "document/formats/FmrHeader.h"
#include "document/GyroluxDoc.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "platform/CmdTarget.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"
#include "ShellTestApp.h"

namespace fs = std::filesystem;

namespace {

using gytest::WaitFor;

// Answers the Create Project dialog when it comes up: fill(values), then Start.
void AnswerCreateProjectDialog(std::function<void(CreateProjectValues&)> fill, bool& seen)
{
    QTimer::singleShot(0, [fill, &seen] {
        CCreateProjectDlg* dlg = nullptr;
        if (!WaitFor([&] {
                dlg = qobject_cast<CCreateProjectDlg*>(QApplication::activeModalWidget());
                return dlg != nullptr;
            }))
            return;
        seen = dlg->objectName() == QStringLiteral("129");
        fill(dlg->m_values);
        dlg->UpdateData(false);
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    });
}

// Creation and opening make the project's folder current; it goes at the end
// of each test, so the test puts the current folder back.
class CreateProjectApp : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override
    {
        std::error_code ec;
        fs::current_path(m_cwd, ec);
        ResetSettingsToDefaults();
    }
    fs::path m_cwd = fs::current_path();
};

// Bytes of the volume that differ from the expected ones.
std::size_t DifferingBytes(const unsigned char* volume, const std::string& expected)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differing += volume[i] != static_cast<unsigned char>(expected[i]);
    return differing;
}

}  // namespace

TEST_F(CreateProjectApp, FileNewMakesAFunctionalProjectThatOpensAndShowsItsSlices)
{
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir sources, scratch, target;
    creationtest::DicomSeries functional, anatomical;
    std::string error;
    ASSERT_TRUE(creationtest::WriteAnatomicalSeries(sources.Path(), scratch, 64, 64, 64, anatomical, error)) << error;
    ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 10, 8, 64, 64, functional, error)) << error;
    constexpr int kSkip = 2, kVolumes = 8, kSlices = 8;
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        bool dialogSeen = false;
        AnswerCreateProjectDialog(
            [&](CreateProjectValues& v) {
                v.m_strFileType = "DICOM";
                v.SetProjectKind(CreateProjectKind::FMR);
                v.SetSchema(1);
                v.ProbeFirstSourceFile(functional.paths.front(), false);
                v.m_nSlices = kSlices;
                v.m_nVolumes = kVolumes + kSkip;
                v.m_nSkipVolumes = kSkip;
                v.m_bCreatePseudoAMR = 0;
                v.m_strTargetDirectory = target.Path();
            },
            dialogSeen);
        MessageRecorder messages;
        EXPECT_TRUE(RouteCommand(frame->CommandRoute(), ID_FILE_NEW));
        EXPECT_TRUE(dialogSeen);
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();

        // The new document is the untitled project in the target folder.
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        CGyroluxDoc* doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->IsFMR());
        EXPECT_EQ(doc->m_strFMRPath, target / "untitled.fmr");
        EXPECT_EQ(doc->m_nVolumes, kVolumes);
        app.ExitInstance();
    }

    // The slice files hold the source pixels of volumes 3 to 10.
    std::vector<std::uint16_t> image(64 * 64);
    for (int n = 1; n <= kSlices; ++n)
        for (int j = 0; j < kVolumes; ++j) {
            ASSERT_EQ(ReadSTCImage(target / ("untitled-" + std::to_string(n) + ".stc"), 64, 64, j, image.data()),
                      STCError::None);
            ASSERT_EQ(image, functional.pixels[static_cast<std::size_t>((j + kSkip) * kSlices + n - 1)]) << n << "," << j;
        }
    EXPECT_NE(dcmtest::ReadFile(target / "untitled_FMR.pos").find("NrOfSlices:                8\n"), std::string::npos);
    FmrHeader header;
    ASSERT_EQ(ReadFmrHeaderFile(target / "untitled.fmr", header).status, FmrReadStatus::Ok);
    EXPECT_EQ(header.nVolumes, kVolumes);
    EXPECT_EQ(header.nSlices, kSlices);
    EXPECT_EQ(header.nSkippedVolumes, kSkip);
    EXPECT_EQ(header.strPrefix, "untitled-");
    EXPECT_EQ(header.nDimX, 64);

    // The project opens and shows its slices: tile n is slice n's first
    // volume in the project's grey window.
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        MessageRecorder messages;
        CGyroluxDoc* doc = app.OpenDocumentFile(target / "untitled.fmr");
        ASSERT_NE(doc, nullptr) << messages.LastText();
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        doc->m_nLayoutColumns = 4;
        doc->m_nLayoutRows = 2;
        doc->RefreshView(true);
        CDIB* buffer = view->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->GetWidth() % (4 * 64), 0);
        const int zoom = buffer->GetWidth() / (4 * 64);
        STCProjectWindow window(g_fFuncDevScale);
        for (int n = 0; n < kSlices; ++n) {
            const auto& p = functional.pixels[static_cast<std::size_t>(kSkip * kSlices + n)];
            const STCImageStatistics st = ComputeSTCImageStatistics(p.data(), 64, 64, doc->GetSTCStatisticsOptions());
            window.Add(st.mean, st.sd);
        }
        const STCGreyWindow w = window.Window();
        // The tiles carry the source pixels; their borders and white labels
        // (indices 246 and above) are drawn over them.
        int compared = 0, equal = 0, differing = 0;
        for (int n = 0; n < kSlices; ++n) {
            const auto& p = functional.pixels[static_cast<std::size_t>(kSkip * kSlices + n)];
            const int tileX = (n % 4) * 64 * zoom, tileY = (n / 4) * 64 * zoom;
            for (int y = 4; y < 60; y += 3)
                for (int x = 4; x < 60; x += 3) {
                    const uint8_t shown = *buffer->GetPixelAddress(tileX + x * zoom, tileY + y * zoom);
                    if (shown >= 246)
                        continue;
                    ++compared;
                    equal += shown == STCGreyIndex(p[static_cast<std::size_t>(y) * 64 + x], w.low, w.high);
                    differing += shown != 10;
                }
        }
        EXPECT_GT(compared, kSlices * 300);
        EXPECT_EQ(equal, compared);
        EXPECT_GT(differing, 100);
        app.ExitInstance();
    }
}

TEST_F(CreateProjectApp, AFolderWithAMissingImageGivesAMessageAndNoProject)
{
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir sources, scratch, target;
    creationtest::DicomSeries functional;
    std::string error;
    ASSERT_TRUE(creationtest::WriteFunctionalSeries(sources.Path(), scratch, 4, 4, 16, 16, functional, error)) << error;
    fs::remove(functional.paths[11]);
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        bool dialogSeen = false;
        AnswerCreateProjectDialog(
            [&](CreateProjectValues& v) {
                v.m_strFileType = "DICOM";
                v.SetProjectKind(CreateProjectKind::FMR);
                v.SetSchema(1);
                v.ProbeFirstSourceFile(functional.paths.front(), false);
                v.m_nSlices = 4;
                v.m_nVolumes = 4;
                v.m_nSkipVolumes = 0;
                v.m_bDeleteAfterReading = 1;
                v.m_strTargetDirectory = target.Path();
            },
            dialogSeen);
        MessageRecorder messages;
        RouteCommand(frame->CommandRoute(), ID_FILE_NEW);
        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(messages.Has("ERROR: File >  " + functional.paths[11] + "  < not found !")) << messages.LastText();
        // No document stays open, nothing is in the target folder, every other source is there.
        EXPECT_EQ(frame->GetMDIClient()->subWindowList().size(), 0);
        app.ExitInstance();
    }
    EXPECT_TRUE(fs::is_empty(target.Path()));
    for (std::size_t i = 0; i < functional.paths.size(); ++i) {
        if (i != 11) {
            EXPECT_TRUE(fs::exists(functional.paths[i])) << functional.paths[i];
        }
    }
}

TEST_F(CreateProjectApp, MosaicSeriesBecomesAProjectThatOpensAndShowsItsTiles)
{
    // Why: the probe of a large DICOM image switches to mosaic mode and takes
    // the slices from its protocol; the project's tiles are the mosaic's.
    DCMTK_REQUIRE("dump2dcm");
    dcmtest::TempDir sources, scratch, target;
    std::string protocol = "### ASCCONV BEGIN ###\nsKSpace.lBaseResolution = 64\nsKSpace.lPhaseEncodingLines = 64\n"
                           "lRepetitions = 2\n";
    for (int i = 0; i < 12; ++i)
        protocol += "sSliceArray.asSlice[" + std::to_string(i) + "].sPosition.dTra = " + std::to_string(4.0 * i) + "\n";
    if (protocol.size() % 2)
        protocol += '\n';
    dcmtest::WriteFile(scratch / "protocol.txt", protocol);
    std::vector<std::vector<std::uint16_t>> mosaics;
    std::vector<std::string> files;
    std::mt19937 rng(5);
    for (int f = 0; f < 3; ++f) {
        mosaics.push_back(creationtest::RandomImage(256, 256, rng));
        std::string error;
        const std::string name = "mos-0001-000" + std::to_string(f + 1);
        const std::string path = dcmtest::MakeDumpFixture(scratch, {name.c_str(), "+te", true, 16, 256, 256, "OW"},
                                                          mosaics.back(), dcmtest::FixtureGeometry{}, error,
                                                          {"(0029,1020) OB =" + (scratch / "protocol.txt")});
        ASSERT_FALSE(path.empty()) << error;
        files.push_back(sources / (name + ".dcm"));
        fs::copy_file(path, files.back());
    }
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        bool dialogSeen = false;
        AnswerCreateProjectDialog(
            [&](CreateProjectValues& v) {
                v.m_strFileType = "DICOM";
                v.SetProjectKind(CreateProjectKind::FMR);
                v.SetSchema(4);
                v.ProbeFirstSourceFile(files.front(), false);
                v.m_nSkipVolumes = 0;
                v.m_bCreatePseudoAMR = 0;
                v.m_strTargetDirectory = target.Path();
            },
            dialogSeen);
        MessageRecorder messages;
        EXPECT_TRUE(RouteCommand(frame->CommandRoute(), ID_FILE_NEW));
        EXPECT_TRUE(dialogSeen);
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
        app.ExitInstance();
    }
    FmrHeader header;
    ASSERT_EQ(ReadFmrHeaderFile(target / "untitled.fmr", header).status, FmrReadStatus::Ok);
    EXPECT_EQ(header.nSlices, 12);
    EXPECT_EQ(header.nVolumes, 3);
    EXPECT_EQ(header.nDimX, 64);
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        MessageRecorder messages;
        CGyroluxDoc* doc = app.OpenDocumentFile(target / "untitled.fmr");
        ASSERT_NE(doc, nullptr) << messages.LastText();
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        doc->m_nLayoutColumns = 4;
        doc->m_nLayoutRows = 3;
        doc->RefreshView(true);
        CDIB* buffer = view->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        const int zoom = buffer->GetWidth() / (4 * 64);
        ASSERT_GE(zoom, 1);
        // Tile s of the first mosaic: rows (s / 4) x 64, columns (s % 4) x 64.
        auto tile = [&](int s, int y, int x) { return mosaics[0][static_cast<std::size_t>((s / 4) * 64 + y) * 256 + (s % 4) * 64 + x]; };
        STCProjectWindow window(g_fFuncDevScale);
        for (int s = 0; s < 12; ++s) {
            std::vector<std::uint16_t> image(64 * 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    image[static_cast<std::size_t>(y) * 64 + x] = tile(s, y, x);
            const STCImageStatistics st = ComputeSTCImageStatistics(image.data(), 64, 64, doc->GetSTCStatisticsOptions());
            window.Add(st.mean, st.sd);
        }
        const STCGreyWindow w = window.Window();
        int compared = 0, equal = 0;
        for (int s = 0; s < 12; ++s)
            for (int y = 4; y < 60; y += 3)
                for (int x = 4; x < 60; x += 3) {
                    const uint8_t shown =
                        *buffer->GetPixelAddress((s % 4) * 64 * zoom + x * zoom, (s / 4) * 64 * zoom + y * zoom);
                    if (shown >= 246)
                        continue;
                    ++compared;
                    equal += shown == STCGreyIndex(tile(s, y, x), w.low, w.high);
                }
        EXPECT_GT(compared, 12 * 300);
        EXPECT_EQ(equal, compared);
        app.ExitInstance();
    }
}

TEST_F(CreateProjectApp, VolumeFromAnAnalyzePairOpensAndShows)
{
    // Why: an ANALYZE pair written by nibabel becomes an untitled volume that
    // shows at once; saved, it opens again with the voxels of the numpy
    // reimplementation of the conversion.
    dcmtest::TempDir sources, target;
    std::string error;
    ASSERT_TRUE(coretest::RunReferenceScript("creation_reference.py",
                                             {"analyze", sources / "anat.hdr", "100", "120", "40", "0", "5"}, error))
        << error;
    ASSERT_TRUE(coretest::RunReferenceScript(
        "creation_reference.py", {"vmr", sources / "anat.hdr", sources / "expected", "0", "51", "60"}, error))
        << error;
    const std::string expected = dcmtest::ReadFile(sources / "expected.v8");
    ASSERT_EQ(expected.size(), 256u * 256 * 40);
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        bool dialogSeen = false;
        AnswerCreateProjectDialog(
            [&](CreateProjectValues& v) {
                v.m_strFileType = "ANALYZE";
                v.SetProjectKind(CreateProjectKind::VMR);
                v.SetSchema(1);
                v.ProbeFirstSourceFile(sources / "anat.hdr", false);
                v.m_strTargetDirectory = target.Path();
            },
            dialogSeen);
        MessageRecorder messages;
        EXPECT_TRUE(RouteCommand(frame->CommandRoute(), ID_FILE_NEW));
        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(messages.Has("INFO: Original image dimensions do not equal 256.")) << messages.LastText();
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        CGyroluxDoc* doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->IsVMR());
        ASSERT_EQ(doc->m_nDimZ, 40);
        EXPECT_EQ(DifferingBytes(doc->m_pVMRData, expected), 0u);
        // The view shows the volume's planes (grey levels of more than one value).
        CDIB* buffer = view->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        std::set<int> levels;
        for (int y = 0; y < buffer->GetHeight(); y += 4)
            for (int x = 0; x < buffer->GetWidth(); x += 4)
                levels.insert(*buffer->GetPixelAddress(x, y));
        EXPECT_GT(levels.size(), 20u);
        ASSERT_TRUE(doc->OnSaveDocument(target / "head.vmr"));
        doc->SetModifiedFlag(false);
        app.ExitInstance();
    }
    {
        TestApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = GetMainFrame();
        MessageRecorder messages;
        CGyroluxDoc* doc = app.OpenDocumentFile(target / "head.vmr");
        ASSERT_NE(doc, nullptr) << messages.LastText();
        EXPECT_EQ(DifferingBytes(doc->m_pVMRData, expected), 0u);
        QMdiSubWindow* child = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (child = frame->GetMDIClient()->activeSubWindow()) != nullptr; }));
        auto* view = dynamic_cast<CGyroluxView*>(child->widget());
        ASSERT_NE(view, nullptr);
        std::set<int> levels;
        CDIB* buffer = view->GetBuffer();
        ASSERT_NE(buffer, nullptr);
        for (int y = 0; y < buffer->GetHeight(); y += 4)
            for (int x = 0; x < buffer->GetWidth(); x += 4)
                levels.insert(*buffer->GetPixelAddress(x, y));
        EXPECT_GT(levels.size(), 20u);
        app.ExitInstance();
    }
}

TEST_F(CreateProjectApp, NoEmptyWindowStandsBehindTheWizard)
{
    // Why: File > New... showed an empty "untitled" window behind the Create
    // Project wizard, which stayed empty when the wizard was cancelled and
    // went away only then.
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    int visibleDuring = -1;
    QTimer::singleShot(0, [&] {
        CCreateProjectDlg* dlg = nullptr;
        if (!WaitFor([&] { return (dlg = qobject_cast<CCreateProjectDlg*>(QApplication::activeModalWidget())) != nullptr; }))
            return;
        visibleDuring = 0;
        for (QMdiSubWindow* w : frame->GetMDIClient()->subWindowList())
            visibleDuring += w->isVisible() ? 1 : 0;
        QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
    });
    RouteCommand(frame->CommandRoute(), ID_FILE_NEW);
    EXPECT_EQ(visibleDuring, 0) << "windows shown behind the wizard";
    EXPECT_TRUE(frame->GetMDIClient()->subWindowList().isEmpty());
    app.ExitInstance();
}
