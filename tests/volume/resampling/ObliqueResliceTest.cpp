// The reslicing branch of the volume display: slice offsets and slab samples,
// the unturned slice equal to the orthogonal plane, the whole resliced volume
// (equal to the input when unturned, equal to the Talairach transformation in
// Talairach space), the border rule, the coordinate tables, the series limit,
// and the projection of slice maps into the fourth quadrant and the volume.

#include "view2d/render/ViewDrawing.h"
#include "volume/resampling/ObliqueReslice.h"
#include "volume/resampling/SliceMapProjection.h"
#include "volume/talairach/TalairachTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using gy::VolumeView;

// Test volume with a smooth, position-dependent pattern. The sine terms add at most 1.5 in size,
// so the values stay between 110 - 90 = 20 and 110 + 90 = 200. The cast to a byte cannot wrap, and
// a resliced 0 can only come from the border rule, not from the data.
struct Volume {
    int a, b, c;
    std::vector<std::uint8_t> v;
    // The size is multiplied as std::size_t from the first factor on, so a large cube does not
    // overflow int.
    Volume(int x, int y, int z) : a(x), b(y), c(z), v(static_cast<std::size_t>(x) * y * z)
    {
        std::size_t i = 0;
        // The first index runs fastest, so i equals (k * b + j) * a + l.
        for (int k = 0; k < c; ++k)
            for (int j = 0; j < b; ++j)
                for (int l = 0; l < a; ++l, ++i)
                    v[i] = static_cast<std::uint8_t>(
                        110.0 + 60.0 * (std::sin(l / 13.0) * std::cos(j / 17.0) + 0.5 * std::sin(k / 11.0)));
    }
    // The view only points into v, so the Volume has to outlive it.
    VolumeView<std::uint8_t> View() const { return {v.data(), a, b, c}; }
};

// Settings for a slice through the cursor with the angles left at their defaults. A field of view
// equal to the volume's width gives one voxel per pixel, so pixel (128, 128) of a 256 x 256 image
// is the cursor itself and pixel (128 + n, 128) lies n voxels further along the first index.
gy::ResliceSettings Unturned(int width, float cx, float cy, float cz)
{
    gy::ResliceSettings s;
    s.geometry.cursorX = cx;
    s.geometry.cursorY = cy;
    s.geometry.cursorZ = cz;
    s.geometry.fovX = s.geometry.fovY = s.geometry.fovZ = static_cast<float>(width);
    return s;
}

TEST(ObliqueReslice, SliceOffsetsAndSlabSamples)
{
    EXPECT_EQ(gy::ResliceSliceOffset(0, 1, 3.0f, 0.0f), 0.0f) << "a single slice passes through the centre";
    // Slices are spaced by thickness plus gap and centred on the cursor: (0 - 1.5) * (3 + 1) = -6
    // for the first of four, +6 for the last.
    EXPECT_EQ(gy::ResliceSliceOffset(0, 4, 3.0f, 1.0f), -6.0f);
    EXPECT_EQ(gy::ResliceSliceOffset(3, 4, 3.0f, 1.0f), 6.0f);
    EXPECT_EQ(gy::SlabSampleCount(3.0f, 0.0f), 6) << "-1.5, -1.0, -0.5, 0, 0.5, 1.0";
    // The gap belongs to the sampled depth: (2.0 + 0.5) in steps of 0.5 gives 5 samples.
    EXPECT_EQ(gy::SlabSampleCount(2.0f, 0.5f), 5);
    EXPECT_EQ(gy::SlabSampleCount(0.0f, 0.0f), 0);
    EXPECT_EQ(gy::SlabSampleCount(-3.0f, 0.0f), 0);
    // NaN compares false with everything, so a count guarded by a plain "<= 0" test would let it
    // through to the integer conversion.
    EXPECT_EQ(gy::SlabSampleCount(NAN, 0.0f), 0);
    EXPECT_EQ(gy::ResliceVolumeSliceOffset(128, 256.0f), 0.0f);
    // The volume's slices count down through the centre: (128 - 0) * 128 / 256 = 64, and slice 128
    // gives 0 for any field of view.
    EXPECT_EQ(gy::ResliceVolumeSliceOffset(0, 128.0f), 64.0f);
}

