/*
 * Turns the time courses of clusters into colours on mesh vertices and on one slice of a volume. A
 * SurfaceMovie is built either from .amv voxels looked up along the vertex normals or from the
 * ready entries of an .smv file, and the base and activation colours of its entries are fixed at
 * that time. For each step MovieBlend gives a cluster's weight, with which the two Apply functions
 * mix those colours. It relies on the ranges from ComputeMovieCourseRanges, which must be run
 * again whenever the courses change. PlaySurfaceMovie only orders the steps and leaves the drawing
 * to its callbacks.
 */
#include "surface/movies/SurfaceMovie.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

void SmBaseColor(const SurfaceMesh& mesh, const SurfaceColorTables& colors, int vertex, std::uint8_t out[3])
{
    float rgb[3];
    GetVertexColor(mesh.VertexColors[static_cast<std::size_t>(vertex)], mesh, colors, rgb);
    // Rounds to the nearest byte and clamps before narrowing, since a channel above 255 would
    // otherwise wrap round to a dark value.
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(rgb[c] * 255.0f + 0.5f), 0, 255));
}

void SmActivationColor(const SurfaceColorTables& colors, int index, std::uint8_t out[3])
{
    // The index is not checked here; the callers pass a result of MovieColorIndex, which stays
    // within 0..9.
    for (int c = 0; c < 3; ++c)
        out[c] = colors.m_OverlayColors[c][index];
}

bool SmVisible(const SurfaceMesh& mesh, int vertex)
{
    return vertex >= 0 && static_cast<std::size_t>(vertex) < mesh.VertexColors.size() &&
           mesh.VertexColors[static_cast<std::size_t>(vertex)] >= 0;
}

}  // namespace

int MovieColorIndex(float value, float minValue, float maxValue)
{
    const float range = maxValue - minValue;
    // Written as a negated comparison so that a NaN range also ends here; a NaN must not reach the
    // conversion to int.
    if (!(range > 0.0f) || !std::isfinite(value))
        return 0;
    // In a range of 0 to 10 the value 5 gives trunc(4.5) = 4, and index 9 is reached only from the
    // maximum upwards.
    const double i = std::trunc(9.0 * (static_cast<double>(value) - minValue) / range);
    return static_cast<int>(std::clamp(i, 0.0, 9.0));
}

