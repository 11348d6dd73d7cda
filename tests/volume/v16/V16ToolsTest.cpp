// The 16-bit volume tools without a window: statistics, the 16 -> 8 bit
// conversion (against a numpy reimplementation), inversion, shifts, the .v16
// reader for a volume and the rules of the dialog's values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "volume/v16/V16Tools.h"
#include "volume/v16/V16ToolsValues.h"
#include "volume/VolumeOutputFiles.h"

namespace fs = std::filesystem;
using namespace gy;

namespace {

std::size_t At(int x, int y, int z, int dx, int dy)
{
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(dx) * (y + static_cast<std::size_t>(dy) * z);
}

std::string FileBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return gytest::StreamBytes(f);
}

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string V16Header(int x, int y, int z)
{
    std::string h;
    for (int v : {x, y, z}) {
        h += static_cast<char>(v & 0xff);
        h += static_cast<char>((v >> 8) & 0xff);
    }
    return h;
}

class V16File : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = gytest::TempPath("v16tools");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

// ---- statistics -----------------------------------------------------------------------------

TEST(V16Statistics, CentralBlockBoundsAndMedian)
{
    // Why: the conversion window rests on these three numbers; values outside the central
    // block must not count, and the maximum must be found wherever it lies in the block
    // (also when the first value visited is the largest).
    struct Case {
        const char* why;
        int dx, dy, dz;
        int expectMin, expectMax;
    };
    // Each volume: 7 outside the block; inside the block 100 + (i mod 11), the first visited 900.
    const Case cases[] = {
        {"third axis of 16 or more slices: only its central half", 8, 8, 16, 100, 900},
        {"fewer than 16 slices: the whole third axis", 8, 8, 6, 100, 900},
        {"an axis of one voxel is taken whole", 1, 8, 16, 100, 900},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(c.dx) * c.dy * c.dz, 7);
        auto range = [](int n, bool central, int& b, int& e) {
            b = 0;
            e = n;
            if (central && static_cast<int>(0.25 * n) < static_cast<int>(0.75 * n)) {
                b = static_cast<int>(0.25 * n);
                e = static_cast<int>(0.75 * n);
            }
        };
        int x0, x1, y0, y1, z0, z1;
        range(c.dx, true, x0, x1);
        range(c.dy, true, y0, y1);
        range(c.dz, c.dz >= 16, z0, z1);
        int i = 0;
        std::vector<int> inside;
        for (int z = z0; z < z1; ++z)
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const int value = i == 0 ? 900 : 100 + (i % 11);
                    v[At(x, y, z, c.dx, c.dy)] = static_cast<std::uint16_t>(value);
                    inside.push_back(value);
                    ++i;
                }
        std::sort(inside.begin(), inside.end());
        const V16Statistics s = ComputeV16Statistics(v.data(), c.dx, c.dy, c.dz);
        EXPECT_EQ(s.min, c.expectMin) << c.why;
        EXPECT_EQ(s.max, c.expectMax) << c.why;
        EXPECT_EQ(s.median, inside[inside.size() / 2 - 1]) << c.why;  // the (n/2)-th smallest
    }
}

// ---- conversion -----------------------------------------------------------------------------

TEST(V16Conversion, WindowFromBrightnessAndContrast)
{
    // Why: brightness 50 centres the window on the median, contrast 0 spans the whole range,
    // contrast 99 a hundredth of it but never less than one value.
    V16Statistics s{1000, 3000, 1800};
    V16Window w = ConversionWindow(s, 50, 0);
    EXPECT_FLOAT_EQ(w.width, 2000.0f);
    EXPECT_FLOAT_EQ(w.start, 1800.0f - 1000.0f);
    w = ConversionWindow(s, 50, 99);
    EXPECT_NEAR(w.width, 20.0f, 1e-3);
    s = {1000, 1050, 1020};
    w = ConversionWindow(s, 50, 99);
    EXPECT_FLOAT_EQ(w.width, 1.0f);
    // Only grey values 10..225 come out.
    s = {0, 65535, 30000};
    w = ConversionWindow(s, 60, 80);
    for (std::uint16_t v : {0, 1, 20000, 30000, 45000, 65535}) {
        const int b = ConvertV16Value(v, w);
        EXPECT_GE(b, 10);
        EXPECT_LE(b, 225);
    }
    EXPECT_EQ(ConvertV16Value(0, w), 10);
    EXPECT_EQ(ConvertV16Value(65535, w), 225);
}

