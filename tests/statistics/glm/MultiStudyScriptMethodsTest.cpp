// The multi-study definition as scripts assemble it: studies added with the
// predictor names of their design matrices, a missing file that drops the
// definition, the .mdm round trip with files found again, and the fit, which
// must equal the background task's routine run on the same definition.
#include "statistics/glm/MultiStudyScriptMethods.h"

#include "MultiStudyFixture.h"
#include "StatisticsDocFixture.h"
#include "platform/MessageBox.h"
#include "app/ComputingDlg.h"
#include "statistics/glm/MultiStudyGlm.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

constexpr int kMssVolumes = 48;

// Study s (0, 1) as <folder>/S1_run<s>.vtc with its design <folder>/design<s>.rtc.
void MssStudies(const stattest::StatTempFolder& dir, std::vector<std::string>& studies, std::vector<std::string>& designs)
{
    for (int s = 0; s < 2; ++s) {
        const std::string vtc = stattest::WriteStatVtc(dir, 4, 3, 2, kMssVolumes, [s](int z, int y, int x, int v) {
            return static_cast<std::uint16_t>(800 + 100 * s + (x * 7 + y * 3 + z * 5 + v * 13) % 11 +
                                              (x < 2 ? 20.0f * stattest::SixVolumeBlock(v) : 0.0f));
        });
        ASSERT_FALSE(vtc.empty());
        studies.push_back(dir.File("S1_run" + std::to_string(s) + ".vtc"));
        std::filesystem::rename(vtc, studies.back());
        designs.push_back(dir.File("design" + std::to_string(s) + ".rtc"));
        ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(designs.back(), kMssVolumes, "Block"));
    }
}

void MssVolumeDocument(CGyroluxDoc& doc)
{
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
}

} // namespace

TEST(MultiStudyScriptMethods, StudiesAreAddedAndAMissingFileDropsThemAll)
{
    stattest::StatTempFolder dir;
    std::vector<std::string> studies, designs;
    MssStudies(dir, studies, designs);
    CGyroluxDoc doc;
    MssVolumeDocument(doc);
    std::string message;
    MessageRecorder rec;
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(doc, studies[0], designs[0], message)) << message;
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(doc, studies[1], designs[1], message)) << message;
    EXPECT_EQ(doc.m_MultiStudyDef.Studies(), 2);
    EXPECT_EQ(doc.m_astrMDMPredictorNames, (std::vector<std::string>{"Block", "Block"}));
    EXPECT_FALSE(gy::AddStudyAndDesignMatrix(doc, studies[0], dir.File("gone.rtc"), message));
    EXPECT_EQ(message, "ERROR in \"AddStudyAndDesignMatrix\": Design matrix file name  \"" + dir.File("gone.rtc") +
                           "\" not found! ");
    EXPECT_EQ(doc.m_MultiStudyDef.Studies(), 0);
    EXPECT_TRUE(doc.m_astrMDMPredictorNames.empty());
    EXPECT_FALSE(gy::AddStudyAndDesignMatrix(doc, dir.File("none.vtc"), designs[0], message));
    EXPECT_NE(message.find("Study file name"), std::string::npos);
    EXPECT_EQ(rec.Count(), 2u);

    // A bare name is looked for in the current directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Folder());
    EXPECT_TRUE(gy::AddStudyAndDesignMatrix(doc, "S1_run1.vtc", "design1.rtc", message)) << message;
    std::filesystem::current_path(previous);
    ASSERT_EQ(doc.m_MultiStudyDef.Studies(), 1);
    EXPECT_EQ(std::filesystem::path(doc.m_MultiStudyDef.studyFiles[0]), std::filesystem::path(studies[1]));

    gy::ClearMultiStudyGLMDefinition(doc);
    EXPECT_EQ(doc.m_MultiStudyDef.Studies(), 0);
    EXPECT_EQ(doc.m_MultiStudyDef.zTransformation, 1);
    EXPECT_EQ(doc.m_MultiStudyDef.separation, 0);
}

