#pragma once
// The coordinates that members take into the document's data (a voxel of
// the anatomical volume, a slice plane through it), checked as the reading
// member GetVoxelIntensity checks them: a coordinate outside is refused with
// the range it must lie in, before anything is read or written.
//
// The script's axes: x is the slice (0 .. m_nDimZ - 1), y the column
// (0 .. m_nDimX - 1), z the row (0 .. m_nDimY - 1).

#include <string>

class CGyroluxDoc;

// "" when (x, y, z) lies in the document's volume; else for example
// "(2, 99, 3) lies outside the volume: y is 99; it must be from 0 to 7 (the
// volume's columns)."
std::string VoxelOutsideVolume(const CGyroluxDoc& doc, int x, int y, int z);

// "" when the position of a slicing plane of the surface window
// (kPlaneSagittal: a slice, x; kPlaneCoronal: a column, y; kPlaneTransversal:
// a row, z) lies in the document's volume (0 .. 255 for a document without
// one); else why not, naming the axis.
std::string SlicePlaneOutsideVolume(const CGyroluxDoc& doc, int plane, int position);
