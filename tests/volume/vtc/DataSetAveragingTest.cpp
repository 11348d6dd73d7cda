// Averaging of .vmr, .vmp and .vtc files: the means against numpy (with the
// circular mean of lags), the clamping of volumes, the union box of maps, and
// the lists that must be refused without writing anything.

#include "volume/vtc/DataSetAveraging.h"

#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "document/formats/VmrFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace gy;

namespace {

struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) : dir(gytest::TempPath(name))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string operator/(const std::string& n) const { return (dir / n).string(); }
};

MapBox Box(int xs, int xe, int ys, int ye, int zs, int ze)
{
    MapBox b;
    b.xStart = xs, b.xEnd = xe, b.yStart = ys, b.yEnd = ye, b.zStart = zs, b.zEnd = ze;
    return b;
}

void WriteMap(const std::string& path, int type, int lags, const MapBox& box, const std::vector<float>& data,
              int dimZ = 256, int resolution = 1, int clusterSize = 6)
{
    VmpHeader h;
    h.mapType = type;
    h.lags = lags;
    VmpMapInfo info;
    info.clusterSize = clusterSize;
    info.name = "m";
    h.maps = {info};
    h.dimX = h.dimY = 256;
    h.dimZ = dimZ;
    h.box = box;
    h.resolution = resolution;
    std::string m;
    ASSERT_TRUE(WriteVmpFile(path, h, data.data(), m)) << m;
}

void WriteVolume(const std::string& path, std::uint8_t value, int dim = 256)
{
    std::vector<std::uint8_t> v(std::size_t(dim) * dim * dim, value);
    std::string bytes, m;
    ASSERT_TRUE(FormatVmr(v.data(), nullptr, dim, dim, dim, 1, 0, 1, nullptr, bytes, m));
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void WriteTimeCourse(const std::string& path, const VtcHeader& h, const std::vector<std::uint16_t>& data)
{
    std::string m;
    ASSERT_TRUE(WriteVtc(path, h, data.data(), nullptr, m)) << m;
}

VtcHeader SmallVtc(int volumes = 3)
{
    VtcHeader h;
    h.sourceFMR = "run.fmr";
    h.protocol = "p.prt";
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = 57, h.xEnd = 63, h.yStart = 52, h.yEnd = 61, h.zStart = 59, h.zEnd = 62;
    return h;
}

const char* const kMapReference = R"(
import sys, numpy as np
n, lags, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
ins = [np.fromfile(p, dtype='<f8') for p in sys.argv[4:4 + n]]
boxes = [np.fromfile(p, dtype='<i4') for p in sys.argv[4 + n:]]
lo = np.min([b[0::2] for b in boxes], axis=0); hi = np.max([b[1::2] for b in boxes], axis=0)
shape = tuple((hi - lo + 1)[::-1])
def place(v, b):
    g = np.zeros(shape)
    bz, by, bx = b[5] - b[4] + 1, b[3] - b[2] + 1, b[1] - b[0] + 1
    g[b[4]-lo[2]:b[4]-lo[2]+bz, b[2]-lo[1]:b[2]-lo[1]+by, b[0]-lo[0]:b[0]-lo[0]+bx] = v.reshape(bz, by, bx)
    return g
if lags == 0:
    res = np.mean([place(v, b) for v, b in zip(ins, boxes)], axis=0)
else:
    r = np.mean([place(v - np.trunc(v), b) for v, b in zip(ins, boxes)], axis=0)
    ang = [place(2 * np.pi * np.abs(np.trunc(v)) / lags, b) for v, b in zip(ins, boxes)]
    inside = [place(np.ones_like(v), b) for v, b in zip(ins, boxes)]
    c = np.mean([np.cos(a) * m for a, m in zip(ang, inside)], axis=0)
    s = np.mean([np.sin(a) * m for a, m in zip(ang, inside)], axis=0)
    mean_angle = np.mod(np.arctan2(s, c), 2 * np.pi)
    pos = lags * mean_angle / (2 * np.pi)
    tie = (np.abs(pos - np.floor(pos) - 0.5) < 1e-6) | (np.hypot(c, s) < 1e-9)
    lag = np.floor(pos + 0.5)
    lag[lag == lags] = 0
    res = np.where(r >= 0, r + lag, r - lag)
if lags == 0:
    tie = np.zeros(res.shape, bool)
tie.astype(np.uint8).tofile(out + '.tie')
np.concatenate([lo, hi]).astype('<i4').tofile(out + '.box')
res.astype('<f8').tofile(out)
)";

}  // namespace

