/*
 * Reads and writes GLM files: counts and names, then the design matrix, for version 2 the inverse
 * matrix, and last the map stack as one block of floats. Writing checks that the values fit their
 * fields before it opens the output, and commits the new file at the end. Reading takes the fixed
 * fields from a short prefix, checks them against the open document and the file's length, and
 * then reads the names, the matrices and the stack. Fields carry no tags, so both directions must
 * keep the same order, and both take the stack's size from the same two count functions. A
 * successful read hands over its results at the very end.
 */
#include "statistics/glm/GlmFile.h"

#include "app/core/ReferencedFile.h"

#include "document/formats/RandomAccessFile.h"
#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <functional>
#include <bit>
#include <cstring>
#include <new>

namespace gy {

const char* const kGlmReadOpenError = "ERROR: Unable to open GLM VTC map file for reading!";
const char* const kGlmWriteOpenError = "ERROR: Unable to open GLM VTC map file for writing!";
const char* const kGlmFmrIntoVmrError = "ERROR: You try to read a .FMR GLM into a .VMR project !";
const char* const kGlmVmrIntoFmrError = "ERROR: You try to read a .VMR GLM into a .FMR project !";
const char* const kGlmFmrDimensionsError = "ERROR: Dimensions of FMR GLM do not fit to loaded .FMR project !";
const char* const kGlmNoMemoryError = "ERROR: Insufficient memory for creating GLM-VTC map file!";
const char* const kGlmFileFilter = "GLM statistics file (*.glm)|*.glm||";
const char* const kIcaFileFilter = "Cortex-based ICA file (*.ica)|*.ica||";

// The floats of the design, the inverse and the stack are copied as they lie
// in memory: the file's byte order is the host's.
static_assert(std::endian::native == std::endian::little, "GLM files are read and written on little-endian hosts");

namespace {

// Fields 1 to 15 take at most this many bytes (the mask name included).
constexpr std::size_t kGlmHeadBytes = 64 + kGlmMaxStringLength + 1;

// The smallest number of bytes a study record and a predictor record take.
constexpr double kGlmMinStudyBytes = 4 + 1 + 1;
// Two empty strings of one 0 byte each and three 4-byte colour values, 14 bytes in all.
constexpr double kGlmMinPredictorBytes = 1 + 1 + 12;
// The largest.
constexpr std::uint64_t kGlmMaxStudyBytes = 4 + 2 * (kGlmMaxStringLength + 1);
// Used to size the second read, so that the longest names a file may hold still lie inside the
// buffer.
constexpr std::uint64_t kGlmMaxPredictorBytes = 2 * (kGlmMaxStringLength + 1) + 12;

std::string GlmEndsEarly(const char* what)
{
    return std::string("ERROR: The GLM file ends before its ") + what + " - the file is damaged.";
}

const std::string kGlmLongString =
    "ERROR: A name in the GLM file is longer than " + std::to_string(kGlmMaxStringLength) + " bytes.";

// With three predictors version 1 has 3 + 2 = 5 maps and version 2 has 2 * 3 + 3 = 9, or 10 with
// serial correction. A negative count gives 0, as its cast would be huge.
std::size_t GlmMapCountOf(int version, int n, bool serial)
{
    if (n < 0)
        return 0;
    const std::size_t un = static_cast<std::size_t>(n);
    return version == 1 ? un + 2 : 2 * un + 3 + (serial ? 1 : 0);
}

// The text of a string field: up to the first 0 byte.
std::string_view GlmFieldText(const std::string& s)
{
    // Without a 0 byte find returns npos and the whole string is taken. The cut matters because
    // the reader ends a name at its first 0: a 0 written inside a name would shift all the fields
    // after it. The view points into s and must not outlive it.
    return std::string_view(s).substr(0, s.find('\0'));
}

// Applies how to every file name the content stores: the mask file and the
// studies' data and design files ("Interactive" names a design made in the
// dialog, no file).
void GlmStoredNames(GlmFileContent& c, const std::function<std::string(const std::string&)>& how)
{
    // Used in both directions: WriteGlmFile turns the names into stored references, ReadGlmFile
    // turns them back into the files they mean. Empty names stay empty.
    if (!c.maskFile.empty())
        c.maskFile = how(c.maskFile);
    for (std::string& f : c.glm.studyFiles)
        if (!f.empty())
            f = how(f);
    for (std::string& f : c.glm.studyDesignFiles)
        if (!f.empty() && f != "Interactive")
            f = how(f);
}

bool GlmFitsU16(int v)
{
    return v >= 0 && v <= 0xFFFF;
}

// A parse over bytes read from the file: the reader and its buffer, so that a
// string can be looked for in place.
class GlmParser {
public:
    explicit GlmParser(std::string bytes) : m_bytes(std::move(bytes)), m_reader(m_bytes) {}

