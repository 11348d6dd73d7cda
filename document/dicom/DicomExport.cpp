#include "document/dicom/DicomExport.h"

#include "platform/ReplacingFile.h"
#include "document/dicom/DicomWalker.h"
#include "platform/MessageBox.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// ---- Dialog values -----------------------------------------------------------------

ExportDicomValues::ExportDicomValues()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec)
        SetExportDirectory(cwd.string());
}

void ExportDicomValues::SetExportDirectory(const std::string& folder)
{
    m_strExportDirectory = folder;
    if (!m_strExportDirectory.empty() && m_strExportDirectory.back() != '/')
        m_strExportDirectory += '/';
}

namespace {

bool HasControlCharacters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

bool ExportDicomValues::Validate(std::string& message) const
{
    message.clear();
    std::error_code ec;
    if (m_strTemplateFile.empty()) {
        message = "ERROR: Please name a DICOM file from which the header of the exported files is made.";
    } else if (!fs::is_regular_file(m_strTemplateFile, ec) || access(m_strTemplateFile.c_str(), R_OK) != 0) {
        message = "ERROR: The header template >  " + m_strTemplateFile + "  < is not a readable file.";
    } else if (m_strFilePrefix.find('/') != std::string::npos || HasControlCharacters(m_strFilePrefix)) {
        message = "ERROR: The file prefix must not hold a \"/\" or control characters.";
    } else if (m_strFileExtension.find('/') != std::string::npos || HasControlCharacters(m_strFileExtension) ||
               (!m_strFileExtension.empty() && m_strFileExtension.front() == '.')) {
        message = "ERROR: The file extension is given without its point and must not hold a \"/\" or control "
                  "characters.";
    } else if (m_strExportDirectory.empty() || !fs::is_directory(m_strExportDirectory, ec)) {
        message = "ERROR: The export directory >  " + m_strExportDirectory + "  < is not a folder.";
    }
    return message.empty();
}

std::string ExportDicomValues::OutputPath(int imageNumber) const
{
    std::string dir = m_strExportDirectory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + DicomExportFileName(m_strFilePrefix, imageNumber, m_strFileExtension);
}

std::string DicomExportFileName(const std::string& prefix, int imageNumber, const std::string& extension)
{
    std::string name = prefix + std::to_string(imageNumber);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

void DicomExportState::Apply(const ExportDicomValues& values)
{
    m_strDicomPrefix = values.m_strFilePrefix;
    m_strDicomExtension = values.m_strFileExtension;
    m_strDicomTemplate = values.m_strTemplateFile;
}

// ---- The copy --------------------------------------------------------------------

namespace {

const char* const kReadPastEnd = "ERROR: Read past the end of file !";
const char* const kTooLarge = "ERROR: Element size too large, problems interpreting/reading this DICOM file!";
const char* const kUnexpected = "ERROR: Unexpected parsing result in routine \"SaveDicom\".";
const char* const kWindowWidth = "ERROR: Could not prepare window width value in routine \"SaveDicom\".";

void Put16(std::string& out, std::size_t at, std::uint16_t v, bool bigEndian)
{
    out[at] = static_cast<char>(bigEndian ? v >> 8 : v & 0xFF);
    out[at + 1] = static_cast<char>(bigEndian ? v & 0xFF : v >> 8);
}

void Put32(std::string& out, std::size_t at, std::uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> shift) & 0xFF);
    }
}

// Appends the element's header with its length field replaced.
void AppendHeader(std::string& out, const unsigned char* data, const DicomElement& e, std::uint32_t length)
{
    const std::size_t at = out.size();
    out.append(reinterpret_cast<const char*>(data + e.offset), e.valueOffset - e.offset);
    const std::size_t lengthAt = at + (e.lengthOffset - e.offset);
    if (e.lengthBytes == 2)
        Put16(out, lengthAt, static_cast<std::uint16_t>(length), e.bBigEndian);
    else
        Put32(out, lengthAt, length, e.bBigEndian);
}

void AppendBytes(std::string& out, const unsigned char* data, std::size_t from, std::size_t to)
{
    out.append(reinterpret_cast<const char*>(data + from), to - from);
}

struct Failure {
    DicomMessage& message;
    bool operator()(std::string text, unsigned type = MB_OK)
    {
        message.text = std::move(text);
        message.type = type;
        return false;
    }
};

