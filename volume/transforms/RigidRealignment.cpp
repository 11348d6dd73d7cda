#include "volume/transforms/RigidRealignment.h"

#include "platform/ReplacingFile.h"
#include "math/3dMatrix.h"
#include "platform/MessageBox.h"
#include "volume/resampling/ResamplingKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace gy {

const char* const kRealignLogName = "realign_movie_params.log";

namespace {

constexpr int S = kRealignSliceSide;
constexpr int kBackground = 40;  // pixels this dark or darker take no part

// Integer part (toward zero) of a coordinate; values beyond int come back far
// outside every volume.
inline int Trunc(float t)
{
    if (t > -1.0e9f && t < 1.0e9f)
        return static_cast<int>(t);
    return -1000000000;
}
inline int Floor(float t)
{
    if (t > -1.0e9f && t < 1.0e9f)
        return static_cast<int>(std::floor(t));
    return -1000000000;
}

// The moved volume's sampler.
class RealignVolumeSampler {
public:
    RealignVolumeSampler(const RealignVolume& v, RealignSampler kind, int radius)
        : m_v(v), m_kind(kind), m_slice(static_cast<std::size_t>(v.dimX) * static_cast<std::size_t>(v.dimY)),
          m_kernel(kind == RealignSampler::Sinc ? SincKernel(radius, SincForm::Direct) : SincKernel())
    {
    }

    int operator()(float x, float y, float z) const
    {
        switch (m_kind) {
        case RealignSampler::NearestNeighbour:
            return Nearest(x, y, z);
        case RealignSampler::Trilinear:
            return Trilinear(x, y, z);
        case RealignSampler::Sinc:
            return Sinc(x, y, z);
        }
        return 0;
    }

private:
    bool Inside(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < m_v.dimX && y < m_v.dimY && z < m_v.dimZ;
    }
    int At(int x, int y, int z) const
    {
        return m_v.data[static_cast<std::size_t>(z) * m_slice + static_cast<std::size_t>(y) * m_v.dimX + x];
    }
    int Nearest(float x, float y, float z) const
    {
        const int ix = Trunc(x + 0.5f), iy = Trunc(y + 0.5f), iz = Trunc(z + 0.5f);
        return Inside(ix, iy, iz) ? At(ix, iy, iz) : 0;
    }
    int Trilinear(float x, float y, float z) const
    {
        const int ix = Floor(x), iy = Floor(y), iz = Floor(z);
        if (ix < 0 || iy < 0 || iz < 0 || ix + 1 >= m_v.dimX || iy + 1 >= m_v.dimY || iz + 1 >= m_v.dimZ)
            return 0;
        const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy), fz = z - static_cast<float>(iz);
        const float c000 = static_cast<float>(At(ix, iy, iz)), c100 = static_cast<float>(At(ix + 1, iy, iz));
        const float c010 = static_cast<float>(At(ix, iy + 1, iz)), c110 = static_cast<float>(At(ix + 1, iy + 1, iz));
        const float c001 = static_cast<float>(At(ix, iy, iz + 1)), c101 = static_cast<float>(At(ix + 1, iy, iz + 1));
        const float c011 = static_cast<float>(At(ix, iy + 1, iz + 1));
        const float c111 = static_cast<float>(At(ix + 1, iy + 1, iz + 1));
        const float v = (1 - fx) * (1 - fy) * (1 - fz) * c000 + fx * (1 - fy) * (1 - fz) * c100 +
                        (1 - fx) * fy * (1 - fz) * c010 + fx * fy * (1 - fz) * c110 +
                        (1 - fx) * (1 - fy) * fz * c001 + fx * (1 - fy) * fz * c101 + (1 - fx) * fy * fz * c011 +
                        fx * fy * fz * c111;
        return static_cast<int>(v);
    }
    // The shared windowed sinc (direct weights): the weighted mean of the
    // kernel voxels inside, clamped to 0..225 and truncated.
    int Sinc(float x, float y, float z) const
    {
        const VolumeView<std::uint8_t> view{m_v.data, m_v.dimX, m_v.dimY, m_v.dimZ};
        return ClampSincToByte(m_kernel.Sample(view, x, y, z));
    }

    const RealignVolume& m_v;
    RealignSampler m_kind;
    std::size_t m_slice;
    SincKernel m_kernel;
};

