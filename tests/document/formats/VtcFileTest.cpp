// VTC files: both versions read and written back byte for byte, time courses
// read from a linked file at the offsets numpy computes, refusal of bad
// headers, saving from a linked file without ever truncating it, and the
// fallbacks of a referenced path.
#include "document/CoreTestSupport.h"
#include "document/formats/VtcFile.h"

#include "common/PythonScript.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gy;

namespace {

VtcHeader MakeHeader(int version)
{
    VtcHeader h;
    h.version = version;
    h.sourceFMR = "run1.fmr";
    h.protocol = version == 2 ? "prt/visual.prt" : "<none>";
    h.volumes = 7;
    h.resolution = 3;
    h.xStart = 57;
    h.xEnd = 72;  // nx 5
    h.yStart = 52;
    h.yEnd = 64;  // ny 4
    h.zStart = 59;
    h.zEnd = 68;  // nz 3
    h.hrfShift = 2;
    h.tr = 1500.0f;
    h.hrfDelta = 2.25f;
    h.hrfTau = 1.5f;
    h.segmentSize = 12;
    h.segmentOffset = 3;
    return h;
}

std::vector<std::uint16_t> MakeData(const VtcHeader& h)
{
    std::vector<std::uint16_t> d(static_cast<std::size_t>(h.DataValues()));
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 7);
    return d;
}

std::string WriteFile(const std::string& path, const VtcHeader& h, const std::vector<std::uint16_t>& data)
{
    std::string message;
    EXPECT_TRUE(WriteVtc(path, h, data.data(), nullptr, message)) << message;
    return coretest::ReadBytes(path);
}

}  // namespace

TEST(VtcFile, BothVersionsReadBackAndWriteBackByteIdentical)
{
    coretest::TempFolder dir;
    for (int version : {1, 2}) {
        const VtcHeader h = MakeHeader(version);
        const auto data = MakeData(h);
        const std::string path = dir.File("v" + std::to_string(version) + ".vtc");
        const std::string bytes = WriteFile(path, h, data);
        const std::uint64_t headerSize =
            version == 1 ? 2 + 9 + 16 : 2 + 9 + 16 + 15 + 18;  // the size rule of both versions
        EXPECT_EQ(bytes.size(), headerSize + 2 * 5 * 4 * 3 * 7);

        VtcHeader back;
        std::unique_ptr<std::uint16_t[]> values;
        std::string message;
        ASSERT_EQ(ReadVtcFile(path, back, values, message), VtcResult::Ok) << message;
        EXPECT_EQ(back.headerSize, headerSize);
        EXPECT_EQ(back.version, version);
        EXPECT_EQ(back.sourceFMR, "run1.fmr");
        EXPECT_EQ(back.NX(), 5);
        EXPECT_EQ(back.NY(), 4);
        EXPECT_EQ(back.NZ(), 3);
        EXPECT_EQ(back.volumes, 7);
        if (version == 2) {
            EXPECT_EQ(back.protocol, "prt/visual.prt");
            EXPECT_EQ(back.hrfShift, 2);
            EXPECT_EQ(back.tr, 1500.0f);
            EXPECT_EQ(back.hrfTau, 1.5f);
            EXPECT_EQ(back.segmentOffset, 3);
        } else {
            // A version-1 file names no protocol and carries no HRF or segment values.
            EXPECT_EQ(back.protocol, "<none>");
            EXPECT_EQ(back.hrfShift, VtcHeader().hrfShift);
            EXPECT_EQ(back.tr, VtcHeader().tr);
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), values.get()));
        const std::string again = dir.File("again.vtc");
        std::vector<std::uint16_t> copy(values.get(), values.get() + data.size());
        EXPECT_EQ(WriteFile(again, back, copy), bytes) << "version " << version;
    }
}

