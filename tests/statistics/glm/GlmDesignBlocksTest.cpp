// The design of a group held study by study (each study's rows keep only the
// columns they are not 0 in): its text, dropped columns and baseline, the
// model of its fit, the fit itself, the .glm file and the maps are those of
// the same design held whole, under every z-transformation and the AR(1)
// refit; its dependent predictors are those of the whole design; blocks that
// do not make a design are refused.
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmFile.h"
#include "statistics/glm/GlmFit.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/GlmMatrix.h"
#include "statistics/glm/MultiStudy.h"
#include "statistics/glm/MultiStudyFit.h"

#include "GlmFileFixture.h"
#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

// Four studies of 12, 9, 15 and 10 volumes, three predictors each; the first
// two studies are subject S1's. With `odd` values the designs hold -0, a
// not-a-number and values of more digits. Study 2 has no events (all its
// predictors 0: its columns are dropped when they are its own, and its rows
// form a group of their own when they share its subject's columns);
// predictor C of study 3 (subject S2's only study) is all 0 as well.
struct BlocksGroup {
    std::vector<std::string> files = {"S1_a.vtc", "S1_b.vtc", "S2_a.vtc", "S3_a.vtc"};
    std::vector<int> points = {12, 9, 15, 10};
    std::vector<gy::RtcFile> rtcs;

    explicit BlocksGroup(bool odd)
    {
        for (std::size_t s = 0; s < points.size(); ++s) {
            gy::RtcFile f;
            f.version = 2;
            f.nCount = 3;
            f.nTimePoints = points[s];
            f.names = {"A", "B", "C"};
            for (int i = 0; i < 3; ++i) {
                std::vector<float> c(static_cast<std::size_t>(points[s]));
                for (int t = 0; t < points[s]; ++t) {
                    float v = static_cast<float>(((t + 2 * i + static_cast<int>(s)) / 3) % 2);
                    if (i == 2)
                        v = s == 2 ? 0.0f : static_cast<float>(std::sin(0.7 * t + static_cast<double>(s))) * 0.5f;
                    if (odd && t == 1 && i == 0)
                        v = -0.0f;
                    if (odd && t == 4 && i == 1)
                        v = s == 3 ? std::numeric_limits<float>::quiet_NaN() : -12.0625f;
                    // Study 2 (subject S1's second run) had no events.
                    if (s == 1)
                        v = 0.0f;
                    c[static_cast<std::size_t>(t)] = v;
                }
                f.curves.push_back(std::move(c));
            }
            rtcs.push_back(std::move(f));
        }
    }

    int Rows() const { return 46; }

    gy::MultiStudyDesign Design(int separation) const
    {
        gy::MultiStudyDesign d;
        std::string message;
        EXPECT_TRUE(gy::BuildMultiStudyDesignMatrix(separation, files, points, rtcs, d, message)) << message;
        return d;
    }

    // The same design written out whole, value by value, from the table of
    // its columns: the predictors of study s (shared, by study, or by
    // subject) and its constant.
    gy::GlmDesignMatrix Whole(int separation) const
    {
        const int S = 4, P = 3, G = 3;
        const int subject[] = {0, 0, 1, 2};
        gy::GlmDesignMatrix x;
        x.rows = Rows();
        x.cols = separation == 0 ? P + S : separation == 1 ? (P + 1) * S : P * G + S;
        x.values.assign(static_cast<std::size_t>(x.rows) * x.cols, 0.0f);
        int row = 0;
        for (int s = 0; s < S; ++s) {
            const int first = separation == 0 ? 0 : separation == 1 ? s * P : subject[s] * P;
            const int confound = (separation == 0 ? P : separation == 1 ? P * S : P * G) + s;
            for (int t = 0; t < points[static_cast<std::size_t>(s)]; ++t, ++row) {
                float* r = x.values.data() + static_cast<std::size_t>(row) * x.cols;
                for (int i = 0; i < P; ++i)
                    r[first + i] = rtcs[static_cast<std::size_t>(s)].curves[static_cast<std::size_t>(i)]
                                       [static_cast<std::size_t>(t)];
                r[confound] = 1.0f;
            }
        }
        return x;
    }
};

