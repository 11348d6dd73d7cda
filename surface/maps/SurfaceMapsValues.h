#pragma once
// The values of the Surface Maps dialog and the rules that move them between
// the dialog and a mesh's maps (Qt-free): the controls of one map, the
// texts and colours of a list row, the shown maps from the ticked rows and
// the program-wide "SMPUpdateState" bits.

#include "surface/maps/SurfaceMaps.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SurfaceMapsDialogValues {
    int clusterThreshold = 50;  // mm^2
    bool clusterEnable = true;
    float minimum = 0.4f;
    float maximum = 0.8f;
    bool lagValues = true;
    bool correlationValues = false;
    int lagRangeMin = 0;
    int lagRangeMax = 0;
    int repeatValue = 5;
    bool lagsCircular = false;
    bool lags = true;
    bool significance = true;
    bool updateImmediately = true;
    std::string mapName;
    bool useSMPColors = false;
    bool useLUTColors = false;
    float transparentColorFactor = 0.0f;
    bool updateSRFImmediately = false;
    std::array<int, 3> minColor{0, 0, 50};
    std::array<int, 3> maxColor{0, 0, 255};
};

// The values a dialog opens with for a mesh's maps and the update state bits
// (bit 0 "Update immediately", bit 1 "Update SRF immediately").
SurfaceMapsDialogValues InitialSurfaceMapsValues(const SurfaceMapSet& maps, int updateState);
// The update state bits of the two boxes.
int SurfaceMapsUpdateState(const SurfaceMapsDialogValues& v);

// A row's map into the controls.
void LoadMapIntoValues(const SurfaceMapSet& maps, int index, SurfaceMapsDialogValues& v);
// "Set values": the controls into the row's map; the mesh's
// ShowCorrelationValues from "Correlation values". False without such a map.
bool ApplyValuesToMap(SurfaceMapSet& maps, int index, const SurfaceMapsDialogValues& v);

// The texts of a row: number, name, thresholds, cluster size and use,
// transparency (the Focus column is the dialog's).
std::array<std::string, 7> SurfaceMapRowTexts(const SurfaceMap& map, int index);
// The icon's two colours (top, bottom): the map's when it uses its colours,
// else the overlay colours 9 and 0.
std::array<std::array<int, 3>, 2> SurfaceMapIconColors(const SurfaceMap& map,
                                                        const std::array<std::array<std::uint8_t, 3>, 20>& lut);

// The ticked rows, top to bottom, as the shown maps.
void SetShownMaps(SurfaceMapSet& maps, const std::vector<bool>& ticked);

// The title of the range group for a map type.
const char* SurfaceMapRangeTitle(int mapType);
