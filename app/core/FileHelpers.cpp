#include "app/core/FileHelpers.h"

#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

std::size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

} // namespace

bool FileExists(const std::string& path)
{
    return InspectReadableFile(path).kind == ReadableFileState::Regular;
}

bool CanCreateFile(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

std::string ExtractFileDirectory(const std::string& path)
{
    const std::size_t pos = LastSeparator(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

void SplitFilePath(const std::string& path, std::string& directory, std::string& fileName)
{
    const std::size_t pos = LastSeparator(path);
    if (pos == std::string::npos) {
        directory.clear();
        fileName = path;
    } else {
        directory = path.substr(0, pos + 1);
        fileName = path.substr(pos + 1);
    }
}

std::string StripCurrentDirectory(const std::string& path)
{
    const std::size_t pos = LastSeparator(path);
    if (pos == std::string::npos)
        return path;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (ec || cwd.empty())
        return path;
    std::string folder = path.substr(0, pos);
    if (cwd.back() == '/')
        folder += '/';
    return folder == cwd ? path.substr(pos + 1) : path;
}

std::string GetFileExtension(const std::string& fileName)
{
    const std::size_t sep = LastSeparator(fileName);
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return std::string();
    return fileName.substr(dot + 1);
}

std::string RemoveBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

std::string TrimLine(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    std::size_t end = text.size();
    while (end > begin && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

bool ReadDelimitedToken(char delimiter, char* buffer, std::FILE* file, int limit)
{
    if (!buffer || !file)
        return false;
    const int delim = static_cast<unsigned char>(delimiter);
    int c;
    do {
        c = std::fgetc(file);
        if (c == EOF)
            return false;
    } while (c != delim);

    int n = 0;
    if (limit < 0)
        limit = 0;
    c = std::fgetc(file);
    while (c != EOF && c != delim && n < limit) {
        buffer[n++] = static_cast<char>(c);
        c = std::fgetc(file);
    }
    buffer[n] = '\0';
    return true;
}

int GreatestCommonDivisor(int a, int b)
{
    if (a < 2 || b < 2)
        return 1;
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

std::uint32_t BitmapColourTableBytes(const GyBitmapInfoHeader& h)
{
    auto tableEntries = [&h]() -> std::uint32_t {
        if (h.biClrUsed != 0)
            return h.biClrUsed;
        if (h.biBitCount <= 8)
            return 1u << h.biBitCount;
        return 0;
    };
    switch (h.biCompression) {
    case 0:
    case 1:
    case 2: return 4 * tableEntries();
    case 3: return 12 + 4 * h.biClrUsed;
    default: return 0;
    }
}

std::uint32_t BitmapPixelBytes(const GyBitmapInfoHeader& h)
{
    if (h.biSizeImage != 0)
        return h.biSizeImage;
    const std::uint64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    const std::uint64_t width = h.biWidth < 0 ? 0 : static_cast<std::uint64_t>(h.biWidth);
    const std::uint64_t rowBytes = (width * h.biBitCount + 31) / 32 * 4;
    const std::uint64_t total = height * rowBytes;
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

std::uint32_t BitmapPixelOffset(const GyBitmapInfoHeader& h)
{
    return 14 + 40 + BitmapColourTableBytes(h);
}

int WriteBitmapFile(const std::string& path, const GyBitmapInfoHeader& h, const std::uint8_t* colourTable,
                    const std::uint8_t* pixels)
{
    if (path.empty())
        return -1;
    const std::uint32_t tableBytes = BitmapColourTableBytes(h);
    const std::uint64_t pixelBytes = BitmapPixelBytes(h);
    const std::uint64_t fileSize = 14ull + 40 + tableBytes + pixelBytes;
    if (fileSize > 0xFFFFFFFFull || (tableBytes && !colourTable) || (pixelBytes && !pixels))
        return -1;

    std::vector<std::uint8_t> head;
    head.reserve(54);
    head.push_back('B');
    head.push_back('M');
    PutU32(head, static_cast<std::uint32_t>(fileSize));
    PutU16(head, 0);
    PutU16(head, 0);
    PutU32(head, BitmapPixelOffset(h));
    PutU32(head, 40);
    PutU32(head, static_cast<std::uint32_t>(h.biWidth));
    PutU32(head, static_cast<std::uint32_t>(h.biHeight));
    PutU16(head, h.biPlanes);
    PutU16(head, h.biBitCount);
    PutU32(head, h.biCompression);
    PutU32(head, h.biSizeImage);
    PutU32(head, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    PutU32(head, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    PutU32(head, h.biClrUsed);
    PutU32(head, h.biClrImportant);

    ReplacingFileWriter out;
    if (!out.Open(path))
        return -1;
    out.Write(head.data(), head.size());
    if (tableBytes)
        out.Write(colourTable, static_cast<std::size_t>(tableBytes));
    if (pixelBytes)
        out.Write(pixels, static_cast<std::size_t>(pixelBytes));
    if (!out.Commit())
        return -1;
    return 0;
}
