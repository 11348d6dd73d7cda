// Gaussian smoothing of runs and VTCs: every form against a numpy
// transcription on tiny fixtures (to the last bit, edges included), each pass
// against scipy's gaussian_filter1d away from the borders, the 3D form on the
// slice files equal to the whole-run form, the forms' clamps, the refusals,
// and results that do not depend on the thread count.

#include "preprocessing/smoothing/GaussianKernels.h"
#include "preprocessing/smoothing/GaussianSmoothing.h"
#include "PreprocessingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace gy {

using pptest::RunData;
using pptest::TempFolder;

namespace {

std::vector<std::uint16_t> Random(std::size_t n, unsigned seed, int low, int high)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(low, high);
    std::vector<std::uint16_t> v(n);
    for (auto& x : v)
        x = std::uint16_t(d(rng));
    return v;
}

std::vector<std::uint16_t*> Table(std::vector<std::uint16_t>& values, int count)
{
    std::vector<std::uint16_t*> t;
    const std::size_t each = values.size() / std::size_t(count);
    for (int i = 0; i < count; ++i)
        t.push_back(values.data() + std::size_t(i) * each);
    return t;
}

std::string F(float v)
{
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// A whole run held volume by volume ([volume][slice][row][column]) from a run held slice by slice.
std::vector<std::uint16_t> VolumeMajor(const RunData& run)
{
    std::vector<std::uint16_t> out;
    for (int v = 0; v < run.volumes; ++v)
        for (int s = 0; s < run.slices; ++s)
            out.insert(out.end(), run.Image(s, v), run.Image(s, v) + run.Pixels());
    return out;
}

}  // namespace

