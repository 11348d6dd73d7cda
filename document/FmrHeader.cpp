/*
 * Reads the text header of an .fmr project into an FmrHeader and writes such a header back as
 * text. ReadFmrHeaderFile loads the file whole, within a size limit, and passes the text to
 * ParseFmrHeader, which walks it once with a TokenReader. The fields are found by their order, not
 * by their keys; only a few optional or alternative lines are recognised by name. Parsing works on
 * a copy, so the caller's header changes only on success. FormatFmrHeader must therefore keep its
 * lines in the order the parser expects.
 */
#include "document/FmrHeader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Formatted reading in the manner of the C stream functions: words, integers
// and floats separated by white space, and the rest of a line.
class TokenReader {
public:
    explicit TokenReader(const std::string& text) : m_text(text) {}

    // Fails only at the end of the text, and then leaves `out` empty, which ParseFmrHeader relies
    // on when it looks ahead.
    bool Word(std::string& out)
    {
        SkipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]))
            ++m_pos;
        out = m_text.substr(start, m_pos - start);
        return !out.empty();
    }

    // Takes the leading digits and leaves the rest: "12abc" gives 12 and the next read starts at
    // "abc". On failure only white space has been skipped and `out` is unchanged.
    bool Int(int& out)
    {
        SkipSpace();
        std::size_t p = m_pos;
        if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-'))
            ++p;
        const std::size_t digits = p;
        while (p < m_text.size() && m_text[p] >= '0' && m_text[p] <= '9')
            ++p;
        if (p == digits)
            return false;
        errno = 0;
        // Reading in 64 bits lets values just outside int be noticed: 2147483648 is refused, not
        // wrapped. ERANGE catches those too long even for 64 bits.
        const long long v = std::strtoll(m_text.c_str() + m_pos, nullptr, 10);
        if (errno == ERANGE || v < -2147483647LL - 1 || v > 2147483647LL)
            return false;
        out = static_cast<int>(v);
        m_pos = p;
        return true;
    }

    bool Float(float& out)
    {
        SkipSpace();
        if (m_pos >= m_text.size())
            return false;
        // c_str() ends in a null character, which stops strtof at the end of the text.
        const char* begin = m_text.c_str() + m_pos;
        char* end = nullptr;
        const float v = std::strtof(begin, &end);
        if (end == begin)
            return false;
        out = v;
        m_pos += static_cast<std::size_t>(end - begin);
        return true;
    }

    // The rest of the current line, without its leading blanks and its line end
    // (trailing blanks stay).
    std::string RestOfLine()
    {
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string::npos)
            end = m_text.size();
        std::string line = m_text.substr(m_pos, end - m_pos);
        // Steps past the line end, so the next Word starts on the following line; the last line
        // may lack a line end.
        m_pos = end < m_text.size() ? end + 1 : end;
        const std::size_t b = line.find_first_not_of(" \t");
        line = b == std::string::npos ? std::string() : line.substr(b);
        // Files with CR LF line ends leave a '\r' here, which would otherwise become part of a
        // file name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        return line;
    }

    std::size_t Position() const { return m_pos; }
    void Seek(std::size_t pos) { m_pos = pos; }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& m_text;
    std::size_t m_pos = 0;
};

FmrReadResult Fail(FmrReadStatus status, std::string message)
{
    return {status, std::move(message)};
}

std::string Malformed(const std::string& path, const std::string& what)
{
    return "ERROR: Can not read .fmr file  > " + path + " <  - " + what;
}

}  // namespace