TEST(VtcFile, ALinkedFileReadsTimeCoursesVolumesAndAll)
{
    coretest::TempFolder dir;
    const VtcHeader h = MakeHeader(2);
    const auto data = MakeData(h);
    const std::string path = dir.File("linked.vtc");
    WriteFile(path, h, data);
    VtcLinkedFile link;
    std::string message;
    ASSERT_EQ(link.Open(path, message), VtcResult::Ok) << message;
    EXPECT_EQ(link.Path(), path);
    const int V = h.volumes;
    std::vector<std::uint16_t> tc(static_cast<std::size_t>(V));
    for (std::uint64_t v : {std::uint64_t(0), std::uint64_t(17), link.Header().Voxels() - 1}) {
        ASSERT_TRUE(link.ReadTimeCourse(v, tc.data()));
        for (int t = 0; t < V; ++t)
            EXPECT_EQ(tc[static_cast<std::size_t>(t)], data[v * V + static_cast<std::uint64_t>(t)]);
    }
    EXPECT_FALSE(link.ReadTimeCourse(link.Header().Voxels(), tc.data()));
    std::vector<std::uint16_t> vol(static_cast<std::size_t>(link.Header().Voxels()));
    for (int t : {0, 3, V - 1}) {
        ASSERT_TRUE(link.ReadVolume(t, vol.data()));
        for (std::size_t v = 0; v < vol.size(); ++v)
            ASSERT_EQ(vol[v], data[v * static_cast<std::size_t>(V) + static_cast<std::size_t>(t)]) << t << " " << v;
    }
    EXPECT_FALSE(link.ReadVolume(V, vol.data()));
    EXPECT_FALSE(link.ReadVolume(-1, vol.data()));
    std::vector<std::uint16_t> all(data.size());
    ASSERT_TRUE(link.ReadAll(all.data()));
    EXPECT_EQ(all, data);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.ReadTimeCourse(0, tc.data()));
}

TEST(VtcFile, ATimeCourseIsWhereNumpyFindsIt)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is not available";
    coretest::TempFolder dir;
    VtcHeader h = MakeHeader(2);
    h.protocol = "a protocol name of some length.prt";
    const auto data = MakeData(h);
    const std::string path = dir.File("np.vtc");
    WriteFile(path, h, data);
    VtcLinkedFile link;
    std::string message;
    ASSERT_EQ(link.Open(path, message), VtcResult::Ok);
    // numpy reads voxel (x 3, y 2, z 1) from the header sizes it parses itself.
    const std::string out = dir.File("tc.raw");
    const char* script = R"(
import sys, numpy as np
path, out, x, y, z = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
raw = open(path, 'rb').read()
pos = 2
pos = raw.index(b'\0', pos) + 1
pos = raw.index(b'\0', pos) + 1
h = np.frombuffer(raw, '<u2', 8, pos)
vols, res = int(h[0]), int(h[1])
nx, ny = (int(h[3]) - int(h[2])) // res, (int(h[5]) - int(h[4])) // res
offset = pos + 16 + 18
m = np.memmap(path, '<u2', 'r', offset)
v = (z * ny + y) * nx + x
m[v * vols:(v + 1) * vols].astype('<u2').tofile(out)
)";
    ASSERT_TRUE(gytest::RunPython(script, {path, out, "3", "2", "1"}));
    const auto expected = gytest::ReadRaw<std::uint16_t>(out);
    std::vector<std::uint16_t> tc(static_cast<std::size_t>(h.volumes));
    ASSERT_TRUE(link.ReadTimeCourse(link.Header().VoxelIndex(3, 2, 1), tc.data()));
    EXPECT_EQ(tc, expected);
}

