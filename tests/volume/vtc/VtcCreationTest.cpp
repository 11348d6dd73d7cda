// Creation of volume time courses from a small functional run: the whole run
// against an independent numpy computation, the geometry, the box rules, and
// the inputs that must stop a run before anything is written.

#include "volume/vtc/VtcCreation.h"

#include "VtcRunFixture.h"
#include "common/FileBytes.h"
#include "common/LoweredLimit.h"
#include "common/PythonScript.h"
#include "document/formats/FmrHeader.h"
#include "volume/talairach/TalFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace gy;
using namespace vtctest;

namespace {

// The whole creation in numpy from the fixture's numbers: matrix, trilinear
// sampling, box rule and adjustment, block means, time-fastest layout.
const char* const kReference = R"(
import sys, json, numpy as np
a = json.loads(sys.argv[1])
Nc, Nr, Ns, V = a['cols'], a['rows'], a['slices'], a['volumes']
Dx, Dy, Dz = a['dims']
def rot(ax, ay, az):
    ax, ay, az = np.radians([ax, ay, az])
    c, s = np.cos, np.sin
    Rx = np.array([[1,0,0,0],[0,c(ax),s(ax),0],[0,-s(ax),c(ax),0],[0,0,0,1]])
    Ry = np.array([[c(ay),0,-s(ay),0],[0,1,0,0],[s(ay),0,c(ay),0],[0,0,0,1]])
    Rz = np.array([[c(az),s(az),0,0],[-s(az),c(az),0,0],[0,0,1,0],[0,0,0,1]])
    return Rx @ Ry @ Rz
def tra(tx, ty, tz):
    m = np.eye(4); m[:3, 3] = [tx, ty, tz]; return m
t = a['trf']
cs = t['cs']
M = np.diag([Nr / t['fovY'], 1.0 / (t['thick'] + t['gap']), Nc / t['fovX'], 1.0])
M = M @ rot(0, 0, t['tracor'] if cs == 1 else -t['tracor']) @ rot(0, -t['sagcor'], 0) @ rot(t['trasag'], 0, 0)
M = M @ tra(Dx // 2 - t['pos'][0], Dy // 2 - t['pos'][1], Dz // 2 - t['pos'][2])
mode = a['mode']
if mode >= 2:
    b = a['acpc']
    zs = (256 - Dz) // 2 if mode == 2 else 0
    M = M @ tra(b['pos'][0] - Dx // 2, b['pos'][1] - Dy // 2, b['pos'][2] - Dz // 2 - zs) @ rot(-b['trasag'], b['sagcor'], b['tracor'])
if a.get('matrix_out'):
    M.astype('<f8').tofile(a['matrix_out'])
def sample(vol, x, y, z, centre_z):
    p = np.stack([x - (Dx - 1) / 2.0, y - (Dy - 1) / 2.0, z - centre_z, np.ones_like(x)])
    q = np.tensordot(M, p, axes=1)
    if cs == 1: q[1] = -q[1]
    r, s, c = q[0] + (Nr - 1) / 2.0, q[1] + (Ns - 1) / 2.0, q[2] + (Nc - 1) / 2.0
    r0, s0, c0 = np.floor(r).astype(int), np.floor(s).astype(int), np.floor(c).astype(int)
    ok = (r0 >= 0) & (r0 + 1 < Nr) & (s0 >= 0) & (s0 + 1 < Ns) & (c0 >= 0) & (c0 + 1 < Nc)
    r0, s0, c0 = np.where(ok, r0, 0), np.where(ok, s0, 0), np.where(ok, c0, 0)
    fr, fs, fc = r - r0, s - s0, c - c0
    val = np.zeros(x.shape)
    for ds, ws in ((0, 1 - fs), (1, fs)):
        for dr, wr in ((0, 1 - fr), (1, fr)):
            for dc, wc in ((0, 1 - fc), (1, fc)):
                val += ws * wr * wc * vol[s0 + ds, r0 + dr, c0 + dc]
    return np.where(ok, val, 0.0)
run = np.fromfile(a['data'], dtype='<u2').reshape(V, Ns, Nr, Nc).astype(np.float64)
tl = a['landmarks']  # AC PC AP PP SP IP LP RP
AC, PC, AP, PP, SP, IP, LP, RP = [np.array(p, float) for p in tl]
def talairach(j, i, k):
    y = np.where(i <= 128, 128 - (AC[1] - SP[1]) / 74.0 * (128 - i), 128 + (IP[1] - AC[1]) / 42.0 * (i - 128))
    x = np.where(j <= 128, AC[0] - (AC[0] - AP[0]) / 70.0 * (128 - j),
        np.where(j <= 151, PC[0] - (151 - j) * (PC[0] - AC[0]) / 23.0, PP[0] - (PP[0] - PC[0]) / 79.0 * (230 - j)))
    z = np.where(k <= 128, AC[2] - (AC[2] - RP[2]) / 68.0 * (128 - k), AC[2] + (LP[2] - AC[2]) / 68.0 * (k - 128))
    return x, y, z
def mapped(vol, box):
    yy, xx = np.meshgrid(np.arange(box[2], box[3]), np.arange(box[0], box[1]), indexing='ij')
    xx, yy = xx.astype(float), yy.astype(float)
    out = np.zeros((box[5] - box[4],) + xx.shape)
    for k, z in enumerate(range(box[4], box[5])):
        zz = np.full(xx.shape, float(z))
        if mode == 3:
            x, y, zt = talairach(xx, yy, zz)
            out[k] = sample(vol, x, y, zt, 127.5)
        else:
            out[k] = sample(vol, xx, yy, zz, (Dz - 1) / 2.0)
    return out
res = a['resolution']
def adjust(box):
    out = []
    for ax in range(3):
        s, e = box[2 * ax], box[2 * ax + 1]
        e = min(max(e + 2, 0), 252) if res == 3 else min(max(e, 0), 255)
        s = min(max(s, 0), e)
        e -= (e - s) % res
        out += [s, e]
    return out
if mode == 3:
    box = adjust(a['talbox'])
else:
    L = [Dx, Dy, Dz] if mode == 1 else [256, 256, 256]
    v0 = mapped(run[0], [0, L[0], 0, L[1], 0, L[2]])
    zz, yy, xx = np.nonzero(v0 > a['threshold'])
    box = adjust([max(xx.min(), 1), min(xx.max(), L[0] - 3), max(yy.min(), 1), min(yy.max(), L[1] - 3),
                  max(zz.min(), 1), min(zz.max(), L[2] - 3)])
nx, ny, nz = [(box[2 * k + 1] - box[2 * k]) // res for k in range(3)]
out = np.zeros((nz, ny, nx, V), np.uint16)
for n in range(V):
    w = np.trunc(mapped(run[n], box))
    w = w[:nz * res, :ny * res, :nx * res].reshape(nz, res, ny, res, nx, res)
    cnt = (w != 0).sum(axis=(1, 3, 5))
    tot = w.sum(axis=(1, 3, 5))
    out[..., n] = np.where(cnt > 0, np.floor(tot / np.maximum(cnt, 1) + 0.5), 0).astype(np.uint16)
with open(a['out'], 'wb') as f:
    np.array(box, '<i4').tofile(f)
    out.astype('<u2').tofile(f)
)";

std::string TrfJson(const TrfRecord& t)
{
    std::ostringstream s;
    s << "{\"pos\": [" << t.position[0] << ", " << t.position[1] << ", " << t.position[2] << "], \"fovX\": " << t.fovX
      << ", \"fovY\": " << t.fovY << ", \"thick\": " << t.thickness << ", \"gap\": " << t.gap
      << ", \"tracor\": " << t.angleTraCor << ", \"trasag\": " << t.angleTraSag << ", \"sagcor\": " << t.angleSagCor
      << ", \"cs\": " << t.coordinateSystem << "}";
    return s.str();
}

std::string ReferenceArgs(const RunFixture& f, const VtcCreationInput& in, const fs::path& data, const fs::path& out,
                          const std::string& matrixOut = "")
{
    std::ostringstream s;
    s << "{\"cols\": " << f.cols << ", \"rows\": " << f.rows << ", \"slices\": " << f.slices
      << ", \"volumes\": " << f.volumes << ", \"data\": \"" << data.string() << "\", \"out\": \"" << out.string()
      << "\", \"dims\": [" << in.dimX << ", " << in.dimY << ", " << in.dimZ << "], \"mode\": " << in.mode
      << ", \"resolution\": " << in.resolution << ", \"threshold\": " << in.threshold << ", \"talbox\": ["
      << in.talairachBox[0];
    for (int k = 1; k < 6; ++k)
        s << ", " << in.talairachBox[k];
    s << "], \"trf\": " << TrfJson(f.trf) << ", \"acpc\": " << TrfJson(f.acpc) << ", \"landmarks\": [";
    for (int p = 0; p < kTalLandmarkCount; ++p)
        s << (p ? ", " : "") << "[" << f.tal.point[p][0] << ", " << f.tal.point[p][1] << ", " << f.tal.point[p][2]
          << "]";
    s << "]";
    if (!matrixOut.empty())
        s << ", \"matrix_out\": \"" << matrixOut << "\"";
    s << "}";
    return s.str();
}

std::vector<char> VtcFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::string bytes = gytest::StreamBytes(f);
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace

TEST(VtcCreation, EveryModeEqualsTheNumpyComputationAndOneOrTwoJobsWriteTheSameFile)
{
    // Why: the .vtc of a run is the contract with the statistics; each mode's
    // header and samples must equal an independent computation, and splitting
    // the mapping over jobs must not change a byte.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    RunFixture f("vtc_modes");
    const fs::path data = f.dir / "data.raw";
    gytest::WriteRaw(data, f.data);
    struct Case {
        int mode, resolution, dim;
        float threshold;
        float slab[3], acpc[3];  // positions along the first, second, third index
    } cases[] = {
        {1, 3, 64, 100.0f, {30.5f, 33.0f, 29.0f}, {0, 0, 0}},
        {1, 1, 64, 0.0f, {30.5f, 33.0f, 29.0f}, {0, 0, 0}},
        {2, 3, 64, 600.0f, {30.5f, 33.0f, 29.0f}, {36.0f, 30.5f, 130.0f}},
        {3, 3, 256, 0.0f, {126.5f, 129.0f, 125.0f}, {130.0f, 126.5f, 124.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " resolution " + std::to_string(c.resolution));
        for (int k = 0; k < 3; ++k)
            f.trf.position[k] = c.slab[k], f.acpc.position[k] = c.acpc[k];
        f.Write();
        VtcCreationInput in = f.Input(c.mode);
        in.resolution = c.resolution;
        in.threshold = c.threshold;
        in.dimX = in.dimY = in.dimZ = c.dim;
        in.hrfShift = 2;
        in.segmentSize = 12;
        in.segmentOffset = 3;
        in.workerThreads = 1;
        const VtcCreationResult one = CreateVtc(in);
        ASSERT_TRUE(one.ok) << one.message;
        const std::vector<char> bytesOne = VtcFileBytes(one.path);
        in.workerThreads = 2;
        const VtcCreationResult two = CreateVtc(in);
        ASSERT_TRUE(two.ok) << two.message;
        EXPECT_TRUE(VtcFileBytes(two.path) == bytesOne) << "two jobs wrote another file";
        in.workerThreads = 5;
        ASSERT_TRUE(CreateVtc(in).ok);
        EXPECT_TRUE(VtcFileBytes(two.path) == bytesOne) << "five jobs wrote another file";

        const fs::path out = f.dir / "ref.raw";
        ASSERT_TRUE(gytest::RunPython(kReference, {ReferenceArgs(f, in, data, out)}));
        const std::vector<char> ref = VtcFileBytes(out.string());
        ASSERT_GE(ref.size(), 24u);
        std::int32_t box[6];
        std::memcpy(box, ref.data(), 24);

        VtcHeader h;
        std::unique_ptr<std::uint16_t[]> samples;
        std::string message;
        ASSERT_EQ(ReadVtcFile(one.path, h, samples, message), VtcResult::Ok) << message;
        EXPECT_EQ(h.version, 2);
        EXPECT_EQ(h.sourceFMR, in.fmrPath);
        EXPECT_EQ(h.protocol, "task.prt");
        EXPECT_EQ(h.volumes, kVolumes);
        EXPECT_EQ(h.resolution, c.resolution);
        EXPECT_EQ((std::array<int, 6>{h.xStart, h.xEnd, h.yStart, h.yEnd, h.zStart, h.zEnd}),
                  (std::array<int, 6>{box[0], box[1], box[2], box[3], box[4], box[5]}));
        EXPECT_EQ(h.hrfShift, 2);
        EXPECT_FLOAT_EQ(h.tr, 2500.0f);
        EXPECT_EQ(h.segmentSize, 12);
        EXPECT_EQ(h.segmentOffset, 3);
        ASSERT_EQ(ref.size(), 24 + 2 * h.DataValues());
        std::size_t differ = 0, nonZero = 0;
        for (std::size_t i = 0; i < h.DataValues(); ++i) {
            std::uint16_t r;
            std::memcpy(&r, ref.data() + 24 + 2 * i, 2);
            differ += r != samples[i];
            nonZero += samples[i] != 0;
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_GE(nonZero, 2000u) << "the fixture hardly reaches the box";
        int written = 0;
        for (const auto& e : fs::directory_iterator(f.dir))
            written += e.path().filename().string().rfind("run.vtc", 0) == 0;
        EXPECT_EQ(written, 1) << "a temporary file was left beside the .vtc";
    }
}

TEST(VtcCreation, MatrixWithAnglesEqualsNumpy)
{
    // Why: the order and signs of the three rotations and of the AC-PC term
    // decide where every voxel comes from; numpy builds the same product.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    RunFixture f("vtc_matrix", 80, 64);
    f.trf.angleTraCor = 12.5f;
    f.trf.angleTraSag = -7.0f;
    f.trf.angleSagCor = 3.25f;
    f.acpc.angleTraCor = -4.0f;
    f.acpc.angleTraSag = 9.0f;
    f.acpc.angleSagCor = 2.0f;
    for (int cs : {1, 2}) {
        f.trf.coordinateSystem = cs;
        VtcCreationInput in = f.Input(2);
        in.dimX = 256, in.dimY = 240, in.dimZ = 176;
        C3dMatrix m = FunctionalToAnatomicalMatrix(f.trf, 64, 80, in.dimX, in.dimY, in.dimZ);
        m = AppendACPCTransformation(m, f.acpc, in.dimX, in.dimY, in.dimZ, (256 - in.dimZ) / 2);
        const fs::path mout = f.dir / "matrix.raw";
        // The reference stops after the matrix when the run has no data file.
        const std::string script = std::string(kReference).substr(0, std::string(kReference).find("def sample"));
        ASSERT_TRUE(gytest::RunPython(script, {ReferenceArgs(f, in, f.dir / "none.raw", f.dir / "none", mout.string())}));
        const std::vector<double> ref = gytest::ReadRaw<double>(mout);
        ASSERT_EQ(ref.size(), 16u);
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(m.m[k], ref[k], 2e-4 * std::max(1.0, std::abs(ref[k]))) << "element " << k << " cs " << cs;
    }
}

TEST(VtcCreation, NonSquareImagesScaleRowsAndColumnsAlikeInAllModes)
{
    // Why: a 64 x 80 matrix must land in the same place whether the run is
    // aligned with the AC-PC file or transformed into Talairach space with
    // the default landmarks (which map every voxel onto itself).
    RunFixture f("vtc_nonsquare", 64, 80, 6, 1);
    f.trf.fovX = 128.0f;
    f.trf.fovY = 160.0f;
    f.trf.position[0] = 128.0f;
    f.trf.position[1] = 128.0f;
    f.trf.position[2] = 128.0f;
    f.acpc.position[0] = 128.0f, f.acpc.position[1] = 128.0f, f.acpc.position[2] = 128.0f;
    f.tal = TalLandmarks();
    f.Write();
    VtcCreationInput aligned = f.Input(2);
    aligned.resolution = 1;
    aligned.fixedBox = true;
    aligned.box = kDefaultTalairachBox;
    VtcCreationInput talairach = f.Input(3);
    talairach.resolution = 1;
    talairach.vtcPath = "tal.vtc";
    const VtcCreationResult a = CreateVtc(aligned);
    const VtcCreationResult t = CreateVtc(talairach);
    ASSERT_TRUE(a.ok) << a.message;
    ASSERT_TRUE(t.ok) << t.message;
    VtcHeader ha, ht;
    std::unique_ptr<std::uint16_t[]> da, dt;
    std::string m;
    ASSERT_EQ(ReadVtcFile(a.path, ha, da, m), VtcResult::Ok);
    ASSERT_EQ(ReadVtcFile(t.path, ht, dt, m), VtcResult::Ok);
    ASSERT_EQ(ha.DataValues(), ht.DataValues());
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < ha.DataValues(); ++i) {
        ASSERT_EQ(da[i], dt[i]) << "voxel " << i;
        nonZero += da[i] != 0;
    }
    EXPECT_GT(nonZero, 1000u);
}

TEST(VtcCreation, BoxAdjustmentTable)
{
    // Why: the box decides the grid of the file; the ends must be whole
    // steps inside the cube (a 0..255 range at resolution 3 gives 84 voxels).
    struct Case {
        VtcBox in;
        int resolution;
        VtcBox out;
    } cases[] = {
        {{0, 255, 0, 255, 0, 255}, 3, {0, 252, 0, 252, 0, 252}},
        {{0, 255, 0, 255, 0, 255}, 1, {0, 255, 0, 255, 0, 255}},
        {{10, 20, 11, 20, 12, 20}, 3, {10, 22, 11, 20, 12, 21}},
        {{4096, 0, 4096, 0, 4096, 0}, 1, {0, 0, 0, 0, 0, 0}},
        {{4096, 0, 4096, 0, 4096, 0}, 3, {2, 2, 2, 2, 2, 2}},
        {{57, 231, 52, 172, 59, 197}, 3, {57, 231, 52, 172, 59, 197}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustVtcBox(c.in, c.resolution), c.out);
    EXPECT_EQ(ClampIntoTalairachBox({0, 255, 100, 110, 250, 255}, kDefaultTalairachBox),
              (VtcBox{57, 231, 100, 110, 196, 197}));
}

TEST(VtcCreation, BlockMeanLeavesZerosOut)
{
    // Why: zero samples outside the slab must not darken the edge voxels; a
    // cube of zeros stays 0, and the mean rounds half up.
    std::vector<std::uint16_t> work(kWorkVoxels, 0);
    auto at = [&](int x, int y, int z) -> std::uint16_t& { return work[(std::size_t(z) * 256 + y) * 256 + x]; };
    at(0, 0, 0) = 10;
    at(1, 0, 0) = 11;  // mean 10.5 -> 11
    at(3, 0, 0) = 7;   // the second cube has one sample
    std::uint16_t out[3] = {99, 99, 99};
    AverageVtcBlocks(work.data(), {0, 9, 0, 3, 0, 3}, 3, out, 1);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 0);
}

TEST(VtcCreation, UnreadableInputsStopTheRunBeforeAnythingIsWritten)
{
    // Why: a run that cannot read its header, geometry, landmarks or slice
    // files would write a wrong file and call it done; it must stop and say
    // which file, leaving the target untouched.
    struct Case {
        const char* name;
        std::function<void(RunFixture&, VtcCreationInput&)> spoil;
        const char* needle;
    } cases[] = {
        {"missing fmr", [](RunFixture& f, VtcCreationInput&) { fs::remove(f.dir / "run.fmr"); }, ".fmr"},
        {"garbage fmr", [](RunFixture& f, VtcCreationInput&) { std::ofstream(f.dir / "run.fmr") << "NrOfVolumes: x\n"; },
         "ERROR"},
        {"short stc",
         [](RunFixture& f, VtcCreationInput&) { fs::resize_file(f.dir / "run3.stc", 4 + 2 * kRows * kCols * 3); },
         "run3.stc"},
        {"missing stc", [](RunFixture& f, VtcCreationInput&) { fs::remove(f.dir / "run8.stc"); }, "run8.stc"},
        {"stc of other size",
         [](RunFixture& f, VtcCreationInput&) {
             std::fstream s(f.dir / "run2.stc", std::ios::in | std::ios::out | std::ios::binary);
             const std::uint16_t rows = 15;
             s.write(reinterpret_cast<const char*>(&rows), 2);
         },
         "run2.stc"},
        {"missing trf", [](RunFixture& f, VtcCreationInput&) { fs::remove(f.dir / "run.trf"); }, ".trf"},
        {"truncated trf",
         [](RunFixture& f, VtcCreationInput&) { std::ofstream(f.dir / "run.trf") << "\nFileVersion:  2\nx: 1\n"; },
         "run.trf"},
        {"zero field of view",
         [](RunFixture& f, VtcCreationInput&) {
             f.trf.fovX = 0.0f;
             f.Write();
         },
         "run.trf"},
        {"missing acpc trf", [](RunFixture& f, VtcCreationInput&) { fs::remove(f.dir / "acpc.trf"); }, ".trf"},
        {"missing tal", [](RunFixture& f, VtcCreationInput&) { fs::remove(f.dir / "run.tal"); }, ".tal"},
        {"truncated tal",
         [](RunFixture& f, VtcCreationInput&) { std::ofstream(f.dir / "run.tal") << "Project: a\nAC: 1 2 3\n"; },
         "run.tal"},
        {"no voxel above threshold", [](RunFixture&, VtcCreationInput& in) { in.threshold = 60000.0f; }, "threshold"},
        {"resolution 2", [](RunFixture&, VtcCreationInput& in) { in.resolution = 2; }, "resolution"},
        {"huge anatomy", [](RunFixture&, VtcCreationInput& in) { in.dimX = 300; }, "256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f("vtc_bad");
        VtcCreationInput in = f.Input(3);
        in.dimX = in.dimY = in.dimZ = 64;
        if (std::string(c.name) == "no voxel above threshold")
            in = f.Input(1), in.dimX = in.dimY = in.dimZ = 64;
        std::ofstream(f.dir / "run.vtc") << "old";
        c.spoil(f, in);
        const VtcCreationResult r = CreateVtc(in);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.needle), std::string::npos) << r.message;
        EXPECT_EQ(VtcFileBytes((f.dir / "run.vtc").string()), (std::vector<char>{'o', 'l', 'd'}));
    }
}

TEST(VtcCreation, AFileSizeLimitThatStopsTheWriteIsNamed)
{
    // Why: a VTC whose write met the file-size limit of the process (ulimit
    // -f) was reported as "Unable to write .vtc file" without a reason, so
    // the user looked for a full disk or a folder without permission. The
    // message names the limit; the older file of that name stays as it was.
    RunFixture f("vtc_fsize");
    VtcCreationInput in = f.Input(1);
    in.dimX = in.dimY = in.dimZ = 64;
    std::ofstream(f.dir / "run.vtc") << "old";
    VtcCreationResult r;
    {
        // (Less than the file's header: the run's VTC is small.)
        const gytest::LoweredLimit limit(RLIMIT_FSIZE, 64);
        ASSERT_TRUE(limit.Set());
        r = CreateVtc(in);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("ERROR: Unable to write .vtc file > " + in.OutputPath() + " <", 0), 0u) << r.message;
    EXPECT_NE(r.message.find("the file-size limit of the process (ulimit -f)"), std::string::npos) << r.message;
    EXPECT_EQ(VtcFileBytes((f.dir / "run.vtc").string()), (std::vector<char>{'o', 'l', 'd'}));
    // Without the limit the same run is written.
    EXPECT_TRUE(CreateVtc(in).ok);
}

TEST(VtcCreation, ABoxTheVolumeCannotHoldWritesNothing)
{
    // Why: a Talairach VTC made for a volume that does not hold the Talairach
    // box was written whole, and only linking it to the volume then failed
    // with "VTC file position (59-196 ...) does not fit in VMR file (0-5 ...)",
    // leaving the complete .vtc on disk (and an older one of that name
    // replaced) although the step had failed. A box outside the volume is
    // refused before anything is written, in every form of the creation; an
    // older file of that name stays as it was, and no other file is left.
    struct Case {
        const char* name;
        int mode;
        int dim;
        bool fixedBox;
        VtcBox box;
        bool fits;
    } cases[] = {
        {"Talairach space, a volume of 6 voxels", 3, 6, false, {}, false},
        {"Talairach space, a volume of 64 voxels", 3, 64, false, {}, false},
        {"Talairach space, a fixed box, a volume of 128 voxels", 3, 128, true, {57, 231, 52, 172, 59, 197}, false},
        {"AC-PC space, a fixed box beyond the volume", 2, 64, true, {0, 99, 0, 63, 0, 63}, false},
        {"aligned, a fixed box beyond the volume", 1, 32, true, {0, 63, 0, 30, 0, 30}, false},
        {"Talairach space, the whole cube", 3, 256, false, {}, true},
        {"aligned, a fixed box inside the volume", 1, 64, true, {0, 63, 0, 63, 0, 63}, true},
    };
    for (const Case& c : cases) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (older ? ", over an older file" : ""));
            RunFixture f("vtc_box");
            VtcCreationInput in = f.Input(c.mode);
            in.dimX = in.dimY = in.dimZ = c.dim;
            in.fixedBox = c.fixedBox;
            if (c.fixedBox)
                in.box = c.box;
            if (older)
                std::ofstream(f.dir / "run.vtc") << "old";
            std::set<std::string> before;
            for (const auto& e : fs::directory_iterator(f.dir))
                before.insert(e.path().filename().string());
            const VtcCreationResult r = CreateVtc(in);
            std::set<std::string> after;
            for (const auto& e : fs::directory_iterator(f.dir))
                after.insert(e.path().filename().string());
            if (c.fits) {
                ASSERT_TRUE(r.ok) << r.message;
                VtcHeader h;
                std::unique_ptr<std::uint16_t[]> data;
                std::string m;
                ASSERT_EQ(ReadVtcFile(r.path, h, data, m), VtcResult::Ok) << m;
                EXPECT_TRUE(CheckVtcBoxInVolume(h, c.dim, c.dim, c.dim, m)) << m;
                continue;
            }
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.message.find("does not fit in VMR file"), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("No .vtc was written."), std::string::npos) << r.message;
            EXPECT_EQ(after, before);
            if (older)
                EXPECT_EQ(VtcFileBytes((f.dir / "run.vtc").string()), (std::vector<char>{'o', 'l', 'd'}));
            else
                EXPECT_FALSE(fs::exists(f.dir / "run.vtc"));
        }
    }
}

