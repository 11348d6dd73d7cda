/*
 * Builds a new project from scanner images: it checks the settings, works out the source names,
 * reads the images and, for a functional series, writes one time course file per slice. A job owns
 * the settings, the staging folder and the move journal, and its Run drives a Run_ object whose Go
 * prepares naming and formats before it hands over to the creator of the chosen kind. The readers
 * fill the shared geometry g, with m_posSlot telling whether the first or the last slice is being
 * read, while notes and counts gather in the result r. The functional run grows its files in the
 * staging folder, lists them in m_staged as pairs of staged and final path, and moves them
 * together at the end. After a successful Run the caller must still call Commit, because Discard
 * or the destructor of an unfinished job undoes the moves.
 */
#include "document/creation/ProjectCreation.h"

#include "document/creation/ProjectCreationRun.h"
#include "document/creation/SliceOrder.h"

#include "app/core/ComputingStatus.h"
#include "document/dicom/DicomMosaic.h"
#include "document/dicom/DicomWalker.h"
#include "document/scanner/AnalyzeFile.h"
#include "document/scanner/ForeignFormat.h"
#include "document/formats/SafeFile.h"
#include "document/scanner/SiemensImage.h"
#include "document/scanner/SingleImageFile.h"
#include "document/creation/SlicePositionFile.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

// ---- Settings ---------------------------------------------------------------------

ProjectKind CreateProjectSettings::Kind() const
{
    // The first flag that is set decides: with both createAMR and createFMR on, the project is an
    // AMR.
    if (createAMR)
        return ProjectKind::AMR;
    if (createFMR)
        return ProjectKind::FMR;
    if (createVMR)
        return ProjectKind::VMR;
    return ProjectKind::None;
}

// A source type outside this fixed list needs a format file. That includes names such as SLC, MA
// or BSHORT: ReadImage has branches of its own for them, yet LoadUserFormat still asks for their
// format file.
bool CreateProjectSettings::IsUserType() const
{
    return sourceType != "DICOM" && sourceType != "SIEMENS" && sourceType != "ANALYZE" && sourceType != "GE_I" &&
           sourceType != "GE_MR" && sourceType != "BMP256";
}

// Checks the settings before Go makes a folder or opens a source, and fills error with the first
// rule that is broken. Later code relies on these limits, for instance on at least one slice and
// on mosaic tile sizes that can be divided by.
bool CreateProjectSettings::Validate(std::string& error) const
{
    struct Range {
        const char* name;
        long long value, low, high;
    };
    const bool fmr = Kind() == ProjectKind::FMR;
    // Both ends of a range are allowed. A value that does not matter for this project is replaced
    // by 1 so that it passes: the volume count outside an FMR, and the tile size without a mosaic.
    // A source resolution of 0 passes here; code that needs the size checks it again.
    const Range ranges[] = {
        {"NrOfSlices", slices, 1, kCreateMaxSlices},
        {"NrOfVolumes", fmr ? volumes : 1, 1, kCreateMaxVolumes},
        {"SkipNVols", skipVolumes, 0, kCreateMaxVolumes},
        {"NrOfFirstFile", firstFile, 0, 1000000000},
        {"NrOfFirstVol", firstVolume, 0, 1000000000},
        {"X resolution", sourceResX, 0, kCreateMaxSourceResolution},
        {"Y resolution", sourceResY, 0, kCreateMaxSourceResolution},
        {"Slice X res.", mosaic ? mosaicSliceResX : 1, 1, kCreateMaxMosaicSliceResolution},
        {"Slice Y res.", mosaic ? mosaicSliceResY : 1, 1, kCreateMaxMosaicSliceResolution},
        {"digits of the image number", fileDigits, 0, 12},
        {"digits of the volume number", volumeDigits, 0, 12},
    };
    for (const Range& r : ranges)
        if (r.value < r.low || r.value > r.high) {
            error = "ERROR: The value " + std::to_string(r.value) + " of \"" + r.name + "\" can not be used (" +
                    std::to_string(r.low) + " to " + std::to_string(r.high) + ").";
            return false;
        }
    // volsInImage counts volumes along one side of the image, so the largest value, 4, stands for
    // 16 volumes in one image.
    if (mosaic && Kind() == ProjectKind::FMR && (volsInImage < 1 || volsInImage > 4)) {
        error = "ERROR: \"NrOfVolsInIma:\" must be 1, 2 x 2, 3 x 3 or 4 x 4 for a mosaic sequence.";
        return false;
    }
    // The product is formed in 64 bits because the two factors together can exceed an int. The
    // test runs for all kinds, although the volume count itself is range checked for an FMR alone.
    if (static_cast<long long>(volumes) * slices > 100000000LL) {
        error = "ERROR: " + std::to_string(volumes) + " volumes of " + std::to_string(slices) +
                " slices are more images than a project can hold.";
        return false;
    }
    // The constructor adds the closing slash to a non-empty folder only, so a folder that was not
    // chosen still arrives here empty and does not turn into the root folder.
    if (targetFolder.empty()) {
        error = "ERROR: No target directory specified.";
        return false;
    }
    return true;
}

// Gathers what the naming functions need from the settings. uff may be null when no user format is
// loaded; userMultiImage and userSingleFuncType then keep their defaults. The sorted list and the
// index of the first file are not set here, PrepareList adds them for scheme 4.
SourceNaming MakeSourceNaming(const CreateProjectSettings& s, const UserFileFormat* uff)
{
    SourceNaming n;
    n.type = s.sourceType;
    n.prefix = s.prefix;
    n.delimiter = s.delimiter;
    n.extension = s.extension;
    n.firstFile = s.firstFile;
    n.firstVolume = s.firstVolume;
    n.slices = s.slices;
    n.volumes = s.volumes;
    n.skipVolumes = s.skipVolumes;
    n.fileDigits = s.fileDigits;
    n.volumeDigits = s.volumeDigits;
    n.scheme = s.namingScheme;
    n.imageNumberPerVolume = s.imageNumberPerVolume;
    n.fixedVolumeNumber = s.fixedVolumeNumber;
    n.slicesTimesTime = s.slicesTimesTime;
    n.firstVolumeProject = s.firstVolumeProject;
    n.firstVolumeProjectVolumes = s.firstVolumeProjectVolumes;
    n.analyzeSliceFiles = s.analyzeSliceFiles;
    n.analyze4D = s.analyze4D;
    n.userType = s.IsUserType();
    if (uff) {
        n.userMultiImage = uff->bMultiImageFile != 0;
        n.userSingleFuncType = uff->nSingleFuncType;
    }
    n.continuousMode = s.continuousMode;
    n.volsInImage = std::max(1, s.volsInImage);
    if (s.mosaic && s.mosaicSliceResX > 0) {
        // Tiles along one side of one volume, with left-over columns dropped by the integer
        // division. An image 1024 columns wide with 2 x 2 volumes and tiles of 64 columns gives
        // 1024 / 2 / 64 = 8 across, hence 64 tiles per volume. Tiles wider than the image give 0
        // across, which is raised to 1 tile so that the count can serve as a divisor.
        const int across = s.sourceResX / std::max(1, s.volsInImage) / s.mosaicSliceResX;
        n.tilesPerVolume = std::max(1, across * across);
    }
    return n;
}

// ---- The largest value of 32-bit images --------------------------------------------

