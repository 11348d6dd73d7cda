#include "volume/talairach/TalFile.h"

#include "platform/ByteReader.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"
#include "volume/VolumeOutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace gy {

namespace {

constexpr std::uint64_t kMaxTalFileSize = 1 << 20;

// File records in file order and the slots they fill.
struct TalRecord {
    const char* key;
    int slot;
};
constexpr TalRecord kTalRecords[kTalLandmarkCount] = {
    {"AC", TalAC}, {"PC", TalPC}, {"AP", TalAP}, {"PP", TalPP},
    {"SP", TalSP}, {"IP", TalIP}, {"RP", TalRP}, {"LP", TalLP},
};

}  // namespace

std::string FormatTalFile(const std::string& projectPath, const TalLandmarks& l)
{
    // WriteTalFile refuses a path with a line break, which would end the
    // project line early.
    std::string s = "Project: " + projectPath + "\n";
    for (const TalRecord& r : kTalRecords) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s: %i %i %i\n", r.key, l.point[r.slot][0], l.point[r.slot][1],
                      l.point[r.slot][2]);
        s += buf;
    }
    return s;
}

bool ParseTalFile(const std::string& text, TalLandmarks& landmarks, const std::string& path, std::string& message)
{
    TextTokens tokens(text);
    std::string w;
    if (!tokens.Next(w)) {
        message = "ERROR: The .tal file " + path + " is empty.";
        return false;
    }
    // The rest of the project line is not read.
    tokens.RestOfLine();

    TalLandmarks result = landmarks;
    for (int i = 0; i < kTalLandmarkCount; ++i) {
        const TalRecord& r = kTalRecords[i];
        const std::string where = "record " + std::to_string(i + 1) + " (" + r.key + ")";
        if (!tokens.Next(w)) {
            message = "ERROR: The .tal file " + path + " ends before " + where + ".";
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (!tokens.Next(w)) {
                message = "ERROR: The .tal file " + path + " ends inside " + where + ".";
                return false;
            }
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(w.c_str(), &end, 0);
            if (end != w.c_str() + w.size() || errno == ERANGE) {
                message = "ERROR: The .tal file " + path + " holds no integer coordinate in " + where + " (\"" + w +
                          "\").";
                return false;
            }
            if (v < -kTalMaxCoordinate || v > kTalMaxCoordinate) {
                message = "ERROR: The .tal file " + path + " holds a coordinate out of range in " + where + " (" +
                          w + ").";
                return false;
            }
            result.point[r.slot][k] = static_cast<int>(v);
        }
    }
    landmarks = result;
    return true;
}

bool ReadTalFile(const std::string& path, TalLandmarks& landmarks, std::string& message)
{
    std::string text, error;
    if (!ReadWholeFile(path, text, kMaxTalFileSize, error)) {
        const std::int64_t length = FileLength(path);
        message = length > static_cast<std::int64_t>(kMaxTalFileSize)
                      ? "ERROR: The .tal file " + path + " is too large to be a Talairach file."
                      : "Can not open .tal file !";
        return false;
    }
    return ParseTalFile(text, landmarks, path, message);
}

std::string TalFileProject(const std::string& path)
{
    std::string text, error;
    if (!ReadWholeFile(path, text, kMaxTalFileSize, error))
        return {};
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    const std::string key = "Project: ";
    return line.compare(0, key.size(), key) == 0 ? line.substr(key.size()) : std::string();
}

bool WriteTalFile(const std::string& path, const std::string& projectPath, const TalLandmarks& landmarks,
                  std::string& message)
{
    // The project line gives the volume's name back as written, or the file
    // is not written.
    if (std::string refusal = StoredLineNameRefusal(projectPath, "volume name", "a .tal file"); !refusal.empty()) {
        message = refusal + "\n\n" + path;
        return false;
    }
    std::string detail;
    if (!WriteBytesReplacing(path, FormatTalFile(projectPath, landmarks), detail)) {
        message = "Can not open .tal file !";
        return false;
    }
    return true;
}

int TalSlotForShowPoint(const std::string& name)
{
    static const char* const kNames[kTalLandmarkCount] = {"AC", "PC", "AP", "PP", "SP", "IP", "LP", "RP"};
    for (int i = 0; i < kTalLandmarkCount; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

int TalSlotForSetPoint(const std::string& name, bool leftIsLeft)
{
    const int slot = TalSlotForShowPoint(name);
    if (leftIsLeft && slot == TalLP)
        return TalRP;
    if (leftIsLeft && slot == TalRP)
        return TalLP;
    return slot;
}

}  // namespace gy
