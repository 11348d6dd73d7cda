// The document's GLM: the single-study fit of FMR projects and VTCs (in
// memory and on disk) with its display defaults, refusals that keep the
// previous GLM, the contrast and colour files and the reset.
#include "statistics/glm/GlmDocument.h"

#include "StatisticsDocFixture.h"
#include "document/maps/StatMapRecord.h"
#include "math/Statistics.h"
#include "platform/MessageBox.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmMapEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using stattest::InPlantedRegion;
using stattest::kPlantVolumes;

// The block of the planted region as the one designed predictor.
void GlmDocBlockDesign(CGyroluxDoc& doc, int extraPredictors = 0, float extraValue = 0.0f)
{
    gy::GlmDesignState& d = doc.m_GLMDesign;
    d = gy::GlmDesignState();
    d.designPredictors = 1 + extraPredictors;
    d.designTimePoints = kPlantVolumes;
    for (float v : stattest::PlantReference())
        d.designValues.push_back(v);
    d.designNames = {"block"};
    for (int i = 0; i < extraPredictors; ++i) {
        d.designValues.insert(d.designValues.end(), kPlantVolumes, extraValue * static_cast<float>(i + 1));
        d.designNames.push_back("extra " + std::to_string(i + 1));
    }
}

}  // namespace

TEST(GlmDocument, FmrFitMakesTheStackAndTheDefaultTMap)
{
    // Why: the fit of a project fills the GLM state and shows the t map of the
    // all-ones contrast, which marks exactly the planted pixels.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 3, 8, 10, kPlantVolumes, stattest::PlantedCourses()));
    GlmDocBlockDesign(doc, 1, 0.0f);  // an all-zero second predictor is dropped
    doc.m_strReferenceName = "block.rtc";
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
    const gy::GlmState& glm = doc.m_GLM;
    EXPECT_EQ(glm.predictors, 2);
    EXPECT_EQ(glm.timePoints, kPlantVolumes);
    EXPECT_EQ(glm.voxels, 240u);
    EXPECT_EQ(glm.MapCount(), 7);
    EXPECT_EQ(glm.predictorNames, (std::vector<std::string>{"block", "Constant (confound)"}));
    EXPECT_EQ(glm.predictorLabels[1], "Predictor: 2");
    EXPECT_EQ(glm.studyFiles[0], doc.m_strFMRPath);
    EXPECT_EQ(glm.studyDesignFiles[0], "Interactive");
    EXPECT_EQ(doc.m_GLMDesign.droppedPredictors, 1);
    ASSERT_EQ(glm.contrasts.nContrasts, 1);
    EXPECT_EQ(glm.contrasts.names[0], "  1");
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeT);
    EXPECT_EQ(doc.m_nMapDF1, kPlantVolumes - 2);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 4.0f);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMax, 8.0f);
    EXPECT_EQ(doc.m_strLastReferenceName, "block.rtc");
    EXPECT_EQ(doc.m_nMapSlices, 3);
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const float t = doc.m_apMap2D1[s][y * 10 + x];
                EXPECT_EQ(t > 0.0f && PValueFromT(t, kPlantVolumes - 2.0f) < 1e-6f, InPlantedRegion(s, y, x))
                    << s << "," << y << "," << x << " t " << t;
            }
    std::ifstream design(dir.File("DesignMatrix.txt"));
    std::string line;
    ASSERT_TRUE(std::getline(design, line));
    EXPECT_EQ(line, "0.000000 1.000000 ");
}

TEST(GlmDocument, VtcOnDiskAndInMemoryGiveTheSameStack)
{
    // Why: a VTC kept on disk is read in chunks; the fit must equal the fit of
    // the same data in memory, and count the fitted voxels.
    stattest::StatTempFolder dirA, dirB;
    CGyroluxDoc inMemory, onDisk;
    ASSERT_TRUE(stattest::MakeStatVtc(inMemory, dirA, 10, 8, 3, kPlantVolumes, stattest::PlantedCourses(), true));
    ASSERT_TRUE(stattest::MakeStatVtc(onDisk, dirB, 10, 8, 3, kPlantVolumes, stattest::PlantedCourses(), false));
    ASSERT_EQ(onDisk.m_pVTCData, nullptr);
    for (CGyroluxDoc* d : {&inMemory, &onDisk}) {
        GlmDocBlockDesign(*d);
        ASSERT_TRUE(gy::ComputeSingleStudyGLM(*d));
        EXPECT_EQ(d->m_GLM.fittedVoxels, 240);
        EXPECT_EQ(d->m_nMapType, gy::MapTypeT);
        EXPECT_EQ(d->m_nMaps, 1);
        ASSERT_NE(d->m_pMap3D, nullptr);
    }
    const std::size_t values = static_cast<std::size_t>(inMemory.m_GLM.MapCount()) * inMemory.m_GLM.voxels;
    ASSERT_EQ(values, 7u * 240u);
    for (std::size_t i = 0; i < values; ++i)
        ASSERT_EQ(inMemory.m_pGLMMaps[i], onDisk.m_pGLMMaps[i]) << i;
}

