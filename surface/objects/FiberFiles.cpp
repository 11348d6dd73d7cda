#include "surface/objects/FiberFiles.h"

#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "surface/objects/FixedDecimals.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <sstream>

namespace gy {

namespace {

constexpr std::uint64_t kFbrMaxFileBytes = 512ull << 20;
// The smallest text a fibre takes: four keys with their values (version 1),
// each token at least one character and one separator.
constexpr std::size_t kFbrMinFiberBytes = 20;

bool FbrFail(const CheckedTextTokens& t, std::string& message)
{
    message = t.Message();
    return false;
}

void FbrAppend(std::string& out, const char* format, auto... values)
{
    char buf[320];
    const int n = std::snprintf(buf, sizeof buf, format, values...);
    if (n > 0)
        out.append(buf, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buf) - 1)));
}

void FbrAppendPoints(std::string& out, const FiberRecord& f, float shift)
{
    const int n = std::min({f.nPoints, static_cast<int>(f.X.size()), static_cast<int>(f.Y.size()),
                            static_cast<int>(f.Z.size())});
    for (int i = 0; i < n; ++i) {  // "%7.3f %7.3f %7.3f\n"
        AppendFixed(out, static_cast<double>(f.X[i] + shift), 7, 3);
        out += ' ';
        AppendFixed(out, static_cast<double>(f.Y[i] + shift), 7, 3);
        out += ' ';
        AppendFixed(out, static_cast<double>(f.Z[i] + shift), 7, 3);
        out += '\n';
    }
    out += "\n";
}

}  // namespace

bool ParseFiberText(const std::string& text, const std::string& path, FiberFile& file, std::string& message)
{
    CheckedTextTokens t(text, "fiber file", path);
    FiberFile read;
    std::string key, coords;
    int count = 0;
    if (!t.Word(key, "its file version") || !t.Number(read.version, "the file version") ||
        !t.Word(key, "its coordinate type") || !t.Word(coords, "its coordinate type") ||
        !t.Word(key, "its fiber count") || !t.Number(count, "the fiber count"))
        return FbrFail(t, message);
    read.coordsSYS = coords == "SYS";
    if (count < 0 || static_cast<std::size_t>(count) > text.size() / kFbrMinFiberBytes) {
        t.Refuse("gives " + std::to_string(count) + " fibers, more than its text can hold");
        return FbrFail(t, message);
    }
    const float shift = read.coordsSYS ? 128.0f : 0.0f;
    read.fibers.resize(static_cast<std::size_t>(count));
    for (FiberRecord& f : read.fibers) {
        f.visible = 1;
        f.animate = 0;
        if (!t.Word(key, "all its fibers") || !t.Word(f.name, "all its fibers"))
            return FbrFail(t, message);
        if (f.name.size() > static_cast<std::size_t>(kMaxFiberNameLength)) {
            t.Refuse("gives a fiber name longer than " + std::to_string(kMaxFiberNameLength) + " characters");
            return FbrFail(t, message);
        }
        if (read.version >= 2 && (!t.Word(key, "all its fibers") || !t.Number(f.visible, "a visible flag") ||
                                  !t.Word(key, "all its fibers") || !t.Number(f.animate, "an animate value")))
            return FbrFail(t, message);
        if (!t.Word(key, "all its fibers") || !t.FloatNumber(f.thickness) || !t.Word(key, "all its fibers") ||
            !t.Number(f.red, "a colour") || !t.Number(f.green, "a colour") || !t.Number(f.blue, "a colour") ||
            !t.Word(key, "all its fibers") || !t.Number(f.nPoints, "a point count"))
            return FbrFail(t, message);
        if (f.nPoints < 0 || f.nPoints > kMaxFiberPoints) {
            t.Refuse("gives a fiber of " + std::to_string(f.nPoints) + " points (at most " +
                     std::to_string(kMaxFiberPoints) + " are possible)");
            return FbrFail(t, message);
        }
        f.red = std::clamp(f.red, 0, 255);
        f.green = std::clamp(f.green, 0, 255);
        f.blue = std::clamp(f.blue, 0, 255);
        f.animate = std::max(f.animate, -1);
        const auto n = static_cast<std::size_t>(f.nPoints);
        f.X.resize(n);
        f.Y.resize(n);
        f.Z.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!t.FloatNumber(f.X[i]) || !t.FloatNumber(f.Y[i]) || !t.FloatNumber(f.Z[i]))
                return FbrFail(t, message);
            f.X[i] -= shift;
            f.Y[i] -= shift;
            f.Z[i] -= shift;
        }
    }
    file = std::move(read);
    return true;
}

bool ReadFiberFile(const std::string& path, FiberFile& file, std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(path, kFbrMaxFileBytes, text, error)) {
        message = "Can not open file !";
        return false;
    }
    return ParseFiberText(text, path, file, message);
}