TEST(GaussianSmoothing, EveryFormEqualsNumpyOnTinyFixtures)
{
    // Why: each form must equal the numpy transcription of its rule to the last bit on 4 slices of 8 x 8 with 12
    // volumes and a 6 x 5 x 4 x 12 VTC, kernels reaching past every border included.
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    RunData run(4, 12, 8, 8);
    run.Fill(11, 0, 40000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    pptest::WriteRaw(dir.File("run.raw"), run.values);
    std::vector<std::string> jobs;

    // Per image (a kernel of its own width along x and along y) and along
    // time, through the slice pass.
    const struct {
        int mode;
        float fwhm, fwhmY;
        const char* job;
    } sliceForms[] = {{1, 1.5f, 1.5f, "image"}, {1, 3.0f, 3.0f, "image"},  {1, 1.2f, 3.5f, "image"},
                      {1, 2.5f, 0.8f, "image"}, {2, 2.0f, 0.0f, "temporal"}, {2, 4.5f, 0.0f, "temporal"}};
    for (std::size_t c = 0; c < std::size(sliceForms); ++c) {
        FmrGaussianOptions o;
        o.mode = sliceForms[c].mode;
        o.spatialFWHM[0] = o.mode == 1 ? sliceForms[c].fwhm : 0.0f;
        o.spatialFWHM[1] = o.mode == 1 ? sliceForms[c].fwhmY : 0.0f;
        o.temporalFWHM = o.mode == 2 ? sliceForms[c].fwhm : 0.0f;
        const STCRunFiles files{dir.Folder(), "run", "s" + std::to_string(c) + "_", 4, 8, 8, 12};
        const PreprocessingStatus s = SmoothFmrRunSlices(files, o, int(c) + 1);
        ASSERT_TRUE(s.ok) << s.message;
        jobs.push_back(std::string(sliceForms[c].job) + " " + dir.File("run.raw") + " " +
                       dir.File("s" + std::to_string(c) + ".raw") + " 4 12 8 8 " + F(sliceForms[c].fwhm) +
                       (o.mode == 1 ? " " + F(sliceForms[c].fwhmY) : std::string()));
    }

    // The 3D form on the whole run.
    std::vector<std::uint16_t> volumes = VolumeMajor(run);
    pptest::WriteRaw(dir.File("vol.raw"), volumes);
    const float fwhm3[3] = {1.5f, 2.0f, 1.0f};
    auto table = Table(volumes, 12);
    ASSERT_TRUE(SmoothRunVolumes3D(table.data(), 12, 8, 8, 4, fwhm3, 3).ok);
    jobs.push_back("run3d " + dir.File("vol.raw") + " " + dir.File("r3.raw") + " 12 4 8 8 1.5 2 1");

    // The VTC forms.
    std::vector<std::uint16_t> vtc = Random(6 * 5 * 4 * 12, 5, 0, 40000);
    pptest::WriteRaw(dir.File("vtc.raw"), vtc);
    std::vector<std::uint16_t> spatial = vtc, temporal = vtc;
    ASSERT_TRUE(SmoothVtc({spatial.data(), 6, 5, 4, 12}, {1, 1.5f, 0.0f}, 2).ok);
    ASSERT_TRUE(SmoothVtc({temporal.data(), 6, 5, 4, 12}, {2, 0.0f, 2.5f}, 2).ok);
    jobs.push_back("vtcspatial " + dir.File("vtc.raw") + " " + dir.File("vs.raw") + " 6 5 4 12 1.5");
    jobs.push_back("vtctemporal " + dir.File("vtc.raw") + " " + dir.File("vt.raw") + " 6 5 4 12 2.5");

    ASSERT_TRUE(pptest::RunReference(dir, jobs));
    for (std::size_t c = 0; c < std::size(sliceForms); ++c) {
        const RunData ours = pptest::ReadRun(dir.Folder(), "s" + std::to_string(c) + "_", 4, 12, 8, 8);
        ASSERT_EQ(ours.values.size(), run.values.size());
        EXPECT_NE(ours.values, run.values);
        EXPECT_EQ(ours.values, pptest::ReadRaw<std::uint16_t>(dir.File("s" + std::to_string(c) + ".raw")))
            << sliceForms[c].job << " " << sliceForms[c].fwhm;
    }
    EXPECT_EQ(volumes, pptest::ReadRaw<std::uint16_t>(dir.File("r3.raw")));
    EXPECT_NE(volumes, VolumeMajor(run));
    EXPECT_EQ(spatial, pptest::ReadRaw<std::uint16_t>(dir.File("vs.raw")));
    EXPECT_EQ(temporal, pptest::ReadRaw<std::uint16_t>(dir.File("vt.raw")));
    EXPECT_NE(spatial, vtc);
    EXPECT_NE(temporal, vtc);
}

TEST(GaussianSmoothing, EachPassEqualsScipyAwayFromTheBorders)
{
    // Why: an independent check of the kernels and the passes: away from the borders (where the edge rule does
    // not act) every pass along x, y, z or time equals scipy.ndimage.gaussian_filter1d with the same sigma and
    // truncate = h / sigma within 1 unit, for each way of storing the sums (plus 0.005 for the weights kept in
    // single precision, at most 3e-8 of each value up to 30000).
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    TempFolder dir;
    const int nx = 23, ny = 19, nz = 17, nt = 21;  // [z][y][x][t], t fastest
    std::vector<std::uint16_t> data = Random(std::size_t(nx) * ny * nz * nt, 8, 0, 30000);
    pptest::WriteRaw(dir.File("data.raw"), data);
    const std::string dims = std::to_string(nz) + "," + std::to_string(ny) + "," + std::to_string(nx) + "," +
                             std::to_string(nt);
    const struct {
        int axis;  // of [z][y][x][t]
        float fwhm;
        GaussianStore store;
    } cases[] = {
        {2, 2.0f, GaussianStore::RoundClamp},  {1, 3.0f, GaussianStore::TruncateClamp},
        {0, 1.5f, GaussianStore::FloatTruncate},    {3, 4.0f, GaussianStore::TruncateClamp},
        {3, 2.5f, GaussianStore::FloatTruncate},
    };
    const int size[4] = {nz, ny, nx, nt};
    std::vector<std::string> jobs;
    std::vector<std::vector<std::uint16_t>> ours;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto& k = cases[c];
        std::size_t lanes = 1, lines = 1;
        for (int a = k.axis + 1; a < 4; ++a)
            lanes *= std::size_t(size[a]);
        for (int a = 0; a < k.axis; ++a)
            lines *= std::size_t(size[a]);
        std::vector<std::uint16_t> out(data.size());
        GaussianPass(data.data(), out.data(), {lines, size[k.axis], lanes}, GaussianKernel1D(k.fwhm), k.store);
        ours.push_back(out);
        const double sigma = GaussianSigma(k.fwhm);
        jobs.push_back("scipy1d " + dir.File("data.raw") + " " + dir.File("p" + std::to_string(c) + ".raw") + " " +
                       dims + " " + std::to_string(k.axis) + " " + F(float(sigma)) + " " +
                       std::to_string(double(GaussianHalfWidth(k.fwhm)) / sigma));
    }
    ASSERT_TRUE(pptest::RunReference(dir, jobs));
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto& k = cases[c];
        const auto ref = pptest::ReadRaw<double>(dir.File("p" + std::to_string(c) + ".raw"));
        ASSERT_EQ(ref.size(), data.size());
        const int h = GaussianHalfWidth(k.fwhm);
        double worst = 0.0;
        std::size_t compared = 0;
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x)
                    for (int t = 0; t < nt; ++t) {
                        const int at[4] = {z, y, x, t};
                        if (at[k.axis] < h || at[k.axis] >= size[k.axis] - h)
                            continue;
                        const std::size_t i = ((std::size_t(z) * ny + y) * nx + x) * nt + t;
                        worst = std::max(worst, std::fabs(double(ours[c][i]) - ref[i]));
                        ++compared;
                    }
        EXPECT_GT(compared, data.size() / 4) << c;
        EXPECT_LT(worst, k.store == GaussianStore::RoundClamp ? 0.505 : 1.005)
            << "axis " << k.axis << " fwhm " << k.fwhm;
    }
}

