/*
 * Checks that surface map files are read, appended and written correctly, and that refused files
 * leave a mesh's maps alone. Each test builds file bytes in memory, writes them to a folder of its
 * own and passes the path to the load or add function. The outcome is read from the maps held by
 * the fixture's mesh and from the message text. Successive calls within a test work on the same
 * mesh, so their order matters: later checks rely on the maps that earlier calls left there.
 */
#include "SurfaceMapTestData.h"
#include "common/FileBytes.h"
#include "surface/maps/SmpFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class SmpFileCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the path, which works because TearDown removes the folder after each of
        // them.
        m_dir = std::filesystem::temp_directory_path() / ("smp_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // 3 x 2 gives six vertices, so an acceptable file has a vertex count of 6 and six values
        // per map.
        m_mesh = gytest::FlatGridMesh(3, 2);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_dir / name).string();
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps bytes that look like line ends unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string ReadBack(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return gytest::StreamBytes(in);
    }
    static gytest::SmpTestMap MapOf(std::vector<float> values, std::string name = "m")
    {
        gytest::SmpTestMap m;
        m.values = std::move(values);
        m.name = std::move(name);
        return m;
    }

    std::filesystem::path m_dir;
    SurfaceMesh m_mesh;
};

TEST_F(SmpFileCheck, Version2RoundTripIsByteIdentical)
{
    // The numeric fields get values that differ from one another, so a swapped or dropped field
    // shows in the byte comparison. Both flags are 0 because 1 is what older versions fill in.
    gytest::SmpTestMap a = MapOf({1, 2, 3, 4, 5, 6}, "first");
    a.cluster = 7;
    a.useCluster = 0;
    a.tmin = 1.5f;
    a.tmax = 4.25f;
    a.df1 = 3;
    a.df2 = 40;
    a.reserved = 9;
    const std::uint8_t colors[6] = {1, 2, 3, 250, 251, 252};
    std::copy(colors, colors + 6, a.colors);
    a.useColors = 0;
    a.transp = 0.25f;
    gytest::SmpTestMap b = MapOf({-1, 0.5f, 2000.25f, -3000.5f, 0, 7}, "second");
    // The numbers are version, vertex count, map type and lag count. Type 3 matters: the 12 lags
    // would come back as 0 for a type 1 map.
    const std::string bytes = gytest::SmpTestBytes(2, 6, 3, 12, "brain.srf", {a, b});
    const std::string path = Write("in.smp", bytes);
    std::string source, message;
    ASSERT_TRUE(LoadSurfaceMaps(m_mesh, path, source, message)) << message;
    EXPECT_EQ(source, "brain.srf");
    const SurfaceMapSet& s = m_mesh.Maps;
    ASSERT_EQ(s.NrOfMaps, 2);
    EXPECT_EQ(s.NrOfLags, 12);
    EXPECT_EQ(s.MapFileName, path);
    EXPECT_EQ(s.NrOfShownMaps, 0);
    // The last three of the six colour bytes are the maximum colour, the first three the minimum.
    EXPECT_EQ(s.Maps[0].ColorMax, PackSmpColor(250, 251, 252));
    EXPECT_EQ(s.Maps[1].MapName, "second");
    // The upper-case extension also shows that saving accepts either case.
    const std::string out = (m_dir / "out.SMP").string();
    ASSERT_TRUE(SaveSurfaceMaps(m_mesh, out, message)) << message;
    // Comparing whole files covers fields that have no check of their own here, such as the
    // reserved value 9.
    EXPECT_EQ(ReadBack(out), bytes);
    EXPECT_EQ(m_mesh.Maps.MapFileName, out);
}

