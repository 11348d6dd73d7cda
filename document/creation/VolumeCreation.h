#pragma once
// The steps that make an anatomical volume (.vmr) or slice stack (.amr) from
// scanner slice images, as pure functions on 16-bit buffers: centring small
// images in 256 x 256 planes, the slots of specially named bitmaps and the
// planes between them, the axis order of ANALYZE volumes, the statistics of
// the central box and the conversion to the 8-bit intensities 10 to 225, and
// the grey window of a slice stack. Volumes are x fastest, then y, then z.

#include "document/formats/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Copies an image of rows x columns values into a 256 x 256 plane with its
// centre at the plane's centre: value (x, y) goes to (x - columns / 2 + 128,
// y - rows / 2 + 128) (integer halves); what falls outside is dropped.
void PlaceImageCentred(const std::uint16_t* image, int rows, int columns, std::uint16_t* plane);

// The slot of a specially named bitmap: the number of the four characters
// after the first '-' of its file name, times 0.1, rounded; -1 when the name
// has no '-' followed by a number.
int BitmapSlotOfName(const std::string& fileName);

// Fills the planes between every two consecutive filled planes a < b:
// plane k = (1 - t) x plane a + t x plane b with t = (k - a) / (b - a),
// truncated, keeping the low 8 bits.
void InterpolateBetweenFilledPlanes(LargeVector<std::uint16_t>& volume, int dimX, int dimY,
                                    const std::vector<bool>& filled);

// The axes of a volume of 256 x 256 x slices planes made from ANALYZE images
// with "Adjust axes": a 256 x 256 x 256 volume with new (x', y', z') = old
// (z', x', y' - z0), z0 = (256 - slices) / 2, and 0 where y' - z0 lies outside
// the slices.
LargeVector<std::uint16_t> ReorderAnalyzeAxes(const LargeVector<std::uint16_t>& volume, int slices);
// The same plane by plane, as the images are read (no second volume): plane
// z (256 x 256 values, x fastest) of the `slices` planes goes to its place
// in the 256-cube, and once every plane is placed the rest of the cube is
// cleared. 1 <= slices <= 256.
void PlaceAnalyzePlaneInCube(const std::uint16_t* plane, int z, int slices, std::uint16_t* cube);
void ClearCubeOutsideAnalyzePlanes(int slices, std::uint16_t* cube);

// Minimum, maximum and median of the central box: z from trunc(0.25 Z) to
// trunc(0.75 Z) (every plane when Z is below 16), y and x likewise, ends
// excluded; the median is the (count / 2)-th smallest value (from 1).
struct CentralBoxStatistics {
    int minimum = 0;
    int maximum = 0;
    int median = 0;
    std::size_t count = 0;
};
CentralBoxStatistics ComputeCentralBoxStatistics(const std::uint16_t* volume, int dimX, int dimY, int dimZ);

// The same counted plane by plane, while each plane is at hand (just read):
// AddPlane takes plane z of a dimX x dimY x dimZ volume (x fastest) and
// counts its values inside the box; planes outside the box are passed over.
// Statistics gives what ComputeCentralBoxStatistics gives once every plane
// of the box was added once.
class CentralBoxHistogram {
public:
    CentralBoxHistogram(int dimX, int dimY, int dimZ);
    void AddPlane(int z, const std::uint16_t* plane);
    CentralBoxStatistics Statistics() const;
    // A histogram of the same box with nothing counted yet (for counting
    // other planes elsewhere), and the counts of one such added to these.
    CentralBoxHistogram Empty() const;
    void Merge(const CentralBoxHistogram& other);

private:
    int m_dimX = 0;
    int m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0, m_z0 = 0, m_z1 = 0;
    std::vector<std::uint32_t> m_histogram;
    std::size_t m_count = 0;
};

// 16-bit values read straight from a file into their place, made host values
// where they lie: with swap the two bytes of each value change places, then
// with highBitToZero a value with its top bit set becomes 0.
void DecodeSixteenBitValuesInPlace(std::uint16_t* values, std::size_t count, bool swap, bool highBitToZero);

// The 8-bit volume: with R = max - min, W = R (1 - 0.01 C) and
// L = R (1 - 0.02 B) + median - W / 2, each value v becomes
// trunc(clamp((v - L) / W x 215, 0, 215)) + 10. With W not above 0 (a box of
// one value) v becomes 10 up to L and 225 above it.
void ConvertVolumeTo8Bit(const std::uint16_t* volume, std::size_t count, const CentralBoxStatistics& box,
                         int brightness, int contrast, std::uint8_t* out);

// The conversion's table as a clamped ramp in integer arithmetic: value v
// becomes 10 + ((clamp(v, low, high) - low) x slope + offset) >> shift.
struct IntensityRamp {
    std::uint16_t low = 0, high = 0;
    std::uint32_t slope = 0, offset = 0;
    int shift = 0;
};
// Finds the ramp that gives each of the 65536 bytes of table (values 10 to
// 225, never falling), with a slope near slopeEstimate (steps per value);
// false when there is none (with 32-bit lanes the slope is fine enough for
// windows up to about 5000 values; wider ones are left to the table).
bool FitIntensityRamp(const std::uint8_t* table, IntensityRamp& ramp, double slopeEstimate);
// The bytes of count values by the ramp (with AVX-512 or AVX2 where the
// processor has them).
void ConvertByIntensityRamp(const std::uint16_t* in, std::size_t count, const IntensityRamp& ramp, std::uint8_t* out);
// For tests: ConvertByIntensityRamp uses at most the instructions of level
// widest (0 plain, 1 AVX2, 2 AVX-512) from now on; returns the level it will
// use (at most what the processor has). At level 0 ConvertVolumeTo8Bit looks
// each value up in the table instead.
int LimitIntensityRampVectors(int widest);

// The grey window of a slice stack: low and high are the integer means over
// the slices of trunc(m) - trunc(K x SD) and trunc(m) + trunc(K x SD).
class SliceStackWindow {
public:
    explicit SliceStackWindow(double devScale) : m_devScale(devScale) {}
    void Add(double mean, double sd);
    int Low() const;
    int High() const;

private:
    double m_devScale;
    long long m_low = 0, m_high = 0;
    int m_count = 0;
};
