// Every step that writes the values of a run, a VTC or a volume, on data that
// uses the whole range of its type: each keeps the range its input has.
// Runs and VTCs hold unsigned 16-bit values (0 .. 65535), 16-bit volumes too,
// anatomical volumes the intensities 0 .. 225. The Gaussian smoothings are
// also compared, value by value, with scipy's gaussian_filter.

#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/alignment/RunAveraging.h"
#include "preprocessing/smoothing/GaussianKernels.h"
#include "PreprocessingDocFixture.h"

#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "volume/VtcRunFixture.h"
#include "volume/talairach/TalairachTransform.h"
#include "volume/transforms/StandardizeTransform.h"
#include "volume/transforms/VolumeTransform.h"
#include "volume/vtc/DataSetAveraging.h"
#include "volume/vtc/VtcCreation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTop = 65535;
// How far an output's extremes may fall inside the input's: 1 % of the
// 16-bit range (interpolation and filters round a little; a clip at 32767
// misses the top by half the range).
constexpr int kRangeSlack = 656;

// The value of full-range data at column (or x) position x of `columns`, at
// time point t of `volumes`: a bright band at the top of the 16-bit range, a
// dark band at 0 and a ramp between them; each moves by a four-cycle wave
// 0 .. 300 over time, so that the top (65535) and the bottom (0) are met at
// the time points where the wave is 0. The ramp's place steps with the row
// and the slice (y, z), so that the image changes along every axis (a motion
// fit needs that).
std::uint16_t FullRangeValue(int x, int columns, int t, int volumes, int y = 0, int z = 0)
{
    x -= (y / 3 + z) % 3;
    const int wave = static_cast<int>(std::lround(150.0 * (1.0 + std::cos(2.0 * kPi * 4.0 * t / volumes + kPi))));
    const int bright = columns * 2 / 5, dark = columns * 3 / 5;
    if (x < bright)
        return static_cast<std::uint16_t>(kTop - wave);
    if (x >= dark)
        return static_cast<std::uint16_t>(wave);
    const double ramp = double(dark - x) / double(dark - bright + 1);
    return static_cast<std::uint16_t>(std::lround(ramp * (kTop - 600) + 300 - wave));
}

RunData FullRangeRun(int slices, int volumes, int rows, int columns)
{
    RunData run(slices, volumes, rows, columns);
    for (int s = 0; s < slices; ++s)
        for (int v = 0; v < volumes; ++v)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    run.Image(s, v)[std::size_t(y) * columns + x] = FullRangeValue(x, columns, v, volumes, y, s);
    return run;
}

// A VTC [z][y][x][t] of the same pattern along x.
std::vector<std::uint16_t> FullRangeVtc(int nx, int ny, int nz, int volumes)
{
    std::vector<std::uint16_t> data(std::size_t(nx) * ny * nz * volumes);
    std::size_t i = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                for (int t = 0; t < volumes; ++t)
                    data[i++] = FullRangeValue(x, nx, t, volumes, y, z);
    return data;
}

// A volume (x fastest) of the pattern along x, scaled to 0 .. top, with a
// border of zeros two voxels wide.
template <class T>
std::vector<T> FullRangeVolume(int dimX, int dimY, int dimZ, int top)
{
    std::vector<T> v(std::size_t(dimX) * dimY * dimZ, 0);
    for (int z = 2; z < dimZ - 2; ++z)
        for (int y = 2; y < dimY - 2; ++y)
            for (int x = 2; x < dimX - 2; ++x)
                v[(std::size_t(z) * dimY + y) * dimX + x] =
                    static_cast<T>(std::lround(double(FullRangeValue(x - 2, dimX - 4, 0, 16)) * top / kTop));
    return v;
}

// A VTC as the document's, linked from a file of the folder.
bool LinkVtc(CGyroluxDoc& doc, const TempFolder& dir, const std::string& name, const std::vector<std::uint16_t>& data,
             int nx, int ny, int nz, int volumes)
{
    VtcHeader h;
    h.volumes = volumes;
    h.resolution = 3;
    h.xStart = 60, h.xEnd = 60 + 3 * nx;
    h.yStart = 50, h.yEnd = 50 + 3 * ny;
    h.zStart = 40, h.zEnd = 40 + 3 * nz;
    std::string message;
    if (!WriteVtc(dir.File(name), h, data.data(), nullptr, message))
        return false;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    return doc.LoadVTC(dir.File(name));
}

