#pragma once
// The text files of the surface window's movies, Qt-free:
//
// - the activation movie (.amv) as the surface window reads it: the cluster
//   count C; per cluster its voxel count V, V lines "x y z value", its time
//   point count T and T values; the stimulus label count L and L pairs
//   "time point" "picture file";
// - the surface activation movie (.smv): the value range, the vertex entries
//   (vertex, value, cluster), the clusters' values at each time point and the
//   stimulus labels;
// - the cursor path (.3dp): the volume it was recorded on, the position
//   count and one "x y z" line per position.
//
// Every count is checked against what the file holds: a file that disagrees
// with its counts is refused whole with a message, nothing half-read is kept.

#include <cstdint>
#include <string>
#include <vector>

// Clusters an .amv file may hold, and time courses an .smv file may hold.
inline constexpr int kAmvMaxClusters = 499;
inline constexpr int kSmvMaxClusters = 500;

struct MovieStimulusLabel {
    int timePoint = 0;  // counted from 1
    std::string picture;
    bool operator==(const MovieStimulusLabel&) const = default;
};

struct AmvVoxel {
    int x = 0, y = 0, z = 0;
    float value = 0.0f;
};

struct AmvCluster {
    std::vector<AmvVoxel> voxels;
    std::vector<float> course;
};

struct AmvMovie {
    std::vector<AmvCluster> clusters;
    std::vector<MovieStimulusLabel> labels;
};

// Messages of the activation movie.
extern const char* const kAmvOpenFailed;       // "Can not open activation movie file !"
extern const char* const kAmvTooManyClusters;  // "ERROR: Too many clusters !"
extern const char* const kAmvUnequalCourses;   // "Cluster time courses do not have the same number of data points !"
extern const char* const kSmvOpenFailed;       // "Can not open surface activation movie file !"
extern const char* const kSmvWriteFailed;      // "ERROR: Could not open .SMV file for writing"
extern const char* const kSmvVertexTooBig;     // "ERROR: Vertex index too big! - Wrong surface loaded?"

// Parses the text of an .amv file; false with a message (movie emptied).
bool ParseAmvText(const std::string& text, const std::string& path, AmvMovie& movie, std::string& message);
bool ReadAmvFile(const std::string& path, AmvMovie& movie, std::string& message);

// The name of the vertex movie written beside an .amv file: up to its last
// "." followed by ".smv", or "default.smv" when the name has no ".".
std::string SmvNameForAmv(const std::string& amvPath);

struct SmvEntry {
    int vertex = 0;
    float value = 0.0f;
    int cluster = 0;
};

struct SmvMovie {
    float minValue = 0.0f, maxValue = 0.0f;
    std::vector<SmvEntry> entries;
    int timePoints = 0;
    std::vector<std::vector<float>> courses;  // one per cluster, timePoints values each
    std::vector<MovieStimulusLabel> labels;
};

// The file's text, exactly as the format strings lay it out.
std::string FormatSmvText(const SmvMovie& movie);
// Writes through a temporary file beside the target; false with kSmvWriteFailed.
bool WriteSmvFile(const std::string& path, const SmvMovie& movie, std::string& message);
// Parses an .smv; false with a message (movie emptied). An entry's cluster
// must be one of the file's clusters; more than kSmvMaxClusters are refused.
bool ParseSmvText(const std::string& text, const std::string& path, SmvMovie& movie, std::string& message);
bool ReadSmvFile(const std::string& path, SmvMovie& movie, std::string& message);

// ---- cursor paths (.3dp) ----------------------------------------------------------------

struct CursorPathFile {
    std::string sourceFile;         // the volume the path was recorded on
    std::vector<int> points;        // x, y, z per position
    int Count() const { return static_cast<int>(points.size() / 3); }
};

extern const char* const kPathFileOpenFailed;  // "Can not open .3dp file !"
extern const char* const kPathOtherVolume;     // the warning of a path recorded on another volume

std::string FormatCursorPathText(const CursorPathFile& path);
// Writes the file; false with a message (kPathFileOpenFailed, or the refusal
// of a volume name that holds a line break or is longer than the one limit
// of stored names, platform/StoredNames.h).
bool WriteCursorPathFile(const std::string& file, const CursorPathFile& path, std::string& message);
// Parses a .3dp of at most maxPositions positions; false with a message.
bool ParseCursorPathText(const std::string& text, const std::string& file, int maxPositions, CursorPathFile& path,
                         std::string& message);
bool ReadCursorPathFile(const std::string& file, int maxPositions, CursorPathFile& path, std::string& message);