// "DesignMatrix.txt" as the format says: every value "%8.6f ", a line a row.
std::string ExpectedDesignText(const gy::GlmDesignMatrix& whole)
{
    std::string text;
    char value[64];
    for (int t = 0; t < whole.rows; ++t) {
        for (int j = 0; j < whole.cols; ++j) {
            std::snprintf(value, sizeof value, "%8.6f ", static_cast<double>(whole.values[static_cast<std::size_t>(t) * whole.cols + j]));
            text += value;
        }
        text += '\n';
    }
    return text;
}

// Bitwise equality, so that not-a-numbers and -0 count.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Voxel courses of the group: study level, a response on predictor A and
// noise; `voxels` of them, time fastest.
std::vector<std::uint16_t> BlocksCourses(const gy::GlmDesignMatrix& whole, const std::vector<int>& points, int voxels)
{
    std::vector<std::uint16_t> courses;
    std::uint32_t h = 12345;
    for (int v = 0; v < voxels; ++v) {
        int row = 0;
        for (std::size_t s = 0; s < points.size(); ++s)
            for (int t = 0; t < points[s]; ++t, ++row) {
                h = h * 1664525u + 1013904223u;
                const double a = whole.values[static_cast<std::size_t>(row) * whole.cols];
                courses.push_back(static_cast<std::uint16_t>(700 + 40 * s + (v % 3) * 25 * a + (h >> 24) % 31));
            }
    }
    return courses;
}

}  // namespace

