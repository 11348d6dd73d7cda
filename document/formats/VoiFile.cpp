#include "document/formats/VoiFile.h"

#include "platform/AsciiCase.h"
#include "platform/ReplacingFile.h"
#include "platform/StoredNames.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace gy {

std::function<bool()> g_voiBeforeReplace;

namespace {

constexpr std::uint64_t kVoiMaxFileBytes = 1ull << 31;

void AppendVoiFormat(std::string& out, const char* format, int value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0)
        out.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
}

void AppendVoiVoxels(std::string& out, const std::vector<int>& voxels)
{
    char buffer[48];
    for (std::size_t i = 0; i + 2 < voxels.size(); i += 3) {
        const int n = std::snprintf(buffer, sizeof buffer, "%i %i %i\n", voxels[i], voxels[i + 1], voxels[i + 2]);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
    }
}

// "Key:" followed by a whole number in [0, limit].
bool ReadVoiCount(CheckedTextTokens& t, const char* key, long long limit, int& value)
{
    std::string word;
    if (!t.Word(word, std::string("\"") + key + "\""))
        return false;
    if (word != key)
        return t.Refuse(std::string("gives \"") + word.substr(0, 40) + "\" where \"" + key + "\" belongs");
    if (!t.Number(value, key))
        return false;
    if (value < 0 || value > limit)
        return t.Refuse("gives " + std::to_string(value) + " for " + key + ", more than the file can hold");
    return true;
}

}  // namespace

bool VoiCoordsWordIsTalairach(const std::string& word)
{
    return word.empty() || gy::AsciiUpper(word[0]) != 'S';
}