FmrReadResult ParseFmrHeader(const std::string& text, FmrHeader& out, const std::string& path)
{
    // Starting from the caller's values means that fields absent from the file, such as the voxel
    // sizes in version 1, keep what the caller had set.
    FmrHeader h = out;
    TokenReader r(text);
    std::string word;
    // Holds the key read last, so that an error message can say where reading stopped.
    std::string lastKey = "the start of the file";
    auto endsEarly = [&] { return Fail(FmrReadStatus::Malformed, Malformed(path, "the file ends early or holds an unexpected value after \"" + lastKey + "\".")); };
    // Reads a key and its number. The key's spelling is not compared, so a missing or extra line
    // shifts all that follow.
    auto keyInt = [&](int& v) {
        if (!r.Word(word))
            return false;
        lastKey = word;
        return r.Int(v);
    };
    auto keyFloat = [&](float& v) {
        if (!r.Word(word))
            return false;
        lastKey = word;
        return r.Float(v);
    };

    int value = 0;
    if (!r.Word(word) || !r.Int(value)) {
        // An empty file and a known first key without a number count as ending early; any other
        // first word means a foreign file.
        if (!word.empty() && word[0] != 'F' && word[0] != 'f' && word[0] != 'N' && word[0] != 'n')
            return Fail(FmrReadStatus::UnexpectedTokens, "ERROR: Can not read file - unexpected tokens!");
        return endsEarly();
    }
    lastKey = word;
    // The first letter tells the versions apart. "FileVersion: 2" is followed by the volume count,
    // whereas a version 1 file opens with "NrOfVolumes: 120", so `value` is already that count.
    if (word[0] == 'F' || word[0] == 'f') {
        h.nFileVersion = value;
        if (value != 2)
            return Fail(FmrReadStatus::UnsupportedVersion, "ERROR: Only file version \"2\" supported!");
        if (!keyInt(value))
            return endsEarly();
    } else if (word[0] == 'N' || word[0] == 'n') {
        h.nFileVersion = 1;
    } else {
        return Fail(FmrReadStatus::UnexpectedTokens, "ERROR: Can not read file - unexpected tokens!");
    }
    const bool v2 = h.nFileVersion == 2;

    h.nVolumes = value;
    if (!keyInt(h.nSlices))
        return endsEarly();
    if (v2) {
        if (!keyInt(h.nSkippedVolumes))
            return endsEarly();
    } else {
        // Version 1 has two other numbers in place of the skipped volumes; they must be read to
        // stay in step.
        if (!keyInt(h.nLegacyValue1) || !keyInt(h.nLegacyValue2))
            return endsEarly();
        h.nSkippedVolumes = 0;
    }

    if (!r.Word(word))
        return endsEarly();
    lastKey = word;
    h.strPrefix = r.RestOfLine();
    if (h.strPrefix == "<none>")
        h.strPrefix.clear();

    if (!r.Word(word))
        return endsEarly();
    lastKey = word;
    // With "FileType:" in this place there is no TR: 3000 is assumed, and the extra Word consumes
    // the file type so that the next read meets a key.
    if (word == "FileType:") {
        h.fTR = 3000.0f;
        if (!r.Word(word))
            return endsEarly();
    } else if (!r.Float(h.fTR)) {
        return endsEarly();
    }

    if (!r.Word(word))
        return endsEarly();
    lastKey = word;
    if (word == "Delimiter:") {
        h.fInterSliceTime = 100.0f;
        if (!r.Word(word))
            return endsEarly();
    } else if (!r.Float(h.fInterSliceTime)) {
        return endsEarly();
    }

    if (v2 && !keyInt(h.bTimeResolutionVerified))
        return endsEarly();
    if (!keyInt(h.nDimX) || !keyInt(h.nDimY))
        return endsEarly();

    if (!r.Word(word))
        return endsEarly();
    lastKey = word;
    h.strLoadAMRFile = r.RestOfLine();
    // The number follows even when no anatomy is named, so it is read first and then overridden
    // with 0.
    int showAMR = 0;
    if (!keyInt(showAMR))
        return endsEarly();
    if (h.strLoadAMRFile == "<none>") {
        h.strLoadAMRFile.clear();
        h.bShowAMRFile = 0;
    } else {
        h.bShowAMRFile = showAMR;
    }

    if (!keyInt(h.nImageIndex) || !keyInt(h.nLayoutColumns) || !keyInt(h.nLayoutRows) || !keyInt(h.nZoomLevel))
        return endsEarly();
    if (!keyInt(h.nSegmentSize))
        return endsEarly();

    // Remembers the place before an optional key, so that a word belonging to the voxel sizes can
    // be given back.
    std::size_t mark = r.Position();
    const bool haveWord = r.Word(word);
    h.bHasSegmentOffset = false;
    if (haveWord && word == "SegmentOffset:") {
        lastKey = word;
        if (!r.Int(h.nSegmentOffset))
            return endsEarly();
        h.bHasSegmentOffset = true;
        // The mark moves behind the offset, or a later Seek would return to it. The next Word may
        // fail at the end of the text; `word` is then empty and matches no protocol key.
        mark = r.Position();
        r.Word(word);
    }

    h.nProtocolVersion = 2;
    h.bHasNrOfConditions = false;
    if (word == "ProtocolVersion:") {
        lastKey = word;
        int pv = 0;
        if (!r.Int(pv))
            return endsEarly();
        // Version 1 carries a count that is read and dropped, version 2 a file name that may
        // contain blanks. Other versions read nothing more.
        if (pv == 1) {
            int dropped = 0;
            if (!keyInt(dropped))
                return endsEarly();
        } else if (pv == 2) {
            if (!r.Word(word))
                return endsEarly();
            lastKey = word;
            h.strProtocolFile = r.RestOfLine();
        }
    } else if (word == "NrOfConditions:") {
        lastKey = word;
        h.bHasNrOfConditions = true;
        int dropped = 0;
        r.Int(dropped);
    } else {
        // No protocol lines: what follows belongs to the voxel sizes.
        r.Seek(mark);
    }

    if (v2) {
        if (!keyFloat(h.fInplaneResolutionX) || !keyFloat(h.fInplaneResolutionY) || !keyFloat(h.fSliceThickness) ||
            !keyFloat(h.fSliceGap) || !keyInt(h.bVoxelResolutionVerified))
            return endsEarly();
    }

    // Counts and sizes that the program's tables and files rely on.
    if (h.nVolumes < 0 || h.nVolumes > 1000000)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "NrOfVolumes " + std::to_string(h.nVolumes) + " is out of range."));
    // 256 slices pass and 257 are refused; zero is accepted.
    if (h.nSlices < 0 || h.nSlices > 256)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "NrOfSlices " + std::to_string(h.nSlices) + " is out of range (at most 256)."));
    if (h.nSkippedVolumes < 0)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "NrOfSkippedVolumes is negative."));
    if (h.nDimX < 0 || h.nDimX > 65535 || h.nDimY < 0 || h.nDimY > 65535)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "the image resolution is out of range."));

    out = h;
    return {};
}

