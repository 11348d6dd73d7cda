#pragma once
// The position of the functional slab in the anatomical volume when both were
// recorded in the same scanner session: from the slice position files (.pos)
// of the two projects (" FMR-VMR Same Session Alignment", dialog 240), or from
// shift and off-centre values typed by the user ("3D-2D same-session position
// parameters", dialog 184). The dialogs bind their controls to the records
// here; the computations need no window.

#include <string>

namespace gy {

namespace SameSessionAlignmentId {
constexpr int kDialog = 240;
constexpr int kFuncTranslation[3] = {1943, 1944, 1945};
constexpr int kFuncRowDir[3] = {1948, 1949, 1950};
constexpr int kFuncColDir[3] = {1953, 1954, 1955};
constexpr int kAnatTranslation[3] = {1946, 1028, 1947};
constexpr int kAnatRowDir[3] = {1951, 1018, 1952};
constexpr int kAnatColDir[3] = {1956, 1957, 1958};
constexpr int kDICOM = 1050;
constexpr int kNumaris3 = 2000;
constexpr int kLoadFuncPos = 1959;
constexpr int kLoadAnatPos = 1960;
}  // namespace SameSessionAlignmentId

namespace SameSessionPositionId {
constexpr int kDialog = 184;
constexpr int kShift3D = 1481;
constexpr int kOffRead3D = 1482;
constexpr int kOffPhase3D = 1484;
constexpr int kShift2D = 1485;
constexpr int kOffRead2D = 1031;
constexpr int kOffPhase2D = 1486;
constexpr int kUpDowns[6] = {1593, 1594, 1595, 1596, 1597, 1598};
constexpr int kApplyImmediately = 1111;
constexpr int kShowRefAMR = 1599;
constexpr int kSetResliceValues = 1;
constexpr int kQuit = 2;
}  // namespace SameSessionPositionId

// One slice position file, read by position (the keys are not compared).
struct PosFileValues {
    bool bVersion2 = false;
    std::string strProjectType;  // upper-cased; version 2 only
    int nSlices = 0;
    float fTranslation[3] = {0, 0, 0};
    float fRowDir[3] = {0, 0, 0};
    float fColDir[3] = {0, 0, 0};
    int nMatrixRows = 0, nMatrixCols = 0;
    int nFoVRows = 0, nFoVCols = 0;
    float fSliceThickness = 0.0f, fGap = 0.0f;
    // The functional file of a version-2 "FMR" project names its convention.
    bool bHasCoordinateSystem = false;
    int nCoordinateSystem = 0;
    // The way from the first to the last slice of the project (a unit
    // vector), where the file records the centres of both (the lines
    // "FirstSliceX:" .. "LastSliceZ:" after the coordinate system).
    bool bHasSliceDirection = false;
    float fSliceDir[3] = {0, 0, 0};
};

// Largest .pos file read (the file is a few hundred bytes).
constexpr long long kPosMaxFileSize = 64 * 1024;

// Parses the text of a .pos file. functional: the coordinate system of an
// "FMR" project of version 2 is read too. The slice direction recorded after
// it (from the centres of the first and last slice) is taken where the file
// has one. False with an "ERROR:" message naming the file and the value when
// the text ends early or holds a value that is no number or out of range, or
// a slice order record that is none; `out` is then unchanged.
bool ParsePosText(const std::string& text, bool functional, PosFileValues& out, const std::string& pathForMessages,
                  std::string& message);
// Reads the file; one that cannot be opened gives kPosOpenError.
bool ReadPosFile(const std::string& path, bool functional, PosFileValues& out, std::string& message);
extern const char* const kPosOpenError;  // "ERROR: Unable to open specified file!"

// The slice position file of a project: "<folder>/<name>_<kind>.pos" beside
// the project file (kind "FMR" or "VMR"; <name> without the extension). A
// preprocessed run ("run1_SCSAI_3DMC.fmr") has its source run's file: each
// trailing "_..." part of the name is dropped in turn until a file is there.
// "" when none is.
std::string FindPositionFile(const std::string& projectPath, const std::string& kind);

// Dialog 240: the translations and directions of both data sets and the
// functional slab's description.
struct SameSessionAlignmentValues {
    float fFuncTranslation[3] = {0, 0, 0};
    float fFuncRowDir[3] = {0, 0, 0};
    float fFuncColDir[3] = {0, 0, 0};
    float fAnatTranslation[3] = {0, 0, 0};
    float fAnatRowDir[3] = {0, 0, 0};
    float fAnatColDir[3] = {0, 0, 0};
    // The way from the first to the last slice (a unit vector) as the
    // position file of each data set records it; 0, 0, 0 when it records
    // none (no control shows them).
    float fFuncSliceDir[3] = {0, 0, 0};
    float fAnatSliceDir[3] = {0, 0, 0};
    int bDICOM = 0;     // "DICOM Standard (Siemens Numaris 4, GE, Philips)"
    int bNumaris3 = 0;  // "Siemens Numaris 3"
    int nFuncSlices = 15;
    int nFuncMatrixRows = 128, nFuncMatrixCols = 128;
    int nFuncFoVRows = 200, nFuncFoVCols = 200;
    float fFuncSliceThickness = 5.0f, fFuncGap = 1.0f;
    int nAnatSlices = 170;
    int nAnatMatrixRows = 256, nAnatMatrixCols = 256;
    int nAnatFoVRows = 256, nAnatFoVCols = 256;
    float fAnatSliceThickness = 1.0f, fAnatGap = 0.0f;

