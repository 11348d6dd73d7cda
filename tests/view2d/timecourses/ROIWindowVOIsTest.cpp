// The VOIs behind a ROI window's curves: the curves of another study's VTC
// against numpy, the study spin's wrap-around, and the removal of a closing
// window's VOIs with the renumbering of the others.
#include "common/PythonScript.h"
#include "view2d/timecourses/ROIWindowVOIs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(ROIWindowVOIs, StudySpinWrapsBothWays)
{
    const int table[][3] = {{-1, 3, 2}, {0, 3, 0}, {2, 3, 2}, {3, 3, 0}, {7, 3, 0}, {-1, 2, 1}, {1, 2, 1}};
    for (const auto& row : table)
        EXPECT_EQ(gy::WrapStudyPosition(row[0], row[1]), row[2]) << row[0] << " of " << row[1];
}

struct VoiStoreFixture {
    std::vector<std::vector<std::uint32_t>> lists;
    std::vector<int> sizes;
    int count = 0;
    int current = 0;
    gy::ShownVOIStore Store() { return {&lists, &sizes, &count, &current}; }
    void Add(const std::vector<int>& xyz)
    {
        std::vector<std::uint32_t> q;
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
            q.insert(q.end(), {static_cast<std::uint32_t>(xyz[i]), static_cast<std::uint32_t>(xyz[i + 1]),
                               static_cast<std::uint32_t>(xyz[i + 2]), 0u});
        lists.push_back(q);
        sizes.push_back(static_cast<int>(xyz.size() / 3));
        current = count++;
    }
};

TEST(ROIWindowVOIs, StudyCurvesAreTheMeansInsideTheNewBoxAsNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    gy::VtcGeometry g;
    g.xStart = 10, g.xEnd = 40, g.yStart = 4, g.yEnd = 28, g.zStart = 6, g.zEnd = 30;
    g.resolution = 3;
    g.volumes = 7;
    const std::int64_t voxels = gy::VtcVoxelCount(g);
    std::vector<std::uint16_t> data(static_cast<std::size_t>(voxels * g.volumes));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint16_t>((i * 2654435761u) % 4000 + 50);

    VoiStoreFixture store;
    // Two VOIs, partly outside the box (and on its edges).
    std::vector<int> a, b;
    for (int x = 8; x < 20; x += 2)
        for (int y = 5; y < 12; y += 3)
            a.insert(a.end(), {x, y, 15});
    for (int z = 6; z < 31; z += 4)
        b.insert(b.end(), {25, 14, z});
    store.Add(a);
    store.Add(b);

    gy::ROITimeCourseWindowData w;
    w.m_Plot.nTimePoints = 3;
    w.m_Plot.courses = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    w.m_Plot.info.slice[0] = 1;
    w.m_Plot.info.slice[1] = -1;  // read from a file: kept
    w.m_Plot.info.slice[2] = 0;
    ASSERT_TRUE(gy::RecomputeVOICurves(w, g, gy::InMemoryVtcReader(data.data(), g), store.Store()));
    EXPECT_EQ(w.m_Plot.nTimePoints, 7);
    EXPECT_EQ(w.m_nLastTime, 7);
    EXPECT_EQ(w.m_Plot.courses[1], (std::vector<float>{4, 5, 6, 0, 0, 0, 0}));

    const auto dir = gytest::TempPath("gy_roivois");
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "vtc.raw").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
    auto writeList = [&dir](const std::string& name, const std::vector<int>& v) {
        std::ofstream out((dir / name).string());
        for (int i : v)
            out << i << "\n";
    };
    writeList("a.txt", a);
    writeList("b.txt", b);
    auto writeCurve = [&dir](const std::string& name, const std::vector<float>& c) {
        std::ofstream out((dir / name).string());
        out.precision(9);
        for (float v : c)
            out << v << "\n";
    };
    writeCurve("ca.txt", w.m_Plot.courses[2]);
    writeCurve("cb.txt", w.m_Plot.courses[0]);
    const std::string script = R"(
import sys, numpy as np
d = sys.argv[1]
x0, x1, y0, y1, z0, z1, r, n = 10, 40, 4, 28, 6, 30, 3, 7
nx, ny, nz = (x1 - x0) // r, (y1 - y0) // r, (z1 - z0) // r
vtc = np.fromfile(d + '/vtc.raw', dtype='<u2').reshape(nz, ny, nx, n)
ok = True
for voi, curve in (('a.txt', 'ca.txt'), ('b.txt', 'cb.txt')):
    xyz = np.loadtxt(d + '/' + voi, dtype=int).reshape(-1, 3)
    inside = [(x, y, z) for x, y, z in xyz if x0 + 1 < x < x1 - 1 and y0 + 1 < y < y1 - 1 and z0 + 1 < z < z1 - 1]
    m = np.mean([vtc[(z - z0) // r, (y - y0) // r, (x - x0) // r].astype(float) for x, y, z in inside], axis=0)
    ours = np.loadtxt(d + '/' + curve)
    if not np.allclose(ours, m, rtol=1e-6): print(voi, ours, m); ok = False
sys.exit(0 if ok else 1)
)";
    EXPECT_TRUE(gytest::RunPython(script, {dir.string()}));
    std::filesystem::remove_all(dir);

    // A voxel course that cannot be read leaves the window as it was.
    const auto before = w.m_Plot.courses;
    gy::VtcGeometry other = g;
    other.volumes = 5;
    EXPECT_FALSE(gy::RecomputeVOICurves(w, other, [](std::int64_t, std::uint16_t*) { return false; },
                                        store.Store()));
    EXPECT_EQ(w.m_Plot.courses, before);
    EXPECT_EQ(w.m_Plot.nTimePoints, 7);
}

TEST(ROIWindowVOIs, RemovedVOIsRenumberTheOthers)
{
    VoiStoreFixture store;
    for (int k = 0; k < 4; ++k)
        store.Add({k, k, k});
    gy::ROITimeCourseWindowData closing, other;
    closing.m_Plot.courses.assign(1, {});
    closing.m_Plot.info.slice[0] = 1;
    other.m_Plot.courses.assign(3, {});
    other.m_Plot.info.slice[0] = 0;
    other.m_Plot.info.slice[1] = 2;
    other.m_Plot.info.slice[2] = 3;

    gy::RemoveShownVOI(store.Store(), 1);
    gy::LowerVOISourcesAbove(other, 1);
    EXPECT_EQ(store.count, 3);
    EXPECT_EQ(store.current, 2);
    ASSERT_GE(store.lists.size(), 3u);
    EXPECT_EQ(store.lists[1][0], 2u);
    EXPECT_EQ(store.lists[2][0], 3u);
    EXPECT_EQ(store.sizes.size(), 4u);
    EXPECT_EQ(store.sizes[3], 0);
    EXPECT_EQ(other.m_Plot.info.slice[0], 0);
    EXPECT_EQ(other.m_Plot.info.slice[1], 1);
    EXPECT_EQ(other.m_Plot.info.slice[2], 2);

    // Out of range: nothing; the count never goes below 0.
    gy::RemoveShownVOI(store.Store(), 5);
    EXPECT_EQ(store.count, 3);
    for (int i = 0; i < 5; ++i)
        gy::RemoveShownVOI(store.Store(), 0);
    EXPECT_EQ(store.count, 0);
    EXPECT_EQ(store.current, -1);
}

} // namespace
