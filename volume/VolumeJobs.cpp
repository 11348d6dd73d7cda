/*
 * Filters the anatomical volume and resamples functional volumes into the 256-cube working volume.
 * The slice functions hold the arithmetic, the thread classes carry one range and a copy of the
 * input, and the Run functions call a slice function directly for fewer than two worker threads or
 * split the range between two jobs. Alignment and Talairach transformation share one sampling
 * path: a centred target position goes through the matrix to the source and is interpolated there.
 * Jobs write to a shared output without locks, so their ranges must not overlap.
 */
#include "volume/VolumeJobs.h"

#include "app/core/ComputingStatus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

// ---- Sigma filter -----------------------------------------------------------

namespace {

// Output slices computed from one padded block.
constexpr int kSigmaChunkSlices = 8;

}  // namespace

// Copies the box with a margin into a float block, then builds each output row by adding one
// weighted neighbour at a time for the whole row. An empty box or slice range writes nothing.
void SigmaFilterSlices(const SigmaFilterInput& in, int z0, int z1)
{
    const int X = in.dimX, Y = in.dimY, Z = in.dimZ;
    // At radius 25 the largest kernel index is 50·2601 + 50·51 + 50 = 132650, the last of the 51³
    // weights, so a larger radius would read past the kernel.
    const int g = std::min(in.radius, kSigmaMaxRadius);
    const std::size_t sliceSize = std::size_t(X) * Y;
    const int W = in.x1 - in.x0, H = in.y1 - in.y0;
    if (W <= 0 || H <= 0 || z1 <= z0)
        return;
    // The row starts at column 0 of the output, so voxel x0 lands there, while the row stride
    // remains the full X.
    auto outputRow = [&](int y, int z) {
        return in.output + (std::size_t(z - in.outputFirstSlice) * sliceSize + std::size_t(y - in.y0) * X);
    };
    // Has to come before the weights are sized, because a negative radius gives a negative side.
    if (g < 0) {
        for (int z = z0; z < z1; ++z)
            for (int y = in.y0; y < in.y1; ++y)
                std::fill_n(outputRow(y, z), W, std::uint8_t(10));
        return;
    }

    // The weights of this radius, packed in the order the sum visits them
    // (z outermost, then y, then x).
    const int side = 2 * g + 1;
    // In the kernel dx is the slowest index, but the sum runs it fastest. For g = 1, offset (1,
    // -1, -1) is kernel entry 5202 and packed entry 2. Packing lets the sum read the weights
    // straight through.
    std::vector<float> weights(std::size_t(side) * side * side);
    {
        std::size_t w = 0;
        for (int dz = -g; dz <= g; ++dz)
            for (int dy = -g; dy <= g; ++dy)
                for (int dx = -g; dx <= g; ++dx)
                    weights[w++] = in.kernel[SigmaKernelIndex(dx, dy, dz, g)];
    }

    // A float copy of the box widened by g on every side, a chunk of output
    // slices at a time; positions outside the volume hold NaN, which fails
    // the range test and so contributes the centre's value, as a neighbour
    // outside the volume must. Every voxel then takes the same path: a row of
    // voxels is summed tap by tap across the row, each voxel adding its taps
    // in the order of the packed weights, so the result equals the voxel by
    // voxel sum exactly.
    const int PW = W + 2 * g, PH = H + 2 * g;
    const std::size_t planeSize = std::size_t(PW) * PH;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> block;
    std::vector<float> acc(static_cast<std::size_t>(W)), centre(static_cast<std::size_t>(W));
    const float range = in.sigma;

    // Chunks bound the block's memory. With g = 2, eight output slices need 12 padded planes, and
    // a shorter last chunk needs correspondingly fewer.
    for (int c0 = z0; c0 < z1; c0 += kSigmaChunkSlices) {
        const int c1 = std::min(z1, c0 + kSigmaChunkSlices);
        const int PD = (c1 - c0) + 2 * g;
        // Old contents may remain after the resize, but the loops below overwrite every element in
        // use.
        block.resize(planeSize * std::size_t(PD));
        for (int pz = 0; pz < PD; ++pz) {
            const int z = c0 - g + pz;
            for (int py = 0; py < PH; ++py) {
                const int y = in.y0 - g + py;
                float* dst = block.data() + std::size_t(pz) * planeSize + std::size_t(py) * PW;
                // The whole padded row lies outside the volume, so src must not be formed for it.
                if (z < 0 || z >= Z || y < 0 || y >= Y) {
                    std::fill_n(dst, PW, nan);
                    continue;
                }
                const std::uint8_t* src = in.volume + (std::size_t(z) * sliceSize + std::size_t(y) * X);
                for (int px = 0; px < PW; ++px) {
                    const int x = in.x0 - g + px;
                    dst[px] = (x >= 0 && x < X) ? float(src[x]) : nan;
                }
            }
        }
        for (int z = c0; z < c1; ++z) {
            const int pz = z - c0 + g;
            for (int y = in.y0; y < in.y1; ++y) {
                const int py = y - in.y0 + g;
                // The added g skips the left margin, so index 0 is voxel x0 and offsets down to -g
                // stay inside the block.
                const float* crow = block.data() + std::size_t(pz) * planeSize + std::size_t(py) * PW + g;
                float* cf = centre.data();
                float* a = acc.data();
                for (int x = 0; x < W; ++x) {
                    cf[x] = crow[x];
                    a[x] = 0.0f;
                }
                // Restarts for each row; the three offset loops must keep the packing order, or
                // weights would meet the wrong neighbours.
                const float* w = weights.data();
                for (int dz = -g; dz <= g; ++dz) {
                    for (int dy = -g; dy <= g; ++dy) {
                        const float* row =
                            block.data() + std::size_t(pz + dz) * planeSize + std::size_t(py + dy) * PW + g;
                        for (int dx = -g; dx <= g; ++dx) {
                            const float wt = *w++;
                            const float* s = row + dx;
                            for (int x = 0; x < W; ++x) {
                                const float n = s[x];
                                // The comparison is strict and false for NaN, so both a difference
                                // equal to sigma and a neighbour outside the volume use the
                                // centre's value. The total weight therefore stays the same at the
                                // volume's edges.
                                const float value = std::fabs(n - cf[x]) < range ? n : cf[x];
                                a[x] += value * wt;
                            }
                        }
                    }
                }
                std::uint8_t* out = outputRow(y, z);
                for (int x = 0; x < W; ++x)
                    out[x] = static_cast<std::uint8_t>(static_cast<int>(std::clamp(a[x], 10.0f, 225.0f)));
            }
        }
    }
}