std::string InFile(const std::string& path, const DicomElement& e)
{
    return "\nTemplate: " + path + ", element " + e.TagText();
}

// The checks of the layout that both walks of the template share.
bool TemplateLayout(const unsigned char* data, std::size_t size, const std::string& path, DicomLayout& layout,
                    DicomMessage& message)
{
    Failure fail{message};
    const DicomProbe probe = ProbeDicomLayout(data, size, layout);
    if (const char* name = DicomCompressedSyntaxName(layout.strTransferSyntax))
        return fail("ERROR: The header template >  " + path + "  < is compressed with the transfer syntax " + name +
                    " (" + layout.strTransferSyntax + "); only uncompressed DICOM files can serve as templates.");
    if (probe == DicomProbe::NoPixelData)
        return fail("ERROR: The header template >  " + path + "  < has no Pixel Data element (7FE0,0010); it is not "
                    "a DICOM image file.");
    if (probe == DicomProbe::NoMetaGroup)
        return fail("ERROR: Could not find expected metaheader group\nTemplate: " + path);
    return true;
}

// The checks of a value that is copied or skipped: a length beyond the file
// or beyond the limit of skipped values ends the walk. (A value of odd length
// is copied as it is.)
bool CheckCopiedValue(const DicomElementWalker& walker, const DicomElement& e, const std::string& path,
                      DicomMessage& message)
{
    Failure fail{message};
    if (e.length > kDicomMaxSkippedLength)
        return fail(kTooLarge + InFile(path, e) + ", " + std::to_string(e.length) + " bytes");
    if (e.length > walker.BytesLeft(e))
        return fail("ERROR: The header template >  " + path + "  < is truncated: element " + e.TagText() +
                    " has a value length of " + std::to_string(e.length) + " bytes, but only " +
                    std::to_string(walker.BytesLeft(e)) + " bytes are left.");
    return true;
}

// The template must be one the image reader walks up to its pixels, with Rows
// and Columns present (the copy rewrites them but adds none). Its other
// elements keep their lengths in the copy, so a template the reader walks
// gives a file the reader walks.
bool CheckTemplateReadable(const unsigned char* data, std::size_t size, const std::string& path,
                           DicomMessage& message)
{
    Failure fail{message};
    DicomSeriesGeometry geometry;
    DicomImageHeader header;
    DicomMessage walk;
    if (!WalkDicomImageHeader(data, size, path, 0, 0, 0, geometry, header, walk))
        return fail("ERROR: The header template >  " + path + "  < can not be read as a DICOM image:\n" + walk.text);
    if (header.rows == 0 || header.columns == 0)
        return fail("ERROR: The header template >  " + path + "  < has no " +
                    (header.rows == 0 ? "Rows (0028,0010)" : "Columns (0028,0011)") +
                    " element before its Pixel Data; the exported files would have none.");
    if (header.numberOfFrames > 1)
        return fail("ERROR: The header template >  " + path + "  < is an enhanced multi-frame image of " +
                    std::to_string(header.numberOfFrames) + " frames (Number of Frames (0028,0008)); the exported "
                    "files would claim as many frames for one slice. Choose a single-image DICOM file as the "
                    "template.");
    return true;
}

// The exported file reads back as what was written: 256 x 256 pixels of 16
// bits in the byte order they were written in, one sample each.
bool CheckExportReadsBack(const std::string& out, bool pixelsBigEndian, const std::string& path,
                          DicomMessage& message)
{
    DicomSeriesGeometry geometry;
    DicomImageHeader header;
    DicomMessage walk;
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    if (WalkDicomImageHeader(bytes, out.size(), path, 0, 0, 0, geometry, header, walk) &&
        header.rows == kDicomExportSize && header.columns == kDicomExportSize && header.bitsAllocated == 16 &&
        header.samplesPerPixel == 1 && header.pixelData.length == 2u * kDicomExportSize * kDicomExportSize &&
        header.pixelBytesLeft >= header.pixelData.length && header.pixelBigEndian == pixelsBigEndian)
        return true;
    return Failure{message}("ERROR: The header template >  " + path + "  < gives DICOM files that can not be read "
                            "back; no file was written." +
                            (walk.text.empty() ? std::string() : "\n" + walk.text));
}

} // namespace