// Reference voxel, 0 outside it.
inline int RefAt(const RealignVolume& r, int x, int y, int z)
{
    if (x < 0 || y < 0 || z < 0 || x >= r.dimX || y >= r.dimY || z >= r.dimZ)
        return 0;
    return r.data[(static_cast<std::size_t>(z) * r.dimY + y) * r.dimX + x];
}

bool UsableVolume(const RealignVolume& v)
{
    return v.data && v.dimX > 0 && v.dimY > 0 && v.dimZ > 0 && v.dimX <= 32767 && v.dimY <= 32767 &&
           v.dimZ <= 32767;
}

}  // namespace

RealignParameters ParametersOfPose(const RealignPose& pose, int a, int b, int c)
{
    RealignParameters p;
    p.tx = 0.5f * static_cast<float>(a) - pose.cursorX;
    p.ty = 0.5f * static_cast<float>(b) - pose.cursorY;
    p.tz = 0.5f * static_cast<float>(c) - pose.cursorZ;
    p.rx = pose.angleTraSag;
    p.ry = -pose.angleSagCor;
    p.rz = -pose.angleTraCor;
    return p;
}

RealignPose PoseOfParameters(const RealignParameters& p, int a, int b, int c)
{
    RealignPose pose;
    pose.angleTraSag = p.rx;
    pose.cursorX = 0.5f * static_cast<float>(a) - p.tx;
    pose.cursorY = 0.5f * static_cast<float>(b) - p.ty;
    pose.cursorZ = 0.5f * static_cast<float>(c) - p.tz;
    pose.angleSagCor = -p.ry;
    pose.angleTraCor = -p.rz;
    return pose;
}

void RealignSlices::Allocate()
{
    const std::size_t n = static_cast<std::size_t>(S) * S;
    tra.assign(n, 0);
    sag.assign(n, 0);
    cor.assign(n, 0);
}

int RealignSliceShift(int a, int b, int c, int referenceC)
{
    const int m = std::max(a, b);
    const int zoff = c < m ? (m - c) / 2 : 0;
    const int zoff2 = referenceC < m ? (m - referenceC) / 2 : 0;
    return zoff - zoff2;
}

void ResliceThreePlanes(const RealignVolume& volume, int referenceDimZ, RealignSampler kind, int sincRadius,
                        const RealignParameters& p, RealignSlices& slices)
{
    if (slices.tra.size() != static_cast<std::size_t>(S) * S || slices.sag.size() != slices.tra.size() ||
        slices.cor.size() != slices.tra.size())
        slices.Allocate();
    std::fill(slices.tra.begin(), slices.tra.end(), std::uint8_t{0});
    std::fill(slices.sag.begin(), slices.sag.end(), std::uint8_t{0});
    std::fill(slices.cor.begin(), slices.cor.end(), std::uint8_t{0});
    if (!UsableVolume(volume))
        return;
    const int a = volume.dimX, b = volume.dimY, c = volume.dimZ;
    const float ha = 0.5f * static_cast<float>(a), hb = 0.5f * static_cast<float>(b),
                hc = 0.5f * static_cast<float>(c);
    C3dMatrix m;
    m.Translate(-p.tx, -p.ty, -p.tz);
    m.Rotate(-p.rx, -p.ry, -p.rz);
    const RealignVolumeSampler sample(volume, kind, sincRadius);
    auto at = [&](int x, int y, int z) {
        const C3dPoint q = m.Transform(static_cast<float>(x) - ha, static_cast<float>(y) - hb,
                                       static_cast<float>(z) - hc);
        return static_cast<std::uint8_t>(sample(q.x + ha, q.y + hb, q.z + hc));
    };
    const int shift = RealignSliceShift(a, b, c, referenceDimZ);
    for (int x = 0; x < S; ++x)
        for (int z = 0; z < S; ++z) {
            const int column = z + shift;
            if (column >= 0 && column < S)
                slices.tra[static_cast<std::size_t>(x) * S + column] = at(x, b / 2, z);
        }
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            slices.sag[static_cast<std::size_t>(y) * S + x] = at(x, y, c / 2);
    for (int y = 0; y < S; ++y)
        for (int z = 0; z < S; ++z) {
            const int column = z + shift;
            if (column >= 0 && column < S)
                slices.cor[static_cast<std::size_t>(y) * S + column] = at(a / 2, y, z);
        }
}

