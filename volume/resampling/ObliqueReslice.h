#pragma once
// The reslicing branch of the volume display: oblique 256 x 256 slices through
// the anatomical volume for the fourth quadrant, one slice or a stack of
// parallel slices, optionally in Talairach space and averaged over a slab, and
// the whole resliced volume; with the coordinate tables that record which
// voxel each pixel of the last slice sampled.
//
// Geometry: M = Rotate(-TraSag, SagCor, ±TraCor) · Scale(fovY/w, fovZ/w, fovX/w)
// (w the volume's first size, TraCor negated under the volume's sign
// convention); the in-plane axes are M·(1, 0, 0) and M·(0, 0, ±1), the slice
// normal their normalised cross product ((0, 0, 0) when that has no length).
// Grid pixel (u, v), u and v from -128 to 127, samples
//   centre + offset·normal + M·(u, 0, v)
// with the centre at the cursor. In Talairach space the same point, taken
// relative to the AC, counts millimetres and is mapped piecewise through the
// landmarks (the first and third axes always, the second in whole-volume mode
// only). The pixel lands in row u + 128 and column v + 128 of the quadrant.
//
// Sampling: trilinear (truncated; 0 unless the whole cell is inside) or, with
// trilinear off, the voxel containing the point (0 outside). With the slab on,
// the pixel is the truncated mean of the samples taken along the normal from
// -(thickness + gap)/2 in steps of 0.5 while below +(thickness + gap)/2.

#include "math/3dMath.h"
#include "math/3dMatrix.h"
#include "volume/resampling/ObliquePlane.h"
#include "volume/resampling/ResamplingKernel.h"
#include "volume/talairach/TalairachTransform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

inline constexpr int kResliceSide = 256;
inline constexpr int kResliceHalf = 128;
// Slices a series export can hold.
inline constexpr int kMaxSeriesSlices = 500;

struct ResliceSettings {
    ResliceGeometry geometry;     // cursor, angles, fields of view
    bool signConvention = false;  // the volume's sign convention flag
    float thickness = 3.0f, gap = 0.0f;
    int slices = 1;        // n
    int currentSlice = 1;  // from 1
    bool trilinear = true;
    bool slab = false;
    bool talairach = false;
    TalLandmarks landmarks;
};

struct ResliceFrame {
    C3dMatrix matrix;  // rotation and scale (no translation)
    C3dVector normal;
    float centre[3] = {0.0f, 0.0f, 0.0f};
};

ResliceFrame MakeResliceFrame(const ResliceSettings& settings, int volumeWidth);

// Offset along the normal of slice k (from 0) of n: (k + 0.5 - n/2)·(thickness + gap).
float ResliceSliceOffset(int k, int n, float thickness, float gap);
// Offset of whole-volume slice j (0..255, the output's second index):
// (128 - j)·fovZ/256, so that with no angles and the cursor at the centre the
// output equals the input.
float ResliceVolumeSliceOffset(int j, float fovZ);
// The number of slab samples: steps of 0.5 from -(t+g)/2 while below (t+g)/2.
int SlabSampleCount(float thickness, float gap);

// The point grid pixel (u, v) of the slice at `offset` samples.
void ReslicePoint(const ResliceSettings& settings, const ResliceFrame& frame, float offset, bool wholeVolume, int u,
                  int v, float& x, float& y, float& z);

// Three tables of 256 x 256 entries (row·256 + column): the voxel each grid
// pixel of the last slice sampled, clamped to the volume; -1 where nothing was
// sampled.
struct ResliceCoordinateTables {
    std::vector<std::int16_t> x, y, z;

    // Allocates on first use and sets every entry to -1. False when memory runs out.
    bool Reset();
    bool Ready() const { return x.size() == std::size_t(kResliceSide) * kResliceSide; }
    std::size_t Index(int row, int column) const { return static_cast<std::size_t>(row) * kResliceSide + column; }
};

// Computes one slice into out (256 x 256 bytes, row at out + row·stride) and,
// when given, the coordinate tables.
void ComputeResliceSlice(const VolumeView<std::uint8_t>& volume, const ResliceSettings& settings,
                         const ResliceFrame& frame, float offset, std::uint8_t* out, std::ptrdiff_t stride,
                         ResliceCoordinateTables* tables, int threads);

// The current slice (currentSlice of slices).
void ComputeCurrentResliceSlice(const VolumeView<std::uint8_t>& volume, const ResliceSettings& settings,
                                std::uint8_t* out, std::ptrdiff_t stride, ResliceCoordinateTables* tables,
                                int threads);

// The whole resliced volume: 256 slices into a 256-cube, output voxel
// (u + 128, j, v + 128) for pixel (u, v) of slice j. A second byte block is
// carried by the voxel containing each point. False with "Insufficient
// memory!" when the cube cannot be had.
bool ComputeResliceVolume(const VolumeView<std::uint8_t>& volume, const std::uint8_t* secondBlock,
                          const ResliceSettings& settings, int threads, std::vector<std::uint8_t>& out,
                          std::vector<std::uint8_t>* outBlock, std::string& message);

// A series export of more than kMaxSeriesSlices slices is not possible: both
// export flags are switched off. Returns whether the series export stays on.
bool LimitSeriesExport(int slices, bool& seriesExport, bool& dicomExport);

}  // namespace gy