bool FormatDicomDecimal(double z, std::size_t width, std::string& text)
{
    width = std::min<std::size_t>(width, 16);
    char buffer[64];
    // The shortest text that reads back as z, then ever fewer digits.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, z);
    if (r.ec == std::errc() && static_cast<std::size_t>(r.ptr - buffer) <= width) {
        text.assign(buffer, r.ptr);
        return true;
    }
    for (int precision = 15; precision >= 1; --precision) {
        r = std::to_chars(buffer, buffer + sizeof buffer, z, std::chars_format::general, precision);
        if (r.ec == std::errc() && static_cast<std::size_t>(r.ptr - buffer) <= width) {
            text.assign(buffer, r.ptr);
            return true;
        }
    }
    return false;
}

int FindDicomImageNumberLength(const unsigned char* data, std::size_t size, const std::string& path,
                               DicomMessage& message)
{
    Failure fail{message};
    DicomLayout layout;
    if (!TemplateLayout(data, size, path, layout, message))
        return -1;
    DicomElementWalker walker(data, size, layout);
    DicomElement e;
    for (;;) {
        if (!walker.Next(e)) {
            fail(std::string(kReadPastEnd) + "\nThe header template >  " + path +
                 "  < ends before its Image Number element (0020,0013).");
            return -1;
        }
        if (e.depth == 0 && e.Is(0x0020, 0x0013)) {
            if (e.Undefined() || e.length > 64 || e.length > walker.BytesLeft(e)) {
                fail("ERROR: The header template >  " + path + "  < has an Image Number element (0020,0013) of "
                     "a bad length.");
                return -1;
            }
            return static_cast<int>(e.length);
        }
        if (e.depth == 0 && e.Is(0x7FE0, 0x0010)) {
            fail(std::string(kReadPastEnd) + "\nThe header template >  " + path +
                 "  < has no Image Number element (0020,0013) before its Pixel Data.");
            return -1;
        }
        if (e.Undefined())
            continue;
        if (!CheckCopiedValue(walker, e, path, message))
            return -1;
        walker.Skip(e);
    }
}

