// The border tools on small volumes, one topology case each: marking the
// border layer, the guarded one-layer growths (a block grows one layer, a
// one-voxel gap is never bridged, intensities below the floor stay, exact
// seeds), smoothing of bumps and isolated voxels, and the removal of
// edge-only and corner-only contacts checked against a brute-force search.

#include "volume/segmentation/BorderFunctions.h"
#include "volume/segmentation/Segmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using gy::SegBox;
using gy::SegVolume;

struct BorderVolume {
    int n[3];
    std::vector<std::uint8_t> data;
    BorderVolume(int x, int y, int z, std::uint8_t fill = 0) : n{x, y, z}, data(std::size_t(x) * y * z, fill) {}
    SegVolume View() { return {data.data(), n[0], n[1], n[2]}; }
    std::uint8_t& At(int i, int j, int k) { return data[(std::size_t(k) * n[1] + j) * n[0] + i]; }
    std::uint8_t Get(int i, int j, int k) const
    {
        if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2])
            return 0;
        return data[(std::size_t(k) * n[1] + j) * n[0] + i];
    }
    void Fill(int i0, int i1, int j0, int j1, int k0, int k1, std::uint8_t v)
    {
        for (int k = k0; k <= k1; ++k)
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    At(i, j, k) = v;
    }
    void ForEach(const std::function<void(int, int, int)>& f) const
    {
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i)
                    f(i, j, k);
    }
};

SegBox WholeBox()
{
    SegBox b;
    for (int a = 0; a < 3; ++a) {
        b.lo[a] = 0;
        b.hi[a] = 255;
    }
    return b;
}

bool InBlock(int i, int j, int k, int i0, int i1, int j0, int j1, int k0, int k1)
{
    return i >= i0 && i <= i1 && j >= j0 && j <= j1 && k >= k0 && k <= k1;
}

// Face distance 1 from the block (the 6-neighbour layer around it).
bool InFaceLayer(int i, int j, int k, int i0, int i1, int j0, int j1, int k0, int k1)
{
    if (InBlock(i, j, k, i0, i1, j0, j1, k0, k1))
        return false;
    return InBlock(i - 1, j, k, i0, i1, j0, j1, k0, k1) || InBlock(i + 1, j, k, i0, i1, j0, j1, k0, k1) ||
           InBlock(i, j - 1, k, i0, i1, j0, j1, k0, k1) || InBlock(i, j + 1, k, i0, i1, j0, j1, k0, k1) ||
           InBlock(i, j, k - 1, i0, i1, j0, j1, k0, k1) || InBlock(i, j, k + 1, i0, i1, j0, j1, k0, k1);
}

// Brute force: a foreground voxel whose contact with another foreground
// voxel is only an edge or only a corner.
int EdgeOrCornerOnlyContacts(const BorderVolume& v, int threshold)
{
    int found = 0;
    auto fg = [&](int i, int j, int k) { return v.Get(i, j, k) >= threshold; };
    v.ForEach([&](int i, int j, int k) {
        if (!fg(i, j, k))
            return;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                for (int dk = -1; dk <= 1; ++dk) {
                    const int steps = (di != 0) + (dj != 0) + (dk != 0);
                    if (steps < 2 || !fg(i + di, j + dj, k + dk))
                        continue;
                    // Every voxel of the box spanned by the two, other than themselves, is background.
                    bool alone = true;
                    for (int a = 0; a <= (di != 0); ++a)
                        for (int b = 0; b <= (dj != 0); ++b)
                            for (int c = 0; c <= (dk != 0); ++c) {
                                const int oi = a * di, oj = b * dj, ok = c * dk;
                                const bool end = (oi == 0 && oj == 0 && ok == 0) || (oi == di && oj == dj && ok == dk);
                                if (!end && fg(i + oi, j + oj, k + ok))
                                    alone = false;
                            }
                    found += alone;
                }
    });
    return found;
}

}  // namespace