TEST(V16Conversion, EqualsNumpyReimplementation)
{
    // Why: the conversion is the formula 10 + trunc(clip((v - L) / W * 215, 0, 215)) in single
    // precision; numpy computing the same in float32 must give the same bytes for every voxel.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    const int dx = 24, dy = 20, dz = 18;
    std::vector<std::uint16_t> v(static_cast<std::size_t>(dx) * dy * dz);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(0, 4095);
    for (auto& x : v)
        x = static_cast<std::uint16_t>(d(rng) + (d(rng) % 7 == 0 ? 40000 : 0));
    const V16Statistics s = ComputeV16Statistics(v.data(), dx, dy, dz);
    const fs::path in = gytest::TempPath("v16conv_in.raw");
    const fs::path out = gytest::TempPath("v16conv_out.raw");
    gytest::WriteRaw(in, v);
    const std::string script = R"(
import sys, numpy as np
v = np.fromfile(sys.argv[1], dtype='<u2').astype(np.float32)
mn, mx, med, b, c = (int(a) for a in sys.argv[3:8])
f = np.float32
R = f(mx - mn)
W = (f(1) - f(0.01) * f(c)) * R
if W < f(1): W = f(1)
L = (f(1) - f(0.02) * f(b)) * R + f(med) - W / f(2)
t = (v - L) / W * f(215)
t = np.clip(t, f(0), f(215))
out = (10 + np.trunc(t).astype(np.int32)).astype(np.uint8)
out.tofile(sys.argv[2])
)";
    const int settings[][2] = {{51, 60}, {50, 0}, {1, 99}, {99, 1}, {30, 75}};
    for (const auto& bc : settings) {
        const V16Window w = ConversionWindow(s, bc[0], bc[1]);
        std::vector<std::uint8_t> mine(v.size());
        ConvertV16To8Bit(v.data(), v.size(), w, mine.data());
        ASSERT_TRUE(gytest::RunPython(script, {in.string(), out.string(), std::to_string(s.min), std::to_string(s.max),
                                               std::to_string(s.median), std::to_string(bc[0]),
                                               std::to_string(bc[1])}));
        const std::vector<std::uint8_t> ref = gytest::ReadRaw<std::uint8_t>(out);
        ASSERT_EQ(ref.size(), mine.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < ref.size(); ++i)
            differ += ref[i] != mine[i];
        EXPECT_EQ(differ, 0u) << "B " << bc[0] << " C " << bc[1];
    }
    fs::remove(in);
    fs::remove(out);
}

// ---- inversion and shifts ---------------------------------------------------------------------

TEST(V16Invert, LargestValueMinusEachValue)
{
    std::vector<std::uint16_t> v{3, 0, 700, 12};
    InvertV16(v.data(), v.size());
    EXPECT_EQ(v, (std::vector<std::uint16_t>{697, 700, 0, 688}));
    std::vector<std::uint16_t> zeros(5, 0);
    InvertV16(zeros.data(), zeros.size());
    EXPECT_EQ(zeros, std::vector<std::uint16_t>(5, 0));
}

TEST(V16Shift, EveryAxisStepAndCyclicRule)
{
    // Why: a cyclic shift must keep every old slice exactly once (new n = old (n - s) mod N);
    // without cyclic, slices from outside are 0. Shown on each axis with voxels that name
    // their slice along it.
    const int dims[3] = {8, 6, 5};  // first, second, third sizes
    struct Case {
        const char* why;
        int step;
        bool cyclic;
    };
    const Case cases[] = {
        {"one step forward, cyclic: old slice 0 lands on 1, the last on 0", 1, true},
        {"one step back, not cyclic: the last slice becomes 0", -1, false},
        {"two steps forward, not cyclic", 2, false},
        {"three steps back, cyclic", -3, true},
        {"a step of the axis length, cyclic: unchanged", 0 /* set per axis */, true},
        {"a step beyond the axis length, cyclic: moves by step mod N", 1000 /* set per axis */, true},
        {"a step of the axis length, not cyclic: all 0", 0 /* set per axis */, false},
    };
    for (int a = 0; a < 3; ++a) {
        const V16Axis axis = static_cast<V16Axis>(a);
        const int n = dims[a];
        std::vector<std::uint16_t> v(static_cast<std::size_t>(dims[0]) * dims[1] * dims[2]);
        for (int z = 0; z < dims[2]; ++z)
            for (int y = 0; y < dims[1]; ++y)
                for (int x = 0; x < dims[0]; ++x) {
                    const int slice = a == 0 ? x : a == 1 ? y : z;
                    v[At(x, y, z, dims[0], dims[1])] = static_cast<std::uint16_t>(100 + slice);
                }
        for (std::size_t ci = 0; ci < std::size(cases); ++ci) {
            Case c = cases[ci];
            if (ci == 4 || ci == 6)
                c.step = n;
            if (ci == 5)
                c.step = n + 2;
            std::vector<std::uint16_t> out(v.size(), 0xBEEF);
            ASSERT_TRUE(ShiftV16(v.data(), dims[0], dims[1], dims[2], axis, c.step, c.cyclic, out.data())) << c.why;
            for (int z = 0; z < dims[2]; ++z)
                for (int y = 0; y < dims[1]; ++y)
                    for (int x = 0; x < dims[0]; ++x) {
                        const int i = a == 0 ? x : a == 1 ? y : z;
                        int from = i - c.step;
                        if (c.cyclic)
                            from = ((from % n) + n) % n;
                        const int expect = from >= 0 && from < n ? 100 + from : 0;
                        ASSERT_EQ(out[At(x, y, z, dims[0], dims[1])], expect)
                            << c.why << " axis " << a << " slice " << i;
                    }
        }
        // A step of minus the axis length or less changes nothing.
        std::vector<std::uint16_t> untouched(v.size(), 3);
        EXPECT_FALSE(ShiftV16(v.data(), dims[0], dims[1], dims[2], axis, -n, true, untouched.data()));
        EXPECT_EQ(untouched, std::vector<std::uint16_t>(v.size(), 3));
    }
}