namespace {

// Decimal strings joined by backslashes, padded with a space to an even
// length; false when a number has no form of at most 16 characters.
bool DecimalStrings(std::initializer_list<double> values, double resolution, std::string& text)
{
    text.clear();
    for (double v : values) {
        // Rounded to the resolution, so that a direction's 6e-17 reads 0.
        v = std::round(v / resolution) * resolution + 0.0;
        std::string number;
        if (!std::isfinite(v) || !FormatDicomDecimal(v, 16, number))
            return false;
        text += (text.empty() ? "" : "\\") + number;
    }
    if (text.size() % 2)
        text += ' ';
    return true;
}

// A rewritten value of a text element with its new length; the change of the
// length is added to `change`.
void AppendText(std::string& out, const unsigned char* data, const DicomElement& e, const std::string& text,
                std::int64_t& change)
{
    AppendHeader(out, data, e, static_cast<std::uint32_t>(text.size()));
    out += text;
    change += std::int64_t(text.size()) - std::int64_t(e.length);
}

bool FormatDicomSliceInto(const unsigned char* data, std::size_t size, const std::string& path, int imageNumber,
                          const DicomSliceBitmap& slice, DicomExportState& state, std::string& out,
                          DicomMessage& message, const DicomSliceGeometry* geometry)
{
    Failure fail{message};
    message = DicomMessage{};
    out.clear();
    if (imageNumber < 1 || imageNumber > 9999)
        return fail("ERROR: The image number " + std::to_string(imageNumber) + " of a DICOM slice is not within 1 to "
                    "9999.");
    if (!slice.bits || slice.width < kDicomExportSize || slice.height < kDicomExportSize ||
        slice.rowStride < kDicomExportSize)
        return fail("ERROR: The slice to export as DICOM is smaller than 256 x 256 pixels.");

    const int numberLength = FindDicomImageNumberLength(data, size, path, message);
    if (numberLength < 0)
        return false;
    DicomLayout layout;
    if (!TemplateLayout(data, size, path, layout, message))
        return false;

    out.reserve(size + 2 * kDicomExportSize * kDicomExportSize);
    if (layout.bMetaHeader) {
        // A fresh preamble; the template's is not copied.
        out.assign(128, '\0');
        out += "DICM";
    }

    DicomElementWalker walker(data, size, layout);
    DicomElement e;
    double thickness = 0.0;
    // Where the value of the group length (0028,0000) was written, and how
    // much the rewritten elements of group 0028 change the group.
    std::size_t group28LengthAt = std::string::npos;
    DicomElement group28Element;
    std::int64_t group28Change = 0;
    // The same for group 0020, whose Image Number becomes 4 bytes long.
    std::size_t group20LengthAt = std::string::npos;
    DicomElement group20Element;
    std::int64_t group20Change = 4 - numberLength;
    // The texts of the slice's place, when it is known.
    std::string positionText, orientationText, spacingText;
    if (geometry) {
        const DicomSliceGeometry& g = *geometry;
        if (!DecimalStrings({g.position[0], g.position[1], g.position[2]}, 1e-4, positionText) ||
            !DecimalStrings({g.rowDirection[0], g.rowDirection[1], g.rowDirection[2], g.columnDirection[0],
                             g.columnDirection[1], g.columnDirection[2]},
                            1e-8, orientationText) ||
            !DecimalStrings({g.rowSpacing, g.columnSpacing}, 1e-6, spacingText))
            return fail("ERROR: The place of the slice in the patient's space can not be written as DICOM "
                        "numbers.");
    }
    for (;;) {
        if (!walker.Next(e))
            return fail(std::string(kReadPastEnd) + "\nThe header template >  " + path +
                        "  < ends before its Pixel Data.");
        const std::uint32_t tag = (std::uint32_t(e.group) << 16) | e.element;
        // Elements inside sequences are copied as they are.
        const bool rewritten = e.depth == 0 &&
                               (tag == 0x00200000 || tag == 0x00200013 || tag == 0x00200032 || tag == 0x00280000 ||
                                tag == 0x00280002 || tag == 0x00280004 || tag == 0x00280010 || tag == 0x00280011 ||
                                (geometry && (tag == 0x00200037 || tag == 0x00280030)) ||
                                tag == 0x00280100 || tag == 0x00280101 || tag == 0x00280102 || tag == 0x00281051 ||
                                tag == 0x00281052 || tag == 0x00281053 || tag == 0x7FE00000 || tag == 0x7FE00010);
        if (e.Undefined()) {
            if (tag == 0x7FE00010 && e.depth == 0)
                return fail("ERROR: The header template >  " + path + "  < holds compressed (encapsulated) pixel "
                            "data; only uncompressed DICOM files can serve as templates.");
            if (rewritten)
                return fail(kUnexpected + InFile(path, e) + " has an undefined length");
            AppendBytes(out, data, e.offset, e.valueOffset);  // a sequence or item: its elements follow
            continue;
        }
        if (!rewritten) {
            if (!CheckCopiedValue(walker, e, path, message))
                return false;
            if (e.depth == 0 && tag == 0x00180050)
                thickness = DicomTextNumber(walker.ValueText(e, 64));
            AppendBytes(out, data, e.offset, e.valueOffset + e.length);
            walker.Skip(e);
            continue;
        }

        if (tag == 0x7FE00010) {
            if (!CheckTemplateReadable(data, size, path, message))
                return false;
            if (group28LengthAt != std::string::npos) {
                const std::int64_t value = std::int64_t(walker.ValueU32(group28Element)) + group28Change;
                Put32(out, group28LengthAt, static_cast<std::uint32_t>(value), group28Element.bBigEndian);
            }
            if (group20LengthAt != std::string::npos) {
                const std::int64_t value = std::int64_t(walker.ValueU32(group20Element)) + group20Change;
                Put32(out, group20LengthAt, static_cast<std::uint32_t>(value), group20Element.bBigEndian);
            }
            // The slice: 256 rows of 256 16-bit values, 8 x the bitmap's value.
            const std::uint32_t length = 2u * kDicomExportSize * kDicomExportSize;
            const std::size_t at = out.size();
            AppendHeader(out, data, e, length);
            if (e.bHasVR) {
                out[at + 4] = 'O';
                out[at + 5] = 'W';
            }
            const std::size_t pixels = out.size();
            out.resize(pixels + length);
            for (int y = 0; y < kDicomExportSize; ++y) {
                const std::uint8_t* row = slice.bits + static_cast<std::ptrdiff_t>(y) * slice.rowStride;
                for (int x = 0; x < kDicomExportSize; ++x)
                    Put16(out, pixels + 2 * (static_cast<std::size_t>(y) * kDicomExportSize + x),
                          static_cast<std::uint16_t>(8 * row[x]), e.bBigEndian);
            }
            // Nothing after the Pixel Data is copied.
            if (!CheckExportReadsBack(out, e.bBigEndian, path, message)) {
                out.clear();
                return false;
            }
            return true;
        }

        if (e.length > walker.BytesLeft(e))
            return fail("ERROR: The header template >  " + path + "  < is truncated: element " + e.TagText() +
                        " has a value length of " + std::to_string(e.length) + " bytes, but only " +
                        std::to_string(walker.BytesLeft(e)) + " bytes are left.");

        switch (tag) {
        case 0x00200000: {
            // The group length follows the new lengths of the group's
            // rewritten elements, completed when the group is written.
            AppendBytes(out, data, e.offset, e.valueOffset + e.length);
            if (e.length == 4) {
                group20LengthAt = out.size() - 4;
                group20Element = e;
            }
            break;
        }
        case 0x00200037:
            AppendText(out, data, e, orientationText, group20Change);
            break;
        case 0x00280030:
            AppendText(out, data, e, spacingText, group28Change);
            break;
        case 0x7FE00000: {
            // The group length of the Pixel Data group: only the new Pixel Data follows.
            if (e.length != 4) {
                AppendBytes(out, data, e.offset, e.valueOffset + e.length);
                break;
            }
            const std::uint32_t header = layout.bExplicitVR ? 12 : 8;
            AppendHeader(out, data, e, 4);
            const std::size_t at = out.size();
            out.resize(at + 4);
            Put32(out, at, header + 2u * kDicomExportSize * kDicomExportSize, e.bBigEndian);
            break;
        }
        case 0x00280000: {
            // The group length of group 0028, completed when the group is written.
            AppendBytes(out, data, e.offset, e.valueOffset + e.length);
            if (e.length == 4) {
                group28LengthAt = out.size() - 4;
                group28Element = e;
            }
            break;
        }
        case 0x00280002:
        case 0x00280004: {
            // The slice is grey: one sample per pixel, MONOCHROME2 (a colour
            // template would describe the grey values as colours).
            const std::string photometric = "MONOCHROME2 ";
            if (tag == 0x00280002 && e.length != 2) {
                AppendBytes(out, data, e.offset, e.valueOffset + e.length);
                break;
            }
            const std::uint32_t length = tag == 0x00280002 ? 2u : static_cast<std::uint32_t>(photometric.size());
            AppendHeader(out, data, e, length);
            const std::size_t at = out.size();
            if (tag == 0x00280002) {
                out.resize(at + 2);
                Put16(out, at, 1, e.bBigEndian);
            } else {
                out += photometric;
            }
            group28Change += std::int64_t(length) - std::int64_t(e.length);
            break;
        }
        case 0x00200013: {
            char text[8];
            std::snprintf(text, sizeof text, "%4d", imageNumber);
            AppendHeader(out, data, e, 4);
            out.append(text, 4);
            break;
        }
        case 0x00200032: {
            const std::string value(walker.ValueText(e, e.length));
            if (geometry) {
                // The template's text is still kept by image 1 for the state.
                if (imageNumber == 1) {
                    const std::size_t slash = value.rfind('\\');
                    if (slash != std::string::npos) {
                        state.m_strDicomPosPrefix = value.substr(0, slash + 1);
                        state.m_strDicomPosZ = value.substr(slash + 1);
                    }
                }
                AppendText(out, data, e, positionText, group20Change);
                break;
            }
            if (imageNumber == 1) {
                const std::size_t slash = value.rfind('\\');
                if (slash == std::string::npos)
                    return fail("ERROR: The Image Position (Patient) of the header template >  " + path +
                                "  < has no backslash, so the slice position can not be written." +
                                InFile(path, e));
                state.m_strDicomPosPrefix = value.substr(0, slash + 1);
                state.m_strDicomPosZ = value.substr(slash + 1);
                AppendBytes(out, data, e.offset, e.valueOffset + e.length);
                break;
            }
            std::string prefix = state.m_strDicomPosPrefix, zText = state.m_strDicomPosZ;
            if (prefix.empty()) {
                // Image 1 was not exported from this template: its own position.
                const std::size_t slash = value.rfind('\\');
                if (slash == std::string::npos)
                    return fail("ERROR: The Image Position (Patient) of the header template >  " + path +
                                "  < has no backslash, so the slice position can not be written." +
                                InFile(path, e));
                prefix = value.substr(0, slash + 1);
                zText = value.substr(slash + 1);
            }
            const double z = DicomTextNumber(zText) + (imageNumber - 1) * thickness;
            std::string number;
            if (prefix.size() >= value.size() || !FormatDicomDecimal(z, value.size() - prefix.size(), number))
                return fail("ERROR: The slice position " + std::to_string(z) + " does not fit into the Image "
                            "Position (Patient) of the header template >  " + path + "  <.");
            std::string text = prefix + number;
            text.resize(value.size(), ' ');
            AppendHeader(out, data, e, e.length);
            out += text;
            break;
        }
        case 0x00280010:
        case 0x00280011:
        case 0x00280100:
        case 0x00280101:
        case 0x00280102: {
            if (e.length != 2)
                return fail(kUnexpected + InFile(path, e) + " has a value length of " + std::to_string(e.length) +
                            " bytes instead of 2");
            std::uint16_t v = 0;
            switch (tag) {
            case 0x00280010:
            case 0x00280011: v = kDicomExportSize; break;
            case 0x00280100: v = 16; break;
            case 0x00280101: v = 12; break;
            default: v = 11; break;
            }
            AppendHeader(out, data, e, 2);
            const std::size_t at = out.size();
            out.resize(at + 2);
            Put16(out, at, v, e.bBigEndian);
            break;
        }
        case 0x00281052:
        case 0x00281053: {
            // The slice's values are the values: no rescale of the template's
            // is carried over (Intercept 0, Slope 1, padded to the length).
            std::string text = tag == 0x00281053 ? "1" : "0";
            if (e.length == 0) {
                AppendBytes(out, data, e.offset, e.valueOffset);
                break;
            }
            text.resize(e.length, ' ');
            AppendHeader(out, data, e, e.length);
            out += text;
            break;
        }
        case 0x00281051: {
            if (e.length < 2)
                return fail(kWindowWidth + InFile(path, e));
            std::string text;
            if (e.length >= 4)
                text = std::string(e.length - 4, ' ') + "2048";
            else if (e.length == 3)
                text = "999";
            else
                text = "99";
            AppendHeader(out, data, e, e.length);
            out += text;
            break;
        }
        default: break;
        }
        walker.Skip(e);
    }
}

} // namespace