TEST(GlmDocument, RefusalsKeepThePreviousGlm)
{
    // Why: a design of one time point, or one whose predictors depend on one
    // another, stops with a message and keeps what the document held (and
    // the design text of the fit before).
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 2, 4, 5, kPlantVolumes, stattest::PlantedCourses()));
    GlmDocBlockDesign(doc);
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
    const float* stack = doc.m_pGLMMaps;
    const float* map = doc.m_apMap2D1[0];
    const std::string designText = dir.File("DesignMatrix.txt");
    ASSERT_TRUE(std::filesystem::exists(designText));
    const auto written = std::filesystem::last_write_time(designText);
    const auto size = std::filesystem::file_size(designText);

    MessageRecorder messages;
    doc.m_GLMDesign.designTimePoints = 1;
    EXPECT_FALSE(gy::ComputeSingleStudyGLM(doc));
    EXPECT_TRUE(messages.Has("ERROR: A general linear model needs")) << messages.LastText();
    EXPECT_EQ(doc.m_pGLMMaps, stack);
    EXPECT_EQ(doc.m_GLM.predictors, 2);

    // Two constant predictors beside the constant: no betas of their own.
    GlmDocBlockDesign(doc, 2, 1.0f);
    messages.Clear();
    EXPECT_FALSE(gy::ComputeSingleStudyGLM(doc));
    EXPECT_TRUE(messages.Has("ERROR: The predictors \"extra 1\", \"extra 2\" and \"Constant\" are linearly dependent"))
        << messages.LastText();
    EXPECT_EQ(doc.m_pGLMMaps, stack);
    EXPECT_EQ(doc.m_GLM.predictors, 2);
    EXPECT_EQ(doc.m_apMap2D1[0], map);
    EXPECT_EQ(std::filesystem::last_write_time(designText), written);
    EXPECT_EQ(std::filesystem::file_size(designText), size);

    // A stack of another size than the project's is not laid over it.
    doc.m_nDimX = 6;
    messages.Clear();
    EXPECT_FALSE(gy::ComputeGLMMaps(doc));
    EXPECT_TRUE(messages.Has("ERROR: The GLM was computed for data of another size")) << messages.LastText();
    EXPECT_EQ(doc.m_apMap2D1[0], map);
}

TEST(GlmDocument, TwoSetMapsOfAProjectStoreTheFlippedFraction)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 2, 8, 10, kPlantVolumes, stattest::PlantedCourses()));
    GlmDocBlockDesign(doc);
    doc.m_GLMDesign.designPredictors = 2;
    for (int t = 0; t < kPlantVolumes; ++t)
        doc.m_GLMDesign.designValues.push_back(static_cast<float>(std::sin(0.3 * t)));
    doc.m_GLMDesign.designNames.push_back("wave");
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
    gy::SetContrastValue(doc.m_GLM.contrasts, 0, 1, -1);
    doc.m_GLM.overlay.twoSetContribution = true;
    doc.m_GLM.overlay.positiveBetas = doc.m_GLM.overlay.negativeBetas = false;
    ASSERT_TRUE(gy::ComputeGLMMaps(doc));
    EXPECT_EQ(doc.m_nMapType, gy::MapTypeLag);
    EXPECT_EQ(doc.m_nLagRangeMin, 0);
    EXPECT_EQ(doc.m_nLagRangeMax, 19);
    EXPECT_FLOAT_EQ(doc.m_fMapThresholdMin, 0.4f);
    // Every pixel holds bin + (1 - pr) of the engine's bin + pr; a planted
    // pixel's bin says that set 1 explains more.
    gy::GlmMapResult result;
    std::string message;
    ASSERT_TRUE(gy::ComputeGlmMapValues(doc.m_GLM, doc.m_pGLMMaps, result, message));
    for (int s = 0; s < 2; ++s)
        for (int p = 0; p < 80; ++p) {
            const float engine = result.values[static_cast<std::size_t>(s * 80 + p)];
            const float stored = doc.m_apMap2D1[s][p];
            EXPECT_EQ(std::floor(stored), std::floor(engine));
            EXPECT_NEAR(stored - std::floor(stored), 1.0f - (engine - std::floor(engine)), 1e-5f);
        }
    EXPECT_GE(doc.m_apMap2D1[1][3 * 10 + 4], 10.0f);
}