// Where scipy's gaussian_filter (mode "nearest", per axis) is compared with a
// smoothing: the dimensions of the raw data (C order), the axes smoothed with
// their FWHM, and the largest difference allowed away from the edges (the
// steps take the centre value outside the data, scipy the nearest one).
struct ScipyCheck {
    std::vector<int> dims;
    std::vector<int> axes;
    std::vector<float> fwhm;
    double tolerance = 0.0;
};

struct StepRun {
    std::vector<std::uint16_t> in, out;  // in the same order
    int top = kTop;                      // the type's top
};

struct Row {
    const char* step;
    std::function<StepRun(const TempFolder&)> run;
    std::optional<ScipyCheck> scipy;
};

constexpr int kSlices = 8, kVolumes = 16, kRows = 16, kColumns = 32;  // powers of 2 for the FFT steps
constexpr int kNx = 20, kNy = 12, kNz = 10;

// The run "run" of the folder as a project of doc, the step's members set by
// `set`, the task run, the new set read back.
StepRun RunStep(const TempFolder& dir, const char* task, const std::function<void(CGyroluxDoc&)>& set)
{
    const RunData run = FullRangeRun(kSlices, kVolumes, kRows, kColumns);
    CGyroluxDoc doc;
    StepRun r;
    r.in = run.values;
    if (!pptest::MakeProject(doc, dir, run))
        return r;
    doc.m_strFileName = "run.fmr";
    doc.m_fInplaneResolutionX = doc.m_fInplaneResolutionY = 3.0f;
    doc.m_fSliceThickness = 3.0f;
    doc.m_fSliceGap = 0.0f;
    doc.m_fTR = 2000.0f;
    doc.m_fInterSliceTime = 250.0f;
    doc.m_strNewPrefix = "new_";
    set(doc);
    if (!pptest::RunTask(doc, task))
        return r;
    r.out = pptest::ReadRun(dir.Folder(), "new_", kSlices, kVolumes, kRows, kColumns).values;
    return r;
}

// The full-range VTC linked to a document, the step's members set, the task
// run on it, the VTC's data afterwards.
StepRun VtcStep(const TempFolder& dir, const char* task, const std::function<void(CGyroluxDoc&)>& set)
{
    StepRun r;
    r.in = FullRangeVtc(kNx, kNy, kNz, kVolumes);
    CGyroluxDoc doc;
    if (!LinkVtc(doc, dir, "run.vtc", r.in, kNx, kNy, kNz, kVolumes))
        return r;
    set(doc);
    if (!pptest::RunTask(doc, task) || doc.m_pVTCData == nullptr)
        return r;
    r.out.assign(doc.m_pVTCData, doc.m_pVTCData + r.in.size());
    return r;
}

// The 16-bit volume through the whole-volume transformation as "To iso-voxel"
// sets it up (voxels of 2 x 2 x 3 mm), or through the Talairach transformation
// with landmarks that stretch it.
StepRun V16Transform(bool sinc)
{
    StepRun r;
    const int a = 40, b = 40, c = 24;
    r.in = FullRangeVolume<std::uint16_t>(a, b, c, kTop);
    IsoVoxelRequest iso;
    iso.voxelX = 2.0f, iso.voxelY = 2.0f, iso.voxelZ = 3.0f;
    iso.sinc = sinc;
    iso.trilinear = !sinc;
    CubeTransformRequest request;
    std::string message;
    if (!SetUpIsoVoxel(iso, a, b, c, request.geometry, request.sampler, message))
        return r;
    request.threads = 2;
    if (!TransformV16ToCube({r.in.data(), a, b, c}, request, r.out, message))
        r.out.clear();
    return r;
}