TEST(MultiStudyScriptMethods, DefinitionFileRoundTripAndFitEqualTheTasksRoutine)
{
    stattest::StatTempFolder dir;
    std::vector<std::string> studies, designs;
    MssStudies(dir, studies, designs);
    CGyroluxDoc doc;
    MssVolumeDocument(doc);
    std::string message;
    MessageRecorder rec;
    gy::RegisterMultiStudyGLMTask();
    for (int s = 0; s < 2; ++s)
        ASSERT_TRUE(gy::AddStudyAndDesignMatrix(doc, studies[s], designs[s], message)) << message;
    doc.m_MultiStudyDef.separation = 1;
    ASSERT_TRUE(gy::SaveMultiStudyGLMDefinitionFile(doc, dir.File("all.mdm"), message)) << message;
    gy::ClearMultiStudyGLMDefinition(doc);
    ASSERT_TRUE(gy::LoadMultiStudyGLMDefinitionFile(doc, dir.File("all.mdm"), message)) << message;
    EXPECT_EQ(doc.m_MultiStudyDef.studyFiles, studies);
    EXPECT_EQ(doc.m_MultiStudyDef.designFiles, designs);
    EXPECT_EQ(doc.m_MultiStudyDef.separation, 1);
    EXPECT_EQ(doc.m_astrMDMPredictorNames, (std::vector<std::string>{"Block", "Block"}));

    ASSERT_TRUE(gy::ComputeMultiStudyGLM(doc, dir.File("script.glm"), message)) << message;
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(doc.m_strMultiStudyGLMFile, dir.File("script.glm"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("script.glm")));
    const gy::GlmState glm = doc.m_GLM;
    EXPECT_EQ(glm.predictors, 4);
    const std::vector<float> scripted(doc.m_pGLMMaps, doc.m_pGLMMaps + glm.MapCount() * glm.voxels);

    CGyroluxDoc direct;
    MssVolumeDocument(direct);
    gy::MultiStudyGlmRequest request;
    request.def = doc.m_MultiStudyDef;
    request.glmFile = dir.File("direct.glm");
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(direct, request));
    ASSERT_EQ(direct.m_GLM.MapCount() * direct.m_GLM.voxels, scripted.size());
    for (std::size_t i = 0; i < scripted.size(); ++i)
        ASSERT_EQ(scripted[i], direct.m_pGLMMaps[i]) << i;

    // A definition file naming a study that is gone is refused; the
    // definition in the document stays.
    std::filesystem::remove(studies[1]);
    EXPECT_FALSE(gy::LoadMultiStudyGLMDefinitionFile(doc, dir.File("all.mdm"), message));
    EXPECT_EQ(doc.m_MultiStudyDef.Studies(), 2);
    EXPECT_EQ(rec.Count(), 1u);
}

namespace {

// Shows boxes as the program's window does: a box asked for by another thread
// is handed to the user-interface thread, and that thread must take it while
// the asker waits. Waits at most a few seconds, then counts the box as lost.
class UiThreadBoxes {
public:
    UiThreadBoxes()
    {
        m_previous = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
            if (QThread::currentThread() == qApp->thread()) {
                Take(text);
                return MessageBoxDefaultAnswer(type);
            }
            auto taken = std::make_shared<Handover>();
            QMetaObject::invokeMethod(qApp, [this, taken, text] {
                Take(text);
                std::lock_guard<std::mutex> guard(taken->mutex);
                taken->done = true;
                taken->cv.notify_all();
            }, Qt::QueuedConnection);
            std::unique_lock<std::mutex> lock(taken->mutex);
            if (!taken->cv.wait_for(lock, std::chrono::seconds(5), [&] { return taken->done; })) {
                std::lock_guard<std::mutex> guard(m_mutex);
                ++m_lost;
            }
            return MessageBoxDefaultAnswer(type);
        });
    }
    ~UiThreadBoxes()
    {
        SetMessageBoxHandler(m_previous);
        QCoreApplication::processEvents();
    }
    std::vector<std::string> Taken() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_taken;
    }
    int Lost() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lost;
    }

private:
    struct Handover {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    void Take(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_taken.push_back(text);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_taken;
    int m_lost = 0;
    MessageBoxHandler m_previous;
};

} // namespace

// A scripted fit runs behind the computing dialog like the command's: a study
// that the fit refuses (here one whose box differs from the first study's)
// shows its message from the task thread, and the user-interface thread must
// be free to show it; waiting for the fit there would hang the program.
TEST(MultiStudyScriptMethods, AFitRefusedInTheTaskShowsItsMessageAndReturns)
{
    stattest::StatTempFolder dir;
    std::vector<std::string> studies, designs;
    MssStudies(dir, studies, designs);
    {
        stattest::StatTempFolder other;
        const std::string shifted = stattest::WriteStatVtc(
            other, 4, 3, 2, kMssVolumes, [](int, int, int, int v) { return static_cast<std::uint16_t>(900 + v % 3); },
            nullptr, 63);
        ASSERT_FALSE(shifted.empty());
        std::filesystem::copy_file(shifted, dir.File("S2_run0.vtc"));
    }
    CGyroluxDoc doc;
    MssVolumeDocument(doc);
    gy::RegisterMultiStudyGLMTask();
    std::string message;
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(doc, studies[0], designs[0], message)) << message;
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(doc, dir.File("S2_run0.vtc"), designs[1], message)) << message;

    const bool shown = CComputingDlg::ShowsWindow();
    CComputingDlg::SetShowWindow(true);
    bool ok = true;
    std::vector<std::string> taken;
    int lost = 0;
    {
        UiThreadBoxes boxes;
        ok = gy::ComputeMultiStudyGLM(doc, dir.File("refused.glm"), message);
        taken = boxes.Taken();
        lost = boxes.Lost();
    }
    CComputingDlg::SetShowWindow(shown);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lost, 0) << "the user-interface thread was blocked while the fit showed its message";
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].find("differs from that of the first study"), std::string::npos) << taken[0];
    EXPECT_FALSE(std::filesystem::exists(dir.File("refused.glm")));
    EXPECT_EQ(doc.m_pGLMMaps, nullptr);
}
