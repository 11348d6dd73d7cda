#include "document/formats/FmrHeader.h"

#include "document/formats/STCFile.h"
#include "platform/FileChangeJournal.h"
#include "platform/FileIdentity.h"
#include "platform/KeyValueText.h"
#include "platform/StatusText.h"
#include "platform/StoredNames.h"

#include <cctype>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The variants of the header: the key mask bits of each version.
constexpr unsigned kV1 = 1;
constexpr unsigned kV2 = 2;
constexpr unsigned kBoth = kV1 | kV2;

using Field = KeyValueField<FmrHeader>;

// A field that is written only when `when` holds for the record.
Field WrittenIf(Field f, bool (*when)(const FmrHeader&))
{
    auto write = f.write;
    f.write = [write, when](const FmrHeader& h, std::string& text) { return when(h) && write(h, text); };
    return f;
}

// A key that is read and dropped (its value a whole number in range, or any
// text when hi < lo) and never written; `onRead` runs when it is present.
Field DroppedKey(std::string key, long long lo, long long hi, void (*onRead)(FmrHeader&))
{
    Field f;
    f.key = std::move(key);
    f.read = [lo, hi, onRead](FmrHeader& h, const std::string& v, std::string& reason) {
        if (lo <= hi) {
            long long n = 0;
            if (!ParseKeyValueInt(v, n)) {
                reason = "\"" + keyvalue_detail::ShortValue(v) + "\" is not a whole number";
                return false;
            }
            if (n < lo || n > hi) {
                reason = keyvalue_detail::RangeReason(std::to_string(n), lo, hi);
                return false;
            }
        }
        if (onRead)
            onRead(h);
        return true;
    };
    f.write = [](const FmrHeader&, std::string&) { return false; };
    return f;
}

