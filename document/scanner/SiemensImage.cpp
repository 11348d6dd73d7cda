#include "document/scanner/SiemensImage.h"

#include "platform/ByteReader.h"
#include "document/formats/RandomAccessFile.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <cstdio>
#include <vector>

namespace {

double F64At(std::string_view bytes, std::size_t offset)
{
    ByteReader r(bytes, true);
    double v = 0.0;
    r.Seek(offset);
    r.F64(v);
    return v;
}

std::uint16_t U16At(std::string_view bytes, std::size_t offset)
{
    ByteReader r(bytes, true);
    std::uint16_t v = 0;
    r.Seek(offset);
    r.U16(v);
    return v;
}

// The leading decimal number of the text (white space skipped), 0 when there
// is none; independent of the program's locale.
double LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double v = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), v);
    return result.ec == std::errc() ? v : 0.0;
}

// The 26 text fields of the header (inclusive byte ranges).
constexpr std::pair<int, int> kTextFields[26] = {
    {5504, 5516}, {5517, 5517}, {5518, 5528}, {5529, 5540}, {5541, 5558}, {5559, 5570}, {5571, 5576},
    {5577, 5588}, {5589, 5600}, {5695, 5705}, {5706, 5713}, {5714, 5717}, {5718, 5729}, {5730, 5741},
    {5742, 5753}, {5790, 5801}, {5802, 5813}, {5814, 5837}, {5838, 5848}, {5874, 5885}, {5938, 5945},
    {5956, 5967}, {5992, 6018}, {6031, 6057}, {6058, 6084}, {6085, 6093}};

}  // namespace

bool ParseSiemensVisionHeader(std::string_view bytes, SiemensVisionHeader& h)
{
    if (bytes.size() < kSiemensVisionHeaderSize)
        return false;
    h.sliceThickness = F64At(bytes, 1544);
    h.repetitionTime = F64At(bytes, 1560);
    h.echoTime = F64At(bytes, 1568);
    h.flipAngle = F64At(bytes, 2112);
    h.fieldStrength = F64At(bytes, 2560);
    h.fovRows = F64At(bytes, 3744);
    h.fovColumns = F64At(bytes, 3752);
    for (int k = 0; k < 3; ++k) {
        h.centre[k] = F64At(bytes, 3768 + 8 * k);
        h.normal[k] = F64At(bytes, 3792 + 8 * k);
        h.rowVector[k] = F64At(bytes, 3832 + 8 * k);
        h.columnVector[k] = F64At(bytes, 3856 + 8 * k);
    }
    h.sliceShift = F64At(bytes, 3816);
    h.distanceFactor = F64At(bytes, 4136);
    h.rows = U16At(bytes, 4994);
    h.columns = U16At(bytes, 4996);
    h.rowPixelSize = F64At(bytes, 5000);
    h.columnPixelSize = F64At(bytes, 5008);
    return true;
}

ScannerSliceGeometry SiemensVisionGeometry(const SiemensVisionHeader& h, int rows, int columns)
{
    ScannerSliceGeometry g;
    g.sliceThickness = h.sliceThickness;
    g.fovRows = static_cast<float>(h.fovRows);
    g.fovColumns = static_cast<float>(h.fovColumns);
    if (rows > 0)
        g.inplaneResolutionY = static_cast<float>(h.fovRows / rows);
    if (columns > 0)
        g.inplaneResolutionX = static_cast<float>(h.fovColumns / columns);
    g.centre = h.centre;
    g.normal = h.normal;
    g.rowDirection = h.rowVector;
    g.columnDirection = h.columnVector;
    g.sliceGap = h.distanceFactor * h.sliceThickness;
    g.repetitionTime = h.repetitionTime > 0.0 ? h.repetitionTime : 0.0;
    return g;
}