namespace {

// The bytes a slice file under construction collects before they are written:
// the files of a mosaic run grow side by side, one at a time otherwise.
constexpr std::size_t kStagedWriteBuffer = std::size_t(256) * 1024;
// Shared out among the slice files: up to 64 slices each file gets its full 256 KiB, with 128
// slices the share falls to 128 KiB.
constexpr std::size_t kStagedWriteTotal = std::size_t(16) << 20;  // of all the files of a mosaic run
// Used when slice files are written one after the other and the images are smaller than 64 KiB.
constexpr std::size_t kSingleWriteBuffer = std::size_t(1) << 20;

// A small file of the run (the sorted list beside the sources, the slice
// positions in the staging folder) written whole and put in place by rename,
// without a flush to the disk of its own: like the slice files it joins, it
// is not forced out one by one; the project's header, written last by the
// document, is the one file that is. Each forced flush of a small file costs
// a commit of the file system's journal.
bool WriteRunFile(const std::string& path, const std::string& bytes)
{
    // The chain stops at the first failure, so Commit is not reached, and the file not put in
    // place, unless all its bytes were written.
    ReplacingFileWriter writer;
    return writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
}

// Scans count images of 4-byte values in one file for their largest value. T must be a 4-byte
// type, as the offsets and the byte swapping count 4 bytes per value. A file that can not be
// opened or read is reported in a message box; impossible dimensions return false without one.
template <class T>
bool MaxOfRawImages(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                    std::uint64_t subHeader, bool swap, T& maximum)
{
    RandomAccessFile file;
    if (!file.Open(path)) {
        GyMessageBox(file.OpenFailure().Message(">  " + path + "  <"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (rows < 1 || columns < 1 || count < 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<T> values(n);
    // The search starts at 0, so a file of negative floats gives 0, and a NaN never becomes the
    // maximum because the comparison with it is false.
    maximum = T(0);
    for (int k = 0; k < count; ++k) {
        // A sub-header stands before each image, the first one included. With a header of 100
        // bytes, sub-headers of 16 and images of 64 x 64, image 2 starts at 100 + 3 x 16 + 2 x
        // 16384 = 32916.
        const std::uint64_t at = header + (static_cast<std::uint64_t>(k) + 1) * subHeader +
                                 static_cast<std::uint64_t>(k) * n * 4;
        // swap marks a big-endian file, so bytes are exchanged just when the order of the file
        // differs from that of the host: swap set on a little-endian machine, or swap clear on a
        // big-endian one.
        const bool ok = (swap != HostIsBigEndian()) ? file.ReadSwappedAt(at, values.data(), n * 4, 4)
                                                    : file.ReadAt(at, values.data(), n * 4);
        if (!ok) {
            GyMessageBox("ERROR: Unable to position file pointer\n in procedure GetMaxFloatValue \n\nFile >  " + path +
                             "  < holds " + std::to_string(file.Length()) + " bytes; image " + std::to_string(k) +
                             " needs bytes " + std::to_string(at) + " to " + std::to_string(at + n * 4) + ".",
                         MB_OK | MB_ICONERROR);
            return false;
        }
        for (const T& v : values)
            if (v > maximum)
                maximum = v;
    }
    return true;
}

}  // namespace

// Returns -1 on failure. That can not be mistaken for a result, since the search starts at 0 and
// never goes below it.
double GetMaxFloatValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                        std::uint64_t subHeader, bool swap)
{
    float maximum = 0.0f;
    if (!MaxOfRawImages<float>(path, count, rows, columns, header, subHeader, swap, maximum))
        return -1.0;
    return maximum;
}

// The result is a long long so that the whole unsigned 32-bit range fits beside the -1 that marks
// a failure.
long long GetMaxIntValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                         std::uint64_t subHeader, bool swap)
{
    std::uint32_t maximum = 0;
    if (!MaxOfRawImages<std::uint32_t>(path, count, rows, columns, header, subHeader, swap, maximum))
        return -1;
    return maximum;
}

// ---- The run -----------------------------------------------------------------------

std::string ProjectCreationJob::Run_::FullPath(const std::string& name) const
{
    // An absolute name is used as it is; other names are joined to the source folder with exactly
    // one slash added when it is lacking. An empty name gives the folder itself, which the
    // messages and the place of the sorted list make use of.
    if (!name.empty() && name[0] == '/')
        return name;
    std::string folder = s.sourceFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

// Remembers a source the first time it is read, however many images it holds. The path and its
// stamp are appended together, so both lists share their indices; DeleteSourcesRead relies on that
// to tell whether a file is still the one that was read.
void ProjectCreationJob::Run_::NoteSourceRead(const std::string& path)
{
    if (m_read.insert(path).second) {
        r.sourcesRead.push_back(path);
        r.sourceStamps.push_back(FileStampOf(path));
    }
}

// Loads the description of a user format. The built-in types return at once with m_haveUff left
// unset, and the code that looks into m_uff for a format checks that flag first.
bool ProjectCreationJob::Run_::LoadUserFormat()
{
    if (!s.IsUserType())
        return true;
    const std::string path = FindUserFileFormat(s.sourceType);
    std::string error;
    if (path.empty() || !ReadUserFileFormat(path, m_uff, error)) {
        // A reader that explained its failure is quoted; the general advice is for the case where
        // no text was given, such as a format file that was not found.
        if (!error.empty())
            return Fail(error);
        return Fail("No USER file format defined\n -> Use File->Open to open your format, Click Set As Default. ",
                    MB_OK | MB_ICONERROR);
    }
    m_haveUff = true;
    return true;
}

// What the sorted list lacks: the first file itself, or for an ANALYZE pair
// the image file beside the header that was chosen.
std::string ProjectCreationJob::Run_::MissingFirstSourceText(const std::string& firstName, bool ge) const
{
    const std::string folder = ge ? fs::path(firstName).parent_path().string() + "/" : FullPath("");
    const std::string listed = " (the alphanumerically sorted list holds " + std::to_string(m_naming.list.size()) +
                               (m_naming.list.size() == 1 ? " file)." : " files).");
    // The last three letters are taken as the extension: for brain.hdr the stem is "brain." and
    // the message asks for brain.img or brain.IMG.
    if (!ge && s.sourceType == "ANALYZE" && firstName.size() >= 3) {
        const std::string stem = firstName.substr(0, firstName.size() - 3);
        return "The image file >  " + stem + "img  < (or " + stem + "IMG) of >  " + firstName +
               "  < is not in the folder >  " + folder + "  <" + listed;
    }
    return "The file >  " + (ge ? fs::path(firstName).filename().string() : firstName) +
           "  < is not in the folder >  " + folder + "  <" + listed;
}

// Makes the naming for the run and, for the sorted scheme, the list of files it draws from. It
// must run after LoadUserFormat, because the naming takes over values of the user format, and
// before anything asks for a source name.
bool ProjectCreationJob::Run_::PrepareList()
{
    m_naming = MakeSourceNaming(s, m_haveUff ? &m_uff : nullptr);
    // Scheme 4 is the one that works from a sorted list; for the others the naming is complete
    // here.
    if (m_naming.scheme != 4)
        return true;
    // A zero character stands for an empty delimiter. Of a longer delimiter the first character
    // alone counts.
    const char separator = s.delimiter.empty() ? '\0' : s.delimiter[0];
    // A functional GE_I series is listed starting from its first file rather than from the source
    // folder, and its first file is then looked up under the name exactly as it was given. The
    // other types are looked up by the bare file name.
    const bool ge = s.Kind() == ProjectKind::FMR && s.sourceType == "GE_I";
    std::string error;
    if (ge) {
        if (!ListGESeries(s.firstSourceFile, separator, m_naming.list, error))
            return Fail(error, MB_OK);
    } else {
        m_naming.list = ListSourceFolder(s.sourceFolder, s.sourceType, separator);
        if (m_naming.list.empty())
            return Fail("ERROR: Could not find files in current directory!\n\nThe folder >  " + FullPath("") +
                            "  < holds no " + (s.sourceType == "ANALYZE" ? ".img or .hdr files." : "files."),
                        MB_OK);
    }
    // The sorted list beside the sources, when the folder takes a new file.
    const std::string listFolder = ge ? fs::path(s.firstSourceFile).parent_path().string() + "/" : FullPath("");
    // The written list is an extra: when the folder can not be written the run goes on, since
    // naming uses the list in memory.
    if (::access(listFolder.empty() ? "." : listFolder.c_str(), W_OK) == 0) {
        WriteRunFile(listFolder + "sorted_file_list.txt", FormatSortedFileList(m_naming.list));
    }
    const std::string firstName = ge ? s.firstSourceFile : fs::path(s.firstSourceFile).filename().string();
    // A negative index means that the chosen file is not in the list. The naming needs a valid
    // index to know where the series starts, so the run ends here.
    m_naming.first = FindFirstSourceFile(m_naming.list, firstName, s.sourceType);
    if (m_naming.first < 0)
        return Fail("ERROR: Could not find specified first source file!\n\n" + MissingFirstSourceText(firstName, ge),
                    MB_OK);
    // Needs the index found above, so it can not move in front of the lookup.
    if (ge && !CheckGESeries(m_naming.list, m_naming.first, error))
        return Fail(error, MB_OK);
    return true;
}

// Takes over the geometry of one image, but only when m_posSlot marks it as the first (1) or the
// last (2) slice; other images leave g alone. Both slots write thickness, gap, field of view and
// directions, so the last slice's values remain, while the centre goes to first or last according
// to the slot.
void ProjectCreationJob::Run_::TakeGeometry(const ScannerSliceGeometry& x, bool planeCode, const std::string& path)
{
    if (m_posSlot != 1 && m_posSlot != 2)
        return;
    g.posSliceThickness = x.sliceThickness;
    g.sliceThickness = static_cast<float>(x.sliceThickness);
    g.posSliceGap = x.sliceGap;
    g.sliceGap = static_cast<float>(x.sliceGap);
    g.fovRows = x.fovRows;
    g.fovColumns = x.fovColumns;
    g.inplaneResolutionX = x.inplaneResolutionX;
    g.inplaneResolutionY = x.inplaneResolutionY;
    for (int k = 0; k < 3; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        g.normal[k] = x.normal[K];
        g.rowDir[k] = x.rowDirection[K];
        g.colDir[k] = x.columnDirection[K];
        (m_posSlot == 1 ? g.first : g.last)[k] = x.centre[K];
    }
    // The positions count as valid once the last slice has been taken. In a series with one file
    // per slice this means that both centres are known; a series of a single slice uses slot 1
    // alone and does not get here.
    if (m_posSlot == 2)
        g.posValid = 1;
    // The plane code is that of the first slice; VolumePlanesReversed later uses it to decide
    // which way a volume runs.
    if (planeCode && m_posSlot == 1)
        g.gePlaneCode = x.planeCode;
    TakeRepetitionTime(x.repetitionTime, "the Siemens header's repetition time (byte 1560)", path);
}

// Keeps the first usable repetition time and where it came from, so that later files can not
// change it. The negated comparison also turns away a NaN, which a plain test for values of 0 or
// less would let through. CreationTimingText quotes the source text.
void ProjectCreationJob::Run_::TakeRepetitionTime(double milliseconds, const std::string& where,
                                                 const std::string& path)
{
    if (!(milliseconds > 0.0) || !std::isfinite(milliseconds) || g.repetitionTime > 0.0)
        return;
    g.repetitionTime = milliseconds;
    g.repetitionTimeSource = where + " of " + path;
}

// Reads image number index, counted from 0, of a raw file through the reader that the run keeps.
// The pixel codes here are 3 for 32-bit integers and 4 for 32-bit floats; the 32-bit scale comes
// from the m_rawMax members and from m_rawSeries.
bool ProjectCreationJob::Run_::ReadRaw(const std::string& path, int rows, int columns, std::uint64_t header,
                                      std::uint64_t subHeader, int pixelCode, bool swap, long long index,
                                      int timePoints, ScannerImage& image)
{
    // The reader takes the index as an int, so a 64-bit index is checked before it is narrowed.
    if (index < 0 || index > 0x7fffffffLL)
        return Fail("ERROR: Image " + std::to_string(index) + " of the file >  " + path + "  < can not be read.");
    ForeignFormatLayout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.headerSize = header;
    layout.subHeaderSize = subHeader;
    layout.pixelFormat = pixelCode;
    layout.bigEndian = swap;
    layout.timePoints = timePoints;
    ForeignFormatOptions o;
    o.setHighBitToZero = s.setHighBitToZero;
    o.reverseAxes = s.sourceType == "ANALYZE" && s.adjustAxes;
    o.signedIntegers = s.sourceType == "ANALYZE";
    const bool ge = s.sourceType == "GE_I" || s.sourceType == "GE_MR";
    // The GE header is read for the first and last slice only, as TakeGeometry would ignore the
    // others.
    o.readGEHeader = ge && (m_posSlot == 1 || m_posSlot == 2);
    o.rawMaxPerImage = m_rawMaxPerImage;
    o.rawMaxInt = m_rawMaxInt;
    o.rawMaxFloat = m_rawMaxFloat;
    // When SeriesRawMaximum found that the series can be kept as it is, the values go in unscaled;
    // otherwise the top of the 16-bit range, 65535, is what the maximum is scaled to.
    o.rawKeepValues = m_rawSeries.Kept();
    o.rawFloatTop = 65535.0;
    o.statistics = ImageStatisticsOptions();
    o.pixelsInto = m_rawPixelsInto;
    ForeignImage out;
    ReaderFailure failure;
    // The file stays open between calls and is opened again only when the path or the layout
    // differs. The layout must be part of the test: one file can be read with another header size
    // for each slice, as the Brameko branch of ReadImage does.
    if (!m_rawReader.IsOpen() || m_rawReader.Path() != path || !(m_rawReader.Layout() == layout)) {
        if (!m_rawReader.Open(path, layout, failure))
            return Fail(failure.text, failure.boxType);
    }
    out.image.pixels = std::move(image.pixels);  // the reader fills the same buffer again
    if (!m_rawReader.ReadImage(static_cast<int>(index), o, out, failure))
        return Fail(failure.text, failure.boxType);
    if (out.geometryRead)
        TakeGeometry(out.geometry, true, path);
    // When the reader took the range from the image itself, it is kept for the images that follow.
    // Only the maximum that belongs to the pixel code is replaced, the other one stays.
    if (out.rangeFromImage) {
        m_rawMaxInt = pixelCode == 3 ? out.rawMaxInt : m_rawMaxInt;
        m_rawMaxFloat = pixelCode == 4 ? out.rawMaxFloat : m_rawMaxFloat;
    }
    image = std::move(out.image);
    return true;
}

// Hands the reader what the run has learned so far. Each DICOM read starts with a fresh
// DicomSeriesGeometry, so a field that is not copied here and back in FromDicomGeometry is lost
// between two images. The two functions must list the same fields.
void ProjectCreationJob::Run_::ToDicomGeometry(DicomSeriesGeometry& d) const
{
    d.fInplaneResolutionX = g.inplaneResolutionX;
    d.fInplaneResolutionY = g.inplaneResolutionY;
    d.fPosFoVRows = g.fovRows;
    d.fPosFoVCols = g.fovColumns;
    d.fSliceThickness = g.sliceThickness;
    d.dPosSliceThickness = g.posSliceThickness;
    d.fSliceGap = g.sliceGap;
    d.bPosValid = g.posValid;
    std::copy(g.first, g.first + 3, d.dPosFirstSlice);
    std::copy(g.last, g.last + 3, d.dPosLastSlice);
    std::copy(g.rowDir, g.rowDir + 3, d.dPosRowDir);
    std::copy(g.colDir, g.colDir + 3, d.dPosColDir);
}

// The way back from ToDicomGeometry. The repetition time is not among these fields; the callers
// pass it to TakeRepetitionTime, which keeps the first one.
void ProjectCreationJob::Run_::FromDicomGeometry(const DicomSeriesGeometry& d)
{
    g.inplaneResolutionX = d.fInplaneResolutionX;
    g.inplaneResolutionY = d.fInplaneResolutionY;
    g.fovRows = d.fPosFoVRows;
    g.fovColumns = d.fPosFoVCols;
    g.sliceThickness = d.fSliceThickness;
    g.posSliceThickness = d.dPosSliceThickness;
    g.sliceGap = d.fSliceGap;
    g.posValid = d.bPosValid;
    std::copy(d.dPosFirstSlice, d.dPosFirstSlice + 3, g.first);
    std::copy(d.dPosLastSlice, d.dPosLastSlice + 3, g.last);
    std::copy(d.dPosRowDir, d.dPosRowDir + 3, g.rowDir);
    std::copy(d.dPosColDir, d.dPosColDir + 3, g.colDir);
}

// Reads one DICOM image, passing the geometry of the run in and taking it back out. Besides the
// pixels it leaves the image's position for CheckVolumePosition and its rescale and clipping
// values for the report. After a failure the buffer of image has been given away, so the caller
// must not use its pixels.
bool ProjectCreationJob::Run_::ReadDicom(const std::string& path, ScannerImage& image)
{
    DicomReadOptions o = s.dicomOptions;
    o.nPosSlot = m_posSlot;
    o.bStatistics = m_wantStatistics;
    DicomSeriesGeometry d;
    ToDicomGeometry(d);
    DicomImageData data;
    // The reader fills the buffer of the image read before (of the same size
    // in a series) again, instead of a new one it would clear first.
    data.pixels = std::move(image.pixels);
    DicomMessage message;
    const bool read = ReadDicomImage(path, o, d, data, message);
    FromDicomGeometry(d);  // what the reader found before a failure stays, as in the document
    if (!read)
        return Fail(message.text, message.type | MB_ICONERROR);
    TakeRepetitionTime(d.dRepetitionTime, "the DICOM element Repetition Time (0018,0080)", path);
    NoteDicomValues(data.values, path, true);
    // Kept for each image and not only for the first and last slice, since CheckVolumePosition
    // compares the slices of all volumes.
    m_imageHasPosition = data.hasImagePosition;
    std::copy(data.imagePosition, data.imagePosition + 3, m_imagePosition);
    image.rows = data.nDimY;
    image.columns = data.nDimX;
    image.pixels = std::move(data.pixels);
    // Marks an image whose number of rows in memory is not the one in the file.
    image.halved = data.nRows != data.nDimY;
    image.statistics.minimum = data.nImageMin;
    image.statistics.maximum = data.nImageMax;
    image.statistics.mean = data.dImageMean;
    image.statistics.sd = data.dImageSD;
    image.statistics.sumSq = data.dImageSumSq;
    image.statistics.threshold = data.nThreshold;
    image.statistics.count = data.nCounted;
    return true;
}

// Reads an 8-bit bitmap as one plane of a volume. ReadImage sends BMP256 here for a VMR only.
bool ProjectCreationJob::Run_::ReadBitmap(const std::string& path, ScannerImage& image)
{
    CDIB dib;
    if (!FileExistsPath(path))
        return Fail("ERROR: File >  " + path + "  < not found !");
    if (!dib.Load(path))
        return false;  // the bitmap reader has told what was wrong
    const BitmapInfo* info = dib.GetBitmapInfo();
    if (!info || info->bmiHeader.biBitCount != 8)
        return Fail("Only 8-bpp DIBs are supported", MB_OK);
    image.rows = dib.GetHeight();
    image.columns = dib.GetWidth();
    image.pixels.assign(static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.columns), 0);
    // Copied row by row through the address of each row, because the rows of a DIB are padded to
    // multiples of 4 bytes and can not be taken as one block.
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* row = dib.GetPixelAddress(0, y);
        std::copy(row, row + image.columns, image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.columns);
    }
    // Fixed values over the full 8-bit range, not measured from the pixels: minimum 0, maximum
    // 255, mean 120 and standard deviation 40 are the same for each bitmap.
    image.statistics = ScannerImageStatistics{};
    image.statistics.minimum = 0;
    image.statistics.maximum = 255;
    image.statistics.mean = 120.0;
    image.statistics.sd = 40.0;
    image.statistics.sumSq = 10000.0;
    return true;
}

// Gives the position of an image inside its user format file, counted from 0. Files of one image
// give 0. i is the running number used for AMR and VMR; a functional run passes -1 there and is
// served by slice and v.
long long ProjectCreationJob::Run_::UserImageIndex(int slice, long long v, int i) const
{
    if (!m_uff.bMultiImageFile)
        return 0;
    switch (s.Kind()) {
    case ProjectKind::AMR: return i;
    // The number of the first file shifts the start, and the remainder wraps it within the file.
    // With 20 slices and first file 5, i = 0 reads image 4 and i = 17 reads (17 + 5 - 1) % 20 =
    // image 1.
    case ProjectKind::VMR: return (static_cast<long long>(i) + s.firstFile - 1) % s.slices;
    default: break;
    }
    // Type 1 keeps all volumes of a slice together, type 2 all slices of a volume. With 100
    // volumes and 20 slices, slice 2 of volume 5 is image 2 x 100 + 5 = 205 for type 1 and 5 x 20
    // + 2 = 102 for type 2. Types 3 and 4 need one number, as the other is already settled by the
    // choice of file.
    switch (m_uff.nSingleFuncType) {
    case 1: return static_cast<long long>(slice) * m_naming.Vall() + v;
    case 2: return v * s.slices + slice;
    case 3: return v;
    case 4: return slice;
    default: return slice;
    }
}

// Tells whether the run needs one scale for a whole series of 32-bit values. The listed types are
// left out because ReadImage does not read them through the pixel format of the user file, and
// DICOM brings its own pixel description.
bool ProjectCreationJob::Run_::IsRaw32BitUserFormat() const
{
    static const std::set<std::string> ownReaders = {"SLC", "MA", "BSHORT", "Brameko", "DCMPI", "ORG", "BMP256"};
    return m_haveUff && !m_uff.bDicom && m_uff.nPixelFormat >= 2 && !ownReaders.count(s.sourceType);
}

// Describes the 32-bit user format for SeriesRawMaximum. In the format file 3 stands for floats,
// whereas ReadRaw uses 4 for them, so the two numbers must not be mixed.
ProjectCreationJob::Run_::RawSeriesLayout ProjectCreationJob::Run_::UserRawLayout() const
{
    RawSeriesLayout l;
    l.header = static_cast<std::uint64_t>(m_uff.nHeaderSize);
    l.subHeader = static_cast<std::uint64_t>(m_uff.EffectiveSubHeaderSize());
    l.floats = m_uff.nPixelFormat == 3;
    l.swap = m_uff.bSwapBytes != 0;
    return l;
}

// Passes over all the given images, each a file name and an index in that file, to find one common
// maximum, and counts negative values on the way. m_dimX and m_dimY must be set before. On success
// the results are left in the members that ReadRaw hands to the reader, and in r for the report.
bool ProjectCreationJob::Run_::SeriesRawMaximum(const std::vector<std::pair<std::string, long long>>& images,
                                                const RawSeriesLayout& layout)
{
    // Every image the series will read is looked at once, so that all images
    // are scaled by one defined maximum (a series of single-image files and
    // files of one slice or one volume each get one too).
    const bool floats = layout.floats;
    const bool swap = layout.swap != HostIsBigEndian();
    const std::size_t n = static_cast<std::size_t>(m_dimX) * static_cast<std::size_t>(m_dimY);
    // Validate lets a resolution of 0 through, but without a size there is neither an offset nor a
    // value to read.
    if (n == 0)
        return Fail("ERROR: The X and Y resolution of the images must not be 0.");
    std::vector<std::uint32_t> values(n);
    double maximum = 0.0;
    std::uint32_t maximumInt = 0;
    RawSeriesValues series;
    std::set<std::pair<std::string, long long>> seen;
    RandomAccessFile file;
    std::string open;
    for (const auto& [name, index] : images) {
        // An image that is listed twice is read once; otherwise its negative values would be
        // counted twice in the report.
        if (!seen.insert({name, index}).second)
            continue;
        const std::string path = FullPath(name);
        // The file is opened again only when the name changes, so a list that keeps the images of
        // one file together opens it once.
        if (path != open) {
            if (!file.Open(path))
                return Fail(file.OpenFailure().Message(">  " + path + "  <"));
            open = path;
        }
        const std::uint64_t k = static_cast<std::uint64_t>(index);
        const std::uint64_t at = layout.header + (k + 1) * layout.subHeader + k * n * 4;
        const bool ok = swap ? file.ReadSwappedAt(at, values.data(), n * 4, 4) : file.ReadAt(at, values.data(), n * 4);
        if (!ok)
            return Fail("ERROR: Unable to position file pointer\n in procedure GetMaxFloatValue \n\nFile >  " + path +
                        "  < holds " + std::to_string(file.Length()) + " bytes; image " + std::to_string(index) +
                        " needs bytes " + std::to_string(at) + " to " + std::to_string(at + n * 4) + ".");
        // The values are read as 32-bit patterns already in host order, so the same buffer serves
        // floats and integers.
        for (std::uint32_t bits : values) {
            if (floats) {
                float f;
                // Copying the bytes is the defined way to look at an integer's bits as a float.
                std::memcpy(&f, &bits, 4);
                if (f > maximum)
                    maximum = f;
                // Negative floats are counted and not tested for fractions, since they are read as
                // 0 anyway. One finite, non-negative value with a fraction, such as 2.5, settles
                // that the series is not made of whole numbers.
                if (f < 0.0f)
                    ++series.negatives;
                else if (series.wholeNumbers && std::isfinite(f) && f != std::floor(f))
                    series.wholeNumbers = false;
            } else if (layout.signedIntegers && (bits & 0x80000000u)) {
                // A set sign bit means a negative number in signed data. Taken as unsigned, -1
                // would be 4294967295 and would press all the real values down to almost nothing.
                ++series.negatives;
            } else if (bits > maximumInt) {
                maximumInt = bits;
            }
        }
    }
    // From here on ReadRaw no longer lets the reader take a maximum per image. Slices or volumes
    // scaled by different maxima could not be compared.
    m_rawMaxPerImage = false;
    m_rawMaxFloat = static_cast<float>(maximum);
    m_rawMaxInt = maximumInt;
    series.floats = floats;
    series.maximum = floats ? static_cast<double>(m_rawMaxFloat) : static_cast<double>(maximumInt);
    m_rawSeries = series;
    r.rawSeries = series;
    r.rawSeriesRead = true;
    return true;
}

// Gives the position of a slice inside its ANALYZE file, counted from 0. The order of the tests
// matters: an AMR goes by its running number even when slice files are set.
long long ProjectCreationJob::Run_::AnalyzeImageIndex(int slice, long long v, int i) const
{
    const ProjectKind kind = s.Kind();
    if (kind == ProjectKind::AMR)
        return i;
    if (s.analyzeSliceFiles)
        return 0;
    // A 4D file holds volume after volume: with 30 slices, slice 4 of volume 3 is image 3 x 30 + 4
    // = 94. Without 4D a functional file holds a single volume, and the slice alone is the index.
    if (s.analyze4D && kind == ProjectKind::FMR)
        return v * s.slices + slice;
    return kind == ProjectKind::VMR ? i : slice;
}

// Finds the pixel format of an ANALYZE series and, for 32-bit data, its common scale. It relies on
// m_naming, so PrepareList must have run. Other source types return at once.
bool ProjectCreationJob::Run_::PrepareAnalyze()
{
    const ProjectKind kind = s.Kind();
    // A mosaic series is refused for this type later, with its own message.
    if (s.sourceType != "ANALYZE" || (kind == ProjectKind::FMR && s.mosaic))
        return true;
    // The pairs of a series share one voxel type: the first one's header tells it.
    std::string name, error;
    const bool named = kind == ProjectKind::FMR ? FunctionalSourceName(m_naming, 0, 0, name, error)
                                                : AnatomicalSourceName(m_naming, 0, kind == ProjectKind::VMR, name, error);
    if (!named)
        return Fail(error);
    // Makes the header's name from the image's by changing the last three letters, keeping
    // capitals: scan.IMG becomes scan.HDR and scan.img becomes scan.hdr.
    std::string hdr = FullPath(name);
    if (hdr.size() >= 3)
        hdr.replace(hdr.size() - 3, 3, hdr.compare(hdr.size() - 3, 3, "IMG") == 0 ? "HDR" : "hdr");
    AnalyzeHeader header;
    if (!ReadAnalyzeHeader(hdr, header, error))
        return Fail(error);
    // A format of 0 is one that projects can not hold. Codes 3 and 4 are the 32-bit integers and
    // floats, and they are the ones that need the pass over the whole series below.
    m_analyzeFormat = AnalyzeRawPixelFormat(header.type);
    if (m_analyzeFormat == 0)
        return Fail("ERROR: The ANALYZE pair > " + hdr + " < holds 64-bit floats; projects are made of 8-bit, 16-bit "
                    "and 32-bit integer and 32-bit float images.");
    if (m_analyzeFormat < 3)
        return true;

    // 32-bit images: one scale for the whole series, not one per slice.
    m_dimX = s.sourceResX;
    m_dimY = s.sourceResY;
    std::vector<std::pair<std::string, long long>> images;
    const int volumes = kind == ProjectKind::FMR ? s.volumes : 1;
    for (int slice = 0; slice < s.slices; ++slice)
        for (int j = 0; j < volumes; ++j) {
            // The index inside a file counts the skipped volumes too, while the name is asked for
            // with the plain j: the naming has been given skipVolumes itself.
            const long long v = static_cast<long long>(s.skipVolumes) + j;
            const bool ok = kind == ProjectKind::FMR
                                ? FunctionalSourceName(m_naming, slice, j, name, error)
                                : AnatomicalSourceName(m_naming, slice, kind == ProjectKind::VMR, name, error);
            if (!ok)
                return Fail(error);
            images.emplace_back(name, AnalyzeImageIndex(slice, v, slice));
        }
    RawSeriesLayout layout;
    layout.floats = m_analyzeFormat == 4;
    layout.swap = s.swapBytes;
    // ReadRaw reads ANALYZE integers as signed as well. Both must agree, or the maximum found here
    // would not fit the values that are read later.
    layout.signedIntegers = true;
    return SeriesRawMaximum(images, layout);
}

// Sends one image to the reader of its source type. slice is the slice in the order of the source,
// v the volume with the skipped ones included, and i the running number outside functional runs.
// The tests go from fixed types to user formats, so a type with a branch of its own never reaches
// the general raw reading at the end.
bool ProjectCreationJob::Run_::ReadImage(const std::string& name, int slice, long long v, int i, ScannerImage& image)
{
    const std::string path = FullPath(name);
    const std::string& type = s.sourceType;
    const ProjectKind kind = s.Kind();
    const int X = m_dimX, Y = m_dimY;
    const bool swap = s.swapBytes;
    const int Vall = m_naming.Vall();
    bool ok = false;
    // Cleared first so that an image from a reader without positions does not appear to lie where
    // the image before it did.
    m_imageHasPosition = false;

    if (type == "SIEMENS") {
        ImaImage ima;
        ReaderFailure failure;
        if (!ReadSiemensImaImage(path, ImageStatisticsOptions(), ima, failure))
            return Fail(failure.text, failure.boxType);
        TakeGeometry(ima.geometry, false, path);
        m_imageHasPosition = true;
        std::copy(ima.geometry.centre.begin(), ima.geometry.centre.end(), m_imagePosition);
        // Slot 1 is set for the first image of the series, so the text is made once. It is staged
        // under its final file name and joins the other files of the run; if it can not be
        // written, the series goes on without it.
        if (m_posSlot == 1) {
            // The header of the series' first image as text beside the project.
            const std::string final = SiemensHeaderTextPath(path, s.targetFolder);
            const std::string staged = m_job.m_staging + fs::path(final).filename().string();
            std::string error;
            if (WriteSiemensHeaderText(ima.headerBytes, staged, error))
                m_staged.emplace_back(staged, final);
        }
        image = std::move(ima.image);
        ok = true;
    } else if (type == "SLC") {
        ReaderFailure failure;
        if (!ReadSLCImage(path, ImageStatisticsOptions(), image, failure))
            return Fail(failure.text, failure.boxType);
        ok = true;
    } else if (type == "BMP256" && kind == ProjectKind::VMR) {
        ok = ReadBitmap(path, image);
    } else if (type == "DICOM" || (type == "DCMPI" && kind == ProjectKind::VMR)) {
        ok = ReadDicom(path, image);
    } else if (type == "MA") {
        ok = ReadRaw(path, Y, X, 0, 0, 2, false, 0, 0, image);
    } else if (type == "GE_I" || type == "GE_MR") {
        // The GE pixels start behind 7904 bytes of header. The header itself is read inside
        // ReadRaw, for the first and last slice.
        ok = ReadRaw(path, Y, X, 7904, 0, 2, swap, 0, 0, image);
    } else if (type == "ANALYZE") {
        ok = ReadRaw(path, Y, X, 0, 0, m_analyzeFormat, swap, AnalyzeImageIndex(slice, v, i), 0, image);
    } else if (type == "BSHORT") {
        ok = ReadRaw(path, Y, X, 0, 0, 2, swap, kind == ProjectKind::FMR ? v : i, 0, image);
    } else if (type == "Brameko") {
        // The images of a slice stand together, and each further slice adds 1536 bytes that belong
        // to no image. These go into the header size: for slice 2 with 10 volumes the header
        // counts 1024 + 2 x 1536 = 4096 bytes, and volume 3 is image 2 x 10 + 3 = 23.
        ok = ReadRaw(path, Y, X, 1024 + 1536ULL * static_cast<std::uint64_t>(slice), 0, 2, swap,
                     static_cast<long long>(slice) * Vall + v, 0, image);
    } else if (m_haveUff && m_uff.bDicom) {
        ok = ReadDicom(path, image);
    } else if (m_haveUff && type != "BMP256") {
        // The number of volumes goes along when the time points run fastest in the file, since the
        // values of one image are then spread out. 0 stands for images stored one after the other.
        const int t = m_uff.bTimeRunsFastest && kind == ProjectKind::FMR ? Vall : 0;
        ok = ReadRaw(path, Y, X, static_cast<std::uint64_t>(m_uff.nHeaderSize),
                     static_cast<std::uint64_t>(m_uff.EffectiveSubHeaderSize()), m_uff.RawPixelCode(),
                     m_uff.bSwapBytes != 0, UserImageIndex(slice, v, i), t, image);
    } else {
        return Fail(kind == ProjectKind::AMR   ? "Unknown image file type"
                    : kind == ProjectKind::FMR ? "Unknown file type"
                                               : "Unknown file extension",
                    MB_OK);
    }
    // Noted after the image was read, so a file whose reading failed does not enter the list of
    // sources through this call.
    if (ok)
        NoteSourceRead(path);
    return ok;
}

// Reads one tile of a mosaic into the place that into points at, which must have room for exactly
// one tile. The types with a Siemens header are read from the path; DICOM tiles come from bytes,
// the file that CreateFMRMosaic has loaded. Without statistics a DICOM tile goes straight to its
// place and image stays as it was.
bool ProjectCreationJob::Run_::ReadMosaicTile(const std::string& name, const unsigned char* bytes, std::size_t size,
                                             int slice, long long v, bool statistics, ScannerImage& image,
                                             std::uint16_t* into)
{
    const std::string path = FullPath(name);
    // Used as a divisor for the remainders below, so it must not be 0.
    const int T = std::max(1, m_naming.tilesPerVolume);
    const std::size_t tileValues =
        static_cast<std::size_t>(s.mosaicSliceResY) * static_cast<std::size_t>(s.mosaicSliceResX);
    // The size is checked before the copy because the next tile's place begins directly behind
    // this one; a larger tile would run into it.
    auto copyImage = [&] {
        if (image.pixels.size() != tileValues)
            return Fail("ERROR: A tile of > " + path + " < has " + std::to_string(image.pixels.size()) +
                        " pixels, not the " + std::to_string(tileValues) + " of a slice.");
        std::copy(image.pixels.begin(), image.pixels.end(), into);
        return true;
    };
    ReaderFailure failure;
    if (s.extension == "org" || s.sourceType == "SIEMENS" || s.sourceType == "ORG") {
        SiemensTileLayout layout;
        layout.tileRows = s.mosaicSliceResY;
        layout.tileColumns = s.mosaicSliceResX;
        layout.imageWidth = m_sourceResX;
        layout.headerSize = kSiemensVisionHeaderSize;
        layout.pixelFormat = 2;
        layout.bigEndian = true;
        // In continuous mode the tiles follow the volumes, otherwise the slices: with 64 tiles,
        // volume 70 is tile 70 % 64 = 6. The extension org goes by slice in both modes.
        layout.tileIndex = static_cast<int>(s.extension != "org" && s.continuousMode ? v % T : slice % T);
        SiemensTile tile;
        if (!LoadSiemensImaTile(path, layout, s.statistics, m_posSlot == 1 || m_posSlot == 2, tile, failure))
            return Fail(failure.text, failure.boxType);
        if (tile.geometryRead)
            TakeGeometry(tile.geometry, false, path);
        image = std::move(tile.image);
        return copyImage();
    }
    DicomMosaicTile tile;
    tile.tileRows = s.mosaicSliceResY;
    tile.tileColumns = s.mosaicSliceResX;
    tile.volumesAcross = s.volsInImage;
    // Picks the volume inside an image that holds several: with 2 x 2 volumes, volume 7 is number
    // 7 % 4 = 3 of its image.
    tile.volume = static_cast<int>(v % (static_cast<long long>(s.volsInImage) * s.volsInImage));
    tile.slice = slice % T;
    tile.statistics = statistics;
    tile.seriesSlices = s.slices;
    DicomReadOptions o = s.dicomOptions;
    o.nPosSlot = m_posSlot;
    DicomSeriesGeometry d;
    ToDicomGeometry(d);
    DicomValueReport values;
    // A tile read only for its pixels is copied straight to its place.
    const bool read = statistics ? LoadDicomMosaicTileBytes(bytes, size, path, tile, o, d, image, failure,
                                                            &m_mosaicWalk, &values)
                                 : CopyDicomMosaicTileBytes(bytes, size, path, tile, o, d, into, failure,
                                                            &m_mosaicWalk, &values);
    if (!read)
        return Fail(failure.text, failure.boxType | MB_ICONERROR);
    FromDicomGeometry(d);
    TakeRepetitionTime(d.dRepetitionTime, "the DICOM element Repetition Time (0018,0080)", path);
    // Passed as part of an image, so that the clipped values of all the tiles of one file add up
    // instead of ending with the first tile.
    NoteDicomValues(values, path, false);
    return !statistics || copyImage();
}

// Pixels are stored in little-endian order. A big-endian host swaps a copy, because the caller
// still needs the image afterwards, for the first volume and as the last image of the result.
bool ProjectCreationJob::Run_::WriteStagedImage(ReplacingFileWriter& writer, const std::vector<std::uint16_t>& pixels)
{
    if (!HostIsBigEndian())
        return writer.Write(pixels.data(), pixels.size() * 2);
    std::vector<std::uint16_t> swapped(pixels);
    SwapBytesInPlace(swapped.data(), swapped.size(), 2);
    return writer.Write(swapped.data(), swapped.size() * 2);
}

// Example: 96 rows over 192 mm are 2 mm each; centred in 128 rows the field of view becomes 192 x
// 128 / 96 = 256 mm, still 2 mm per row. A side that did not change is left alone.
void ProjectCreationJob::Run_::FieldOfViewOfCentredMatrix(int rows, int columns, int newRows, int newColumns)
{
    // Centring keeps the pixel size: the field of view grows with the matrix.
    if (rows > 0 && newRows != rows)
        g.fovRows = static_cast<float>(static_cast<double>(g.fovRows) * newRows / rows);
    if (columns > 0 && newColumns != columns)
        g.fovColumns = static_cast<float>(static_cast<double>(g.fovColumns) * newColumns / columns);
}

// Must cover the types that ReadImage sends to ReadDicom. The probing of slice positions and the
// comparison between volumes both choose their way by this answer.
bool ProjectCreationJob::Run_::ReadsDicomFiles() const
{
    const std::string& type = s.sourceType;
    return type == "DICOM" || (type == "DCMPI" && s.Kind() == ProjectKind::VMR) || (m_haveUff && m_uff.bDicom);
}

bool ProjectCreationJob::Run_::GivesSlicePositions() const
{
    const std::string& type = s.sourceType;
    return ReadsDicomFiles() || type == "SIEMENS" || type == "GE_I" || type == "GE_MR";
}

// Reads the geometry of one file for the ordering of the slices, before any pixels are taken. A
// DICOM file whose header can not be walked returns true without a position, which leaves the
// refusal, with its message, to the actual reading.
bool ProjectCreationJob::Run_::ProbeSliceFile(const std::string& path, SliceFileGeometry& f)
{
    f.path = path;
    ScannerSliceGeometry x;
    if (ReadsDicomFiles()) {
        DicomImageHeader header;
        DicomMessage message;
        // A file that can not be walked is refused by the reading itself.
        if (!ReadDicomSliceGeometry(f.path, header, message))
            return true;
        f.hasPosition = header.hasImagePosition;
        f.hasOrientation = header.hasImageOrientation;
        std::copy(header.imagePosition, header.imagePosition + 3, f.position);
        std::copy(header.imageOrientation, header.imageOrientation + 6, f.orientation);
        f.hasAcquisitionTime = header.hasAcquisitionTime;
        f.acquisitionTime = header.acquisitionTime;
        return true;
    }
    ReaderFailure failure;
    if (s.sourceType == "SIEMENS") {
        ImaImage ima;
        ScannerStatisticsOptions o = s.statistics;
        // The probe wants the position only, so the statistics are not computed; the image is read
        // again in the run itself.
        o.compute = false;
        if (!ReadSiemensImaImage(path, o, ima, failure))
            return Fail(failure.text, failure.boxType);
        x = ima.geometry;
    } else {
        RandomAccessFile file;
        if (!file.Open(path))
            return Fail(file.OpenFailure().Message(">  " + path + "  <"));
        if (!ReadGEHeaderGeometry(file, path, x, failure))
            return Fail(failure.text, failure.boxType);
    }
    // A header whose directions are all 0 gives no geometry (older files).
    f.hasPosition = true;
    // A single direction component that is not 0, in the row or the column direction, is enough to
    // count as an orientation.
    f.hasOrientation = false;
    for (int k = 0; k < 3; ++k)
        f.hasOrientation = f.hasOrientation || x.rowDirection[static_cast<std::size_t>(k)] != 0.0 ||
                           x.columnDirection[static_cast<std::size_t>(k)] != 0.0;
    std::copy(x.centre.begin(), x.centre.end(), f.position);
    std::copy(x.rowDirection.begin(), x.rowDirection.end(), f.orientation);
    std::copy(x.columnDirection.begin(), x.columnDirection.end(), f.orientation + 3);
    return true;
}

// Finds the order of the slices from the positions of their files, and for a functional series
// also the order in which they were acquired. Only the first volume is probed; CheckVolumePosition
// later holds the other volumes to it. It must run before the images are read, as names and
// indices go through SourceSlice.
bool ProjectCreationJob::Run_::OrderSeriesSlices(bool anatomical)
{
    m_sliceOrder.clear();
    m_orderFromPositions = false;
    m_acquisition.clear();
    m_positionSpacing = 0.0;
    // A single slice has nothing to be ordered, and no note is made. The members were cleared
    // above, so nothing of an earlier order remains.
    if (s.slices < 2)
        return true;
    if (!GivesSlicePositions()) {
        AddGeometryNote("The slices were taken in the order of the files: " + s.sourceType +
                        " files give no slice positions to order them by, and no order in which they were acquired.");
        return true;
    }
    std::vector<SliceFileGeometry> files;
    for (int slice = 0; slice < s.slices; ++slice) {
        std::string name, error;
        const bool named = anatomical ? AnatomicalSourceName(m_naming, slice, s.Kind() == ProjectKind::VMR, name, error)
                                      : FunctionalSourceName(m_naming, slice, 0, name, error);
        if (!named)
            return Fail(error);
        SliceFileGeometry f;
        if (!ProbeSliceFile(FullPath(name), f))
            return false;
        files.push_back(std::move(f));
    }
    const SliceOrderResult order = OrderSlicesAlongNormal(files);
    // A series that can not be put in order ends the run, rather than falling back on the order of
    // the files.
    if (!order.error.empty())
        return Fail(order.error);
    m_sliceOrder = order.order;
    m_orderFromPositions = order.fromPositions;
    // The spacing is stored only when it comes from real positions. The value 0 tells
    // TakeGapOfPositions that there is nothing to derive a gap from.
    if (order.fromPositions)
        m_positionSpacing = order.spacing;
    else
        AddGeometryNote("The slices were taken in the order of the files: the files give no slice positions to "
                        "order them by.");
    AddGeometryNote(order.note);
    // Acquisition times are looked at along the order just found, since the acquisition order is
    // told for the slices of the project. The note says which of three cases holds: an order was
    // found, the times give a reason why not, or there are no times.
    if (!anatomical) {
        const SliceAcquisitionResult acquired = SliceAcquisitionOrder(files, m_sliceOrder);
        m_acquisition = acquired.acquisition;
        if (!m_acquisition.empty())
            AddGeometryNote("By their Acquisition Time the slices were acquired " +
                            SliceAcquisitionOrderText(m_acquisition) +
                            ": the slice position file records that order, and the slice scan time correction "
                            "takes no other.");
        else if (!acquired.note.empty())
            AddGeometryNote(acquired.note);
        else
            AddGeometryNote("The files give no Acquisition Time: the order in which the slices were acquired is not "
                            "known.");
    }
    return true;
}

// Makes sure that an image of a later volume lies where the same slice of volume 1 lies; without
// this, a series whose files change their order would mix slices in one time course. slice is the
// project's slice after ordering and j the volume counted from 0, so volume 1 must be read before
// the others of that slice.
bool ProjectCreationJob::Run_::CheckVolumePosition(int slice, int j, const std::string& path, bool hasPosition,
                                                   const double position[3])
{
    if (!m_orderFromPositions)
        return true;
    const std::size_t k = static_cast<std::size_t>(slice);
    // Volume 1 sets the reference. The list gets its full size at the first slice and is then
    // filled slice by slice.
    if (j == 0) {
        if (m_volumeOnePositions.size() < static_cast<std::size_t>(s.slices))
            m_volumeOnePositions.assign(static_cast<std::size_t>(s.slices), {0.0, 0.0, 0.0});
        std::copy(position, position + 3, m_volumeOnePositions[k].begin());
        return true;
    }
    if (k >= m_volumeOnePositions.size())
        return true;
    // The distance is taken in all three directions, so a shift within the plane counts as well.
    // With slices 4 mm apart a difference of 1.5 mm passes and one of 2 mm is refused.
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a)
        d2 += (position[a] - m_volumeOnePositions[k][static_cast<std::size_t>(a)]) *
              (position[a] - m_volumeOnePositions[k][static_cast<std::size_t>(a)]);
    // Half the distance of two slices: a file of another slice lies at least that far.
    if (hasPosition && std::sqrt(d2) < 0.5 * m_positionSpacing)
        return true;
    char b[96];
    std::snprintf(b, sizeof b, "%.3g mm", std::sqrt(d2));
    return Fail("ERROR: Volume " + std::to_string(j + 1) + " is not stored in the order of volume 1: its image of slice " +
                std::to_string(slice + 1) + ", the file > " + path + " <, " +
                (hasPosition ? std::string("lies ") + b + " from that slice of volume 1"
                             : std::string("gives no Image Position")) +
                ". The slices of every volume must lie where those of volume 1 lie; no project was made.");
}