TEST(BorderMark, MarksTheOuterLayerOfTheForegroundAsItWas)
{
    BorderVolume v(12, 12, 12);
    v.Fill(3, 8, 2, 9, 4, 7, 180);
    v.At(9, 10, 10) = 120;   // a single voxel is its own border
    v.At(10, 3, 3) = 120;    // i at the box maximum is not scanned
    SegBox box = WholeBox();
    const gy::SegResult r = gy::MarkBorder(v.View(), box, 100, 235, gy::kDefaultListCapacity);
    EXPECT_FALSE(r.listFull);
    v.ForEach([&](int i, int j, int k) {
        const bool block = InBlock(i, j, k, 3, 8, 2, 9, 4, 7);
        const bool inner = InBlock(i, j, k, 4, 7, 3, 8, 5, 6);
        const int expected = (i == 9 && j == 10 && k == 10)  ? 235
                             : (i == 10 && j == 3 && k == 3) ? 120
                             : block                         ? (inner ? 180 : 235)
                                                             : 0;
        ASSERT_EQ(v.At(i, j, k), expected) << i << "," << j << "," << k;
    });
    EXPECT_EQ(box.lo[0], 1);
    EXPECT_EQ(box.hi[0], 10);

    BorderVolume empty(8, 8, 8, 99);
    const auto before = empty.data;
    box = WholeBox();
    gy::MarkBorder(empty.View(), box, 100, 235, gy::kDefaultListCapacity);
    EXPECT_EQ(empty.data, before);
}

TEST(BorderDilate, ABlockGrowsOneLayerAndAOneVoxelGapStaysOpen)
{
    // Why: the guarded growth adds the face layer of a block, but never a
    // voxel that would join two parts lying one voxel apart.
    BorderVolume v(24, 16, 16, 30);
    v.Fill(4, 9, 5, 10, 5, 10, 200);    // part A
    v.Fill(11, 16, 5, 10, 5, 10, 200);  // part B, one voxel beyond A's i = 9 face
    SegBox box = WholeBox();
    const gy::SegResult r = gy::DilateGuarded(v.View(), box, gy::kDefaultListCapacity);
    EXPECT_GT(r.count, 0);
    v.ForEach([&](int i, int j, int k) {
        const bool a = InBlock(i, j, k, 4, 9, 5, 10, 5, 10), b = InBlock(i, j, k, 11, 16, 5, 10, 5, 10);
        if (i == 10) {
            ASSERT_LT(v.At(i, j, k), 100) << "gap voxel " << i << "," << j << "," << k;
            return;
        }
        const bool layer = InFaceLayer(i, j, k, 4, 9, 5, 10, 5, 10) || InFaceLayer(i, j, k, 11, 16, 5, 10, 5, 10);
        const int expected = (a || b) ? 200 : layer ? 235 : 30;
        ASSERT_EQ(v.At(i, j, k), expected) << i << "," << j << "," << k;
    });
}

TEST(MarkRegionBoundary, GuardedLayerFloorAndExactSeeds)
{
    // A block of 240 in tissue of intensity 120: exactly the face layer.
    BorderVolume v(16, 16, 16, 120);
    v.Fill(5, 9, 5, 9, 5, 9, 240);
    BorderVolume copy(16, 16, 16);
    gy::SegResult r = gy::MarkRegionBoundary(v.View(), copy.data.data(), 240, 50, 240, false, 3000000);
    EXPECT_EQ(r.count, 6 * 25);
    copy.ForEach([&](int i, int j, int k) {
        const bool in = InBlock(i, j, k, 5, 9, 5, 9, 5, 9) || InFaceLayer(i, j, k, 5, 9, 5, 9, 5, 9);
        ASSERT_EQ(copy.At(i, j, k), in ? 240 : 120) << i << "," << j << "," << k;
    });
    EXPECT_EQ(v.At(4, 7, 7), 120);  // the volume itself is only read

    // Below the intensity floor nothing is added, even where the topology allows it.
    r = gy::MarkRegionBoundary(v.View(), copy.data.data(), 240, 121, 240, false, 3000000);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(copy.data, v.data);

    // Two parts one voxel apart: the voxel between them stays.
    BorderVolume gap(18, 12, 12, 120);
    gap.Fill(3, 7, 4, 7, 4, 7, 240);
    gap.Fill(9, 13, 4, 7, 4, 7, 240);
    BorderVolume out(18, 12, 12);
    gy::MarkRegionBoundary(gap.View(), out.data.data(), 240, 50, 240, false, 3000000);
    for (int j = 4; j <= 7; ++j)
        for (int k = 4; k <= 7; ++k)
            EXPECT_EQ(out.At(8, j, k), 120) << j << "," << k;
    EXPECT_EQ(out.At(2, 5, 5), 240);
    EXPECT_EQ(out.At(14, 5, 5), 240);

    // Exact mode with a = 227: only 227 voxels seed; 234 and 240 count as
    // region and are never overwritten.
    BorderVolume ex(16, 16, 16, 120);
    ex.Fill(5, 7, 5, 7, 5, 7, 227);
    ex.At(8, 6, 6) = 234;   // next to the 227 block
    ex.Fill(11, 12, 11, 12, 11, 12, 240);  // a 240 block alone: no seeds
    BorderVolume exOut(16, 16, 16);
    gy::MarkRegionBoundary(ex.View(), exOut.data.data(), 227, 50, 227, true, 3000000);
    EXPECT_EQ(exOut.At(8, 6, 6), 234);
    EXPECT_EQ(exOut.At(4, 6, 6), 227);  // the 227 block grows
    EXPECT_EQ(exOut.At(13, 11, 11), 120);  // the 240 block does not
    EXPECT_EQ(exOut.At(9, 6, 6), 120);  // beyond the 234 voxel: not a neighbour of a seed

    // A list too small for the seeds says so.
    r = gy::MarkRegionBoundary(v.View(), copy.data.data(), 240, 50, 240, false, 30);
    EXPECT_TRUE(r.listFull);
}

