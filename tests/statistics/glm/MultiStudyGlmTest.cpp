// The document's multi-study GLM: three VTC studies on disk with their
// design files fitted into the GLM state, the .glm and the AR(1) map files
// written beside it, and the refusals that leave the previous GLM.
#include "statistics/glm/MultiStudyGlm.h"

#include "MultiStudyFixture.h"
#include "StatisticsDocFixture.h"
#include "platform/MessageBox.h"
#include "statistics/glm/GlmFileDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kMsgTestVolumes[3] = {60, 72, 84};

bool MsgTestPlanted(int z, int y, int x) { return z == 1 && y >= 1 && y < 3 && x >= 2 && x < 4; }

// Study s as <folder>/S<subject>_run<s>.vtc with its design <folder>/design<s>.rtc.
void MakeMsgTestStudies(const stattest::StatTempFolder& dir, gy::MultiStudyDefinition& def, int origin2 = 60)
{
    for (int s = 0; s < 3; ++s) {
        const int N = kMsgTestVolumes[s];
        const double level = 700.0 + 250.0 * s;
        const std::string vtc = stattest::WriteStatVtc(
            dir, 5, 4, 3, N,
            [&](int z, int y, int x, int v) {
                std::mt19937 rng(static_cast<unsigned>(((s * 7 + z) * 31 + y) * 37 + x) * 1000u + static_cast<unsigned>(v));
                std::normal_distribution<double> noise(0.0, 5.0);
                return static_cast<std::uint16_t>(level + noise(rng) + (MsgTestPlanted(z, y, x) ? 30.0 * stattest::SixVolumeBlock(v) : 0.0));
            },
            nullptr, s == 2 ? origin2 : 60);
        ASSERT_FALSE(vtc.empty());
        const std::string name = dir.File("S" + std::to_string(s / 2 + 1) + "_run" + std::to_string(s) + ".vtc");
        std::filesystem::rename(vtc, name);
        const std::string design = dir.File("design" + std::to_string(s) + ".rtc");
        ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(design, N, "Block"));
        def.studyFiles.push_back(name);
        def.designFiles.push_back(design);
    }
}

struct MsgTestMessages {
    std::vector<std::string> texts;
    MessageBoxHandler previous;
    MsgTestMessages()
    {
        previous = SetMessageBoxHandler([this](const std::string& t, unsigned) {
            texts.push_back(t);
            return 1;
        });
    }
    ~MsgTestMessages() { SetMessageBoxHandler(previous); }
};

}  // namespace

TEST(MultiStudyGlm, ThreeVtcStudiesGiveTheGlmFileAndAr1Maps)
{
    stattest::StatTempFolder dir;
    gy::MultiStudyGlmRequest req;
    MakeMsgTestStudies(dir, req.def);
    req.def.separation = 1;
    req.def.zTransformation = 1;
    req.glmFile = dir.File("model.glm");
    req.serialCorrection = true;
    req.createAR1Map = true;
    req.createAR1MapAfterCorrection = true;
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    MsgTestMessages messages;
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(doc, req)) << (messages.texts.empty() ? "" : messages.texts[0]);
    const gy::GlmState& glm = doc.m_GLM;
    EXPECT_EQ(glm.predictors, 6);
    EXPECT_EQ(glm.studies, 3);
    EXPECT_EQ(glm.timePoints, 60 + 72 + 84);
    EXPECT_EQ(glm.separation, 1);
    EXPECT_TRUE(glm.serialCorrection);
    EXPECT_EQ(glm.MapCount(), 16);
    EXPECT_EQ(glm.voxels, 60u);
    EXPECT_EQ(glm.predictorNames,
              (std::vector<std::string>{"Study 1: Block", "Study 2: Block", "Study 3: Block",
                                        "Study signal level (confound)", "Study signal level (confound)",
                                        "Study signal level (confound)"}));
    EXPECT_GT(glm.meanAR1Before, -1.0f);
    EXPECT_GT(glm.meanAR1After, -1.0f);
    EXPECT_EQ(glm.studyFiles, req.def.studyFiles);
    ASSERT_NE(doc.m_pGLMMaps, nullptr);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::size_t v = static_cast<std::size_t>((z * 4 + y) * 5 + x);
                EXPECT_EQ(doc.m_pGLMMaps[v] > 0.6f, MsgTestPlanted(z, y, x)) << v << " R " << doc.m_pGLMMaps[v];
            }
    EXPECT_TRUE(std::filesystem::exists(dir.File("model.glm")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("PreAR1.vmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("PostAR1.vmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("DesignMatrix.txt")));

    // The written file brings the same GLM back.
    CGyroluxDoc other;
    other.m_strDataType = ".vmr";
    other.m_nDimX = other.m_nDimY = other.m_nDimZ = 256;
    ASSERT_TRUE(gy::ReadGLMFile(other, dir.File("model.glm")));
    EXPECT_EQ(other.m_GLM.predictorNames, glm.predictorNames);
    EXPECT_EQ(other.m_GLM.studyTimePoints, glm.studyTimePoints);
    for (std::size_t i = 0; i < 16u * 60u; ++i)
        ASSERT_EQ(other.m_pGLMMaps[i], doc.m_pGLMMaps[i]) << i;
}

TEST(MultiStudyGlm, RefusalsKeepThePreviousGlm)
{
    const struct {
        const char* what;
        int origin2;
        int separation;
        bool breakDesign;
        const char* message;
    } cases[] = {
        {"boxes differ", 63, 0, false, "differs from that of the first study"},
        {"no underscore", 60, 2, false, "holds no \"_\""},
        {"rows differ", 60, 0, true, "ERROR: Different number of time points between design matrix and data files!"},
    };
    for (const auto& c : cases) {
        stattest::StatTempFolder dir;
        gy::MultiStudyGlmRequest req;
        MakeMsgTestStudies(dir, req.def, c.origin2);
        req.def.separation = c.separation;
        req.glmFile = dir.File("model.glm");
        if (c.separation == 2) {
            const std::string plain = dir.File("plain.vtc");
            std::filesystem::rename(req.def.studyFiles[1], plain);
            req.def.studyFiles[1] = plain;
        }
        if (c.breakDesign) {
            gy::RtcFile rtc;
            std::string message;
            ASSERT_TRUE(gy::ReadRtcFile(req.def.designFiles[0], rtc, message) == gy::RtcReadStatus::Ok);
            rtc.nTimePoints -= 1;
            rtc.curves[0].pop_back();
            ASSERT_TRUE(gy::WriteRtcFile(req.def.designFiles[0], rtc, message));
        }
        CGyroluxDoc doc;
        doc.m_strDataType = ".vmr";
        doc.m_GLM.predictors = 77;
        MsgTestMessages messages;
        EXPECT_FALSE(gy::ComputeGLMMultiStudy(doc, req)) << c.what;
        ASSERT_FALSE(messages.texts.empty()) << c.what;
        EXPECT_NE(messages.texts.back().find(c.message), std::string::npos) << c.what << ": " << messages.texts.back();
        EXPECT_EQ(doc.m_GLM.predictors, 77) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.File("model.glm"))) << c.what;
    }
}