// Joins the notes with two spaces. An empty note is ignored, so callers can pass on a text without
// testing it first.
void ProjectCreationJob::Run_::AddGeometryNote(const std::string& note)
{
    if (note.empty())
        return;
    r.geometryNotes += (r.geometryNotes.empty() ? "" : "  ") + note;
}

// Derives the gap from the measured distance of the slices and prefers it to the header's. It must
// run before WritePositions, which puts posSliceGap into the position file. Without a spacing or a
// thickness the gap stays as the headers gave it.
void ProjectCreationJob::Run_::TakeGapOfPositions()
{
    if (!(m_positionSpacing > 0.0) || !(g.posSliceThickness > 0.0))
        return;
    // Slices 5 mm apart and 4 mm thick leave a gap of 1 mm. Differences below 0.0001 mm are
    // rounding and become 0; slices that overlap give a negative gap.
    const double gap = std::fabs(m_positionSpacing - g.posSliceThickness) < 1e-4 ? 0.0
                                                                                  : m_positionSpacing - g.posSliceThickness;
    // A gap of -1 means that no header told one, so there is nothing to compare. Otherwise a
    // difference of more than 0.01 mm is worth a note, while the gap of the positions is taken in
    // both cases.
    const bool headerGap = g.sliceGap != -1.0f;
    if (headerGap && std::fabs(static_cast<double>(g.sliceGap) - gap) > 0.01) {
        char b[320];
        std::snprintf(b, sizeof b,
                      "The Spacing Between Slices of the files gives a gap of %.4g mm, their slice positions lie "
                      "%.4g mm apart: the project takes the gap of the positions, %.4g mm.",
                      static_cast<double>(g.sliceGap), m_positionSpacing, gap);
        AddGeometryNote(b);
    }
    g.sliceGap = static_cast<float>(gap);
    g.posSliceGap = gap;
}