TEST(BorderSmooth, RemovesABumpAndAnIsolatedVoxelAndBinarises)
{
    BorderVolume v(20, 20, 16, 10);
    v.Fill(0, 19, 0, 19, 1, 10, 150);  // a slab with a flat top at k = 10
    v.At(10, 10, 11) = 160;            // one protruding voxel
    BorderVolume copy(20, 20, 16);
    SegBox box = WholeBox();
    gy::SegResult r = gy::SmoothBorder(v.View(), copy.data.data(), box, gy::kDefaultListCapacity);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(copy.At(10, 10, 11), 10);   // takes the background beyond it
    EXPECT_EQ(copy.At(10, 10, 10), 235);  // the border mark moves below it
    EXPECT_EQ(copy.At(5, 5, 10), 240);    // binarised, the border marks are not kept
    EXPECT_EQ(copy.At(5, 5, 5), 240);
    EXPECT_EQ(copy.At(5, 5, 12), 10);

    BorderVolume lone(10, 10, 10, 0);
    lone.At(5, 5, 5) = 130;
    BorderVolume lonely(10, 10, 10);
    box = WholeBox();
    r = gy::SmoothBorder(lone.View(), lonely.data.data(), box, gy::kDefaultListCapacity);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(lonely.At(5, 5, 5), 0);

    // A flat slab alone: nothing moves, the foreground is binarised.
    BorderVolume flat(12, 12, 12, 0);
    flat.Fill(0, 11, 0, 11, 2, 6, 130);
    BorderVolume flatOut(12, 12, 12);
    box = WholeBox();
    r = gy::SmoothBorder(flat.View(), flatOut.data.data(), box, gy::kDefaultListCapacity);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(flatOut.At(5, 5, 6), 240);
    EXPECT_EQ(flatOut.At(0, 5, 6), 130);  // outside the box (i = 0): untouched
}