SurfaceMovie BuildSurfaceMovieFromAmv(const AmvMovie& amv, const SurfaceMesh& mesh,
                                      const SurfaceColorTables& colors, const SurfaceMovieProjection& p)
{
    SurfaceMovie movie;
    movie.minValue = p.threshMin;
    movie.maxValue = p.threshMax;
    for (const AmvCluster& c : amv.clusters) {
        for (const AmvVoxel& v : c.voxels) {
            movie.minValue = std::min(movie.minValue, v.value);
            movie.maxValue = std::max(movie.maxValue, v.value);
        }
        movie.courses.push_back(c.course);
    }
    // The first cluster sets the length of the whole movie; a cluster with a shorter course blends
    // to 0 once its course runs out.
    movie.timePoints = amv.clusters.empty() ? 0 : static_cast<int>(amv.clusters[0].course.size());
    movie.labels = amv.labels;
    ComputeMovieCourseRanges(movie);

    // The voxels of the clusters by their place in the volume (a later
    // cluster's voxel replaces an earlier one's).
    struct Hit {
        int cluster;
        float value;
    };
    std::unordered_map<std::int64_t, Hit> hits;
    // Numbers the voxels with x fastest, in 64 bits. The number is unique only for coordinates
    // inside the volume, which is why voxels outside are left out of the map.
    const auto key = [&p](int x, int y, int z) {
        return (static_cast<std::int64_t>(z) * p.dimY + y) * p.dimX + x;
    };
    for (std::size_t k = 0; k < amv.clusters.size(); ++k)
        for (const AmvVoxel& v : amv.clusters[k].voxels)
            if (v.x >= 0 && v.x < p.dimX && v.y >= 0 && v.y < p.dimY && v.z >= 0 && v.z < p.dimZ)
                hits[key(v.x, v.y, v.z)] = {static_cast<int>(k), v.value};
    // A movie returned here has its value range, courses and labels but no entries. The size test
    // also protects the clamp below, whose upper bound dim - 1 must not be negative.
    if (hits.empty() || !mesh.ArraysMatchCounts() || p.dimX <= 0 || p.dimY <= 0 || p.dimZ <= 0)
        return movie;
    // Moves d along the negative normal and rounds: position 100.2, depth 2 and normal 0.5 give
    // 99.2, hence voxel 99. Places outside the volume take the border voxel.
    const auto voxel = [](float pos, float d, float n, int dim) {
        return std::clamp(static_cast<int>(pos - d * n + 0.5f), 0, dim - 1);
    };
    for (int i = 0; i < mesh.NrOfVertices; ++i) {
        if (!SmVisible(mesh, i))
            continue;
        const std::size_t u = static_cast<std::size_t>(i);
        // Depths 0 to 2 are sampled at 0, 1 and 2, so one vertex can get three entries.
        // ApplyMovieStep writes them in order, and the one at the greatest depth is the colour
        // that remains.
        for (float d = p.depthFrom; d <= p.depthTo; d += 1.0f) {
            const int x = voxel(mesh.VertexX[u], d, mesh.NormalX[u], p.dimX);
            const int y = voxel(mesh.VertexY[u], d, mesh.NormalY[u], p.dimY);
            const int z = voxel(mesh.VertexZ[u], d, mesh.NormalZ[u], p.dimZ);
            const auto it = hits.find(key(x, y, z));
            if (it == hits.end())
                continue;
            SurfaceMovieEntry e;
            e.vertex = i;
            e.cluster = it->second.cluster;
            e.value = it->second.value;
            SmBaseColor(mesh, colors, i, e.base);
            SmActivationColor(colors, MovieColorIndex(e.value, movie.minValue, movie.maxValue), e.activation);
            movie.entries.push_back(e);
        }
    }
    return movie;
}

bool SurfaceMovieFromSmv(const SmvMovie& smv, const SurfaceMesh& mesh, const SurfaceColorTables& colors,
                         SurfaceMovie& movie, std::string& message)
{
    movie = SurfaceMovie();
    message.clear();
    // All entries are checked before anything is built, so one bad vertex refuses the file and
    // leaves the caller with an empty movie.
    for (const SmvEntry& e : smv.entries)
        if (e.vertex < 0 || e.vertex >= mesh.NrOfVertices ||
            static_cast<std::size_t>(e.vertex) >= mesh.VertexColors.size()) {
            message = kSmvVertexTooBig;
            return false;
        }
    SurfaceMovie m;
    m.minValue = smv.minValue;
    m.maxValue = smv.maxValue;
    m.timePoints = smv.timePoints;
    m.courses = smv.courses;
    m.labels = smv.labels;
    for (const SmvEntry& s : smv.entries) {
        if (!SmVisible(mesh, s.vertex))
            continue;
        SurfaceMovieEntry e;
        e.vertex = s.vertex;
        // The cluster number is taken over unchecked; ApplyMovieStep skips entries whose cluster
        // has no time course.
        e.cluster = s.cluster;
        e.value = s.value;
        SmBaseColor(mesh, colors, s.vertex, e.base);
        SmActivationColor(colors, MovieColorIndex(s.value, m.minValue, m.maxValue), e.activation);
        m.entries.push_back(e);
    }
    ComputeMovieCourseRanges(m);
    movie = std::move(m);
    return true;
}

