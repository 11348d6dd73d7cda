// Editing a contrast by its rows: the click cycle, typed values, balancing
// the two sets, the two-set check, tables of another GLM, and the texts of
// the overlay options dialog.
#include "statistics/glm/ContrastEditing.h"

#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/OverlayGlmValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// One contrast over n predictors with the given values.
gy::ContrastTable MakeEditTable(const std::vector<int>& values)
{
    gy::ContrastTable t;
    gy::AddContrast(t, static_cast<int>(values.size()), static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        gy::SetContrastValue(t, 0, static_cast<int>(i), values[i]);
    return t;
}

std::vector<int> EditValues(const gy::ContrastTable& t)
{
    std::vector<int> v;
    for (int i = 0; i < t.nValues; ++i)
        v.push_back(gy::ContrastValue(t, 0, i));
    return v;
}

}  // namespace

TEST(ContrastEditing, ClicksCycleOneMinusOneZero)
{
    // Why: three clicks on a row's box give plus, minus, empty in turn.
    int v = 0;
    std::vector<int> seen, states;
    for (int i = 0; i < 3; ++i) {
        v = gy::CycledContrastValue(v);
        seen.push_back(v);
        states.push_back(gy::ContrastStateImage(v));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 0}));
    EXPECT_EQ(states, (std::vector<int>{2, 3, 1}));
    // A typed 3 shows plus and a click then makes it -1.
    EXPECT_EQ(gy::ContrastStateImage(3), 2);
    EXPECT_EQ(gy::CycledContrastValue(3), -1);
    EXPECT_EQ(gy::CycledContrastValue(-4), 0);
}

TEST(ContrastEditing, TypedValuesAreKeptExactlyOrRefused)
{
    // Why: a Shift-click weight is the whole number typed, or refused with a
    // message: never a fraction or a text cut to another test's weight.
    const struct {
        const char* text;
        bool kept;
        int value;
        const char* message;  // the start of the refusal
    } cases[] = {
        {"3", true, 3, ""},
        {" -2 ", true, -2, ""},
        {"+7", true, 7, ""},
        {"2.0", true, 2, ""},
        {"-1e1", true, -10, ""},
        {"0.5", false, 0, "ERROR: A contrast weight is a whole number, and 0.5 is not"},
        {"-0.5", false, 0, "ERROR: A contrast weight is a whole number, and -0.5 is not"},
        {"1.5", false, 0, "ERROR: A contrast weight is a whole number, and 1.5 is not"},
        {"abc", false, 0, "ERROR: \"abc\" is not a contrast weight"},
        {"", false, 0, "ERROR: \"\" is not a contrast weight"},
        {"12abc", false, 0, "ERROR: \"12abc\" is not a contrast weight"},
        {"4,5", false, 0, "ERROR: \"4,5\" is not a contrast weight"},
        {"+-3", false, 0, "ERROR: \"+-3\" is not a contrast weight"},
        {"nan", false, 0, "ERROR: \"nan\" is not a contrast weight"},
        {"99999999999", false, 0, "ERROR: The contrast weight 99999999999 is too large"},
    };
    for (const auto& c : cases) {
        int value = 12345;
        std::string message;
        EXPECT_EQ(gy::ParseContrastValueText(c.text, value, message), c.kept) << c.text;
        EXPECT_EQ(value, c.kept ? c.value : 12345) << c.text;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.text << ": " << message;
    }
}

TEST(ContrastEditing, BalanceEqualisesTheTwoSets)
{
    // Why: "Balance +/-" makes the positive and the negative weights sum to
    // the same magnitude with the smallest integers.
    const struct {
        std::vector<int> in;
        int listed;
        std::vector<int> out;
        bool changed;
        const char* text;
    } cases[] = {
        {{1, 1, -1}, 3, {1, 1, -2}, true, "  1  1 -2"},
        {{1, -3}, 2, {1, -1}, true, "  1 -1"},
        {{2, 2, -2}, 3, {1, 1, -2}, true, "  1  1 -2"},
        {{3, -1, -1}, 3, {2, -1, -1}, true, "  2 -1 -1"},
        {{1, 1, -1, 5}, 3, {1, 1, -2, 5}, true, "  1  1 -2"},  // the unlisted confound stays
        {{1, 1}, 2, {1, 1}, false, nullptr},                    // no minus
        {{1, -1}, 2, {1, -1}, false, nullptr},                  // P = N
        {{0, -1}, 2, {0, -1}, false, nullptr},                  // no plus
        {{INT_MAX, -2}, 2, {INT_MAX, -2}, false, nullptr},      // a product beyond int
    };
    for (const auto& c : cases) {
        gy::ContrastTable t = MakeEditTable(c.in);
        EXPECT_EQ(gy::BalanceContrast(t, 0, c.listed), c.changed);
        EXPECT_EQ(EditValues(t), c.out);
        if (c.text) {
            EXPECT_EQ(t.names[0], c.text);
        }
    }
}

