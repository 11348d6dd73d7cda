#include "volume/talairach/TalairachTransform.h"

#include <algorithm>
#include <new>

namespace gy {

bool TalLandmarks::operator==(const TalLandmarks& o) const
{
    for (int i = 0; i < kTalLandmarkCount; ++i)
        for (int k = 0; k < 3; ++k)
            if (point[i][k] != o.point[i][k])
                return false;
    return true;
}

void TalairachToLandmarkSpace(const TalLandmarks& l, float t1, float t2, float t3, float& s1, float& s2, float& s3)
{
    const float ac1 = static_cast<float>(l.point[TalAC][0]), ac2 = static_cast<float>(l.point[TalAC][1]),
                ac3 = static_cast<float>(l.point[TalAC][2]);
    const float pc1 = static_cast<float>(l.point[TalPC][0]), ap1 = static_cast<float>(l.point[TalAP][0]),
                pp1 = static_cast<float>(l.point[TalPP][0]);
    const float sp2 = static_cast<float>(l.point[TalSP][1]), ip2 = static_cast<float>(l.point[TalIP][1]);
    const float rp3 = static_cast<float>(l.point[TalRP][2]), lp3 = static_cast<float>(l.point[TalLP][2]);

    if (t1 <= 128.0f)
        s1 = ac1 - (ac1 - ap1) / kTalAnterior * (128.0f - t1);
    else if (t1 <= 151.0f)
        s1 = ac1 + (pc1 - ac1) / kTalACPC * (t1 - 128.0f);
    else
        s1 = pc1 + (pp1 - pc1) / kTalPosterior * (t1 - 151.0f);

    if (t2 <= 128.0f)
        s2 = ac2 - (ac2 - sp2) / kTalSuperior * (128.0f - t2);
    else
        s2 = ac2 + (ip2 - ac2) / kTalInferior * (t2 - 128.0f);

    if (t3 <= 128.0f)
        s3 = ac3 - (ac3 - rp3) / kTalRight * (128.0f - t3);
    else
        s3 = ac3 + (lp3 - ac3) / kTalLeft * (t3 - 128.0f);
}

void LandmarkSpaceToTalairach(const TalLandmarks& l, float a1, float a2, float a3, float& t1, float& t2, float& t3)
{
    const float ac1 = static_cast<float>(l.point[TalAC][0]), ac2 = static_cast<float>(l.point[TalAC][1]),
                ac3 = static_cast<float>(l.point[TalAC][2]);
    const float pc1 = static_cast<float>(l.point[TalPC][0]), ap1 = static_cast<float>(l.point[TalAP][0]),
                pp1 = static_cast<float>(l.point[TalPP][0]);
    const float sp2 = static_cast<float>(l.point[TalSP][1]), ip2 = static_cast<float>(l.point[TalIP][1]);
    const float rp3 = static_cast<float>(l.point[TalRP][2]), lp3 = static_cast<float>(l.point[TalLP][2]);

    if (a1 <= ac1)
        t1 = 128.0f - kTalAnterior / (ac1 - ap1) * (ac1 - a1);
    else if (a1 <= pc1)
        t1 = 128.0f + kTalACPC / (pc1 - ac1) * (a1 - ac1);
    else
        t1 = 151.0f + kTalPosterior / (pp1 - pc1) * (a1 - pc1);

    if (a2 <= ac2)
        t2 = 128.0f - kTalSuperior / (ac2 - sp2) * (ac2 - a2);
    else
        t2 = 128.0f + kTalInferior / (ip2 - ac2) * (a2 - ac2);

    if (a3 <= ac3)
        t3 = 128.0f - kTalRight / (ac3 - rp3) * (ac3 - a3);
    else
        t3 = 128.0f + kTalLeft / (lp3 - ac3) * (a3 - ac3);
}

bool CheckTalairachSegments(const TalLandmarks& l, std::string& message)
{
    struct Segment {
        int a, b, axis;
        const char* names;
    };
    static const Segment kSegments[] = {
        {TalAC, TalAP, 0, "AC and AP"}, {TalAC, TalPC, 0, "AC and PC"}, {TalPC, TalPP, 0, "PC and PP"},
        {TalAC, TalSP, 1, "AC and SP"}, {TalAC, TalIP, 1, "AC and IP"}, {TalAC, TalRP, 2, "AC and RP"},
        {TalAC, TalLP, 2, "AC and LP"},
    };
    for (const Segment& s : kSegments)
        if (l.point[s.a][s.axis] == l.point[s.b][s.axis]) {
            message = std::string("ERROR: The Talairach landmarks ") + s.names +
                      " lie in the same plane; the Talairach transformation is not possible.";
            return false;
        }
    return true;
}

namespace {

// The position the target voxel (t1, t2, t3) samples.
inline void SourcePosition(const TalairachRequest& r, int t1, int t2, int t3, float& s1, float& s2, float& s3)
{
    if (r.inverse)
        LandmarkSpaceToTalairach(r.landmarks, static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3),
                                 s1, s2, s3);
    else
        TalairachToLandmarkSpace(r.landmarks, static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3),
                                 s1, s2, s3);
}