TEST(VtcCreation, ReportsTheTransformationValuesTheDocumentTakesOnlyOnceTheInputsPassed)
{
    // Why: after a run the document holds the values of the last .trf read
    // (the AC-PC file when there is one, with the coordinate system of the
    // functional-to-anatomical file) and, in Talairach space, the landmarks;
    // a run refused at its checks must hand nothing over.
    struct Case {
        int mode, dim;
        float slab[3], acpc[3];  // positions that put the run inside the grid
        bool acpcValues, landmarks;
    } cases[] = {
        {1, 64, {30.5f, 33.0f, 29.0f}, {0, 0, 0}, false, false},
        {2, 64, {30.5f, 33.0f, 29.0f}, {36.0f, 30.5f, 130.0f}, true, false},
        {3, 256, {126.5f, 129.0f, 125.0f}, {130.0f, 126.5f, 124.0f}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RunFixture f("vtc_doc_values");
        for (int k = 0; k < 3; ++k)
            f.trf.position[k] = c.slab[k], f.acpc.position[k] = c.acpc[k];
        f.acpc.angleTraCor = 4.25f;
        f.acpc.fovZ = 200.0f;
        f.acpc.slices = 7;
        f.Write();
        VtcCreationInput in = f.Input(c.mode);
        in.dimX = in.dimY = in.dimZ = c.dim;
        const VtcCreationResult r = CreateVtc(in);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_TRUE(r.inputsRead);
        const TrfRecord& want = c.acpcValues ? f.acpc : f.trf;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.documentTrf.position[k], want.position[k]);
        EXPECT_EQ(r.documentTrf.angleTraCor, want.angleTraCor);
        EXPECT_EQ(r.documentTrf.fovZ, want.fovZ);
        EXPECT_EQ(r.documentTrf.slices, want.slices);
        EXPECT_EQ(r.documentTrf.thickness, want.thickness);
        EXPECT_EQ(r.documentTrf.coordinateSystem, f.trf.coordinateSystem);  // 1; the AC-PC file says 2
        EXPECT_EQ(r.landmarksRead, c.landmarks);
        if (c.landmarks) {
            EXPECT_EQ(r.landmarks.point[TalRP][2], 94);
        }

        // A refused input hands nothing over.
        fs::remove(f.dir / (c.mode == 1 ? "run.trf" : "acpc.trf"));
        const VtcCreationResult refused = CreateVtc(in);
        EXPECT_FALSE(refused.ok);
        EXPECT_FALSE(refused.inputsRead);
        EXPECT_FALSE(refused.landmarksRead);
    }
}

