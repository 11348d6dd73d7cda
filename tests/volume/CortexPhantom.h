#pragma once
// A synthetic two-hemisphere head for the cortex segmentation and bridge
// removal tests: an intensity volume with grey matter (100) around two
// white-matter blocks (160), and the matching white-matter segmentation
// (240), optionally joined by thin rods.

#include "document/formats/VmrFile.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cortexphantom {

constexpr std::uint8_t kGrey = 100;
constexpr std::uint8_t kWhite = 160;
constexpr std::uint8_t kLabel = 240;

struct Phantom {
    int n = 0;
    std::vector<std::uint8_t> intensity;
    std::vector<std::uint8_t> segmentation;

    explicit Phantom(int size) : n(size), intensity(Cells(), 0), segmentation(Cells(), 0) {}
    std::size_t Cells() const { return std::size_t(n) * std::size_t(n) * std::size_t(n); }
    std::size_t Index(int i, int j, int k) const { return (std::size_t(k) * n + j) * n + i; }

    // A block [lo, hi] (inclusive) of intensity, and, with label, in the segmentation.
    void Block(const int lo[3], const int hi[3], std::uint8_t value, bool label)
    {
        for (int k = lo[2]; k <= hi[2]; ++k)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    intensity[Index(i, j, k)] = value;
                    if (label)
                        segmentation[Index(i, j, k)] = kLabel;
                }
    }
    // A one-voxel rod along an axis from `from` (inclusive) to `to` (inclusive) at the other two coordinates.
    void Rod(int axis, int from, int to, int a, int b, std::uint8_t value)
    {
        for (int t = from; t <= to; ++t) {
            int p[3];
            p[axis] = t;
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            intensity[Index(p[0], p[1], p[2])] = value;
            segmentation[Index(p[0], p[1], p[2])] = kLabel;
        }
    }
    std::vector<std::uint8_t> Mask(std::uint8_t low) const
    {
        std::vector<std::uint8_t> m(Cells());
        for (std::size_t v = 0; v < m.size(); ++v)
            m[v] = segmentation[v] >= low ? 1 : 0;
        return m;
    }
};

// Two hemispheres along the third index k (the left-right axis of the
// volume): grey matter k in [g0, g1] on both sides of the midline, white
// blocks inside, a one-voxel bridge of `bridgeValue` across the midline at
// (i, j) = centre.
inline Phantom TwoHemispheres(int n, std::uint8_t bridgeValue)
{
    Phantom p(n);
    const int c = n / 2;
    const int s = n / 8;  // half width of a white block
    const int greyLo[3] = {c - 3 * s, c - 3 * s, c - 7 * s / 2};
    const int greyHi[3] = {c + 3 * s, c + 3 * s, c + 7 * s / 2};
    p.Block(greyLo, greyHi, kGrey, false);
    const int leftLo[3] = {c - s, c - s, c - 3 * s}, leftHi[3] = {c + s, c + s, c - 2};
    const int rightLo[3] = {c - s, c - s, c + 2}, rightHi[3] = {c + s, c + s, c + 3 * s};
    p.Block(leftLo, leftHi, kWhite, true);
    p.Block(rightLo, rightHi, kWhite, true);
    p.Rod(2, c - 1, c + 1, c, c, bridgeValue);
    return p;
}

// A 256-cube head for the automatic segmentation: grey matter with one
// white-matter block per hemisphere (third index below and above the midline
// 128), joined across the midline by a callosum-like slab; the pipeline's
// fixed seeds lie in the white matter.
inline std::uint8_t HeadVoxel(int i, int j, int k)
{
    const bool grey = i >= 60 && i <= 225 && j >= 55 && j <= 170 && k >= 62 && k <= 194;
    const bool left = i >= 80 && i <= 200 && j >= 70 && j <= 160 && k >= 70 && k <= 124;
    const bool right = i >= 80 && i <= 200 && j >= 70 && j <= 160 && k >= 132 && k <= 186;
    const bool bridge = i >= 110 && i <= 160 && j >= 100 && j <= 130 && k >= 125 && k <= 131;
    if (left || right || bridge)
        return kWhite;
    return grey ? kGrey : 0;
}

// The same head with white matter below the Talairach box (whose lowest
// second index is 170 with the default landmarks), as a cerebellum and the
// lower temporal lobes reach there: on each side of the midline a lobe at
// j 176..195 hangs from its hemisphere by a stalk of white matter on the
// same side.
inline std::uint8_t HeadWithLowerLobesVoxel(int i, int j, int k)
{
    const bool lowSide = k >= 80 && k <= 120, highSide = k >= 136 && k <= 176;
    const bool lobe = i >= 130 && i <= 170 && j >= 176 && j <= 195 && (lowSide || highSide);
    const bool stalk = i >= 140 && i <= 150 && j >= 160 && j <= 176 && ((k >= 100 && k <= 110) || (k >= 146 && k <= 156));
    if (lobe || stalk)
        return kWhite;
    if (j > 170 && i >= 60 && i <= 225 && j <= 200 && k >= 62 && k <= 194)
        return kGrey;
    return HeadVoxel(i, j, k);
}

// The whole 256-cube head, i fastest, then j, then k.
inline std::vector<std::uint8_t> HeadVolume()
{
    constexpr int n = 256;
    std::vector<std::uint8_t> head(std::size_t(n) * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                head[(std::size_t(k) * n + j) * n + i] = HeadVoxel(i, j, k);
    return head;
}

// The whole head written as a .vmr file; false (with the message) when it
// cannot be written.
inline bool WriteHeadVmr(const std::string& path, std::string& message)
{
    constexpr int n = 256;
    const std::vector<std::uint8_t> head = HeadVolume();
    std::string bytes;
    const std::uint32_t header[17] = {};
    if (!FormatVmr(head.data(), nullptr, n, n, n, 1, 0, 1, header, bytes, message))
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        message = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cortexphantom