TEST(GlmDesignBlocks, HeldByStudyGivesTheTextDropsAndBaselineOfTheWholeDesign)
{
    const auto dir = gytest::TempPath("gy_design_blocks");
    std::filesystem::create_directories(dir);
    for (const bool odd : {false, true}) {
        const BlocksGroup group(odd);
        for (int separation = 0; separation <= 2; ++separation) {
            SCOPED_TRACE("odd " + std::to_string(odd) + " separation " + std::to_string(separation));
            gy::GlmDesignMatrix held = group.Design(separation).x;
            gy::GlmDesignMatrix whole = group.Whole(separation);
            ASSERT_TRUE(held.Blocked());
            ASSERT_EQ(held.cols, whole.cols);
            EXPECT_TRUE(SameBits(held.Dense().values, whole.values));

            const std::string text = ExpectedDesignText(whole);
            EXPECT_EQ(gy::FormatDesignMatrixText(held), text);
            const std::string path = (dir / "DesignMatrix.txt").string();
            std::string message;
            ASSERT_TRUE(gy::WriteDesignMatrixText(path, held, message)) << message;
            EXPECT_EQ(glmtest::ReadGlmTestBytes(path), text);

            for (const float maxValue : {0.1f, 0.6f}) {
                const gy::MultiStudyBaseline a = gy::CountMultiStudyBaseline(held, group.points, 4, maxValue);
                const gy::MultiStudyBaseline b = gy::CountMultiStudyBaseline(whole, group.points, 4, maxValue);
                EXPECT_EQ(a.flags, b.flags);
                EXPECT_EQ(a.total, b.total);
                EXPECT_EQ(a.minimumPerStudy, b.minimumPerStudy);
            }

            gy::GlmDesignState heldDrops, wholeDrops;
            gy::DropZeroPredictors(held, heldDrops);
            gy::DropZeroPredictors(whole, wholeDrops);
            EXPECT_EQ(heldDrops.droppedColumns, wholeDrops.droppedColumns);
            EXPECT_EQ(heldDrops.droppedColumns.empty(), separation == 0);
            ASSERT_EQ(held.cols, whole.cols);
            EXPECT_TRUE(held.Holds());
            EXPECT_TRUE(SameBits(held.Dense().values, whole.values));
            EXPECT_EQ(gy::FormatDesignMatrixText(held), ExpectedDesignText(whole));
        }
    }
    // A file that can not be made is refused with a message.
    std::string message;
    EXPECT_FALSE(gy::WriteDesignMatrixText((dir / "no folder" / "DesignMatrix.txt").string(),
                                           BlocksGroup(false).Design(1).x, message));
    EXPECT_NE(message.find("no folder"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(GlmDesignBlocks, ModelFitFileAndMapsAreThoseOfTheWholeDesign)
{
    const BlocksGroup group(false);
    const auto dir = gytest::TempPath("gy_design_blocks_glm");
    std::filesystem::create_directories(dir);
    // 4 x 2 x 3 voxels: the box of the GLM file fixture.
    constexpr int kVoxels = 24;
    for (int separation = 0; separation <= 2; ++separation) {
        SCOPED_TRACE("separation " + std::to_string(separation));
        const gy::MultiStudyDesign design = group.Design(separation);
        gy::GlmDesignMatrix held = design.x;
        gy::GlmDesignMatrix whole = group.Whole(separation);
        gy::GlmDesignState dropped;
        gy::DropZeroPredictors(held, dropped);
        gy::DropZeroPredictors(whole, dropped);

        // The model: the same columns, groups, cross-products and inverses.
        gy::MultiStudyFitModel a, b;
        ASSERT_TRUE(gy::MakeMultiStudyFitModel(held, group.points, a).ok);
        ASSERT_TRUE(gy::MakeMultiStudyFitModel(whole, group.points, b).ok);
        EXPECT_EQ(a.column, b.column);
        ASSERT_EQ(a.groups.size(), b.groups.size());
        for (std::size_t k = 0; k < a.groups.size(); ++k) {
            EXPECT_EQ(a.groups[k].g, b.groups[k].g);
            EXPECT_EQ(a.groups[k].c, b.groups[k].c);
        }
        EXPECT_EQ(a.xsum, b.xsum);
        EXPECT_EQ(a.Inverse(), b.Inverse());

        // The fit of both models: plain, without the z-transformation, with
        // the z-transformation of the baseline only, and refitted with the
        // AR(1) correction.
        struct FitCase {
            const char* name;
            int z;
            bool ar1;
        };
        const std::vector<std::uint16_t> courses = BlocksCourses(whole, group.points, kVoxels);
        const gy::MultiStudyCourses source = gy::MultiStudyCourses::Interleaved(courses.data(), group.points);
        std::vector<float> stackA, stackB;
        for (const FitCase& f : {FitCase{"z off", 0, false}, FitCase{"z of the baseline", 2, false},
                                 FitCase{"AR(1)", 1, true}, FitCase{"z", 1, false}}) {
            SCOPED_TRACE(f.name);
            gy::MultiStudyFitSettings settings;
            settings.studyTimePoints = group.points;
            settings.zTransformation = f.z;
            if (f.z == 2)
                settings.baseline = gy::CountMultiStudyBaseline(whole, group.points, 4, 0.6f).flags;
            settings.threshold = 100.0f;
            settings.estimateAR1 = settings.serialCorrection = f.ar1;
            gy::MultiStudyAr1Model ar1A, ar1B;
            if (f.ar1) {
                ASSERT_TRUE(gy::MakeMultiStudyAr1Model(a, ar1A).ok);
                ASSERT_TRUE(gy::MakeMultiStudyAr1Model(b, ar1B).ok);
            }
            const std::size_t maps = static_cast<std::size_t>(2 * a.n + (f.ar1 ? 4 : 3));
            stackA.assign(maps * kVoxels, 0.0f);
            stackB.assign(maps * kVoxels, 0.0f);
            EXPECT_EQ(gy::FitMultiStudyCourses(a, f.ar1 ? &ar1A : nullptr, settings, source, kVoxels, nullptr,
                                               {stackA.data(), kVoxels}, 0)
                          .fitted,
                      kVoxels);
            gy::FitMultiStudyCourses(b, f.ar1 ? &ar1B : nullptr, settings, source, kVoxels, nullptr,
                                     {stackB.data(), kVoxels}, 0);
            EXPECT_TRUE(SameBits(stackA, stackB));
        }

        // The GLM file: the same bytes.
        gy::GlmFileContent heldFile = glmtest::MakeGlmFileContent(gy::GlmKindVTC, 2, false);
        gy::GlmFileContent wholeFile = heldFile;
        gy::StoreSingleStudyGlm(heldFile.glm, held, a.Inverse(), {}, kVoxels);
        gy::StoreSingleStudyGlm(wholeFile.glm, whole, b.Inverse(), {}, kVoxels);
        for (gy::GlmFileContent* c : {&heldFile, &wholeFile}) {
            c->glm.studies = 4;
            c->glm.separation = separation;
            c->glm.zTransformation = 1;
            c->glm.studyTimePoints.assign(group.points.begin(), group.points.end());
            c->glm.studyFiles = group.files;
            c->glm.studyDesignFiles.assign(4, "design.rtc");
        }
        ASSERT_FALSE(heldFile.glm.designBlocks.empty());
        ASSERT_TRUE(wholeFile.glm.designBlocks.empty());
        std::string message;
        ASSERT_TRUE(gy::WriteGlmFile((dir / "held.glm").string(), heldFile, stackA.data(), message)) << message;
        ASSERT_TRUE(gy::WriteGlmFile((dir / "whole.glm").string(), wholeFile, stackB.data(), message)) << message;
        const std::string bytes = glmtest::ReadGlmTestBytes((dir / "whole.glm").string());
        EXPECT_EQ(glmtest::ReadGlmTestBytes((dir / "held.glm").string()), bytes);
        std::string heldHeader, wholeHeader;
        ASSERT_TRUE(gy::FormatGlmFileHeader(heldFile, heldHeader, message));
        ASSERT_TRUE(gy::FormatGlmFileHeader(wholeFile, wholeHeader, message));
        EXPECT_EQ(heldHeader, wholeHeader);

        // The maps: the t map of the contrast of every first predictor, the
        // F map of its explained sum of squares and the two-set map of
        // A against B; the reduced models of a design held by study are
        // summed study by study, so their maps agree to rounding.
        struct MapCase {
            const char* name;
            bool linear;
            bool twoSet;
            int b;
        };
        for (const MapCase& m : {MapCase{"t", true, false, 0}, MapCase{"F", false, false, 0},
                                 MapCase{"two-set", false, true, -1}}) {
            SCOPED_TRACE(m.name);
            std::vector<float> values[2];
            int i = 0;
            for (gy::GlmState* g : {&heldFile.glm, &wholeFile.glm}) {
                gy::ClearContrasts(g->contrasts);
                gy::AddContrast(g->contrasts, a.n, a.n - 4);
                gy::SetContrastValue(g->contrasts, 0, 0, 1);
                if (separation == 2)
                    gy::SetContrastValue(g->contrasts, 0, 3, 1);
                gy::SetContrastValue(g->contrasts, 0, 1, m.b);
                g->overlay.contrastAsLinearFunction = m.linear;
                g->overlay.twoSetContribution = m.twoSet;
                g->overlay.positiveBetas = g->overlay.negativeBetas = true;
                gy::GlmMapResult r;
                ASSERT_TRUE(gy::ComputeGlmMapValues(*g, i == 0 ? stackA.data() : stackB.data(), r, message)) << message;
                values[i++] = std::move(r.values);
            }
            ASSERT_EQ(values[0].size(), values[1].size());
            int shown = 0;
            for (std::size_t v = 0; v < values[0].size(); ++v) {
                if (m.linear) {
                    EXPECT_EQ(values[0][v], values[1][v]) << v;
                } else {
                    EXPECT_NEAR(values[0][v], values[1][v], 1e-5 * (1.0 + std::fabs(values[1][v]))) << v;
                }
                shown += values[1][v] != 0.0f;
            }
            EXPECT_GT(shown, kVoxels / 2);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(GlmDesignBlocks, DesignInDoubleIsThatOfTheWholeDesign)
{
    // Three studies of 2, 3 and 2 rows over 5 columns. Column 4 is each
    // case's probe: a value throughout, 0 where a study lacks it, or values
    // that differ.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> cols;
        std::vector<std::vector<float>> values;
    };
    const Case cases[] = {
        {"ones in every study", {{0, 4}, {1, 4}, {2, 4}}, {{1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1}}},
        {"zeros where present, absent elsewhere", {{0, 4}, {1}, {2}}, {{1, 0, 1, -0.0f}, {1, 1, 1}, {1, 1}}},
        {"ones, absent from a study", {{0, 4}, {1}, {2, 4}}, {{1, 1, 1, 1}, {1, 1, 1}, {1, 1, 1, 1}}},
        {"differing values", {{0, 4}, {1, 4}, {2, 4}}, {{1, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0.5f, 1, 0.25f}, {1, 0.5f, 1, 0.5f}}},
        {"first row 0, later a value", {{0, 4}, {1, 4}, {2}}, {{1, 0, 1, 0}, {1, 0, 1, 2, 1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gy::GlmState held;
        held.predictors = 5;
        held.timePoints = 7;
        const int rows[] = {2, 3, 2};
        int row = 0;
        for (std::size_t s = 0; s < 3; ++s) {
            held.designBlocks.push_back({row, rows[s], c.cols[s], c.values[s]});
            row += rows[s];
        }
        ASSERT_TRUE(gy::GlmDesignHeld(held));
        gy::GlmState whole = held;
        whole.designBlocks.clear();
        whole.design.resize(35);
        for (int t = 0; t < 7; ++t)
            gy::GlmDesignRow(held, t, whole.design.data() + 5 * t);
        EXPECT_EQ(gy::GlmDesignInDouble(held), gy::GlmDesignInDouble(whole));
    }
}

TEST(GlmDesignBlocks, BlocksThatDoNotMakeTheDesignAreRefused)
{
    // A state of two studies of 3 rows over 4 columns, then one fault each.
    const auto good = [] {
        std::vector<gy::GlmDesignBlock> b(2);
        b[0] = {0, 3, {0, 2}, {1, 1, 0, 1, 1, 1}};
        b[1] = {3, 3, {1, 3}, {1, 1, 1, 1, 0, 1}};
        return b;
    };
    struct Case {
        const char* name;
        void (*spoil)(std::vector<gy::GlmDesignBlock>&);
    };
    const Case cases[] = {
        {"as made", [](std::vector<gy::GlmDesignBlock>&) {}},
        {"a gap between the studies", [](std::vector<gy::GlmDesignBlock>& b) { b[1].row = 4; }},
        {"studies that overlap", [](std::vector<gy::GlmDesignBlock>& b) { b[1].row = 2; }},
        {"rows beyond the design", [](std::vector<gy::GlmDesignBlock>& b) { b[1].rows = 4; b[1].values.resize(8); }},
        {"rows short of the design", [](std::vector<gy::GlmDesignBlock>& b) { b[1].rows = 2; b[1].values.resize(4); }},
        {"a column beyond the design", [](std::vector<gy::GlmDesignBlock>& b) { b[1].cols[1] = 4; }},
        {"a negative column", [](std::vector<gy::GlmDesignBlock>& b) { b[0].cols[0] = -1; }},
        {"columns out of order", [](std::vector<gy::GlmDesignBlock>& b) { std::swap(b[0].cols[0], b[0].cols[1]); }},
        {"a column twice", [](std::vector<gy::GlmDesignBlock>& b) { b[0].cols[1] = 0; }},
        {"values short", [](std::vector<gy::GlmDesignBlock>& b) { b[0].values.pop_back(); }},
        {"a negative row count", [](std::vector<gy::GlmDesignBlock>& b) { b[0].rows = -3; }},
    };
    const auto dir = gytest::TempPath("gy_design_blocks_bad");
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fits = std::string(c.name) == "as made";
        gy::GlmFileContent content = glmtest::MakeGlmFileContent(gy::GlmKindVTC, 2, false, 4, 6);
        content.glm.design.clear();
        content.glm.designBlocks = good();
        c.spoil(content.glm.designBlocks);
        EXPECT_EQ(gy::GlmDesignHeld(content.glm), fits);

        const std::vector<float> stack = glmtest::MakeGlmFileStack(content);
        const std::string path = (dir / "blocks.glm").string();
        std::filesystem::remove(path);
        std::string message;
        EXPECT_EQ(gy::WriteGlmFile(path, content, stack.data(), message), fits) << message;
        EXPECT_EQ(std::filesystem::exists(path), fits);
        if (!fits) {
            EXPECT_EQ(message, "ERROR: The GLM's lists are shorter than its counts; nothing was written.");
        }

        gy::GlmMapResult r;
        message.clear();
        const bool mapped = gy::ComputeGlmMapValues(content.glm, stack.data(), r, message);
        EXPECT_EQ(mapped, fits) << message;
        if (!fits) {
            EXPECT_EQ(message, "ERROR: The document holds no fitted GLM to make a map from.");
        }

        gy::GlmDesignMatrix x;
        x.rows = 6;
        x.cols = 4;
        x.blocks = content.glm.designBlocks;
        gy::MultiStudyFitModel model;
        EXPECT_EQ(x.Holds(), fits);
        if (!fits) {
            EXPECT_FALSE(gy::MakeMultiStudyFitModel(x, {3, 3}, model).ok);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(GlmDesignBlocks, DependentPredictorsAreFoundAsInTheWholeDesign)
{
    // Two studies of 3 rows over 4 columns; the predictors that depend on
    // one another as worked out by hand, and as the whole design gives them.
    struct Case {
        const char* name;
        std::vector<gy::GlmDesignBlock> blocks;
        std::vector<int> dependent;
    };
    const Case cases[] = {
        {"independent", {{0, 3, {0, 2}, {1, 1, 0, 1, 1, 1}}, {3, 3, {1, 3}, {1, 1, 1, 1, 0, 1}}}, {}},
        {"a study's predictor equal to its constant",
         {{0, 3, {0, 2}, {1, 1, 1, 1, 1, 1}}, {3, 3, {1, 3}, {1, 1, 1, 1, 0, 1}}},
         {0, 2}},
        // Column 0 is in both studies (one group): it is the sum of the two
        // constants, 2 and 3; column 1 takes no part.
        {"a shared predictor that sums the constants",
         {{0, 3, {0, 1, 2}, {1, 1, 1, 1, 0, 1, 1, 1, 1}}, {3, 3, {0, 1, 3}, {1, 0, 1, 1, 1, 1, 1, 0, 1}}},
         {0, 2, 3}},
        {"a column in no study", {{0, 3, {0, 2}, {1, 1, 0, 1, 1, 1}}, {3, 3, {3}, {1, 1, 1}}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gy::GlmFileContent content = glmtest::MakeGlmFileContent(gy::GlmKindVTC, 2, false, 4, 6);
        content.glm.design.clear();
        content.glm.designBlocks = c.blocks;
        ASSERT_TRUE(gy::GlmDesignHeld(content.glm));
        EXPECT_EQ(gy::GlmDependentColumns(gy::GlmDesignInDouble(content.glm)), c.dependent);
        EXPECT_EQ(gy::GlmDependentColumns(content.glm), c.dependent);

        const std::vector<float> stack = glmtest::MakeGlmFileStack(content);
        gy::GlmMapResult r;
        std::string message;
        const bool mapped = gy::ComputeGlmMapValues(content.glm, stack.data(), r, message);
        EXPECT_EQ(mapped, c.dependent.empty()) << message;
        if (!c.dependent.empty()) {
            EXPECT_EQ(message, gy::GlmDependentColumnsMessage(c.dependent, content.glm.predictorNames,
                                                              "no map is made from this GLM"));
        }
    }
}
