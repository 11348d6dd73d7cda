// VOI set operations against Python's set operations, VOI maps and labels,
// and the base directory of study VTC paths.

#include "statistics/roi/VoiOperations.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Random VOIs on a small part of the grid (so that they overlap), with
// duplicates, coordinate 0 and voxels outside the grid.
std::vector<std::vector<int>> MakeVoiCombineFixture(unsigned seed, int nVois)
{
    // The fixed seed repeats the same VOIs on a given standard library. Another library may draw
    // other numbers from the distribution, which does no harm because the reference is computed
    // from the same VOIs.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, 5);
    std::vector<std::vector<int>> vois(static_cast<std::size_t>(nVois));
    for (auto& v : vois) {
        // 120 draws from a cube of 6 x 6 x 6 = 216 voxels make the VOIs overlap without being
        // equal in general. z runs from 250 to 255, the last valid index.
        for (int i = 0; i < 120; ++i)
            v.insert(v.end(), {coord(rng), coord(rng), 250 + coord(rng)});  // z at the end of the grid
        // This voxel is in every VOI, so the intersection can never be empty.
        v.insert(v.end(), {0, 0, 250});
        v.insert(v.end(), {0, 0, 250});  // twice in one VOI
        // The only voxel outside the grid; it makes the count of outside voxels positive in each
        // case.
        v.insert(v.end(), {-1, 3, 252});
    }
    return vois;
}

// Python's set operations on each fixture: intersection (mode 1) or union,
// all cases in one run of the interpreter.
struct VoiCombineCase {
    // One flat list per VOI, with x, y and z of each voxel in turn.
    std::vector<std::vector<int>> vois;
    bool intersection = true;
};

// Each VOI is written as its voxel count followed by its coordinates, so a fixture VOI becomes 123
// and then 369 integers. The script walks through the file by these counts, drops voxels outside 0
// to 255 and sorts the result by z, then y, then x, which is the order the tested function has to
// return.
std::vector<std::vector<int>> VoiCombineReference(const std::vector<VoiCombineCase>& cases)
{
    std::vector<std::string> args;
    std::vector<std::filesystem::path> outs;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto in = gytest::TempPath("gy_voi_sets_in" + std::to_string(k));
        outs.push_back(gytest::TempPath("gy_voi_sets_out" + std::to_string(k)));
        std::vector<int> flat;
        for (const auto& v : cases[k].vois) {
            flat.push_back(static_cast<int>(v.size() / 3));
            flat.insert(flat.end(), v.begin(), v.end());
        }
        gytest::WriteRaw(in, flat);
        // Three arguments per case, which the script's step of 3 and the index 3 * k in the
        // clean-up both rely on.
        args.insert(args.end(), {in.string(), outs.back().string(), cases[k].intersection ? "1" : "0"});
    }
    const char* script = R"(
import sys, numpy as np
for k in range(1, len(sys.argv), 3):
    a = np.fromfile(sys.argv[k], dtype=np.int32)
    sets, i = [], 0
    while i < len(a):
        n = int(a[i]); t = a[i+1:i+1+3*n].reshape(-1, 3); i += 1 + 3*n
        sets.append({tuple(int(c) for c in r) for r in t if all(0 <= c < 256 for c in r)})
    r = set.intersection(*sets) if sys.argv[k+2] == '1' else set.union(*sets)
    r = sorted(r, key=lambda p: (p[2], p[1], p[0]))
    np.array([c for p in r for c in p], dtype=np.int32).tofile(sys.argv[k+1])
)";
    std::vector<std::vector<int>> results;
    const bool ran = gytest::RunPython(script, args);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // If Python fails, the single -1 cannot equal a list of grid coordinates, so the
        // comparison fails instead of passing on empty data. The file must be read before it is
        // removed below.
        results.push_back(ran ? gytest::ReadRaw<int>(outs[k]) : std::vector<int>{-1});
        std::filesystem::remove(args[3 * k]);
        // Removing a file that the script did not write only returns false and does not throw.
        std::filesystem::remove(outs[k]);
    }
    return results;
}

}  // namespace

TEST(VoiCombine, MatchesPythonSets)
{
    // Checked first, so that no temporary files are written when the reference cannot be computed.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    // Four cases: the seed depends only on the number of VOIs, so intersection and union are
    // tested on the same sets.
    std::vector<VoiCombineCase> cases;
    for (int nVois : {2, 3})
        for (bool intersection : {true, false})
            cases.push_back({MakeVoiCombineFixture(17u + static_cast<unsigned>(nVois), nVois), intersection});
    const std::vector<std::vector<int>> expected = VoiCombineReference(cases);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::vector<int> result;
        long long outside = 0;
        ASSERT_EQ(gy::CombineVois(cases[k].vois, cases[k].intersection, result, &outside), gy::VoiCombineStatus::Done);
        EXPECT_GT(outside, 0);
        EXPECT_EQ(result, expected[k]) << k;
        EXPECT_FALSE(result.empty());
    }
}

