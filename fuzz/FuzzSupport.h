#pragma once
// Shared pieces of the fuzz targets: a private temporary folder for targets
// that read files, a property check that ends the run like a crash, and the
// offscreen Qt application of the targets that open documents.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gyfuzz {

// A property of the reader does not hold: report it and abort, so libFuzzer
// keeps the input as a crash and the replay fails.
#define GYFUZZ_CHECK(cond)                                                                    \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// Counts the outcomes of the inputs; with GYFUZZ_STATS set they are printed
// at exit (to see that the seeds reach past the first checks).
inline std::map<std::string, long>& Outcomes()
{
    static std::map<std::string, long>* counts = [] {
        auto* m = new std::map<std::string, long>;
        if (std::getenv("GYFUZZ_STATS"))
            std::atexit([] {
                for (const auto& [outcome, n] : Outcomes())
                    std::fprintf(stderr, "outcome %s: %ld\n", outcome.c_str(), n);
            });
        return m;
    }();
    return *counts;
}

inline void Note(const char* outcome)
{
    ++Outcomes()[outcome];
}

// One temporary folder per process, emptied for each input and removed when
// the process ends normally.
inline const std::filesystem::path& WorkFolder()
{
    struct Folder {
        std::filesystem::path path;
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "gyrolux-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return Folder{std::filesystem::path(pattern)};
    }();
    return folder.path;
}

inline void EmptyWorkFolder()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(WorkFolder(), ec))
        std::filesystem::remove_all(e.path(), ec);
}

inline std::string WriteWorkFile(const std::string& name, const void* data, std::size_t size)
{
    const std::filesystem::path p = WorkFolder() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p.string();
}

// An input that packs several files separates them by a line "--8<--": its
// parts, at most maxParts of them (what follows the last one taken is left
// out).
inline constexpr std::string_view kPackSeparator = "\n--8<--\n";

inline std::vector<std::string_view> SplitPacked(std::string_view all, std::size_t maxParts)
{
    std::vector<std::string_view> parts;
    while (parts.size() < maxParts) {
        const std::size_t at = all.find(kPackSeparator);
        parts.push_back(all.substr(0, at));
        if (at == std::string_view::npos)
            break;
        all.remove_prefix(at + kPackSeparator.size());
    }
    return parts;
}

}  // namespace gyfuzz
