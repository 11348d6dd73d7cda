#pragma once
// Project creation from a series of scanner image files: the work of the
// background task "CreateProject". Qt-free: the task runs it on the worker
// thread from a snapshot of the creation settings (CreateProjectSettings) and
// touches nothing else; the document takes the result over on the
// user-interface thread afterwards.
//
// What a run makes lands in the target folder only as a whole: the slice files
// and the slice position file are written into a staging folder inside the
// target folder and moved into place when every image was read; a file they
// replace is set aside, so that Discard() puts the folder back as it was and
// Commit() (once the caller has written what it adds, the project header)
// makes the project final. A failure shows its message, removes what the run
// wrote and leaves the source files alone. "Delete after reading" is the
// caller's last step, after Commit(), on result.sourcesRead.
//
// Progress: g_ComputingPercent (app/core/ComputingStatus.h). Messages:
// GyMessageBox, from the worker thread.

#include "document/dicom/DicomFile.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/STCImageStatistics.h"
#include "document/scanner/ForeignFormat.h"
#include "document/scanner/ScannerImage.h"
#include "document/creation/SourceFileNames.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/FileChangeJournal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileMoveJournal;

enum class ProjectKind { None, FMR, VMR, AMR };

// The ranges a new project's settings are checked against (Validate), which
// the scripted creation members take too.
inline constexpr int kCreateMaxSlices = 256;
inline constexpr int kCreateMaxVolumes = 1000000;        // also the volumes skipped
inline constexpr int kCreateMaxSourceResolution = 16384; // an image's width and height
inline constexpr int kCreateMaxMosaicSliceResolution = 4096;

// The creation settings of a document (the values of the Create Project
// dialog) and the program options the run uses, taken when the task starts.
struct CreateProjectSettings {
    bool createFMR = false;
    bool createVMR = false;
    bool createAMR = false;
    int slices = 1;               // NrOfSlices
    int volumes = 1;              // NrOfVolumes without the skipped ones
    int skipVolumes = 0;          // SkipNVols
    int firstFile = 1;            // NrOfFirstFile
    int firstVolume = 1;          // NrOfFirstVol
    int sourceResX = 0;           // "X resolution"
    int sourceResY = 0;           // "Y resolution"
    int mosaicSliceResX = 64;     // "Slice X res."
    int mosaicSliceResY = 64;     // "Slice Y res."
    bool mosaic = false;
    int volsInImage = 1;          // 1 to 4 ("1", "2 x 2", ...); 0 for another text
    int bytesPerPixel = 2;        // ANALYZE bytes per voxel (probe)
    int fileDigits = 0;
    int volumeDigits = 0;
    std::string prefix;           // P
    std::string delimiter = "-";  // D
    std::string extension;        // E
    std::string stcPrefix = "untitled-";
    std::string sourceType;       // "File type"
    std::string sourceFolder;     // folder of the first source file
    std::string targetFolder;     // "Target directory"
    std::string firstSourceFile;  // full path
    bool swapBytes = false;
    bool deleteSources = false;
    bool continuousMode = false;
    bool fixedVolumeNumber = false;     // scheme 3 box
    bool imageNumberPerVolume = false;  // scheme 2 box
    bool slicesTimesTime = false;
    bool adjustAxes = false;            // "Adjust axes to GY"
    bool analyzeSliceFiles = false;
    bool analyze4D = false;
    int namingScheme = 1;               // DefaultCreateNamingScheme, 1 to 4
    // The wizard's first-volume project (a one-volume project of the first
    // images, the pseudo-anatomy of the run): no slice positions; in a
    // "Slices x time" series its slices step by firstVolumeProjectVolumes.
    bool firstVolumeProject = false;
    int firstVolumeProjectVolumes = 0;
    // Voxel sizes an ANALYZE header gave the probe (-1 when none).
    float probeVoxelSizeX = -1.0f;
    float probeVoxelSizeY = -1.0f;
    float probeVoxelSizeZ = -1.0f;
    // Program options.
    DicomReadOptions dicomOptions;            // thresholds and scales of DICOM images
    ScannerStatisticsOptions statistics;      // of the project's kind
    bool setHighBitToZero = true;             // the document's copy of SetHighBitToZero
    int convertBrightness = 51;               // Convert16To8BitBrightness
    int convertContrast = 60;                 // Convert16To8BitContrast
    float anatDevScale = 2.5f;                // GlobalAnatDevScale
    bool specialBMPMode = false;              // specially named bitmaps
    // The statistics and grey window of a functional project's first volume
    // (the slice stack the project shows): the document's STC statistics
    // options and GlobalFuncDevScale.
    STCStatisticsOptions firstVolumeStatistics;
    float funcDevScale = 2.0f;