    // The two boxes exclude each other.
    void SetDICOM(bool on);
    void SetNumaris3(bool on);
    // The boxes from the document's coordinate system (1 DICOM, 2 Numaris 3).
    void SetCoordinateSystem(int system);
    // 1 with the DICOM box, else 2 with the Numaris 3 box, else 0.
    int CoordinateSystem() const;
    // What "&Load .POS..." (functional) and "Loa&d .POS..." (anatomical) keep
    // of a read file.
    void TakeFunctionalPos(const PosFileValues& pos);
    void TakeAnatomicalPos(const PosFileValues& pos);
};

// The directions the dialog holds are those of slices: a row or column
// direction of 0, 0, 0 (nothing read or typed) gives no slab. The message
// that says which one, else "".
std::string SameSessionDirectionsMissing(const SameSessionAlignmentValues& v);

// Where dialog 240 puts the slab.
struct SameSessionSlab {
    float fCursor[3] = {0, 0, 0};  // along the first, second, third volume axis
    float fAngleTraCor = 0.0f, fAngleTraSag = 0.0f, fAngleSagCor = 0.0f;  // degrees
    int nSlices = 1;
    float fSliceThickness = 0.0f, fGap = 0.0f;
    float fFOVX = 0.0f, fFOVY = 0.0f;
    // The coordinate system of the .trf: the one whose slice axis runs the
    // way the run's slices run in the volume (1: against the second volume
    // axis at zero angles, 2: along it).
    int nCoordinateSystem = 0;
    // Why no slab can be placed ("ERROR: ..."); the other members are then
    // not set. Else "".
    std::string error;
    // What was taken where the values did not say it (a slice direction no
    // file recorded, a volume of another size than the file's); "" when
    // nothing was.
    std::string note;
};

// The slab of the run in the anatomical volume from the positions of both
// data sets: the anatomical voxel (x, y, z) lies at the anatomical
// translation plus (x - (dimX - 1) / 2) mm along its row direction, (y -
// (dimY - 1) / 2) mm along its column direction and (z - (dimZ - 1) / 2) mm
// along its slice direction; the run's rows, slices and columns likewise.
// The whole rotation between the two goes into the three angles, the
// position into the cursor, the slab's description into the rest. A slice
// direction that no file recorded is the one the project creation gives
// slices (SliceStackNormal), named in the note.
// Refused, naming the geometry: directions that are no perpendicular unit
// vectors, slices that do not stand square on their rows and columns (a
// sheared stack), and an anatomical volume the file describes with voxels
// other than 1 mm. dimX, dimY, dimZ: the anatomical volume's sizes.
SameSessionSlab ComputeSameSessionAlignment(const SameSessionAlignmentValues& v, int dimX, int dimY, int dimZ);

// Dialog 184: shift and off-centre values of the 3D (sagittal) and the 2D
// (axial) recording, in mm.
struct SameSessionPositionValues {
    float fShift3D = 0.0f, fOffRead3D = 0.0f, fOffPhase3D = 0.0f;
    float fShift2D = 0.0f, fOffRead2D = 0.0f, fOffPhase2D = 0.0f;
};

// The cursor (first, second, third volume axis) from the typed values and the
// Reslicing page's Tra->Cor angle (degrees).
void ComputeSameSessionPosition(const SameSessionPositionValues& v, float angleTraCor, int dimX, int dimY, int dimZ,
                                float cursor[3]);

}  // namespace gy
