/*
 * Converts between the maps of a SurfaceMapSet and the plain values that a dialog edits, and
 * derives a list row's texts, its icon colours and the shown-map list from the maps. A selected
 * row is read with LoadMapIntoValues and written back with ApplyValuesToMap, both addressing the
 * map by its zero-based index. The functions keep no state of their own, so the caller owns both
 * sides and decides when to copy.
 */
#include "surface/maps/SurfaceMapsValues.h"

#include <algorithm>
#include <cstdio>

// Fields not set here keep the struct's defaults until a map is loaded. The two value boxes start
// as opposites, so exactly one is ticked.
SurfaceMapsDialogValues InitialSurfaceMapsValues(const SurfaceMapSet& maps, int updateState)
{
    SurfaceMapsDialogValues v;
    v.correlationValues = maps.ShowCorrelationValues != 0;
    v.lagValues = !v.correlationValues;
    v.updateImmediately = (updateState & 1) != 0;
    v.updateSRFImmediately = (updateState & 2) != 0;
    return v;
}

// Inverse of the bit tests in InitialSurfaceMapsValues: both boxes ticked give 3, only the second
// gives 2. Higher bits of an earlier state are not carried over.
int SurfaceMapsUpdateState(const SurfaceMapsDialogValues& v)
{
    return (v.updateImmediately ? 1 : 0) | (v.updateSRFImmediately ? 2 : 0);
}

// An index without a map leaves v as it was. Repeat value, lag options and the update boxes are
// not stored per map here, so they survive a change of row.
void LoadMapIntoValues(const SurfaceMapSet& maps, int index, SurfaceMapsDialogValues& v)
{
    const SurfaceMap* m = maps.Map(index);
    if (!m)
        return;
    v.minimum = m->ThreshMin;
    v.maximum = m->ThreshMax;
    v.clusterThreshold = m->ClusterSize;
    v.clusterEnable = m->UseCluster != 0;
    v.mapName = m->MapName;
    v.minColor = {SmpRed(m->ColorMin), SmpGreen(m->ColorMin), SmpBlue(m->ColorMin)};
    v.maxColor = {SmpRed(m->ColorMax), SmpGreen(m->ColorMax), SmpBlue(m->ColorMax)};
    v.useSMPColors = m->UseSMPColors != 0;
    v.useLUTColors = !v.useSMPColors;
    v.transparentColorFactor = m->TranspColor;
    v.correlationValues = maps.ShowCorrelationValues != 0;
    v.lagValues = !v.correlationValues;
    v.lagRangeMin = 0;
    // Lags count from 0, so 8 lags give the range 0 to 7; the max keeps a set with no lags at 0
    // instead of -1.
    v.lagRangeMax = maps.MapType == kSmpTypeLag ? std::max(maps.NrOfLags - 1, 0) : 0;
}

// The lag range is not written back. ShowCorrelationValues belongs to the set, so applying one row
// changes it for all maps.
bool ApplyValuesToMap(SurfaceMapSet& maps, int index, const SurfaceMapsDialogValues& v)
{
    SurfaceMap* m = maps.Map(index);
    if (!m)
        return false;
    m->MapName = v.mapName;  // a name too long for a file is refused when the maps are saved
    m->ThreshMin = v.minimum;
    m->ThreshMax = v.maximum;
    m->ClusterSize = v.clusterThreshold;
    m->UseCluster = v.clusterEnable ? 1 : 0;
    m->UseSMPColors = v.useSMPColors ? 1 : 0;
    m->ColorMin = PackSmpColor(v.minColor[0], v.minColor[1], v.minColor[2]);
    m->ColorMax = PackSmpColor(v.maxColor[0], v.maxColor[1], v.maxColor[2]);
    m->TranspColor = v.transparentColorFactor;
    maps.ShowCorrelationValues = v.correlationValues ? 1 : 0;
    return true;
}

std::array<std::string, 7> SurfaceMapRowTexts(const SurfaceMap& m, int index)
{
    // Large enough for the longest float in %4.2f: 39 digits, sign, point and two decimals. The
    // name bypasses the buffer because its length is not bounded here.
    char buf[64];
    std::array<std::string, 7> t;
    std::snprintf(buf, sizeof buf, "%i", index + 1);
    t[0] = buf;
    t[1] = m.MapName;
    std::snprintf(buf, sizeof buf, "%4.2f", static_cast<double>(m.ThreshMin));
    t[2] = buf;
    std::snprintf(buf, sizeof buf, "%4.2f", static_cast<double>(m.ThreshMax));
    t[3] = buf;
    std::snprintf(buf, sizeof buf, "%i", m.ClusterSize);
    t[4] = buf;
    std::snprintf(buf, sizeof buf, "%i", static_cast<int>(m.UseCluster));
    t[5] = buf;
    std::snprintf(buf, sizeof buf, "%4.1f", static_cast<double>(m.TranspColor));
    t[6] = buf;
    return t;
}

// The colour of the maximum comes first, as the top half.
std::array<std::array<int, 3>, 2> SurfaceMapIconColors(const SurfaceMap& m,
                                                        const std::array<std::array<std::uint8_t, 3>, 20>& lut)
{
    if (m.UseSMPColors)
        return {{{SmpRed(m.ColorMax), SmpGreen(m.ColorMax), SmpBlue(m.ColorMax)},
                 {SmpRed(m.ColorMin), SmpGreen(m.ColorMin), SmpBlue(m.ColorMin)}}};
    return {{{lut[9][0], lut[9][1], lut[9][2]}, {lut[0][0], lut[0][1], lut[0][2]}}};
}

void SetShownMaps(SurfaceMapSet& maps, const std::vector<bool>& ticked)
{
    // Sized for every map, with unused entries left at 0. As 0 is also a valid map index, only
    // NrOfShownMaps tells where the list ends: ticks no, yes, yes give {1, 2, 0} and a count of 2.
    maps.ShownMaps.assign(static_cast<std::size_t>(std::max(maps.NrOfMaps, 0)), 0);
    int n = 0;
    // Ticks beyond the last map are ignored, and maps without a tick entry count as not shown.
    for (std::size_t i = 0; i < ticked.size() && static_cast<int>(i) < maps.NrOfMaps; ++i)
        if (ticked[i])
            maps.ShownMaps[static_cast<std::size_t>(n++)] = static_cast<int>(i);
    maps.NrOfShownMaps = n;
}

// Any type other than lag or correlation gets the confidence title.
const char* SurfaceMapRangeTitle(int mapType)
{
    if (mapType == kSmpTypeLag)
        return "MaxCrossCorr range";
    return mapType == kSmpTypeCorrelation ? "Correlation range" : "Confidence range";
}