TEST(ContrastEditing, FillClearAndTheTwoSetCheck)
{
    // Why: fill sets 1 for the non-confounds only; two-set coding needs a
    // plus and a minus among the listed rows.
    gy::ContrastTable t = MakeEditTable({0, -1, 0, 0});
    gy::FillContrast(t, 0, 4, 3, 3);
    EXPECT_EQ(EditValues(t), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(t.names[0], "  1  1  1");
    EXPECT_FALSE(gy::ContrastHasBothSets(t, 0, 3));
    gy::SetContrastValue(t, 0, 1, -1);
    EXPECT_TRUE(gy::ContrastHasBothSets(t, 0, 3));
    gy::SetContrastValue(t, 0, 1, 0);
    gy::SetContrastValue(t, 0, 3, -1);  // a minus on a row not listed
    EXPECT_FALSE(gy::ContrastHasBothSets(t, 0, 3));
    EXPECT_FALSE(gy::ContrastHasBothSets(t, -1, 3));
    gy::ClearContrastValues(t, 0, 4, 3);
    EXPECT_EQ(EditValues(t), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(t.names[0], "  0  0  0");
}

TEST(ContrastEditing, TableOfAnotherGLMIsDropped)
{
    // Why: contrasts over another predictor count belong to another GLM.
    gy::ContrastTable t = MakeEditTable({1, 0, -1});
    EXPECT_FALSE(gy::DropContrastsOfOtherGLM(t, 3));
    EXPECT_EQ(t.nContrasts, 1);
    EXPECT_TRUE(gy::DropContrastsOfOtherGLM(t, 4));
    EXPECT_EQ(t.nContrasts, 0);
    EXPECT_TRUE(t.values.empty());
}

TEST(OverlayGlmOptions, TextsFromTheGLM)
{
    // Why: the options dialog shows the AR(1) means, the mask and the voxel
    // count as the GLM holds them, "n/a" where there is none.
    gy::GlmState glm;
    glm.predictors = 4;
    glm.studies = 1;
    gy::OverlayGlmValues v;
    v.showSignificance = 1.0f;
    v.linearFunction = false;
    gy::OverlayGlmOptionsValues o = gy::MakeOverlayGlmOptions(v, glm, false, "mask.msk");
    EXPECT_EQ(o.serialCorrected, "no");
    EXPECT_EQ(o.meanAR1After, "n/a");
    EXPECT_EQ(o.meanAR1Before, "n/a");
    EXPECT_EQ(o.cortexBased, "no");
    EXPECT_EQ(o.maskFile, "");
    EXPECT_EQ(o.bonferroniVoxels, "n/a");
    EXPECT_TRUE(o.significance);
    EXPECT_FALSE(o.relativeContribution);
    EXPECT_TRUE(o.contribution);
    glm.serialCorrection = true;
    glm.meanAR1Before = 0.31234f;
    glm.meanAR1After = -0.05f;
    glm.fittedVoxels = 1234;
    o = gy::MakeOverlayGlmOptions(v, glm, true, "mask.msk");
    EXPECT_EQ(o.serialCorrected, "yes");
    EXPECT_EQ(o.meanAR1Before, "0.3123");
    EXPECT_EQ(o.meanAR1After, "-0.0500");
    EXPECT_EQ(o.maskFile, "mask.msk");
    EXPECT_EQ(o.bonferroniVoxels, "1234");
    // Taking the options over: the confound flag reports its change.
    o.showConfounds = true;
    o.significance = false;
    o.extremeValuesThreshold = 0.5f;
    EXPECT_TRUE(gy::TakeOverlayGlmOptions(o, v));
    EXPECT_TRUE(v.showConfounds);
    EXPECT_EQ(v.showSignificance, 0.0f);
    EXPECT_EQ(v.extremeValuesThreshold, 0.5f);
    EXPECT_FALSE(gy::TakeOverlayGlmOptions(o, v));
    EXPECT_EQ(gy::ListedPredictorCount(glm, false), 3);
    EXPECT_EQ(gy::ListedPredictorCount(glm, true), 4);
    EXPECT_EQ(gy::OverlayGlmTitle(""), " Overlay GLM Contrasts and Contribution Maps");
    EXPECT_EQ(gy::OverlayGlmTitle("a.glm"), " Overlay GLM Contrasts and Contribution Maps - a.glm");
}
