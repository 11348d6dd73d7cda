#pragma once
// STC slice files: the images of one slice of a functional run, one volume
// after the other.
//
// Layout (little-endian): uint16 rows, uint16 columns, then for each volume
// rows x columns uint16 values, row after row, x fastest. Volume v starts at
// byte 4 + 2 x rows x columns x v. The number of volumes is not in the file;
// it comes from the project header.
//
// Every reader checks the two sizes at the start of the file against the
// project's and the file length against the bytes it is about to read, and
// reports a failure as an STCError instead of reading past the end. Offsets and
// sizes are 64-bit throughout (a run of 128 x 128 x 60 x 2000 values is 3.9 GB).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class ReplacingFileWriter;

enum class STCError {
    None = 0,
    CannotOpen,          // the file does not exist or cannot be read
    DimensionMismatch,   // its first four bytes name other sizes than the project's
    TooShort,            // it holds fewer volumes than asked for
    ReadFailed,          // the system reported an error while reading
    CannotCreate,        // a writer could not create its file
    WriteFailed,         // a writer failed part-way (the old file is kept)
    InvalidArgument,     // sizes or counts out of range
    TooManyOpenFiles,    // the process (or the system) has as many files open as its limit allows
    FileSizeLimit,       // a writer met the file-size limit of the process (the old file is kept)
};

// The sizes at the start of an STC file and its length in bytes.
struct STCFileInfo {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint64_t fileSize = 0;

    // Number of complete volumes the file holds (0 when the sizes are 0).
    std::uint64_t VolumeCount() const;
};

// Bytes of one image of rows x columns values.
inline std::uint64_t STCImageBytes(int rows, int columns)
{
    return 2ull * static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
}

// Byte offset of volume v in a file of images of rows x columns values.
inline std::uint64_t STCVolumeOffset(int rows, int columns, std::uint64_t volume)
{
    return 4ull + STCImageBytes(rows, columns) * volume;
}

// The file of slice n (counted from 1): folder + prefix + n + ".stc". The folder
// is used as given (callers pass it with its trailing separator, or empty);
// a prefix that is a whole path ("/data/study/run-") names the files alone.
std::string STCSliceFileName(const std::string& folder, const std::string& prefix, int slice);

// Whether a plain name in a run's folder is one of the files of the run whose
// slice files are named prefix + number + ".stc" (prefix without a folder):
// a slice file, also under the names a change gives it for a while, or the
// run's lock file (document/edits/STCRunLock.h).
bool STCRunFileName(const std::string& name, const std::string& prefix);

// Reads the sizes at the start of the file and its length.
STCError ReadSTCFileInfo(const std::filesystem::path& path, STCFileInfo& info);

// Checks that the file exists, starts with rows and columns and holds at least
// `volumes` images.
STCError CheckSTCFile(const std::filesystem::path& path, int rows, int columns, std::uint64_t volumes);

// Checks, before memory is taken for them, that the file holds the images of
// volumes first .. first + count - 1 (and, with checkSizes, that its first
// four bytes are rows and columns).
STCError CheckSTCImages(const std::filesystem::path& path, int rows, int columns, std::uint64_t firstVolume,
                        std::uint64_t count, bool checkSizes = true);

// Reads the images of volumes first .. first + count - 1 into targets[0 .. count - 1]
// (each rows x columns values). With checkSizes the first four bytes must equal
// rows and columns. The file must be long enough for every image read.
STCError ReadSTCImages(const std::filesystem::path& path, int rows, int columns, std::uint64_t firstVolume,
                       std::size_t count, std::uint16_t* const* targets, bool checkSizes = true);

// Reads one image (volume `volume`) into `target`; the sizes in the file are
// not compared (a display read), but the file must be long enough.
STCError ReadSTCImage(const std::filesystem::path& path, int rows, int columns, std::uint64_t volume,
                      std::uint16_t* target);

// Reads a whole run: for every slice s (0 .. slices - 1) the file
// STCSliceFileName(folder, prefix, s + 1), whose volume v goes to
// volumes[v] + s x rows x columns. Each volume buffer holds
// rows x columns x slices values. On failure `failedSlice` (when given)
// receives the slice number (from 1) whose file failed.
STCError ReadSTCRun(const std::string& folder, const std::string& prefix, int slices, int rows, int columns,
                    std::size_t volumeCount, std::uint16_t* const* volumes, int* failedSlice = nullptr);

// Appends images[0 .. count - 1] of rows x columns values (little-endian) to a
// file being written; false after a failed write.
bool WriteSTCImages(ReplacingFileWriter& writer, int rows, int columns, std::size_t count,
                    const std::uint16_t* const* images);

// Writes a slice file: the sizes, then images[0 .. volumeCount - 1]. The file is
// written under a temporary name in the same folder and renamed over the target,
// so a failed write keeps the old file.
STCError WriteSTCFile(const std::filesystem::path& path, int rows, int columns, std::size_t volumeCount,
                      const std::uint16_t* const* images);

// A short English description of the failure, for messages.
std::string STCErrorText(STCError error);