    // Reads through this reference share one position with String and Floats, so the calls must
    // follow the order of the fields.
    ByteReader& R() { return m_reader; }

    // A 0-terminated string of at most kGlmMaxStringLength bytes; false with the message.
    bool String(std::string& out, const char* what, std::string& message)
    {
        // The search covers one byte more than the longest name, so a name of exactly
        // kGlmMaxStringLength bytes still finds its 0. When there is none, a full window means the
        // name is too long, and a shorter one means the file ended. On success the position moves
        // past the 0 byte too.
        const std::size_t pos = m_reader.Pos();
        const std::size_t scan = std::min(m_reader.Remaining(), kGlmMaxStringLength + 1);
        const void* zero = scan ? std::memchr(m_bytes.data() + pos, 0, scan) : nullptr;
        if (!zero) {
            message = scan > kGlmMaxStringLength ? kGlmLongString : GlmEndsEarly(what);
            return false;
        }
        const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(zero) - (m_bytes.data() + pos));
        m_reader.Text(out, len);
        m_reader.Skip(1);
        return true;
    }

    bool Floats(std::vector<float>& out, std::size_t count)
    {
        // The bytes are counted before the vector is resized, so a count larger than the rest of
        // the buffer allocates nothing. The call then returns the result of a skip over those same
        // bytes.
        if (!m_reader.Has(4ull * count))
            return m_reader.Skip(4ull * count);
        out.resize(count);
        return m_reader.Bytes(out.data(), 4ull * count);
    }

private:
    // Declared before m_reader, which is built from it: members are initialised in the order of
    // declaration, so the two must not change places.
    std::string m_bytes;
    ByteReader m_reader;
};

bool GlmReadPrefix(const RandomAccessFile& file, std::uint64_t size, std::string& bytes)
{
    // A file shorter than size is no failure here; the buffer is just shorter, and the parser
    // finds the end when a field is missing.
    bytes.assign(static_cast<std::size_t>(std::min(size, file.Length())), '\0');
    return file.ReadAt(0, bytes.data(), bytes.size());
}

}  // namespace

std::size_t GlmFileContent::MapCount() const
{
    // Goes by the content's own version, not by glm.fileVersion; ReadGlmFile sets both to the same
    // value.
    return GlmMapCountOf(version, glm.predictors, glm.serialCorrection);
}

std::size_t GlmFileContent::Voxels() const
{
    // An FMR project stores three sizes in dims, a VTC three pairs of start and end. A result of 0
    // stands for dimensions that make no grid, and both reading and writing refuse it.
    if (kind == GlmKindFMR) {
        if (dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0)
            return 0;
        return static_cast<std::size_t>(dims[0]) * static_cast<std::size_t>(dims[1]) * static_cast<std::size_t>(dims[2]);
    }
    if (resolution <= 0)
        return 0;
    std::size_t s = 1;
    for (int a = 0; a < 3; ++a) {
        // Axis 1 uses dims[2] and dims[3]. A box from 57 to 231 at resolution 3 gives 58, while
        // one from 10 to 12 gives 2 / 3 = 0 and with it no voxels at all.
        const int extent = (dims[2 * a + 1] - dims[2 * a]) / resolution;
        if (extent <= 0)
            return 0;
        s *= static_cast<std::size_t>(extent);
    }
    return s;
}

