// The document's STC slice files: the current image with its statistics, slice
// time courses, multi-study volumes, the secondary project's volumes and the
// whole-run buffers.
#include "document/GyroluxDoc.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

#include "app/core/Settings.h"
#include "document/formats/LargeBuffer.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "platform/MessageBox.h"

namespace {

// The message of a failed slice file read (never ends the program).
void ReportSTCFailure(STCError error, const std::string& path, const char* openText)
{
    // Callers test for STCError::None first, because None would fall into the default branch and
    // be shown as a read error. Only CannotOpen uses the caller's own wording; the other cases
    // have fixed texts.
    switch (error) {
    case STCError::CannotOpen:
        GyMessageBox(std::string(openText) + "\n\n" + path, MB_OK | MB_ICONERROR);
        break;
    case STCError::DimensionMismatch:
        GyMessageBox("Unexpected .stc file dimensions:\n\n" + path, MB_OK | MB_ICONERROR);
        break;
    case STCError::TooShort:
        GyMessageBox("ERROR: The .stc file holds fewer volumes than the project names:\n\n" + path,
                     MB_OK | MB_ICONERROR);
        break;
    default:
        GyMessageBox("ERROR: Can not read .stc file (" + STCErrorText(error) + "):\n\n" + path, MB_OK | MB_ICONERROR);
        break;
    }
}

// Frees entries [first, first + count) of an image table and puts new images in
// their place; the new images are allocated and read before anything is freed,
// so a failed read leaves the table as it was.
bool ReadIntoTable(uint16_t**& table, int& entries, int first, int count, const std::string& path, int rows,
                   int columns, bool checkSizes, const char* openText)
{
    // INT_MAX - count is compared instead of first + count, since the sum itself could overflow an
    // int. These refusals return false without a message.
    if (first < 0 || count < 0 || rows <= 0 || columns <= 0 || first > INT_MAX - count)
        return false;
    // The file must hold every image before any memory is taken for them: a
    // header's volume count is only a claim.
    if (const STCError e = CheckSTCImages(path, rows, columns, 0, static_cast<std::uint64_t>(count), checkSizes);
        e != STCError::None) {
        ReportSTCFailure(e, path, openText);
        return false;
    }
    // Widened before multiplying: 50000 rows by 50000 columns is 2.5 billion values, more than a
    // 32-bit int holds.
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<uint16_t*> images(static_cast<std::size_t>(count), nullptr);
    auto freeAll = [&images] {
        for (uint16_t*& p : images)
            GyFree(p);
    };
    // Until the end of the function the new images belong to the local list, so each failure exit
    // from here on must call freeAll.
    for (uint16_t*& p : images) {
        p = GyAlloc<uint16_t>(values);
        if (!p) {
            freeAll();
            GyMessageBox("ERROR: Insufficient memory for creating slice time courses!", MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // The check above does not make this read certain to succeed, so its result is handled in the
    // same way. The table is still untouched here.
    const STCError e = ReadSTCImages(path, rows, columns, 0, static_cast<std::size_t>(count), images.data(), checkSizes);
    if (e != STCError::None) {
        freeAll();
        ReportSTCFailure(e, path, openText);
        return false;
    }
    // The table grows but never shrinks. With 100 entries, first 120 and count 10 it becomes 130
    // entries long.
    if (first + count > entries || !table) {
        const int newEntries = std::max(entries, first + count);
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid, and the table must go on pointing to it.
        auto* grown = static_cast<uint16_t**>(std::realloc(table, sizeof(uint16_t*) * static_cast<std::size_t>(newEntries)));
        if (!grown) {
            freeAll();
            GyMessageBox("ERROR: Insufficient memory for creating slice time courses!", MB_OK | MB_ICONERROR);
            return false;
        }
        // realloc leaves the added part uninitialised, and the loop below passes old entries to
        // GyFree. In the example of 100 entries grown to 130, entries 100 to 119 also stay null
        // after the load.
        std::fill(grown + entries, grown + newEntries, nullptr);
        table = grown;
        entries = newEntries;
    }
    // Ownership passes to the table here, and no step after this can fail. Entries outside the
    // range keep their images, so 100 volumes loaded into a table of 150 leave entries 100 to 149
    // as they were.
    for (int i = 0; i < count; ++i) {
        GyFree(table[first + i]);
        table[first + i] = images[static_cast<std::size_t>(i)];
    }
    return true;
}

// A whole-run table of `volumes` buffers of `values` each, all in one block
// of `bytes` bytes that the table's first entry starts; null after a failure.
// The run is read once into it and handed to a step: one large block is
// backed by large pages (a fresh buffer per volume cost a page fault per
// 4 kB, a fifth of a motion correction), and a block of the same size given
// back lately is used again.
uint16_t** AllocateRun(int volumes, std::size_t values, std::size_t& bytes)
{
    bytes = 0;
    // The limit is divided down rather than the sizes multiplied up, so the test cannot wrap
    // around. Volumes is tested first, which keeps zero out of the division.
    if (volumes <= 0 || values == 0 ||
        values > std::numeric_limits<std::size_t>::max() / sizeof(uint16_t) / static_cast<std::size_t>(volumes))
        return nullptr;
    uint16_t** table = GyAlloc<uint16_t*>(static_cast<std::size_t>(volumes));
    if (!table)
        return nullptr;
    const std::size_t size = values * sizeof(uint16_t) * static_cast<std::size_t>(volumes);
    auto* block = static_cast<uint16_t*>(AllocateLargeBlock(size));
    if (!block) {
        GyFree(table);
        return nullptr;
    }
    // With 64 x 64 x 30 = 122880 values per volume, table[2] points 245760 values into the block.
    // The entries are not allocations of their own and must not be freed or replaced singly.
    for (int v = 0; v < volumes; ++v)
        table[v] = block + static_cast<std::size_t>(v) * values;
    bytes = size;
    return table;
}

// The counterpart of AllocateRun. Table, count and size are reset together, so calling it again on
// the same run does nothing.
void FreeRun(uint16_t**& table, int& entries, std::size_t& bytes)
{
    if (table) {
        if (entries > 0)
            FreeLargeBlock(table[0], bytes);
        GyFree(table);
        table = nullptr;
    }
    entries = 0;
    bytes = 0;
}

}  // namespace

std::string CGyroluxDoc::GetSTCFileName(int slice) const
{
    return STCSliceFileName(m_strProjectFolder, m_strPrefix, slice);
}

// The settings are read afresh at each call, so a changed threshold or brightness takes effect
// with the next image read, not on the current one.
STCStatisticsOptions CGyroluxDoc::GetSTCStatisticsOptions()
{
    STCStatisticsOptions o;
    o.autoThresholding = g_bAutoThresholding != 0;
    o.defaultThreshold = static_cast<std::uint16_t>(g_nFuncIntensityThreshold);
    o.brightnessScale = g_fFuncBrightnessScale;
    return o;
}

bool CGyroluxDoc::ReadSTCImage(const std::string& path, int volume)
{
    if (m_nDimX <= 0 || m_nDimY <= 0 || volume < 0)
        return false;
    // Checking the one wanted volume first means that a file that is too short is reported before
    // memory is taken.
    if (const STCError e = CheckSTCImages(path, m_nDimY, m_nDimX, static_cast<std::uint64_t>(volume), 1, false);
        e != STCError::None) {
        ReportSTCFailure(e, path, "ERROR: Can not open .stc file!");
        return false;
    }
    const std::size_t values = static_cast<std::size_t>(m_nDimX) * static_cast<std::size_t>(m_nDimY);
    uint16_t* image = GyAlloc<uint16_t>(values);
    if (!image) {
        GyMessageBox("ERROR: Insufficient memory for the image!", MB_OK | MB_ICONERROR);
        return false;
    }
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes other arguments.
    const STCError e = ::ReadSTCImage(path, m_nDimY, m_nDimX, static_cast<std::uint64_t>(volume), image);
    if (e != STCError::None) {
        GyFree(image);
        ReportSTCFailure(e, path, "ERROR: Can not open .stc file!");
        return false;
    }
    // The old image is given up only now, so after any failure above the document still has it
    // together with its matching statistics.
    GyFree(m_pCurrentImage);
    m_pCurrentImage = image;
    const STCImageStatistics s = ComputeSTCImageStatistics(image, m_nDimY, m_nDimX, GetSTCStatisticsOptions());
    m_nImageMin = s.minimum;
    m_nImageMax = s.maximum;
    // Minimum and maximum always follow the new image. With the flag off, mean and SD keep the
    // values of an earlier one.
    if (m_bUpdateImageStatistics) {
        m_dImageMean = s.mean;
        m_dImageSD = s.sd;
    }
    return true;
}

bool CGyroluxDoc::LoadSTCSlice(int slice)
{
    if (slice < 1 || m_nVolumes <= 0)
        return false;
    if (!ReadIntoTable(m_ppSliceTimeCourse, m_nSliceTimeCourseEntries, 0, m_nVolumes, GetSTCFileName(slice), m_nDimY,
                       m_nDimX, true, "Error: Can not open .stc file!"))
        return false;
    // Set only after success, so after a failed load the number still names the slice that the
    // table holds.
    m_nLoadedSlice = slice;
    return true;
}

// Here first is a position in the table, not in the file, which is read from its volume 0. Two
// studies of 100 and 120 volumes are joined by loading with first 0 and count 100, then first 100
// and count 120.
bool CGyroluxDoc::LoadSTCSliceVolumes(const std::string& prefix, int slice, int first, int count)
{
    return ReadIntoTable(m_ppMultiStudyVolumes, m_nMultiStudyVolumesEntries, first, count,
                         STCSliceFileName("", prefix, slice), m_nDimY, m_nDimX, true, "Error: Can not open .stc file!");
}

// Fills the same table as LoadSTCSlice and so replaces its images. The loaded slice number does
// not record which prefix the images came from.
bool CGyroluxDoc::LoadSTCSliceWithPrefix(int slice, const std::string& prefix)
{
    if (slice < 1 || m_nVolumes <= 0)
        return false;
    if (!ReadIntoTable(m_ppSliceTimeCourse, m_nSliceTimeCourseEntries, 0, m_nVolumes,
                       STCSliceFileName(m_strProjectFolder, prefix, slice), m_nDimY, m_nDimX, true,
                       "Error: Can not open .stc file!"))
        return false;
    m_nLoadedSlice = slice;
    return true;
}

// The target buffer must already exist with room for rows x columns x slices values; it is not
// allocated here.
bool CGyroluxDoc::LoadSecondaryFMRVolume(int volume)
{
    const int rows = m_nSecondaryFMRDimY, columns = m_nSecondaryFMRDimX;
    if (!m_pSecondaryVolume || rows <= 0 || columns <= 0 || volume < 0)
        return false;
    std::string folder = m_strSecondaryFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    // Files count from 1 and the buffer from 0: with 64 x 64 images, slice 3 starts at value 8192.
    for (int n = 1; n <= m_nSecondaryFMRSlices; ++n) {
        const std::string path = STCSliceFileName(folder, m_strSecondaryFMRPrefix, n);
        const STCError e = ::ReadSTCImage(path, rows, columns, static_cast<std::uint64_t>(volume),
                                          m_pSecondaryVolume + static_cast<std::size_t>(n - 1) * values);
        if (e != STCError::None) {
            ReportSTCFailure(e, path, "Error: Can not open .stc file!");
            return false;
        }
    }
    return true;
}

// Stops at the first file that fails, so the user gets one message and not one per slice.
bool CGyroluxDoc::VerifySTCFiles()
{
    for (int n = 1; n <= m_nSlices; ++n) {
        const std::string path = GetSTCFileName(n);
        // A negative volume count is raised to 0 before the cast, which would otherwise turn -1
        // into a huge unsigned number.
        const STCError e = CheckSTCFile(path, m_nDimY, m_nDimX, static_cast<std::uint64_t>(std::max(0, m_nVolumes)));
        if (e != STCError::None) {
            ReportSTCFailure(e, path, "ERROR: Can not open .stc file!");
            return false;
        }
    }
    return true;
}

// The earlier run is released first, so two runs are not held at once. Pointers into it are
// invalid after this call, even when it fails.
bool CGyroluxDoc::AllocateFMRVolumes()
{
    FreeFMRVolumes();
    // Negative sizes count as 0, which makes the product 0 and ends in the silent refusal below.
    const std::size_t values =
        static_cast<std::size_t>(std::max(0, m_nDimX)) * static_cast<std::size_t>(std::max(0, m_nDimY)) *
        static_cast<std::size_t>(std::max(0, m_nSlices));
    if (m_nVolumes <= 0 || values == 0)
        return false;
    m_ppFMRVolumes = AllocateRun(m_nVolumes, values, m_nFMRVolumesBytes);
    if (!m_ppFMRVolumes) {
        // The step that asked fails; the program and its documents go on.
        GyMessageBox("ERROR: Insufficient memory for creating slice time courses!", MB_OK | MB_ICONERROR);
        return false;
    }
    // FreeRun releases the block only when this count is above 0, so it must be set once the run
    // exists.
    m_nFMRVolumesEntries = m_nVolumes;
    return true;
}

void CGyroluxDoc::FreeFMRVolumes()
{
    FreeRun(m_ppFMRVolumes, m_nFMRVolumesEntries, m_nFMRVolumesBytes);
}

// Works like AllocateFMRVolumes but on its own table, count and size, so the runs of both projects
// can be held side by side.
bool CGyroluxDoc::AllocateSecondaryFMRVolumes()
{
    FreeSecondaryFMRVolumes();
    const std::size_t values = static_cast<std::size_t>(std::max(0, m_nSecondaryFMRDimX)) *
                               static_cast<std::size_t>(std::max(0, m_nSecondaryFMRDimY)) *
                               static_cast<std::size_t>(std::max(0, m_nSecondaryFMRSlices));
    if (m_nSecondaryFMRVolumes <= 0 || values == 0)
        return false;
    m_ppSecondaryFMRVolumes = AllocateRun(m_nSecondaryFMRVolumes, values, m_nSecondaryFMRVolumesBytes);
    if (!m_ppSecondaryFMRVolumes) {
        GyMessageBox("ERROR: Insufficient memory for creating slice time courses!", MB_OK | MB_ICONERROR);
        return false;
    }
    m_nSecondaryFMRVolumesEntries = m_nSecondaryFMRVolumes;
    return true;
}

void CGyroluxDoc::FreeSecondaryFMRVolumes()
{
    FreeRun(m_ppSecondaryFMRVolumes, m_nSecondaryFMRVolumesEntries, m_nSecondaryFMRVolumesBytes);
}