SliceMovie BuildSliceMovie(const AmvMovie& amv, const std::uint8_t* volume, int dimX, int dimY, int dimZ, int position,
                           float minValue, float maxValue, const SurfaceColorTables& colors)
{
    SliceMovie s;
    const std::size_t side = kSliceMovieSide;
    s.base.assign(side * side * 4, 0);
    if (!volume || dimX <= 0 || dimY <= 0 || dimZ <= 0)
        return s;
    s.position = std::clamp(position, 0, dimY - 1);
    const std::size_t nx = static_cast<std::size_t>(dimX), nxy = nx * static_cast<std::size_t>(dimY);
    // A volume larger than 256 in x or z is cropped, not scaled; a smaller one leaves the
    // remaining texels transparent.
    for (int x = 0; x < kSliceMovieSide && x < dimX; ++x)
        for (int z = 0; z < kSliceMovieSide && z < dimZ; ++z) {
            const std::uint8_t g =
                volume[static_cast<std::size_t>(x) + nx * static_cast<std::size_t>(s.position) + nxy * static_cast<std::size_t>(z)];
            if (g <= 10)
                continue;
            std::uint8_t* t = &s.base[4 * (side * static_cast<std::size_t>(x) + static_cast<std::size_t>(z))];
            t[0] = t[1] = t[2] = g;
            t[3] = 255;
        }
    for (std::size_t k = 0; k < amv.clusters.size(); ++k)
        for (const AmvVoxel& v : amv.clusters[k].voxels) {
            // Compares with the clamped position, so the voxels belong to the same plane as the
            // grey picture.
            if (v.y != s.position || v.x < 0 || v.x >= kSliceMovieSide || v.x >= dimX || v.z < 0 ||
                v.z >= kSliceMovieSide || v.z >= dimZ)
                continue;
            SliceMovieVoxel m;
            m.texel = side * static_cast<std::size_t>(v.x) + static_cast<std::size_t>(v.z);
            m.cluster = static_cast<int>(k);
            SmActivationColor(colors, MovieColorIndex(v.value, minValue, maxValue), m.activation);
            s.voxels.push_back(m);
        }
    return s;
}

void ApplySliceMovieStep(const SliceMovie& slice, const SurfaceMovie& movie, int f, float t, bool saliency,
                         std::vector<std::uint8_t>& rgba)
{
    // Only the size is compared. A buffer of the right size is taken to hold this slice's picture
    // already, and just its cluster voxels are rewritten; after a change of slice the caller must
    // empty it.
    if (rgba.size() != slice.base.size())
        rgba = slice.base;
    for (const SliceMovieVoxel& v : slice.voxels) {
        const float a = MovieBlend(movie, v.cluster, f, t, saliency);
        std::uint8_t* out = &rgba[4 * v.texel];
        const std::uint8_t* base = &slice.base[4 * v.texel];
        // Mixes from the stored base and not from the previous step's result, so steps do not add
        // up. Alpha is left as it is in the buffer.
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(a * v.activation[c] + (1.0f - a) * base[c]);
    }
}

SmvMovie SmvOfSurfaceMovie(const SurfaceMovie& movie)
{
    SmvMovie s;
    s.minValue = movie.minValue;
    s.maxValue = movie.maxValue;
    // The colours are not stored; SurfaceMovieFromSmv works them out again from the mesh and
    // colour tables it is given.
    for (const SurfaceMovieEntry& e : movie.entries)
        s.entries.push_back({e.vertex, e.value, e.cluster});
    s.timePoints = movie.timePoints;
    s.courses = movie.courses;
    s.labels = movie.labels;
    return s;
}

void ComputeMovieCourseRanges(SurfaceMovie& movie)
{
    movie.courseMin.assign(movie.courses.size(), 0.0f);
    movie.courseMax.assign(movie.courses.size(), 0.0f);
    for (std::size_t k = 0; k < movie.courses.size(); ++k) {
        const std::vector<float>& c = movie.courses[k];
        // An empty course keeps the range 0 to 0, as minmax_element would return end iterators
        // that must not be read.
        if (c.empty())
            continue;
        const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
        movie.courseMin[k] = *lo;
        movie.courseMax[k] = *hi;
    }
}