namespace {

// Fields 1 to 17: the bytes before the design matrix. False with the message
// when a value does not fit its field (FormatGlmFileHeader).
bool FormatGlmFileHead(const GlmFileContent& c, std::string& bytes, std::string& message)
{
    const GlmState& g = c.glm;
    if (c.version != 1 && c.version != 2) {
        message = "ERROR: A GLM file of version " + std::to_string(c.version) + " can not be written.";
        return false;
    }
    const int n = g.predictors, T = g.timePoints, studies = g.studies;
    // ReadGlmFile applies the same limits, so counts accepted here are accepted again on reading.
    // A GLM with no studies is allowed, one with more studies than predictors is not.
    if (n < 1 || T < 1 || studies < 0 || studies > n) {
        message = "ERROR: The GLM holds no predictors or no time points; nothing was written.";
        return false;
    }
    const std::size_t un = static_cast<std::size_t>(n), us = static_cast<std::size_t>(studies);
    // The loops below index these lists by the counts, so each must be at least that long; longer
    // ones pass, and their extra entries are not written. The inverse is asked for in version 2,
    // the version that stores it.
    if (g.studyTimePoints.size() < us || g.studyFiles.size() < us || g.studyDesignFiles.size() < us ||
        g.predictorLabels.size() < un || g.predictorNames.size() < un || g.predictorRed.size() < un ||
        g.predictorGreen.size() < un || g.predictorBlue.size() < un || !GlmDesignHeld(g) ||
        (c.version == 2 && g.inverse.size() < un * un)) {
        message = "ERROR: The GLM's lists are shorter than its counts; nothing was written.";
        return false;
    }
    // The resolution takes two bytes in the file, the separation and the transformation one byte
    // each; a larger value would be cut by the casts below.
    if (!GlmFitsU16(c.resolution) || g.separation < 0 || g.separation > 255 || g.zTransformation < 0 ||
        g.zTransformation > 255) {
        message = "ERROR: A value of the GLM does not fit in a GLM file; nothing was written.";
        return false;
    }
    const int dimCount = c.kind == GlmKindFMR ? 3 : 6;
    for (int i = 0; i < dimCount; ++i) {
        if (!GlmFitsU16(c.dims[static_cast<std::size_t>(i)])) {
            message = "ERROR: The GLM's dimensions do not fit in a GLM file; nothing was written.";
            return false;
        }
    }
    // Version 1 has no field for the kind: a first word of 65535 marks an FMR project there. A VTC
    // box starting at that value would be read back as one.
    if (c.version == 1 && c.kind == GlmKindVTC && c.dims[0] == 0xFFFF) {
        message = "ERROR: A VTC box starting at 65535 can not be written to a version-1 file.";
        return false;
    }
    // Measured up to the first 0 byte, because that is the part that gets written.
    auto tooLong = [](const std::string& s) { return GlmFieldText(s).size() > kGlmMaxStringLength; };
    bool longName = c.version == 2 && tooLong(c.maskFile);
    for (std::size_t i = 0; i < us; ++i)
        longName = longName || tooLong(g.studyFiles[i]) || tooLong(g.studyDesignFiles[i]);
    for (std::size_t i = 0; i < un; ++i)
        longName = longName || tooLong(g.predictorLabels[i]) || tooLong(g.predictorNames[i]);
    if (longName) {
        message = "ERROR: A name in the GLM is longer than " + std::to_string(kGlmMaxStringLength) +
                  " bytes, the longest a file stores; nothing was written.";
        return false;
    }

    // From here on nothing is refused. The sequence of writes is the file format, and ReadGlmFile
    // must take the fields in just this order.
    ByteWriter w;
    w.U16(static_cast<std::uint16_t>(c.version));
    if (c.version == 2)
        w.U8(static_cast<std::uint8_t>(c.kind == GlmKindFMR ? 0 : 1));
    w.I32(T);
    w.I32(n);
    w.I32(studies);
    w.U8(static_cast<std::uint8_t>(g.separation));
    w.U8(static_cast<std::uint8_t>(g.zTransformation));
    w.U16(static_cast<std::uint16_t>(c.resolution));
    if (c.version == 2) {
        w.U8(g.serialCorrection ? 1 : 0);
        w.F32(g.meanAR1Before);
        w.F32(g.meanAR1After);
    } else if (c.kind == GlmKindFMR) {
        // The version-1 mark of an FMR project, with two further words that the reader skips; the
        // three sizes follow.
        w.U16(0xFFFF);
        w.U16(0);
        w.U16(0);
    }
    for (int i = 0; i < dimCount; ++i)
        w.U16(static_cast<std::uint16_t>(c.dims[static_cast<std::size_t>(i)]));
    if (c.version == 2) {
        w.U8(c.useCortexMask ? 1 : 0);
        w.I32(g.fittedVoxels);
        w.Text(GlmFieldText(c.maskFile), true);
    }
    for (std::size_t i = 0; i < us; ++i) {
        // The unsigned count is stored with the same 32 bits, and the reader casts it back.
        w.I32(static_cast<std::int32_t>(g.studyTimePoints[i]));
        w.Text(GlmFieldText(g.studyFiles[i]), true);
        w.Text(GlmFieldText(g.studyDesignFiles[i]), true);
    }
    for (std::size_t i = 0; i < un; ++i) {
        w.Text(GlmFieldText(g.predictorLabels[i]), true);
        w.Text(GlmFieldText(g.predictorNames[i]), true);
        w.I32(static_cast<std::int32_t>(g.predictorRed[i]));
        w.I32(static_cast<std::int32_t>(g.predictorGreen[i]));
        w.I32(static_cast<std::int32_t>(g.predictorBlue[i]));
    }
    bytes = std::move(w.Data());
    return true;
}

// Fields 18 and 19, the design matrix and the inverse, handed to `write`
// piece by piece: a design held in blocks goes out a few of its rows at a
// time, never whole (the design of a group of many studies is large). False
// when a write failed.
bool WriteGlmDesignAndInverse(const GlmFileContent& c, const std::function<bool(const void*, std::size_t)>& write)
{
    const GlmState& g = c.glm;
    const std::size_t un = static_cast<std::size_t>(g.predictors), uT = static_cast<std::size_t>(g.timePoints);
    // A design held row by row is already laid out as the file wants it and goes out in one write.
    if (g.designBlocks.empty()) {
        if (!write(g.design.data(), 4 * uT * un))
            return false;
    } else {
        // About a megabyte of rows at a time.
        const std::size_t rowsAtOnce = std::max<std::size_t>(1, (std::size_t{1} << 18) / std::max<std::size_t>(1, un));
        // With 500 predictors 262,144 / 500 gives 524 rows at a time, which is 1,048,000 bytes. A
        // row wider than that limit still goes out one by one, as the count is at least 1.
        std::vector<float> rows;
        for (std::size_t first = 0; first < uT; first += rowsAtOnce) {
            // The last piece takes what is left: 1200 time points in steps of 524 make pieces of
            // 524, 524 and 152 rows.
            const std::size_t count = std::min(rowsAtOnce, uT - first);
            rows.resize(count * un);
            for (std::size_t t = 0; t < count; ++t)
                GlmDesignRow(g, static_cast<int>(first + t), rows.data() + t * un);
            if (!write(rows.data(), 4 * rows.size()))
                return false;
        }
    }
    // Version 1 ends with the design, so there success needs no further write.
    return c.version != 2 || write(g.inverse.data(), 4 * un * un);
}

}  // namespace

