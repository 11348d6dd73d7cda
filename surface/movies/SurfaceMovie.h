#pragma once
// The activation movie on a mesh, Qt- and GL-free: the clusters' time courses
// projected onto the vertices they reach (one entry per vertex and hit, with
// its cluster, its activation colour and the vertex's own colour), and the
// colours of each movie step, a blend of the two by the cluster's value.

#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/movies/MovieFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SurfaceMovieEntry {
    int vertex = 0;
    int cluster = 0;
    float value = 0.0f;
    std::uint8_t activation[3] = {};  // red, green, blue
    std::uint8_t base[3] = {};
};

struct SurfaceMovie {
    float minValue = 0.0f, maxValue = 0.0f;
    std::vector<SurfaceMovieEntry> entries;
    int timePoints = 0;
    std::vector<std::vector<float>> courses;  // per cluster
    std::vector<float> courseMin, courseMax;  // per cluster
    std::vector<MovieStimulusLabel> labels;
};

// The overlay colour entry 0..9 of a value in the range: trunc(9 (v - min) /
// (max - min)) clamped to 0..9 (0 for an empty range).
int MovieColorIndex(float value, float minValue, float maxValue);

// Where the clusters of an .amv movie lie: the anatomical volume's size and
// the depths along the normals at which a vertex looks for them.
struct SurfaceMovieProjection {
    int dimX = 0, dimY = 0, dimZ = 0;
    float depthFrom = 0.0f, depthTo = 2.0f;
    float threshMin = 0.0f, threshMax = 0.0f;  // the map thresholds the value range starts from
};

// The movie of an .amv file on the mesh: the value range widened from the
// thresholds to every voxel value, an entry for every visible vertex (colour
// code 0 or more) and depth whose voxel belongs to a cluster (a later
// cluster's voxel wins), the activation colours from the overlay colours.
SurfaceMovie BuildSurfaceMovieFromAmv(const AmvMovie& amv, const SurfaceMesh& mesh,
                                      const SurfaceColorTables& colors, const SurfaceMovieProjection& projection);

// The movie of an .smv file on the mesh: false with kSmvVertexTooBig when an
// entry's vertex is not one of the mesh's. Entries of hidden vertices are dropped.
bool SurfaceMovieFromSmv(const SmvMovie& smv, const SurfaceMesh& mesh, const SurfaceColorTables& colors,
                         SurfaceMovie& movie, std::string& message);

// The .smv record of a movie.
SmvMovie SmvOfSurfaceMovie(const SurfaceMovie& movie);

// The slice movie of an .amv movie on the transversal slicing plane (256 x
// 256 texels, the volume's x selecting the row and z the column): the grey
// base picture of the plane and the cluster voxels that lie in it.
struct SliceMovieVoxel {
    std::size_t texel = 0;  // index of the texel (4 bytes each)
    int cluster = 0;
    std::uint8_t activation[3] = {};
};
struct SliceMovie {
    int position = 0;                 // the plane (clamped into the volume)
    std::vector<std::uint8_t> base;   // 256 x 256 RGBA: grey g with alpha 255 above 10, else 0
    std::vector<SliceMovieVoxel> voxels;
};
inline constexpr int kSliceMovieSide = 256;

// The plane at position (clamped to 0 .. dimY - 1) of the volume (x fastest,
// then y, then z); the activation colours from the movie's value range.
SliceMovie BuildSliceMovie(const AmvMovie& amv, const std::uint8_t* volume, int dimX, int dimY, int dimZ, int position,
                           float minValue, float maxValue, const SurfaceColorTables& colors);
// The plane's picture at a step: each cluster voxel a mix of its activation
// colour and the grey base (channels truncated).
void ApplySliceMovieStep(const SliceMovie& slice, const SurfaceMovie& movie, int f, float t, bool saliency,
                         std::vector<std::uint8_t>& rgba);

// Each cluster's time-course minimum and maximum.
void ComputeMovieCourseRanges(SurfaceMovie& movie);

// The blend factor of cluster k between time points f and f + 1 at t (0..1).
float MovieBlend(const SurfaceMovie& movie, int k, int f, float t, bool saliency);

// Colours every entry's vertex for the step (packed colour codes).
void ApplyMovieStep(const SurfaceMovie& movie, int f, float t, bool saliency, std::vector<std::int32_t>& codes);
// Gives every entry's vertex its own colour back (packed).
void RestoreMovieBaseColors(const SurfaceMovie& movie, std::vector<std::int32_t>& codes);

// The steps of a whole run: for f = 0 .. T - 2 and s = 0 .. steps - 1, step
// (f, s / steps). The picture of the first label naming time point f + 1 is
// handed to showPicture before that time point's steps. step answers false to
// end the run (Escape). Returns the number of steps shown.
int PlaySurfaceMovie(const SurfaceMovie& movie, int steps, const std::function<bool(int f, float t)>& step,
                     const std::function<void(const std::string& picture)>& showPicture);