// ---- Trilinear sampling of a functional volume -------------------------------

namespace {

// Truncation after subtracting 1 from negative values; the fraction is the
// difference.
inline int SourceIndex(float v)
{
    // -0.3 becomes -1.3 and truncates to -1, where plain truncation would give 0 and let a
    // position before the first voxel through. An exact -1.0 gives -2, which the caller rejects
    // just the same.
    return static_cast<int>(v < 0.0f ? v - 1.0f : v);
}

} // namespace

// Interpolates along A, then B, then C. Rejected positions give 0, which a caller cannot tell from
// a sampled 0.
std::uint16_t SampleFunctionalTrilinear(const FunctionalVolume& src, float sa, float sb, float sc)
{
    const int A = src.dimA, B = src.dimB, C = src.dimC;
    // Far outside (or not a number): no sample, and no conversion overflow.
    if (!(sa > -2.0f && sa < float(A) + 1.0f && sb > -2.0f && sb < float(B) + 1.0f && sc > -2.0f &&
          sc < float(C) + 1.0f))
        return 0;
    const int a = SourceIndex(sa), b = SourceIndex(sb), c = SourceIndex(sc);
    // The upper neighbour must exist too: with A = 64, position 62.5 is sampled but 63.0 gives 0,
    // although voxel 63 exists.
    if (!(a + 1 < A && a >= 0 && b + 1 < B && b >= 0 && c >= 0 && c + 1 < C))
        return 0;
    const float fa = sa - float(a), fb = sb - float(b), fc = sc - float(c);
    const std::size_t AB = std::size_t(A) * B;
    const std::uint16_t* p = src.data + (std::size_t(c) * AB + std::size_t(b) * A + a);
    // A step of A moves to the next b and a step of AB to the next c.
    const float v000 = p[0], v100 = p[1], v010 = p[A], v110 = p[A + 1];
    const float v001 = p[AB], v101 = p[AB + 1], v011 = p[AB + A], v111 = p[AB + A + 1];
    const float ga = 1.0f - fa, gb = 1.0f - fb, gc = 1.0f - fc;
    const float r0 = (v000 * ga + v100 * fa) * gb + (v010 * ga + v110 * fa) * fb;
    const float r1 = (v001 * ga + v101 * fa) * gb + (v011 * ga + v111 * fa) * fb;
    const float value = r0 * gc + r1 * fc;
    // The fraction is dropped, not rounded: 99.9 is stored as 99.
    return static_cast<std::uint16_t>(static_cast<int>(value));
}