void DrawRealignCheckerboard(RealignSliceKind kind, const RealignSlices& slices, const RealignVolume& reference,
                             int a, int b, bool tarvixArrangement, const PictureBuffer8& target)
{
    if (!target.Valid() || !UsableVolume(reference))
        return;
    const std::vector<std::uint8_t>& slice =
        kind == RealignSliceKind::Tra ? slices.tra : kind == RealignSliceKind::Sag ? slices.sag : slices.cor;
    if (slice.size() != static_cast<std::size_t>(S) * S)
        return;
    const int m = std::max(a, b);
    const int c2 = reference.dimZ;
    const int zoff2 = c2 < m ? (m - c2) / 2 : 0;
    const int left = tarvixArrangement ? 0 : m;
    for (int i = 0; i < S; ++i) {
        const long long row = static_cast<long long>(i) + m;
        if (row >= target.height)
            break;
        std::uint8_t* line = target.Row(static_cast<int>(row));
        for (int j = 0; j < S; ++j) {
            long long column = static_cast<long long>(j) + left;
            if (kind != RealignSliceKind::Sag)
                column += zoff2;
            if (column < 0 || column >= target.width)
                continue;
            if (((i + j) & 1) == 0) {
                line[column] = slice[static_cast<std::size_t>(i) * S + j];
                continue;
            }
            switch (kind) {
            case RealignSliceKind::Tra:
                if (j < c2 && i < reference.dimX)
                    line[column] = static_cast<std::uint8_t>(RefAt(reference, i, reference.dimY / 2, j));
                break;
            case RealignSliceKind::Sag:
                if (j < reference.dimX && i < reference.dimY)
                    line[column] = static_cast<std::uint8_t>(RefAt(reference, j, i, c2 / 2));
                break;
            case RealignSliceKind::Cor:
                if (j < c2 && i < reference.dimY)
                    line[column] = static_cast<std::uint8_t>(RefAt(reference, reference.dimX / 2, i, j));
                break;
            }
        }
    }
}