TEST(ObliqueReslice, SeriesExportsAreLimitedTo500Slices)
{
    for (int n : {1, 500, 501, 100000}) {
        // Set afresh for each count, because the call clears the flags it is given when it
        // refuses. 500 is still accepted and 501 is the first count refused.
        bool series = true, dicom = true;
        EXPECT_EQ(gy::LimitSeriesExport(n, series, dicom), n <= 500) << n;
        EXPECT_EQ(dicom, n <= 500) << n;
    }
}

TEST(ObliqueReslice, UnturnedSliceIsTheOrthogonalPlaneThroughTheCursor)
{
    const Volume vol(64, 60, 70);
    const auto view = vol.View();
    for (bool trilinear : {false, true}) {
        gy::ResliceSettings s = Unturned(64, 30.0f, 22.0f, 41.0f);
        s.trilinear = trilinear;
        // Prefilled with 77 so that pixels outside the volume must really be written as 0, not
        // just skipped.
        std::vector<std::uint8_t> img(256 * 256, 77);
        gy::ResliceCoordinateTables tables;
        gy::ComputeCurrentResliceSlice(view, s, img.data(), 256, &tables, 3);
        ASSERT_TRUE(tables.Ready());
        for (int row = 0; row < 256; ++row)
            for (int col = 0; col < 256; ++col) {
                // Rows step along the first index and columns along the third; the second stays at
                // the cursor's 22. Row 161, for example, is x = 30 + 161 - 128 = 63.
                const int x = 30 + row - 128, z = 41 + col - 128;
                // Trilinear sampling also reads the voxel at index + 1, so its last usable index
                // is one lower: x = 63 of 64 is inside for nearest and outside for trilinear.
                const int lastX = trilinear ? vol.a - 2 : vol.a - 1, lastZ = trilinear ? vol.c - 2 : vol.c - 1;
                const bool inside = x >= 0 && x <= lastX && z >= 0 && z <= lastZ;
                ASSERT_EQ(img[row * 256 + col], inside ? view.At(x, 22, z) : 0)
                    << (trilinear ? "trilinear " : "nearest ") << row << "," << col;
                const std::size_t t = tables.Index(row, col);
                // The tables are clamped to the last voxel for both samplers, not to lastX: row 0
                // gives x = -98, stored as 0, while the image pixel there is 0 as outside.
                ASSERT_EQ(tables.x[t], std::clamp(x, 0, vol.a - 1));
                ASSERT_EQ(tables.y[t], 22);
                ASSERT_EQ(tables.z[t], std::clamp(z, 0, vol.c - 1));
            }
    }
}

TEST(ObliqueReslice, SlabAveragesAlongTheNormal)
{
    // The value is twice the second index: the slab mean is known.
    Volume vol(40, 50, 40);
    // The largest value is 2 * 49 = 98, so it fits a byte and the ramp stays exactly linear for
    // the means below.
    for (int z = 0; z < 40; ++z)
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x)
                vol.v[vol.View().Index(x, y, z)] = static_cast<std::uint8_t>(2 * y);
    gy::ResliceSettings s = Unturned(40, 20.0f, 20.0f, 20.0f);
    s.slab = true;
    s.thickness = 3.0f;
    // Samples at second index 20 + 1.5, 20 + 1, ..., 20 - 1 (the normal points to
    // smaller second indices).
    for (bool trilinear : {true, false}) {
        s.trilinear = trilinear;
        std::vector<std::uint8_t> img(256 * 256);
        gy::ComputeCurrentResliceSlice(vol.View(), s, img.data(), 256, nullptr, 1);
        // Trilinear adds 43 + 42 + 41 + 40 + 39 + 38 = 243, and 243 / 6 is cut to 40. Nearest
        // takes the whole part of the coordinate, so 21.5 reads index 21; rounding it up to 22
        // would give 246 / 6 = 41 and fail here.
        EXPECT_EQ(img[128 * 256 + 128], 40) << (trilinear ? "mean 40.5 truncated" : "(42+42+40+40+38+38)/6");
    }
    // Outside the volume the slab's samples count as 0 but still divide.
    s.geometry.cursorY = 0.0f;
    s.trilinear = false;
    std::vector<std::uint8_t> img(256 * 256);
    gy::ComputeCurrentResliceSlice(vol.View(), s, img.data(), 256, nullptr, 1);
    // The sum is 4, and 4 / 6 truncates to 0. Dividing by just the four samples from 1.5 down to 0
    // would give 1, so this tells the two rules apart.
    EXPECT_EQ(img[128 * 256 + 128], (2 + 2 + 0 + 0) / 6);
}

