#pragma once
// The status-bar readout of the 2D view: the position under the pointer, the
// value shown there and the statistical map value with its probability.
// Qt-free; the view finds the position (view2d/input/ViewPointMapping.h) and the
// values and writes the text into the status bar.

#include <cstdint>
#include <string>

#include "document/maps/StatMapRecord.h"

namespace gy {

// What the map texts read of the map record.
struct MapReadoutInput {
    int mapType = MapTypeT;  // 1 t (F with both df), 2 r, 3 lag, 4 F
    int df1 = 0;
    int df2 = 0;
    // The degrees of freedom of a random-effects GLM t map (studies - 1); 0
    // uses df1.
    int randomEffectsDF = 0;
    // A correlation lag map (type 3 without df2): the number of lags its
    // best correlation was searched over. The p of that correlation is
    // Bonferroni-corrected for them, min(lags x p, 1): the best of several
    // lags is more often large by chance than the correlation of one lag.
    int lags = 0;
    // The 3D map holds independent components: their z values, scaled.
    bool icaComponents = false;
    float icaZScale = 1.0f;
};

// "p < %6.4e" when p is at most 1e-6, else "p < %8.6f"; "p = n/a" when p is
// not a number.
std::string ReadoutProbabilityText(float p);

// The text of map value v of a functional project's 2D map ("   MAP:  ...").
std::string MapReadoutText2D(const MapReadoutInput& in, float v);
// The text of map value v of a volume's 3D map ("   VMP:  ..." or "   CMP:  ...").
std::string MapReadoutText3D(const MapReadoutInput& in, float v);

// The value and p of one map element, as the region reports list them: t
// (p from t with the random-effects or first df), r (a 2D map's stored form
// decoded), lag (the whole part; with a second df the relative contribution
// of the colour bin; without one p is that of the best correlation corrected
// for the lags searched), F (p with both df). A 3D map of independent components
// gives its scaled z value for lag maps, else 0, and p 0. p is 0 where the
// degrees of freedom needed are not set.
struct MapElementValue {
    float value = 0.0f;
    float p = 0.0f;
};
MapElementValue DecodeMapElement(const MapReadoutInput& in, float v, bool sliceMap);

// The value of voxel (x, y, z) of a box map; false (value 0) outside the box.
bool Map3DValueAt(const float* map, const MapBox& box, int x, int y, int z, float* value);

// The position texts.
// Single images and bitmaps: "  x: %i  y: %i  value: %i".
std::string ImageReadoutText(int x, int y, int value);
// Functional projects: "  volume: %i  slice: %i  x: %i  y: %i  value: %i"
// (volume and slice counted from 1 here: pass them from 0).
std::string FunctionalReadoutText(int volume, int slice, int x, int y, int value);
// Slice stacks: "  slice: %i  x: %i  y: %i  value: %i" (slice from 0).
std::string SliceStackReadoutText(int slice, int x, int y, int value);
// Volumes: "  voxel:  x = %i y = %i z = %i  intensity = %i" with the
// anatomical naming of the axes: x = the voxel's z, y = its x, z = its y.
std::string VolumeReadoutText(int voxelX, int voxelY, int voxelZ, int intensity);
// The fourth quadrant: "  x=%i  y=%i  value=%i".
std::string FourthQuadrantReadoutText(int column, int row, int value);

}  // namespace gy
