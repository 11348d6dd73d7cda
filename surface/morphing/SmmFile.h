#pragma once
// The sphere-mesh mapping file (.smm): a text with the vertex count of the
// first mesh, an empty line, then per vertex of the first mesh the index of
// the linked vertex of the second mesh (-1: none), one per line. Qt-free.

#include <cstdint>
#include <string>
#include <vector>

// The text of a mapping.
std::string FormatSmmText(const std::vector<std::int32_t>& mapping);

// How a reading ended.
enum class SmmReadResult {
    Ok,            // mapping holds the read indices
    Refused,       // the file is not a mapping of these meshes; keep the current one
    DroppedIndex,  // an index lies outside the second mesh: the mapping is dropped
};

// Reads a mapping of nFirst vertices into a second mesh of nSecond vertices.
// The count must equal nFirst ("ERROR: Number of linking vertices does not
// match with nr of vertices of first mesh !"); an index of nSecond or more,
// or below -1, gives DroppedIndex with "ERROR: Referenced vertex not in mesh
// 2"; a text that ends early or holds no number is refused with a message.
// `mapping` is written only on Ok.
SmmReadResult ParseSmmText(const std::string& text, const std::string& path, int nFirst, int nSecond,
                           std::vector<std::int32_t>& mapping, std::string& message);
SmmReadResult ReadSmmFile(const std::string& path, int nFirst, int nSecond, std::vector<std::int32_t>& mapping,
                          std::string& message);
// Writes the mapping (an empty mapping writes an empty file).
bool WriteSmmFile(const std::string& path, const std::vector<std::int32_t>& mapping, std::string& message);

extern const char* const kSmmCountMessage;
extern const char* const kSmmIndexMessage;