TEST(VtcCreation, SlicesReadOneByOneMakeTheVolumeAndAFailureNamesItsFile)
{
    // Why: the creation reads the slices of a volume side by side; each slice
    // must land in its own place, and a slice that cannot be read must name
    // its file.
    RunFixture f("vtc_slices");
    FunctionalRun run;
    run.folder = f.dir.string() + "/";
    run.prefix = "run";
    run.slices = kSlices, run.rows = kRows, run.columns = kCols, run.volumes = kVolumes;
    const std::size_t volumeValues = std::size_t(kSlices) * kRows * kCols;
    std::string message;
    for (int v : {0, kVolumes - 1}) {
        std::vector<std::uint16_t> whole(volumeValues), bySlice(volumeValues);
        ASSERT_TRUE(run.LoadVolume(v, whole.data(), message)) << message;
        for (int s = kSlices - 1; s >= 0; --s)
            ASSERT_TRUE(run.LoadSlice(v, s, bySlice.data(), message)) << message;
        EXPECT_EQ(whole, bySlice);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), f.data.begin() + std::ptrdiff_t(v * volumeValues)));
    }
    fs::resize_file(f.dir / "run5.stc", 4 + 2 * kRows * kCols);
    std::vector<std::uint16_t> volume(volumeValues);
    EXPECT_TRUE(run.LoadSlice(0, 4, volume.data(), message));
    EXPECT_FALSE(run.LoadSlice(1, 4, volume.data(), message));
    EXPECT_NE(message.find("run5.stc"), std::string::npos) << message;
    message.clear();
    EXPECT_FALSE(run.LoadVolume(1, volume.data(), message));
    EXPECT_NE(message.find("volume 2"), std::string::npos) << message;
}
