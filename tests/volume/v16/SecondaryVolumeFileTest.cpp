// The secondary volume's file: version-2 and old layouts read, the old layout
// written, round trips byte for byte, and every bad file refused with a message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "volume/v16/SecondaryVolumeFile.h"

namespace fs = std::filesystem;
using namespace gy;

namespace {

std::string U16(int v)
{
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

std::vector<std::uint8_t> Voxels(int x, int y, int z)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(x) * y * z);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint8_t>((i * 31u + 5u) % 251u);
    return v;
}

std::string AsText(const std::vector<std::uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

std::string OldLayout(int x, int y, int z, const std::vector<std::uint8_t>& v)
{
    return U16(x) + U16(y) + U16(z) + AsText(v);
}

std::string Version2(int x, int y, int z, const std::vector<std::uint8_t>& v)
{
    std::string header(68, '\0');
    for (int i = 0; i < 68; ++i)
        header[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 1);  // skipped, whatever they hold
    return U16(2) + U16(x) + U16(y) + U16(z) + header + AsText(v);
}

std::string SecondaryFileBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return gytest::StreamBytes(f);
}

void WriteSecondaryBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SecondaryVolumeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = gytest::TempPath("secondaryvmr");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(SecondaryVolumeFile, Version2OfFewerSlicesLoadsAndSavesInTheOldLayout)
{
    // Why: a version-2 volume with fewer slices than the document's loads as the secondary
    // volume (padded with black slices for the document's third size), and saving it writes
    // the old layout with its own third size; that file reloads and saves byte for byte.
    const int x = 16, y = 12, z = 9;
    const std::vector<std::uint8_t> v = Voxels(x, y, z);
    const fs::path v2 = dir / "v2.vmr";
    WriteSecondaryBytes(v2, Version2(x, y, z, v));
    ReferenceVolume loaded;
    std::string message;
    ASSERT_TRUE(ReadSecondaryVolume(v2.string(), x, y, 16, loaded, message)) << message;
    EXPECT_EQ(loaded.dimZ, z);
    ASSERT_EQ(loaded.voxels.size(), static_cast<std::size_t>(x) * y * 16);
    EXPECT_TRUE(std::equal(v.begin(), v.end(), loaded.voxels.begin()));
    EXPECT_TRUE(std::all_of(loaded.voxels.begin() + static_cast<std::ptrdiff_t>(v.size()), loaded.voxels.end(),
                            [](std::uint8_t b) { return b == 0; }));

    const fs::path saved = dir / "saved.vmr";
    ASSERT_TRUE(SaveSecondaryVolume(saved.string(), loaded.voxels.data(), x, y, loaded.dimZ, message)) << message;
    EXPECT_EQ(SecondaryFileBytes(saved), OldLayout(x, y, z, v));

    ReferenceVolume again;
    ASSERT_TRUE(ReadSecondaryVolume(saved.string(), x, y, 4, again, message)) << message;
    EXPECT_EQ(again.dimZ, z);
    EXPECT_EQ(again.voxels, v);  // more slices than asked for: no padding
    const fs::path twice = dir / "twice.vmr";
    ASSERT_TRUE(SaveSecondaryVolume(twice.string(), again.voxels.data(), x, y, again.dimZ, message)) << message;
    EXPECT_EQ(SecondaryFileBytes(twice), SecondaryFileBytes(saved));
}

TEST_F(SecondaryVolumeFile, NumpyReadsTheSavedFile)
{
    // Why: the written file is three little-endian uint16 sizes and the voxels, x fastest; an
    // independent reader must see the same volume.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy not available";
    const int x = 10, y = 6, z = 4;
    const std::vector<std::uint8_t> v = Voxels(x, y, z);
    const fs::path p = dir / "np.vmr";
    std::string message;
    ASSERT_TRUE(SaveSecondaryVolume(p.string(), v.data(), x, y, z, message)) << message;
    const std::string script = R"(
import sys, numpy as np
b = np.fromfile(sys.argv[1], dtype=np.uint8)
x, y, z = np.frombuffer(b[:6].tobytes(), dtype='<u2')
vol = b[6:].reshape(z, y, x)
assert (x, y, z) == (10, 6, 4)
i = np.arange(x * y * z).reshape(z, y, x)
assert np.array_equal(vol, ((i * 31 + 5) % 251).astype(np.uint8))
)";
    EXPECT_TRUE(gytest::RunPython(script, {p.string()}));
}

TEST_F(SecondaryVolumeFile, SizesAndLayoutsAcceptedOrRefused)
{
    // Why: the first two sizes must be the document's, the third may differ; a map is refused.
    struct Case {
        const char* why;
        std::string bytes;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {"old layout of the same sizes", OldLayout(8, 6, 4, Voxels(8, 6, 4)), true, ""},
        {"old layout, third size differs", OldLayout(8, 6, 7, Voxels(8, 6, 7)), true, ""},
        {"version 2, third size differs", Version2(8, 6, 2, Voxels(8, 6, 2)), true, ""},
        {"first size differs", OldLayout(9, 6, 4, Voxels(9, 6, 4)), false, kSecondarySizeMismatch},
        {"second size differs", OldLayout(8, 5, 4, Voxels(8, 5, 4)), false, kSecondarySizeMismatch},
        {"version 2, second size differs", Version2(8, 7, 4, Voxels(8, 7, 4)), false, kSecondarySizeMismatch},
        {"a cross-correlation map", U16(0) + U16(3) + OldLayout(8, 6, 4, Voxels(8, 6, 8)), false, kSecondaryIsMap},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / "case.vmr";
        WriteSecondaryBytes(p, c.bytes);
        ReferenceVolume out;
        out.dimZ = -1;
        std::string message;
        EXPECT_EQ(ReadSecondaryVolume(p.string(), 8, 6, 4, out, message), c.ok) << c.why << ": " << message;
        if (c.ok) {
            EXPECT_TRUE(message.empty()) << c.why;
        } else {
            EXPECT_EQ(message, c.message) << c.why;
            EXPECT_EQ(out.dimZ, -1) << c.why;
        }
    }
}

