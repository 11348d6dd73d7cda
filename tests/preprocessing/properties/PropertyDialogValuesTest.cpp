// The checks of the property dialogs' values: every refused field names its
// control, and the values that the dialogs start with pass.
#include "preprocessing/properties/PropertyDialogValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Checks plain value structures without opening a dialog. A set of values known to pass is copied,
// one field is spoiled, and the check must answer with the number of the control that holds the
// field. Conversions between values and what the dialogs show are tested with worked numbers.
gy::EditFMRValues GoodFMRValues()
{
    gy::EditFMRValues v;
    v.m_nTR = 2000;
    v.m_nInterSliceTime = 80;
    v.m_fInplaneX = 3.5f;
    v.m_fInplaneY = 3.5f;
    v.m_fSliceThickness = 4.0f;
    v.m_fSliceGap = 0.0f;
    return v;
}

TEST(PropertyDialogValues, FMRFieldsThatAreNotPositiveAreRefusedInTheirField)
{
    struct Case {
        std::function<void(gy::EditFMRValues&)> change;
        int control;
    };
    // NaN compares false with every number, so a check written as "refuse if x <= 0" would let it
    // through; it must be refused like 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {[](gy::EditFMRValues& v) { v.m_nTR = 0; }, 2485},
        {[](gy::EditFMRValues& v) { v.m_nTR = -2000; }, 2485},
        {[](gy::EditFMRValues& v) { v.m_nInterSliceTime = 0; }, 2438},
        {[](gy::EditFMRValues& v) { v.m_fInplaneX = 0.0f; }, 2598},
        {[nan](gy::EditFMRValues& v) { v.m_fInplaneY = nan; }, 2599},
        {[](gy::EditFMRValues& v) { v.m_fSliceThickness = -1.0f; }, 2600},
        {[](gy::EditFMRValues& v) { v.m_fSliceGap = -0.5f; }, 2435},
        {[](gy::EditFMRValues& v) { v.m_nSegmentSize = 0; }, 1332},
        {[](gy::EditFMRValues& v) { v.m_nSegmentOffset = -1; }, 1862},
    };
    EXPECT_TRUE(gy::CheckEditFMRValues(GoodFMRValues()).Ok());
    for (const Case& c : cases) {
        // Every case starts from a fresh good copy, so the reported control can only come from the
        // one changed field.
        gy::EditFMRValues v = GoodFMRValues();
        c.change(v);
        const gy::FieldProblem p = gy::CheckEditFMRValues(v);
        EXPECT_EQ(p.control, c.control);
        EXPECT_FALSE(p.message.empty());
    }
    // The time check looks at the time fields only, the voxel check at the voxel fields.
    gy::EditFMRValues v = GoodFMRValues();
    // One bad voxel field tells the two partial checks apart: the time check passes and the voxel
    // check names the field.
    v.m_fInplaneX = 0.0f;
    EXPECT_TRUE(gy::CheckEditFMRTime(v).Ok());
    EXPECT_EQ(gy::CheckEditFMRVoxel(v).control, 2598);
}

TEST(PropertyDialogValues, AngleAndFieldsOfView)
{
    gy::EditFMRValues v = GoodFMRValues();
    // A text other than the three angles gives 0, as does an empty one. Only the first pair is
    // spelled out, as it gives the list its element type.
    for (const auto& [text, angle] : {std::pair{"90", 90}, {"180", 180}, {"270", 270}, {"45", 0}, {"", 0}}) {
        v.m_strAngle = text;
        EXPECT_EQ(gy::EditFMRAngle(v), angle) << text;
    }
    int fovX = 0, fovY = 0;
    // Without a verified voxel size the fields of view are 200 whatever the in-plane sizes say; 64
    // x 3.5 would have given 224.
    v.m_bVoxelVerified = 0;
    gy::EditFMRFieldsOfView(v, 64, 80, fovX, fovY);
    EXPECT_EQ(fovX, 200);
    EXPECT_EQ(fovY, 200);
    v.m_bVoxelVerified = 1;
    v.m_fInplaneX = 3.125f;  // 64 x 3.125 = 200
    v.m_fInplaneY = 2.99f;   // 80 x 2.99 = 239.2
    gy::EditFMRFieldsOfView(v, 64, 80, fovX, fovY);
    EXPECT_EQ(fovX, 200);
    // The result is a whole number, so the .2 of 239.2 is lost.
    EXPECT_EQ(fovY, 239);
}

TEST(PropertyDialogValues, VTCTextBoxRowsAndChecks)
{
    EXPECT_EQ(gy::TalairachBoxText(true), "TAL space:  YES");
    EXPECT_EQ(gy::TalairachBoxText(false), "TAL space:  NO");
    gy::EditVTCInfosValues v;
    // The arguments are start and end for x, y and z, with exclusive ends. Row X takes z (59 to
    // 197 - 1 = 196), row Y takes x and row Z takes y.
    gy::SetEditVTCBox(v, 57, 231, 52, 172, 59, 197);
    EXPECT_EQ(v.m_nBoxXFrom, 59);
    EXPECT_EQ(v.m_nBoxXTo, 196);
    EXPECT_EQ(v.m_nBoxYFrom, 57);
    EXPECT_EQ(v.m_nBoxYTo, 230);
    EXPECT_EQ(v.m_nBoxZFrom, 52);
    EXPECT_EQ(v.m_nBoxZTo, 171);

    // The box does not matter to this check; with a repetition time set, the defaults of the
    // remaining fields pass.
    v.m_fTR = 2000.0f;
    EXPECT_TRUE(gy::CheckEditVTCInfosValues(v).Ok());
    struct Case {
        std::function<void(gy::EditVTCInfosValues&)> change;
        int control;
    };
    // The shift of 70000 is positive and still refused, so that field has an upper limit too;
    // 70000 does not fit in 16 bits.
    const Case cases[] = {
        {[](gy::EditVTCInfosValues& w) { w.m_fTR = 0.0f; }, 2154},
        {[](gy::EditVTCInfosValues& w) { w.m_fHRFDelta = -1.0f; }, 2153},
        {[](gy::EditVTCInfosValues& w) { w.m_fHRFTau = 0.0f; }, 2152},
        {[](gy::EditVTCInfosValues& w) { w.m_nHRFShift = 70000; }, 2155},
        {[](gy::EditVTCInfosValues& w) { w.m_nSegmentSize = 0; }, 2156},
        {[](gy::EditVTCInfosValues& w) { w.m_nSegmentOffset = -3; }, 2157},
    };
    for (const Case& c : cases) {
        gy::EditVTCInfosValues w = v;
        c.change(w);
        EXPECT_EQ(gy::CheckEditVTCInfosValues(w).control, c.control);
    }
}

TEST(PropertyDialogValues, TimeAsInnerLoopNeedsAtLeastOnePoint)
{
    // 1 is the smallest accepted count; 0 and negative numbers lie on the refused side.
    for (const auto& [count, ok] : {std::pair{1, true}, {5, true}, {0, false}, {-4, false}}) {
        gy::TimeAsInnerLoopValues v;
        v.m_nVolumes = count;
        EXPECT_EQ(gy::CheckTimeAsInnerLoopValues(v).Ok(), ok) << count;
    }
}

}  // namespace