bool ProjectCreationJob::Run_::VolumePlanesReversed() const
{
    // GE images of plane "L" run the other way, unless their positions ordered them.
    const std::string& type = s.sourceType;
    return (type == "ANALYZE" && s.adjustAxes) ||
           ((type == "GE_I" || type == "GE_MR") && g.gePlaneCode == 'L' && !m_orderFromPositions);
}

// Stages the slice position file and returns the translation to the caller. It also writes the gap
// that follows from the positions back into g. A file that can not be written is reported, but the
// project goes on without it and r.positionFile stays empty.
void ProjectCreationJob::Run_::WritePositions(bool vmr, int rows, int columns, double translation[3])
{
    SlicePositions p;
    p.vmr = vmr;
    p.slices = s.slices;
    // The file's first slice is the project's first: in a volume whose
    // planes run against the reading order, the last one read.
    const bool reversed = vmr && VolumePlanesReversed();
    std::copy(g.first, g.first + 3, reversed ? p.last : p.first);
    std::copy(g.last, g.last + 3, reversed ? p.first : p.last);
    std::copy(g.rowDir, g.rowDir + 3, p.rowDir);
    std::copy(g.colDir, g.colDir + 3, p.colDir);
    p.rows = rows;
    p.columns = columns;
    p.fovRows = g.fovRows;
    p.fovColumns = g.fovColumns;
    p.sliceThickness = g.posSliceThickness;
    p.sliceGap = g.posSliceGap;
    p.coordinateSystem = r.coordinateSystem;
    // Vision mosaics only: DICOM mosaics ("DICOM", "DCMPI") give their first
    // and last slice centre from the Image Position.
    p.siemensMosaic = !vmr && s.mosaic && (s.sourceType == "SIEMENS" || s.sourceType == "ORG");
    // The order is recorded with numbers from 1, while m_sliceOrder counts from 0. Without
    // positions the list stays empty.
    if (m_orderFromPositions)
        for (int k : m_sliceOrder)
            p.fileOrder.push_back(k + 1);
    p.acquisition = m_acquisition;
    // CreateFMR uses this value when the headers gave no gap, which is why it tests for an unknown
    // gap before it calls this function.
    g.posSliceGap = SlicePositionGap(p);
    SlicePositionTranslation(p, translation);
    const std::string name = vmr ? "untitled_VMR.pos" : "untitled_FMR.pos";
    const std::string staged = m_job.m_staging + name;
    if (!WriteRunFile(staged, FormatSlicePositionFile(p))) {
        GyMessageBox("ERROR: Unable to open file for saving slice position parameters!", MB_OK | MB_ICONERROR);
        return;
    }
    m_staged.emplace_back(staged, s.targetFolder + name);
    r.positionFile = s.targetFolder + name;
}