    // The kind the run makes: AMR, else FMR, else VMR.
    ProjectKind Kind() const;
    // A type described by a .uff file (every type but DICOM, SIEMENS, ANALYZE,
    // GE_I, GE_MR and BMP256).
    bool IsUserType() const;
    // Checks counts and sizes against the limits of the program; false with a
    // message naming the value.
    bool Validate(std::string& error) const;
};

// The slice geometry gathered from the images (the document's m_dPos...
// members and voxel sizes).
struct CreationGeometry {
    int posValid = 0;
    double first[3] = {0.0, 0.0, 0.0};
    double last[3] = {0.0, 0.0, 0.0};
    double rowDir[3] = {0.0, 0.0, 0.0};
    double colDir[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};
    float fovRows = 0.0f;
    float fovColumns = 0.0f;
    double posSliceThickness = 0.0;
    double posSliceGap = -1.0;
    float inplaneResolutionX = -1.0f;
    float inplaneResolutionY = -1.0f;
    float sliceThickness = -1.0f;
    float sliceGap = -1.0f;
    char gePlaneCode = 0;
    // The repetition time (ms) the first source file that carries one gives,
    // and where it was read ("" and 0 when no source file gives one).
    double repetitionTime = 0.0;
    std::string repetitionTimeSource;
};

struct CreateProjectResult {
    ProjectKind kind = ProjectKind::None;
    int dimX = 0;
    int dimY = 0;
    int dimZ = 0;
    int slices = 0;
    int volumes = 0;
    int coordinateSystem = 1;
    CreationGeometry geometry;
    // Voxel sizes of a functional project (defaults where the images gave none).
    float inplaneResolutionX = 3.0f;
    float inplaneResolutionY = 3.0f;
    float sliceThickness = 5.0f;
    float sliceGap = 0.0f;
    int voxelResolutionVerified = 0;
    // The last image read (the document's current image afterwards).
    ScannerImage lastImage;
    // Files written into the target folder (final names).
    std::vector<std::string> filesWritten;
    std::string positionFile;  // "" when none was written
    // Every source file read, in reading order, each once, and the identity
    // each had when it was read (its deletion after the creation takes only
    // the file that was read).
    std::vector<std::string> sourcesRead;
    std::vector<FileStamp> sourceStamps;
    // How the geometry was taken where the files did not say it plainly: the
    // slices ordered by their positions in another order than the files', a
    // gap the positions show instead of the Spacing Between Slices ("" when
    // neither).
    std::string geometryNotes;
    // How the DICOM files' stored values were taken (CreationValuesText):
    // negative values of signed pixels read as 0, and a rescale not applied.
    std::int64_t clippedValues = 0;  // over every image read
    int clippedFiles = 0;            // files with a clipped value
    int rescaledFiles = 0;           // files whose Rescale Slope is not 1 or Intercept not 0
    std::string rescaleFile;         // the first of them, with its values
    // How the 32-bit values of a series (ANALYZE, user formats) were taken:
    // kept as stored or scaled to the whole 16-bit range (RawSeriesValues).
    bool rawSeriesRead = false;
    RawSeriesValues rawSeries;
    double rescaleSlope = 1.0;
    double rescaleIntercept = 0.0;
    // The first file whose Rescale Slope or Intercept differs from the first
    // file's ("" when all files share one): their stored values are on
    // different scales.
    std::string rescaleOtherFile;
    double rescaleOtherSlope = 1.0;
    double rescaleOtherIntercept = 0.0;
    // Anatomical volume (x fastest, then y, then z).
    LargeVector<std::uint16_t> volume16;
    LargeVector<std::uint8_t> volume8;
    // The version-2 header values (raw four-byte values) when the images gave
    // the slice positions (vmrHeaderFromPositions).
    std::uint32_t vmrHeader[17] = {};
    bool vmrHeaderFromPositions = false;
    int vmrMin = 0, vmrMax = 0, vmrMedian = 0;
    // A functional project's first volume as its slice stack: the grey
    // indexes (dimY x dimX, row after row) of volume 0 of slice files 1 to
    // at most 256, in the project's grey window, made while the images were
    // in memory. Empty when the run did not make them (a centred matrix): the
    // document then reads the first volume back from the slice files.
    std::vector<std::vector<std::uint8_t>> firstVolumeGrey;
    // Slice stack: the 16-bit slice images and their grey window.
    std::vector<std::vector<std::uint16_t>> amrSlices;
    int amrLow = 0, amrHigh = 0;
};