float MovieBlend(const SurfaceMovie& movie, int k, int f, float t, bool saliency)
{
    const std::size_t kk = static_cast<std::size_t>(k);
    if (k < 0 || kk >= movie.courses.size() || f < 0)
        return 0.0f;
    const std::vector<float>& c = movie.courses[kk];
    const std::size_t ff = static_cast<std::size_t>(f);
    // Blending needs a following time point, so a course of 5 values takes f from 0 to 3.
    if (ff + 1 >= c.size())
        return 0.0f;
    // Interpolates and then scales to the course's own range: values 3 and 5 at t = 0.5 give 4,
    // and in a course from 2 to 6 that is a blend of 0.5.
    const float range = movie.courseMax[kk] - movie.courseMin[kk];
    // A flat time course has nothing to show: the vertex keeps its own colour.
    float a = range > 0.0f ? ((1.0f - t) * c[ff] + t * c[ff + 1] - movie.courseMin[kk]) / range : 0.0f;
    a = std::clamp(a, 0.0f, 1.0f);
    // A logistic curve centred on 0.6 pushes weak values down and strong ones up: 0.5 becomes
    // about 0.18, 0.6 becomes 0.5 and 1 becomes about 0.998.
    if (saliency)
        a = 1.0f / (1.0f + std::exp(-15.0f * (a - 0.6f)));
    return a;
}

void ApplyMovieStep(const SurfaceMovie& movie, int f, float t, bool saliency, std::vector<std::int32_t>& codes)
{
    // The blend depends only on the cluster, so it is computed once for each and shared by its
    // entries.
    std::vector<float> blend(movie.courses.size());
    for (std::size_t k = 0; k < blend.size(); ++k)
        blend[k] = MovieBlend(movie, static_cast<int>(k), f, t, saliency);
    for (const SurfaceMovieEntry& e : movie.entries) {
        // A negative cluster turns into a huge unsigned number and is skipped by the same
        // comparison.
        if (e.vertex < 0 || static_cast<std::size_t>(e.vertex) >= codes.size() ||
            static_cast<std::size_t>(e.cluster) >= blend.size())
            continue;
        const float a = blend[static_cast<std::size_t>(e.cluster)];
        int rgb[3];
        for (int ch = 0; ch < 3; ++ch)
            rgb[ch] = static_cast<int>(a * e.activation[ch] + (1.0f - a) * e.base[ch] + 0.5f);
        codes[static_cast<std::size_t>(e.vertex)] = PackedRGBCode(rgb[0], rgb[1], rgb[2]);
    }
}

void RestoreMovieBaseColors(const SurfaceMovie& movie, std::vector<std::int32_t>& codes)
{
    for (const SurfaceMovieEntry& e : movie.entries)
        if (e.vertex >= 0 && static_cast<std::size_t>(e.vertex) < codes.size())
            codes[static_cast<std::size_t>(e.vertex)] = PackedRGBCode(e.base[0], e.base[1], e.base[2]);
}

int PlaySurfaceMovie(const SurfaceMovie& movie, int steps, const std::function<bool(int f, float t)>& step,
                     const std::function<void(const std::string& picture)>& showPicture)
{
    // At least one step per time point also keeps the division for t away from zero.
    steps = std::max(steps, 1);
    int shown = 0;
    // With 5 time points and 4 steps this makes 16 steps, the last at f = 3 and t = 0.75; t = 1 is
    // never passed on.
    for (int f = 0; f < movie.timePoints - 1; ++f) {
        for (const MovieStimulusLabel& l : movie.labels)
            if (l.timePoint == f + 1) {
                if (showPicture)
                    showPicture(l.picture);
                break;
            }
        for (int s = 0; s < steps; ++s) {
            // The step that answers false is not counted.
            if (!step(f, static_cast<float>(s) / static_cast<float>(steps)))
                return shown;
            ++shown;
        }
    }
    return shown;
}