// The last step of a run: moves all the staged files to their final paths through the journal.
// After a failure the moves are rolled back and the lists in the result are emptied, so that it
// names no file that is not there. A success is not yet final, since Discard can still undo it
// until the job is committed.
bool ProjectCreationJob::Run_::PlaceStagedFiles()
{
    std::string error;
    if (!m_job.m_journal->MoveAll(m_staged, error)) {
        m_job.m_journal->Rollback();
        r.filesWritten.clear();
        r.positionFile.clear();
        return Fail("ERROR: The files of the new project could not be put into the target folder; nothing was "
                    "changed there.\n\n" +
                    error);
    }
    for (const auto& staged : m_staged)
        r.filesWritten.push_back(staged.second);
    m_staged.clear();
    return true;
}

// Enlarges the slice files to a square whose side is a power of 2 when one of the dimensions is
// not, with the image in the middle. rows and columns are changed to the new size for the caller.
// A matrix such as 64 x 128 stays as it is: both sides are powers of 2, and a square is not asked
// for.
bool ProjectCreationJob::Run_::CentreInPowerOfTwo(int& rows, int& columns)
{
    // Gives the next larger power of 2 and tells whether n is one already: 96 gives 128 and false,
    // 64 gives 128 and true, so next is for use after false only. The small additions allow for a
    // logarithm that comes out just beside a whole number.
    auto powerOfTwo = [](int n, int& next) {
        const double L = std::log2(static_cast<double>(n));
        const double f = std::floor(L + 0.00001);
        next = static_cast<int>(std::lround(std::pow(2.0, f + 1)));
        return std::fabs(L - f) <= 0.000001;
    };
    int nextRows = 0, nextColumns = 0;
    const bool rowsOk = powerOfTwo(rows, nextRows), columnsOk = powerOfTwo(columns, nextColumns);
    if (rowsOk && columnsOk)
        return true;
    // A side that is already a power of 2 counts with its own size, the other with the next power:
    // 64 x 96 becomes 128 x 128.
    const int side = std::max(rowsOk ? rows : nextRows, columnsOk ? columns : nextColumns);
    char text[512];
    std::snprintf(text, sizeof text,
                  "Original image dimensions (%i x %i) are not both power of 2.\nOriginal data will be centered in %i "
                  "x %i matrices.",
                  rows, columns, side, side);
    Info(text);
    // Going from 96 to 128 leaves 16 on each side. When the difference is odd, the extra row or
    // column falls at the end.
    const int rowOffset = (side - rows) / 2, columnOffset = (side - columns) / 2;
    const std::size_t volumes = static_cast<std::size_t>(s.volumes);
    // Both buffers hold the whole time course of one slice, all volumes at once, and are used
    // again for each slice file.
    std::vector<std::uint16_t> old(static_cast<std::size_t>(rows) * columns * volumes);
    std::vector<std::uint16_t> centred(static_cast<std::size_t>(side) * side * volumes);
    std::vector<std::uint16_t*> oldImages(volumes);
    std::vector<const std::uint16_t*> newImages(volumes);
    for (std::size_t j = 0; j < volumes; ++j) {
        oldImages[j] = old.data() + j * static_cast<std::size_t>(rows) * columns;
        newImages[j] = centred.data() + j * static_cast<std::size_t>(side) * side;
    }
    // Every slice file of the run is rewritten, in the staging folder: a file
    // that cannot be written fails the run, and nothing of it stays.
    for (const auto& [staged, final] : m_staged) {
        // The staged list can also hold other files, such as the text of the Siemens header, which
        // have no matrix to centre.
        if (fs::path(staged).extension() != ".stc")
            continue;
        STCError e = ReadSTCImages(staged, rows, columns, 0, volumes, oldImages.data(), true);
        // The border around the image is never copied to, so this is what makes it 0.
        std::fill(centred.begin(), centred.end(), 0);
        for (std::size_t j = 0; e == STCError::None && j < volumes; ++j)
            for (int i = 0; i < rows; ++i)
                std::copy_n(oldImages[j] + static_cast<std::size_t>(i) * columns, columns,
                            centred.data() + j * static_cast<std::size_t>(side) * side +
                                static_cast<std::size_t>(i + rowOffset) * side + columnOffset);
        if (e == STCError::None)
            e = WriteSTCFile(staged, side, side, volumes, newImages.data());
        if (e != STCError::None)
            return Fail("ERROR: The slice time course file > " + final + " < could not be centred (" +
                        STCErrorText(e) + "); no file of the project was kept.");
    }
    rows = columns = side;
    return true;
}

