// The main() of the replay programs, which hold many fuzz targets when they
// are built without libFuzzer:
//
//     fuzz_replay_core TARGET FILE_OR_FOLDER...
//
// replays every file named on the command line, and every file in every
// folder named there (sorted, so a run is repeatable), through the target's
// entry point. A crash or a sanitizer report ends the run; the exit code is 0
// when every input went through, 2 for an unknown target or a missing file.
#include "fuzz/FuzzEntry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Target {
    gyfuzz::TargetEntry entry = nullptr;
    gyfuzz::TargetInitialize initialize = nullptr;
};

std::map<std::string, Target>& Targets()
{
    static std::map<std::string, Target> targets;
    return targets;
}

}  // namespace

gyfuzz::TargetRegistration::TargetRegistration(const char* name, TargetEntry entry)
{
    Targets()[name].entry = entry;
}

gyfuzz::TargetRegistration::TargetRegistration(const char* name, TargetInitialize initialize)
{
    Targets()[name].initialize = initialize;
}

int main(int argc, char** argv)
{
    const auto found = argc > 1 ? Targets().find(argv[1]) : Targets().end();
    if (found == Targets().end() || !found->second.entry) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...\nthe targets:\n", argv[0]);
        for (const auto& [name, target] : Targets())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    const Target target = found->second;
    // The target sees the arguments after its name, as libFuzzer passes them.
    int targetArgc = argc - 1;
    char** targetArgv = argv + 1;
    if (target.initialize)
        target.initialize(&targetArgc, &targetArgv);

    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        // Absolute: opening a document changes the current folder.
        const fs::path arg = fs::absolute(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(arg, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(arg, ec)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", p.c_str(), bytes.size());
        // A heap block of exactly the input's size, as libFuzzer passes it, so
        // that AddressSanitizer reports a read one byte past the end (the
        // string's own block has room for its terminator and more).
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        target.entry(exact.get(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