RealignGradients RealignmentGradients(const RealignSlices& slices, const RealignVolume& reference, int a, int b,
                                      const RealignParameters& p)
{
    RealignGradients g;
    const std::size_t n = static_cast<std::size_t>(S) * S;
    if (!UsableVolume(reference) || slices.tra.size() != n || slices.sag.size() != n || slices.cor.size() != n)
        return g;
    const int c2 = reference.dimZ;
    const float ha = 0.5f * static_cast<float>(a), hb = 0.5f * static_cast<float>(b),
                hc2 = 0.5f * static_cast<float>(c2);
    // the loops stop one short of the slice's last row and column so that the
    // central differences stay inside the slices and the reference
    const int xEnd = std::min({a - 10, S - 1, reference.dimX - 1});
    const int yEnd = std::min({b - 5, S - 1, reference.dimY - 1});
    const int zEnd = std::min(c2 - 10, S - 1);
    enum { TX, TY, TZ, RX, RY, RZ };
    auto add = [&](int k, double v) {
        g.sum[k] += v;
        ++g.count[k];
    };
    auto take = [&](int moved, int ref) {
        const double d = moved - ref;
        g.errorSum += d * d;
        ++g.errorCount;
    };

    // TRA: A[x][z] against the reference at y = b/2
    const int yMid = b / 2;
    if (yMid < reference.dimY) {
        auto A = [&](int x, int z) { return static_cast<int>(slices.tra[static_cast<std::size_t>(x) * S + z]); };
        for (int x = 10; x < xEnd; ++x)
            for (int z = 10; z < zEnd; ++z) {
                const int mv = A(x, z), rv = RefAt(reference, x, yMid, z);
                if (mv <= kBackground || rv <= kBackground)
                    continue;
                take(mv, rv);
                const int gx = (A(x + 1, z) - A(x - 1, z)) -
                               (RefAt(reference, x + 1, yMid, z) - RefAt(reference, x - 1, yMid, z));
                const int gz = (A(x, z + 1) - A(x, z - 1)) -
                               (RefAt(reference, x, yMid, z + 1) - RefAt(reference, x, yMid, z - 1));
                const float xl = static_cast<float>(x) - ha + p.tx, zl = static_cast<float>(z) - hc2 + p.tz;
                add(TX, gx);
                add(TZ, gz);
                add(RY, static_cast<double>(xl * static_cast<float>(gz) - zl * static_cast<float>(gx)));
            }
    }
    // SAG: B[y][x] against the reference at z = c2/2
    {
        const int zMid = c2 / 2;
        auto B = [&](int y, int x) { return static_cast<int>(slices.sag[static_cast<std::size_t>(y) * S + x]); };
        for (int y = 10; y < yEnd; ++y)
            for (int x = 10; x < xEnd; ++x) {
                const int mv = B(y, x), rv = RefAt(reference, x, y, zMid);
                if (mv <= kBackground || rv <= kBackground)
                    continue;
                take(mv, rv);
                const int gx = (B(y, x + 1) - B(y, x - 1)) -
                               (RefAt(reference, x + 1, y, zMid) - RefAt(reference, x - 1, y, zMid));
                const int gy = (B(y + 1, x) - B(y - 1, x)) -
                               (RefAt(reference, x, y + 1, zMid) - RefAt(reference, x, y - 1, zMid));
                const float xl = static_cast<float>(x) - ha + p.tx, yl = static_cast<float>(y) - hb + p.ty;
                add(TX, gx);
                add(TY, gy);
                add(RZ, static_cast<double>(yl * static_cast<float>(gx) - xl * static_cast<float>(gy)));
            }
    }
    // COR: C[y][z] against the reference at x = a/2
    const int xMid = a / 2;
    if (xMid < reference.dimX) {
        auto C = [&](int y, int z) { return static_cast<int>(slices.cor[static_cast<std::size_t>(y) * S + z]); };
        for (int y = 10; y < yEnd; ++y)
            for (int z = 10; z < zEnd; ++z) {
                const int mv = C(y, z), rv = RefAt(reference, xMid, y, z);
                if (mv <= kBackground || rv <= kBackground)
                    continue;
                take(mv, rv);
                const int gy = (C(y + 1, z) - C(y - 1, z)) -
                               (RefAt(reference, xMid, y + 1, z) - RefAt(reference, xMid, y - 1, z));
                const int gz = (C(y, z + 1) - C(y, z - 1)) -
                               (RefAt(reference, xMid, y, z + 1) - RefAt(reference, xMid, y, z - 1));
                const float yl = static_cast<float>(y) - hb + p.ty, zl = static_cast<float>(z) - hc2 + p.tz;
                add(TY, gy);
                add(TZ, gz);
                add(RX, static_cast<double>(zl * static_cast<float>(gy) - yl * static_cast<float>(gz)));
            }
    }
    return g;
}

RealignIteration RealignmentStep(const RealignGradients& g, RealignParameters& p)
{
    RealignIteration it;
    it.error = g.errorCount > 0 ? static_cast<float>(g.errorSum / static_cast<double>(g.errorCount)) : 0.0f;
    float* values[6] = {&p.tx, &p.ty, &p.tz, &p.rx, &p.ry, &p.rz};
    const float translationRate[3] = {-0.15f, -0.2f, -0.2f};
    for (int k = 0; k < 6; ++k) {
        if (g.count[k] == 0) {
            it.gradient[k] = static_cast<float>(g.sum[k]);
            it.step[k] = 0.0f;
            continue;
        }
        const float G = static_cast<float>(g.sum[k] / static_cast<double>(g.count[k]));
        it.gradient[k] = G;
        float step;
        if (k < 3) {
            step = translationRate[k] * G;
        } else {
            const float s = -0.01f * G;
            const float magnitude = std::min(std::fabs(s), 0.15f);
            const float direction = std::fabs(s) > 0.0001f ? s / std::fabs(s) : 0.0f;
            step = direction * magnitude;
        }
        it.step[k] = step;
        *values[k] += step;
    }
    it.after = p;
    return it;
}

