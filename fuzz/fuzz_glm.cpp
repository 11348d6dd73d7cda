// The GLM file reader (.glm, and .ica, its version-1 form): every refusal has
// a message and leaves the outputs untouched; an accepted file holds the
// lists its counts name, a stack of its map count times its voxels, and
// writes bytes that read back to the same file. The
// document is a volume, or an FMR project of the size the file names, so
// that both the refusal and the reading are reached.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/glm/GlmFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

GY_FUZZ_TARGET(fuzz_glm)
{
    const std::string path = gyfuzz::WriteWorkFile("fuzz.glm", data, size);
    gy::GlmFileTarget target;
    target.isVMR = true;
    // A version-2 FMR file, or a version-1 file with the FF FF marker: the
    // project takes the file's image size.
    std::uint16_t words[3] = {};
    if (size >= 34 && data[0] == 2 && data[2] == 0) {
        std::memcpy(words, data + 28, 6);
        target = gy::GlmFileTarget{true, false, words[0], words[1], words[2]};
    } else if (size >= 30 && data[0] == 1 && data[18] == 0xFF && data[19] == 0xFF) {
        std::memcpy(words, data + 24, 6);
        target = gy::GlmFileTarget{true, false, words[0], words[1], words[2]};
    }
    gy::GlmFileContent content;
    content.glm.predictors = -7;
    gy::GlmStackBuffer stack;
    std::string message;
    if (!gy::ReadGlmFile(path, target, content, stack, message)) {
        gyfuzz::Note("glm refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(content.glm.predictors == -7 && !stack);
        return 0;
    }
    gyfuzz::Note(content.version == 1 ? "glm v1 read" : "glm v2 read");
    const gy::GlmState& g = content.glm;
    const std::size_t n = static_cast<std::size_t>(g.predictors);
    GYFUZZ_CHECK(g.predictors >= 1 && g.timePoints >= 1 && g.studies >= 0 && g.studies <= g.predictors);
    GYFUZZ_CHECK(g.predictorNames.size() == n && g.predictorBlue.size() == n);
    GYFUZZ_CHECK(g.studyFiles.size() == static_cast<std::size_t>(g.studies));
    GYFUZZ_CHECK(g.design.size() == n * static_cast<std::size_t>(g.timePoints));
    GYFUZZ_CHECK(g.inverse.size() == (content.version == 2 ? n * n : 0));
    GYFUZZ_CHECK(g.voxels == content.Voxels() && g.voxels > 0 && stack);
    for (const std::string& s : g.predictorNames)
        GYFUZZ_CHECK(s.size() <= gy::kGlmMaxStringLength);
    // The stack's last float is there to be read.
    volatile float last = stack.get()[content.MapCount() * g.voxels - 1];
    (void)last;
    // Written back and read again, it writes the same bytes (flags and the
    // ignored words of a version-1 FMR file are written in their plain form).
    const std::string first = gyfuzz::WriteWorkFile("again1.glm", "", 0);
    if (!gy::WriteGlmFile(first, content, stack.get(), message)) {
        // Only a value the writer cannot store (a VTC box starting at 65535 in
        // a version-1 file reads as the FMR marker).
        gyfuzz::Note("glm not written back");
        return 0;
    }
    gy::GlmFileContent reread;
    gy::GlmStackBuffer restack;
    GYFUZZ_CHECK(gy::ReadGlmFile(first, target, reread, restack, message));
    const std::string second = gyfuzz::WriteWorkFile("again2.glm", "", 0);
    GYFUZZ_CHECK(gy::WriteGlmFile(second, reread, restack.get(), message));
    auto bytesOf = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    GYFUZZ_CHECK(bytesOf(first) == bytesOf(second));
    return 0;
}