TEST(ObliqueReslice, ALastColumnPointIsOutsideForTrilinearOnly)
{
    const Volume vol(64, 64, 64);
    gy::ResliceSettings s = Unturned(64, 63.0f, 10.0f, 10.0f);  // pixel (128,128) at first index 63
    std::vector<std::uint8_t> img(256 * 256);
    s.trilinear = true;
    gy::ComputeCurrentResliceSlice(vol.View(), s, img.data(), 256, nullptr, 1);
    // The cell would need first index 64, which does not exist, so the pixel is 0 and does not
    // fall back to column 63.
    EXPECT_EQ(img[128 * 256 + 128], 0);
    s.trilinear = false;
    gy::ComputeCurrentResliceSlice(vol.View(), s, img.data(), 256, nullptr, 1);
    EXPECT_EQ(img[128 * 256 + 128], vol.View().At(63, 10, 10));
}

TEST(ObliqueReslice, CoordinateTablesAreResetAndClampedToTheVolume)
{
    gy::ResliceCoordinateTables t;
    EXPECT_FALSE(t.Ready());
    ASSERT_TRUE(t.Reset());
    // Reset fills the tables with -1, which is no valid index. The lower bounds checked below
    // therefore also prove that the slice computation overwrote all entries.
    EXPECT_EQ(t.x[12345], -1);
    const Volume vol(32, 32, 32);
    gy::ResliceSettings s = Unturned(32, 16.0f, 16.0f, 16.0f);
    s.geometry.angleTraCor = 37.0f;
    s.geometry.fovY = 1e9f;  // points far outside and huge
    std::vector<std::uint8_t> img(256 * 256);
    gy::ComputeCurrentResliceSlice(vol.View(), s, img.data(), 256, &t, 2);
    for (std::size_t i = 0; i < t.x.size(); ++i) {
        ASSERT_GE(t.x[i], 0);
        ASSERT_LT(t.x[i], 32);
        ASSERT_GE(t.y[i], 0);
        ASSERT_LT(t.y[i], 32);
        ASSERT_GE(t.z[i], 0);
        ASSERT_LT(t.z[i], 32);
    }
}

// Whether a pixel of the index lies within 1.5 pixels of (x, y).
bool MarkedNear(const CDIB& dib, double x, double y, std::uint8_t index)
{
    // The search box reaches two pixels beyond the rounded point, which covers the 1.5 pixel
    // radius. The range test stands before GetPixelAddress in the condition, so a point near or
    // beyond the image edge never leads to a read outside it.
    for (int j = int(std::floor(y)) - 2; j <= int(std::ceil(y)) + 2; ++j)
        for (int i = int(std::floor(x)) - 2; i <= int(std::ceil(x)) + 2; ++i)
            if (i >= 0 && j >= 0 && i < dib.GetWidth() && j < dib.GetHeight() && *dib.GetPixelAddress(i, j) == index &&
                std::hypot(i - x, j - y) <= 1.5)
                return true;
    return false;
}