std::string RealignLogBlock(const RealignIteration& it)
{
    char text[1024];
    const RealignParameters& p = it.after;
    std::snprintf(text, sizeof text,
                  "# it: %i   Error: %f\n"
                  "GradientX: %f   StepX: %f   TranslX: %f\n"
                  "GradientY: %f   StepY: %f   TranslY: %f\n"
                  "GradientZ: %f   StepZ: %f   TranslZ: %f\n"
                  "GradRotX: %f   StepRotX: %f   RotX: %f\n"
                  "GradRotY: %f   StepRotY: %f   RotY: %f\n"
                  "GradRotZ: %f   StepRotZ: %f   RotZ: %f\n\n",
                  it.iteration, static_cast<double>(it.error), static_cast<double>(it.gradient[0]),
                  static_cast<double>(it.step[0]), static_cast<double>(p.tx), static_cast<double>(it.gradient[1]),
                  static_cast<double>(it.step[1]), static_cast<double>(p.ty), static_cast<double>(it.gradient[2]),
                  static_cast<double>(it.step[2]), static_cast<double>(p.tz), static_cast<double>(it.gradient[3]),
                  static_cast<double>(it.step[3]), static_cast<double>(p.rx), static_cast<double>(it.gradient[4]),
                  static_cast<double>(it.step[4]), static_cast<double>(p.ry), static_cast<double>(it.gradient[5]),
                  static_cast<double>(it.step[5]), static_cast<double>(p.rz));
    return text;
}

RealignOutcome AlignVolumes(const RealignVolume& volume, const RealignVolume& reference, const RealignPose& start,
                            const RealignOptions& options)
{
    RealignOutcome out;
    out.pose = start;
    if (!UsableVolume(volume) || !UsableVolume(reference)) {
        out.message = "ERROR: No volume to align.";
        return out;
    }
    if (volume.dimX != reference.dimX || volume.dimY != reference.dimY) {
        out.message = "ERROR: The reference volume must have the same first two sizes as the volume.";
        return out;
    }
    const int a = volume.dimX, b = volume.dimY, c = volume.dimZ;

    RealignSlices slices;
    try {
        slices.Allocate();
    } catch (const std::bad_alloc&) {
        out.message = "Insufficient memory!";
        GyMessageBox(out.message);
        return out;
    }

    ReplacingFileWriter log;
    bool logging = false;
    bool warned = false;
    auto warnLog = [&] {
        if (warned)
            return;
        warned = true;
        GyMessageBox("WARNING: Unable to write the realignment log\n" + options.logPath.string() +
                         "\nThe realignment goes on without it.",
                     MB_OK | MB_ICONWARNING);
    };
    if (!options.logPath.empty()) {
        logging = log.Open(options.logPath);
        if (!logging)
            warnLog();
    }

    RealignParameters p = ParametersOfPose(start, a, b, c);
    const int maxIterations = std::max(options.maxIterations, 1);
    out.ran = true;
    for (int iteration = 1; iteration <= maxIterations; ++iteration) {
        ResliceThreePlanes(volume, reference.dimZ, options.sampler, options.sincRadius, p, slices);

        if (RealignDisplay* d = options.display) {
            const struct {
                bool show;
                RealignSliceKind kind;
            } order[3] = {{d->showTra, RealignSliceKind::Tra},
                          {d->showSag, RealignSliceKind::Sag},
                          {d->showCor, RealignSliceKind::Cor}};
            for (const auto& o : order) {
                if (!o.show)
                    continue;
                DrawRealignCheckerboard(o.kind, slices, reference, a, b, d->tarvixArrangement, d->target);
                if (d->sliceShown)
                    d->sliceShown();
            }
        }

        const RealignGradients g = RealignmentGradients(slices, reference, a, b, p);
        RealignIteration it = RealignmentStep(g, p);
        it.iteration = iteration;
        out.iterations = iteration;
        out.lastError = it.error;

        if (logging) {
            const std::string block = RealignLogBlock(it);
            if (!log.Write(block.data(), block.size())) {
                logging = false;
                warnLog();
            }
        }
        if (options.iterationDone)
            options.iterationDone(it);

        bool small = true;
        for (float s : it.step)
            small = small && std::fabs(s) < 0.01f;
        if (small) {
            out.converged = true;
            break;
        }
        if (options.cancel && options.cancel->load()) {
            out.cancelled = true;
            break;
        }
    }

    if (logging) {
        out.logWritten = log.Commit();
        if (!out.logWritten)
            warnLog();
    }
    out.parameters = p;
    out.pose = PoseOfParameters(p, a, b, c);
    return out;
}

}  // namespace gy