// Collects the head, the design and the inverse in memory, through the same two functions that
// WriteGlmFile uses, so the bytes agree for equal content. The callback can not report failure, so
// its result is not looked at. The caller's bytes change on success alone.
bool FormatGlmFileHeader(const GlmFileContent& c, std::string& bytes, std::string& message)
{
    std::string head;
    if (!FormatGlmFileHead(c, head, message))
        return false;
    WriteGlmDesignAndInverse(c, [&head](const void* data, std::size_t size) {
        head.append(static_cast<const char*>(data), size);
        return true;
    });
    bytes = std::move(head);
    return true;
}

// The stack must hold MapCount() * Voxels() floats of the content; the pointer carries no length,
// so the caller has to ensure that. It is read here and stays the caller's.
bool WriteGlmFile(const std::string& path, const GlmFileContent& content, const float* stack, std::string& message)
{
    const std::size_t voxels = content.Voxels();
    if (voxels == 0 || !stack) {
        message = "ERROR: The GLM has no map stack of the document's size; nothing was written.";
        return false;
    }
    // The files of the fit are stored relative to the GLM file when they lie
    // in its folder or below it (a study folder moved or copied as a whole
    // keeps its own files), else by their full paths.
    GlmFileContent stored = content;
    GlmStoredNames(stored, [&path](const std::string& name) { return StoredReference(path, name); });
    std::string head;
    // Formatted after the names were changed, so the length limit is applied to the names as they
    // will stand in the file. A refusal here comes before the output is opened.
    if (!FormatGlmFileHead(stored, head, message))
        return false;
    ReplacingFileWriter out;
    if (!out.Open(path)) {
        message = kGlmWriteOpenError;
        return false;
    }
    // The single writes are not examined; the result of Commit decides whether the file counts as
    // written.
    out.Write(head.data(), head.size());
    WriteGlmDesignAndInverse(stored, [&out](const void* data, std::size_t size) { return out.Write(data, size); });
    out.Write(stack, 4 * content.MapCount() * voxels);
    if (!out.Commit()) {
        message = "ERROR: The GLM file " + path + " could not be written completely; the previous file was kept.";
        return false;
    }
    return true;
}