TEST(DataSetAveraging, ThreeMapsEqualNumpyMeanAndCircularMeanOfLags)
{
    // Why: the group map is the mean over the union of the boxes (0 where a
    // file has no value), and lags must be averaged on the circle, not as
    // numbers; numpy computes both independently.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    Folder f("avg_vmp");
    const MapBox boxes[3] = {Box(60, 69, 70, 77, 80, 85), Box(62, 71, 69, 76, 81, 86), Box(58, 66, 72, 79, 79, 84)};
    for (int lags : {0, 8}) {
        SCOPED_TRACE(lags ? "lag maps" : "t maps");
        std::mt19937 rng(5 + lags);
        std::vector<std::string> paths, args = {"3", std::to_string(lags), f / "ref"};
        std::vector<std::string> boxArgs;
        for (int k = 0; k < 3; ++k) {
            std::vector<float> v(boxes[k].Size());
            std::uniform_real_distribution<float> corr(-0.95f, 0.95f);
            std::uniform_int_distribution<int> lag(0, lags ? lags - 1 : 0);
            std::normal_distribution<float> t(0.0f, 4.0f);
            for (float& x : v) {
                if (lags) {
                    const float r = corr(rng);
                    x = r >= 0 ? r + float(lag(rng)) : r - float(lag(rng));
                } else {
                    x = t(rng);
                }
            }
            paths.push_back(f / ("m" + std::to_string(k) + ".vmp"));
            WriteMap(paths.back(), lags ? 3 : 1, lags, boxes[k], v, 256, 1, 10 + k);
            std::vector<double> d(v.begin(), v.end());
            gytest::WriteRaw(f.dir / ("v" + std::to_string(k)), d);
            const std::vector<std::int32_t> b = {boxes[k].xStart, boxes[k].xEnd, boxes[k].yStart,
                                                 boxes[k].yEnd,   boxes[k].zStart, boxes[k].zEnd};
            gytest::WriteRaw(f.dir / ("b" + std::to_string(k)), b);
            args.push_back(f / ("v" + std::to_string(k)));
            boxArgs.push_back(f / ("b" + std::to_string(k)));
        }
        args.insert(args.end(), boxArgs.begin(), boxArgs.end());
        AveragedMap avg;
        std::string message;
        ASSERT_TRUE(AverageVmpFiles(paths, avg, message)) << message;
        ASSERT_TRUE(WriteAveragedVmp(f / "avg.vmp", avg, message)) << message;
        ASSERT_TRUE(gytest::RunPython(kMapReference, args));
        const std::vector<double> ref = gytest::ReadRaw<double>(f.dir / "ref");
        const std::vector<std::int32_t> refBox = gytest::ReadRaw<std::int32_t>(f.dir / "ref.box");
        VmpFile back;
        ASSERT_TRUE(ReadVmpFile(f / "avg.vmp", back, message)) << message;
        const MapBox& b = back.header.box;
        EXPECT_EQ((std::vector<int>{b.xStart, b.yStart, b.zStart, b.xEnd, b.yEnd, b.zEnd}),
                  std::vector<int>(refBox.begin(), refBox.end()));
        EXPECT_EQ(back.header.mapType, lags ? 3 : 1);
        EXPECT_EQ(back.header.lags, lags);
        EXPECT_EQ(back.header.maps.at(0).name, "AveragedMap");
        EXPECT_EQ(back.header.maps.at(0).clusterSize, 12);  // the last file's
        ASSERT_EQ(back.data.size(), ref.size());
        // Votes exactly between two lags, or cancelling each other, leave the
        // mean angle to rounding noise; those voxels are left out.
        const std::vector<std::uint8_t> tie = gytest::ReadRaw<std::uint8_t>(f.dir / "ref.tie");
        ASSERT_EQ(tie.size(), ref.size());
        std::size_t ties = 0;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            ties += tie[i];
            if (!tie[i]) {
                ASSERT_NEAR(back.data[i], ref[i], 1e-5) << "voxel " << i;
            }
        }
        EXPECT_GT(ref.size() - ties, ref.size() / 3);
    }
}

