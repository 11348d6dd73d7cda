#pragma once
// The files an event-related averaging definition names, as the averaging
// reads them: the header of a referenced functional project (.fmr) with the
// protocol it links, the protocol of a functional file (looked for beside the
// file when its stored path does not exist), and the mean time course of a
// region from a project's slice files or from a volume time course (.vtc).
//
// Every failure comes back as a message naming the file; nothing ends the
// program. Qt-free.

#include "document/StimulationProtocol.h"
#include "document/formats/FmrHeader.h"
#include "view2d/input/ViewROI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gy {

class VtcLinkedFile;

// The header of a referenced .fmr. True when it was read and links a protocol
// (ProtocolVersion 2 and a ProtocolFile other than "<none>"); headerRead tells
// whether the header itself could be read (message set when not).
bool ReadReferencedFmrHeader(const std::string& path, FmrHeader& header, bool& headerRead, std::string& message);

// The protocol a functional file links. When protocolPath names no file, its
// file name is looked for in the folder of the functional file (status then
// tells so). False with the message to show.
bool ReadAveragingProtocol(const std::string& protocolPath, const std::string& functionalPath,
                           GyStimulationProtocol& protocol, std::string& status, std::string& message);

// The protocol name a functional file links: a VTC's (version 2) or an
// FMR's; "<none>" when the file names none or cannot be read (message set
// when it cannot be read).
std::string LinkedProtocolName(const std::string& functionalPath, bool vtc, std::string& message);

// The project a region time course is taken from must have the document's
// slices and image size.
struct FmrRegionGeometry {
    int slices = 0;
    int columns = 0;  // ResolutionX
    int rows = 0;     // ResolutionY
};

// The mean time course of the pixels (column, row, slice from 0) over the
// project's slice files (project folder + Prefix + slice + ".stc"). Refuses a
// project with other slices or image sizes before any slice is read. trMs
// receives the project's TR.
bool RegionCourseFromFmr(const std::string& fmrPath, const FmrRegionGeometry& geometry,
                         const std::vector<ROIPixelRecord>& pixels, std::vector<float>& course, float& trMs,
                         std::string& message);

// The mean time course of the voxels (x, y, z triples of anatomical
// coordinates) read voxel by voxel from an open VTC. Every voxel must lie in
// the VTC's box (checked before any read); the box's outer rim of one voxel is
// not averaged, as for the region curves of the time-course window.
bool RegionCourseFromVtc(const VtcLinkedFile& vtc, const std::vector<int>& voxels, std::vector<float>& course,
                         std::string& message);

} // namespace gy