const KeyValueTable<FmrHeader>& Table()
{
    static const KeyValueTable<FmrHeader> table([] {
        std::vector<Field> f;
        // The version stands in the first line; ParseFmrHeader has read it already.
        Field version = IntKey("FileVersion:", &FmrHeader::nFileVersion, 1, 2, kV2);
        version.read = [](FmrHeader& h, const std::string& v, std::string& reason) {
            long long n = 0;
            if (h.nFileVersion != 2 || !ParseKeyValueInt(v, n) || n != 2) {
                reason = "must stand in the first line";
                return false;
            }
            return true;
        };
        f.push_back(version);
        f.push_back(IntKey("NrOfVolumes:", &FmrHeader::nVolumes, 1, kFmrMaxVolumes, kBoth));
        f.push_back(IntKey("NrOfSlices:", &FmrHeader::nSlices, 1, kFmrMaxSlices, kBoth));
        f.push_back(IntKey("NrOfSkippedVolumes:", &FmrHeader::nSkippedVolumes, 0, kFmrMaxVolumes, kV2));
        f.push_back(NameKey("Prefix:", &FmrHeader::strPrefix, "<none>", kBoth, gy::kMaxStoredNameBytes));
        f.push_back(FloatKey("TR:", &FmrHeader::fTR, 0.0, kFmrMaxTime, kV2, true));
        f.push_back(FloatKey("InterSliceTime:", &FmrHeader::fInterSliceTime, 0.0, kFmrMaxTime, kV2, true));
        // Version 1 may name the file type and the delimiter in their place.
        f.push_back(DroppedKey("FileType:", 1, 0, [](FmrHeader& h) { h.fTR = 3000.0f; }));
        f.push_back(DroppedKey("Delimiter:", 1, 0, [](FmrHeader& h) { h.fInterSliceTime = 100.0f; }));
        f.push_back(IntKey("TimeResolutionVerified:", &FmrHeader::bTimeResolutionVerified, 0, 1, kV2));
        f.push_back(IntKey("ResolutionX:", &FmrHeader::nDimX, 1, kFmrMaxResolution, kBoth));
        f.push_back(IntKey("ResolutionY:", &FmrHeader::nDimY, 1, kFmrMaxResolution, kBoth));
        f.push_back(NameKey("LoadAMRFile:", &FmrHeader::strLoadAMRFile, "<none>", kBoth, gy::kMaxStoredNameBytes));
        f.push_back(IntKey("ShowAMRFile:", &FmrHeader::bShowAMRFile, 0, 1, kBoth));
        // Always written as 0; read as the first image shown (checked against
        // the run's images once every key is read).
        Field imageIndex = IntKey("ImageIndex:", &FmrHeader::nImageIndex, 0, INT_MAX, kBoth);
        imageIndex.check = nullptr;
        imageIndex.write = [](const FmrHeader&, std::string& text) {
            text = "0";
            return true;
        };
        f.push_back(imageIndex);
        f.push_back(IntKey("LayoutNColumns:", &FmrHeader::nLayoutColumns, 1, kFmrMaxLayoutColumns, kBoth));
        f.push_back(IntKey("LayoutNRows:", &FmrHeader::nLayoutRows, 1, kFmrMaxLayoutRows, kBoth));
        f.push_back(IntKey("LayoutZoomLevel:", &FmrHeader::nZoomLevel, 1, kFmrMaxZoomLevel, kBoth));
        f.push_back(IntKey("SegmentSize:", &FmrHeader::nSegmentSize, 0, kFmrMaxVolumes, kBoth));
        Field offset = IntKey("SegmentOffset:", &FmrHeader::nSegmentOffset, -kFmrMaxVolumes, kFmrMaxVolumes, 0);
        auto readOffset = offset.read;
        offset.read = [readOffset](FmrHeader& h, const std::string& v, std::string& reason) {
            if (!readOffset(h, v, reason))
                return false;
            h.bHasSegmentOffset = true;
            return true;
        };
        f.push_back(offset);
        f.push_back(IntKey("ProtocolVersion:", &FmrHeader::nProtocolVersion, 0, 2, 0));
        Field conditions = DroppedKey("NrOfConditions:", 0, kFmrMaxVolumes, nullptr);
        conditions.write = [](const FmrHeader& h, std::string& text) {
            text = "0";
            return h.nProtocolVersion == 1;
        };
        f.push_back(conditions);
        f.push_back(WrittenIf(NameKey("ProtocolFile:", &FmrHeader::strProtocolFile, "", 0, gy::kMaxStoredNameBytes),
                              [](const FmrHeader& h) { return h.nProtocolVersion == 2; }));
        f.push_back(FloatKey("InplaneResolutionX:", &FmrHeader::fInplaneResolutionX, 0.0, kFmrMaxVoxelSize, kV2));
        f.push_back(FloatKey("InplaneResolutionY:", &FmrHeader::fInplaneResolutionY, 0.0, kFmrMaxVoxelSize, kV2));
        f.push_back(FloatKey("SliceThickness:", &FmrHeader::fSliceThickness, 0.0, kFmrMaxVoxelSize, kV2));
        f.push_back(FloatKey("SliceGap:", &FmrHeader::fSliceGap, -kFmrMaxVoxelSize, kFmrMaxVoxelSize, kV2));
        f.push_back(IntKey("VoxelResolutionVerified:", &FmrHeader::bVoxelResolutionVerified, 0, 1, kV2));
        return f;
    }());
    return table;
}

FmrReadResult Fail(FmrReadStatus status, std::string message)
{
    return {status, std::move(message)};
}

std::string Malformed(const std::string& path, const std::string& what)
{
    return "ERROR: Can not read .fmr file  > " + path + " <  - " + what;
}

bool Has(const std::vector<std::string>& seen, const char* key)
{
    for (const std::string& k : seen)
        if (k == key)
            return true;
    return false;
}

// The first word of the text (up to white space).
std::string FirstWord(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = text.find_first_of(" \t\r\n\v\f", b);
    return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

}  // namespace

