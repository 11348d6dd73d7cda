/*
 * Checks free helper functions for paths, text lines, delimited tokens and bitmap files, largely
 * with tables of inputs and expected results. Tests that touch the disk share a fixture that makes
 * a private folder the current directory, so bare names such as "data.vmr" land there; the pure
 * string and number tests do without it. File content travels as vectors of bytes, written out and
 * opened as a C stream for the token reader, or read back whole to compare a written bitmap. The
 * current directory belongs to the whole process, so the fixture's tests must not run side by side
 * in threads.
 */
#include "app/core/FileHelpers.h"

#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary directory, removed afterwards; the test
// runs with it as the current directory.
class HelperFolder : public testing::Test {
protected:
    void SetUp() override
    {
        m_old = fs::current_path();
        m_dir = fs::temp_directory_path() / ("gy_helpers_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed and test name can be the same in a later run, so a folder left by an aborted
        // run is cleared first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        // Leave the folder before deleting it: some systems refuse to remove a current directory,
        // and others would leave the process in one that no longer exists.
        fs::current_path(m_old);
        fs::remove_all(m_dir);
    }
    // Writes the bytes to "tokens.bin", replacing the last content, and opens it for reading. The
    // caller closes the stream and checks it for null.
    std::FILE* FileWith(const std::vector<unsigned char>& bytes)
    {
        const fs::path p = m_dir / "tokens.bin";
        {
            // The inner block closes the stream, so the bytes are on disk before fopen reads them.
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return std::fopen(p.c_str(), "rb");
    }
    std::vector<unsigned char> ReadAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes = gytest::StreamBytes(in);
        return {bytes.begin(), bytes.end()};
    }
    fs::path m_old, m_dir;
};

std::vector<unsigned char> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

} // namespace

// The directory keeps its closing separator, so directory and name joined give the path again.
// Both slash and backslash separate. The extension is what follows the last dot of the name alone:
// "archive.tar.gz" gives "gz", and the dot in "/data/folder.d/noext" does not count.
TEST(PathHelpers, SplitDirectoryAndExtension)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/run1/study.fmr", "/data/run1/", "study.fmr", "fmr"},
        {"study.fmr", "", "study.fmr", "fmr"},
        {"archive.tar.gz", "", "archive.tar.gz", "gz"},
        {"noext", "", "noext", ""},
        {"/data/folder.d/noext", "/data/folder.d/", "noext", ""},
        {"C:\\scans\\anat.vmr", "C:\\scans\\", "anat.vmr", "vmr"},
        {"/", "/", "", ""},
        {"", "", "", ""},
        {"trailing.", "", "trailing.", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileDirectory(c.path), c.dir) << c.path;
        // Filled with junk so that an empty result must really be written, not just left alone.
        std::string dir = "x", name = "y";
        SplitFilePath(c.path, dir, name);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(GetFileExtension(c.path), c.ext) << c.path;
    }
}