TEST(ClearEdgeContacts, RemovesEdgeAndCornerContactsUntilNoneIsLeft)
{
    // Why: the surface reconstruction needs a foreground whose parts touch
    // only through faces; blocks touching along an edge or at a corner are
    // cut apart.
    struct Case {
        const char* name;
        std::function<void(BorderVolume&)> make;
        bool hasContacts;
    } cases[] = {
        {"edge contact",
         [](BorderVolume& v) {
             v.Fill(3, 6, 3, 6, 3, 8, 200);
             v.Fill(7, 10, 7, 10, 3, 8, 200);
         },
         true},
        {"corner contact",
         [](BorderVolume& v) {
             v.Fill(3, 6, 3, 6, 3, 6, 200);
             v.Fill(7, 10, 7, 10, 7, 10, 200);
         },
         true},
        {"staircase",
         [](BorderVolume& v) {
             for (int s = 0; s < 8; ++s)
                 v.Fill(2 + s, 3 + s, 2 + s, 3 + s, 4, 5, 180);
         },
         false},
        {"no contacts",
         [](BorderVolume& v) {
             v.Fill(3, 6, 3, 6, 3, 6, 200);
             v.Fill(9, 11, 3, 6, 3, 6, 120);
         },
         false},
    };
    for (const Case& c : cases) {
        BorderVolume v(14, 14, 14, 20);
        c.make(v);
        EXPECT_EQ(EdgeOrCornerOnlyContacts(v, 100) > 0, c.hasContacts) << c.name;
        SegBox box = WholeBox();
        const gy::SegResult r = gy::ClearEdgeContacts(v.View(), box, 100, 240, gy::kDefaultListCapacity);
        EXPECT_EQ(EdgeOrCornerOnlyContacts(v, 100), 0) << c.name;
        if (c.hasContacts) {
            EXPECT_GT(r.count, 0) << c.name;
            EXPECT_GE(r.iterations, 1) << c.name;
        } else {
            EXPECT_EQ(r.count, 0) << c.name;
            EXPECT_EQ(r.iterations, 0) << c.name;
        }
        v.ForEach([&](int i, int j, int k) {
            const int val = v.At(i, j, k);
            ASSERT_TRUE(val == 20 || val == 240 || val == 0) << c.name << " " << i << "," << j << "," << k;
        });
    }
}

TEST(PrepareSegmentationBoundary, BinarisesCutsContactsAndMarksTheBorder)
{
    BorderVolume v(12, 12, 12, 30);
    v.Fill(3, 8, 3, 8, 3, 8, 150);
    gy::SegResult r = gy::PrepareSegmentationBoundary(v.View(), 100, 240, 3000000);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.count, 0);
    v.ForEach([&](int i, int j, int k) {
        const bool block = InBlock(i, j, k, 3, 8, 3, 8, 3, 8);
        const bool inner = InBlock(i, j, k, 4, 7, 4, 7, 4, 7);
        ASSERT_EQ(v.At(i, j, k), block ? (inner ? 240 : 235) : 30) << i << "," << j << "," << k;
    });

    BorderVolume e(14, 14, 14, 30);
    e.Fill(3, 6, 3, 6, 3, 8, 150);
    e.Fill(7, 10, 7, 10, 3, 8, 150);
    r = gy::PrepareSegmentationBoundary(e.View(), 100, 240, 3000000);
    EXPECT_GE(r.iterations, 1);
    EXPECT_GT(r.count, 0);
    EXPECT_EQ(EdgeOrCornerOnlyContacts(e, 100), 0);
    EXPECT_EQ(e.At(3, 4, 5), 235);
    EXPECT_EQ(e.At(4, 4, 5), 240);

    // MarkBorderVoxels alone: the whole volume but its outer faces and the last two columns of i.
    BorderVolume m(10, 10, 10, 200);
    gy::MarkBorderVoxels(m.View(), 100, 235, 3000000);
    EXPECT_EQ(m.At(5, 5, 5), 200);  // no background anywhere: no border
    m.At(5, 5, 5) = 0;
    gy::MarkBorderVoxels(m.View(), 100, 235, 3000000);
    EXPECT_EQ(m.At(4, 5, 5), 235);
    EXPECT_EQ(m.At(5, 5, 6), 235);
}

TEST(ClearEdgeContacts, StopsAfterOneHundredPassesWithCorrections)
{
    // Why: a chain where each removal exposes a voxel the same pass has
    // already passed needs one pass per link; the passes end at 100. A
    // column along k whose links lean on side voxels alternately at -j and
    // -i, started by a voxel touching its top only along an edge.
    for (const int links : {30, 110}) {
        BorderVolume v(8, 8, links + 6, 20);
        const int top = links + 2;
        for (int n = 0; n < links; ++n)
            v.At(4, 4, top - n) = 200;
        for (int n = 0; n + 1 < links; ++n) {
            if (n % 2 == 0)
                v.At(4, 3, top - n) = 200;
            else
                v.At(3, 4, top - n) = 200;
        }
        v.At(5, 4, top + 1) = 200;
        SegBox box = WholeBox();
        const gy::SegResult r = gy::ClearEdgeContacts(v.View(), box, 100, 240, gy::kDefaultListCapacity);
        EXPECT_EQ(r.iterations, std::min(links, 100)) << links;
        if (links > 100) {
            EXPECT_GT(EdgeOrCornerOnlyContacts(v, 100), 0) << "contacts are left after the last pass";
        }
    }
}