TEST(VtcFile, BadHeadersAreRefusedWithAMessage)
{
    const VtcHeader h = MakeHeader(2);
    std::string head, message;
    ASSERT_TRUE(FormatVtcHeader(h, head, message));
    const std::string valid = head + std::string(static_cast<std::size_t>(h.DataBytes()), '\x01');
    const std::size_t box = 2 + 9 + 15;  // NrOfVolumes
    auto withWord = [&](std::size_t at, unsigned v) {
        std::string b = valid;
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>((v >> 8) & 0xff);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        VtcResult result;
    } cases[] = {
        {"version 3", withWord(0, 3), VtcResult::NewerVersion},
        {"no volumes", withWord(box, 0), VtcResult::Malformed},
        {"more volumes than the file holds", withWord(box, 8), VtcResult::Malformed},
        {"resolution 0", withWord(box + 2, 0), VtcResult::Malformed},
        {"x end below its start", withWord(box + 6, 50), VtcResult::Malformed},
        {"a box smaller than one voxel", withWord(box + 10, 54), VtcResult::Malformed},
        {"a huge box in a small file", withWord(box + 14, 65535), VtcResult::Malformed},
        {"data cut by one byte", valid.substr(0, valid.size() - 1), VtcResult::Malformed},
        {"a name without end", std::string("\x02\x00", 2) + std::string(5000, 'a'), VtcResult::Malformed},
        {"empty", std::string(), VtcResult::Malformed},
    };
    VtcHeader earlier = h;
    for (const Case& c : cases) {
        message.clear();
        EXPECT_EQ(ParseVtcHeader(c.bytes, c.bytes.size(), "/d/bad.vtc", earlier, message), c.result) << c.what;
        if (c.result == VtcResult::NewerVersion) {
            EXPECT_EQ(message, kVtcNewerVersion);
        } else {
            EXPECT_NE(message.find("/d/bad.vtc"), std::string::npos) << c.what << ": " << message;
        }
        EXPECT_EQ(earlier.protocol, h.protocol) << c.what;  // untouched
    }
    for (std::size_t n = 0; n < head.size() + 4; ++n)
        EXPECT_NE(ParseVtcHeader(valid.substr(0, n), n, "cut.vtc", earlier, message), VtcResult::Ok) << n;

    // The same through the file readers: nothing read, the link stays closed.
    coretest::TempFolder dir;
    const std::string path = dir.File("bad.vtc");
    coretest::WriteBytes(path, withWord(box, 8));
    VtcLinkedFile link;
    EXPECT_EQ(link.Open(path, message), VtcResult::Malformed);
    EXPECT_FALSE(link.IsOpen());
    std::unique_ptr<std::uint16_t[]> data;
    EXPECT_EQ(ReadVtcFile(path, earlier, data, message), VtcResult::Malformed);
    EXPECT_FALSE(data);
    EXPECT_EQ(link.Open(dir.File("none.vtc"), message), VtcResult::CannotOpen);
    EXPECT_EQ(message, kVtcOpenError);
    EXPECT_EQ(link.Open(dir.Path(), message), VtcResult::CannotOpen);  // a folder
}

TEST(VtcFile, TheProtocolNameComesFromVersion2Only)
{
    coretest::TempFolder dir;
    std::string message;
    const VtcHeader h2 = MakeHeader(2);
    const std::string v2 = dir.File("v2.vtc");
    WriteFile(v2, h2, MakeData(h2));
    EXPECT_EQ(ReadVtcProtocolName(v2, message), "prt/visual.prt");
    const VtcHeader h1 = MakeHeader(1);
    const std::string v1 = dir.File("v1.vtc");
    const std::string bytes = WriteFile(v1, h1, MakeData(h1));
    EXPECT_EQ(ReadVtcProtocolName(v1, message), "");
    std::string v0bytes = bytes;
    v0bytes[0] = 0;
    coretest::WriteBytes(v1, v0bytes);
    EXPECT_EQ(ReadVtcProtocolName(v1, message), "");
    message.clear();
    v0bytes[0] = 3;
    coretest::WriteBytes(v1, v0bytes);
    EXPECT_EQ(ReadVtcProtocolName(v1, message), "");
    EXPECT_EQ(message, "New .VTC file version not handled by this release of Gyrolux - please upgrade program.");
    EXPECT_EQ(ReadVtcProtocolName(dir.File("none.vtc"), message), "");
    EXPECT_EQ(message, kVtcOpenError);
    // A version-0 file reads as version 1 everywhere.
    v0bytes[0] = 0;
    coretest::WriteBytes(v1, v0bytes);
    VtcHeader back;
    ASSERT_EQ(ReadVtcHeader(v1, back, message), VtcResult::Ok) << message;
    EXPECT_EQ(back.protocol, "<none>");
    EXPECT_EQ(back.headerSize, 2u + 9 + 16);
}