namespace {

// a - b, held within int.
int VoiDifference(int a, int b)
{
    const long long d = static_cast<long long>(a) - b;
    return static_cast<int>(std::clamp<long long>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void VolumeToTalairach(const int ac[3], const int* volume, int* tal)
{
    const int x = volume[0], y = volume[1], z = volume[2];
    tal[0] = VoiDifference(ac[2], z);
    tal[1] = VoiDifference(ac[0], x);
    tal[2] = VoiDifference(ac[1], y);
}

void TalairachToVolume(const int ac[3], const int* tal, int* volume)
{
    const int tx = tal[0], ty = tal[1], tz = tal[2];
    volume[0] = VoiDifference(ac[0], ty);
    volume[1] = VoiDifference(ac[1], tz);
    volume[2] = VoiDifference(ac[2], tx);
}

namespace {

std::vector<int> ConvertVoiVoxels(const std::vector<int>& voxels, bool talairach, const int ac[3],
                                  void (*convert)(const int*, const int*, int*))
{
    std::vector<int> out(voxels.begin(), voxels.begin() + static_cast<std::ptrdiff_t>(voxels.size() / 3 * 3));
    if (talairach)
        for (std::size_t i = 0; i < out.size(); i += 3)
            convert(ac, &voxels[i], &out[i]);
    return out;
}

}  // namespace

std::vector<int> VoiVoxelsInVolume(const std::vector<int>& voxels, bool talairach, const int ac[3])
{
    return ConvertVoiVoxels(voxels, talairach, ac, TalairachToVolume);
}

std::vector<int> VoiVoxelsFromVolume(const std::vector<int>& voxels, bool talairach, const int ac[3])
{
    return ConvertVoiVoxels(voxels, talairach, ac, VolumeToTalairach);
}

bool ParseVoiText(const std::string& text, const std::string& path, VoiFileData& out, std::string& message,
                  bool withVoxels)
{
    CheckedTextTokens t(text, "VOI definition file", path);
    VoiFileData d;
    // Every VOI takes at least its two keys, every voxel at least six
    // characters and every VTC a line: no count may exceed what the text holds.
    const long long size = static_cast<long long>(text.size());
    std::string word;
    const bool ok = [&] {
        if (!t.Word(word, "\"FileVersion:\""))
            return false;
        if (word != "FileVersion:")
            return t.Refuse("gives \"" + word.substr(0, 40) + "\" where \"FileVersion:\" belongs");
        if (!t.Number(d.version, "the version"))
            return false;
        if (d.version != 1)
            return t.Refuse("has version " + std::to_string(d.version) + " (only 1 is known)");
        if (!t.Word(word, "\"CoordsType:\""))
            return false;
        if (word != "CoordsType:")
            return t.Refuse("gives \"" + word.substr(0, 40) + "\" where \"CoordsType:\" belongs");
        if (!t.Word(d.coordsWord, "the coordinate type"))
            return false;
        d.talairach = VoiCoordsWordIsTalairach(d.coordsWord);
        int nVois = 0;
        if (!ReadVoiCount(t, "NrOfVOIs:", size / 24, nVois))
            return false;
        d.vois.reserve(static_cast<std::size_t>(nVois));
        for (int v = 0; v < nVois; ++v) {
            VoiEntry e;
            if (!t.Word(word, "the name of VOI " + std::to_string(v + 1)))
                return false;
            if (word != "NameOfVOI:")
                return t.Refuse("gives \"" + word.substr(0, 40) + "\" where \"NameOfVOI:\" belongs");
            e.name = t.RestOfLine();
            if (!e.name.empty() && (e.name[0] == ' ' || e.name[0] == '\t'))
                e.name.erase(0, 1);
            if (e.name.size() > static_cast<std::size_t>(kVoiNameMaxLength))
                return t.Refuse("names VOI " + std::to_string(v + 1) + " with more than 255 characters");
            int nVoxels = 0;
            if (!ReadVoiCount(t, "NrOfVoxels:", size / 6, nVoxels))
                return false;
            if (withVoxels)
                e.voxels.resize(static_cast<std::size_t>(nVoxels) * 3);
            for (long long i = 0; i < 3LL * nVoxels; ++i) {
                int value = 0;
                std::string token;
                switch (t.WholeInt(value, &token, 10)) {
                case TextTokens::IntResult::Ok:
                    break;
                case TextTokens::IntResult::End:
                    return t.EndsBefore("all voxels of VOI \"" + e.name.substr(0, 40) + "\"");
                default:
                    return t.Refuse("gives \"" + token.substr(0, 40) + "\" where a voxel coordinate belongs");
                }
                if (d.talairach && (value < -kVoiMaxTalairachCoordinate || value > kVoiMaxTalairachCoordinate))
                    return t.Refuse("gives the Talairach coordinate " + token.substr(0, 40) + " in VOI \"" +
                                    e.name.substr(0, 40) + "\", outside -" +
                                    std::to_string(kVoiMaxTalairachCoordinate) + " .. " +
                                    std::to_string(kVoiMaxTalairachCoordinate));
                if (withVoxels)
                    e.voxels[static_cast<std::size_t>(i)] = value;
            }
            d.vois.push_back(std::move(e));
        }
        int nVtcs = 0;
        if (!ReadVoiCount(t, "NrOfVOIVTCs:", size, nVtcs))
            return false;
        t.RestOfLine();
        for (int i = 0; i < nVtcs; ++i) {
            if (t.Peek() == '\0')
                return t.EndsBefore("all VTC names");
            d.vtcs.push_back(t.RestOfLine());
        }
        return true;
    }();
    if (!ok) {
        message = t.Message();
        return false;
    }
    out = std::move(d);
    return true;
}

bool ReadVoiFile(const std::string& path, VoiFileData& out, std::string& message, bool withVoxels)
{
    std::string text, error;
    if (!ReadTextFile(path, kVoiMaxFileBytes, text, error)) {
        message = "ERROR: Unable to open VOI definition file!\n\n> " + path + " <  - " + error;
        return false;
    }
    return ParseVoiText(text, path, out, message, withVoxels);
}

std::string FormatVoiText(const VoiFileData& data, VoiLayout layout, int skip)
{
    const int n = static_cast<int>(data.vois.size());
    const bool skipping = layout == VoiLayout::Rewritten && skip >= 0 && skip < n;
    std::string out;
    AppendVoiFormat(out, "\nFileVersion: %i\n\n", data.version);
    out += "CoordsType: " + data.coordsWord + "\n\n";
    AppendVoiFormat(out, layout == VoiLayout::Rewritten ? "\nNrOfVOIs: %i\n\n" : "\nNrOfVOIs: %i\n",
                    skipping ? n - 1 : n);
    for (int i = 0; i < n; ++i) {
        const VoiEntry& e = data.vois[static_cast<std::size_t>(i)];
        if (skipping && i == skip) {
            out += "\n";
            continue;
        }
        const bool fresh = layout == VoiLayout::Created || (layout == VoiLayout::Appended && i == n - 1);
        out += (fresh ? "\n\nNameOfVOI: " : "NameOfVOI: ") + e.name + "\n\n";
        AppendVoiFormat(out, "NrOfVoxels: %i\n", e.Count());
        AppendVoiVoxels(out, e.voxels);
        if (fresh || layout == VoiLayout::Rewritten)
            out += "\n";
    }
    AppendVoiFormat(out, "\nNrOfVOIVTCs: %i\n", static_cast<int>(data.vtcs.size()));
    for (const std::string& vtc : data.vtcs)
        out += vtc + "\n";
    return out;
}

bool WriteVoiText(const std::string& path, const std::string& text, std::string& error)
{
    ReplacingFileWriter w;
    if (!w.Open(path)) {
        error = "the folder takes no new file";
        return false;
    }
    if (!w.Write(text.data(), text.size()) || !w.Sync()) {
        error = "the file could not be written whole";
        return false;
    }
    if (g_voiBeforeReplace && !g_voiBeforeReplace()) {
        error = "the write was stopped before the new file replaced the old one";
        return false;
    }
    if (!w.Commit()) {
        error = "the new file could not replace the old one";
        return false;
    }
    return true;
}

std::string VoiWriteRefusal(const VoiFileData& data)
{
    for (const VoiEntry& e : data.vois) {
        if (e.name.size() > static_cast<std::size_t>(kVoiNameMaxLength))
            return "ERROR: The VOI name > " + ShortNameForMessage(e.name) + " < is " + std::to_string(e.name.size()) +
                   " bytes long; a VOI definition file stores VOI names of at most " +
                   std::to_string(kVoiNameMaxLength) + " bytes. Nothing was written.";
        if (std::string refusal = StoredLineNameRefusal(e.name, "VOI name", "a VOI definition file"); !refusal.empty())
            return refusal;
    }
    for (const std::string& vtc : data.vtcs)
        if (std::string refusal = StoredLineNameRefusal(vtc, "VTC file name", "a VOI definition file");
            !refusal.empty())
            return refusal;
    return {};
}

namespace {

VoiWriteResult WriteVoiResult(const std::string& path, VoiFileData data, VoiLayout layout, int skip)
{
    VoiWriteResult r;
    r.message = VoiWriteRefusal(data);
    if (!r.message.empty())
        return r;
    std::string error;
    if (!WriteVoiText(path, FormatVoiText(data, layout, skip), error)) {
        r.message = "ERROR: Unable to open VOI definition file!\n\n> " + path + " <  - " + error;
        return r;
    }
    if (layout == VoiLayout::Rewritten && skip >= 0 && skip < static_cast<int>(data.vois.size()))
        data.vois.erase(data.vois.begin() + skip);
    r.ok = true;
    r.file = std::move(data);
    return r;
}

}  // namespace

VoiWriteResult AppendVoiToFile(const std::string& path, const std::string& name, const std::vector<int>& volumeVoxels,
                               bool talairachForNewFile, const int ac[3])
{
    VoiFileData data;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (exists) {
        std::string message;
        if (!ReadVoiFile(path, data, message)) {
            VoiWriteResult r;
            r.message = message;
            return r;
        }
    } else {
        data.talairach = talairachForNewFile;
        data.coordsWord = talairachForNewFile ? "TAL" : "SYS";
    }
    VoiEntry e;
    e.name = name;
    e.voxels = VoiVoxelsFromVolume(volumeVoxels, data.talairach, ac);
    data.vois.push_back(std::move(e));
    return WriteVoiResult(path, std::move(data), exists ? VoiLayout::Appended : VoiLayout::Created, -1);
}

VoiWriteResult RewriteVoiFile(const std::string& path, const std::vector<std::string>& names,
                              const std::vector<std::string>& vtcs, int skip)
{
    VoiFileData data;
    std::string message;
    if (!ReadVoiFile(path, data, message)) {
        VoiWriteResult r;
        r.message = message;
        return r;
    }
    for (std::size_t i = 0; i < data.vois.size() && i < names.size(); ++i)
        data.vois[i].name = names[i];
    data.vtcs = vtcs;
    return WriteVoiResult(path, std::move(data), VoiLayout::Rewritten, skip);
}

std::string FormatClustersVoiText(const std::vector<int>& counts, const int* volumeVoxels, std::size_t values,
                                  const int ac[3])
{
    VoiFileData data;
    std::size_t first = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        VoiEntry e;
        e.name = "Cluster" + std::to_string(k + 1);
        const std::size_t n = counts[k] > 0 ? static_cast<std::size_t>(counts[k]) : 0;
        const std::size_t end = std::min(values, (first + n) * 3);
        const std::size_t begin = std::min(first * 3, end);
        std::vector<int> part(volumeVoxels + begin, volumeVoxels + end);
        e.voxels = VoiVoxelsFromVolume(part, true, ac);
        first += n;
        data.vois.push_back(std::move(e));
    }
    return FormatVoiText(data, VoiLayout::Created);
}

long long VoiVoxelIndex(int x, int y, int z, int dimX, int dimY, int dimZ)
{
    if (x < 0 || y < 0 || z < 0 || x >= dimX || y >= dimY || z >= dimZ)
        return -1;
    return (static_cast<long long>(z) * dimY + y) * dimX + x;
}

int CountVoxelsInIntensityRange(const unsigned char* volume, int dimX, int dimY, int dimZ, int low, int high)
{
    if (!volume || dimX < 1 || dimY < 1 || dimZ < 1)
        return 0;
    const long long n = static_cast<long long>(dimX) * dimY * dimZ;
    int count = 0;
    for (long long i = 0; i < n; ++i)
        count += volume[i] >= low && volume[i] <= high;
    return count;
}

std::vector<int> VoxelsInIntensityRange(const unsigned char* volume, int dimX, int dimY, int dimZ, int low, int high)
{
    std::vector<int> out;
    if (!volume || dimX < 1 || dimY < 1 || dimZ < 1)
        return out;
    std::size_t i = 0;
    for (int z = 0; z < dimZ; ++z)
        for (int y = 0; y < dimY; ++y)
            for (int x = 0; x < dimX; ++x, ++i)
                if (volume[i] >= low && volume[i] <= high)
                    out.insert(out.end(), {x, y, z});
    return out;
}

}  // namespace gy