std::string SiemensVisionHeaderText(std::string_view bytes)
{
    SiemensVisionHeader h;
    if (!ParseSiemensVisionHeader(bytes, h))
        return {};
    std::string out;
    char line[128];
    auto number = [&](const char* key, double v) {
        std::snprintf(line, sizeof line, "%s%7.3f\n", key, v);
        out += line;
    };
    auto integer = [&](const char* key, int v) {
        std::snprintf(line, sizeof line, "%s%i\n", key, v);
        out += line;
    };
    number("SL:           ", h.sliceThickness);
    number("TR:           ", h.repetitionTime);
    number("TE:           ", h.echoTime);
    number("FA:           ", h.flipAngle);
    number("Tesla:        ", h.fieldStrength);
    number("FOV row:      ", h.fovRows);
    number("FOV col:      ", h.fovColumns);
    number("CenterX:      ", h.centre[0]);
    number("CenterY:      ", h.centre[1]);
    number("CenterZ:      ", h.centre[2]);
    number("NormalX:      ", h.normal[0]);
    number("NormalY:      ", h.normal[1]);
    number("NormalZ:      ", h.normal[2]);
    number("Slice shift:  ", h.sliceShift);
    number("RowVecX:      ", h.rowVector[0]);
    number("RowVecY:      ", h.rowVector[1]);
    number("RowVecZ:      ", h.rowVector[2]);
    number("ColVecX:      ", h.columnVector[0]);
    number("ColVecY:      ", h.columnVector[1]);
    number("ColVecZ:      ", h.columnVector[2]);
    integer("Rows:             ", h.rows);
    integer("Columns:          ", h.columns);
    number("RowPixelSize: ", h.rowPixelSize);
    number("ColPixelSize: ", h.columnPixelSize);
    for (const auto& [from, to] : kTextFields) {
        out.append(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1)));
        out += '\n';
    }
    return out;
}

std::uint64_t SiemensTileOffset(const SiemensTileLayout& l)
{
    if (l.tileColumns <= 0 || l.imageWidth <= 0)
        return l.headerSize;
    const std::uint64_t across = static_cast<std::uint64_t>(l.imageWidth / l.tileColumns);
    const std::uint64_t index = static_cast<std::uint64_t>(l.tileIndex);
    const std::uint64_t bpp = l.pixelFormat == 1 ? 1 : 2;
    return l.headerSize + ((index / across) * static_cast<std::uint64_t>(l.tileRows) *
                               static_cast<std::uint64_t>(l.imageWidth) +
                           (index % across) * static_cast<std::uint64_t>(l.tileColumns)) *
                              bpp;
}