// A box that tracked nothing does not disturb the other, since its minima of 4096 and maxima of 0
// lose to tracked values.
void AlignmentBox::Merge(const AlignmentBox& other)
{
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    minZ = std::min(minZ, other.minZ);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
    maxZ = std::max(maxZ, other.maxZ);
}

namespace {

// Keeps the box off the border: with an extent of 256, v = 0 sets lo to 1 and v = 255 sets hi to
// 253. The two tests are independent because the first voxel found may have to set both ends.
inline void GrowBox(int v, int& lo, int& hi, int extent)
{
    if (v < lo)
        lo = std::max(v, 1);
    if (v > hi)
        hi = std::min(v, extent - 3);
}

// Source position of a centred target position: matrix, the sign of y, then
// the source's centre; returns the sample.
inline std::uint16_t SampleAt(const FunctionalVolume& src, const C3dMatrix& matrix, bool negateY, float px, float py,
                              float pz)
{
    // The result's axes are reordered for the source: x runs along B, y along C and z along A. For
    // dimB = 64 the centre is 31.5, so a centred 0 falls midway between voxels 31 and 32.
    C3dPoint q = matrix.Transform(px, py, pz);
    if (negateY)
        q.y = -q.y;
    const float sb = q.x + float(src.dimB - 1) / 2.0f;
    const float sc = q.y + float(src.dimC - 1) / 2.0f;
    const float sa = q.z + float(src.dimA - 1) / 2.0f;
    return SampleFunctionalTrilinear(src, sa, sb, sc);
}

} // namespace

// Walks the target and pulls each value from the source, so every voxel in the ranges is written,
// with 0 where the source has no sample. The box is only grown, not reset, so the caller supplies
// a fresh one.
void AlignFunctionalSlices(const AlignmentInput& in, int z0, int z1, AlignmentBox& box)
{
    const float cx = float(in.anatX - 1) / 2.0f;
    const float cy = float(in.anatY - 1) / 2.0f;
    const float cz = float(in.anatZ - 1) / 2.0f;
    for (int z = z0; z < z1; ++z) {
        for (int y = in.y0; y < in.y1; ++y) {
            // The stride is 256 whatever the anatomical extents are, so the x and y ranges must
            // stay within 0..256.
            std::uint16_t* row = in.target + (std::size_t(z) * kWorkSide * kWorkSide + std::size_t(y) * kWorkSide);
            for (int x = in.x0; x < in.x1; ++x) {
                const std::uint16_t value =
                    SampleAt(in.source, in.matrix, in.negateY, float(x) - cx, float(y) - cy, float(z) - cz);
                row[x] = value;
                if (in.trackBox && float(value) > in.intensityThreshold) {
                    GrowBox(x, box.minX, box.maxX, in.boxExtent[0]);
                    GrowBox(y, box.minY, box.maxY, in.boxExtent[1]);
                    GrowBox(z, box.minZ, box.maxZ, in.boxExtent[2]);
                }
            }
        }
    }
}

