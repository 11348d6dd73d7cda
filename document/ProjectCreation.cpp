/*
 * Builds a functional project's slice time course files from scanner images and reports their
 * sizes, voxel resolution and the files read and written. ProjectCreationJob::Run makes a Run_,
 * whose Go checks the settings, makes a staging folder, settles the source names and reads the
 * images slice by slice into staged files. These move to the target folder through the job's
 * journal once the last slice is complete. The caller then ends the job with Commit or undoes it
 * with Discard, which the destructor also calls for a job left open.
 */
#include "document/ProjectCreation.h"

#include "app/core/ComputingStatus.h"
#include "document/ForeignFormat.h"
#include "document/SafeFile.h"
#include "document/SingleImageFile.h"
#include "document/SlicePositionFile.h"
#include "document/STCFile.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

// ---- Settings ---------------------------------------------------------------------

ProjectKind CreateProjectSettings::Kind() const
{
    // The order decides when several flags are set: AMR wins over FMR, and FMR over VMR.
    if (createAMR)
        return ProjectKind::AMR;
    if (createFMR)
        return ProjectKind::FMR;
    if (createVMR)
        return ProjectKind::VMR;
    return ProjectKind::None;
}

bool CreateProjectSettings::IsUserType() const
{
    // A type not listed here needs a USER format description; LoadUserFormat stops the run when it
    // finds none.
    return sourceType != "DICOM" && sourceType != "SIEMENS" && sourceType != "ANALYZE" && sourceType != "GE_I" &&
           sourceType != "GE_MR" && sourceType != "BMP256";
}

bool CreateProjectSettings::Validate(std::string& error) const
{
    struct Range {
        const char* name;
        long long value, low, high;
    };
    // Volumes count only for a functional project and mosaic sizes only with mosaic on. Otherwise
    // the table holds 1, which passes, so a leftover value in an unused field does not block the
    // run.
    const bool fmr = Kind() == ProjectKind::FMR;
    const Range ranges[] = {
        {"NrOfSlices", slices, 1, 256},
        {"NrOfVolumes", fmr ? volumes : 1, 1, 1000000},
        {"SkipNVols", skipVolumes, 0, 1000000},
        {"NrOfFirstFile", firstFile, 0, 1000000000},
        {"NrOfFirstVol", firstVolume, 0, 1000000000},
        {"X resolution", sourceResX, 0, 16384},
        {"Y resolution", sourceResY, 0, 16384},
        {"Slice X res.", mosaic ? mosaicSliceResX : 1, 1, 4096},
        {"Slice Y res.", mosaic ? mosaicSliceResY : 1, 1, 4096},
        {"digits of the image number", fileDigits, 0, 12},
        {"digits of the volume number", volumeDigits, 0, 12},
    };
    for (const Range& r : ranges)
        if (r.value < r.low || r.value > r.high) {
            error = "ERROR: The value " + std::to_string(r.value) + " of \"" + r.name + "\" can not be used (" +
                    std::to_string(r.low) + " to " + std::to_string(r.high) + ").";
            return false;
        }
    // Both numbers can be in range and their product still too large: 400000 volumes of 256 slices
    // are 102400000 images, over the limit of 100000000. The cast makes the product 64 bits wide
    // before it is compared.
    if (static_cast<long long>(volumes) * slices > 100000000LL) {
        error = "ERROR: " + std::to_string(volumes) + " volumes of " + std::to_string(slices) +
                " slices are more images than a project can hold.";
        return false;
    }
    if (targetFolder.empty()) {
        error = "ERROR: No target directory specified.";
        return false;
    }
    return true;
}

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
    // Without a format description the two user fields keep the defaults of SourceNaming.
    if (uff) {
        n.userMultiImage = uff->bMultiImageFile != 0;
        n.userSingleFuncType = uff->nSingleFuncType;
    }
    n.continuousMode = s.continuousMode;
    // At least 1, like the divisors below, so a setting of 0 cannot cause a division by zero.
    n.volsInImage = std::max(1, s.volsInImage);
    if (s.mosaic && s.mosaicSliceResX > 0) {
        // Tiles are counted along X and the mosaic is taken as square: 384 columns, one volume per
        // image and slices 64 wide give 6 across, so 36 tiles. An image narrower than one slice
        // gives 0 across and is counted as one tile.
        const int across = s.sourceResX / std::max(1, s.volsInImage) / s.mosaicSliceResX;
        n.tilesPerVolume = std::max(1, across * across);
    }
    return n;
}