bool LoadSiemensImaTile(const std::string& path, const SiemensTileLayout& l, const ScannerStatisticsOptions& options,
                        bool readGeometry, SiemensTile& tile, ReaderFailure& failure)
{
    RandomAccessFile file;
    if (!file.Open(path))
        return FailReading(failure, file.OpenFailure().Message(QuotedReaderPath(path)));

    const std::string where = "ERROR: Can not read tile " + std::to_string(l.tileIndex) + " of " + QuotedReaderPath(path) + ": ";
    if (l.tileRows < 1 || l.tileColumns < 1)
        return FailReading(failure, where + "the tile size " + std::to_string(l.tileRows) + " x " +
                                 std::to_string(l.tileColumns) + " is not a size.");
    if (l.imageWidth < l.tileColumns)
        return FailReading(failure, where + "the image width " + std::to_string(l.imageWidth) +
                                 " is below the tile columns " + std::to_string(l.tileColumns) + ".");
    if (l.pixelFormat != 1 && l.pixelFormat != 2)
        return FailReading(failure, where + "pixel format " + std::to_string(l.pixelFormat) + " is not read (1 or 2 is).");
    if (l.tileIndex < 0)
        return FailReading(failure, where + "the tile index is below 0.");

    const std::uint64_t bpp = l.pixelFormat == 1 ? 1 : 2;
    const std::uint64_t width = static_cast<std::uint64_t>(l.imageWidth);
    const std::uint64_t tileRows = static_cast<std::uint64_t>(l.tileRows);
    const std::uint64_t tileColumns = static_cast<std::uint64_t>(l.tileColumns);
    const std::uint64_t start = SiemensTileOffset(l);
    // From the first pixel of the tile to the last: every row of the image in
    // between (the rows of the neighbouring tiles are skipped).
    const std::uint64_t span = ((tileRows - 1) * width + tileColumns) * bpp;
    if (!file.Contains(start, span)) {
        return FailReading(failure, "ERROR: Unable to position file pointer in proecedure LoadBFFile\n\nFile " +
                                 QuotedReaderPath(path) + ": tile " + std::to_string(l.tileIndex) + " of " +
                                 std::to_string(l.tileRows) + " x " + std::to_string(l.tileColumns) +
                                 " pixels in an image " + std::to_string(l.imageWidth) + " wide needs bytes " +
                                 std::to_string(start) + " to " + std::to_string(start + span) + "; the file holds " +
                                 std::to_string(file.Length()) + ".");
    }

    SiemensTile out;
    if (readGeometry && l.headerSize >= 4144) {
        std::string header(static_cast<std::size_t>(std::min<std::uint64_t>(l.headerSize, kSiemensVisionHeaderSize)),
                           '\0');
        if (!file.ReadAt(0, header.data(), header.size()))
            return FailReading(failure, "ERROR: Can not read the header of " + QuotedReaderPath(path) + ".");
        header.resize(kSiemensVisionHeaderSize, '\0');  // fields beyond a shorter header read as 0 (none used)
        SiemensVisionHeader h;
        ParseSiemensVisionHeader(header, h);
        out.geometry = SiemensVisionGeometry(h, l.tileRows, l.tileColumns);
        out.geometryRead = true;
    }

    std::vector<unsigned char> bytes(static_cast<std::size_t>(span));
    if (!file.ReadAt(start, bytes.data(), bytes.size()))
        return FailReading(failure, "ERROR: Can not read tile " + std::to_string(l.tileIndex) + " of " + QuotedReaderPath(path) + ".");

    out.image.rows = l.tileRows;
    out.image.columns = l.tileColumns;
    out.image.pixels.resize(static_cast<std::size_t>(tileRows * tileColumns));
    std::uint16_t* dst = out.image.pixels.data();
    for (std::uint64_t r = 0; r < tileRows; ++r) {
        const unsigned char* src = bytes.data() + r * width * bpp;
        if (bpp == 1) {
            for (std::uint64_t c = 0; c < tileColumns; ++c)
                *dst++ = src[c];
        } else if (l.bigEndian) {
            for (std::uint64_t c = 0; c < tileColumns; ++c)
                *dst++ = static_cast<std::uint16_t>((src[2 * c] << 8) | src[2 * c + 1]);
        } else {
            for (std::uint64_t c = 0; c < tileColumns; ++c)
                *dst++ = static_cast<std::uint16_t>(src[2 * c] | (src[2 * c + 1] << 8));
        }
    }
    out.image.statistics = ComputeScannerImageStatistics(out.image.pixels.data(), l.tileRows, l.tileColumns,
                                                         kTileStatisticsRule, options);
    tile = std::move(out);
    return true;
}

namespace {

// Collects the positions from text lines of at most 255 characters, fed in
// pieces of any size: a longer line is looked at in 255-character parts, and a
// line is looked at up to its first zero byte, as a C string.
//
// Siemens writes no line for a coordinate that is 0, so a line belongs to the
// slice its "asSlice[k]" names: the first slice is slice 0 and the last one
// the highest slice named (or sSliceArray.lSize - 1), each with 0 for the
// coordinates it has no line of. Lines without a slice number are counted
// in order: the first of each name gives the first slice, later ones the
// last.
class SlicePositionScanner {
public:
    void Feed(std::string_view bytes)
    {
        for (char c : bytes) {
            m_line += c;
            if (c == '\n' || m_line.size() == 255)
                Line();
        }
    }
    SiemensSlicePositions Finish()
    {
        if (!m_line.empty())
            Line();
        SiemensSlicePositions p = m_counted;
        if (m_highestSlice >= 0) {
            int last = m_highestSlice;
            if (m_size > 0 && m_size - 1 > last && m_size <= kMaxSlices)
                last = m_size - 1;
            p.first = ValuesOf(0);
            p.last = ValuesOf(last);
        }
        return p;
    }

private:
    // Slice numbers beyond this are not slices of a protocol.
    static constexpr int kMaxSlices = 4096;