TEST(DataSetAveraging, LagExamples)
{
    // Why: 2.4 and -4.2 with 8 lags give r 0.1 and the mean angle 3 pi / 4, so
    // 3.1; lags 7, 0 and 0 meet just below the top of the circle and round up
    // to 8, which is lag 0; a negative correlation takes the lag's sign.
    Folder f("avg_lag");
    struct Case {
        std::vector<float> values;
        float want;
    } cases[] = {{{2.4f, -4.2f}, 3.1f}, {{7.5f, 0.5f, 0.5f}, 0.5f}, {{-1.25f, -1.25f}, -1.25f}, {{-3.5f, 3.5f}, 3.0f}};
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            paths.push_back(f / ("m" + std::to_string(k) + ".vmp"));
            WriteMap(paths.back(), 3, 8, Box(1, 1, 1, 1, 1, 1), {c.values[k]});
        }
        AveragedMap avg;
        std::string m;
        ASSERT_TRUE(AverageVmpFiles(paths, avg, m)) << m;
        EXPECT_NEAR(avg.data.at(0), c.want, 1e-5) << c.values.front();
    }
}

TEST(DataSetAveraging, VolumesAreClampedAndTruncated)
{
    // Why: 100 and 101 give 100, 5 and 7 give 10, 240 and 250 give 225.
    Folder f("avg_vmr");
    const int pairs[][3] = {{100, 101, 100}, {5, 7, 10}, {240, 250, 225}};
    for (const auto& p : pairs) {
        WriteVolume(f / "a.vmr", std::uint8_t(p[0]));
        WriteVolume(f / "b.vmr", std::uint8_t(p[1]));
        std::vector<std::uint8_t> mean;
        std::string m;
        ASSERT_TRUE(AverageVmrFiles({f / "a.vmr", f / "b.vmr"}, mean, m)) << m;
        ASSERT_TRUE(WriteAveragedVmr(f / "avg.vmr", mean, m)) << m;
        VmrVolume back;
        ASSERT_TRUE(ReadVmrFile(f / "avg.vmr", back, m)) << m;
        EXPECT_EQ(back.nDimX, 256);
        EXPECT_EQ(back.voxels.at(12345), p[2]);
    }
}