namespace {

// Room for the text of the fibres: a point line takes 24 characters while
// its coordinates stay below 1000.
std::size_t FbrTextSize(std::span<const FiberRecord> fibers)
{
    std::size_t size = 256;
    for (const FiberRecord& f : fibers)
        size += 160 + f.name.size() + 24 * f.X.size();
    return size;
}

std::string FbrText(int version, bool coordsSYS, std::span<const FiberRecord> fibers)
{
    std::string out;
    out.reserve(FbrTextSize(fibers));
    FbrAppend(out, "FileVersion: %i\n", version);
    out += coordsSYS ? "CoordsType:  SYS\n" : "CoordsType:  TAL\n";
    FbrAppend(out, "NrofFibers:  %i\n\n", static_cast<int>(fibers.size()));
    const float shift = coordsSYS ? 128.0f : 0.0f;
    for (const FiberRecord& f : fibers) {
        out += "Name:        " + f.name + "\n";
        if (version >= 2) {
            FbrAppend(out, "Visible:     %i\n", f.visible);
            FbrAppend(out, "Animate:     %i\n", f.animate);
        }
        FbrAppend(out, "Thickness:   %6.2f\n", static_cast<double>(f.thickness));
        FbrAppend(out, "Color:       %3i  %3i  %3i\n", f.red, f.green, f.blue);
        const int n = std::min({f.nPoints, static_cast<int>(f.X.size()), static_cast<int>(f.Y.size()),
                                static_cast<int>(f.Z.size())});
        FbrAppend(out, "NrOfPoints:  %i\n", n);
        FbrAppendPoints(out, f, shift);
    }
    return out;
}

}  // namespace

std::string FiberText(const FiberFile& file) { return FbrText(file.version, file.coordsSYS, file.fibers); }

bool ParseFiberPointList(const std::string& text, const std::string& path, std::vector<FiberRecord>& fibers,
                         std::string& message)
{
    std::vector<FiberRecord> made;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    float currentId = 0.0f;
    auto refuse = [&](const std::string& why) {
        message = "ERROR: Can not read point list > " + path + " < (line " + std::to_string(lineNumber) +
                  "): the file " + why + ".";
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        CheckedTextTokens t(line, "point list", path);
        if (t.AtEnd())
            continue;
        float v[5];
        for (float& x : v)
            if (!t.FloatNumber(x))
                return refuse("has a line that does not hold five numbers");
        if (!t.AtEnd())
            return refuse("has a line of more than five numbers");
        if (made.empty() || v[3] != currentId || made.back().nPoints >= kMaxFiberPoints) {
            if (static_cast<int>(made.size()) >= kMaxConvertedFibers)
                return refuse("holds more than " + std::to_string(kMaxConvertedFibers) + " fibers");
            FiberRecord f;
            f.visible = 1;
            f.animate = -1;
            f.thickness = 0.1f;
            if (v[4] == 1.0f) {
                f.red = 50, f.green = 50, f.blue = 255;
            } else if (v[4] == 2.0f) {
                f.red = 255, f.green = 50, f.blue = 50;
            } else {
                f.red = 255, f.green = 255, f.blue = 0;
            }
            f.name = "Fiber" + std::to_string(made.size() + 1);
            made.push_back(std::move(f));
            currentId = v[3];
        }
        FiberRecord& f = made.back();
        f.X.push_back(256.0f - v[0]);
        f.Y.push_back(256.0f - v[2]);
        f.Z.push_back(v[1]);
        ++f.nPoints;
    }
    fibers = std::move(made);
    return true;
}

std::string ConvertedFiberText(const std::vector<FiberRecord>& fibers)
{
    std::string out;
    out.reserve(FbrTextSize(fibers));
    out += "FileVersion: 1\nCoordsType:  SYS\n";
    FbrAppend(out, "NrofFibers:  %i\n\n", static_cast<int>(fibers.size()));
    int number = 1;
    for (const FiberRecord& f : fibers) {
        FbrAppend(out, "Name:        Fiber%i\n", number++);
        out += "Thickness:   0.1\n";
        FbrAppend(out, "Color:       %3i  %3i  %3i\n", f.red, f.green, f.blue);
        FbrAppend(out, "NrOfPoints:  %i\n", f.nPoints);
        FbrAppendPoints(out, f, 0.0f);
    }
    return out;
}

std::string ConvertedFiberPath(const std::string& inputPath)
{
    const std::filesystem::path p(inputPath);
    const std::string name = p.filename().string();
    const std::size_t dot = name.rfind('.');
    if (name.empty() || dot == std::string::npos)
        return {};
    return (p.parent_path() / (name.substr(0, dot) + ".fbr")).string();
}

bool LoadFibers(SurfaceModel& model, const std::string& path, std::string& message)
{
    FiberFile file;
    if (!ReadFiberFile(path, file, message))
        return false;
    model.m_bFiberCoordsSYS = file.coordsSYS ? 1 : 0;
    model.m_pFibers = std::move(file.fibers);
    model.m_nFibers = static_cast<std::int32_t>(model.m_pFibers.size());
    model.m_bMEGFrameValid = 0;
    model.m_nFiberFileVersion = 2;
    model.m_bShowFibers = 1;
    return true;
}

bool SaveFibers(const SurfaceModel& model, const std::string& path, std::string& message)
{
    const int n = std::clamp(model.m_nFibers, 0, static_cast<int>(model.m_pFibers.size()));
    const std::span<const FiberRecord> fibers(model.m_pFibers.data(), static_cast<std::size_t>(n));
    std::string error;
    if (!WriteFileReplacing(path, FbrText(model.m_nFiberFileVersion, model.m_bFiberCoordsSYS != 0, fibers), error)) {
        message = "Can not open file !";
        return false;
    }
    return true;
}

bool ConvertFiberPointList(SurfaceModel& model, const std::string& inputPath, const std::string& outputPath,
                           std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(inputPath, kFbrMaxFileBytes, text, error)) {
        message = "Can not open file !";
        return false;
    }
    std::vector<FiberRecord> fibers;
    if (!ParseFiberPointList(text, inputPath, fibers, message))
        return false;
    if (!WriteFileReplacing(outputPath, ConvertedFiberText(fibers), error)) {
        message = "Can not open file !";
        return false;
    }
    model.m_pFibers = std::move(fibers);
    model.m_nFibers = static_cast<std::int32_t>(model.m_pFibers.size());
    return true;
}

}  // namespace gy