// The TR and the inter-slice time of a new functional run of that many
// slices: the repetition time the source files gave, with TR / slices between
// slices, else the defaults 3000 ms and 100 ms. Returns the line that says
// which values were taken and where they came from.
std::string CreationTimingText(const CreationGeometry& g, int slices, float& tr, float& interSliceTime);

// The line of the status bar that says how the stored values and the slice
// geometry were taken (the result's geometry notes first):
// 32-bit values of a series scaled to the whole 16-bit range (by which
// factor), floats rounded, negative values read as 0; how many negative
// values of signed DICOM pixels were read as 0, and the Rescale Slope and
// Intercept that were not applied (with the name of the first file that has
// them); "" when nothing needs saying.
std::string CreationValuesText(const CreateProjectResult& r);

class ProjectCreationJob {
public:
    explicit ProjectCreationJob(CreateProjectSettings settings);
    ~ProjectCreationJob();  // discards unless committed
    ProjectCreationJob(const ProjectCreationJob&) = delete;
    ProjectCreationJob& operator=(const ProjectCreationJob&) = delete;

    // Makes the project. True with the result filled and the files in place;
    // false after the message, with nothing left behind.
    bool Run();

    // A file the caller writes into the target folder as part of the project
    // (the header): a file of that name is set aside first, so that Discard()
    // puts it back. Call before writing it.
    void TrackNewFile(const std::string& path);
    // The project stays: set-aside files go, the staging folder goes. False
    // (everything discarded) when the change could not be recorded as done.
    bool Commit();
    // Everything the run and the caller wrote goes; set-aside files come back.
    void Discard();

    const CreateProjectSettings& Settings() const { return m_settings; }
    // Run() has made the project (and it was not discarded since).
    bool Succeeded() const { return m_succeeded; }
    CreateProjectResult result;

private:
    class Run_;
    bool MakeStaging();
    void RemoveStaging();

    CreateProjectSettings m_settings;
    std::unique_ptr<FileMoveJournal> m_journal;
    std::string m_staging;  // with a trailing '/'
    bool m_finished = false;
    bool m_succeeded = false;
};

// The source naming of the settings (everything but the scheme-4 list).
// Deletes the source files a finished creation read, given with the identity
// each had when it was read (CreateProjectResult::sourcesRead, sourceStamps):
// a file goes only while it is the file that was read; one changed or put in
// its place since (a scanner export still writing into the folder) stays, and
// a warning names the first of those, as another names a file that could not
// be deleted.
void DeleteSourcesRead(const std::vector<std::string>& sources, const std::vector<FileStamp>& stamps);

SourceNaming MakeSourceNaming(const CreateProjectSettings& settings, const UserFileFormat* userFormat);

// The largest value of count 32-bit images of a raw file (the series maximum
// of 32-bit user formats): image k starts at header + (k + 1) x subHeader +
// k x rows x columns x 4. -1 with a message when the file cannot be read.
double GetMaxFloatValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                        std::uint64_t subHeader, bool swap);
long long GetMaxIntValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                         std::uint64_t subHeader, bool swap);