TEST(DataSetAveraging, TimeCoursesAverageAndKeepTheFirstHeader)
{
    // Why: the mean is truncated per value in file order, and a list of one
    // is a version-2 copy.
    Folder f("avg_vtc");
    const VtcHeader h = SmallVtc();
    std::vector<std::uint16_t> a(h.DataValues()), b(h.DataValues());
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::uint16_t(i * 7 % 1000), b[i] = std::uint16_t(i * 13 % 999 + 1);
    WriteTimeCourse(f / "a.vtc", h, a);
    WriteTimeCourse(f / "b.vtc", h, b);
    VtcHeader out;
    std::vector<std::uint16_t> mean;
    std::string m;
    ASSERT_TRUE(AverageVtcFiles({f / "a.vtc", f / "b.vtc"}, out, mean, m)) << m;
    ASSERT_EQ(mean.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(mean[i], (a[i] + b[i]) / 2) << i;
    EXPECT_EQ(out.protocol, "p.prt");
    ASSERT_TRUE(AverageVtcFiles({f / "a.vtc"}, out, mean, m));
    EXPECT_EQ(mean, a);
}

TEST(DataSetAveraging, ListsThatDoNotFitAreRefused)
{
    // Why: files of another kind, size, type, resolution or box must stop the
    // averaging with a message instead of giving a misaligned mean.
    Folder f("avg_bad");
    WriteVolume(f / "v256.vmr", 100);
    WriteVolume(f / "v64.vmr", 100, 64);
    std::ofstream(f / "short.vmr", std::ios::binary) << std::string("\x00\x01\x00\x01\x00\x01xx", 8);
    WriteMap(f / "t.vmp", 1, 0, Box(1, 2, 1, 2, 1, 2), std::vector<float>(8, 1.0f));
    WriteMap(f / "lag8.vmp", 3, 8, Box(1, 2, 1, 2, 1, 2), std::vector<float>(8, 1.0f));
    WriteMap(f / "lag6.vmp", 3, 6, Box(1, 2, 1, 2, 1, 2), std::vector<float>(8, 1.0f));
    WriteMap(f / "res3.vmp", 1, 0, Box(1, 2, 1, 2, 1, 2), std::vector<float>(8, 1.0f), 256, 3);
    WriteMap(f / "z300.vmp", 1, 0, Box(1, 2, 1, 2, 1, 2), std::vector<float>(8, 1.0f), 300);
    {
        std::string bytes;
        std::ifstream in(f / "t.vmp", std::ios::binary);
        bytes = gytest::StreamBytes(in);
        std::ofstream(f / "cut.vmp", std::ios::binary) << bytes.substr(0, bytes.size() - 5);
    }
    VtcHeader h = SmallVtc();
    WriteTimeCourse(f / "a.vtc", h, std::vector<std::uint16_t>(h.DataValues(), 5));
    VtcHeader moved = h;
    moved.xStart += 3, moved.xEnd += 3;
    WriteTimeCourse(f / "moved.vtc", moved, std::vector<std::uint16_t>(moved.DataValues(), 5));
    VtcHeader longer = SmallVtc(4);
    WriteTimeCourse(f / "long.vtc", longer, std::vector<std::uint16_t>(longer.DataValues(), 5));
    std::ofstream(f / "cut.vtc", std::ios::binary) << std::string("\x02\x00run\x00p\x00\x03\x00", 10);

    struct Case {
        char kind;
        std::vector<std::string> files;
        const char* needle;
    } cases[] = {
        {'r', {"v256.vmr"}, "At least two files"},
        {'r', {"v256.vmr", "v64.vmr"}, "256 x 256 x 256"},
        {'r', {"v256.vmr", "missing.vmr"}, "missing.vmr"},
        {'r', {"v256.vmr", "short.vmr"}, "short.vmr"},
        {'p', {"t.vmp"}, "At least two files"},
        {'p', {"t.vmp", "lag8.vmp"}, "same map type"},
        {'p', {"lag8.vmp", "lag6.vmp"}, "same map type"},
        {'p', {"t.vmp", "res3.vmp"}, "resolution"},
        {'p', {"t.vmp", "z300.vmp"}, "256 voxel cube"},
        {'p', {"t.vmp", "cut.vmp"}, "cut.vmp"},
        {'p', {"t.vmp", "missing.vmp"}, "ERROR"},
        {'t', {"a.vtc", "moved.vtc"}, "bounding box"},
        {'t', {"a.vtc", "long.vtc"}, "Different number of volumes"},
        {'t', {"a.vtc", "cut.vtc"}, "cut.vtc"},
        {'t', {"a.vtc", "missing.vtc"}, "Can not open .vtc file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& n : c.files)
            paths.push_back(f / n);
        std::string m;
        bool ok = true;
        if (c.kind == 'r') {
            std::vector<std::uint8_t> mean;
            ok = AverageVmrFiles(paths, mean, m);
        } else if (c.kind == 'p') {
            AveragedMap map;
            ok = AverageVmpFiles(paths, map, m);
        } else {
            VtcHeader out;
            std::vector<std::uint16_t> mean;
            ok = AverageVtcFiles(paths, out, mean, m);
        }
        EXPECT_FALSE(ok) << c.files.back();
        EXPECT_NE(m.find(c.needle), std::string::npos) << c.files.back() << ": " << m;
    }
}
