#pragma once
// The worker-thread jobs of the anatomical volume over slice ranges: the sigma
// filter, the alignment of a functional volume with the anatomy and the
// Talairach transformation of a functional volume. The bodies only read their
// inputs and write their own slices of the output, so the two halves of a
// range can run at the same time and give exactly what one run over the whole
// range gives. All ranges are half-open: [first, end). Qt-free.

#include "app/core/WorkerThread.h"
#include "math/3dMatrix.h"

#include <cstdint>
#include <vector>

// ---- Sigma filter -----------------------------------------------------------

// Side of the sigma filter's kernel: weights for offsets -25..25 on each axis.
inline constexpr int kSigmaKernelSide = 51;
inline constexpr int kSigmaKernelSize = kSigmaKernelSide * kSigmaKernelSide * kSigmaKernelSide;
inline constexpr int kSigmaMaxRadius = 25;

// Index of the weight of offset (dx, dy, dz) for radius g.
inline int SigmaKernelIndex(int dx, int dy, int dz, int g)
{
    return (dx + g) * kSigmaKernelSide * kSigmaKernelSide + (dy + g) * kSigmaKernelSide + (dz + g);
}

struct SigmaFilterInput {
    const std::uint8_t* volume = nullptr; // dimX (fastest) x dimY x dimZ bytes
    int dimX = 0, dimY = 0, dimZ = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;   // the filter box in x and y
    int radius = 0;                       // g, at most 25
    float sigma = 0.0f;
    const float* kernel = nullptr;        // kSigmaKernelSize weights
    std::uint8_t* output = nullptr;       // full rows and slices of the volume
    int outputFirstSlice = 0;             // zo: the slice of the output's first plane
};

// Filters slices [z0, z1) of the box into the output: voxel (x, y, z) goes to
// (z - zo)·X·Y + (y - y0)·X + (x - x0). A neighbour contributes its value when
// it lies in the volume and differs from the centre by less than sigma, the
// centre's value otherwise; the weighted sum is clamped to 10..225 (10 for a
// negative radius). The radius must not exceed 25.
void SigmaFilterSlices(const SigmaFilterInput& in, int z0, int z1);

// ---- Functional volume sampled into the 256-cube working volume --------------

// Side of the working volume: voxel (x, y, z) at x + 256·y + 65536·z.
inline constexpr int kWorkSide = 256;
inline constexpr std::size_t kWorkVoxels = std::size_t(kWorkSide) * kWorkSide * kWorkSide;

// One functional volume: extents A (fastest), B, C; value (a, b, c) at c·A·B + b·A + a.
struct FunctionalVolume {
    const std::uint16_t* data = nullptr;
    int dimA = 0, dimB = 0, dimC = 0;
};

// The trilinear sample of the functional volume at source position (sb, sc, sa),
// truncated to 16 bits; 0 when the eight neighbours are not all inside.
std::uint16_t SampleFunctionalTrilinear(const FunctionalVolume& src, float sa, float sb, float sc);

// The bounding box of the voxels above the intensity threshold (alignment of
// the first volume). Minima start at 4096, maxima at 0.
struct AlignmentBox {
    int minX = 4096, minY = 4096, minZ = 4096;
    int maxX = 0, maxY = 0, maxZ = 0;
    // Smallest minimum and largest maximum of both.
    void Merge(const AlignmentBox& other);
};

struct AlignmentInput {
    FunctionalVolume source;
    std::uint16_t* target = nullptr;   // the 256-cube working volume
    int anatX = 0, anatY = 0, anatZ = 0; // extents of the anatomical volume (centre of the target)
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // target ranges in x and y
    C3dMatrix matrix;                  // target position (centred) -> source position (centred)
    bool negateY = false;              // the document's coordinate system is 1
    bool trackBox = false;             // first volume and the box not switched off
    float intensityThreshold = 0.0f;
    int boxExtent[3] = {256, 256, 256}; // the maxima stay at most extent - 3
};