TEST(V16Shift, StepOneCyclicOn256KeepsEveryOldSlice)
{
    // Why: the edge case of the tools: on an axis of 256, step 1 cyclic gives new 0 = old 255,
    // new 1 = old 0 and new 2..255 = old 1..254, so no slice is lost or doubled.
    std::vector<std::uint16_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    std::vector<std::uint16_t> out(256);
    ASSERT_TRUE(ShiftV16(v.data(), 256, 1, 1, V16Axis::First, 1, true, out.data()));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    for (int i = 2; i < 256; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], i - 1);
    ASSERT_TRUE(ShiftV16(v.data(), 256, 1, 1, V16Axis::First, -1, false, out.data()));
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(out[255], 0);
}

// ---- the .v16 file for a volume ---------------------------------------------------------------

TEST_F(V16File, V16FileRoundTripIsByteIdentical)
{
    // Why: a saved .v16 reads back into the same voxels, and saving those again gives the same bytes.
    const int dx = 9, dy = 7, dz = 5;
    std::vector<std::uint16_t> v(static_cast<std::size_t>(dx) * dy * dz);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(i * 977u + 13u);
    std::string message;
    const fs::path a = dir / "a.v16", b = dir / "b.v16";
    ASSERT_TRUE(WriteV16File(a.string(), v.data(), dx, dy, dz, message)) << message;
    EXPECT_EQ(fs::file_size(a), 6u + 2u * v.size());
    std::vector<std::uint16_t> back;
    int x = 0, y = 0, z = 0;
    ASSERT_TRUE(ReadV16File(a.string(), dx, dy, dz, back, x, y, z, message)) << message;
    EXPECT_EQ(back, v);
    EXPECT_EQ(x, dx);
    EXPECT_EQ(y, dy);
    EXPECT_EQ(z, dz);
    ASSERT_TRUE(WriteV16File(b.string(), back.data(), x, y, z, message)) << message;
    EXPECT_EQ(FileBytes(a), FileBytes(b));
    // Without expected sizes any sizes are read.
    ASSERT_TRUE(ReadV16File(a.string(), 0, 0, 0, back, x, y, z, message)) << message;
}

TEST_F(V16File, V16FileBadInputsGiveMessagesAndTouchNothing)
{
    // Why: a file of other sizes or a malformed file is refused with a message before anything
    // is allocated, and the caller's buffer stays as it was.
    struct Bad {
        const char* why;
        std::string bytes;  // empty with missing: no file at all
        bool missing;
        std::string expect;
    };
    std::string body(2 * 4 * 3 * 2, '\x01');
    const Bad bad[] = {
        {"no such file", "", true, kV16CannotOpen},
        {"empty file", "", false, "too short for its header"},
        {"three bytes", "\x04\x00\x03", false, "too short for its header"},
        {"first size differs", V16Header(5, 3, 2) + body, false, kV16SizeMismatch},
        {"second size differs", V16Header(4, 4, 2) + body, false, kV16SizeMismatch},
        {"third size differs", V16Header(4, 3, 3) + body, false, kV16SizeMismatch},
        {"voxels missing", V16Header(4, 3, 2) + body.substr(0, 10), false, "shorter than its sizes"},
    };
    for (const Bad& b : bad) {
        const fs::path p = dir / "bad.v16";
        fs::remove(p);
        if (!b.missing)
            WriteBytes(p, b.bytes);
        std::vector<std::uint16_t> keep{42, 43};
        int x = -1, y = -1, z = -1;
        std::string message;
        EXPECT_FALSE(ReadV16File(p.string(), 4, 3, 2, keep, x, y, z, message)) << b.why;
        EXPECT_NE(message.find(b.expect), std::string::npos) << b.why << ": " << message;
        EXPECT_EQ(keep, (std::vector<std::uint16_t>{42, 43})) << b.why;
        EXPECT_EQ(x, -1) << b.why;
    }
    // Hostile sizes in a small file, read without expected sizes: refused, nothing allocated.
    for (const std::string& bytes : {V16Header(65535, 65535, 65535) + "abcd", V16Header(0, 7, 7) + "abcd"}) {
        const fs::path p = dir / "hostile.v16";
        WriteBytes(p, bytes);
        std::vector<std::uint16_t> keep;
        int x = 0, y = 0, z = 0;
        std::string message;
        EXPECT_FALSE(ReadV16File(p.string(), 0, 0, 0, keep, x, y, z, message));
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
        EXPECT_TRUE(keep.empty());
    }
}