// TrimLine drops leading spaces and all line ends at the tail, but keeps a leading tab, a space
// before the line end and line ends inside the text. RemoveBlanks takes out spaces only, so the
// tab stays.
TEST(TextHelpers, TrimLineRemoveBlanksAndGreatestCommonDivisor)
{
    EXPECT_EQ(TrimLine("  NrOfSlices: 25 \r\n"), "NrOfSlices: 25 ");
    EXPECT_EQ(TrimLine("\tkey\n\r\n"), "\tkey");
    EXPECT_EQ(TrimLine("   "), "");
    EXPECT_EQ(TrimLine("a\r\nb\r\n"), "a\r\nb");
    EXPECT_EQ(RemoveBlanks(" a b\tc  "), "ab\tc");
    struct Case {
        int a, b, gcd;
    };
    // A first number of zero or below gives 1, not 5 for (0, 5) or 4 for (-4, 8). Callers can
    // divide by the result without meeting zero in these cases.
    const Case cases[] = {{12, 18, 6}, {1, 18, 1}, {7, 7, 7}, {18, 12, 6}, {0, 5, 1}, {-4, 8, 1}, {17, 5, 1}, {256, 64, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(GreatestCommonDivisor(c.a, c.b), c.gcd) << c.a << "," << c.b;
}

TEST_F(HelperFolder, FileExistsAndCanCreateFile)
{
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists("missing.vmr"));
    EXPECT_FALSE(FileExists(m_dir.string())); // a folder is no file
    {
        std::ofstream("data.vmr") << "twelve bytes";
    }
    EXPECT_TRUE(FileExists("data.vmr"));
    EXPECT_TRUE(FileExists((m_dir / "data.vmr").string()));

    EXPECT_FALSE(CanCreateFile(""));
    EXPECT_TRUE(CanCreateFile("data.vmr"));
    EXPECT_EQ(fs::file_size("data.vmr"), 0u); // an existing file is emptied
    // The check works by really creating the file, so a name that was free is taken afterwards.
    EXPECT_TRUE(CanCreateFile("new.vmr"));
    EXPECT_TRUE(fs::exists("new.vmr"));
    // Missing parent folders are not created; the answer is no.
    EXPECT_FALSE(CanCreateFile((m_dir / "no" / "such" / "folder.vmr").string()));
}

TEST_F(HelperFolder, StripCurrentDirectory)
{
    // Asked from the system instead of taken from m_dir, since the temporary path may run through
    // a symbolic link and then be spelled differently.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(StripCurrentDirectory(cwd + "/run.fmr"), "run.fmr");
    // Only a file directly in the current directory loses its path; one in a subfolder keeps it
    // whole.
    EXPECT_EQ(StripCurrentDirectory(cwd + "/sub/run.fmr"), cwd + "/sub/run.fmr");
    EXPECT_EQ(StripCurrentDirectory("/elsewhere/run.fmr"), "/elsewhere/run.fmr");
    EXPECT_EQ(StripCurrentDirectory("run.fmr"), "run.fmr");
    // The root is the one directory here whose path already ends in a slash, so cutting the path's
    // length plus one would take the "r" of "run.fmr".
    fs::current_path("/");
    EXPECT_EQ(StripCurrentDirectory("/run.fmr"), "run.fmr");
    fs::current_path(m_dir);
}

TEST_F(HelperFolder, ReadDelimitedTokenKeepsByte255AsData)
{
    // "x"name\xFF1" "second"
    std::vector<unsigned char> bytes = Bytes("skip \"na");
    // In a signed char this byte equals EOF (-1). The reader has to test the int from the stream
    // before narrowing it, or the token would end at "na".
    bytes.push_back(0xFF);
    const std::vector<unsigned char> rest = Bytes("me\" \"second\"");
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    std::FILE* f = FileWith(bytes);
    ASSERT_TRUE(f);
    char buffer[64];
    // The text before the first quote is skipped. The limit counts characters without the closing
    // zero, hence 63 for a buffer of 64.
    ASSERT_TRUE(ReadDelimitedToken('"', buffer, f, 63));
    EXPECT_EQ(std::string(buffer), std::string("na\xFFme"));
    // The first call has consumed its closing quote, so the search goes on behind it and finds the
    // quote that opens "second".
    ASSERT_TRUE(ReadDelimitedToken('"', buffer, f, 63));
    EXPECT_EQ(std::string(buffer), "second");
    EXPECT_FALSE(ReadDelimitedToken('"', buffer, f, 63)); // no further delimiter
    std::fclose(f);
}

TEST_F(HelperFolder, ReadDelimitedTokenLimitAndEndOfFile)
{
    std::FILE* f = FileWith(Bytes("\"ab\" \"abcdefgh\""));
    ASSERT_TRUE(f);
    char buffer[8];
    ASSERT_TRUE(ReadDelimitedToken('"', buffer, f, 4));
    EXPECT_EQ(std::string(buffer), "ab");
    // At the limit the next character is consumed and dropped.
    ASSERT_TRUE(ReadDelimitedToken('"', buffer, f, 4));
    EXPECT_EQ(std::string(buffer), "abcd");
    // "abcd" was stored and "e" was dropped, so the stream stands at "f", still inside the token.
    EXPECT_EQ(std::fgetc(f), 'f');
    std::fclose(f);

    // A token cut off by the end of the file is kept as read, not filled with
    // end-of-file codes.
    f = FileWith(Bytes("x \"cut"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(ReadDelimitedToken('"', buffer, f, 7));
    EXPECT_EQ(std::string(buffer), "cut");
    EXPECT_FALSE(ReadDelimitedToken('"', buffer, f, 7));
    std::fclose(f);
}

// Each row is rounded up to a multiple of 4 bytes: 9 pixels of 1 bit take 2 bytes, stored as 4. A
// table entry takes 4 bytes, so 8 bits without a given count need 256 * 4 = 1024, and bit fields
// put 12 bytes of masks before the used colours: 12 + 2 * 4 = 20. The 54 is the 14-byte file
// header plus the 40-byte info header.
TEST_F(HelperFolder, WriteBitmapFilePadsRowsAndComputesOffsets)
{
    struct Case {
        int width, height, bits;
        unsigned compression, clrUsed;
        unsigned tableBytes, pixelBytes;
    };
    const Case cases[] = {
        {3, 2, 8, 0, 0, 1024, 8},      // 3 bytes per row padded to 4
        {5, -3, 24, 0, 0, 0, 48},      // 15 bytes per row padded to 16; top-down height
        {4, 4, 24, 0, 0, 0, 48},       // 24-bit, no colour table: pixels at 54
        {9, 1, 1, 0, 0, 8, 4},         // 2 colours, 9 bits -> 4 bytes
        {2, 2, 16, 3, 0, 12, 8},       // bit fields: three masks
        {2, 2, 32, 3, 2, 20, 16},      // bit fields with two used colours
        {10, 1, 8, 0, 16, 64, 12},     // used colours given
    };
    for (const Case& c : cases) {
        GyBitmapInfoHeader h;
        h.biWidth = c.width;
        h.biHeight = c.height;
        h.biBitCount = static_cast<std::uint16_t>(c.bits);
        h.biCompression = c.compression;
        h.biClrUsed = c.clrUsed;
        EXPECT_EQ(BitmapColourTableBytes(h), c.tableBytes) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(BitmapPixelBytes(h), c.pixelBytes) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(BitmapPixelOffset(h), 54 + c.tableBytes);

        // Different fill values for table and pixels, so the last byte of the file tells that the
        // pixels come last.
        std::vector<std::uint8_t> table(c.tableBytes, 7), pixels(c.pixelBytes, 9);
        ASSERT_EQ(WriteBitmapFile("out.bmp", h, table.data(), pixels.data()), 0);
        const std::vector<unsigned char> file = ReadAll("out.bmp");
        ASSERT_EQ(file.size(), 54u + c.tableBytes + c.pixelBytes);
        // Puts four bytes together, lowest first, as the format stores them. The top byte is made
        // unsigned before the shift, so it cannot run into the sign bit of an int.
        auto u32 = [&file](std::size_t at) {
            return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
        };
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(u32(2), file.size());
        EXPECT_EQ(u32(6), 0u);
        EXPECT_EQ(u32(10), 54u + c.tableBytes);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(u32(18)), c.width);
        // Read as signed, since a top-down image keeps its negative height in the file; only the
        // size calculation uses 3 for -3.
        EXPECT_EQ(static_cast<std::int32_t>(u32(22)), c.height);
        EXPECT_EQ(file[28], c.bits);
        EXPECT_EQ(file.back(), 9);
    }
    EXPECT_FALSE(fs::exists("out.bmp.tmp")); // no temporary left behind
    // All cases wrote to the same name, so a second entry could only be a leftover.
    std::size_t entries = std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
    EXPECT_EQ(entries, 1u);
}

TEST_F(HelperFolder, WriteBitmapFileFailureKeepsTheOldFile)
{
    GyBitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    // Two rows of 2 * 3 = 6 bytes, each padded to 8.
    std::vector<std::uint8_t> pixels(16, 1);
    EXPECT_EQ(WriteBitmapFile((m_dir / "missing" / "x.bmp").string(), h, nullptr, pixels.data()), -1);
    {
        std::ofstream("old.bmp") << "old";
    }
    EXPECT_EQ(WriteBitmapFile("old.bmp", h, nullptr, nullptr), -1); // no pixels given
    EXPECT_EQ(ReadAll("old.bmp"), Bytes("old"));
}