TEST(GaussianSmoothing, ResultsDoNotDependOnTheThreads)
{
    // Why: the sums run in the order of the taps whatever the split, so one thread and many agree exactly.
    std::vector<std::uint16_t> base = Random(std::size_t(10) * 9 * 8 * 7, 3, 0, 20000);
    auto run1 = base, run5 = base;
    auto t1 = Table(run1, 10), t5 = Table(run5, 10);
    const float fwhm[3] = {2.0f, 1.2f, 3.0f};
    ASSERT_TRUE(SmoothRunVolumes3D(t1.data(), 10, 9, 8, 7, fwhm, 1).ok);
    ASSERT_TRUE(SmoothRunVolumes3D(t5.data(), 10, 9, 8, 7, fwhm, 5).ok);
    EXPECT_EQ(run1, run5);
    EXPECT_NE(run1, base);

    for (const int mode : {1, 2}) {
        std::vector<std::uint16_t> vtc = Random(std::size_t(11) * 7 * 5 * 30, 4, 0, 30000);
        auto one = vtc, many = vtc;
        ASSERT_TRUE(SmoothVtc({one.data(), 11, 7, 5, 30}, {mode, 2.0f, 2.0f}, 1).ok);
        ASSERT_TRUE(SmoothVtc({many.data(), 11, 7, 5, 30}, {mode, 2.0f, 2.0f}, 6).ok);
        EXPECT_EQ(one, many) << mode;
    }
}