bool ReadGlmFile(const std::string& path, const GlmFileTarget& target, GlmFileContent& content, GlmStackBuffer& stack,
                 std::string& message)
{
    RandomAccessFile file;
    if (!file.Open(path)) {
        message = kGlmReadOpenError;
        return false;
    }
    const std::uint64_t length = file.Length();
    std::string head;
    if (!GlmReadPrefix(file, kGlmHeadBytes, head)) {
        message = kGlmReadOpenError;
        return false;
    }

    // Fields 1 to 12.
    GlmFileContent c;
    GlmState& g = c.glm;
    // The parser owns the prefix, which is long enough for the fixed fields and the longest mask
    // name. A second parser takes over once the counts are known.
    GlmParser first(std::move(head));
    ByteReader& h = first.R();
    std::uint16_t version = 0;
    if (!h.U16(version)) {
        message = GlmEndsEarly("header");
        return false;
    }
    if (version != 1 && version != 2) {
        message = "ERROR: The GLM file has version " + std::to_string(version) +
                  "; only versions 1 and 2 can be read.";
        return false;
    }
    c.version = version;
    g.fileVersion = version;
    std::uint8_t kind = GlmKindVTC, separation = 0, zTrans = 0, serial = 0;
    std::int32_t T = 0, n = 0, studies = 0;
    std::uint16_t resolution = 0;
    // Version 1 has no byte for the kind, so the preset VTC stays until the mark below says
    // otherwise.
    if (version == 2)
        h.U8(kind);
    // The reads are not tested one by one; h.Failed() below catches a header cut off at any of
    // them, before the values are compared with the document.
    h.I32(T);
    h.I32(n);
    h.I32(studies);
    h.U8(separation);
    h.U8(zTrans);
    h.U16(resolution);
    if (version == 2) {
        h.U8(serial);
        h.F32(g.meanAR1Before);
        h.F32(g.meanAR1After);
    }
    std::uint16_t words[6] = {};
    if (version == 1) {
        h.U16(words[0]);
        // The mark of an FMR project in version 1: the two words after it are skipped, and the
        // first real size then replaces the mark in words[0].
        if (words[0] == 0xFFFF) {
            kind = GlmKindFMR;
            h.Skip(4);
            h.U16(words[0]);
        }
    } else {
        h.U16(words[0]);
    }
    if (version == 2 && kind > 1) {
        message = "ERROR: The GLM file has the unknown data kind " + std::to_string(kind) + ".";
        return false;
    }
    const int dimCount = kind == GlmKindFMR ? 3 : 6;
    // Starts at 1 because words[0] has been read above: two more words for an FMR project, five
    // more for a VTC box.
    for (int i = 1; i < dimCount; ++i)
        h.U16(words[i]);
    if (h.Failed()) {
        message = GlmEndsEarly("header");
        return false;
    }
    c.kind = kind;
    c.resolution = resolution;
    for (int i = 0; i < dimCount; ++i)
        c.dims[static_cast<std::size_t>(i)] = words[i];

    // The kind and size against the open document.
    if (kind == GlmKindFMR && !target.isFMR) {
        message = kGlmFmrIntoVmrError;
        return false;
    }
    if (kind == GlmKindVTC && !target.isVMR) {
        message = kGlmVmrIntoFmrError;
        return false;
    }
    // An FMR GLM has to match the project's sizes exactly. A VTC box is not compared with the
    // target here.
    if (kind == GlmKindFMR && (c.dims[0] != target.dimX || c.dims[1] != target.dimY || c.dims[2] != target.slices)) {
        message = kGlmFmrDimensionsError;
        return false;
    }
    // Each extent comes from 16-bit words, so the product of three stays below 2^48 and fits 64
    // bits.
    const std::size_t S = c.Voxels();
    if (S == 0) {
        message = kind == GlmKindFMR ? std::string(kGlmFmrDimensionsError)
                                     : std::string("ERROR: The VTC box of the GLM file does not fit its resolution.");
        return false;
    }
    // The lower bounds also make the later casts of these signed counts to unsigned types sound.
    if (T < 1 || n < 1 || studies < 0 || studies > n) {
        message = "ERROR: The GLM file's counts of time points (" + std::to_string(T) + "), predictors (" +
                  std::to_string(n) + ") or studies (" + std::to_string(studies) + ") are not valid.";
        return false;
    }
    g.timePoints = T;
    g.predictors = n;
    g.studies = studies;
    g.separation = separation;
    g.zTransformation = zTrans;
    g.serialCorrection = serial != 0;

    // Fields 13 to 15.
    if (version == 2) {
        std::uint8_t mask = 0;
        h.U8(mask);
        h.I32(g.fittedVoxels);
        if (h.Failed()) {
            message = GlmEndsEarly("mask fields");
            return false;
        }
        c.useCortexMask = mask != 0;
        if (!first.String(c.maskFile, "mask file name", message))
            return false;
    } else {
        // Version 1 does not store this number; -1 can not be mistaken for a count.
        g.fittedVoxels = -1;
    }

    // The counts against what is left of the file, before anything is sized
    // by them (in double: the products of hostile counts do not fit 64 bits).
    const std::size_t M = c.MapCount();
    const double un = n, uT = T;
    // The least the rest can take, with all names empty. For version 2 with T = 200, n = 3, no
    // studies and no serial correction that is 42 + 2400 + 36 bytes plus 36 for each voxel.
    const double need = studies * kGlmMinStudyBytes + un * kGlmMinPredictorBytes + 4.0 * uT * un +
                        (version == 2 ? 4.0 * un * un : 0.0) + 4.0 * static_cast<double>(M) * static_cast<double>(S);
    const std::uint64_t pos = h.Pos();
    if (need > static_cast<double>(length - pos)) {
        message = "ERROR: The GLM file is shorter than its counts of time points, predictors, studies and voxels "
                  "need - the file is damaged.";
        return false;
    }
    // The products are formed in integers after the test above, which has bounded them by the
    // length of the file.
    const std::uint64_t stackBytes = 4ull * M * S;
    // The most the part before the stack can take, with each name at its longest. It limits the
    // second read, so that the stack is not pulled into this buffer as a whole.
    const std::uint64_t middle = static_cast<std::uint64_t>(studies) * kGlmMaxStudyBytes +
                                 static_cast<std::uint64_t>(n) * kGlmMaxPredictorBytes +
                                 4ull * static_cast<std::uint64_t>(T) * static_cast<std::uint64_t>(n) +
                                 (version == 2 ? 4ull * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) : 0);
    std::string prefix;
    if (!GlmReadPrefix(file, std::min(length, pos + middle), prefix)) {
        message = GlmEndsEarly("predictors");
        return false;
    }
    GlmParser rest(std::move(prefix));
    ByteReader& r = rest.R();
    // The buffer starts at byte 0 of the file, so positions in it are file offsets. That is why
    // pos from the first parser can be used here, and r.Pos() below for the stack.
    r.Seek(pos);

    // Fields 16 to 19.
    const std::size_t us = static_cast<std::size_t>(studies), unn = static_cast<std::size_t>(n);
    g.studyTimePoints.resize(us);
    g.studyFiles.resize(us);
    g.studyDesignFiles.resize(us);
    for (std::size_t i = 0; i < us; ++i) {
        std::int32_t tp = 0;
        if (!r.I32(tp)) {
            message = GlmEndsEarly("studies");
            return false;
        }
        g.studyTimePoints[i] = static_cast<std::uint32_t>(tp);
        if (!rest.String(g.studyFiles[i], "studies", message) ||
            !rest.String(g.studyDesignFiles[i], "studies", message))
            return false;
    }
    g.predictorLabels.resize(unn);
    g.predictorNames.resize(unn);
    g.predictorRed.resize(unn);
    g.predictorGreen.resize(unn);
    g.predictorBlue.resize(unn);
    for (std::size_t i = 0; i < unn; ++i) {
        if (!rest.String(g.predictorLabels[i], "predictors", message) ||
            !rest.String(g.predictorNames[i], "predictors", message))
            return false;
        std::int32_t rgb[3] = {};
        // The first two results can be ignored: when the bytes run out at one of them, the third
        // read fails as well.
        r.I32(rgb[0]);
        r.I32(rgb[1]);
        if (!r.I32(rgb[2])) {
            message = GlmEndsEarly("predictors");
            return false;
        }
        g.predictorRed[i] = static_cast<unsigned>(rgb[0]);
        g.predictorGreen[i] = static_cast<unsigned>(rgb[1]);
        g.predictorBlue[i] = static_cast<unsigned>(rgb[2]);
    }
    // T rows of n values. A design that was written from blocks comes back in this dense form, and
    // designBlocks stays empty.
    if (!rest.Floats(g.design, static_cast<std::size_t>(T) * unn)) {
        message = GlmEndsEarly("design matrix");
        return false;
    }
    if (version == 2 && !rest.Floats(g.inverse, unn * unn)) {
        message = GlmEndsEarly("inverse matrix");
        return false;
    }

    // Field 20 in one block.
    const std::uint64_t stackAt = r.Pos();
    // Tested again because the earlier sum assumed empty names, and real ones take more room. The
    // first comparison keeps the unsigned subtraction from wrapping.
    if (stackAt > length || length - stackAt < stackBytes) {
        message = GlmEndsEarly("map stack");
        return false;
    }
    // The buffer owns the memory from here, so the returns below need no release of their own.
    GlmStackBuffer maps(static_cast<float*>(std::malloc(static_cast<std::size_t>(stackBytes))));
    if (!maps) {
        message = kGlmNoMemoryError;
        return false;
    }
    if (!file.ReadAt(stackAt, maps.get(), static_cast<std::size_t>(stackBytes))) {
        message = GlmEndsEarly("map stack");
        return false;
    }
    g.voxels = S;
    // The stored names as the files they mean (absolute): a relative name
    // is relative to this file.
    c.storedStudyFiles = c.glm.studyFiles;
    // Runs after the names were copied to storedStudyFiles, which therefore keeps them as they
    // stand in the file.
    GlmStoredNames(c, [&path](const std::string& name) { return ReferenceTarget(path, name); });
    // The caller's content and stack are replaced here, after the last step that can be refused; a
    // failed read leaves both as they were and sets just the message.
    content = std::move(c);
    stack = std::move(maps);
    return true;
}

}  // namespace gy