// Finds out whether the tiles of a mosaic run along the slice direction or against it. tileOf
// comes in as 0, 1, 2 and so on and is either left alone or reversed. Each of these orders is its
// own inverse, so the caller may read tileOf from slice to tile or from tile to slice; another
// kind of order would break that.
bool ProjectCreationJob::Run_::OrderMosaicTiles(bool dicom, std::vector<int>& tileOf)
{
    m_sliceOrder.clear();
    m_orderFromPositions = false;
    m_acquisition.clear();
    if (s.slices < 2)
        return true;
    const char* const unknown = "The slices were taken in the order of the tiles of the mosaic";
    // Without DICOM headers, or when the tiles are volumes, there is nothing to tell the
    // direction, and the order of the tiles stands.
    if (!dicom || s.continuousMode) {
        AddGeometryNote(std::string(unknown) + ": the files do not tell which way the tiles run" +
                        (dicom ? std::string() : " (a " + s.sourceType + " header gives where one slice lies)") +
                        ", nor the order in which they were acquired.");
        return true;
    }
    std::string name, error;
    if (!MosaicSourceName(m_naming, 0, 0, name, error))
        return Fail(error);
    const std::string path = FullPath(name);
    DicomFileBytes bytes;
    if (!bytes.Open(path))
        return Fail(bytes.OpenFailureMessage(path));
    DicomImageHeader header;
    DicomMessage message;
    DicomSeriesGeometry unused;
    if (!WalkDicomImageHeader(bytes.Data(), bytes.Size(), path, 0, 0, 0, unused, header, message))
        return Fail(message.text, message.type | MB_ICONERROR);
    // The protocol is searched for in the raw bytes of the whole file, not in an element that the
    // header walk has delivered.
    const SiemensSlicePositions protocol =
        ParseSiemensSlicePositions(std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
    double normal[3];
    SliceStackNormal(header.imageOrientation, header.imageOrientation + 3, normal);
    if (!header.hasImageOrientation || !protocol.Found() || (normal[0] == 0.0 && normal[1] == 0.0 && normal[2] == 0.0)) {
        AddGeometryNote(std::string(unknown) + ": > " + path +
                        " < gives no Image Orientation or no protocol slice positions to tell which way they run, "
                        "nor the order in which they were acquired.");
        return true;
    }
    // The protocol lists the slices in the order of the tiles.
    double along = 0.0;
    // Projects the way from the first to the last slice on the normal; only the sign matters. From
    // z = -40 to z = 60 with the normal (0, 0, 1) it is +100 and the tiles stay, with the normal
    // (0, 0, -1) it is -100 and they are reversed.
    for (int k = 0; k < 3; ++k)
        along += (protocol.last[static_cast<std::size_t>(k)] - protocol.first[static_cast<std::size_t>(k)]) * normal[k];
    m_orderFromPositions = true;
    if (along < 0.0) {
        std::reverse(tileOf.begin(), tileOf.end());
        AddGeometryNote("The tiles of the mosaic run against the slice direction (" + SliceDirectionText(normal) +
                        "): slice 1 is the last tile.");
    }
    // Records the order for the position file, which lists for each slice of the project the tile
    // it came from.
    m_sliceOrder.resize(tileOf.size());
    for (std::size_t k = 0; k < tileOf.size(); ++k)
        m_sliceOrder[static_cast<std::size_t>(tileOf[k])] = static_cast<int>(k);
    AddGeometryNote("The order in which the slices of the mosaic were acquired is not known from its files.");
    return true;
}

// Writes a functional series whose files hold many slices as tiles. All slice files are open at
// once, because a mosaic delivers one tile for each of them, and the tiles are collected in memory
// between writes. rows and columns return the size of a tile, and image ends up with the last tile
// of the series.
bool ProjectCreationJob::Run_::CreateFMRMosaic(int& rows, int& columns, ScannerImage& image)
{
    const std::string& type = s.sourceType;
    // Other types are refused with the message (multi-image types under the
    // alphanumeric scheme too: a choice in the dialog never ends the program).
    if (type != "SIEMENS" && type != "ORG" && type != "DCMPI" && type != "DICOM")
        return Fail("File type does not support imas-in-imas analysis", MB_OK);
    // Worked out again from m_sourceResX, which differs from the resolution in the settings for
    // DCMPI. Validate has made sure that neither divisor is 0.
    const int across = m_sourceResX / s.volsInImage / s.mosaicSliceResX;
    m_naming.tilesPerVolume = std::max(1, across * across);
    // A source of 256 columns with tiles of 64 has 4 x 4 = 16 places per volume; a request for 20
    // slices is refused here.
    if (across * across < s.slices)
        return Fail("ERROR: A mosaic of " + std::to_string(m_sourceResX) + " columns with " +
                    std::to_string(s.volsInImage) + " x " + std::to_string(s.volsInImage) +
                    " volumes holds " + std::to_string(across * across) + " slices of " +
                    std::to_string(s.mosaicSliceResX) + " columns per volume, fewer than the " +
                    std::to_string(s.slices) + " slices asked for.");
    rows = s.mosaicSliceResY;
    columns = s.mosaicSliceResX;
    m_dimX = columns;
    m_dimY = rows;

    // A slice file per slice, filled volume after volume: each mosaic file is
    // read once for all its tiles.
    std::vector<std::unique_ptr<ReplacingFileWriter>> writers;
    std::vector<std::pair<std::string, std::string>> files;
    for (int slice = 0; slice < s.slices; ++slice) {
        const std::string final = STCSliceFileName(s.targetFolder, s.stcPrefix, slice + 1);
        const std::string staged = STCSliceFileName(m_job.m_staging, s.stcPrefix, slice + 1);
        writers.push_back(std::make_unique<ReplacingFileWriter>());
        if (!writers.back()->Open(staged))
            return Fail("ERROR: Can not create the slice time course file > " + final + " <.");
        // The file begins with two 16-bit numbers, rows before columns, and the images follow
        // directly.
        if (!writers.back()->WriteU16(static_cast<std::uint16_t>(rows)) ||
            !writers.back()->WriteU16(static_cast<std::uint16_t>(columns)))
            return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
        files.emplace_back(staged, final);
    }
    // The tiles of a slice arrive one volume apart: each slice file collects
    // whole tiles in its own part of one block, copied there straight from
    // the mosaic, and writes them in one call when its part is full.
    const std::size_t tileValues = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    const std::size_t slices = static_cast<std::size_t>(s.slices);
    // How many tiles each slice file may collect. For 30 slices of 64 x 64 the limit is 256 KiB
    // per file, and with 8192 bytes per tile this makes 32 tiles. A tile larger than the limit
    // still gets room for one.
    const std::size_t tilesHeld =
        std::max<std::size_t>(1, std::min(kStagedWriteBuffer, kStagedWriteTotal / slices) / (2 * tileValues));
    LargeVector<std::uint16_t> held;
    try {
        held.resize(tilesHeld * tileValues * slices);  // every value is written before it is written out
    } catch (const std::bad_alloc&) {
        return Fail("ERROR: Insufficient memory for creating slice time courses!");
    }
    std::vector<std::size_t> count(slices, 0);
    // Writes what slice k has collected and starts its part anew. Swapping in place is allowed
    // because the part is filled again before it is used. With nothing collected no write is made,
    // so the last round can call it for each slice.
    auto writeHeld = [&](std::size_t k) {
        std::uint16_t* part = held.data() + k * tilesHeld * tileValues;
        const std::size_t values = count[k] * tileValues;
        count[k] = 0;
        if (HostIsBigEndian())
            SwapBytesInPlace(part, values, 2);
        if (values > 0 && !writers[k]->Write(part, 2 * values))
            return Fail("ERROR: Can not write the slice time course file > " + files[k].second + " <.");
        return true;
    };
    const bool dicom = type == "DICOM" || type == "DCMPI";
    DicomFileBytes bytes;
    std::string loaded;
    // Which way the tiles run: slice k of the project is tile tileOf[k].
    std::vector<int> tileOf(static_cast<std::size_t>(s.slices));
    std::iota(tileOf.begin(), tileOf.end(), 0);
    if (!OrderMosaicTiles(dicom, tileOf))
        return false;
    // Volumes run outside and slices inside, so all the tiles of one mosaic are taken while its
    // file is loaded.
    for (int j = 0; j < s.volumes; ++j) {
        // Stops at 99 while images are read; Run sets 100 once everything is in place.
        g_ComputingPercent = static_cast<int>((j + 1) * 99.0 / s.volumes);
        SetComputingStatusText("Creating project: volume " + std::to_string(j + 1) + " of " +
                               std::to_string(s.volumes));
        const long long v = static_cast<long long>(s.skipVolumes) + j;
        for (int slice = 0; slice < s.slices; ++slice) {
            // The geometry is asked for once, with the first tile of the first volume. In
            // continuous mode and in a first volume project it is not asked for at all. posValid
            // is cleared first so that it tells what this read has found.
            if (j == 0 && slice == 0 && !s.continuousMode && !s.firstVolumeProject) {
                g.posValid = 0;
                m_posSlot = 2;
            } else {
                m_posSlot = 0;
            }
            std::string name, error;
            if (!MosaicSourceName(m_naming, slice, j, name, error))
                return Fail(error);
            // A file is loaded when the name changes. The remembered walk through the header
            // belongs to the bytes of the file before, so it must be forgotten before they are
            // replaced.
            if (dicom && name != loaded) {
                m_mosaicWalk.Forget();
                if (!bytes.Open(FullPath(name)))
                    return Fail(bytes.OpenFailureMessage(FullPath(name)));
                loaded = name;
            }
            // Only the last tile's statistics are kept (the document's current image).
            const bool last = j == s.volumes - 1 && slice == s.slices - 1;
            // slice counts the tiles as they are read, k is the slice of the project they belong
            // to.
            const std::size_t k = static_cast<std::size_t>(tileOf[static_cast<std::size_t>(slice)]);
            // The place of the next tile in the part of slice k: with room for 32 tiles per slice,
            // slice 2 holding 5 tiles continues at tile 2 x 32 + 5 = 69 of the block.
            std::uint16_t* into = held.data() + (k * tilesHeld + count[k]) * tileValues;
            if (!ReadMosaicTile(name, bytes.Data(), bytes.Size(), slice, v, last, image, into))
                return false;
            // Must come before the write below, which may swap the bytes of the part in place and
            // gives it free for new tiles.
            if (j == 0)
                KeepFirstVolumeImage(static_cast<int>(k), into, rows, columns);
            if (++count[k] == tilesHeld && !writeHeld(k))
                return false;
        }
    }
    // The first and the last slice centre are those of the project's slices.
    if (m_orderFromPositions && tileOf.front() != 0)
        for (int a = 0; a < 3; ++a)
            std::swap(g.first[a], g.last[a]);
    // Parts that were not full are written before the file is closed. A file joins m_staged only
    // after its commit, so the list holds complete files.
    for (std::size_t k = 0; k < writers.size(); ++k) {
        if (!writeHeld(k))
            return false;
        // The staged name needs no flush of its folder: the file is published
        // by its move into the target folder, which the change's commit flushes.
        if (!writers[k]->Commit(false))
            return Fail("ERROR: Can not write the slice time course file > " + files[k].second + " <.");
        m_staged.push_back(files[k]);
    }
    return true;
}

// Keeps a copy of one slice of volume 1 with its statistics, for the grey picture made at the end.
// index is the slice of the project; an index without a place in m_firstVolume is ignored.
void ProjectCreationJob::Run_::KeepFirstVolumeImage(int index, const std::uint16_t* pixels, int rows, int columns)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_firstVolume.size() || !pixels || rows <= 0 || columns <= 0)
        return;
    FirstVolumeImage& f = m_firstVolume[static_cast<std::size_t>(index)];
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    // A copy is needed because the callers use the same buffer again for the images that follow.
    f.pixels.assign(pixels, pixels + values);
    f.statistics = ComputeSTCImageStatistics(f.pixels.data(), rows, columns, s.firstVolumeStatistics);
    f.kept = true;
}

