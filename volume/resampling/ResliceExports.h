#pragma once
// One pass of the reslicing mode of the volume display: the pending requests
// of the volume tools carried out, then the current oblique slice for the
// fourth quadrant.
//
// The requests: the series export of the slab's slices (one .amr slice stack,
// or one DICOM file per slice made from a template), the whole resliced
// volume, and the functional maps of the slab's slices projected into a byte
// map and into a 3D float map through the coordinate tables of each slice.
// Every request the pass takes on is cleared, whether its output could be
// written or not: a file that cannot be created or written gives a message
// and ends that export (the other requests still run); nothing ends the
// program. Outputs go through the replacing writer, so a failed write keeps
// an older file of that name.

#include "document/dicom/DicomExport.h"
#include "volume/resampling/ObliqueReslice.h"
#include "volume/resampling/SliceMapProjection.h"
#include "volume/VolumeOutputFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

// The most slices a slice stack file holds (the readers refuse more).
inline constexpr int kMaxStackSlices = 256;

struct ResliceRequests {
    bool seriesExport = false;        // keep every slab slice and write them
    bool dicomExport = false;         // ... as DICOM files, else as one .amr
    bool eachSlice = false;           // compute every slab slice, projecting its maps
    bool wholeVolume = false;         // the whole resliced volume into a file
    bool talairach = false;           // Talairach space (ends with the whole volume)
    bool projectInto3DMap = false;    // the projected maps written as a 3D map
    bool projectIntoByteMap = false;  // the projected maps written as a byte map

    bool Any() const
    {
        return seriesExport || dicomExport || eachSlice || wholeVolume || projectInto3DMap || projectIntoByteMap;
    }
};

// Where the volume lies in the patient's space (mm, the DICOM axes: x toward
// the patient's left, y toward the back, z toward the head): the place of
// voxel (0, 0, 0) and the step of one voxel along each volume axis. Sampled
// points count voxels from voxel centres.
struct VolumePatientPlacement {
    double origin[3] = {0.0, 0.0, 0.0};
    double axis[3][3] = {{0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}, {1.0, 0.0, 0.0}};

    // The volume in the program's standard arrangement (the first axis from
    // front to back, the second from top to bottom, the third from right to
    // left), voxels of 1 mm, voxel `centre` at (0, 0, 0).
    static VolumePatientPlacement Standard(const double centre[3]);
    // From the slice positions of a volume made from scanner images: the
    // slab's centre, the row and column directions of its images, their
    // fields of view over the volume's first two sizes, and the slices along
    // the normal (row x column direction with its largest part made
    // positive) at thickness + gap apart, the third size being their number.
    static VolumePatientPlacement FromSlices(const double centre[3], const double rowDir[3], const double colDir[3],
                                             double fovRows, double fovColumns, double thickness, double gap,
                                             int dimX, int dimY, int dimZ);
    void Place(double x, double y, double z, double out[3]) const;
};

// The place of the pixels of one slice of the slab (at `offset` along the
// normal); in Talairach space the slice's Talairach coordinates (the AC at
// 0, 0, 0, the standard arrangement), else the volume's placement.
DicomSliceGeometry ResliceSliceGeometry(const ResliceSettings& settings, const ResliceFrame& frame, float offset,
                                        const VolumePatientPlacement& placement);

struct ResliceOutputs {
    std::string seriesPath;   // the .amr of a series export
    std::string volumePath;   // the whole resliced volume (old .vmr layout)
    std::string map3DPath;    // the projected 3D map (.vmp)
    std::string byteMapPath;  // the projected byte map (old .vmr layout)
    // The DICOM series: template, folder ("" for the current folder; ends in
    // "/" otherwise), prefix and extension of the file names.
    std::string dicomTemplate;
    std::string dicomDirectory;
    std::string dicomPrefix;
    std::string dicomExtension;
    // Where the volume lies, for the place each DICOM slice is given.
    VolumePatientPlacement dicomPlacement;
};

// The functional maps of the slab's slices and where their projection goes.
struct ResliceMapInputs {
    // The first 2D map of functional slice i (from 0); false when it has none.
    std::function<bool(int slice, SliceMapSource& source)> sliceMap;
    // The volume-sized byte map and lag block the byte projection writes
    // (the lag block only for lag maps); null when there is none.
    std::uint8_t* byteMap = nullptr;
    std::uint8_t* lagMap = nullptr;
    int lags = 0;  // the number of lags of a lag map
    // The header of the written 3D map (one map named "<none>").
    VmpHeaderValues map3DHeader;
    // The 3D map shown over the anatomy: the colour of the pixel that samples
    // the voxel (x, y, z) (inside the volume) with the anatomy value given.
    // Applied to every slice computed without the slab; none when empty.
    std::function<std::uint8_t(int x, int y, int z, std::uint8_t anatomy)> voxelColour;
};

struct ResliceMessage {
    std::string text;
    unsigned type = 0;  // message box flags
};

struct ResliceRunResult {
    std::vector<ResliceMessage> messages;  // to show, in order
    int slicesComputed = 0;                // slab slices computed for the requests
    int filesWritten = 0;
    // The projected 3D map cut to its box (made with projectInto3DMap).
    bool map3DMade = false;
    MapBox box;
    std::vector<float> map3D;
};

// Carries out the requests (clearing each one it takes on), then computes
// the current slice into `quadrant` (256 x 256 bytes, rows `stride` apart)
// with the coordinate tables of that slice, and paints its functional map
// over it. dicomState keeps the position text of image 1 for the later
// images.
void RunReslicePass(const VolumeView<std::uint8_t>& volume, const std::uint8_t* lagBlock, int lags,
                    const ResliceSettings& settings, ResliceRequests& requests, const ResliceOutputs& outputs,
                    ResliceMapInputs& maps, DicomExportState& dicomState, std::uint8_t* quadrant,
                    std::ptrdiff_t stride, ResliceCoordinateTables& tables, int threads, ResliceRunResult& result);

}  // namespace gy