// ---- Talairach transformation -------------------------------------------------

void TalairachToACPC(const TalairachLandmarks& t, int j, int i, int k, float& x, float& y, float& z)
{
    // Atlas distances in millimetres.
    constexpr float acToAnterior = 70.0f, acToPC = 23.0f, pcToPosterior = 79.0f;
    // The atlas AC sits at index 128 on each axis, so the top is at 128 - 74 = 54, the bottom at
    // 170 and the sides at 60 and 196. Indices beyond these continue on the same scale without
    // being clamped.
    constexpr float acToTop = 74.0f, acToBottom = 42.0f, acToSide = 68.0f;

    // Above and below the AC the scale runs from the AC's own height.
    if (i <= 128)
        y = float(t.AC[1]) - float(t.AC[1] - t.SP[1]) / acToTop * float(128 - i);
    else
        y = float(t.AC[1]) + float(t.IP[1] - t.AC[1]) / acToBottom * float(i - 128);

    // Three scales meet at the commissures: 128 gives AC and 151 gives PC. With AC at 120 and PC
    // at 148, j = 140 gives 148 - 11·28/23, about 134.6. Behind the PC the scale is anchored at
    // PP, which index 230 reaches.
    if (j <= 128)
        x = float(t.AC[0]) - float(t.AC[0] - t.AP[0]) / acToAnterior * float(128 - j);
    else if (j <= 151)
        x = float(t.PC[0]) - float(151 - j) * float(t.PC[0] - t.AC[0]) / acToPC;
    else
        x = float(t.PP[0]) - float(t.PP[0] - t.PC[0]) / pcToPosterior * float(230 - j);

    // Each side has its own scale, so a brain that is wider on one side of the AC is stretched
    // separately there.
    if (k <= 128)
        z = float(t.AC[2]) - float(t.AC[2] - t.RP[2]) / acToSide * float(128 - k);
    else
        z = float(t.AC[2]) + float(t.LP[2] - t.AC[2]) / acToSide * float(k - 128);
}

// Maps each Talairach voxel back to AC-PC space and samples the functional volume at that point,
// writing 0 where there is no sample.
void TalairachSlices(const TalairachInput& in, int i0, int i1)
{
    const float cx = float(in.anatX - 1) / 2.0f;
    const float cy = float(in.anatY - 1) / 2.0f;
    // Each coordinate of the mapping depends on one index only: the first
    // and third come from tables made once per call.
    float unused1, unused2;
    // A reversed range is raised to 0 here; converted to an unsigned size, a negative length would
    // request a huge table.
    std::vector<float> xs(std::size_t(std::max(0, in.j1 - in.j0))), zs(std::size_t(std::max(0, in.k1 - in.k0)));
    for (int j = in.j0; j < in.j1; ++j)
        TalairachToACPC(in.landmarks, j, 0, 0, xs[std::size_t(j - in.j0)], unused1, unused2);
    for (int k = in.k0; k < in.k1; ++k)
        TalairachToACPC(in.landmarks, 0, 0, k, unused1, unused2, zs[std::size_t(k - in.k0)]);
    for (int i = i0; i < i1; ++i) {
        float y;
        // The zeros are placeholders, as y depends on i alone.
        TalairachToACPC(in.landmarks, 0, i, 0, unused1, y, unused2);
        for (int k = in.k0; k < in.k1; ++k) {
            // A slice i is one row in each plane k, so two ranges of i interleave in memory but
            // never share a row.
            std::uint16_t* row = in.target + (std::size_t(k) * kWorkSide * kWorkSide + std::size_t(i) * kWorkSide);
            // This axis is centred on 127.5, the middle of 256 voxels, while x and y use the
            // anatomical extents.
            const float z = zs[std::size_t(k - in.k0)];
            for (int j = in.j0; j < in.j1; ++j)
                row[j] = SampleAt(in.source, in.matrix, in.negateY, xs[std::size_t(j - in.j0)] - cx, y - cy,
                                  z - 127.5f);
        }
    }
}