TEST_F(SmpFileCheck, OldVersionsTakeTheDefaultsOfTheirIndexAndSaveAsVersion2)
{
    // Both versions load into the same mesh, so the second pass must replace the seven maps of the
    // first, not add to them.
    for (int version : {0, 1}) {
        SCOPED_TRACE(version);
        std::vector<gytest::SmpTestMap> maps;
        for (int i = 0; i < 7; ++i)
            maps.push_back(MapOf({0, 1, 2, 3, 4, 5}));
        std::string source, message;
        ASSERT_TRUE(LoadSurfaceMaps(m_mesh, Write("old.smp", gytest::SmpTestBytes(version, 6, 1, 5, "s", maps)),
                                    source, message))
            << message;
        const SurfaceMapSet& s = m_mesh.Maps;
        ASSERT_EQ(s.NrOfMaps, 7);
        EXPECT_EQ(s.NrOfLags, 0);  // kept only for lag maps
        for (int i = 0; i < 7; ++i) {
            const SurfaceMap& m = s.Maps[static_cast<std::size_t>(i)];
            EXPECT_EQ(m.UseCluster, 1);
            EXPECT_EQ(m.UseSMPColors, 1);
            EXPECT_EQ(m.TranspColor, 1.0f);
            EXPECT_EQ(m.ColorMin, DefaultSurfaceMap(i, 0).ColorMin);
            EXPECT_EQ(m.ColorMax, DefaultSurfaceMap(i, 0).ColorMax);
        }
        // The loop compares with DefaultSurfaceMap itself, so a wrong default would agree on both
        // sides. These two literal colours pin the table down.
        EXPECT_EQ(s.Maps[2].ColorMax, PackSmpColor(255, 0, 0));
        EXPECT_EQ(s.Maps[6].ColorMin, PackSmpColor(100, 100, 0));
        const std::string out = (m_dir / "v2.smp").string();
        ASSERT_TRUE(SaveSurfaceMaps(m_mesh, out, message));
        // The explicit length 2 is needed because the second byte is zero, where a plain C string
        // would end.
        EXPECT_EQ(ReadBack(out).substr(0, 2), std::string("\x02\x00", 2));
    }
}

TEST_F(SmpFileCheck, RefusedFilesKeepTheMeshMaps)
{
    std::string source, message;
    // One good map goes in first, so that a refused file has something it could wrongly replace.
    ASSERT_TRUE(LoadSurfaceMaps(m_mesh, Write("good.smp", gytest::SmpTestBytes(2, 6, 1, 0, "s", {MapOf({9, 9, 9, 9, 9, 9}, "kept")})),
                                source, message));
    const std::string good = gytest::SmpTestBytes(2, 6, 1, 0, "s", {MapOf({1, 2, 3, 4, 5, 6})});
    // A name of exactly kSmpNameCapacity characters is one too long; one character fewer is the
    // longest that is read.
    gytest::SmpTestMap longName = MapOf({1, 2, 3, 4, 5, 6}, std::string(kSmpNameCapacity, 'n'));
    gytest::SmpTestMap okName = MapOf({1, 2, 3, 4, 5, 6}, std::string(kSmpNameCapacity - 1, 'n'));
    std::string hugeCount = good;
    // The map count sits in bytes 6 and 7, after two bytes of version and four of vertex count.
    // Setting all its bits leaves a count that the rest of the file can't match.
    hugeCount[6] = '\xff';
    hugeCount[7] = '\xff';
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", kSmpDamagedMessage},
        {"version 3", gytest::SmpTestBytes(3, 6, 1, 0, "s", {MapOf({1, 2, 3, 4, 5, 6})}), kSmpVersionMessage},
        {"vertex count", gytest::SmpTestBytes(2, 5, 1, 0, "s", {MapOf({1, 2, 3, 4, 5})}), kSmpLoadVertexMessage},
        {"negative vertex count", gytest::SmpTestBytes(2, -6, 1, 0, "s", {}), kSmpLoadVertexMessage},
        {"truncated header", good.substr(0, 9), kSmpDamagedMessage},
        {"source without end", good.substr(0, 13), kSmpDamagedMessage},
        {"truncated values", good.substr(0, good.size() - 1), kSmpDamagedMessage},
        {"map count beyond the file", hugeCount, kSmpDamagedMessage},
        {"name over the limit", gytest::SmpTestBytes(2, 6, 1, 0, "s", {longName}), kSmpLongNameMessage},
        {"source over the limit", gytest::SmpTestBytes(2, 6, 1, 0, std::string(kSmpNameCapacity, 's'), {okName}), kSmpLongNameMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadSurfaceMaps(m_mesh, Write("bad.smp", c.bytes), source, message));
        EXPECT_EQ(message, c.message);
        // This stops the test if the maps are gone, since the next line indexes the first one.
        ASSERT_EQ(m_mesh.Maps.NrOfMaps, 1);
        EXPECT_EQ(m_mesh.Maps.Maps[0].MapName, "kept");
        // The message isn't compared here because adding has its own text for a wrong vertex
        // count.
        EXPECT_FALSE(AddSurfaceMaps(m_mesh, Write("bad.smp", c.bytes), source, message));
        EXPECT_EQ(m_mesh.Maps.NrOfMaps, 1);
    }
    // A name of the longest length is read.
    EXPECT_TRUE(LoadSurfaceMaps(m_mesh, Write("259.smp", gytest::SmpTestBytes(2, 6, 1, 0, "s", {okName})), source, message));
    EXPECT_EQ(m_mesh.Maps.Maps[0].MapName.size(), static_cast<std::size_t>(kSmpNameCapacity - 1));
    EXPECT_FALSE(LoadSurfaceMaps(m_mesh, (m_dir / "missing.smp").string(), source, message));
    EXPECT_EQ(message, kSmpCannotOpenMessage);
    EXPECT_EQ(m_mesh.Maps.NrOfMaps, 1);
}