TEST(ObliqueReslice, TheSlabMarksLieWhereTheShownPlaneIs)
{
    // Why: the yellow line of "Show slice" k must lie where the fourth
    // quadrant's plane cuts the sagittal plane (slice 1 of an unturned slab
    // is the lowest, as the plane shows it), and the white traces in the
    // coronal and transversal planes where the plane through the cursor cuts
    // them; a mark mirrored against the plane sends the user to the wrong end
    // of the slab.
    const int W = 64;
    const float c = 32.0f;
    // Eight slices of 3 + 1 voxels put slice 1 at offset -14 and slice 8 at +14. As the unturned
    // normal points to smaller second indices, these lie at 46 and 18. With an even number of
    // slices none lies at offset 0, so a mirrored mark cannot coincide with the right one.
    const struct {
        const char* name;
        float traCor, traSag, sagCor;
        int shown;
    } cases[] = {
        {"unturned, slice 1", 0, 0, 0, 1},       {"unturned, slice 8", 0, 0, 0, 8},
        {"tilted forward, slice 1", 20, 0, 0, 1}, {"tilted back, slice 8", -35, 0, 0, 8},
        {"turned sideways", 0, 25, 0, 3},         {"turned in its plane", 0, 0, 30, 5},
        {"turned about all three axes", 15, -10, 20, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        gy::ResliceSettings s = Unturned(W, c, c, c);
        s.geometry.angleTraCor = k.traCor;
        s.geometry.angleTraSag = k.traSag;
        s.geometry.angleSagCor = k.sagCor;
        s.slices = 8;
        s.thickness = 3.0f;
        s.gap = 1.0f;
        s.currentSlice = k.shown;
        // Built after the angles are set; the frame carries the orientation that ReslicePoint uses
        // below.
        const gy::ResliceFrame frame = gy::MakeResliceFrame(s, W);

        gy::VolumeMarks m;
        m.dimX = m.dimY = m.dimZ = W;
        m.cursorX = m.cursorY = m.cursorZ = c;
        m.reslicingMode = true;
        // The drawing takes its slab from this style and not from the reslice settings, so both
        // must hold the same values for the comparison to mean anything.
        gy::SliceLineStyle style;
        style.slices = s.slices;
        style.thickness = s.thickness;
        style.gap = s.gap;
        style.shownSlice = k.shown;
        style.angleTraCor = k.traCor;
        style.angleTraSag = k.traSag;
        style.angleSagCor = k.sagCor;
        style.fovX = style.fovY = style.fovZ = float(W);
        CDIB dib;
        // Twice the width in both directions holds the four quadrants of W x W pixels.
        ASSERT_EQ(dib.CreateImage(2 * W, 2 * W), 1);
        // A background of 0 differs from the three line colours, so a match can only come from a
        // drawn line.
        dib.Fill(0);
        const gy::SliceLineColors colors{246, 200, 240};
        gy::DrawSliceLines(dib, m, style, colors);

        // The points of the shown slice in the sagittal plane (third
        // coordinate at the cursor) lie on the yellow line of quadrant 1.
        const float shown = gy::ResliceSliceOffset(k.shown - 1, s.slices, s.thickness, s.gap);
        int seen[3] = {0, 0, 0};
        for (int u = -20; u <= 20; ++u)
            for (int v = -20; v <= 20; ++v) {
                float x, y, z;
                gy::ReslicePoint(s, frame, shown, false, u, v, x, y, z);
                // Points of the turned plane rarely fall exactly on the cursor's plane, so those
                // within 0.3 voxel count as lying in it.
                if (std::fabs(z - c) < 0.3f) {
                    ++seen[0];
                    EXPECT_TRUE(MarkedNear(dib, x, y, colors.yellow)) << "slice point " << x << ", " << y;
                }
                // The plane through the cursor in the coronal plane (quadrant
                // 2: third axis across, second down) and in the transversal
                // plane (quadrant 3: first axis across, third upwards).
                gy::ReslicePoint(s, frame, 0.0f, false, u, v, x, y, z);
                if (std::fabs(x - c) < 0.3f) {
                    ++seen[1];
                    EXPECT_TRUE(MarkedNear(dib, W + z, y, colors.white)) << "coronal trace " << z << ", " << y;
                }
                // An unturned plane through the cursor lies wholly in the transversal plane, so
                // all its points would pass the distance test although the trace is a single line.
                // Keeping v at 0 picks one line of points.
                if (std::fabs(y - c) < 0.3f && v == 0) {
                    ++seen[2];
                    // The third axis runs upwards here: z = 0 is image row 127 and z = 63 is row
                    // 64.
                    EXPECT_TRUE(MarkedNear(dib, x, W + (W - 1 - z), colors.white)) << "transversal " << x << ", " << z;
                }
            }
        // Without this a case in which no point came near the sagittal plane would pass with
        // nothing compared.
        EXPECT_GT(seen[0], 5);
    }
}

// Built at the first call and then shared by the tests that need a 256 cube, which saves filling
// 16.7 million voxels again. It is const, so no test can change what another one sees.
const Volume& Cube()
{
    static const Volume v(256, 256, 256);
    return v;
}

TEST(ObliqueReslice, UnturnedWholeVolumeIsTheInput)
{
    const Volume& vol = Cube();
    std::vector<std::uint8_t> block(vol.v.size());
    // 241 does not divide 256, so a block shifted by a row or a slice differs from the original:
    // one row further on the values move by 256 - 241 = 15.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 241);
    gy::ResliceSettings s = Unturned(256, 128.0f, 128.0f, 128.0f);
    // Trilinear would set the last column and slice to 0 and the output could not equal the input.
    s.trilinear = false;
    std::vector<std::uint8_t> out, outBlock;
    std::string message;
    ASSERT_TRUE(gy::ComputeResliceVolume(vol.View(), block.data(), s, 8, out, &outBlock, message)) << message;
    EXPECT_TRUE(out == vol.v);
    EXPECT_TRUE(outBlock == block);
}

TEST(ObliqueReslice, WholeVolumeInTalairachSpaceEqualsTheTalairachTransformation)
{
    const Volume& vol = Cube();
    gy::TalLandmarks l;
    // The seven other points differ from the first along one axis each, at mostly unequal
    // distances, such as 72 and 38 along the second. Exchanged ends of that axis would therefore
    // change the result.
    const int p[8][3] = {{126, 130, 129}, {150, 130, 129}, {60, 130, 129},  {228, 130, 129},
                         {126, 58, 129},  {126, 168, 129}, {126, 130, 195}, {126, 130, 63}};
    // Copies all 24 coordinates at once, which needs l.point to have the same int[8][3] layout as
    // p.
    std::memcpy(l.point, p, sizeof p);
    gy::ResliceSettings s = Unturned(256, 0.0f, 0.0f, 0.0f);
    s.talairach = true;
    s.landmarks = l;
    s.trilinear = true;
    std::vector<std::uint8_t> resliced, tal;
    std::string message;
    ASSERT_TRUE(gy::ComputeResliceVolume(vol.View(), nullptr, s, 8, resliced, nullptr, message));
    gy::TalairachRequest r;
    r.landmarks = l;
    // The sampler must interpolate as s.trilinear does, since the two results are compared byte
    // for byte.
    r.sampler = {false, true, 3};
    r.threads = 8;
    ASSERT_TRUE(gy::TalairachTransformVMR(vol.View(), nullptr, r, tal, nullptr, message));
    EXPECT_TRUE(resliced == tal);
    // The same slice for any thread count.
    std::vector<std::uint8_t> one;
    ASSERT_TRUE(gy::ComputeResliceVolume(vol.View(), nullptr, s, 1, one, nullptr, message));
    EXPECT_TRUE(one == resliced);
}

TEST(ObliqueReslice, TalairachSliceWithDefaultLandmarksIsTheSliceThroughTheAC)
{
    const Volume& vol = Cube();
    // tal is copied before the angle is set, so the angle has to be set on both.
    gy::ResliceSettings plain = Unturned(256, 128.0f, 128.0f, 128.0f), tal = plain;
    plain.geometry.angleSagCor = 17.0f;
    tal.geometry.angleSagCor = 17.0f;
    tal.geometry.cursorX = 3.0f;  // not used in Talairach space
    tal.talairach = true;
    std::vector<std::uint8_t> a(256 * 256), b(256 * 256);
    gy::ComputeCurrentResliceSlice(vol.View(), plain, a.data(), 256, nullptr, 2);
    gy::ComputeCurrentResliceSlice(vol.View(), tal, b.data(), 256, nullptr, 2);
    EXPECT_TRUE(a == b);
}

// ---- slice maps ------------------------------------------------------------------------

TEST(SliceMapProjection, ValuesAndColoursOfEachMapType)
{
    gy::SliceMapSource t;
    t.mapType = gy::MapTypeT;
    t.thresholdMin = 2.0f;
    t.thresholdMax = 8.0f;
    gy::SliceMapSource r = t;
    r.mapType = gy::MapTypeR;
    r.thresholdMin = 0.3f;
    r.thresholdMax = 0.9f;
    gy::SliceMapSource lag = r;
    lag.mapType = gy::MapTypeLag;
    lag.lags = 5;
    lag.lagMin = 1;
    lag.lagMax = 3;
    struct Case {
        const gy::SliceMapSource* s;
        float stored;
        bool shown;
        float d, dByte;
        int lag, colour;
        const char* why;
    };
    // An r map stores 1 - r with the sign of r, so 0.3 stands for 0.7, and a stored 0 has to mean
    // "no value" or it would read as a perfect correlation. A lag map adds the lag as the whole
    // part: 2.3 is lag 2 with r = 0.7. The byte value of a t map is divided by the upper
    // threshold, 5 / 8 = 0.625.
    const Case cases[] = {
        {&t, 5.0f, true, 5.0f, 0.625f, 0, 230, "t: 226 + trunc(3/6·9)"},
        {&t, 2.0f, true, 2.0f, 0.25f, 0, 226, "t at the lower threshold"},
        {&t, 100.0f, true, 100.0f, 1.0f, 0, 235, "t above the upper threshold: colour and byte value capped"},
        {&t, -5.0f, true, -5.0f, -0.625f, 0, 226, "negative t: not painted"},
        {&r, 0.3f, true, 0.7f, 0.7f, 0, 232, "stored 1 - r"},
        {&r, -0.3f, true, -0.7f, -0.7f, 0, 226, "stored -1 - r"},
        {&r, 0.0f, true, 0.0f, 0.0f, 0, 226, "no value"},
        {&lag, 2.3f, true, 0.7f, 0.7f, 2, 235, "lag 2 of 5: 226 + trunc(2/4·19)"},
        {&lag, 4.3f, false, 0.0f, 0.0f, 4, 0, "lag outside the shown range"},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten shows up.
        float d = -99.0f, db = -99.0f;
        int l = -1;
        EXPECT_EQ(gy::SliceMapValue(*c.s, c.stored, false, d, l), c.shown) << c.why;
        if (!c.shown)
            continue;
        // The flag selects the value for the byte map; the call above returned the one for
        // display.
        gy::SliceMapValue(*c.s, c.stored, true, db, l);
        EXPECT_NEAR(d, c.d, 1e-6f) << c.why;
        EXPECT_NEAR(db, c.dByte, 1e-6f) << c.why;
        EXPECT_EQ(l, c.lag) << c.why;
        // The colours listed for negative and zero values are not compared when the pixel is not
        // painted.
        if (gy::SliceMapPixelShown(*c.s, d)) {
            EXPECT_EQ(gy::SliceMapColour(*c.s, d, l), c.colour) << c.why;
        }
    }
    // Degenerate settings never divide by zero.
    gy::SliceMapSource flat = t;
    flat.thresholdMax = flat.thresholdMin;
    // With equal thresholds the span is 0, and the value gets the top colour 226 + 9.
    EXPECT_EQ(gy::SliceMapColour(flat, 2.0f, 0), 235);
    gy::SliceMapSource oneLag = lag;
    oneLag.lags = 1;
    // A single lag makes the divisor lags - 1 zero; the first colour is used.
    EXPECT_EQ(gy::SliceMapColour(oneLag, 0.5f, 0), 226);
    EXPECT_EQ(gy::SliceMapMagnification(256, 64), 4);
    EXPECT_EQ(gy::SliceMapMagnification(256, 0), 1);
    // A map wider than the image would give 0 by integer division; the factor stays at least 1.
    EXPECT_EQ(gy::SliceMapMagnification(100, 128), 1);
}

TEST(SliceMapProjection, PaintsMagnifiedBlocksAndProjectsThroughTheTables)
{
    const int fw = 64, fh = 64, m = 4;
    std::vector<float> map(fw * fh, 0.0f);
    map[2 * fw + 3] = 6.0f;   // functional pixel (j = 3, i = 2)
    map[10 * fw + 20] = 1.0f; // below the threshold
    gy::SliceMapSource s;
    s.values = map.data();
    s.width = fw;
    s.height = fh;
    s.thresholdMin = 2.0f;
    s.thresholdMax = 8.0f;
    // The fill value 5 lies outside the map colours, so painted pixels can be told from the
    // background.
    std::vector<std::uint8_t> quadrant(256 * 256, 5);
    gy::PaintSliceMap(s, m, quadrant.data(), 256);
    int painted = 0;
    for (int row = 0; row < 256; ++row)
        for (int col = 0; col < 256; ++col)
            if (quadrant[row * 256 + col] != 5) {
                ++painted;
                // Pixel (3, 2) enlarged by 4 covers columns 12 to 15 and rows 8 to 11, and (6 - 2)
                // / 6 * 9 = 6 gives its colour step.
                EXPECT_TRUE(row >= 8 && row < 12 && col >= 12 && col < 16) << row << "," << col;
                EXPECT_EQ(quadrant[row * 256 + col], 226 + 6);
            }
    EXPECT_EQ(painted, 16);

    // Tables of an unturned slice through (100, 40, 90) of a 256 cube.
    const Volume& vol = Cube();
    gy::ResliceSettings rs = Unturned(256, 100.0f, 40.0f, 90.0f);
    gy::ResliceCoordinateTables tables;
    std::vector<std::uint8_t> img(256 * 256);
    gy::ComputeCurrentResliceSlice(vol.View(), rs, img.data(), 256, &tables, 2);
    const gy::ResliceFrame frame = gy::MakeResliceFrame(rs, 256);
    std::vector<float> cube(std::size_t(256) * 256 * 256, 0.0f);
    std::vector<std::uint8_t> bytes(cube.size(), 0), lags(cube.size(), 0);
    gy::MapBox box;
    gy::SliceMapProjectionTargets t{cube.data(), &box, bytes.data(), lags.data(), 256, 256, 256};
    gy::ProjectSliceMap(s, m, tables, frame.normal, 1.0f, 0.0f, t);
    // Rows 8..11 are first indices 100 - 120 .. 100 - 117 and columns 12..15
    // third indices 90 - 116 .. 90 - 113: outside the volume, so the tables
    // hold them clamped to index 0. The slab of 1 (two steps) and the
    // neighbour at y + 1 fill second indices 40 and 41.
    EXPECT_EQ(gy::ProjectedBoxText(box), "0-0  40-41  0-0");
    rs = Unturned(256, 200.0f, 40.0f, 190.0f);
    gy::ComputeCurrentResliceSlice(vol.View(), rs, img.data(), 256, &tables, 2);
    // The projection grows the box it is given, so without a fresh one the range would still
    // include index 0 from the first run. The cube itself keeps those earlier values, but they lie
    // outside the new box.
    box = gy::MapBox{};
    gy::ProjectSliceMap(s, m, tables, frame.normal, 1.0f, 0.0f, t);
    EXPECT_EQ(gy::ProjectedBoxText(box), "80-83  40-41  74-77");
    // First index 81, second 41, third 75, with the first running fastest; this voxel lies inside
    // the box just checked.
    const std::size_t i = (static_cast<std::size_t>(75) * 256 + 41) * 256 + 81;
    EXPECT_EQ(cube[i], 6.0f);
    // The byte map holds the value relative to the upper threshold: 6 / 8 = 0.75.
    EXPECT_EQ(bytes[i], gy::EncodeMapByte(0.75f));
    // One step past the filled second indices 40 and 41 the cube is untouched.
    EXPECT_EQ(cube[(static_cast<std::size_t>(75) * 256 + 42) * 256 + 81], 0.0f);
    std::vector<float> cropped;
    ASSERT_TRUE(gy::CropCubeToBox(cube.data(), box, cropped));
    EXPECT_EQ(cropped.size(), 4u * 2 * 4);
    for (float v : cropped)
        EXPECT_EQ(v, 6.0f);
    // A box that nothing was projected into can still be cropped, and its size is then 1 rather
    // than 0.
    gy::MapBox empty;
    ASSERT_TRUE(gy::CropCubeToBox(cube.data(), empty, cropped));
    EXPECT_EQ(empty.Size(), 1u);
}

TEST(SliceMapProjection, GapsOfTheByteMapAreFilledFromTheUnchangedMap)
{
    const int n = 6;
    // 10 counts as empty here: such voxels may be filled and do not count as neighbours with a
    // value.
    std::vector<std::uint8_t> map(n * n * n, 10);
    auto at = [&](int x, int y, int z) -> std::uint8_t& { return map[(z * n + y) * n + x]; };
    at(2, 2, 2) = 100;
    // An odd sum, 221, shows that the mean is truncated: 110 and not 111.
    at(3, 2, 2) = 121;  // (2..4, 1..3, 1..3) see both
    at(0, 5, 5) = 200;  // a lone value on the border
    ASSERT_TRUE(gy::FillByteMapGaps(map.data(), n, n, n, 3));
    EXPECT_EQ(at(2, 2, 2), 100) << "values stay";
    // Its neighbour (2, 1, 1) does get filled. If fills were read back, this voxel would see 100
    // and 110 and be filled too, so the check holds only when the means come from the original
    // map.
    EXPECT_EQ(at(1, 2, 2), 10) << "sees only one value: not filled";
    EXPECT_EQ(at(2, 3, 2), 110) << "truncated mean of 100 and 121";
    // Its neighbourhood covers first indices 3 to 5, so it reaches the 121 but not the 100.
    EXPECT_EQ(at(4, 1, 3), 10) << "sees only one value: not filled";
    EXPECT_EQ(at(3, 1, 1), 110);
    EXPECT_EQ(at(1, 4, 4), 10) << "the lone border value fills nothing";
    EXPECT_EQ(at(0, 2, 2), 10) << "border voxels are never filled";
}

}  // namespace