StepRun V16Talairach()
{
    StepRun r;
    const int n = 64;
    r.in = FullRangeVolume<std::uint16_t>(n, n, n, kTop);
    TalairachRequest request;
    request.sampler.trilinear = true;
    std::string message;
    if (!TalairachTransformV16({r.in.data(), n, n, n}, request, r.out, message))
        r.out.clear();
    return r;
}

StepRun VmrTransform(bool sinc)
{
    StepRun r;
    r.top = 225;
    const int a = 40, b = 40, c = 24;
    const std::vector<std::uint8_t> in = FullRangeVolume<std::uint8_t>(a, b, c, 225);
    r.in.assign(in.begin(), in.end());
    IsoVoxelRequest iso;
    iso.voxelX = 2.0f, iso.voxelY = 2.0f, iso.voxelZ = 3.0f;
    iso.sinc = sinc;
    iso.trilinear = !sinc;
    CubeTransformRequest request;
    std::string message;
    std::vector<std::uint8_t> cube;
    if (!SetUpIsoVoxel(iso, a, b, c, request.geometry, request.sampler, message) ||
        !TransformVMRToCube({in.data(), a, b, c}, nullptr, request, cube, nullptr, message))
        return r;
    r.out.assign(cube.begin(), cube.end());
    return r;
}

// A VTC made from the full-range run (aligned to the anatomy, 3 mm voxels).
StepRun CreateVtcOfRun()
{
    StepRun r;
    vtctest::RunFixture f("full_range_vtc", 16, 16, 8, 4);
    const RunData run = FullRangeRun(8, 4, 16, 16);
    // The fixture's order: volume, slice, row, column.
    for (int v = 0; v < 4; ++v)
        for (int s = 0; s < 8; ++s)
            std::copy_n(run.Image(s, v), run.Pixels(), f.data.data() + (std::size_t(v) * 8 + s) * run.Pixels());
    f.Write();
    r.in = f.data;
    VtcCreationInput in = f.Input(1);
    in.resolution = 1;
    in.dimX = in.dimY = in.dimZ = 64;
    in.fixedBox = true;  // the whole anatomy: the run's dark band too
    in.box = {0, 63, 0, 63, 0, 63};
    const VtcCreationResult made = CreateVtc(in);
    if (!made.ok)
        return r;
    VtcHeader h;
    std::unique_ptr<std::uint16_t[]> data;
    std::string message;
    if (ReadVtcFile(made.path, h, data, message) != VtcResult::Ok)
        return r;
    r.out.assign(data.get(), data.get() + h.DataValues());
    return r;
}

// The average of three runs, the full-range run among them twice and its
// mirror image once, slice by slice.
StepRun AverageRuns()
{
    StepRun r;
    const RunData run = FullRangeRun(kSlices, kVolumes, kRows, kColumns);
    RunData mirror = run;
    for (std::uint16_t& v : mirror.values)
        v = static_cast<std::uint16_t>(kTop - v);
    r.in = run.values;
    r.in.insert(r.in.end(), mirror.values.begin(), mirror.values.end());
    RunData out = run;
    SliceAverage average;
    if (!average.Reset(kVolumes, run.Pixels()))
        return r;
    for (int s = 0; s < kSlices; ++s) {
        for (int k = 0; k < 3; ++k) {
            const RunData& from = k == 1 ? mirror : run;
            std::vector<const std::uint16_t*> images;
            for (int v = 0; v < kVolumes; ++v)
                images.push_back(from.Image(s, v));
            average.Add(k, images.data());
        }
        for (int v = 0; v < kVolumes; ++v)
            average.Average(std::size_t(v), 3, out.Image(s, v));
    }
    // The bands of the mean lie at 2/3 and 1/3 of the range; scaled back to
    // the range of the runs they must reach its ends.
    r.out.resize(out.values.size());
    for (std::size_t i = 0; i < out.values.size(); ++i)
        r.out[i] = static_cast<std::uint16_t>(std::clamp((out.values[i] * 3.0 - kTop) + 0.5, 0.0, double(kTop)));
    return r;
}