TEST_F(SmpFileCheck, AddAppendsMapsOfTheSameTypeOnly)
{
    std::string source, message;
    // Adding to a mesh without maps loads.
    ASSERT_TRUE(AddSurfaceMaps(m_mesh, Write("a.smp", gytest::SmpTestBytes(2, 6, 2, 0, "one.srf", {MapOf({1, 1, 1, 1, 1, 1}, "a")})),
                               source, message));
    EXPECT_EQ(m_mesh.Maps.NrOfMaps, 1);
    // Set by hand so that the later check for 0 proves that a successful add clears the shown
    // maps.
    m_mesh.Maps.NrOfShownMaps = 1;
    EXPECT_FALSE(AddSurfaceMaps(m_mesh, Write("t.smp", gytest::SmpTestBytes(2, 6, 1, 0, "x", {MapOf({2, 2, 2, 2, 2, 2})})),
                                source, message));
    EXPECT_EQ(message, kSmpTypeMismatchMessage);
    EXPECT_EQ(m_mesh.Maps.NrOfMaps, 1);
    // The type now matches, so only the five vertices can cause the refusal.
    EXPECT_FALSE(AddSurfaceMaps(m_mesh, Write("v.smp", gytest::SmpTestBytes(2, 5, 2, 0, "x", {MapOf({2, 2, 2, 2, 2})})),
                                source, message));
    EXPECT_EQ(message, kSmpAddVertexMessage);
    const std::string old = Write("b.smp", gytest::SmpTestBytes(1, 6, 2, 0, "two.srf", {MapOf({3, 3, 3, 3, 3, 3}, "b")}));
    ASSERT_TRUE(AddSurfaceMaps(m_mesh, old, source, message)) << message;
    ASSERT_EQ(m_mesh.Maps.NrOfMaps, 2);
    EXPECT_EQ(m_mesh.Maps.NrOfShownMaps, 0);
    EXPECT_EQ(source, "two.srf");
    EXPECT_EQ(m_mesh.Maps.MapFileName, old);
    EXPECT_EQ(m_mesh.Maps.Maps[1].MapName, "b");
    // A version 1 map added second takes the colours of index 1.
    EXPECT_EQ(m_mesh.Maps.Maps[1].ColorMax, PackSmpColor(0, 255, 0));
}

TEST_F(SmpFileCheck, SavingNeedsTheExtensionAndAWritableFolder)
{
    std::string message;
    EXPECT_FALSE(SaveSurfaceMaps(m_mesh, (m_dir / "none.smp").string(), message));  // no maps
    AllocateSurfaceMaps(m_mesh, 1);
    // With a map present, the refusals below come from the path and not from an empty set.
    m_mesh.Maps.NrOfMaps = 1;
    EXPECT_FALSE(SaveSurfaceMaps(m_mesh, (m_dir / "maps.txt").string(), message));
    EXPECT_EQ(message, kSmpExtensionMessage);
    // The extension has to be checked before the file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "maps.txt"));
    EXPECT_FALSE(SaveSurfaceMaps(m_mesh, (m_dir / "no" / "folder.smp").string(), message));
    EXPECT_NE(message.find("Can not write"), std::string::npos);
    // Case is ignored, and only the end of the file name counts: a dot or ".smp" in a folder name
    // has no effect.
    EXPECT_TRUE(HasSmpExtension("/a.b/Maps.Smp"));
    EXPECT_FALSE(HasSmpExtension("/a.smp/maps"));
}

}  // namespace
