#include "volume/transforms/TrfFile.h"

#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"
#include "platform/TextTokens.h"
#include "volume/VolumeOutputFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace gy {

namespace {

constexpr std::uint64_t kMaxTrfFileSize = 1 << 20;

std::string Line(const char* key, float v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%f\n", key, static_cast<double>(v));
    return buf;
}

std::string Line(const char* key, int v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%i\n", key, v);
    return buf;
}

bool ToFloat(const std::string& token, float& value)
{
    if (token.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(v);
    return true;
}

// An integer; a number written with a fraction of 0 ("5.000000") counts too.
bool ToInt(const std::string& token, int& value)
{
    if (token.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (end == token.c_str() + token.size() && errno != ERANGE && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max()) {
        value = static_cast<int>(v);
        return true;
    }
    float f;
    if (ToFloat(token, f) && f == std::trunc(f) && std::fabs(f) <= 2147483520.0f) {
        value = static_cast<int>(f);
        return true;
    }
    return false;
}

}  // namespace

std::string FormatTrf(const TrfRecord& r)
{
    std::string s = "\n";
    s += "FileVersion:  2\n";
    s += Line("x:            ", r.position[2]);
    s += Line("y:            ", r.position[0]);
    s += Line("z:            ", r.position[1]);
    s += Line("TraCor:       ", r.angleTraCor);
    s += Line("TraSag:       ", r.angleTraSag);
    s += Line("SagCor:       ", r.angleSagCor);
    s += Line("xFoV:         ", r.fovX);
    s += Line("yFoV:         ", r.fovY);
    s += Line("zFoV:         ", r.fovZ);
    s += Line("n_slices:     ", r.slices);
    s += Line("sl_thick:     ", r.thickness);
    s += Line("sl_gap:       ", r.gap);
    s += "TransformationType: 0\n";
    s += Line("CoordinateSystem:   ", r.coordinateSystem);
    return s;
}

bool ParseTrf(const std::string& text, TrfRecord& record, const std::string& path, std::string& message,
              int* versionOut)
{
    gy::TextTokens tokens(text);
    std::string token;
    auto refuse = [&](const std::string& what) {
        message = "ERROR: The .trf file " + path + " " + what + " (line " + std::to_string(tokens.Line()) + ").";
        return false;
    };
    if (!tokens.Next(token))
        return refuse("is empty");

    int version = 1;
    bool firstKeyTaken = false;
    if (AsciiEqualsNoCase(token, "FileVersion:")) {
        if (!tokens.Next(token) || !ToInt(token, version))
            return refuse("has no valid version number after \"FileVersion:\"");
    } else {
        firstKeyTaken = true;  // the token was the key of the first value
    }

    // One value after its key (the key is not compared).
    auto nextFloat = [&](const char* name, float& v) {
        if (firstKeyTaken)
            firstKeyTaken = false;
        else if (!tokens.Next(token))
            return refuse(std::string("ends before the value of \"") + name + "\"");
        if (!tokens.Next(token))
            return refuse(std::string("ends before the value of \"") + name + "\"");
        if (!ToFloat(token, v))
            return refuse(std::string("holds no valid number for \"") + name + "\" (\"" + token + "\")");
        return true;
    };
    auto nextInt = [&](const char* name, int& v) {
        if (!tokens.Next(token) || !tokens.Next(token))
            return refuse(std::string("ends before the value of \"") + name + "\"");
        if (!ToInt(token, v))
            return refuse(std::string("holds no valid integer for \"") + name + "\" (\"" + token + "\")");
        return true;
    };

    TrfRecord r = record;
    if (version == 2) {
        if (!nextFloat("x:", r.position[2]) || !nextFloat("y:", r.position[0]) || !nextFloat("z:", r.position[1]))
            return false;
    } else {
        if (!nextFloat("x:", r.position[0]) || !nextFloat("y:", r.position[1]) || !nextFloat("z:", r.position[2]))
            return false;
    }
    if (!nextFloat("TraCor:", r.angleTraCor) || !nextFloat("TraSag:", r.angleTraSag) ||
        !nextFloat("SagCor:", r.angleSagCor) || !nextFloat("xFoV:", r.fovX) || !nextFloat("yFoV:", r.fovY) ||
        !nextFloat("zFoV:", r.fovZ) || !nextInt("n_slices:", r.slices) || !nextFloat("sl_thick:", r.thickness) ||
        !nextFloat("sl_gap:", r.gap))
        return false;
    // The position becomes the volume's cursor, a voxel index: a value far
    // outside every volume is a damaged file, not a position.
    for (const float p : r.position)
        if (std::fabs(p) > kTrfMaxPosition)
            return refuse("holds a position of " + std::to_string(p) + " (-" + std::to_string(int(kTrfMaxPosition)) +
                          " to " + std::to_string(int(kTrfMaxPosition)) + " are possible)");
    if (r.slices < 0 || r.slices > kTrfMaxSlices)
        return refuse("holds a slice count of " + std::to_string(r.slices) + " (0 to " +
                      std::to_string(kTrfMaxSlices) + " are possible)");
    if (version == 2) {
        int transformationType = 0;
        if (!nextInt("TransformationType:", transformationType) ||
            !nextInt("CoordinateSystem:", r.coordinateSystem))
            return false;
    } else {
        r.coordinateSystem = 2;
    }
    // The layout ends here: anything after it is a damaged or foreign file.
    if (tokens.Next(token))
        return refuse("holds more values than a transformation file has (\"" + token + "\")");
    record = r;
    if (versionOut)
        *versionOut = version;
    return true;
}

bool ReadTrfFile(const std::string& path, TrfRecord& record, std::string& message, int* version)
{
    std::string text, error;
    if (!ReadWholeFile(path, text, kMaxTrfFileSize, error)) {
        const std::int64_t length = FileLength(path);
        message = length > static_cast<std::int64_t>(kMaxTrfFileSize)
                      ? "ERROR: The .trf file " + path + " is too large to be a transformation file."
                      : "Can not open .trf file !";
        return false;
    }
    return ParseTrf(text, record, path, message, version);
}

bool WriteTrfFile(const std::string& path, const TrfRecord& record, std::string& message)
{
    std::string detail;
    if (!WriteBytesReplacing(path, FormatTrf(record), detail)) {
        message = "Can not open .trf file !";
        return false;
    }
    return true;
}

}  // namespace gy