// The mean of two full-range VTCs.
StepRun AverageVtcs(const TempFolder& dir)
{
    StepRun r;
    r.in = FullRangeVtc(kNx, kNy, kNz, kVolumes);
    VtcHeader h;
    h.volumes = kVolumes;
    h.resolution = 3;
    h.xStart = 60, h.xEnd = 60 + 3 * kNx;
    h.yStart = 50, h.yEnd = 50 + 3 * kNy;
    h.zStart = 40, h.zEnd = 40 + 3 * kNz;
    std::string message;
    if (!WriteVtc(dir.File("a.vtc"), h, r.in.data(), nullptr, message) ||
        !WriteVtc(dir.File("b.vtc"), h, r.in.data(), nullptr, message))
        return r;
    VtcHeader mean;
    if (!AverageVtcFiles({dir.File("a.vtc"), dir.File("b.vtc")}, mean, r.out, message))
        r.out.clear();
    return r;
}

std::string Joined(const std::vector<int>& v)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < v.size(); ++i)
        s << (i ? "," : "") << v[i];
    return s.str();
}

// True when index i of data of the dimensions lies at least h(axis) from both
// ends of every smoothed axis.
bool Interior(std::size_t i, const ScipyCheck& c)
{
    std::vector<int> at(c.dims.size());
    for (std::size_t k = c.dims.size(); k-- > 0;) {
        at[k] = static_cast<int>(i % std::size_t(c.dims[k]));
        i /= std::size_t(c.dims[k]);
    }
    for (std::size_t a = 0; a < c.axes.size(); ++a) {
        const int h = GaussianHalfWidth(c.fwhm[a]);
        const int p = at[std::size_t(c.axes[a])];
        if (p < h || p >= c.dims[std::size_t(c.axes[a])] - h)
            return false;
    }
    return true;
}

class FullRangeValues : public ::testing::Test {
protected:
    void SetUp() override { RegisterPreprocessing(); }
    void TearDown() override { g_bPreprocessingAbort = 0; }
};

}  // namespace

