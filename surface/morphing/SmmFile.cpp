/*
 * Converts a sphere-mesh mapping to and from text: a vertex count, then one index into the second
 * mesh for each vertex of the first. Reading limits the file size by the expected vertex count,
 * then parses into a temporary vector that replaces the caller's only when complete. The result
 * separates a refused file from one with an index out of range, so that callers can treat the two
 * differently.
 */
#include "surface/morphing/SmmFile.h"

#include "platform/ReplacingFile.h"
#include "platform/TextTokens.h"

#include <algorithm>

const char* const kSmmCountMessage =
    "ERROR: Number of linking vertices does not match with nr of vertices of first mesh !";
const char* const kSmmIndexMessage = "ERROR: Referenced vertex not in mesh 2";

namespace {
// A mapping file holds at most this many bytes a vertex (sign, ten digits, line end) beyond its count line.
constexpr std::uint64_t kSmmBytesPerVertex = 16;
// Upper limit of 64 MiB, whatever the vertex count.
constexpr std::uint64_t kSmmMaxBytes = 64ull << 20;
}  // namespace

std::string FormatSmmText(const std::vector<std::int32_t>& mapping)
{
    if (mapping.empty())
        return {};
    std::string text = std::to_string(mapping.size()) + "\n\n";
    text.reserve(text.size() + mapping.size() * 7);
    for (std::int32_t i : mapping) {
        text += std::to_string(i);
        text += '\n';
    }
    return text;
}

SmmReadResult ParseSmmText(const std::string& text, const std::string& path, int nFirst, int nSecond,
                           std::vector<std::int32_t>& mapping, std::string& message)
{
    message.clear();
    gy::CheckedTextTokens tokens(text, "sphere-mesh mapping", path);
    int count = 0;
    if (!tokens.Number(count, "the vertex count")) {
        message = tokens.Message();
        return SmmReadResult::Refused;
    }
    // The sign is tested as well because a negative nFirst could equal a negative count, which
    // would turn huge in the unsigned conversion below.
    if (count != nFirst || count < 0) {
        message = kSmmCountMessage;
        return SmmReadResult::Refused;
    }
    // Room only for the indices the text can hold (two bytes each at the
    // least): a count beyond them ends in the message of the line where the
    // reading stops.
    std::vector<std::int32_t> read;
    // A 20-byte text that declares 1000000 vertices reserves room for only 20 / 2 + 1 = 11
    // indices.
    const std::uint64_t room = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), text.size() / 2 + 1);
    read.reserve(static_cast<std::size_t>(room));
    for (int v = 0; v < count; ++v) {
        int index = 0;
        if (!tokens.Number(index, "the index of vertex " + std::to_string(v))) {
            message = tokens.Message();
            return SmmReadResult::Refused;
        }
        // -1 is accepted besides real indices: with 100 vertices in the second mesh, -1 to 99 pass
        // and 100 stops the reading.
        if (index < -1 || index >= nSecond) {
            message = kSmmIndexMessage;
            return SmmReadResult::DroppedIndex;
        }
        read.push_back(index);
    }
    mapping.swap(read);
    return SmmReadResult::Ok;
}

SmmReadResult ReadSmmFile(const std::string& path, int nFirst, int nSecond, std::vector<std::int32_t>& mapping,
                          std::string& message)
{
    std::string text, error;
    // For 1000 vertices the limit is 32 + 16 * 1000 = 16032 bytes. A negative nFirst counts as 0
    // here, so it cannot wrap to a huge limit.
    const std::uint64_t limit =
        std::min<std::uint64_t>(kSmmMaxBytes, 32 + kSmmBytesPerVertex * static_cast<std::uint64_t>(std::max(nFirst, 0)));
    if (!gy::ReadTextFile(path, limit, text, error)) {
        // The general message is used only when the reader gives no reason of its own.
        message = error.empty() ? "ERROR: Can not read sphere-mesh mapping > " + path + " <." : error;
        return SmmReadResult::Refused;
    }
    return ParseSmmText(text, path, nFirst, nSecond, mapping, message);
}

bool WriteSmmFile(const std::string& path, const std::vector<std::int32_t>& mapping, std::string& message)
{
    std::string error;
    // On failure the reason from the writer is appended to the message; on success any earlier
    // message is cleared.
    if (!WriteFileReplacing(path, FormatSmmText(mapping), error)) {
        message = "ERROR: Can not write sphere-mesh mapping > " + path + " <: " + error;
        return false;
    }
    message.clear();
    return true;
}