// Samples target slices [z0, z1) and, when trackBox is set, grows the box.
void AlignFunctionalSlices(const AlignmentInput& in, int z0, int z1, AlignmentBox& box);

// The document's Talairach landmarks (x, y, z each): the two commissures and
// the anterior, posterior, superior, inferior, right and left points.
struct TalairachLandmarks {
    int AC[3] = {128, 128, 128};
    int PC[3] = {151, 128, 128};
    int AP[3] = {58, 128, 128};
    int PP[3] = {230, 128, 128};
    int SP[3] = {128, 54, 128};
    int IP[3] = {128, 170, 128};
    int RP[3] = {128, 128, 60};
    int LP[3] = {128, 128, 196};
};

struct TalairachInput {
    FunctionalVolume source;
    std::uint16_t* target = nullptr;   // the 256-cube working volume
    int anatX = 256, anatY = 256;      // extents of the anatomical volume (centring in x and y)
    int j0 = 0, j1 = 0, k0 = 0, k1 = 0; // target ranges of j (front to back) and k (left to right)
    C3dMatrix matrix;
    bool negateY = false;
    TalairachLandmarks landmarks;
};

// The position in AC-PC space of Talairach voxel (j, i, k).
void TalairachToACPC(const TalairachLandmarks& t, int j, int i, int k, float& x, float& y, float& z);

// Samples Talairach slices i in [i0, i1) of the target (voxel j + 256·i + 65536·k).
void TalairachSlices(const TalairachInput& in, int i0, int i1);

// ---- The jobs ----------------------------------------------------------------

// Sigma filter over slices [m_nZ0, m_nZ1) of the filter box.
class CSigmaFilterThread : public CWorkerThread {
public:
    void Execute() override;
    // Copies the 51 x 51 x 51 kernel into the job.
    void SetKernel(const float* kernel);

    int m_nZ0 = 0, m_nZ1 = 0;
    SigmaFilterInput m_Input; // its kernel pointer is set to the job's copy
    std::vector<float> m_Kernel;
};

// Alignment of a functional volume with the anatomy over target slices
// [m_nZ0, m_nZ1); its bounding box starts with minima 4096 and maxima 0.
class CFMRVMRAlignmentThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nZ0 = 0, m_nZ1 = 0;
    AlignmentInput m_Input; // holds its own copy of the matrix
    AlignmentBox m_Box;
};

// Talairach transformation of a functional volume over Talairach slices
// [m_nI0, m_nI1).
class CTalairachVTCThread : public CWorkerThread {
public:
    void Execute() override;

    int m_nI0 = 0, m_nI1 = 0;
    TalairachInput m_Input; // holds its own copy of the matrix
};

// ---- The creators' pattern ---------------------------------------------------

// Sigma-filters slices [z0, z1) of the box; with nWorkerThreads of 2 or more
// by two CSigmaFilterThread jobs, reporting "Starting multi-threaded sigma
// filtering (%i worker threads)" and "%i worker threads finished". The caller
// copies the output box back into the volume.
void RunSigmaFilter(int nWorkerThreads, const SigmaFilterInput& input, int z0, int z1);

// Aligns target slices [z0, z1) (volume: the 1-based number shown); with two
// or more worker threads by two CFMRVMRAlignmentThread jobs, reporting
// " Multi-threaded 2D-3D alignment, volume: %i   (%i worker threads)". Returns
// the merged bounding box (minima 4096 and maxima 0 when nothing was tracked).
AlignmentBox RunFMRVMRAlignment(int nWorkerThreads, const AlignmentInput& input, int z0, int z1, int volume);

// Transforms Talairach slices [i0, i1); with two or more worker threads by two
// CTalairachVTCThread jobs, reporting " Multi-threaded VTC Talairach
// transformation, volume: %i  (%i worker threads)".
void RunTalairachVTC(int nWorkerThreads, const TalairachInput& input, int i0, int i1, int volume);