FmrReadResult ReadFmrHeaderFile(const std::string& path, FmrHeader& header)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(FmrReadStatus::CannotOpen, "Can not open .fmr file !");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The limit is tested before the memory is taken. A failed tellg gives -1 and ends here too.
    if (size < 0 || size > kFmrMaxFileSize)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "the file is too large for a project header."));
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), size))
        return Fail(FmrReadStatus::CannotOpen, "Can not open .fmr file !");
    return ParseFmrHeader(text, header, path);
}

// The layout is the version 2 one whatever number is passed as fileVersion.
std::string FormatFmrHeader(const FmrHeader& h, int fileVersion)
{
    std::string s;
    char line[512];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        s += line;
    };
    // Strings bypass the 512 byte line buffer, so long paths are not cut.
    auto addStr = [&](const char* key, const std::string& v) {
        s += key;
        s += v;
        s += '\n';
    };
    add("FileVersion:              %i\n", fileVersion);
    add("NrOfVolumes:              %i\n", h.nVolumes);
    add("NrOfSlices:               %i\n", h.nSlices);
    add("NrOfSkippedVolumes:       %i\n", h.nSkippedVolumes);
    addStr("Prefix:                   ", h.strPrefix.empty() ? std::string("<none>") : h.strPrefix);
    // The fraction is dropped: 2500.7 is written as 2500.
    add("TR:                       %i\n", static_cast<int>(h.fTR));
    add("InterSliceTime:           %i\n", static_cast<int>(h.fInterSliceTime));
    add("TimeResolutionVerified:   %i\n", h.bTimeResolutionVerified);
    add("ResolutionX:              %i\n", h.nDimX);
    add("ResolutionY:              %i\n", h.nDimY);
    addStr("LoadAMRFile:              ", h.strLoadAMRFile.empty() ? std::string("<none>") : h.strLoadAMRFile);
    add("ShowAMRFile:              %i\n", h.bShowAMRFile);
    // Written as 0 whatever nImageIndex holds.
    add("ImageIndex:               0\n");
    add("LayoutNColumns:           %i\n", h.nLayoutColumns);
    add("LayoutNRows:              %i\n", h.nLayoutRows);
    add("LayoutZoomLevel:          %i\n", h.nZoomLevel);
    add("SegmentSize:              %i\n", h.nSegmentSize);
    add("SegmentOffset:            %i\n", h.nSegmentOffset);
    add("ProtocolVersion:          %i\n", h.nProtocolVersion);
    if (h.nProtocolVersion == 1)
        add("NrOfConditions:           0\n");
    if (h.nProtocolVersion == 2)
        addStr("ProtocolFile:             ", h.strProtocolFile);
    // %f writes six decimals, so 3.5 becomes 3.500000.
    add("InplaneResolutionX:       %f\n", static_cast<double>(h.fInplaneResolutionX));
    add("InplaneResolutionY:       %f\n", static_cast<double>(h.fInplaneResolutionY));
    add("SliceThickness:           %f\n", static_cast<double>(h.fSliceThickness));
    add("SliceGap:                 %f\n", static_cast<double>(h.fSliceGap));
    add("VoxelResolutionVerified:  %i\n", h.bVoxelResolutionVerified);
    return s;
}
