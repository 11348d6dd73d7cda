#pragma once
// Small path, file and text helpers used everywhere (Qt-free).
//
// Paths: '/' is the separator; a '\\' counts as one too, so that folder names
// stored in project files written on other systems still split. Comparisons
// are case-sensitive. The folder chooser is BrowseForFolder in
// app/BrowseForFolder.h (it needs a window).

#include <cstdint>
#include <cstdio>
#include <string>

// True when the path is not empty and names a regular file that opens for
// reading (a folder, a named pipe or a device is no file; see
// InspectReadableFile in platform/ByteReader.h). Never waits.
bool FileExists(const std::string& path);

// True when the path is not empty and the file can be created for reading and
// writing. The file IS created; an existing file is truncated to length 0.
bool CanCreateFile(const std::string& path);

// Everything up to and including the last separator; "" when there is none.
std::string ExtractFileDirectory(const std::string& path);

// With a separator: directory = up to and including the last one, fileName =
// the rest; without: directory = "", fileName = the whole path.
void SplitFilePath(const std::string& path, std::string& directory, std::string& fileName);

// The file name alone when the path's folder is exactly the current directory,
// else the whole path (also when the current directory cannot be read).
std::string StripCurrentDirectory(const std::string& path);

// The text after the last dot of the file name (the part after the last
// separator), without the dot; "" when there is none.
std::string GetFileExtension(const std::string& fileName);

// The text without its space characters (other white space stays).
std::string RemoveBlanks(const std::string& text);

// The text without its leading spaces and without the run of CR and LF
// characters at its end (spaces before the line end stay).
std::string TrimLine(const std::string& text);

// Skips characters of the file up to and including the next delimiter, then
// stores the following characters in buffer until the next delimiter (consumed)
// or until limit characters are stored (the character read at the limit is
// consumed and dropped), and terminates the buffer with a zero byte. The buffer
// must hold limit + 1 bytes. False when the end of the file comes before the
// first delimiter. Every byte value is data: only the real end of the file ends
// the search; a token cut off by the end of the file is kept as read.
bool ReadDelimitedToken(char delimiter, char* buffer, std::FILE* file, int limit);

// 1 when either value is below 2; otherwise the greatest common divisor.
int GreatestCommonDivisor(int a, int b);

// The 40-byte header of a device-independent bitmap, in memory order.
struct GyBitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 8;
    std::uint32_t biCompression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    std::uint32_t biSizeImage = 0;   // 0: computed from the size (rows padded to 4 bytes)
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// Size in bytes of what follows the 40-byte header: the colour table (4 bytes
// per entry) and, with bit fields, the three masks.
std::uint32_t BitmapColourTableBytes(const GyBitmapInfoHeader& header);
// The pixel byte count written: biSizeImage, or when 0 |height| rows of
// ((width x bits + 31) / 32) x 4 bytes.
std::uint32_t BitmapPixelBytes(const GyBitmapInfoHeader& header);
// Offset of the pixels in the file: 14 + 40 + colour table.
std::uint32_t BitmapPixelOffset(const GyBitmapInfoHeader& header);

// Writes a .bmp file: the 14-byte file header ("BM", file size, two zero
// words, pixel offset; little-endian), the header, BitmapColourTableBytes()
// bytes from colourTable (may be null when that is 0) and BitmapPixelBytes()
// bytes from pixels (rows bottom-up, each padded to 4 bytes as in memory).
// Written to a temporary file beside the target and renamed over it. 0 on
// success, -1 on failure (the old file then stays as it was).
int WriteBitmapFile(const std::string& path, const GyBitmapInfoHeader& header, const std::uint8_t* colourTable,
                    const std::uint8_t* pixels);