// Calls f(index, s1, s2, s3) for every voxel of a grid of the given sizes.
// Each source coordinate depends on its own target coordinate only, so the
// three are computed once per axis (the same values as per voxel).
template <class F>
void ForEachTarget(const TalairachRequest& r, int dimX, int dimY, int dimZ, const F& f)
{
    std::vector<float> sx(static_cast<std::size_t>(dimX)), sy(static_cast<std::size_t>(dimY)),
        sz(static_cast<std::size_t>(dimZ));
    const int longest = std::max(dimX, std::max(dimY, dimZ));
    for (int t = 0; t < longest; ++t) {
        float s1, s2, s3;
        SourcePosition(r, t, t, t, s1, s2, s3);
        if (t < dimX)
            sx[static_cast<std::size_t>(t)] = s1;
        if (t < dimY)
            sy[static_cast<std::size_t>(t)] = s2;
        if (t < dimZ)
            sz[static_cast<std::size_t>(t)] = s3;
    }
    RunParallelRanges(dimZ, r.threads, [&](int z0, int z1) {
        for (int t3 = z0; t3 < z1; ++t3)
            for (int t2 = 0; t2 < dimY; ++t2) {
                std::size_t index = (static_cast<std::size_t>(t3) * dimY + t2) * dimX;
                const float s2 = sy[static_cast<std::size_t>(t2)], s3 = sz[static_cast<std::size_t>(t3)];
                for (int t1 = 0; t1 < dimX; ++t1, ++index)
                    f(index, sx[static_cast<std::size_t>(t1)], s2, s3);
            }
    });
}

bool Prepare(const TalairachRequest& r, std::string& message)
{
    message.clear();
    return !r.inverse || CheckTalairachSegments(r.landmarks, message);
}

template <class T>
bool AllocateTalairach(std::vector<T>& v, std::size_t n, std::string& message)
{
    try {
        v.assign(n, T(0));
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
        return false;
    }
    return true;
}

}  // namespace

