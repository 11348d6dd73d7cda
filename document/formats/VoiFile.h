#pragma once
// VOI definition files (.voi): named volumes of interest of an anatomical
// volume, each a list of voxels, plus a list of VTC files that belong to the
// set. Text, read token by token except the names (the rest of the line after
// "NameOfVOI:") and the VTC names (whole lines):
//
//   "\nFileVersion: 1\n\n" "CoordsType: TAL\n\n" (or SYS)
//   "\nNrOfVOIs: %i\n"
//   per VOI: "\n\nNameOfVOI: %s\n\n" "NrOfVoxels: %i\n" "%i %i %i\n"... "\n"
//   "\nNrOfVOIVTCs: %i\n" "%s\n"...
//
// A SYS file holds voxels as volume indices (x, y, z); a TAL file writes the
// volume voxel (x, y, z) as (ACz - z, ACx - x, ACy - y) around the AC point.
// One formatter writes every layout the program produces (a new file, a file
// with one VOI appended, a rewritten file, the cluster file); the writers go
// through a temporary file beside the target that replaces it only when it
// was written whole, so a failed write never loses the old file.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gy {

constexpr int kVoiNameMaxLength = 255;
// The largest Talairach coordinate (either sign) a file may hold: a volume has
// at most 65535 voxels along an axis and its AC point lies within +-65535, so
// nothing beyond maps into a volume.
constexpr int kVoiMaxTalairachCoordinate = 65535;

struct VoiEntry {
    std::string name;
    std::vector<int> voxels;  // (x, y, z) triples in the file's system
    int Count() const { return static_cast<int>(voxels.size() / 3); }
};

struct VoiFileData {
    int version = 1;
    bool talairach = true;
    std::string coordsWord = "TAL";  // the type word as read ("TAL"/"SYS" when made here)
    std::vector<VoiEntry> vois;
    std::vector<std::string> vtcs;
};

// The type word's meaning: after upper-casing, a word beginning with 'S' is
// volume coordinates, any other Talairach.
bool VoiCoordsWordIsTalairach(const std::string& word);

// Converting one voxel between volume and Talairach coordinates (ac: the AC
// point in volume voxels); a result beyond int is held at its end.
void VolumeToTalairach(const int ac[3], const int* volume, int* tal);
void TalairachToVolume(const int ac[3], const int* tal, int* volume);
// A whole triple list into volume coordinates from the given system (a copy).
std::vector<int> VoiVoxelsInVolume(const std::vector<int>& voxels, bool talairach, const int ac[3]);
// A volume-coordinate triple list into the given system.
std::vector<int> VoiVoxelsFromVolume(const std::vector<int>& voxels, bool talairach, const int ac[3]);

// Parses the text of a .voi file. Refuses, with an "ERROR:" message naming
// the file and the line, another version, a missing key, counts that are
// negative or larger than the rest of the file can hold, a name longer than
// 255 characters, a Talairach coordinate beyond kVoiMaxTalairachCoordinate
// and a file that ends early. withVoxels false skips the voxels (the listing
// of a file).
bool ParseVoiText(const std::string& text, const std::string& path, VoiFileData& out, std::string& message,
                  bool withVoxels = true);
// Reads and parses a file ("ERROR: Unable to open VOI definition file!" when
// it does not open).
bool ReadVoiFile(const std::string& path, VoiFileData& out, std::string& message, bool withVoxels = true);

// The layouts the writers produce.
enum class VoiLayout {
    Created,    // every VOI written new: "\nNrOfVOIs: %i\n", "\n\nNameOfVOI:", "\n" after each VOI
    Appended,   // the old VOIs copied (no line end after them), the last one new
    Rewritten,  // "\nNrOfVOIs: %i\n\n", "NameOfVOI:" and "\n" after every VOI
};
// The file's bytes. In the Rewritten layout VOI skip (>= 0) is left out and
// a line end stands in its place.
std::string FormatVoiText(const VoiFileData& data, VoiLayout layout, int skip = -1);

// Writes bytes through a temporary file beside path; false with the reason.
bool WriteVoiText(const std::string& path, const std::string& text, std::string& error);
// A check called after the temporary file is written and before it replaces
// the target; answering false makes the write fail there. Empty normally.
extern std::function<bool()> g_voiBeforeReplace;

// "" when the file can be written so that it reads back as it stands; else
// the refusal ("ERROR: ..."): a VOI name longer than kVoiNameMaxLength bytes
// or holding a line break, a VTC name holding a line break or longer than the
// one limit of stored names (platform/StoredNames.h).
std::string VoiWriteRefusal(const VoiFileData& data);

// The result of the writers below. A file that VoiWriteRefusal refuses is
// not written (the old file stays) and its refusal is the message.
struct VoiWriteResult {
    bool ok = false;
    std::string message;  // an "ERROR:" text when not ok
    VoiFileData file;     // the file as written
};

// Appends a VOI whose voxels are in volume coordinates to the file at path.
// An existing file keeps its coordinate system, VOIs and VTCs, and the new
// voxels are converted to its system; a new file is made in the system
// talairachForNewFile with no VTCs.
VoiWriteResult AppendVoiToFile(const std::string& path, const std::string& name, const std::vector<int>& volumeVoxels,
                               bool talairachForNewFile, const int ac[3]);

// Rewrites the file with the given VOI names (one per VOI of the file, in
// order: a renamed VOI takes its new name) and VTC list, leaving VOI skip out
// (none when negative).
VoiWriteResult RewriteVoiFile(const std::string& path, const std::vector<std::string>& names,
                              const std::vector<std::string>& vtcs, int skip);

// The Talairach VOI file of clusters: cluster k (from 1) named "Cluster<k>",
// counts[k] voxels taken one after another from the triples of volumeVoxels
// (values: the number of ints there).
std::string FormatClustersVoiText(const std::vector<int>& counts, const int* volumeVoxels, std::size_t values,
                                  const int ac[3]);

// The voxel of a VOI, in volume coordinates, with its index in the volume, or
// -1 when it lies outside dimX x dimY x dimZ.
long long VoiVoxelIndex(int x, int y, int z, int dimX, int dimY, int dimZ);

// The number of voxels of an 8-bit volume whose value lies in [low, high]
// (all columns, the last one included).
int CountVoxelsInIntensityRange(const unsigned char* volume, int dimX, int dimY, int dimZ, int low, int high);
// Those voxels as (x, y, z) triples, z outer, then y, then x inner.
std::vector<int> VoxelsInIntensityRange(const unsigned char* volume, int dimX, int dimY, int dimZ, int low, int high);

}  // namespace gy