void CSigmaFilterThread::SetKernel(const float* kernel)
{
    // Reads all 51³ weights whatever the radius, so the source must be full size.
    m_Kernel.assign(kernel, kernel + kSigmaKernelSize);
}

void CSigmaFilterThread::Execute()
{
    // Works on a local copy, so the kernel pointer is replaced at run time and m_Input keeps the
    // one it was given.
    SigmaFilterInput input = m_Input;
    if (!m_Kernel.empty())
        input.kernel = m_Kernel.data();
    SigmaFilterSlices(input, m_nZ0, m_nZ1);
}

// Each job grows its own m_Box, so the box needs no locking; the caller merges the two afterwards.
void CFMRVMRAlignmentThread::Execute()
{
    AlignFunctionalSlices(m_Input, m_nZ0, m_nZ1, m_Box);
}

// Input and range must be set before the job starts.
void CTalairachVTCThread::Execute()
{
    TalairachSlices(m_Input, m_nI0, m_nI1);
}

// Below two worker threads the caller's kernel is used directly and no status text is set;
// otherwise each job takes a copy.
void RunSigmaFilter(int nWorkerThreads, const SigmaFilterInput& input, int z0, int z1)
{
    if (nWorkerThreads < 2) {
        SigmaFilterSlices(input, z0, z1);
        return;
    }
    // The texts count the jobs started, two whatever the setting.
    const int jobs = 2;
    SetComputingStatusText(FormatJobStatus("Starting multi-threaded sigma filtering (%i worker threads)", jobs));
    RunJobsInTwoHalves<CSigmaFilterThread>(z0, z1, [&](CSigmaFilterThread& job, int from, int to) {
        job.m_nZ0 = from;
        job.m_nZ1 = to;
        job.m_Input = input;
        job.SetKernel(input.kernel);
    });
    SetComputingStatusText(FormatJobStatus("%i worker threads finished", jobs));
}

// A setting of 2 or more always splits the range into two jobs, though the status text shows the
// setting itself.
AlignmentBox RunFMRVMRAlignment(int nWorkerThreads, const AlignmentInput& input, int z0, int z1, int volume)
{
    AlignmentBox box;
    if (nWorkerThreads < 2) {
        AlignFunctionalSlices(input, z0, z1, box);
        return box;
    }
    SetComputingStatusText(
        FormatJobStatus(" Multi-threaded 2D-3D alignment, volume: %i   (%i worker threads)", volume, nWorkerThreads));
    const auto jobs = RunJobsInTwoHalves<CFMRVMRAlignmentThread>(z0, z1, [&](CFMRVMRAlignmentThread& job, int from, int to) {
        job.m_nZ0 = from;
        job.m_nZ1 = to;
        job.m_Input = input;
    });
    // Reads the jobs' boxes, so both jobs must have finished by now.
    box = jobs.first->m_Box;
    box.Merge(jobs.second->m_Box);
    return box;
}

// Splits over i rather than k, and there is no box to merge, so the jobs' only result is what they
// write into the target.
void RunTalairachVTC(int nWorkerThreads, const TalairachInput& input, int i0, int i1, int volume)
{
    if (nWorkerThreads < 2) {
        TalairachSlices(input, i0, i1);
        return;
    }
    SetComputingStatusText(FormatJobStatus(" Multi-threaded VTC Talairach transformation, volume: %i  (%i worker threads)",
                                  volume, nWorkerThreads));
    RunJobsInTwoHalves<CTalairachVTCThread>(i0, i1, [&](CTalairachVTCThread& job, int from, int to) {
        job.m_nI0 = from;
        job.m_nI1 = to;
        job.m_Input = input;
    });
}