bool FormatDicomSlice(const unsigned char* data, std::size_t size, const std::string& path, int imageNumber,
                      const DicomSliceBitmap& slice, DicomExportState& state, std::string& out, DicomMessage& message,
                      const DicomSliceGeometry* geometry)
{
    // A template refused half-way leaves no half-made file behind.
    if (FormatDicomSliceInto(data, size, path, imageNumber, slice, state, out, message, geometry))
        return true;
    out.clear();
    return false;
}

bool SaveDicom(const std::string& templatePath, const std::string& outputPath, int imageNumber,
               const DicomSliceBitmap& slice, DicomExportState& state, DicomMessage& message,
               const DicomSliceGeometry* geometry)
{
    message = DicomMessage{};
    DicomFileBytes file;
    if (!file.Open(templatePath)) {
        message.text = file.OpenFailureMessage(templatePath);
        message.type = MB_ICONERROR;
        return false;
    }
    std::string bytes;
    if (!FormatDicomSlice(file.Data(), file.Size(), templatePath, imageNumber, slice, state, bytes, message,
                          geometry))
        return false;
    ReplacingFileWriter writer;
    if (!writer.Open(outputPath)) {
        message.text = "ERROR: Could not open file >  " + outputPath + "  < !";
        message.type = MB_ICONERROR;
        return false;
    }
    if (!writer.Write(bytes.data(), bytes.size()) || !writer.Commit()) {
        message.text = "ERROR: Could not write file >  " + outputPath + "  < !";
        message.type = MB_ICONERROR;
        return false;
    }
    return true;
}
