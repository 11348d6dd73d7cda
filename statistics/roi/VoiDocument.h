#pragma once
// The VOI definitions of an anatomical document (document/formats/VoiFile.h):
// reading one VOI of the document's VOI file as the current VOI, listing the
// file, writing marked voxels, computed VOIs and edited lists back, and
// turning VOIs into a 3D map or labels of the secondary volume. Messages go
// to the user through message boxes; every routine answers whether it did
// its work.

#include <functional>
#include <string>
#include <vector>

class CGyroluxDoc;
namespace gy {
struct ROITimeCourseWindowData;
}

// The file, system and name chosen in " Define VOI" (dialog 352).
namespace DefineVOIId {
constexpr int kDialog = 352;
constexpr int kFile = 3521;       // "Add to file:"
constexpr int kTalairach = 3522;  // "Talairach"
constexpr int kSystem = 3523;     // "System"
constexpr int kName = 3524;       // "Name for VOI:"
constexpr int kSelectFile = 3525; // "Select VOI file.."
}  // namespace DefineVOIId

struct DefineVOIValues {
    std::string strFile;
    int bTalairach = 1;
    int bSystem = 0;
    std::string strName;

    // The two boxes never end up both checked: a click that would check the
    // second one is taken back.
    void ClickTalairach(bool checked);
    void ClickSystem(bool checked);
    // The file to write: ".voi" appended to a name without a dot.
    std::string FileToWrite() const;
    // "" when the values can be used, else the message.
    std::string Validate() const;
};

// The document's VOI file (m_strVOIFile) read up to the VOI of that name,
// whose voxels become the current VOI (m_aVOIVoxels, in the file's system;
// m_bVOITalairach the file's). False without a message when no VOI has the
// name; false after the message when the file cannot be read.
bool LoadVOIVoxels(CGyroluxDoc& doc, const std::string& name);

// The names and VTCs of the document's VOI file into m_astrVOINames,
// m_astrVOIVTCs, m_nVOIs and m_bVOITalairach. A file that cannot be read
// shows its message and leaves the lists as they were.
bool ListVOIFile(CGyroluxDoc& doc);

// The current VOI in volume coordinates (converted from Talairach when the
// document's flag is set).
std::vector<int> CurrentVOIInVolume(const CGyroluxDoc& doc);

// Appends volume-coordinate voxels as a new VOI to the document's VOI file
// (converted to the file's system; a new file takes the document's), and
// takes the file's VOI and VTC lists into the document.
bool AppendVOIVoxelsToFile(CGyroluxDoc& doc, const std::string& name, const std::vector<int>& volumeVoxels);
// The current VOI (volume coordinates, as the set operations leave it)
// appended: "ERROR: No voxels in computed ROI! ROI will not be added!" when
// it has none.
bool AppendVOIToFile(CGyroluxDoc& doc, const std::string& name);

// Rewrites file from the document's VOI names and VTC list, leaving VOI skip
// out (none when negative); the file becomes the default and the document's
// VOI file. An empty name only clears the default.
bool RewriteVOIFile(CGyroluxDoc& doc, const std::string& file, int skip);

// The voxels marked in the volume (values 226 to 245) as a new VOI of the
// file chosen in values. "ERROR: No voxels marked!" when there are none.
bool SaveMarkedVoxelsAsVOIFile(CGyroluxDoc& doc, const DefineVOIValues& values);
// The voxels of a window's shown VOIs (volume coordinates) likewise ("Define
// ROI..." of the time-course window's options: see OnSaveWindowVOIsAsVOI).
bool SaveVoxelsAsVOIFile(CGyroluxDoc& doc, const std::vector<int>& volumeVoxels, const DefineVOIValues& values);
// The voxels (volume coordinates) of the VOIs a time-course window shows:
// every curve's while its "Average" is on, else those of curve
// min(curves - 1, max(Nr. - 1, 0)). Curves without a shown VOI add none.
std::vector<int> WindowVOIVoxels(const CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window);
// The " Define VOI" dialog before SaveMarkedVoxelsAsVOIFile (the segmentation
// tools' "Def VOI").
void OnSaveMarkedVoxelsAsVOI(CGyroluxDoc& doc);
// The " Define VOI" dialog before SaveVoxelsAsVOIFile with the window's
// VOIs ("ERROR: No voxels in computed ROI! ROI will not be added!" without).
void OnSaveWindowVOIsAsVOI(CGyroluxDoc& doc, const gy::ROITimeCourseWindowData& window);
// The values the dialog starts with: the default VOI file suggested.
DefineVOIValues DefineVOIStartValues();

// A Talairach VOI needs a volume of 256 x 256 x 256 voxels; false after the
// message otherwise.
bool CheckVOIVolumeSize(const CGyroluxDoc& doc);

// Writes the current VOI with value into the 3D map (box: the Talairach box
// for a Talairach VOI, else the VTC box); newMap starts a zeroed map. The map
// is "VMP from VOIs", thresholds 0.1 and value - 0.5. Voxels outside the box
// are left out (their count in a message).
bool CreateVMPFromVOI(CGyroluxDoc& doc, float value, bool newMap);

// Sets every byte of the secondary volume (when there is one) to 0.
void ClearSecondaryVolume(CGyroluxDoc& doc);

// Paints the current VOI with label into the secondary volume, made
// ("VOI_Segments.vmr") when there is none.
bool PaintVOIIntoSecondaryVolume(CGyroluxDoc& doc, int label);

// "a AND b" / "a OR b" of the named VOIs of the document's file: the result
// becomes the current VOI (volume coordinates) and, named by askName (false:
// cancelled, an empty name then stays empty; an empty confirmed name becomes
// "NoName"), is appended to the file.
bool CombineVOIs(CGyroluxDoc& doc, const std::vector<std::string>& names, bool intersection,
                 const std::function<bool(std::string& name)>& askName);