bool TalairachTransformVMR(const VolumeView<std::uint8_t>& source, const std::uint8_t* secondBlock,
                           const TalairachRequest& request, std::vector<std::uint8_t>& out,
                           std::vector<std::uint8_t>* outBlock, std::string& message)
{
    if (!source.Valid()) {
        message = "ERROR: There is no volume to transform.";
        return false;
    }
    if (!Prepare(request, message))
        return false;
    const std::size_t n = static_cast<std::size_t>(source.dimX) * source.dimY * source.dimZ;
    const bool withBlock = secondBlock != nullptr && outBlock != nullptr;
    OutputGrid<std::uint8_t> grid, blockGrid;
    if (!grid.Prepare(out, n, source.data, n, message) ||
        (withBlock && !blockGrid.Prepare(*outBlock, n, secondBlock, n, message)))
        return false;
    Sampler sampler = request.sampler.Choice();
    if (request.inverse && sampler == Sampler::Sinc)
        sampler = request.sampler.trilinear ? Sampler::Trilinear : Sampler::Nearest;
    const SincKernel kernel = KernelForSampler(sampler, request.sampler.sincRadius, SincForm::Table);
    const VolumeView<std::uint8_t> block{secondBlock, source.dimX, source.dimY, source.dimZ};
    std::uint8_t* o = grid.Data();
    std::uint8_t* ob = withBlock ? blockGrid.Data() : nullptr;
    ForEachTarget(request, source.dimX, source.dimY, source.dimZ, [&](std::size_t i, float s1, float s2, float s3) {
        o[i] = SampleWith<ClampSincToByteRounded>(sampler, kernel, source, s1, s2, s3);
        if (ob)
            ob[i] = SampleBlockBeside(sampler, block, s1, s2, s3);
    });
    grid.Commit();
    if (withBlock)
        blockGrid.Commit();
    if (sampler == Sampler::Sinc && kernel.TablesMissing())
        message = "WARNING: The sine and cosine tables could not be allocated; the sinc weights were computed "
                  "directly.";
    return true;
}

bool TalairachTransformV16(const VolumeView<std::uint16_t>& source, const TalairachRequest& request,
                           std::vector<std::uint16_t>& out, std::string& message)
{
    if (!source.Valid()) {
        message = "ERROR: There is no 16-bit volume to transform.";
        return false;
    }
    if (!Prepare(request, message))
        return false;
    const std::size_t n = static_cast<std::size_t>(source.dimX) * source.dimY * source.dimZ;
    OutputGrid<std::uint16_t> grid;
    if (!grid.Prepare(out, n, source.data, n * 2, message))
        return false;
    const bool trilinear = request.sampler.trilinear;
    std::uint16_t* o = grid.Data();
    ForEachTarget(request, source.dimX, source.dimY, source.dimZ, [&](std::size_t i, float s1, float s2, float s3) {
        std::uint16_t v = 0;
        if (trilinear) {
            float f;
            if (SampleTrilinear(source, s1, s2, s3, f))
                v = static_cast<std::uint16_t>(f);
        } else {
            SampleNearest(source, s1, s2, s3, v);
        }
        o[i] = v;
    });
    grid.Commit();
    return true;
}

bool TalairachTransformMaps(const MapSet& source, int dimX, int dimY, int dimZ, const TalairachRequest& request,
                            TransformedMaps& out, std::string& message)
{
    if (!source.Valid() || dimX <= 0 || dimY <= 0 || dimZ <= 0) {
        message = "ERROR: There is no 3D map to transform.";
        return false;
    }
    if (!Prepare(request, message))
        return false;
    std::vector<float> grid;
    if (!AllocateTalairach(grid, static_cast<std::size_t>(dimX) * dimY * dimZ, message))
        return false;
    SamplerSettings settings = request.sampler;
    settings.sinc = false;
    const float bx = static_cast<float>(source.box.xStart), by = static_cast<float>(source.box.yStart),
                bz = static_cast<float>(source.box.zStart);
    std::vector<CroppedMap> cropped(static_cast<std::size_t>(source.maps));
    for (int m = 0; m < source.maps; ++m) {
        const MapSampler sampler(source.Map(m), source.mapType, settings, SincForm::Direct);
        if (!sampler.Ready()) {
            message = "Insufficient memory!";
            return false;
        }
        float* g = grid.data();
        ForEachTarget(request, dimX, dimY, dimZ, [&](std::size_t i, float s1, float s2, float s3) {
            g[i] = sampler.Sample(s1 - bx, s2 - by, s3 - bz);
        });
        if (!CropToNonZeroBox(g, dimX, dimY, dimZ, 254, request.threads, cropped[static_cast<std::size_t>(m)])) {
            message = "Insufficient memory!";
            return false;
        }
    }
    std::vector<float>().swap(grid);
    if (!JoinCroppedMaps(cropped, out)) {
        message = "Insufficient memory!";
        return false;
    }
    return true;
}

}  // namespace gy