TEST_F(SecondaryVolumeFile, MalformedFilesGiveMessagesWithoutAllocating)
{
    // Why: no size field is trusted: truncated headers, zero or hostile sizes and missing voxels
    // are reported, and nothing of the size a header claims is allocated.
    struct Bad {
        const char* why;
        std::string bytes;
    };
    const Bad bad[] = {
        {"empty", ""},
        {"one byte", "\x08"},
        {"old layout cut in the sizes", U16(8) + U16(6)},
        {"version 2 cut in the sizes", U16(2) + U16(8)},
        {"version 2 cut in the header values", U16(2) + U16(8) + U16(6) + U16(4) + std::string(30, '\0')},
        {"third size 0", OldLayout(8, 6, 0, {})},
        {"voxels missing", OldLayout(8, 6, 4, Voxels(8, 6, 3))},
        {"hostile third size", U16(8) + U16(6) + U16(65535) + "xyz"},
    };
    for (const Bad& b : bad) {
        const fs::path p = dir / "bad.vmr";
        WriteSecondaryBytes(p, b.bytes);
        ReferenceVolume out;
        std::string message;
        EXPECT_FALSE(ReadSecondaryVolume(p.string(), 8, 6, 4, out, message)) << b.why;
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << b.why << ": " << message;
        EXPECT_TRUE(out.voxels.empty()) << b.why;
    }
    // A size of 0 that matches a document without a volume is still refused (found by fuzzing:
    // it was read as an empty volume).
    const struct {
        const char* why;
        std::string bytes;
        int dimX, dimY;
    } empty[] = {
        {"old layout, second size 0", U16(258) + U16(0) + U16(3), 258, 0},
        {"version 2, both sizes 0", Version2(0, 0, 3, {}), 0, 0},
    };
    for (const auto& e : empty) {
        const fs::path p = dir / "empty.vmr";
        WriteSecondaryBytes(p, e.bytes);
        ReferenceVolume out;
        std::string message;
        EXPECT_FALSE(ReadSecondaryVolume(p.string(), e.dimX, e.dimY, 0, out, message)) << e.why;
        EXPECT_NE(message.find("size of the volume is 0"), std::string::npos) << e.why << ": " << message;
    }
    ReferenceVolume out;
    std::string message;
    EXPECT_FALSE(ReadSecondaryVolume((dir / "none.vmr").string(), 8, 6, 4, out, message));
    EXPECT_EQ(message, kSecondaryCannotOpen);
}

TEST_F(SecondaryVolumeFile, FailedSaveReportsAndKeepsWhatWasThere)
{
    // Why: a save that cannot be done reports it and leaves what has that name intact (here a
    // folder in the way; a missing folder cannot take the file at all).
    const std::vector<std::uint8_t> v = Voxels(4, 4, 2);
    const fs::path blocked = dir / "blocked.vmr";
    fs::create_directories(blocked / "inside");
    std::string message;
    EXPECT_FALSE(SaveSecondaryVolume(blocked.string(), v.data(), 4, 4, 2, message));
    EXPECT_EQ(message, kSecondaryCannotCreate);
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    message.clear();
    EXPECT_FALSE(SaveSecondaryVolume((dir / "no" / "such" / "folder.vmr").string(), v.data(), 4, 4, 2, message));
    EXPECT_EQ(message, kSecondaryCannotCreate);
    EXPECT_FALSE(SaveSecondaryVolume((dir / "x.vmr").string(), nullptr, 4, 4, 2, message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
    // Nothing but the folder in the way was left behind.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(SecondaryVolumeFile, FirstSizeTwoIsWrittenSoThatItReadsBack)
{
    // Why: an old-layout file starting with the value 2 would read back as version 2, so such
    // a volume is written as version 2 and still reloads unchanged.
    const std::vector<std::uint8_t> v = Voxels(2, 3, 4);
    const fs::path p = dir / "two.vmr";
    std::string message;
    ASSERT_TRUE(SaveSecondaryVolume(p.string(), v.data(), 2, 3, 4, message)) << message;
    ReferenceVolume back;
    ASSERT_TRUE(ReadSecondaryVolume(p.string(), 2, 3, 4, back, message)) << message;
    EXPECT_EQ(back.voxels, v);
    EXPECT_EQ(back.dimZ, 4);
}

TEST_F(SecondaryVolumeFile, APlainFileOfFirstSizeTwoIsReadWhenItsVersion2ReadingIsRefused)
{
    // Why: a first value of 2 also starts a plain file of size X 2 (written by
    // other programs); it is read when the version-2 reading has other sizes or does
    // not fit the file.
    const std::vector<std::uint8_t> v = Voxels(2, 2, 3);
    const fs::path p = dir / "plain2.vmr";
    WriteSecondaryBytes(p, OldLayout(2, 2, 3, v));
    ReferenceVolume back;
    std::string message;
    ASSERT_TRUE(ReadSecondaryVolume(p.string(), 2, 2, 0, back, message)) << message;
    EXPECT_EQ(back.dimZ, 3);
    EXPECT_EQ(back.voxels, v);
}