FmrReadResult ParseFmrHeader(const std::string& text, FmrHeader& out, const std::string& path)
{
    const std::string first = FirstWord(text);
    if (first.empty())
        return Fail(FmrReadStatus::Malformed, Malformed(path, "the file holds no header lines."));
    const char c = first[0];
    const bool byVersion = c == 'F' || c == 'f';
    if (!byVersion && c != 'N' && c != 'n')
        return Fail(FmrReadStatus::UnexpectedTokens, "ERROR: Can not read file - unexpected tokens!");

    std::vector<KeyValueLine> lines;
    std::string error;
    if (!SplitKeyValueLines(text, lines, error))
        return Fail(FmrReadStatus::Malformed, Malformed(path, error));

    FmrHeader h = out;
    if (byVersion) {
        long long version = 0;
        if (!ParseKeyValueInt(lines[0].value, version))
            return Fail(FmrReadStatus::Malformed,
                        Malformed(path, KeyName(lines[0].key) + " \"" + keyvalue_detail::ShortValue(lines[0].value) +
                                            "\" is not a whole number (line " + std::to_string(lines[0].line) + ")."));
        if (version != 2)
            return Fail(FmrReadStatus::UnsupportedVersion, "ERROR: Only file version \"2\" supported!");
        h.nFileVersion = 2;
    } else {
        // Version 1: NrOfVolumes, NrOfSlices and two integer lines whose keys
        // are not looked at; times as the file type and delimiter lines give them.
        h.nFileVersion = 1;
        if (lines.size() < 4)
            return Fail(FmrReadStatus::Malformed, Malformed(path, "the file ends after " + std::to_string(lines.size()) +
                                                                      " lines."));
        long long legacy[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const KeyValueLine& l = lines[static_cast<std::size_t>(2 + k)];
            if (!ParseKeyValueInt(l.value, legacy[k]) || legacy[k] < INT_MIN || legacy[k] > INT_MAX)
                return Fail(FmrReadStatus::Malformed,
                            Malformed(path, KeyName(l.key) + " \"" + keyvalue_detail::ShortValue(l.value) +
                                                "\" is not a whole number (line " + std::to_string(l.line) + ")."));
        }
        h.nLegacyValue1 = static_cast<int>(legacy[0]);
        h.nLegacyValue2 = static_cast<int>(legacy[1]);
        lines.erase(lines.begin() + 2, lines.begin() + 4);
        h.nSkippedVolumes = 0;
        h.fTR = 3000.0f;
        h.fInterSliceTime = 100.0f;
    }

    std::vector<std::string> seen;
    if (!Table().Read(lines, h, byVersion ? kV2 : kV1, error, &seen))
        return Fail(FmrReadStatus::Malformed, Malformed(path, error));

    h.bHasSegmentOffset = Has(seen, "SegmentOffset:");
    h.bHasNrOfConditions = Has(seen, "NrOfConditions:") && !Has(seen, "ProtocolVersion:");
    h.nProtocolVersion = 2;
    if (h.strLoadAMRFile.empty())
        h.bShowAMRFile = 0;
    const long long images = static_cast<long long>(h.nVolumes) * static_cast<long long>(h.nSlices);
    if (h.nImageIndex >= images)
        return Fail(FmrReadStatus::Malformed,
                    Malformed(path, "ImageIndex " + std::to_string(h.nImageIndex) + " is out of range (0 to " +
                                        std::to_string(images - 1) + ", the images of the run)."));
    out = h;
    return {};
}

namespace {

FmrReadResult ReadHeaderFileText(const std::string& path, FmrHeader& header)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(FmrReadStatus::CannotOpen, "Can not open .fmr file !");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kFmrMaxFileSize)
        return Fail(FmrReadStatus::Malformed, Malformed(path, "the file is too large for a project header."));
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), size))
        return Fail(FmrReadStatus::CannotOpen, "Can not open .fmr file !");
    return ParseFmrHeader(text, header, path);
}

// Whether a plain name in the run's folder is one of the run's files: its
// header (also under the names a change gives it for a while), or a file of
// the run of its slice files.
bool RunFileName(const std::string& name, const std::string& header, const std::string& prefix)
{
    return name == header || name.rfind(header + ".gyrolux~", 0) == 0 || STCRunFileName(name, prefix);
}

// Whether a plain name in the folder is a file of the run spelled otherwise
// than the run spells it: on a file system that ignores case (a FAT disk)
// "RUN1.stc" is the file "run1.stc". Told by the files' identity, never by
// the spelling alone (only names that differ from the run's in the case of
// its prefix are looked at).
bool RunFileSpelledOtherwise(const std::string& folder, const std::string& name, const std::string& prefix)
{
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) == 0)
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    const std::string respelled = prefix + name.substr(prefix.size());
    const std::string at = folder.empty() ? std::string() : folder + "/";
    return STCRunFileName(respelled, prefix) && SameFile(at + name, at + respelled);
}

}  // namespace

