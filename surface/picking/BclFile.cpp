/*
 * Converts mesh and patch colours to and from a small text format. Writing goes through
 * FormatBclText, which builds the whole text before WriteBclFile opens the target. Reading goes
 * through ParseBclText into a BackgroundColors, and ApplyBclMeshColors is a separate step that the
 * caller takes to change a mesh. Colours are floats in the mesh and integers in the file.
 */
#include "surface/picking/BclFile.h"

#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"
#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::uint64_t kBclMaxBytes = 1 << 20;

int BclByte(float component)
{
    // Adding 0.5 makes the truncation round to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.5, cut to 255. A byte divided by 255 on loading thus comes back as the same byte.
    return std::clamp(static_cast<int>(component * 255.0f + 0.5f), 0, 255);
}

void BclLine(std::string& out, const int v[6])
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%3i %3i %3i   %3i %3i %3i\n", v[0], v[1], v[2], v[3], v[4], v[5]);
    out += buf;
}

}  // namespace

std::string FormatBclText(const SurfaceMesh& mesh, const int patch[10][6])
{
    // The 11 counts the mesh line plus the ten patch lines; ParseBclText takes no other count.
    std::string out = "BCLversion: 1.0\nNrOfConvexConcaveColors: 11\n\n";
    const int m[6] = {BclByte(mesh.Color1[0]), BclByte(mesh.Color1[1]), BclByte(mesh.Color1[2]),
                      BclByte(mesh.Color2[0]), BclByte(mesh.Color2[1]), BclByte(mesh.Color2[2])};
    BclLine(out, m);
    out += "\n";
    for (int k = 0; k < 10; ++k)
        BclLine(out, patch[k]);
    return out;
}

bool WriteBclFile(const std::string& path, const SurfaceMesh& mesh, const int patch[10][6], std::string& message)
{
    const std::string text = FormatBclText(mesh, patch);
    ReplacingFileWriter w;
    // The chain stops at the first failure, so Commit is reached only after a complete write.
    if (!w.Open(path) || !w.Write(text.data(), text.size()) || !w.Commit()) {
        message = "Can not open .bcl file !";
        return false;
    }
    return true;
}

BclReadResult ParseBclText(const std::string& text, const std::string& path, BackgroundColors& colors,
                           std::string& message)
{
    gy::CheckedTextTokens t(text, "background colour file", path);
    std::string word;
    double version = 0.0;
    int count = 0;
    if (!t.Word(word, "its version") || !t.Real(version)) {
        // The fallback text gives a refusal a reason even when the token reader holds none.
        message = t.Message().empty() ? "ERROR: Can not read background colour file > " + path +
                                            " < : the file has no version number."
                                      : t.Message();
        return BclReadResult::Refused;
    }
    if (!t.Word(word, "its colour count") || !t.Number(count, "its colour count")) {
        message = t.Message();
        return BclReadResult::Refused;
    }
    // Decided before any colour is read, leaving colors and message untouched. Past this point
    // count is 11, so the patch loop runs 10 times and stays inside patch[10][6].
    if (std::fabs(version - 1.0) > 1e-6 || count != 11)
        return BclReadResult::OtherVersion;
    BackgroundColors read;
    for (int i = 0; i < 6; ++i) {
        if (!t.Number(read.mesh[i], "the mesh colours")) {
            message = t.Message();
            return BclReadResult::Refused;
        }
        read.mesh[i] = std::clamp(read.mesh[i], 0, 255);
    }
    for (int k = 0; k < count - 1; ++k)
        for (int i = 0; i < 6; ++i) {
            if (!t.Number(read.patch[k][i], "the patch colours")) {
                message = t.Message();
                return BclReadResult::Refused;
            }
            read.patch[k][i] = std::clamp(read.patch[k][i], 0, 255);
        }
    // Assigned only once all 66 values have parsed, so a short file never leaves the caller with a
    // partial set.
    colors = read;
    return BclReadResult::Taken;
}

BclReadResult ReadBclFile(const std::string& path, BackgroundColors& colors, std::string& message)
{
    std::string text, error;
    if (!gy::ReadTextFile(path, kBclMaxBytes, text, error)) {
        message = "Can not open .bcl file !";
        return BclReadResult::Refused;
    }
    return ParseBclText(text, path, colors, message);
}

void ApplyBclMeshColors(const BackgroundColors& colors, SurfaceMesh& mesh)
{
    for (int i = 0; i < 3; ++i) {
        // For example, 51 becomes 0.2, which BclByte turns back into 51.
        mesh.Color1[i] = static_cast<float>(colors.mesh[i]) / 255.0f;
        mesh.Color2[i] = static_cast<float>(colors.mesh[3 + i]) / 255.0f;
    }
}
