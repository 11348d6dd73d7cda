// Whether two paths name one file: links, other spellings and paths not yet
// there.

#include "platform/FileIdentity.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets up scratch directories with real files and links, then checks the path comparison and the
// refusal built on it. The first test puts pairs of paths through SameFile; the second hands
// output names and a list of inputs to InputNamedByOutput, OutputOverInputMessage and
// OutputsOverInputMessage, which have to agree on the input that is meant. Both tests create their
// files before the case table runs and remove the directory at the end.
TEST(FileIdentity, TellsOneFileFromAnotherThroughLinksAndSpellings)
{
    const fs::path dir = gytest::TempPath("file-identity");
    fs::create_directories(dir / "sub");
    const std::string file = (dir / "a.vtc").string();
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // links are made; create_hard_link throws when its target is missing.
    std::ofstream(file) << "x";
    // Holds the same byte as a.vtc, so a comparison by content would take the two for one file and
    // fail the case below.
    std::ofstream((dir / "b.vtc").string()) << "x";
    fs::create_symlink(file, dir / "link.vtc");
    fs::create_hard_link(file, dir / "hard.vtc");
    struct Case {
        const char* what;
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"one spelling", file, file, true},
        {"through '..'", file, (dir / "sub" / ".." / "a.vtc").string(), true},
        {"a symbolic link", file, (dir / "link.vtc").string(), true},
        {"a hard link", file, (dir / "hard.vtc").string(), true},
        {"another file with the same bytes", file, (dir / "b.vtc").string(), false},
        {"a file not there yet, two spellings", (dir / "new.ica").string(), (dir / "sub" / ".." / "new.ica").string(),
         true},
        {"a file not there and one that is", (dir / "new.ica").string(), file, false},
        {"an empty path", "", file, false},
        {"two empty paths", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameFile(c.a, c.b), c.same);
        // The answer may not depend on the order of the arguments, also where only one of the two
        // files exists.
        EXPECT_EQ(SameFile(c.b, c.a), c.same);
    }
    // With an error code remove_all reports a failure instead of throwing, so a failed clean-up
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The check of every writer that takes its output's name: the first input
// the output names (an empty input names nothing), and the refusal that
// names both.
TEST(FileIdentity, AnOutputThatIsAnInputIsRefusedWithBothNames)
{
    const fs::path dir = gytest::TempPath("file-identity-output");
    fs::create_directories(dir / "sub");
    const std::string run = (dir / "run.fmr").string(), trf = (dir / "run.trf").string();
    std::ofstream(run) << "x";
    std::ofstream(trf) << "y";
    fs::create_symlink(run, dir / "link.vtc");
    // The input with the empty path stands first, so the empty output of the last case meets it at
    // once and must still name nothing.
    const std::vector<InputFile> inputs = {{"empty", ""}, {"functional project", run}, {".trf file", trf}};
    struct Case {
        std::string output;
        const char* named;  // the input's what, or nullptr
    };
    const Case cases[] = {
        {run, "functional project"},
        {(dir / "sub" / ".." / "run.trf").string(), ".trf file"},
        {(dir / "link.vtc").string(), "functional project"},
        {(dir / "new.vtc").string(), nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const InputFile* in = InputNamedByOutput(c.output, inputs);
        // This message is also the yardstick for the list below: run.trf reached through '..'
        // gives the .trf message although run follows it, while new.vtc names no input, so the
        // search goes on to run.
        const std::string message = OutputOverInputMessage(c.output, inputs, "the VTC creation");
        // Among several outputs, the first that names an input is refused.
        EXPECT_EQ(OutputsOverInputMessage({(dir / "other.vtc").string(), c.output, run}, inputs, "the VTC creation"),
                  c.named ? message : OutputOverInputMessage(run, inputs, "the VTC creation"));
        if (!c.named) {
            EXPECT_EQ(in, nullptr);
            EXPECT_EQ(message, "");
            continue;
        }
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->what, c.named);
        // The output is quoted as the caller spelled it and the input as it was listed: for
        // link.vtc the text shows the link's path first, then that of run.fmr.
        EXPECT_EQ(message, "ERROR: The output file " + c.output + " is the " + c.named + " " + in->path +
                               " that the VTC creation reads; writing the output would replace it. Nothing was "
                               "written; name another output file.");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