FmrReadResult ReadFmrHeaderFile(const std::string& path, FmrHeader& header)
{
    const std::filesystem::path p(path);
    const std::string folder = p.parent_path().string();
    const std::string name = p.filename().string();
    // What an ended process left beside the header is settled first. Only
    // this folder: the slice files a header names in another folder are
    // settled when a file there is opened or written, never by following a
    // header's reference.
    std::string refusal =
        SettleBeforeReading(folder, [&name](const std::string& n) { return n == name; }, "The project > " + path + " <");
    if (!refusal.empty())
        return Fail(FmrReadStatus::InterruptedChange, refusal);
    FmrReadResult r = ReadHeaderFileText(path, header);
    if (r.status != FmrReadStatus::Ok)
        return r;
    // A run whose slice files a change in progress names is read when that
    // change has ended, never half changed, however the header spells its
    // folder ("./run-", "../study/run-", a whole path): the folder is told by
    // its identity.
    const std::filesystem::path first(STCSliceFileName(folder.empty() ? folder : folder + "/", header.strPrefix, 1));
    const std::string stem = first.filename().string();
    const std::string prefix = stem.substr(0, stem.size() - std::string("1.stc").size());
    const std::string runFolder = first.parent_path().string();
    if (SameFile(runFolder.empty() ? "." : runFolder, folder.empty() ? "." : folder)) {
        refusal = SettleBeforeReading(
            folder,
            [&](const std::string& n) {
                return RunFileName(n, name, prefix) || RunFileSpelledOtherwise(folder, n, prefix);
            },
            "The project > " + path + " <",
            true);
        if (!refusal.empty())
            return Fail(FmrReadStatus::InterruptedChange, refusal);
    } else if (const std::string journal = UnsettledChangeNaming(
                   runFolder,
                   [&](const std::string& n) {
                       return STCRunFileName(n, prefix) || RunFileSpelledOtherwise(runFolder, n, prefix);
                   });
               !journal.empty()) {
        // The run's folder is another one: nothing there is settled from
        // here, and its run is not read while a change there names it.
        return Fail(FmrReadStatus::InterruptedChange,
                    "ERROR: The project > " + path + " < can not be opened: its slice files in > " + runFolder +
                        " < are named by a change that was not settled there (> " + journal +
                        " <). Open a project in that folder to settle it, or to learn what makes the files whole.");
    }
    return r;
}

bool FormatFmrHeader(const FmrHeader& header, int fileVersion, std::string& text, std::string& error)
{
    FmrHeader h = header;
    h.nFileVersion = fileVersion;
    std::string reason;
    if (!Table().Write(h, text, reason)) {
        error = "ERROR: The project header was not written: " + reason;
        return false;
    }
    return true;
}

std::string FormatFmrHeader(const FmrHeader& header, int fileVersion)
{
    std::string text, error;
    return FormatFmrHeader(header, fileVersion, text, error) ? text : std::string();
}

std::vector<std::string> HeadersNamingSlices(const std::string& folder, const std::string& prefix,
                                             const std::vector<std::string>& own)
{
    namespace fs = std::filesystem;
    std::vector<std::string> named;
    const std::string base = folder.empty() ? std::string("./") : (folder.back() == '/' ? folder : folder + "/");
    const fs::path slice = fs::path(STCSliceFileName(base, prefix, 1)).lexically_normal();
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string extension = path.extension().string();
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::error_code sizeError;
        if (extension != ".fmr" || !it->is_regular_file(sizeError) || it->file_size(sizeError) > (1u << 20))
            continue;
        if (std::any_of(own.begin(), own.end(), [&](const std::string& o) { return SameFile(o, path.string()); }))
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FmrHeader h;
        if (ParseFmrHeader(text, h, path.string()).status != FmrReadStatus::Ok || h.strPrefix.empty())
            continue;
        if (fs::path(STCSliceFileName(base, h.strPrefix, 1)).lexically_normal() == slice)
            named.push_back(path.string());
    }
    std::sort(named.begin(), named.end());
    return named;
}