namespace {

// Brute force: 2 x 2 x 2 blocks with a diagonal pair of one kind on a face
// (the other pair of the other kind) or two opposite corners of one kind
// among six of the other.
int BlocksWithContacts(const BorderVolume& v, int threshold)
{
    int found = 0;
    for (int k = 0; k + 1 < v.n[2]; ++k)
        for (int j = 0; j + 1 < v.n[1]; ++j)
            for (int i = 0; i + 1 < v.n[0]; ++i) {
                bool fg[2][2][2];
                int ones = 0;
                for (int c = 0; c < 8; ++c) {
                    fg[c & 1][(c >> 1) & 1][c >> 2] = v.Get(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2)) >= threshold;
                    ones += fg[c & 1][(c >> 1) & 1][c >> 2];
                }
                bool contact = false;
                for (int a = 0; a < 2; ++a) {
                    // faces across x, y and z
                    const bool f[3][4] = {{fg[a][0][0], fg[a][1][0], fg[a][1][1], fg[a][0][1]},
                                          {fg[0][a][0], fg[1][a][0], fg[1][a][1], fg[0][a][1]},
                                          {fg[0][0][a], fg[1][0][a], fg[1][1][a], fg[0][1][a]}};
                    for (const auto& s : f)
                        contact = contact || (s[0] == s[2] && s[1] == s[3] && s[0] != s[1]);
                }
                if (ones == 2 || ones == 6)
                    for (int c = 0; c < 4; ++c) {
                        const bool x = c & 1, y = (c >> 1) & 1;
                        const bool same = fg[x][y][0] == fg[!x][!y][1];
                        int odd = 0;  // corners of the other kind than this pair
                        for (int e = 0; e < 8; ++e)
                            odd += fg[e & 1][(e >> 1) & 1][e >> 2] != fg[x][y][0];
                        contact = contact || (same && odd == 6);
                    }
                found += contact;
            }
    return found;
}

}  // namespace

TEST(ClearRemainingContacts, SettlesWhatThePassesLeaveWithTheFewestChanges)
{
    // Why: the passes cut only foreground voxels and stop after 100; two
    // parts of the background touching at a point, or a long chain, are left,
    // and the reconstructed mesh then has vertices where two sheets meet.
    struct Case {
        const char* name;
        std::function<void(BorderVolume&)> make;
        int changes;  // voxels changed by ClearRemainingContacts after the passes; -1: some
    } cases[] = {
        {"two cavities touching at a point: one voxel closes it",
         [](BorderVolume& v) {
             v.Fill(2, 13, 2, 13, 2, 13, 200);
             v.Fill(4, 7, 4, 7, 4, 7, 20);
             v.Fill(8, 11, 8, 11, 8, 11, 20);
         },
         1},
        {"a solid block: nothing to do", [](BorderVolume& v) { v.Fill(3, 9, 3, 9, 3, 9, 200); }, 0},
        {"a chain longer than the passes reach",
         [](BorderVolume& v) {
             const int top = 112;
             for (int n = 0; n < 110; ++n)
                 v.At(4, 4, top - n) = 200;
             for (int n = 0; n + 1 < 110; ++n) {
                 if (n % 2 == 0)
                     v.At(4, 3, top - n) = 200;
                 else
                     v.At(3, 4, top - n) = 200;
             }
             v.At(5, 4, top + 1) = 200;
         },
         -1},
    };
    for (const Case& c : cases) {
        BorderVolume v(16, 16, 116, 20);
        c.make(v);
        SegBox box = WholeBox();
        gy::ClearEdgeContacts(v.View(), box, 100, 240, gy::kDefaultListCapacity);
        box = WholeBox();
        const gy::SegResult r = gy::ClearRemainingContacts(v.View(), box, 100, 240);
        EXPECT_EQ(BlocksWithContacts(v, 100), 0) << c.name;
        if (c.changes >= 0)
            EXPECT_EQ(r.count, c.changes) << c.name;
        else
            EXPECT_GT(r.count, 0) << c.name;
        EXPECT_EQ(r.iterations > 0, r.count > 0) << c.name;
    }
}