// ---- the dialog's values ------------------------------------------------------------------

TEST(V16ToolsValues, WindowEditsModelsAndInterpolation)
{
    // Why: typed window values are held to 1..99; "Additive model" checked keeps "Multiplicative
    // model" unchecked; the two interpolation boxes exclude each other.
    const int clamps[][2] = {{150, 99}, {100, 99}, {99, 99}, {50, 50}, {1, 1}, {0, 1}, {-7, 1}};
    for (const auto& c : clamps)
        EXPECT_EQ(V16ToolsValues::ClampWindowValue(c[0]), c[1]) << c[0];
    EXPECT_EQ(V16ToolsValues::SliderPosition(60), 40);
    EXPECT_EQ(V16ToolsValues::ValueOfSlider(40), 60);

    V16ToolsValues v;
    EXPECT_EQ(v.bMultiplicativeModel, 1);
    EXPECT_EQ(v.bAdditiveModel, 0);
    v.SetAdditive(true);
    EXPECT_EQ(v.bAdditiveModel, 1);
    EXPECT_EQ(v.bMultiplicativeModel, 0);
    v.SetMultiplicative(true);  // while additive is checked
    EXPECT_EQ(v.bMultiplicativeModel, 0);
    v.SetAdditive(false);
    v.SetMultiplicative(true);
    EXPECT_EQ(v.bMultiplicativeModel, 1);

    EXPECT_EQ(v.bSinc, 1);
    v.SetTrilinear(true);
    EXPECT_EQ(v.bTrilinear, 1);
    EXPECT_EQ(v.bSinc, 0);
    v.SetSinc(true);
    EXPECT_EQ(v.bSinc, 1);
    EXPECT_EQ(v.bTrilinear, 0);
    v.SetSinc(false);
    EXPECT_EQ(v.bSinc, 0);
    EXPECT_EQ(v.bTrilinear, 0);
}

TEST(V16ToolsValues, ValidateRefusesValuesOutOfRange)
{
    // Why: scripts and tests fill the values without the dialog's clamping; a window value or a
    // sinc radius outside its range is named in the message instead of reaching the conversion
    // or the sampler.
    struct Case {
        const char* why;
        int brightness, contrast, radius;
        const char* expect;  // "" when valid
    };
    const Case cases[] = {
        {"the defaults", 51, 60, 3, ""},
        {"the edges of every range", 1, 99, 64, ""},
        {"the other edges", 99, 1, 1, ""},
        {"brightness 0", 0, 60, 3, "Brightness 0"},
        {"brightness 100", 100, 60, 3, "Brightness 100"},
        {"contrast negative", 51, -5, 3, "Contrast -5"},
        {"contrast 150", 51, 150, 3, "Contrast 150"},
        {"sinc radius 0", 51, 60, 0, "sinc radius 0"},
        {"sinc radius 65", 51, 60, 65, "sinc radius 65"},
    };
    for (const Case& c : cases) {
        V16ToolsValues v;
        v.nBrightness = c.brightness;
        v.nContrast = c.contrast;
        v.nSincRadius = c.radius;
        std::string message = "stale";
        const bool valid = v.Validate(message);
        EXPECT_EQ(valid, *c.expect == '\0') << c.why;
        if (valid) {
            EXPECT_TRUE(message.empty()) << c.why;
        } else {
            EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << c.why << ": " << message;
            EXPECT_NE(message.find(c.expect), std::string::npos) << c.why << ": " << message;
        }
    }
}