TEST(GaussianSmoothing, ThreeDFormOnTheSliceFilesEqualsTheWholeRunForm)
{
    // Why: the slice files are smoothed holding only the slices the slice
    // kernel reaches; every value equals the whole-run form's, for runs
    // shorter than the kernel, a single slice, odd image sizes and any thread
    // count.
    struct Case {
        int slices, volumes, rows, columns;
        float fwhm[3];
        int threads;
    };
    const Case cases[] = {
        {12, 5, 9, 11, {2.0f, 1.5f, 1.2f}, 3},  // many slices, a window of 5
        {3, 4, 8, 7, {1.0f, 1.0f, 2.5f}, 2},    // fewer slices than the window (9)
        {1, 3, 6, 6, {2.0f, 2.0f, 2.0f}, 1},    // one slice: the slice pass keeps the centre
        {7, 1, 5, 13, {0.8f, 3.0f, 1.0f}, 4},   // one volume, more threads than volumes
        {9, 6, 1, 1, {1.0f, 1.0f, 1.5f}, 2},    // one pixel per image
    };
    int n = 0;
    for (const Case& c : cases) {
        TempFolder dir;
        RunData run(c.slices, c.volumes, c.rows, c.columns);
        run.Fill(70 + n, 0, 40000);
        ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
        const STCRunFiles files{dir.Folder(), "run", "new_", c.slices, c.rows, c.columns, c.volumes};
        ASSERT_TRUE(SmoothFmrRun3D(files, c.fwhm, c.threads).ok) << n;
        const RunData smoothed = pptest::ReadRun(dir.Folder(), "new_", c.slices, c.volumes, c.rows, c.columns);
        ASSERT_FALSE(smoothed.values.empty()) << n;

        std::vector<std::vector<std::uint16_t>> volumes(std::size_t(c.volumes),
                                                        std::vector<std::uint16_t>(run.Pixels() * c.slices));
        std::vector<std::uint16_t*> table;
        for (int v = 0; v < c.volumes; ++v) {
            for (int z = 0; z < c.slices; ++z)
                std::copy_n(run.Image(z, v), run.Pixels(), volumes[std::size_t(v)].data() + z * run.Pixels());
            table.push_back(volumes[std::size_t(v)].data());
        }
        ASSERT_TRUE(SmoothRunVolumes3D(table.data(), c.volumes, c.columns, c.rows, c.slices, c.fwhm, 1).ok);
        for (int z = 0; z < c.slices; ++z)
            for (int v = 0; v < c.volumes; ++v)
                ASSERT_TRUE(std::equal(smoothed.Image(z, v), smoothed.Image(z, v) + run.Pixels(),
                                       volumes[std::size_t(v)].data() + z * run.Pixels()))
                    << "case " << n << " slice " << z << " volume " << v;
        EXPECT_EQ(pptest::ReadRun(dir.Folder(), "run", c.slices, c.volumes, c.rows, c.columns).values, run.values)
            << "the slice files read stay as they were";
        ++n;
    }
    // Refused kernels leave no file.
    TempFolder dir;
    RunData run(2, 2, 4, 4);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const float tooWide[3] = {1.0f, 1.0f, 40.0f};
    EXPECT_EQ(SmoothFmrRun3D({dir.Folder(), "run", "new_", 2, 4, 4, 2}, tooWide, 1).message, kFilterKernelTooLarge);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new_1.stc")));
}

TEST(GaussianSmoothing, ClampsOfTheForms)
{
    // Why: runs and VTCs hold unsigned 16-bit values; the VTC forms (truncated) and the 3D form of runs
    // (rounded) clipped every result above 32767, so that a run of values 20000 .. 50000 came out with 15 % of
    // its voxels at 32767. Every form keeps the values up to 65535: a uniform volume stays as it is (the VTC
    // forms truncate each pass, where a weight sum a hair below 1 costs at most one per pass).
    std::vector<std::uint16_t> vtc(std::size_t(4) * 4 * 4 * 6, 40000);
    vtc[5] = 100;
    ASSERT_TRUE(SmoothVtc({vtc.data(), 4, 4, 4, 6}, {1, 1.0f, 0.0f}, 2).ok);
    EXPECT_EQ(*std::max_element(vtc.begin(), vtc.end()), 40000);
    EXPECT_LT(vtc[5], 40000);
    for (const float temporal : {0.0f, 2.0f}) {
        std::vector<std::uint16_t> top(std::size_t(3) * 3 * 3 * 8, 65535);
        ASSERT_TRUE(SmoothVtc({top.data(), 3, 3, 3, 8}, {temporal > 0 ? 2 : 1, 1.5f, temporal}, 2).ok);
        EXPECT_GE(*std::min_element(top.begin(), top.end()), temporal > 0 ? 65534 : 65532) << temporal;
    }

    for (const std::uint16_t level : {std::uint16_t(50000), std::uint16_t(65535)}) {
        std::vector<std::uint16_t> volume(std::size_t(5) * 5 * 3, level);
        std::uint16_t* table[1] = {volume.data()};
        const float fwhm[3] = {1.0f, 1.0f, 1.0f};
        ASSERT_TRUE(SmoothRunVolumes3D(table, 1, 5, 5, 3, fwhm, 1).ok);
        EXPECT_EQ(volume, std::vector<std::uint16_t>(volume.size(), level));
    }

    std::vector<std::uint16_t> image(std::size_t(6) * 6, 50000), out(image.size());
    GaussianSquareImage(image.data(), out.data(), 6, 6, GaussianKernelSquare(2.0f));
    for (std::uint16_t v : out)
        EXPECT_GE(v, 49999);
    std::vector<std::uint16_t> course = {60000, 60000, 60000, 60000, 60000}, smoothed(5);
    GaussianPass(course.data(), smoothed.data(), {1, 5, 1}, GaussianKernel1D(2.0f), GaussianStore::FloatTruncate);
    for (std::uint16_t v : smoothed)
        EXPECT_GE(v, 59999);

    // A VTC without volumes is left as it is.
    std::vector<std::uint16_t> none;
    EXPECT_TRUE(SmoothVtc({none.data(), 3, 3, 3, 0}, {1, 2.0f, 0.0f}, 2).ok);
}