TEST(VtcFile, TheBoxMustLieInsideTheVolume)
{
    VtcHeader h = MakeHeader(2);
    std::string message;
    EXPECT_TRUE(CheckVtcBoxInVolume(h, 256, 256, 256, message));
    h.xEnd = 256;  // an end equal to the volume's size is outside
    EXPECT_FALSE(CheckVtcBoxInVolume(h, 256, 256, 256, message));
    EXPECT_EQ(message,
              " ERROR: VTC file position (59-67  57-255  52-63) does not fit in VMR file (0-255  0-255  0-255). ");
    h.xEnd = 255;
    EXPECT_TRUE(CheckVtcBoxInVolume(h, 256, 256, 256, message));
    EXPECT_FALSE(CheckVtcBoxInVolume(h, 256, 256, 68, message));

    EXPECT_FALSE(IsTalairachBox(h));
    h.xEnd = 231;
    h.yEnd = 172;
    h.zEnd = 197;
    EXPECT_TRUE(IsTalairachBox(h));
}

TEST(VtcFile, SavingALinkedVtcCopiesItsDataAndNeverTruncatesTheFile)
{
    coretest::TempFolder dir;
    const VtcHeader h = MakeHeader(1);
    const auto data = MakeData(h);
    const std::string path = dir.File("linked.vtc");
    WriteFile(path, h, data);
    VtcLinkedFile link;
    std::string message;
    ASSERT_EQ(link.Open(path, message), VtcResult::Ok);

    // Saved elsewhere in version 2, straight from the link.
    VtcHeader out = link.Header();
    out.version = 2;
    out.protocol = "new.prt";
    const std::string copy = dir.File("copy.vtc");
    ASSERT_TRUE(WriteVtc(copy, out, nullptr, &link, message)) << message;
    VtcHeader back;
    std::unique_ptr<std::uint16_t[]> values;
    ASSERT_EQ(ReadVtcFile(copy, back, values, message), VtcResult::Ok) << message;
    EXPECT_EQ(back.protocol, "new.prt");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), values.get()));

    // Saved over the linked file itself: the new file holds every value, and the
    // link still reads the data it had.
    ASSERT_TRUE(WriteVtc(path, out, nullptr, &link, message)) << message;
    ASSERT_EQ(ReadVtcFile(path, back, values, message), VtcResult::Ok) << message;
    EXPECT_EQ(back.version, 2);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), values.get()));
    std::vector<std::uint16_t> tc(static_cast<std::size_t>(h.volumes));
    ASSERT_TRUE(link.ReadTimeCourse(5, tc.data()));
    EXPECT_EQ(tc[2], data[5 * static_cast<std::size_t>(h.volumes) + 2]);

    // No data and no link: refused, and the existing target is untouched.
    const std::string before = coretest::ReadBytes(copy);
    EXPECT_FALSE(WriteVtc(copy, out, nullptr, nullptr, message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
    EXPECT_EQ(coretest::ReadBytes(copy), before);
    EXPECT_FALSE(WriteVtc(dir.File("new.vtc"), out, nullptr, nullptr, message));
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.vtc")));
    // A link of another size is not copied under this header.
    VtcHeader other = out;
    other.volumes = 6;
    EXPECT_FALSE(WriteVtc(copy, other, nullptr, &link, message));
    EXPECT_EQ(coretest::ReadBytes(copy), before);
    // An output that can not be opened is reported.
    EXPECT_FALSE(WriteVtc(dir.File("missing/x.vtc"), out, data.data(), nullptr, message));
    EXPECT_EQ(message, kVtcWriteOpenError);
    // No folder entries are left behind by the failed saves.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(VtcFile, AReferencedPathIsFoundFromTheGlmNeverFromTheCurrentFolder)
{
    coretest::TempFolder dir;
    // The current folder lies apart from the GLM's (not at the same place
    // below the folder above it, where a file of a full name's last folder
    // and name is offered, never taken).
    std::filesystem::create_directories(dir.File("away/cwd"));
    std::filesystem::create_directories(dir.File("glm"));
    coretest::WriteBytes(dir.File("away/cwd/incwd.vtc"), "x");
    coretest::WriteBytes(dir.File("glm/inglm.vtc"), "x");
    coretest::WriteBytes(dir.File("here.vtc"), "x");
    const std::string glm = dir.File("glm/study.glm");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.File("away/cwd"));

    // A file outside the GLM's folder is read as named, and named.
    VtcPathResolution r = ResolveReferencedVtcPath(dir.File("here.vtc"), glm);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, dir.File("here.vtc"));
    EXPECT_NE(r.status.find(dir.File("here.vtc")), std::string::npos) << r.status;
    r = ResolveReferencedVtcPath("inglm.vtc", glm);
    EXPECT_EQ(r.path, dir.File("glm/inglm.vtc"));
    EXPECT_EQ(r.status, "");

    // The current folder is no place a stored name is looked for.
    for (const char* stored : {"/old/cwd/incwd.vtc", "incwd.vtc"}) {
        r = ResolveReferencedVtcPath(stored, glm);
        EXPECT_FALSE(r.ok) << stored;
        EXPECT_EQ(r.message.find(dir.File("away/cwd")), std::string::npos) << r.message;
    }

    // Beside the GLM where the GLM's folder moved with its name, also for a
    // path stored by another system.
    for (const char* stored : {"/old/glm/inglm.vtc", "D:\\data\\GLM\\inglm.vtc"}) {
        r = ResolveReferencedVtcPath(stored, glm);
        EXPECT_TRUE(r.ok) << stored;
        EXPECT_EQ(r.path, dir.File("glm/inglm.vtc"));
        EXPECT_NE(r.status.find(dir.File("glm/inglm.vtc")), std::string::npos) << r.status;
    }
    // A run of another folder of that name is not taken beside the GLM.
    EXPECT_FALSE(ResolveReferencedVtcPath("/old/place/inglm.vtc", glm).ok);
    // A name given now (no referring file) means the current folder, as given.
    r = ResolveReferencedVtcPath("incwd.vtc", "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, dir.File("away/cwd/incwd.vtc"));
    r = ResolveReferencedVtcPath("/old/glm/inglm.vtc", "");
    EXPECT_FALSE(r.ok);

    // The message names the file as stored, the GLM and the folders looked in.
    r = ResolveReferencedVtcPath("/old/glm/gone.vtc", glm);
    EXPECT_FALSE(r.ok);
    for (const std::string& part : {std::string("Stored name: /old/glm/gone.vtc"), glm, "\n  " + dir.File("glm")})
        EXPECT_NE(r.message.find(part), std::string::npos) << part << "\n" << r.message;
    r = ResolveReferencedVtcPath("", glm);
    EXPECT_EQ(r.message, kVtcOpenError);
    // A folder of that name is no file.
    std::filesystem::create_directories(dir.File("glm/dir.vtc"));
    r = ResolveReferencedVtcPath("/old/dir.vtc", glm);
    EXPECT_FALSE(r.ok);
    std::filesystem::current_path(before);
}
