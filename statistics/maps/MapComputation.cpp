/*
 * Runs a statistic, given as a block evaluator, over a document's functional time courses and
 * stores the result as its map. ComputeFunctionalMap chooses between slice maps and a volume map;
 * both paths gather the complete result in new memory before they replace anything, so a failed
 * read leaves the old maps in place. The evaluator receives blocks of courses with time running
 * fastest and writes one float per course. After a success the caller resets leftovers of the
 * previous map and calls FinishMapComputation for type, thresholds and names.
 */
#include "statistics/maps/MapComputation.h"

#include "document/GyroluxDoc.h"
#include "document/maps/StatMapRecord.h"
#include "math/ImageCourses.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <new>
#include <vector>

namespace gy {

namespace {

// The voxels read from a linked VTC at a time.
constexpr std::size_t kMapVtcChunkVoxels = 4096;

// The courses may be in memory or in a linked file. ComputeVolumeMap relies on this test: without
// m_pVTCData it dereferences m_pVTCFile unchecked.
bool HasVolumeTimeCourses(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_nVTCVolumes > 0 && doc.m_nVTCResolution > 0 &&
           (doc.m_pVTCData != nullptr || doc.HasLinkedVTC());
}

VTCGrid MapGridOfDocument(const CGyroluxDoc& doc)
{
    VTCGrid g;
    g.xStart = doc.m_nVTCXStart;
    g.xEnd = doc.m_nVTCXEnd;
    g.yStart = doc.m_nVTCYStart;
    g.yEnd = doc.m_nVTCYEnd;
    g.zStart = doc.m_nVTCZStart;
    g.zEnd = doc.m_nVTCZEnd;
    g.resolution = doc.m_nVTCResolution;
    return g;
}

void MapMemoryError()
{
    GyErrorBox("ERROR: Insufficient memory for creating 3D map!");
}

bool ComputeVolumeMap(CGyroluxDoc& doc, const MapBlockEvaluator& evaluate, int mapType, int interpolateLags,
                      const std::string& name)
{
    const VTCGrid grid = MapGridOfDocument(doc);
    const std::size_t voxels =
        static_cast<std::size_t>(grid.SourceX()) * static_cast<std::size_t>(grid.SourceY()) * grid.SourceZ();
    const int N = doc.m_nVTCVolumes;
    std::vector<float> map;
    std::vector<std::uint16_t> chunk;
    try {
        map.assign(voxels, 0.0f);
        // Only a linked file needs the buffer. With 300 volumes a full chunk takes 4096 * 300 * 2
        // = 2457600 bytes, however large the file is.
        if (!doc.m_pVTCData)
            chunk.resize(std::min(voxels, kMapVtcChunkVoxels) * static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
        MapMemoryError();
        return false;
    }
    if (doc.m_pVTCData) {
        evaluate(doc.m_pVTCData, voxels, N, map.data());
    } else {
        // A VTC kept on disk is read in runs of whole voxels.
        const gy::VtcLinkedFile& file = *doc.m_pVTCFile;
        // Extra voxels in the file are tolerated, but the volume count must match exactly, because
        // N is the stride from one course to the next in the byte offsets below.
        if (file.Header().Voxels() < voxels || file.Header().volumes != N) {
            GyErrorBox("ERROR: The linked .vtc file does not match the document's VTC.");
            return false;
        }
        // 10000 voxels are read as 4096, 4096 and 1808. Each run writes its results from
        // map.data() + first on, so the runs do not depend on each other.
        for (std::size_t first = 0; first < voxels; first += kMapVtcChunkVoxels) {
            const std::size_t count = std::min(kMapVtcChunkVoxels, voxels - first);
            // Two bytes per value; the leading 2ull keeps the product in 64 bits for large files.
            const std::uint64_t bytes = 2ull * count * static_cast<std::uint64_t>(N);
            if (!file.ReadDataBytes(2ull * first * static_cast<std::uint64_t>(N), bytes, chunk.data())) {
                GyErrorBox("ERROR: Unable to read the .vtc file " + file.Path() + "!");
                return false;
            }
            evaluate(chunk.data(), count, N, map.data() + first);
        }
    }
    // The type is set before the map is created and put back if that fails, so that the previous
    // map keeps its own type.
    const int previousType = doc.m_nMapType;
    doc.m_nMapType = mapType;
    if (!doc.CreateNew3DMap(map.data(), 1, interpolateLags, name)) {
        doc.m_nMapType = previousType;
        return false;
    }
    doc.m_nMaps = 1;
    return true;
}

bool ComputeSliceMaps(CGyroluxDoc& doc, const MapBlockEvaluator& evaluate)
{
    // Must be the same clamp as in ForEachSliceCourses, whose slice index z is used to index maps.
    const int slices = std::clamp(doc.m_nSlices, 0, 256);
    const int rows = doc.m_nDimY, columns = doc.m_nDimX, N = doc.m_nVolumes;
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, rows)) * static_cast<std::size_t>(std::max(0, columns));
    if (slices == 0 || pixels == 0 || N <= 0)
        return false;
    // Every new slice map is had before the old ones go.
    std::vector<float*> maps(static_cast<std::size_t>(slices), nullptr);
    auto freeNew = [&maps] {
        for (float*& m : maps)
            GyFree(m);
    };
    for (float*& m : maps)
        if (!(m = GyAlloc<float>(pixels))) {
            freeNew();
            GyErrorBox("ERROR: Insufficient memory!");
            return false;
        }
    // The evaluator reports no failure, so the lambda always continues; false here means that the
    // buffer or a slice could not be had.
    if (!ForEachSliceCourses(doc, [&](std::size_t z, const std::uint16_t* courses, std::size_t points, int volumes) {
            evaluate(courses, points, volumes, maps[z]);
            return true;
        })) {
        freeNew();
        return false;
    }
    // Reached only when all slices are computed. Ownership of the new buffers passes to the
    // document, which is why freeNew must not run after this point.
    for (int s = 0; s < slices; ++s) {
        GyFree(doc.m_apMap2D1[s]);
        doc.m_apMap2D1[s] = maps[static_cast<std::size_t>(s)];
    }
    doc.m_nMapSlices = slices;
    doc.m_astrMap2DRead[0].clear();  // a computed map, read from no file
    return true;
}

}  // namespace