// Turns the kept first volume into grey indices. It is all or nothing: if one slice was not kept,
// firstVolumeGrey stays empty. All slices share one window, so their brightness can be compared.
void ProjectCreationJob::Run_::MakeFirstVolumeGrey()
{
    r.firstVolumeGrey.clear();
    if (m_firstVolume.empty())
        return;
    for (const FirstVolumeImage& f : m_firstVolume)
        if (!f.kept)
            return;
    // The window over the slices, as the document makes it from the slice
    // files; each grey index is looked up in a table of the values between
    // the smallest and the largest of the first volume.
    STCProjectWindow window(s.funcDevScale);
    int lowest = 65535, highest = 0;
    for (const FirstVolumeImage& f : m_firstVolume) {
        window.Add(f.statistics.mean, f.statistics.sd);
        lowest = std::min<int>(lowest, f.statistics.minimum);
        highest = std::max<int>(highest, f.statistics.maximum);
    }
    if (highest < lowest)
        return;
    const STCGreyWindow w = window.Window();
    // One entry for each value that occurs between the extremes: from 100 to 1100 there are 1001
    // entries, and a pixel of 350 uses entry 250. The extremes must therefore be those of the kept
    // pixels themselves, or the lookup would leave the table.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(highest - lowest) + 1);
    for (int v = lowest; v <= highest; ++v)
        table[static_cast<std::size_t>(v - lowest)] = STCGreyIndex(static_cast<std::uint16_t>(v), w.low, w.high);
    r.firstVolumeGrey.resize(m_firstVolume.size());
    for (std::size_t k = 0; k < m_firstVolume.size(); ++k) {
        const std::vector<std::uint16_t>& pixels = m_firstVolume[k].pixels;
        std::vector<std::uint8_t>& grey = r.firstVolumeGrey[k];
        grey.resize(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            grey[i] = table[static_cast<std::size_t>(pixels[i] - lowest)];
    }
}

// Makes the slice time course files of a functional project and fills in its result. The files are
// built in the staging folder, centred if needed, joined by the position file and moved last. A
// return of false at any point leaves the cleaning up to Run.
bool ProjectCreationJob::Run_::CreateFMR()
{
    r.kind = ProjectKind::FMR;
    r.coordinateSystem = s.sourceType == "SIEMENS" ? 2 : 1;
    m_dimX = s.sourceResX;
    m_dimY = s.sourceResY;
    // DCMPI mosaics are taken as 256 columns wide, whatever resolution the settings give.
    m_sourceResX = s.sourceType == "DCMPI" ? 256 : s.sourceResX;

    int rows = 0, columns = 0;  // the size of the series (its first image)
    ScannerImage image;
    m_firstVolume = std::vector<FirstVolumeImage>(static_cast<std::size_t>(std::clamp(s.slices, 0, 256)));
    if (s.mosaic) {
        if (!CreateFMRMosaic(rows, columns, image))
            return false;
    } else {
        // 32-bit user formats: one scale for the whole series.
        if (IsRaw32BitUserFormat() && !m_uff.bTimeRunsFastest) {
            // The list names exactly the images that the loops below will read, skipped volumes
            // left out, so the common maximum does not depend on data that the project never
            // holds.
            std::vector<std::pair<std::string, long long>> images;
            for (int slice = 0; slice < s.slices; ++slice)
                for (int j = 0; j < s.volumes; ++j) {
                    std::string name, error;
                    if (!FunctionalSourceName(m_naming, slice, j, name, error))
                        return Fail(error);
                    images.emplace_back(name, UserImageIndex(slice, static_cast<long long>(s.skipVolumes) + j, -1));
                }
            if (!SeriesRawMaximum(images, UserRawLayout()))
                return false;
        }
        // Reads the headers of the first volume. It has to come before the loop, which asks
        // SourceSlice for the file of each slice and compares the later volumes with the first.
        if (!OrderSeriesSlices(false))
            return false;
        for (int slice = 0; slice < s.slices; ++slice) {
            g_ComputingPercent = static_cast<int>((slice + 1) * 99.0 / s.slices);
            SetComputingStatusText("Creating project: slice " + std::to_string(slice + 1) + " of " +
                                   std::to_string(s.slices));
            // With adjusted axes an ANALYZE series is numbered from the other end: of 30 slices
            // the first one read becomes file 30.
            const int number = s.sourceType == "ANALYZE" && s.adjustAxes ? s.slices - slice : slice + 1;
            const std::string final = STCSliceFileName(s.targetFolder, s.stcPrefix, number);
            const std::string staged = STCSliceFileName(m_job.m_staging, s.stcPrefix, number);
            ReplacingFileWriter writer;
            // Small images are collected into larger writes; an image of
            // 64 KiB or more goes to the file in one call of its own,
            // straight from the image.
            const long long imageBytes = 2LL * std::max(0, s.sourceResX) * std::max(0, s.sourceResY);
            // An image of 128 x 128 has 32768 bytes and is buffered; one of 192 x 192 has 73728
            // and is written directly.
            writer.SetBufferSize(imageBytes >= 65536 ? 0 : kSingleWriteBuffer);
            if (!writer.Open(staged))
                return Fail("ERROR: Can not create the slice time course file > " + final + " <.");
            for (int j = 0; j < s.volumes; ++j) {
                // Marks the two images whose geometry counts: the first volume of the first and of
                // the last slice. With a single slice the first test wins, so slot 2 is not used
                // then.
                if (j == 0 && slice == 0) {
                    g.posValid = 0;
                    m_posSlot = 1;
                } else if (j == 0 && slice == s.slices - 1) {
                    m_posSlot = 2;
                } else {
                    m_posSlot = 0;
                }
                std::string name, error;
                // The loop counts the slices of the project, SourceSlice gives the place of that
                // slice in the source. The name and the index inside the file must both use it, or
                // they would mean different slices.
                if (!FunctionalSourceName(m_naming, SourceSlice(slice), j, name, error))
                    return Fail(error);
                // Only the last image's statistics are kept (the document's current image).
                m_wantStatistics = slice == s.slices - 1 && j == s.volumes - 1;
                const bool read =
                    ReadImage(name, SourceSlice(slice), static_cast<long long>(s.skipVolumes) + j, -1, image);
                // Switched on again before the result is looked at, so that a failed read does not
                // leave it off.
                m_wantStatistics = true;
                if (!read)
                    return false;
                // GE files are left out although they can be ordered by position: ReadRaw does not
                // set m_imageHasPosition, so the comparison would refuse their second volume.
                if ((ReadsDicomFiles() || s.sourceType == "SIEMENS") &&
                    !CheckVolumePosition(slice, j, FullPath(name), m_imageHasPosition, m_imagePosition))
                    return false;
                // The first image read fixes the size for the whole series, and all later ones
                // must match it, since the file states rows and columns once for all its volumes.
                // The limit of 65535 is that of the 16-bit numbers in the file.
                if (rows == 0) {
                    rows = image.rows;
                    columns = image.columns;
                    if (rows > 65535 || columns > 65535)
                        return Fail("ERROR: The images of > " + FullPath(name) + " < are too large for a slice file.");
                } else if (image.rows != rows || image.columns != columns) {
                    return Fail("ERROR: The image of > " + FullPath(name) + " < has " + std::to_string(image.rows) +
                                " x " + std::to_string(image.columns) + " pixels; the series started with " +
                                std::to_string(rows) + " x " + std::to_string(columns) + ".");
                }
                // Written with the first volume and not when the file is opened, because the size
                // is not known before an image has been read.
                if (j == 0 && (!writer.WriteU16(static_cast<std::uint16_t>(rows)) ||
                               !writer.WriteU16(static_cast<std::uint16_t>(columns))))
                    return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
                if (!WriteStagedImage(writer, image.pixels))
                    return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
                // Kept under the number of the slice file, not in the order of reading, so that a
                // reversed ANALYZE series also matches its files.
                if (j == 0 && image.pixels.size() == static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))
                    KeepFirstVolumeImage(number - 1, image.pixels.data(), rows, columns);
            }
            if (!writer.Commit())
                return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
            m_staged.emplace_back(staged, final);
        }
    }
    m_posSlot = 0;
    if (rows < 1 || columns < 1)
        return Fail("ERROR: No image was read for the project.");
    // The size as read is remembered because the next call changes rows and columns; the field of
    // view and the test for the grey picture need both.
    const int sourceRows = rows, sourceColumns = columns;
    if (!CentreInPowerOfTwo(rows, columns))
        return false;
    FieldOfViewOfCentredMatrix(sourceRows, sourceColumns, rows, columns);
    // A centred matrix is not what was kept: the document reads it back.
    if (rows == sourceRows && columns == sourceColumns)
        MakeFirstVolumeGrey();
    m_firstVolume.clear();
    r.dimX = columns;
    r.dimY = rows;
    // The last image keeps the size it was read with, even when dimX and dimY now give the centred
    // matrix.
    r.lastImage = std::move(image);

    TakeGapOfPositions();
    if (g.posValid && !s.firstVolumeProject) {
        double translation[3];
        // Must be settled before WritePositions, which replaces posSliceGap by the gap it finds
        // from the positions.
        const bool gapUnknown = g.sliceGap == -1.0f && g.posSliceGap < 0.0;
        WritePositions(false, r.dimY, r.dimX, translation);
        // Headers without Spacing Between Slices: the run takes the gap that
        // the slice positions show, as the position file does.
        if (gapUnknown && g.sliceThickness > 0.0f && std::isfinite(g.posSliceGap))
            g.sliceGap = std::fabs(g.posSliceGap) < 1e-4 ? 0.0f : static_cast<float>(g.posSliceGap);
    }

    // Voxel sizes: an ANALYZE series takes the header's; -1 means not known.
    float x = g.inplaneResolutionX, y = g.inplaneResolutionY, t = g.sliceThickness, gap = g.sliceGap;
    // ANALYZE pairs are not read for slice positions, so the sizes come from the settings, and the
    // gap is taken as 0.
    if (s.sourceType == "ANALYZE") {
        x = s.probeVoxelSizeX;
        y = s.probeVoxelSizeY;
        t = s.probeVoxelSizeZ;
        gap = 0.0f;
    }
    // The resolution counts as verified only if all four values are known. The replacements below
    // fill in for a -1 alone: 3 mm in the plane, 5 mm thickness and no gap.
    r.voxelResolutionVerified = x >= 0.0f && y >= 0.0f && t >= 0.0f && gap >= 0.0f ? 1 : 0;
    r.inplaneResolutionX = x == -1.0f ? 3.0f : x;
    r.inplaneResolutionY = y == -1.0f ? 3.0f : y;
    r.sliceThickness = t == -1.0f ? 5.0f : t;
    r.sliceGap = gap == -1.0f ? 0.0f : gap;
    r.slices = s.slices;
    r.volumes = s.volumes;
    // Nothing may be staged after this point, as the list is moved and emptied here.
    return PlaceStagedFiles();
}