TEST(GlmDocument, ContrastFilesThroughTheDocument)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 1, 4, 4, kPlantVolumes, stattest::PlantedCourses()));
    GlmDocBlockDesign(doc);
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
    gy::AddContrast(doc.m_GLM.contrasts, 2, 1);
    gy::SetContrastValue(doc.m_GLM.contrasts, 1, 0, -1);
    gy::FormatContrastRow(doc.m_GLM.contrasts, 1, 1);
    const std::string path = dir.File("two.ctr");
    ASSERT_TRUE(gy::WriteContrastFile(doc, path));
    const gy::ContrastTable written = doc.m_GLM.contrasts;
    gy::ClearContrasts(doc.m_GLM.contrasts);
    ASSERT_TRUE(gy::ReadContrastFile(doc, path));
    EXPECT_EQ(doc.m_GLM.contrasts.values, written.values);
    EXPECT_EQ(doc.m_GLM.contrasts.names, (std::vector<std::string>{"  1", " -1"}));

    MessageRecorder messages;
    std::ofstream(dir.File("bad.ctr")) << "FileVersion: 1\nNrOfContrasts: 1\nNrOfValues: 5\n\"x\" 1 1 1 1 1\n";
    EXPECT_FALSE(gy::ReadContrastFile(doc, dir.File("bad.ctr")));
    EXPECT_TRUE(messages.Has("ERROR: Contrast file contains values for 5 predictors")) << messages.LastText();
    EXPECT_EQ(doc.m_GLM.contrasts.values, written.values);
    EXPECT_FALSE(gy::ReadContrastFile(doc, dir.File("missing.ctr")));
    EXPECT_EQ(messages.LastText(), "Can not open file !");
}

TEST(GlmDocument, ColourFileVtcBoxAndVmpAndReset)
{
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatVtc(doc, dir, 4, 3, 2, kPlantVolumes, stattest::PlantedCourses(), true));
    GlmDocBlockDesign(doc);
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));

    MessageRecorder messages;
    std::ofstream(dir.File("short.col"), std::ios::binary) << std::string(4 * 23, '\0');
    EXPECT_FALSE(gy::LoadGLMColorFile(doc, dir.File("short.col")));
    EXPECT_TRUE(messages.Has("ERROR: The GLM colour file holds 92 bytes")) << messages.LastText();
    EXPECT_TRUE(doc.m_GLM.colorValues.empty());
    std::ofstream(dir.File("good.col"), std::ios::binary) << std::string(4 * 24, '\0');
    ASSERT_TRUE(gy::LoadGLMColorFile(doc, dir.File("good.col")));
    EXPECT_EQ(doc.m_GLM.colorValues.size(), 24u);

    ASSERT_TRUE(gy::SaveMapsAsVMP(doc, dir.File("glm.vmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("glm.vmp")));
    messages.Clear();
    EXPECT_FALSE(gy::SaveMapsAsVMP(doc, dir.File("no/such/folder/glm.vmp")));
    EXPECT_GT(messages.Count(), 0u);

    gy::ClearGLM(doc, true);
    EXPECT_EQ(doc.m_pGLMMaps, nullptr);
    EXPECT_EQ(doc.m_GLM.predictors, 0);
    EXPECT_EQ(doc.m_GLM.contrasts.nContrasts, 0);
    EXPECT_EQ(doc.m_GLM.colorValues.size(), 24u);  // the colour values stay
    EXPECT_FALSE(gy::ComputeGLMMaps(doc));
}