// ---- The largest value of 32-bit images --------------------------------------------

namespace {

// T must be a 4-byte type, since offsets and lengths below count 4 bytes per pixel. Each image is
// read whole into one buffer that is used again for the next.
template <class T>
bool MaxOfRawImages(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                    std::uint64_t subHeader, bool swap, T& maximum)
{
    RandomAccessFile file;
    if (!file.Open(path)) {
        GyMessageBox("ERROR: File >  " + path + "  < not found !", MB_OK | MB_ICONERROR);
        return false;
    }
    if (rows < 1 || columns < 1 || count < 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<T> values(n);
    // The search starts at 0, so an image with only negative values gives 0. That leaves -1 free
    // for the two callers to report a failure.
    maximum = T(0);
    for (int k = 0; k < count; ++k) {
        // A sub-header stands before each image, so image k has k + 1 of them in front of its
        // pixels. With a header of 100, sub-headers of 10 and 4 pixels per image, image 1 starts
        // at 100 + 20 + 16 = 136.
        const std::uint64_t at = header + (static_cast<std::uint64_t>(k) + 1) * subHeader +
                                 static_cast<std::uint64_t>(k) * n * 4;
        // swap says the file is big-endian. Bytes are turned round only when file and host differ:
        // a big-endian file on a little-endian host, or the reverse.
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

double GetMaxFloatValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                        std::uint64_t subHeader, bool swap)
{
    float maximum = 0.0f;
    if (!MaxOfRawImages<float>(path, count, rows, columns, header, subHeader, swap, maximum))
        return -1.0;
    return maximum;
}

long long GetMaxIntValue(const std::string& path, int count, int rows, int columns, std::uint64_t header,
                         std::uint64_t subHeader, bool swap)
{
    // Values are read as unsigned 32-bit numbers. The wider return type holds the largest of them,
    // 4294967295, and still has room for -1 as the failure value.
    std::uint32_t maximum = 0;
    if (!MaxOfRawImages<std::uint32_t>(path, count, rows, columns, header, subHeader, swap, maximum))
        return -1;
    return maximum;
}

// ---- The run -----------------------------------------------------------------------

class ProjectCreationJob::Run_ {
public:
    // s and r refer to the job's own settings and result, so the job must outlive this object and
    // what is stored in r is at once visible in the job.
    explicit Run_(ProjectCreationJob& job) : m_job(job), s(job.m_settings), r(job.result) {}

    bool Go();

private:
    // Shows the message (when there is one) and fails.
    static bool Fail(const std::string& text, unsigned type = MB_OK | MB_ICONERROR)
    {
        if (!text.empty())
            GyMessageBox(text, type);
        return false;
    }

    bool LoadUserFormat();
    bool PrepareList();
    std::string FullPath(const std::string& name) const;
    void NoteSourceRead(const std::string& path);

    // Reads the image of a source file into image. slice: from 0; v: volume
    // index (skipped volumes counted); anatomicalIndex: the slice i of an
    // anatomical project (-1 for a functional one).
    bool ReadImage(const std::string& name, int slice, long long v, int anatomicalIndex, ScannerImage& image);
    bool ReadRaw(const std::string& path, int rows, int columns, std::uint64_t header, std::uint64_t subHeader,
                 int pixelCode, bool swap, long long index, int timePoints, ScannerImage& image);
    void TakeGeometry(const ScannerSliceGeometry& g, bool planeCode);

    bool CreateFMR();
    bool CreateAMR();
    bool CreateVMR();
    bool WriteStagedImage(ReplacingFileWriter& writer, const std::vector<std::uint16_t>& pixels);
    bool PlaceStagedFiles();
    void WritePositions(bool vmr, int rows, int columns);

    ProjectCreationJob& m_job;
    const CreateProjectSettings& s;
    CreateProjectResult& r;

    SourceNaming m_naming;
    UserFileFormat m_uff;
    bool m_haveUff = false;
    // Refers into r, so r has to be declared before it. Go resets r by assignment, which keeps the
    // object in place and this reference valid.
    CreationGeometry& g = r.geometry;
    // Which position the image being read supplies: 1 for the first slice, 2 for the last slice, 0
    // for neither. CreateFMR sets it before each read, and the readers take geometry according to
    // it.
    int m_posSlot = 0;
    int m_dimX = 0, m_dimY = 0;          // the raw reader's sizes (X and Y resolution)
    bool m_rawMaxPerImage = true;
    // The largest raw values last reported by the reader for pixel codes 3 and 4. ReadRaw passes
    // them in with the next image and updates them afterwards.
    std::uint32_t m_rawMaxInt = 0;
    float m_rawMaxFloat = 0.0f;
    // Paths already listed in r.sourcesRead. The set finds repeats, while the vector keeps the
    // order of first reading.
    std::set<std::string> m_read;
    // Staged files: staging name -> final name.
    std::vector<std::pair<std::string, std::string>> m_staged;
};

std::string ProjectCreationJob::Run_::FullPath(const std::string& name) const
{
    // An absolute name is used as it is. Others are put behind the source folder, and an empty
    // folder leaves them relative to the working directory.
    if (!name.empty() && name[0] == '/')
        return name;
    std::string folder = s.sourceFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

void ProjectCreationJob::Run_::NoteSourceRead(const std::string& path)
{
    // A file holding many images is read again for each one but is listed once.
    if (m_read.insert(path).second)
        r.sourcesRead.push_back(path);
}

bool ProjectCreationJob::Run_::LoadUserFormat()
{
    if (!s.IsUserType())
        return true;
    const std::string path = FindUserFileFormat(s.sourceType);
    std::string error;
    // An empty error means that no format was found or no reason was given, and the general hint
    // is shown instead.
    if (path.empty() || !ReadUserFileFormat(path, m_uff, error)) {
        if (!error.empty())
            return Fail(error);
        return Fail("No USER file format defined\n -> Use File->Open to open your format, Click Set As Default. ",
                    MB_OK | MB_ICONERROR);
    }
    m_haveUff = true;
    return true;
}

bool ProjectCreationJob::Run_::PrepareList()
{
    // Comes after LoadUserFormat, because the naming copies two fields of the user format. Only
    // scheme 4 works from a list of existing files; with the others the naming is complete here.
    m_naming = MakeSourceNaming(s, m_haveUff ? &m_uff : nullptr);
    if (m_naming.scheme != 4)
        return true;
    const char separator = s.delimiter.empty() ? '\0' : s.delimiter[0];
    const bool ge = s.Kind() == ProjectKind::FMR && s.sourceType == "GE_I";
    std::string error;
    if (ge) {
        if (!ListGESeries(s.firstSourceFile, separator, m_naming.list, error))
            return Fail(error, MB_OK);
    } else {
        m_naming.list = ListSourceFolder(s.sourceFolder, s.sourceType, separator);
        if (m_naming.list.empty())
            return Fail("ERROR: Could not find files in current directory!", MB_OK);
    }
    // The sorted list beside the sources, when the folder takes a new file.
    const std::string listFolder = ge ? fs::path(s.firstSourceFile).parent_path().string() + "/" : FullPath("");
    // The list is an extra for the user: a folder without write permission is passed over, and a
    // failed write does not stop the run. An empty folder name means the working directory, which
    // access() needs as a dot.
    if (::access(listFolder.empty() ? "." : listFolder.c_str(), W_OK) == 0) {
        std::string ignored;
        WriteFileReplacing(listFolder + "sorted_file_list.txt", FormatSortedFileList(m_naming.list), ignored);
    }
    // A GE_I series is searched with the full path of the first file, other types with the bare
    // file name.
    const std::string firstName = ge ? s.firstSourceFile : fs::path(s.firstSourceFile).filename().string();
    m_naming.first = FindFirstSourceFile(m_naming.list, firstName, s.sourceType);
    if (m_naming.first < 0)
        return Fail("ERROR: Could not find specified first source file!", MB_OK);
    // The check needs the index of the first file, so it follows the search.
    if (ge && !CheckGESeries(m_naming.list, m_naming.first, error))
        return Fail(error, MB_OK);
    return true;
}

void ProjectCreationJob::Run_::TakeGeometry(const ScannerSliceGeometry& x, bool planeCode)
{
    // Other images leave the geometry alone. It comes from the first image of the first and of the
    // last slice.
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
    // Directions are overwritten at both positions, so those of the last slice remain. The centre
    // goes to first or last by slot, because the two together span the stack.
    for (int k = 0; k < 3; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        g.normal[k] = x.normal[K];
        g.rowDir[k] = x.rowDirection[K];
        g.colDir[k] = x.columnDirection[K];
        (m_posSlot == 1 ? g.first : g.last)[k] = x.centre[K];
    }
    // Valid only once the last slice has been read too, since a position file needs both ends.
    // CreateFMR tests this flag before it calls WritePositions.
    if (m_posSlot == 2)
        g.posValid = 1;
    // The plane code is kept from the first slice only, and only where the caller asks for it:
    // ReadRaw does, the SIEMENS branch does not.
    if (planeCode && m_posSlot == 1)
        g.gePlaneCode = x.planeCode;
}

bool ProjectCreationJob::Run_::ReadRaw(const std::string& path, int rows, int columns, std::uint64_t header,
                                      std::uint64_t subHeader, int pixelCode, bool swap, long long index,
                                      int timePoints, ScannerImage& image)
{
    // The loader takes the index as an int, while callers compute it in 64 bits. Checking here
    // keeps a large product of slices and volumes from being cut to a wrong image number.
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
    const bool ge = s.sourceType == "GE_I" || s.sourceType == "GE_MR";
    // The GE header is needed only for the two images that give positions; for the rest reading it
    // is skipped.
    o.readGEHeader = ge && (m_posSlot == 1 || m_posSlot == 2);
    o.rawMaxPerImage = m_rawMaxPerImage;
    o.rawMaxInt = m_rawMaxInt;
    o.rawMaxFloat = m_rawMaxFloat;
    o.statistics = s.statistics;
    ForeignImage out;
    ReaderFailure failure;
    if (!LoadForeignFormat(path, layout, static_cast<int>(index), o, out, failure))
        return Fail(failure.text, failure.boxType);
    // Only an image whose header was read brings geometry, and TakeGeometry files it under the
    // current slot.
    if (out.geometryRead)
        TakeGeometry(out.geometry, true);
    if (out.rangeFromImage) {
        // The pixel code chooses which maximum is renewed, 3 the integer and 4 the float one. The
        // other keeps its value.
        m_rawMaxInt = pixelCode == 3 ? out.rawMaxInt : m_rawMaxInt;
        m_rawMaxFloat = pixelCode == 4 ? out.rawMaxFloat : m_rawMaxFloat;
    }
    image = std::move(out.image);
    return true;
}

bool ProjectCreationJob::Run_::ReadImage(const std::string& name, int slice, long long v, int i, ScannerImage& image)
{
    const std::string path = FullPath(name);
    const std::string& type = s.sourceType;
    const ProjectKind kind = s.Kind();
    const int X = m_dimX, Y = m_dimY;
    const bool swap = s.swapBytes;
    const int bpp = s.bytesPerPixel;
    const int Vall = m_naming.Vall();
    bool ok = false;

    // Used for DICOM files and for user formats marked as DICOM. The reader works on its own
    // geometry structure, so the series geometry is copied in before the call and back after it.
    // What an earlier image settled thus reaches the next one.
    auto readDicom = [&]() {
        DicomReadOptions o = s.dicomOptions;
        o.nPosSlot = m_posSlot;
        DicomSeriesGeometry d;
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
        DicomImageData data;
        DicomMessage message;
        const bool read = ReadDicomImage(path, o, d, data, message);
        // Copied back before read is tested, so geometry changed by a failing read is kept as
        // well; the run ends then anyway.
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
        if (!read)
            return Fail(message.text, message.type | MB_ICONERROR);
        image.rows = data.nDimY;
        image.columns = data.nDimX;
        image.pixels = std::move(data.pixels);
        // Different row counts in the header and in the pixels delivered mark the image as halved.
        image.halved = data.nRows != data.nDimY;
        image.statistics.minimum = data.nImageMin;
        image.statistics.maximum = data.nImageMax;
        image.statistics.mean = data.dImageMean;
        image.statistics.sd = data.dImageSD;
        image.statistics.sumSq = data.dImageSumSq;
        image.statistics.threshold = data.nThreshold;
        image.statistics.count = data.nCounted;
        return true;
    };

    if (type == "SIEMENS") {
        ImaImage ima;
        ReaderFailure failure;
        if (!ReadSiemensImaImage(path, s.statistics, ima, failure))
            return Fail(failure.text, failure.boxType);
        TakeGeometry(ima.geometry, false);
        // Slot 1 comes up once in a run, so the text is written once. It is staged like the slice
        // files and appears in the target folder only if the project does. If it cannot be
        // written, the project is made without it.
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
        if (!ReadSLCImage(path, s.statistics, image, failure))
            return Fail(failure.text, failure.boxType);
        ok = true;
    } else if (type == "DICOM" || (type == "DCMPI" && kind == ProjectKind::VMR)) {
        ok = readDicom();
    } else if (type == "MA") {
        ok = ReadRaw(path, Y, X, 0, 0, 2, false, 0, 0, image);
    } else if (type == "GE_I" || type == "GE_MR") {
        ok = ReadRaw(path, Y, X, 7904, 0, 2, swap, 0, 0, image);
    } else if (type == "ANALYZE") {
        // The image index depends on how the volumes are stored. Files per slice hold one image,
        // so the index is 0. A 4D file holds the volumes one after another: with 20 slices, volume
        // 3 and slice 4 give 3 * 20 + 4 = 64. In a file per volume the slice alone is the index.
        if (kind == ProjectKind::AMR)
            ok = ReadRaw(path, Y, X, 0, 0, 2, swap, i, 0, image);
        else if (s.analyzeSliceFiles)
            ok = ReadRaw(path, Y, X, 0, 0, bpp, swap, 0, 0, image);
        else if (s.analyze4D && kind == ProjectKind::FMR)
            ok = ReadRaw(path, Y, X, 0, 0, bpp, swap, v * s.slices + slice, 0, image);
        else
            ok = ReadRaw(path, Y, X, 0, 0, bpp, swap, kind == ProjectKind::VMR ? i : slice, 0, image);
    } else if (type == "BSHORT") {
        // The file holds one slice over time, so a functional project picks the image by volume.
        ok = ReadRaw(path, Y, X, 0, 0, 2, swap, kind == ProjectKind::FMR ? v : i, 0, image);
    } else if (type == "Brameko") {
        // Images are ordered slice by slice, all Vall volumes of one before the next. Slice 2 and
        // volume 5 of 100 give index 205. The offset also grows by 1536 bytes per slice, so for
        // slice 2 it is 1024 + 3072 = 4096.
        ok = ReadRaw(path, Y, X, 1024 + 1536ULL * static_cast<std::uint64_t>(slice), 0, 2, swap,
                     static_cast<long long>(slice) * Vall + v, 0, image);
    } else if (m_haveUff && m_uff.bDicom) {
        ok = readDicom();
    } else if (m_haveUff && type != "BMP256") {
        long long index = 0;
        // A file with a single image keeps index 0.
        if (m_uff.bMultiImageFile) {
            if (kind == ProjectKind::AMR) {
                index = i;
            } else if (kind == ProjectKind::VMR) {
                index = (static_cast<long long>(i) + s.firstFile - 1) % s.slices;
            } else {
                // Case 1 stores all volumes of a slice together, case 2 all slices of a volume.
                // With 20 slices and 100 volumes, slice 2 of volume 5 is image 205 in case 1 and
                // 102 in case 2. In cases 3 and 4 the file covers one slice or one volume, so one
                // number is enough.
                switch (m_uff.nSingleFuncType) {
                case 1: index = static_cast<long long>(slice) * Vall + v; break;
                case 2: index = v * s.slices + slice; break;
                case 3: index = v; break;
                case 4: index = slice; break;
                default: index = slice; break;
                }
            }
        }
        // A value other than 0 tells the loader that the time points of a pixel lie side by side,
        // and how many there are.
        const int t = m_uff.bTimeRunsFastest && kind == ProjectKind::FMR ? Vall : 0;
        ok = ReadRaw(path, Y, X, static_cast<std::uint64_t>(m_uff.nHeaderSize),
                     static_cast<std::uint64_t>(m_uff.EffectiveSubHeaderSize()), m_uff.RawPixelCode(),
                     m_uff.bSwapBytes != 0, index, t, image);
    } else {
        return Fail(kind == ProjectKind::AMR   ? "Unknown image file type"
                    : kind == ProjectKind::FMR ? "Unknown file type"
                                               : "Unknown file extension",
                    MB_OK);
    }
    // Noted only after a successful read, so the list holds no file that failed.
    if (ok)
        NoteSourceRead(path);
    return ok;
}

bool ProjectCreationJob::Run_::WriteStagedImage(ReplacingFileWriter& writer, const std::vector<std::uint16_t>& pixels)
{
    // The pixels of a slice file are little-endian on every host. A big-endian host swaps a copy,
    // because the caller's image is still needed: the last one becomes r.lastImage.
    if (!HostIsBigEndian())
        return writer.Write(pixels.data(), pixels.size() * 2);
    std::vector<std::uint16_t> swapped(pixels);
    SwapBytesInPlace(swapped.data(), swapped.size(), 2);
    return writer.Write(swapped.data(), swapped.size() * 2);
}

void ProjectCreationJob::Run_::WritePositions(bool vmr, int rows, int columns)
{
    SlicePositions p;
    p.vmr = vmr;
    p.slices = s.slices;
    std::copy(g.first, g.first + 3, p.first);
    std::copy(g.last, g.last + 3, p.last);
    std::copy(g.rowDir, g.rowDir + 3, p.rowDir);
    std::copy(g.colDir, g.colDir + 3, p.colDir);
    p.rows = rows;
    p.columns = columns;
    p.fovRows = g.fovRows;
    p.fovColumns = g.fovColumns;
    p.sliceThickness = g.posSliceThickness;
    p.sliceGap = g.posSliceGap;
    p.coordinateSystem = r.coordinateSystem;
    p.siemensMosaic = !vmr && s.mosaic && s.sourceType != "DICOM";
    // The gap is worked out from the positions filled in above, so this has to follow them and
    // come before the text is formatted.
    g.posSliceGap = SlicePositionGap(p);
    const std::string name = vmr ? "untitled_VMR.pos" : "untitled_FMR.pos";
    const std::string staged = m_job.m_staging + name;
    std::string error;
    // A failure here shows a message but does not end the run. The project is then placed without
    // a position file, and r.positionFile stays empty.
    if (!WriteFileReplacing(staged, FormatSlicePositionFile(p), error)) {
        GyMessageBox("ERROR: Unable to open file for saving slice position parameters!", MB_OK | MB_ICONERROR);
        return;
    }
    // The final path is recorded now, though the file gets there only in PlaceStagedFiles.
    m_staged.emplace_back(staged, s.targetFolder + name);
    r.positionFile = s.targetFolder + name;
}

bool ProjectCreationJob::Run_::PlaceStagedFiles()
{
    std::string error;
    for (const auto& [staged, final] : m_staged) {
        // The files move one at a time. If one fails, the rollback takes back those already moved,
        // and the result is cleared so that it names no file that is gone. A new journal replaces
        // the used one, so the Discard that follows in Run has nothing left to undo.
        if (!m_job.m_journal->Move(staged, final, error)) {
            m_job.m_journal->Rollback();
            m_job.m_journal = std::make_unique<FileMoveJournal>();
            r.filesWritten.clear();
            r.positionFile.clear();
            return Fail("ERROR: The files of the new project could not be put into the target folder; nothing was "
                        "changed there.\n\n" +
                        error);
        }
        r.filesWritten.push_back(final);
    }
    m_staged.clear();
    return true;
}

bool ProjectCreationJob::Run_::CreateFMR()
{
    r.kind = ProjectKind::FMR;
    r.coordinateSystem = s.sourceType == "SIEMENS" ? 2 : 1;
    m_dimX = s.sourceResX;
    m_dimY = s.sourceResY;
    if (s.mosaic)
        return Fail("File type does not support imas-in-imas analysis", MB_OK);

    int rows = 0, columns = 0;  // the size of the series (its first image)
    ScannerImage image;
    for (int slice = 0; slice < s.slices; ++slice) {
        // Scaled to 99, as 100 is set by Run after success. Slice index 4 of 20 gives 5 * 99 / 20
        // = 24.75, stored as 24.
        g_ComputingPercent = static_cast<int>((slice + 1) * 99.0 / s.slices);
        SetComputingStatusText("Creating project: slice " + std::to_string(slice + 1) + " of " +
                               std::to_string(s.slices));
        // With adjusted axes an ANALYZE stack is numbered backwards: of 20 slices, the first read
        // becomes file 20 and the last becomes file 1.
        const int number = s.sourceType == "ANALYZE" && s.adjustAxes ? s.slices - slice : slice + 1;
        const std::string final = STCSliceFileName(s.targetFolder, s.stcPrefix, number);
        // Same file name in the staging folder, so a run that breaks off leaves no partial slice
        // file in the target.
        const std::string staged = STCSliceFileName(m_job.m_staging, s.stcPrefix, number);
        ReplacingFileWriter writer;
        if (!writer.Open(staged))
            return Fail("ERROR: Can not create the slice time course file > " + final + " <.");
        for (int j = 0; j < s.volumes; ++j) {
            // Only the first volume of a slice can supply a position. The first slice is tested
            // first, so a stack of one slice uses slot 1 and never slot 2.
            if (j == 0 && slice == 0) {
                g.posValid = 0;
                m_posSlot = 1;
            } else if (j == 0 && slice == s.slices - 1) {
                m_posSlot = 2;
            } else {
                m_posSlot = 0;
            }
            std::string name, error;
            if (!FunctionalSourceName(m_naming, slice, j, name, error))
                return Fail(error);
            // v counts skipped volumes too: with 2 skipped, the first volume kept is read as
            // volume 2. The name takes j alone, since the naming holds skipVolumes itself.
            if (!ReadImage(name, slice, static_cast<long long>(s.skipVolumes) + j, -1, image))
                return false;
            if (rows == 0) {
                rows = image.rows;
                columns = image.columns;
                // The slice file stores rows and columns as 16-bit numbers, so 65535 is the
                // largest size it can state.
                if (rows > 65535 || columns > 65535)
                    return Fail("ERROR: The images of > " + FullPath(name) + " < are too large for a slice file.");
            } else if (image.rows != rows || image.columns != columns) {
                return Fail("ERROR: The image of > " + FullPath(name) + " < has " + std::to_string(image.rows) +
                            " x " + std::to_string(image.columns) + " pixels; the series started with " +
                            std::to_string(rows) + " x " + std::to_string(columns) + ".");
            }
            // Written only now, as the size is known from the first image. It must come ahead of
            // the pixels, rows before columns.
            if (j == 0 && (!writer.WriteU16(static_cast<std::uint16_t>(rows)) ||
                           !writer.WriteU16(static_cast<std::uint16_t>(columns))))
                return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
            if (!WriteStagedImage(writer, image.pixels))
                return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
        }
        // The file joins the staged list after its commit, so PlaceStagedFiles never moves an
        // unfinished one.
        if (!writer.Commit())
            return Fail("ERROR: Can not write the slice time course file > " + final + " <.");
        m_staged.emplace_back(staged, final);
    }
    m_posSlot = 0;
    r.dimX = columns;
    r.dimY = rows;
    r.lastImage = std::move(image);

    // Needs the positions of both ends of the stack. A project made from the first volume alone
    // gets no position file.
    if (g.posValid && !s.firstVolumeProject)
        WritePositions(false, r.dimY, r.dimX);

    // Voxel sizes: an ANALYZE series takes the header's; -1 means not known.
    float x = g.inplaneResolutionX, y = g.inplaneResolutionY, t = g.sliceThickness, gap = g.sliceGap;
    if (s.sourceType == "ANALYZE") {
        x = s.probeVoxelSizeX;
        y = s.probeVoxelSizeY;
        t = s.probeVoxelSizeZ;
        gap = 0.0f;
    }
    // Tested before the defaults go in, as it records whether the sizes came from the images. A
    // thickness of -1 gives 0 here and is then stored as 5. Only exactly -1 is replaced; another
    // negative value stays but also counts as not verified.
    r.voxelResolutionVerified = x >= 0.0f && y >= 0.0f && t >= 0.0f && gap >= 0.0f ? 1 : 0;
    r.inplaneResolutionX = x == -1.0f ? 3.0f : x;
    r.inplaneResolutionY = y == -1.0f ? 3.0f : y;
    r.sliceThickness = t == -1.0f ? 5.0f : t;
    r.sliceGap = gap == -1.0f ? 0.0f : gap;
    r.slices = s.slices;
    r.volumes = s.volumes;
    return PlaceStagedFiles();
}

bool ProjectCreationJob::Run_::CreateAMR()
{
    return Fail("ERROR: Anatomical slice stacks can not be created from scanner images in this version.");
}

bool ProjectCreationJob::Run_::CreateVMR()
{
    return Fail("ERROR: Anatomical volumes can not be created from scanner images in this version.");
}

bool ProjectCreationJob::Run_::Go()
{
    // Clears what an earlier run left. The -1 values mark sizes as not known and must be in place
    // before the first image is read, since the readers may leave them untouched.
    r = CreateProjectResult{};
    g.inplaneResolutionX = g.inplaneResolutionY = g.sliceThickness = g.sliceGap = -1.0f;
    g.posSliceGap = -1.0;
    std::string error;
    if (!s.Validate(error))
        return Fail(error);
    // Follows Validate, which has made sure that a target folder is named. Later steps write into
    // the staging folder.
    if (!m_job.MakeStaging())
        return Fail("ERROR: The target folder > " + s.targetFolder + " < does not exist or can not take new files.");
    if (!LoadUserFormat() || !PrepareList())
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
    : m_settings(std::move(settings)), m_journal(std::make_unique<FileMoveJournal>())
{
    // Names are appended straight to the folder, so it must end in a slash. An empty one stays
    // empty: a slash alone would be the root folder and would get past the check in Validate.
    if (!m_settings.targetFolder.empty() && m_settings.targetFolder.back() != '/')
        m_settings.targetFolder += '/';
}

ProjectCreationJob::~ProjectCreationJob()
{
    // A successful run that nobody committed is undone here, so the caller must call Commit to
    // keep the files.
    if (!m_finished)
        Discard();
}

bool ProjectCreationJob::MakeStaging()
{
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    if (!fs::is_directory(m_settings.targetFolder, ec))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process number and counter keep apart jobs in several processes and several jobs in one.
        // A leading dot hides the folder from plain listings.
        const std::string folder = m_settings.targetFolder + ".gyrolux-creating-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter++) + "/";
        if (fs::create_directory(folder, ec)) {
            m_staging = folder;
            return true;
        }
        // A name already taken leads to the next number; another error, such as missing
        // permission, would come back each time and ends the search.
        if (ec && ec != std::errc::file_exists)
            return false;
    }
    return false;
}

void ProjectCreationJob::RemoveStaging()
{
    if (m_staging.empty())
        return;
    // Errors are ignored: at worst a folder is left behind, and the result of the job does not
    // change.
    std::error_code ec;
    fs::remove_all(m_staging, ec);
    m_staging.clear();
}

bool ProjectCreationJob::Run()
{
    // Reopens the job. After success it stays open, with the moves still in the journal, so the
    // caller can add files through TrackNewFile before choosing Commit or Discard.
    m_finished = false;
    Run_ run(*this);
    const bool ok = run.Go();
    m_succeeded = ok;
    if (!ok) {
        Discard();
    }
    // Set after Discard, so a watcher sees 0 or 100 only when the files have reached their final
    // state.
    g_ComputingPercent = ok ? 100 : 0;
    return ok;
}

void ProjectCreationJob::TrackNewFile(const std::string& path)
{
    // Call this before writing the file: one that already exists is moved into the staging folder
    // so that Discard can bring it back. Called afterwards, it would move the new file away.
    if (FileExistsPath(path) && !m_staging.empty()) {
        std::string error;
        m_journal->Move(path, m_staging + ".replaced-" + fs::path(path).filename().string(), error);
    }
    m_journal->Created(path);
}

void ProjectCreationJob::Commit()
{
    // The journal is committed first, which gives up the way back. Only then may the staging
    // folder go, as it can hold the replaced files.
    m_journal->Commit();
    m_journal = std::make_unique<FileMoveJournal>();
    RemoveStaging();
    m_finished = true;
}

void ProjectCreationJob::Discard()
{
    m_succeeded = false;
    // The rollback must run before the staging folder is removed, because the replaced files it
    // puts back may lie there. Calling Discard again does no harm to placed files, as the new
    // journal is empty.
    m_journal->Rollback();
    m_journal = std::make_unique<FileMoveJournal>();
    RemoveStaging();
    m_finished = true;
}
