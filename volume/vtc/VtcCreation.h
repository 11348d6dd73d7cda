#pragma once
// Creation of a volume time course (.vtc) from a functional run: every volume
// of the run is mapped into the 256-cube 16-bit working volume of anatomical
// voxels (by the functional-to-anatomical alignment, optionally followed by
// the AC-PC transformation, or into Talairach space through the landmarks),
// then cubes of resolution^3 working voxels are averaged into VTC voxels. The
// first volume decides the bounding box unless a fixed box is given.
//
// Everything the run needs is taken into a plain record before it starts
// (VtcCreationInput), and every input file is read and checked before the
// first volume is mapped: a run never writes a file from geometry, landmarks
// or header values it could not read. The samples are gathered in memory in
// the file's order (time fastest) and written through the replacing writer.
// Qt-free.

#include "document/formats/VtcFile.h"
#include "math/3dMatrix.h"
#include "volume/talairach/TalairachTransform.h"
#include "volume/transforms/TrfFile.h"
#include "volume/VolumeJobs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gy {

// Box of six ints: XStart, XEnd, YStart, YEnd, ZStart, ZEnd (end exclusive),
// X along the first (fastest) anatomical index.
using VtcBox = std::array<int, 6>;

inline constexpr VtcBox kDefaultTalairachBox = {57, 231, 52, 172, 59, 197};

struct VtcCreationInput {
    std::string fmrPath;      // the functional project (.fmr)
    std::string stcFolder;    // folder of its slice files; empty: the folder of fmrPath
    std::string vtcPath;      // the .vtc; a relative name lies in the project's folder
    std::string trfPath;      // functional-to-anatomical .trf
    std::string acpcTrfPath;  // AC-PC .trf (modes 2 and 3)
    std::string talPath;      // .tal (mode 3)
    int mode = 1;             // 1 alignment only, 2 with the AC-PC file, 3 Talairach
    int resolution = 3;       // 1 or 3 anatomical voxels per VTC voxel edge
    bool fixedBox = false;
    float threshold = 0.0f;   // the automatic box takes voxels above it
    VtcBox box = {0, 256, 0, 256, 0, 256};
    VtcBox talairachBox = kDefaultTalairachBox;
    int dimX = 256, dimY = 256, dimZ = 256;  // the anatomical volume
    // Header values of the run's HRF and segments.
    int hrfShift = 1;
    float hrfDelta = 2.5f, hrfTau = 1.25f;
    int segmentSize = 10, segmentOffset = 0;
    int workerThreads = 1;    // 1: on the calling thread; n >= 2: n jobs

    // False with a message when a value cannot make a run (no file is read).
    bool Validate(std::string& message) const;
    // The .vtc's path (vtcPath resolved against the project's folder).
    std::string OutputPath() const;
    // The folder of the slice files, with a trailing '/' (or empty).
    std::string SliceFolder() const;
};

struct VtcCreationResult {
    bool ok = false;
    std::string message;  // the reason of a failure
    std::string path;     // the file written
    VtcHeader header;     // its header
    VtcBox box{};         // the adjusted box
    int coordinateSystem = 2;

    // The transformation files as the run read them, set once every input
    // passed its checks (also when a later step fails): the record the
    // document's position, angle, field-of-view and slab members take (the
    // last file read: the AC-PC file in modes 2 and 3, with the coordinate
    // system of the functional-to-anatomical file), and in mode 3 the
    // landmarks of the .tal.
    bool inputsRead = false;
    TrfRecord documentTrf;
    bool landmarksRead = false;
    TalLandmarks landmarks;
};

// ---- geometry -----------------------------------------------------------------

// The matrix from a centred anatomical position to a centred functional
// position (rows, slices, columns) for the functional-to-anatomical file:
// Scale(rows / yFoV, 1 / (thickness + gap), columns / xFoV), the three
// rotations (the sign of TraCor follows the coordinate system) and the
// translation to the slab's position.
C3dMatrix FunctionalToAnatomicalMatrix(const TrfRecord& trf, int rows, int columns, int dimX, int dimY, int dimZ);

// M · B for the AC-PC file: B = Translate(y' - Dx/2, z' - Dy/2, x' - Dz/2 - zShift)
// · Rotate(-TraSag', SagCor', TraCor'); zShift is (256 - Dz) / 2 for the
// AC-PC mode and 0 for Talairach space.
C3dMatrix AppendACPCTransformation(const C3dMatrix& m, const TrfRecord& acpc, int dimX, int dimY, int dimZ,
                                   int zShift);

// The Talairach landmarks of a .tal in the worker jobs' layout.
TalairachLandmarks ToJobLandmarks(const TalLandmarks& l);

// The box of the first volume made whole: resolution 1 clamps the end to
// 0..255; resolution 3 raises it by 2 and clamps it to 0..252; the start is
// clamped to 0..end; then the end drops to a whole number of steps.
VtcBox AdjustVtcBox(const VtcBox& box, int resolution);

// A fixed box clamped into the Talairach box on each axis.
VtcBox ClampIntoTalairachBox(const VtcBox& box, const VtcBox& talairach);

// The VTC samples of one working volume: for each cube of the box (z
// outermost, x innermost) the mean of its non-zero samples, rounded (+ 0.5,
// truncated); 0 for a cube without one. out[v * stride] for VTC voxel v.
void AverageVtcBlocks(const std::uint16_t* work, const VtcBox& box, int resolution, std::uint16_t* out,
                      std::size_t stride);

// ---- the functional run -------------------------------------------------------

// The slice files of a functional run and the reading of one volume into
// slice-major layout ((s * rows + r) * columns + c).
struct FunctionalRun {
    std::string folder;  // with its trailing separator, or empty
    std::string prefix;
    int slices = 0, rows = 0, columns = 0, volumes = 0;

    // Every slice file exists, starts with rows and columns and holds all
    // volumes. False with an "ERROR:" message naming the file.
    bool Check(std::string& message) const;
    bool LoadVolume(int volume, std::uint16_t* out, std::string& message) const;
    // Slice `slice` (from 0) of volume `volume` into its place in the volume
    // buffer `out`.
    bool LoadSlice(int volume, int slice, std::uint16_t* out, std::string& message) const;
};

// ---- the run ------------------------------------------------------------------

// Status texts and percent through app/core/ComputingStatus.h.
VtcCreationResult CreateVtc(const VtcCreationInput& input);

}  // namespace gy