TEST(GaussianSmoothing, PerImageFormByRowsAndColumnsEqualsTheSquareSum)
{
    // Why: the per-image form smooths along rows and then columns and takes the square's sum only where the
    // truncation could differ; every output byte must equal the square's sum over random and structured images
    // (even images, where the sums end next to an integer; steps, ramps, the extremes), kernels from one tap to
    // wider than the image, images of one row or column, and kernels that are not each other's products.
    struct Image {
        const char* name;
        int rows, columns;
        std::vector<std::uint16_t> values;
    };
    std::vector<Image> images;
    const auto add = [&](const char* name, int rows, int columns, auto value) {
        Image im{name, rows, columns, std::vector<std::uint16_t>(std::size_t(rows) * std::size_t(columns))};
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                im.values[std::size_t(y) * std::size_t(columns) + std::size_t(x)] = std::uint16_t(value(y, x));
        images.push_back(std::move(im));
    };
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> any(0, 65535), low(0, 1200);
    add("random", 64, 64, [&](int, int) { return any(rng); });
    add("random low", 37, 53, [&](int, int) { return low(rng); });
    for (const int level : {0, 1, 7, 1000, 4095, 50000, 65535})
        add("even", 20, 24, [&](int, int) { return level; });
    add("step", 32, 32, [](int, int x) { return x < 16 ? 100 : 900; });
    add("ramp", 16, 40, [](int y, int x) { return 30 * x + 7 * y; });
    add("checker", 15, 15, [](int y, int x) { return (x + y) % 2 ? 65535 : 0; });
    add("disc", 64, 64, [&](int y, int x) { return ((x - 32) * (x - 32) + (y - 30) * (y - 30) < 500 ? 800 : 100) + low(rng) % 60; });
    add("one row", 1, 29, [&](int, int) { return low(rng); });
    add("one column", 23, 1, [&](int, int) { return low(rng); });
    add("one pixel", 1, 1, [](int, int) { return 4321; });
    add("narrow", 3, 70, [&](int, int) { return any(rng); });

    std::map<std::string, std::pair<long long, long long>> exact;  // pixels in the square's order, of all
    for (const float fwhm : {0.3f, 1.0f, 4.0f / 3.0f, 2.0f, 3.7f, 8.0f, 27.9f}) {
        const GaussianImageKernel kernel(fwhm);
        for (const Image& im : images) {
            GaussianImageKernel::Work work;
            std::vector<std::uint16_t> square(im.values.size()), rows(im.values.size(), 12345);
            GaussianSquareImage(im.values.data(), square.data(), im.rows, im.columns, GaussianKernelSquare(fwhm));
            kernel.Smooth(im.values.data(), rows.data(), im.rows, im.columns, work);
            EXPECT_EQ(rows, square) << im.name << " " << im.rows << " x " << im.columns << ", FWHM " << fwhm;
            // A kernel of a tiny FWHM keeps each value within 1e-13 of itself, next to an integer.
            const std::string key = std::string(im.name) + (fwhm < 0.5f ? " (FWHM 0.3)" : "");
            exact[key].first += work.exactPixels;
            exact[key].second += static_cast<long long>(im.values.size());
        }
    }
    for (const auto& [name, count] : exact)
        std::cout << "[          ] " << name << ": " << count.first << " of " << count.second
                  << " pixels in the square's order\n";
    // Sums that end next to an integer (even images) take the square's order; sums of noisy data rarely do.
    EXPECT_GT(exact["even"].first, 0);
    EXPECT_LT(exact["random"].first * 100, exact["random"].second);
    EXPECT_LT(exact["disc"].first * 100, exact["disc"].second);

    // Kernels that do not belong together: every pixel in the square's order, the same bytes.
    const Image& im = images.front();
    for (const auto& [one, two] : {std::pair{2.0f, 2.5f}, std::pair{3.0f, 1.0f}}) {
        const GaussianImageKernel mixed(GaussianKernel1D(one), GaussianKernelSquare(two));
        GaussianImageKernel::Work work;
        std::vector<std::uint16_t> square(im.values.size()), rows(im.values.size());
        GaussianSquareImage(im.values.data(), square.data(), im.rows, im.columns, GaussianKernelSquare(two));
        mixed.Smooth(im.values.data(), rows.data(), im.rows, im.columns, work);
        EXPECT_EQ(rows, square) << one << " " << two;
        EXPECT_EQ(work.exactPixels, static_cast<long long>(im.values.size()));
    }
}

