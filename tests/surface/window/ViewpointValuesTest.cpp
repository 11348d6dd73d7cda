// The rows, presets and edit rules of the Viewpoint Settings dialog.

#include "surface/window/ViewpointValues.h"

#include "app/core/Settings.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

namespace {

// The settings are shared by the whole process, so they are reset on both sides of each test; the
// model needs no reset, because gtest builds a new fixture object per test.
class ViewpointValuesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override { ResetSettingsToDefaults(); }
    SurfaceModel m_model;
};

TEST_F(ViewpointValuesTest, PresetsSetRotationAndDistance)
{
    // Pairs of rotation 0 and rotation 1 in degrees, indexed by preset in the same order as the
    // labels below.
    const float expected[6][2] = {{180, 0}, {180, 180}, {-90, 90}, {90, -90}, {-180, -90}, {-180, 90}};
    const char* labels[6] = {"Left", "Right", "Top", "Bottom", "Front", "Back"};
    for (int p = 0; p < kViewpointPresets; ++p) {
        // Non-zero values go in before each preset, so the zero checks below fail if a preset
        // leaves these components alone.
        m_model.m_afRotation[2] = 33.0f;
        m_model.m_afTranslation[0] = 7.0f;
        ApplyViewpointPreset(m_model, p);
        EXPECT_STREQ(kViewpointPresetTable[p].label, labels[p]);
        EXPECT_FLOAT_EQ(m_model.m_afRotation[0], expected[p][0]);
        EXPECT_FLOAT_EQ(m_model.m_afRotation[1], expected[p][1]);
        EXPECT_FLOAT_EQ(m_model.m_afRotation[2], 0.0f);
        EXPECT_FLOAT_EQ(m_model.m_afTranslation[0], 0.0f);
        EXPECT_FLOAT_EQ(m_model.m_afTranslation[2], -500.0f);
    }
    // "Front": the "x:" translation edit reads "   500".
    ApplyViewpointPreset(m_model, 4);
    EXPECT_EQ(ViewpointEditText(ViewpointShownValue(m_model, 0)), "   500");
}

TEST_F(ViewpointValuesTest, RowsShowTheirWindowValues)
{
    m_model.m_afTranslation[0] = 1;
    m_model.m_afTranslation[1] = 2;
    m_model.m_afTranslation[2] = -3;
    m_model.m_afRotation[0] = 4;
    m_model.m_afRotation[1] = 5;
    m_model.m_afRotation[2] = 6;
    // Row order is translation 2 negated, translations 0 and 1, then rotations 2, 0 and 1, so the
    // -3 stored above shows as 3.
    const float shown[6] = {3, 1, 2, 6, 4, 5};
    for (int row = 0; row < kViewpointRows; ++row) {
        EXPECT_FLOAT_EQ(ViewpointShownValue(m_model, row), shown[row]);
        // Each row writes only its own component, so the rows still to come keep their starting
        // values.
        SetViewpointShownValue(m_model, row, 10.0f * static_cast<float>(row + 1));
        EXPECT_FLOAT_EQ(ViewpointShownValue(m_model, row), 10.0f * static_cast<float>(row + 1));
    }
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[2], -10.0f);
    // Matches adding 0.5 and truncating toward zero: -44.2 gives -44, 45.2 gives 45.
    EXPECT_EQ(ViewpointSliderPosition(-44.7f), -44);
    EXPECT_EQ(ViewpointSliderPosition(44.7f), 45);
    // 3e10 does not fit a 32-bit int, so the position is capped.
    EXPECT_EQ(ViewpointSliderPosition(3e10f), 2000000000);
}

TEST_F(ViewpointValuesTest, EditTextRules)
{
    m_model.m_afRotation[0] = 12.0f;
    // Row 4 edits rotation 0; false means the text changed nothing.
    EXPECT_FALSE(ApplyViewpointEditText(m_model, 4, ""));
    EXPECT_FALSE(ApplyViewpointEditText(m_model, 4, "-"));
    EXPECT_FALSE(ApplyViewpointEditText(m_model, 4, "abc"));
    // A decimal comma is no number: neither 2 nor 2.5 is taken.
    EXPECT_FALSE(ApplyViewpointEditText(m_model, 4, "2,5"));
    EXPECT_FALSE(ApplyViewpointEditText(m_model, 4, "12"));  // the value it holds
    EXPECT_FLOAT_EQ(m_model.m_afRotation[0], 12.0f);
    EXPECT_TRUE(ApplyViewpointEditText(m_model, 4, "-4"));
    EXPECT_FLOAT_EQ(m_model.m_afRotation[0], -4.0f);
    // The "x:" edit is the negated distance; beyond its slider's range it is stored all the same.
    EXPECT_TRUE(ApplyViewpointEditText(m_model, 0, "2000"));
    EXPECT_FLOAT_EQ(m_model.m_afTranslation[2], -2000.0f);
}

}  // namespace
