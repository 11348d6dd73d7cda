#pragma once
// What every statistical map computation of a functional data set shares:
// walking the time courses of an FMR project's slices or of the VTC linked to
// a volume, storing the result as the first 2D map of each slice or as the
// document's 3D map, and the common end (type, degrees of freedom, thresholds,
// names, shown flag, ApplyMapThresholds).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CGyroluxDoc;

namespace gy {

// The number of time points of the document's functional data: the FMR
// project's volumes, or the linked VTC's for a volume; 0 when there are none.
int FunctionalTimePoints(const CGyroluxDoc& doc);
// Whether the document holds time courses a map can be made from (an FMR
// project, or a volume with a VTC in memory or linked).
bool HasFunctionalTimeCourses(const CGyroluxDoc& doc);

// Walks the slices of the document's FMR project: loads each slice's time
// courses as needed and hands them to `use` as one course per pixel (time
// fastest) with the slice's index from 0. False when there are no courses, a
// slice could not be read (its message shown), the memory for the courses
// could not be had (a message) or `use` returned false.
using SliceCoursesUser =
    std::function<bool(std::size_t slice, const std::uint16_t* courses, std::size_t pixels, int volumes)>;
bool ForEachSliceCourses(CGyroluxDoc& doc, const SliceCoursesUser& use);

// The number of values of a computed map that are not 0 (a value of exactly
// 0 is no value: not computed, or below the intensity threshold).
std::size_t CountMapValues(const float* values, std::size_t count);

// Evaluates `points` courses of `volumes` values each (time fastest) into out.
using MapBlockEvaluator =
    std::function<void(const std::uint16_t* courses, std::size_t points, int volumes, float* out)>;

// Runs the evaluator over every course and stores the values: for an FMR
// project one new map per slice replaces the first 2D map's slices (loading
// each slice's time courses as needed); for a volume the VTC's voxels (from
// memory or read from the linked file) make the 3D map (CreateNew3DMap with
// trilinear interpolation, the lag flag and the name) after the map type is
// set to `mapType`. False, with the message shown and the previous maps kept,
// when there are no time courses, the data could not be read or the maps
// could not be had.
bool ComputeFunctionalMap(CGyroluxDoc& doc, const MapBlockEvaluator& evaluate, int mapType, int interpolateLags,
                          const std::string& name3D);

// The common end of a map computation.
struct MapComputationEnd {
    int mapType = 1;
    int df1 = 0;
    int df2 = 0;
    float lower = 0.4f;
    float upper = 0.8f;
    int lags = 0;                     // a lag map: the shown lag range 0 .. lags - 1
    bool keepReferenceName = false;   // the reference's name becomes the last reference's
    int comparisons = 0;              // the voxels tested (a 3D map's corrected p), 0 none
};
// Type, degrees of freedom and the number of comparisons, the first map
// shown and named "<untitled>", the lag range, the last reference's name,
// then ApplyMapThresholds.
void FinishMapComputation(CGyroluxDoc& doc, const MapComputationEnd& end);
// The same for a result that carries its map type, degrees of freedom,
// thresholds and lags in fields of these names (the GLM's maps).
template <class Result>
void FinishMapComputationOf(CGyroluxDoc& doc, const Result& result, int comparisons = 0)
{
    MapComputationEnd end;
    end.comparisons = comparisons;
    end.mapType = result.mapType;
    end.df1 = result.df1;
    end.df2 = result.df2;
    end.lower = result.lower;
    end.upper = result.upper;
    end.lags = result.lags;
    FinishMapComputation(doc, end);
}

// The map settings that every new computed map clears: the ICA flag (and,
// for a volume, nothing else held here).
void ResetMapSettingsForNewMap(CGyroluxDoc& doc);

}  // namespace gy