TEST(VoiCombine, HandCases)
{
    // Two identical VOIs: both operations give the VOI (coordinate 0 kept).
    const std::vector<int> a = {0, 0, 0, 5, 6, 7};
    // r is used again for each call, so the checks also show that old contents are replaced and
    // not added to.
    std::vector<int> r;
    ASSERT_EQ(gy::CombineVois({a, a}, true, r), gy::VoiCombineStatus::Done);
    EXPECT_EQ(r, a);
    ASSERT_EQ(gy::CombineVois({a, a}, false, r), gy::VoiCombineStatus::Done);
    EXPECT_EQ(r, a);
    // A voxel twice in one VOI and absent from the other is not common.
    ASSERT_EQ(gy::CombineVois({{1, 1, 1, 1, 1, 1}, {2, 2, 2}}, true, r), gy::VoiCombineStatus::Done);
    EXPECT_TRUE(r.empty());
    // Three VOIs, a voxel in two of them only.
    ASSERT_EQ(gy::CombineVois({{1, 1, 1, 3, 3, 3}, {1, 1, 1, 3, 3, 3}, {3, 3, 3}}, true, r),
              gy::VoiCombineStatus::Done);
    EXPECT_EQ(r, (std::vector<int>{3, 3, 3}));
    ASSERT_EQ(gy::CombineVois({{1, 1, 1, 3, 3, 3}, {1, 1, 1, 3, 3, 3}, {3, 3, 3}}, false, r),
              gy::VoiCombineStatus::Done);
    EXPECT_EQ(r, (std::vector<int>{1, 1, 1, 3, 3, 3}));
    // The counts of selected VOIs.
    EXPECT_EQ(gy::CombineVois({a}, false, r), gy::VoiCombineStatus::TooFew);
    EXPECT_EQ(gy::VoiCombineMessage(gy::VoiCombineStatus::TooFew),
              "INFO: You must select at least two ROIs to compute intersection!");
    // The upper limit lies between these two calls: 255 VOIs are refused and 254 are still
    // combined.
    EXPECT_EQ(gy::CombineVois(std::vector<std::vector<int>>(255, a), true, r), gy::VoiCombineStatus::TooMany);
    ASSERT_EQ(gy::CombineVois(std::vector<std::vector<int>>(254, a), true, r), gy::VoiCombineStatus::Done);
    EXPECT_EQ(r, a);
}

TEST(VoiMaps, ValuesAndLabelsStayInside)
{
    // Both ends of each range belong to the box. Values are stored with x running fastest, so
    // voxel (12, 21, 30) goes to 2 + 3 * 1 = 5.
    gy::VoiBox box{10, 12, 20, 21, 30, 30};  // 3 x 2 x 1
    std::vector<float> map(6, 0.0f);
    // Returns the number of voxels left out, here x = 13 and z = 31, both one past the box.
    EXPECT_EQ(gy::FillVoiMap({10, 20, 30, 12, 21, 30, 13, 21, 30, 10, 20, 31}, box, 1.0f, map.data()), 2);
    // A second VOI writes only its own voxel, at index 1, and keeps the values of the first.
    EXPECT_EQ(gy::FillVoiMap({11, 20, 30}, box, 2.0f, map.data()), 0);
    EXPECT_EQ(map, (std::vector<float>{1, 2, 0, 0, 0, 1}));

    std::vector<std::uint8_t> vol(2 * 2 * 2, 0);
    // Each axis has to be tested by itself: (2, 0, 0) would have the flat index 2, which is inside
    // the volume but belongs to voxel (0, 1, 0).
    EXPECT_EQ(gy::PaintVoiLabel({1, 1, 1, 0, 0, 0, 2, 0, 0, 0, -1, 0}, 2, 2, 2, 245, vol.data()), 2);
    EXPECT_EQ(vol, (std::vector<std::uint8_t>{245, 0, 0, 0, 0, 0, 0, 245}));
    EXPECT_EQ(gy::VoiSegmentLabel(0), 245);
    // The label is not simply 245 minus the index, which would give 224 here.
    EXPECT_EQ(gy::VoiSegmentLabel(21), 244);
    EXPECT_EQ(gy::VoiTimeCourseLabel(12), 228);
}

TEST(VtcBaseDirectory, SplitAndRelocate)
{
    const struct {
        std::vector<std::string> paths;
        // The longest directory shared by all paths, with its separator. It is cut at a separator,
        // not at the last equal character: p1 and p12 share only /data/. It stays empty for a
        // single path, for names without a directory and for different drives.
        std::string base;
        std::vector<std::string> entries;
    } cases[] = {
        {{"D:\\a\\b\\s1.vtc", "D:\\a\\c\\s2.vtc", "D:\\a\\b\\s3.vtc"}, "D:\\a\\", {"b\\s1.vtc", "c\\s2.vtc", "b\\s3.vtc"}},
        {{"/data/p1/run1.vtc", "/data/p1/run2.vtc"}, "/data/p1/", {"run1.vtc", "run2.vtc"}},
        {{"/data/p1/run1.vtc", "/data/p12/run1.vtc"}, "/data/", {"p1/run1.vtc", "p12/run1.vtc"}},
        {{"/data/x.vtc"}, "", {"/data/x.vtc"}},
        {{"a.vtc", "b.vtc"}, "", {"a.vtc", "b.vtc"}},
        {{"C:\\x\\a.vtc", "D:\\x\\a.vtc"}, "", {"C:\\x\\a.vtc", "D:\\x\\a.vtc"}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        const gy::VtcPathList l = gy::SplitVtcBaseDirectory(c.paths);
        EXPECT_EQ(l.base, c.base);
        EXPECT_EQ(l.entries, c.entries);
        // Splitting and joining must give back the original paths, also when the base is empty.
        EXPECT_EQ(gy::RelocateVtcPaths(l.base, l.entries), c.paths);
    }
    EXPECT_EQ(gy::RelocateVtcPaths("E:\\x\\", {"b\\s1.vtc", "c\\s2.vtc"}),
              (std::vector<std::string>{"E:\\x\\b\\s1.vtc", "E:\\x\\c\\s2.vtc"}));
    // The base is put in front as it is and no separator is added, so a caller has to pass a base
    // that ends in one.
    EXPECT_EQ(gy::RelocateVtcPaths("/mnt/new", {"run1.vtc"}), std::vector<std::string>{"/mnt/newrun1.vtc"});
}
