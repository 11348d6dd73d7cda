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
#include "document/CreationFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <functional>

#include "app/core/Settings.h"
#include "app/shell/GyroluxApp.h"
#include "app/shell/MainFrame.h"
#include "document/CreateProjectDlg.h"
#include "document/FmrHeader.h"
#include "document/GyroluxDoc.h"
#include "document/STCFile.h"
#include "document/STCImageStatistics.h"
#include "platform/CmdTarget.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"

namespace fs = std::filesystem;

namespace {

using gytest::WaitFor;

class TestApp : public CGyroluxApp {
protected:
    bool RunDisclaimer() override { return true; }
    bool IsControlKeyHeld() const override { return false; }
};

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
    for (std::size_t i = 0; i < functional.paths.size(); ++i)
        if (i != 11)
            EXPECT_TRUE(fs::exists(functional.paths[i])) << functional.paths[i];
}
