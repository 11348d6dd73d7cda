// Whether two paths name one file: links, other spellings and paths not yet
// there.

#include "platform/FileIdentity.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FileIdentity, TellsOneFileFromAnotherThroughLinksAndSpellings)
{
    const fs::path dir = gytest::TempPath("file-identity");
    fs::create_directories(dir / "sub");
    const std::string file = (dir / "a.vtc").string();
    std::ofstream(file) << "x";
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
        EXPECT_EQ(SameFile(c.b, c.a), c.same);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