// 0 means no value in a map. A NaN compares unequal to 0 and is therefore counted.
std::size_t CountMapValues(const float* values, std::size_t count)
{
    return static_cast<std::size_t>(std::count_if(values, values + count, [](float v) { return v != 0.0f; }));
}

// Negative counts become 0, as does a document of another kind; the correlation command then
// returns without opening its dialog.
int FunctionalTimePoints(const CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return std::max(0, doc.m_nVolumes);
    if (doc.IsVMR())
        return std::max(0, doc.m_nVTCVolumes);
    return 0;
}

// Loads one slice after another and passes its courses to the callback, which can stop the run by
// returning false. A single buffer serves all slices, so the callback must not keep the pointer.
// The document is changed on the way: the slice loaded last stays loaded.
bool ForEachSliceCourses(CGyroluxDoc& doc, const SliceCoursesUser& use)
{
    const std::size_t slices = static_cast<std::size_t>(std::clamp(doc.m_nSlices, 0, 256));
    const int N = doc.m_nVolumes;
    const std::size_t pixels =
        static_cast<std::size_t>(std::max(0, doc.m_nDimY)) * static_cast<std::size_t>(std::max(0, doc.m_nDimX));
    if (slices == 0 || pixels == 0 || N <= 0)
        return false;
    std::vector<std::uint16_t> courses;
    try {
        courses.resize(pixels * static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
        GyErrorBox("ERROR: Insufficient memory!");
        return false;
    }
    for (std::size_t z = 0; z < slices; ++z) {
        const int slice = static_cast<int>(z) + 1;
        // Loaded slices are numbered from 1 while z counts from 0. A slice that is already in
        // memory is not loaded again.
        if (doc.GetLoadedSTCSlice() != slice && !doc.LoadSTCSlice(slice))
            return false;
        // Checked after loading, because N images are read next and a slice with fewer entries
        // would be read past its end.
        if (!doc.m_ppSliceTimeCourse || doc.m_nSliceTimeCourseEntries < N)
            return false;
        // Turns N images into one course per pixel: with N = 200, pixel 3 at time 5 lands at index
        // 3 * 200 + 5 = 605.
        ImagesToCourses(doc.m_ppSliceTimeCourse, static_cast<std::size_t>(N), pixels, courses.data());
        if (!use(z, courses.data(), pixels, N))
            return false;
    }
    return true;
}

bool HasFunctionalTimeCourses(const CGyroluxDoc& doc)
{
    if (doc.IsFMR())
        return doc.m_nVolumes > 0 && doc.m_nSlices > 0;
    return HasVolumeTimeCourses(doc);
}

bool ComputeFunctionalMap(CGyroluxDoc& doc, const MapBlockEvaluator& evaluate, int mapType, int interpolateLags,
                          const std::string& name3D)
{
    // The slice path does not use the map type, lag interpolation or name; the type reaches the
    // document through FinishMapComputation.
    if (doc.IsFMR())
        return ComputeSliceMaps(doc, evaluate);
    if (HasVolumeTimeCourses(doc))
        return ComputeVolumeMap(doc, evaluate, mapType, interpolateLags, name3D);
    GyErrorBox("ERROR: The document holds no time courses (a functional project, or a volume with a VTC).");
    return false;
}

void FinishMapComputation(CGyroluxDoc& doc, const MapComputationEnd& end)
{
    doc.m_nMapType = end.mapType;
    doc.m_nMapDF1 = end.df1;
    doc.m_nMapDF2 = end.df2;
    doc.m_nMapComparisons = doc.IsVMR() ? std::max(0, end.comparisons) : 0;
    doc.m_bShowMap1 = 1;
    doc.m_fMapThresholdMin = end.lower;
    doc.m_fMapThresholdMax = end.upper;
    // With 5 lags the range becomes 0 to 4; with 0 lags the earlier range stays.
    if (end.lags > 0) {
        doc.m_nLagRangeMin = 0;
        doc.m_nLagRangeMax = end.lags - 1;
    }
    doc.m_strMap2DName1 = "<untitled>";
    // The placeholder name is not taken over, so the last real reference name survives a map made
    // from an unnamed reference.
    if (end.keepReferenceName && doc.m_strReferenceName != "<untitled>")
        doc.m_strLastReferenceName = doc.m_strReferenceName;
    doc.ApplyMapThresholds(end.lower, end.upper);
}

void ResetMapSettingsForNewMap(CGyroluxDoc& doc)
{
    doc.m_bICALoaded = 0;
    doc.m_GLM.randomEffectsDF = 0;  // the shown map is no longer a random-effects GLM map
}

}  // namespace gy