TEST(GaussianSmoothing, KernelsAreRefusedBeforeAnythingChanges)
{
    // Why: a kernel of more than 101 taps, in the form's kernel or in the other one it checks, and an FWHM of 0
    // or below in the kernel a form uses, stop the step with a message before data or files change.
    std::vector<std::uint16_t> vtc = Random(std::size_t(3) * 3 * 3 * 5, 2, 0, 1000);
    const auto before = vtc;
    const struct {
        VtcGaussianOptions options;
        const char* message;
    } vtcCases[] = {
        {{1, 28.1f, 0.0f}, "ERROR: Filter kernel too large, not supported!"},
        {{1, 2.0f, 40.0f}, "ERROR: Filter kernel too large, not supported!"},
        {{2, 0.0f, 0.0f}, "ERROR: The FWHM of the Gaussian filter must be above 0."},
        {{1, -1.0f, 2.0f}, "ERROR: The FWHM of the Gaussian filter must be above 0."},
        {{3, 2.0f, 2.0f}, "ERROR: Unknown mode of Gaussian smoothing (1 spatial, 2 temporal)."},
    };
    for (const auto& c : vtcCases) {
        const PreprocessingStatus s = SmoothVtc({vtc.data(), 3, 3, 3, 5}, c.options, 2);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(vtc, before);
    }
    EXPECT_TRUE(SmoothVtc({vtc.data(), 3, 3, 3, 5}, {2, 0.0f, 2.0f}, 2).ok);  // the spatial FWHM is not used

    TempFolder dir;
    RunData run(2, 3, 4, 4);
    run.Fill(6, 0, 1000);
    ASSERT_TRUE(pptest::WriteRun(dir.Folder(), "run", run));
    const auto entries = dir.Entries();
    const STCRunFiles files{dir.Folder(), "run", "new_", 2, 4, 4, 3};
    const struct {
        FmrGaussianOptions options;
        const char* message;
    } fmrCases[] = {
        {{1, false, {28.1f, 1.0f, 1.0f}, 0.0f}, "ERROR: Filter kernel too large, not supported!"},
        // A temporal FWHM left over blocks a spatial run.
        {{1, false, {2.0f, 0.0f, 0.0f}, 30.0f}, "ERROR: Filter kernel too large, not supported!"},
        {{2, false, {30.0f, 0.0f, 0.0f}, 2.0f}, "ERROR: Filter kernel too large, not supported!"},
        {{1, false, {0.0f, 2.0f, 2.0f}, 0.0f}, "ERROR: The FWHM of the Gaussian filter must be above 0."},
        {{2, false, {2.0f, 0.0f, 0.0f}, 0.0f}, "ERROR: The FWHM of the Gaussian filter must be above 0."},
        {{0, false, {2.0f, 2.0f, 2.0f}, 2.0f}, "ERROR: Unknown mode of Gaussian smoothing (1 spatial, 2 temporal)."},
    };
    for (const auto& c : fmrCases) {
        EXPECT_EQ(SmoothFmrRunSlices(files, c.options, 2).message, c.message);
        EXPECT_EQ(dir.Entries(), entries);
    }
    // The 3D form checks its three spatial kernels (and not the temporal one).
    std::vector<std::uint16_t> vol(std::size_t(4) * 4 * 2, 7);
    std::uint16_t* table[1] = {vol.data()};
    const float tooWide[3] = {2.0f, 29.0f, 2.0f}, zero[3] = {2.0f, 2.0f, 0.0f};
    EXPECT_EQ(SmoothRunVolumes3D(table, 1, 4, 4, 2, tooWide, 1).message, kFilterKernelTooLarge);
    EXPECT_EQ(SmoothRunVolumes3D(table, 1, 4, 4, 2, zero, 1).message, kFilterFWHMNotPositive);
    FmrGaussianOptions threeD{1, true, {2.0f, 2.0f, 2.0f}, 50.0f};
    EXPECT_TRUE(CheckFmrGaussianOptions(threeD).ok);
}

}  // namespace gy