    std::array<double, 3> ValuesOf(int slice) const
    {
        const auto it = m_slices.find(slice);
        return it == m_slices.end() ? std::array<double, 3>{} : it->second;
    }

    // The number of "asSlice[k]" at the start of text, or -1.
    static int SliceNumber(std::string_view text)
    {
        if (text.empty() || text[0] != '[')
            return -1;
        int k = 0;
        std::size_t i = 1;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 6; ++i)
            k = k * 10 + (text[i] - '0');
        return i > 1 && i < text.size() && text[i] == ']' && k <= kMaxSlices ? k : -1;
    }

    void Line()
    {
        static constexpr std::string_view kNames[3] = {"sPosition.dSag", "sPosition.dCor", "sPosition.dTra"};
        std::string_view line(m_line);
        const std::size_t zero = line.find('\0');
        if (zero != std::string_view::npos)
            line = line.substr(0, zero);
        static constexpr std::string_view kSize = "sSliceArray.lSize";
        if (const std::size_t at = line.find(kSize); at != std::string_view::npos) {
            const std::size_t eq = line.find('=', at);
            if (eq != std::string_view::npos)
                m_size = static_cast<int>(std::clamp(LeadingNumber(line.substr(eq + 1)), -1.0, 1e6));
        }
        const std::size_t slice = line.find("asSlice");
        if (slice != std::string_view::npos) {
            const int number = SliceNumber(line.substr(slice + 7));
            if (number >= 0)
                m_highestSlice = std::max(m_highestSlice, number);
            for (int k = 0; k < 3; ++k) {
                if (line.find(kNames[k]) == std::string_view::npos)
                    continue;
                const std::size_t eq = line.find('=');
                if (eq == std::string_view::npos)
                    break;  // no value on this line
                const double v = LeadingNumber(line.substr(std::min(line.size(), eq + 2)));
                (m_counted.occurrences[k] == 0 ? m_counted.first : m_counted.last)[k] = v;
                ++m_counted.occurrences[k];
                if (number >= 0)
                    m_slices[number][k] = v;
                break;
            }
        }
        m_line.clear();
    }

    std::string m_line;
    SiemensSlicePositions m_counted;  // by the order of the lines
    std::map<int, std::array<double, 3>> m_slices;  // positions by slice number
    int m_highestSlice = -1;
    int m_size = -1;  // sSliceArray.lSize
};

}  // namespace

SiemensSlicePositions ParseSiemensSlicePositions(std::string_view text)
{
    SlicePositionScanner scanner;
    scanner.Feed(text);
    return scanner.Finish();
}

bool ReadSiemensSlicePositions(const std::string& path, SiemensSlicePositions& positions, ReaderFailure& failure)
{
    RandomAccessFile file;
    if (!file.Open(path))
        return FailReading(failure, file.OpenFailure().Message(QuotedReaderPath(path)));
    SlicePositionScanner scanner;
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> buffer(kPiece);
    for (std::uint64_t offset = 0; offset < file.Length();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file.Length() - offset));
        if (!file.ReadAt(offset, buffer.data(), n))
            return FailReading(failure, "ERROR: Can not read " + QuotedReaderPath(path) + ".");
        scanner.Feed(std::string_view(buffer.data(), n));
        offset += n;
    }
    positions = scanner.Finish();
    return true;
}