TEST_F(FullRangeValues, EveryValueWritingStepKeepsTheRangeOfItsInput)
{
    // Why: a run of unsigned 16-bit values 20000 .. 50000 came out of the 3D spatial Gaussian smoothing with its
    // maximum at 32767 and 15 % of its voxels flattened there, while scipy's gaussian_filter gave 49952; the VTC
    // forms of the Gaussian, the trend removal and the high-pass of VTCs clipped the same way. Each step is run on
    // data that reaches 0 and 65535 (0 and 225 for anatomical volumes) in wide bands and must give back values
    // that reach them too; the smoothings must equal scipy's gaussian_filter away from the edges.
    const float sx = 1.5f, sy = 1.5f, sz = 1.0f, st = 2.0f;
    const Row rows[] = {
        {"slice scan time correction (sinc)",
         [](const TempFolder& d) {
             return RunStep(d, "InterSliceScanTimeCorrection", [](CGyroluxDoc& doc) { doc.m_bSincSliceTiming = 1; });
         },
         {}},
        {"slice scan time correction (cubic spline)",
         [](const TempFolder& d) {
             return RunStep(d, "InterSliceScanTimeCorrection", [](CGyroluxDoc& doc) { doc.m_bSincSliceTiming = 0; });
         },
         {}},
        {"mean intensity adjustment",
         [](const TempFolder& d) { return RunStep(d, "MeanIntensityAdjustment", [](CGyroluxDoc&) {}); }, {}},
        {"Gaussian smoothing within each image",
         [=](const TempFolder& d) {
             return RunStep(d, "GaussianSmoothing", [=](CGyroluxDoc& doc) {
                 doc.m_nGaussianMode = 1;
                 doc.m_b3DSmoothing = 0;
                 doc.m_fSpatialGaussFWHM[0] = doc.m_fSpatialGaussFWHM[1] = sx;
             });
         },
         ScipyCheck{{kSlices, kVolumes, kRows, kColumns}, {2, 3}, {sx, sx}, 1.01}},
        {"Gaussian smoothing in 3D",
         [=](const TempFolder& d) {
             return RunStep(d, "GaussianSmoothing", [=](CGyroluxDoc& doc) {
                 doc.m_nGaussianMode = 1;
                 doc.m_b3DSmoothing = 1;
                 doc.m_fSpatialGaussFWHM[0] = sx;
                 doc.m_fSpatialGaussFWHM[1] = sy;
                 doc.m_fSpatialGaussFWHM[2] = sz;
             });
         },
         ScipyCheck{{kSlices, kVolumes, kRows, kColumns}, {3, 2, 0}, {sx, sy, sz}, 1.5}},
        {"Gaussian smoothing along time",
         [=](const TempFolder& d) {
             return RunStep(d, "GaussianSmoothing", [=](CGyroluxDoc& doc) {
                 doc.m_nGaussianMode = 2;
                 doc.m_fTemporalGaussFWHM = st;
             });
         },
         ScipyCheck{{kSlices, kVolumes, kRows, kColumns}, {1}, {st}, 1.01}},
        {"spatial smoothing in the frequency domain",
         [](const TempFolder& d) {
             return RunStep(d, "SpatialFFTSmoothing", [](CGyroluxDoc& doc) {
                 doc.m_fSpatialFFTScale = 1.0f;
                 doc.m_fSpatialFFTLimit = 6.0f;
             });
         },
         {}},
        {"linear trend removal", [](const TempFolder& d) { return RunStep(d, "RemoveTrends", [](CGyroluxDoc&) {}); },
         {}},
        {"temporal high-pass filter",
         [](const TempFolder& d) {
             return RunStep(d, "TemporalFFTSmoothing", [](CGyroluxDoc& doc) {
                 doc.m_fHighPassCycles = 2.0f;
                 doc.m_fLowPassCycles = 100.0f;
             });
         },
         {}},
        {"3D motion correction (trilinear)",
         [](const TempFolder& d) {
             return RunStep(d, "MotionCorrection", [](CGyroluxDoc& doc) { doc.m_bSincInterpolation = 0; });
         },
         {}},
        {"3D motion correction (sinc)",
         [](const TempFolder& d) {
             return RunStep(d, "MotionCorrection", [](CGyroluxDoc& doc) { doc.m_bSincInterpolation = 1; });
         },
         {}},
        {"averaging of runs", [](const TempFolder&) { return AverageRuns(); }, {}},
        {"VTC Gaussian smoothing in 3D",
         [=](const TempFolder& d) {
             return VtcStep(d, "3DGaussianSmoothing", [=](CGyroluxDoc& doc) {
                 doc.m_nGaussianMode = 1;
                 doc.m_fSpatialFWHM = sx;
                 doc.m_fTemporalGaussFWHM = 0.0f;
             });
         },
         ScipyCheck{{kNz, kNy, kNx, kVolumes}, {2, 1, 0}, {sx, sx, sx}, 3.01}},
        {"VTC Gaussian smoothing along time",
         [=](const TempFolder& d) {
             return VtcStep(d, "3DGaussianSmoothing", [=](CGyroluxDoc& doc) {
                 doc.m_nGaussianMode = 2;
                 doc.m_fSpatialFWHM = 0.0f;
                 doc.m_fTemporalGaussFWHM = st;
             });
         },
         ScipyCheck{{kNz, kNy, kNx, kVolumes}, {3}, {st}, 1.01}},
        {"VTC spatial smoothing in the frequency domain",
         [](const TempFolder& d) {
             return VtcStep(d, "Spatial3DFFTSmoothing", [](CGyroluxDoc& doc) {
                 doc.m_fSpatialFFTScale = 1.0f;
                 doc.m_fSpatialFFTLimit = 24.0f;
             });
         },
         {}},
        {"VTC linear trend removal",
         [](const TempFolder& d) { return VtcStep(d, "RemoveTrendsVTC", [](CGyroluxDoc&) {}); }, {}},
        {"VTC temporal high-pass filter",
         [](const TempFolder& d) {
             return VtcStep(d, "Temporal3DFFTSmoothing", [](CGyroluxDoc& doc) {
                 doc.m_fHighPassCycles = 2.0f;
                 doc.m_fLowPassCycles = 100.0f;
             });
         },
         {}},
        {"VTC 3D motion correction",
         [](const TempFolder& d) {
             return VtcStep(d, "MotionCorrectionVTC", [](CGyroluxDoc& doc) { doc.m_bSincInterpolation = 1; });
         },
         {}},
        {"VTC creation", [](const TempFolder&) { return CreateVtcOfRun(); }, {}},
        {"VTC averaging", [](const TempFolder& d) { return AverageVtcs(d); }, {}},
        {"16-bit volume to iso-voxel (sinc)", [](const TempFolder&) { return V16Transform(true); }, {}},
        {"16-bit volume to iso-voxel (trilinear)", [](const TempFolder&) { return V16Transform(false); }, {}},
        {"16-bit volume to Talairach space", [](const TempFolder&) { return V16Talairach(); }, {}},
        {"anatomical volume to iso-voxel (sinc)", [](const TempFolder&) { return VmrTransform(true); }, {}},
        {"anatomical volume to iso-voxel (trilinear)", [](const TempFolder&) { return VmrTransform(false); }, {}},
    };

    MessageRecorder messages;
    std::vector<std::string> jobs;
    std::vector<std::pair<const Row*, StepRun>> compared;
    std::vector<std::unique_ptr<TempFolder>> folders;
    for (const Row& row : rows) {
        folders.push_back(std::make_unique<TempFolder>());
        const TempFolder& dir = *folders.back();
        StepRun r = row.run(dir);
        if (r.in.empty() || r.out.empty()) {
            ADD_FAILURE() << row.step << " gave no result: " << messages.LastText();
            continue;
        }
        const auto [inLow, inHigh] = std::minmax_element(r.in.begin(), r.in.end());
        const auto [outLow, outHigh] = std::minmax_element(r.out.begin(), r.out.end());
        const int slack = r.top == kTop ? kRangeSlack : 3;
        EXPECT_EQ(*inLow, 0) << row.step;
        EXPECT_EQ(*inHigh, r.top) << row.step;
        EXPECT_LE(*outLow, *inLow + slack) << row.step;
        EXPECT_GE(*outHigh, *inHigh - slack) << row.step << ": the output tops out at " << *outHigh;
        EXPECT_LE(*outHigh, r.top) << row.step;
        if (row.scipy) {
            ASSERT_EQ(r.out.size(), r.in.size()) << row.step;
            pptest::WriteRaw(dir.File("in.raw"), r.in);
            std::vector<int> axes;
            std::ostringstream sigmas, truncates;
            for (std::size_t a = 0; a < row.scipy->axes.size(); ++a) {
                const double sigma = GaussianSigma(row.scipy->fwhm[a]);
                sigmas << (a ? "," : "") << sigma;
                truncates << (a ? "," : "") << double(GaussianHalfWidth(row.scipy->fwhm[a])) / sigma;
            }
            jobs.push_back("scipynd " + dir.File("in.raw") + " " + dir.File("scipy.raw") + " " +
                           Joined(row.scipy->dims) + " " + Joined(row.scipy->axes) + " " + sigmas.str() + " " +
                           truncates.str());
            compared.emplace_back(&row, std::move(r));
        }
    }
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available: the ranges were checked, not the values";
    ASSERT_TRUE(pptest::RunReference(*folders.front(), jobs));
    for (std::size_t k = 0; k < compared.size(); ++k) {
        const Row& row = *compared[k].first;
        const StepRun& r = compared[k].second;
        const TempFolder& dir = *folders[std::size_t(&row - rows)];
        const std::vector<double> ref = pptest::ReadRaw<double>(dir.File("scipy.raw"));
        ASSERT_EQ(ref.size(), r.out.size()) << row.step;
        double worst = 0.0, top = 0.0;
        std::size_t inside = 0;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            if (!Interior(i, *row.scipy))
                continue;
            ++inside;
            worst = std::max(worst, std::fabs(double(r.out[i]) - ref[i]));
            top = std::max(top, ref[i]);
        }
        EXPECT_GT(inside, ref.size() / 20) << row.step;
        EXPECT_GT(top, 65000.0) << row.step;
        EXPECT_LE(worst, row.scipy->tolerance) << row.step;
    }
}

}  // namespace gy
