#pragma once
// The three files of Analysis > Save 3D clusters for the clusters of a 3D map
// (document/maps/MapClusters3D.h): base + "_tal.txt", one line per cluster with
// its size and mean Talairach coordinates; base + "_tcs.txt", one line per
// cluster with its mean time course from the volume time course; base +
// ".voi", a Talairach VOI file with every cluster's voxels, cluster k named
// "Cluster<k>" (document/formats/VoiFile.h, FormatClustersVoiText).
//
// Cluster k (from 1) counts only its voxels strictly more than one voxel
// inside the VTC box on every axis (xStart + 1 < x < xEnd - 1, likewise y and
// z); a cluster without such voxels gets no table lines but keeps its number
// and its VOI entry. Talairach coordinates are relative to the AC point
// (x, y, z in anatomical voxels): (AC.z - z, AC.x - x, AC.y - y).

#include "document/maps/MapClusters3D.h"
#include "view2d/input/ViewROI.h"

#include <string>
#include <vector>

namespace gy {

// What the table lines read besides the clusters.
struct ClusterTableSource {
    int ac[3] = {128, 128, 128};
    VtcGeometry vtc;           // the box always; resolution and volumes of a VTC
    bool hasVtc = false;       // a VTC in memory or linked
    VtcTimeCourseReader read;  // its time courses (when hasVtc)
};

// Appends the lines of cluster k (voxels: count (x, y, z) triples) to the
// texts of the two tables:
//   tal: "cluster: %5i  n_voxels: %6i  mean_tal_x: %6.2f  mean_tal_y: %6.2f  mean_tal_z: %6.2f\n"
//   tcs: "cluster: %i  ", " %6.2f" per time point, "\n" (only with a VTC).
// False, with no lines, when there is no memory for the time-course sums.
bool AppendClusterTableLines(int k, const std::int32_t* voxels, std::size_t count, const ClusterTableSource& source,
                             std::string& tal, std::string& tcs);

// The base name of the files for the path the user chose: the path without
// the extension of its file name (a '.' in a folder name is kept). A relative
// path is taken in documentFolder (when given).
std::string ClusterFileBase(const std::string& chosenPath, const std::string& documentFolder);

struct ClusterFilesResult {
    bool ok = false;
    std::string message;             // why not (an "ERROR:" message naming the file)
    std::vector<std::string> files;  // the files written, in order
    // Numbers of the clusters whose table lines are missing: no memory for
    // their time-course sums ("ERROR: Insufficient memory!").
    std::vector<int> clustersWithoutLines;
};

// Writes base_tal.txt, base_tcs.txt and base.voi (each replacing an old file
// only when it was written whole). Stops at the first file that cannot be
// written. A cluster without memory for its sums gets no table lines; the
// others are written.
ClusterFilesResult WriteClusterFiles(const std::string& base, const MapClusterSet& clusters,
                                     const ClusterTableSource& source);

}  // namespace gy