// Runs the preparations in the order in which they need each other: the settings are checked
// before a folder is made, the user format is loaded before the naming that uses it, and the
// naming exists before PrepareAnalyze asks for the first file.
bool ProjectCreationJob::Run_::Go()
{
    r = CreateProjectResult{};
    // -1 stands for a value that no header has told, which 0 could not do since a gap of 0 is a
    // real one. The later tests for unknown values compare with exactly -1.
    g.inplaneResolutionX = g.inplaneResolutionY = g.sliceThickness = g.sliceGap = -1.0f;
    g.posSliceGap = -1.0;
    std::string error;
    if (!s.Validate(error))
        return Fail(error);
    if (!m_job.MakeStaging())
        return Fail("ERROR: The target folder > " + s.targetFolder + " < does not exist or can not take new files.");
    if (!LoadUserFormat() || !PrepareList() || !PrepareAnalyze())
        return false;
    switch (s.Kind()) {
    case ProjectKind::AMR: return CreateAMR();
    case ProjectKind::FMR: return CreateFMR();
    case ProjectKind::VMR: return CreateVMR();
    default: return false;
    }
}

// ---- The job -----------------------------------------------------------------------

ProjectCreationJob::ProjectCreationJob(CreateProjectSettings settings)
    : m_settings(std::move(settings)), m_journal(std::make_unique<FileMoveJournal>(m_settings.targetFolder))
{
    // Paths in the target folder are made by adding a file name directly, so the folder must end
    // with a slash.
    if (!m_settings.targetFolder.empty() && m_settings.targetFolder.back() != '/')
        m_settings.targetFolder += '/';
}

// A job that is dropped without Commit or Discard takes its changes back, also after a successful
// Run.
ProjectCreationJob::~ProjectCreationJob()
{
    if (!m_finished)
        Discard();
}

// Makes the work folder inside the target folder. The new folder is thus on the same file system,
// and its files can be put in place by renaming instead of copying.
bool ProjectCreationJob::MakeStaging()
{
    std::error_code ec;
    if (!fs::is_directory(m_settings.targetFolder, ec))
        return false;
    // create_directory returns false without an error when the folder is already there; then
    // another name is asked for, at most 100 times. Any other error, such as missing rights, ends
    // the attempt at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = m_settings.targetFolder + WorkFolderName("creating") + "/";
        if (fs::create_directory(folder, ec)) {
            m_staging = folder;
            return true;
        }
        if (ec && ec != std::errc::file_exists)
            return false;
    }
    return false;
}

// Can be called more than once: the path is cleared, and an empty path returns at once. This also
// keeps remove_all from being called without a folder.
void ProjectCreationJob::RemoveStaging()
{
    if (m_staging.empty())
        return;
    std::error_code ec;
    fs::remove_all(m_staging, ec);
    m_staging.clear();
}

// Carries out the creation and leaves the job open after a success, so that the caller can add
// files of its own with TrackNewFile before it calls Commit. A failure is discarded here already.
bool ProjectCreationJob::Run()
{
    m_finished = false;
    Run_ run(*this);
    const bool ok = run.Go();
    m_succeeded = ok;
    if (!ok) {
        Discard();
    }
    g_ComputingPercent = ok ? 100 : 0;
    return ok;
}

// To be called before the caller writes path. A file that is already there is moved into the
// staging folder through the journal, so that a rollback can bring it back; called after the
// writing, it would move the new file away instead.
void ProjectCreationJob::TrackNewFile(const std::string& path)
{
    if (FileExistsPath(path) && !m_staging.empty()) {
        std::string error;
        m_journal->Move(path, m_staging + ".replaced-" + fs::path(path).filename().string(), error);
    }
    m_journal->Created(path);
}

// Makes the moves final and only then removes the staging folder, which may hold the files that
// were replaced. The job is finished in either case, so the destructor does nothing more;
// m_succeeded is cleared if the journal could not commit.
bool ProjectCreationJob::Commit()
{
    const bool committed = m_journal->Commit();
    if (!committed)
        m_succeeded = false;
    RemoveStaging();
    m_finished = true;
    return committed;
}

// The rollback must come before the staging folder is removed, since replaced files wait there to
// be moved back.
void ProjectCreationJob::Discard()
{
    m_succeeded = false;
    m_journal->Rollback();
    RemoveStaging();
    m_finished = true;
}

// Collects what the report says about rescaling and clipped values. Files are told apart by path.
// An image read whole a second time is skipped so that its clipped values are not added twice; the
// tiles of a mosaic pass wholeImage as false and add up.
void ProjectCreationJob::Run_::NoteDicomValues(const DicomValueReport& values, const std::string& path,
                                               bool wholeImage)
{
    const bool firstRead = m_valuesNoted.insert(path).second;
    if (!firstRead && wholeImage)
        return;  // the same image read again (the reference image of a volume)
    // The counter goes up for each new rescaled file, but only the first one leaves its name,
    // slope and intercept. The count sits last in the condition, so files that are not rescaled do
    // not raise it.
    if (firstRead && values.Rescaled() && r.rescaledFiles++ == 0) {
        r.rescaleFile = path;
        r.rescaleSlope = values.dRescaleSlope;
        r.rescaleIntercept = values.dRescaleIntercept;
    }
    // Files of one series on different scales are named (the first two).
    if (firstRead && m_valuesNoted.size() > 1 && r.rescaleOtherFile.empty() &&
        (values.dRescaleSlope != m_firstRescale[0] || values.dRescaleIntercept != m_firstRescale[1])) {
        // The comparison is with the first file read, so a series with slopes 1, 1 and 2 names the
        // third file. Later deviations do not replace it.
        r.rescaleOtherFile = path;
        r.rescaleOtherSlope = values.dRescaleSlope;
        r.rescaleOtherIntercept = values.dRescaleIntercept;
    }
    // The first file sets the scale for the comparison, whether it is rescaled or not.
    if (firstRead && m_valuesNoted.size() == 1) {
        m_firstRescale[0] = values.dRescaleSlope;
        m_firstRescale[1] = values.dRescaleIntercept;
    }
    // The values are added with each tile, while the set lets the file count rise once per file.
    if (values.nClipped > 0) {
        r.clippedValues += values.nClipped;
        if (m_clippedNoted.insert(path).second)
            ++r.clippedFiles;
    }
}

// Puts the findings about the values into one line of sentences, separated by two spaces, behind
// the notes on the geometry. A series without anything to report gives an empty text.
std::string CreationValuesText(const CreateProjectResult& r)
{
    std::string text = r.geometryNotes;
    char b[512];
    if (r.rawSeriesRead) {
        const RawSeriesValues& v = r.rawSeries;
        const char* kind = v.floats ? "32-bit float" : "32-bit integer";
        // Example for a scaled series: a largest value of 131070 becomes 65535, so each value is
        // held times 0.5. A series that is kept gets a sentence only when it lost fractions by
        // rounding.
        if (!v.Kept()) {
            if (!text.empty())
                text += "  ";
            std::snprintf(b, sizeof b,
                          "The %s values of the series were scaled by %.6g so that the largest, %.9g, became "
                          "65535: the project holds each value x %.6g.",
                          kind, v.Scale(), v.maximum, v.Scale());
            text += b;
        } else if (v.floats && !v.wholeNumbers) {
            if (!text.empty())
                text += "  ";
            std::snprintf(b, sizeof b, "The %s values of the series were kept, rounded to whole numbers.", kind);
            text += b;
        }
        if (v.negatives > 0) {
            if (!text.empty())
                text += "  ";
            std::snprintf(b, sizeof b, "%lld negative %s values were read as 0.", v.negatives, kind);
            text += b;
        }
    }
    if (r.clippedValues > 0) {
        if (!text.empty())
            text += "  ";
        std::snprintf(b, sizeof b, "%lld negative values of %d signed DICOM file%s were read as 0.",
                      static_cast<long long>(r.clippedValues), r.clippedFiles, r.clippedFiles == 1 ? "" : "s");
        text += b;
    }
    if (r.rescaledFiles > 0) {
        if (!text.empty())
            text += "  ";
        std::snprintf(b, sizeof b, "Rescale Slope %g, Intercept %g of %s", r.rescaleSlope, r.rescaleIntercept,
                      fs::path(r.rescaleFile).filename().string().c_str());
        text += b;
        // The named file is one of those counted, so 12 rescaled files read as the name and 11
        // more files.
        if (r.rescaledFiles > 1)
            text += " (and " + std::to_string(r.rescaledFiles - 1) + " more files)";
        text += " not applied: the project holds the stored values.";
    }
    if (!r.rescaleOtherFile.empty()) {
        if (!text.empty())
            text += "  ";
        std::snprintf(b, sizeof b,
                      "WARNING: the files of the series are on different scales: %s has Rescale Slope %g, Intercept "
                      "%g, where the first file read has others; their stored values do not compare.",
                      fs::path(r.rescaleOtherFile).filename().string().c_str(), r.rescaleOtherSlope,
                      r.rescaleOtherIntercept);
        text += b;
    }
    return text;
}

// Sets tr and interSliceTime, both in milliseconds, and returns the sentence that explains them.
// The slices are spread evenly over the repetition time: 2000 ms over 25 slices gives 80 ms.
std::string CreationTimingText(const CreationGeometry& g, int slices, float& tr, float& interSliceTime)
{
    char b[160];
    if (g.repetitionTime > 0.0 && slices > 0) {
        tr = static_cast<float>(g.repetitionTime);
        interSliceTime = tr / static_cast<float>(slices);
        std::snprintf(b, sizeof b, "TR %g ms, inter-slice time %g ms (TR / %d slices); the TR taken from ", double(tr),
                      double(interSliceTime), slices);
        return b + g.repetitionTimeSource + ".";
    }
    // These defaults do not depend on the number of slices: the inter-slice time is 100 ms even
    // where it does not equal TR / slices.
    tr = 3000.0f;
    interSliceTime = 100.0f;
    return "TR 3000 ms, inter-slice time 100 ms: the defaults, since the source files give no repetition time (File > "
           "Edit FMR infos... sets them).";
}

// Deletes the source files that were read, but only those that still match the stamp taken at
// reading. sources and stamps belong together by index. Failures do not stop the loop; they are
// counted and told in at most two boxes at the end, each naming the first file concerned.
void DeleteSourcesRead(const std::vector<std::string>& sources, const std::vector<FileStamp>& stamps)
{
    int failed = 0, kept = 0;
    std::string first, firstKept;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& path = sources[i];
        std::string keptAs;
        const RemoveIfStillOutcome removed =
            RemoveFileIfStill(path, i < stamps.size() ? stamps[i] : FileStamp(), &keptAs);
        // The counter is raised only when the outcome matches, since the comparison before it is
        // evaluated first; the test for 0 then picks out the first such file. If the file now has
        // another name, the message tells it.
        if (removed == RemoveIfStillOutcome::NotIt && kept++ == 0)
            firstKept = keptAs.empty() ? path : path + " (now " + keptAs + ")";
        if (removed == RemoveIfStillOutcome::Failed && failed++ == 0)
            first = path;
    }
    if (failed > 0)
        GyMessageBox("WARNING: " + std::to_string(failed) + " source file(s) could not be deleted after reading, "
                                                           "the first being > " +
                         first + " <.",
                     MB_OK | MB_ICONWARNING);
    if (kept > 0)
        GyMessageBox("WARNING: " + std::to_string(kept) +
                         " source file(s) changed or were replaced after they were read and were not deleted, "
                         "the first being > " + firstKept + " <.",
                     MB_OK | MB_ICONWARNING);
}
