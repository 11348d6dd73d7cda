// Counts that a file stores in a field narrower than the program's own: a
// writer given more than its field (or its reader) takes refuses with the
// limit named and leaves the earlier file as it was, instead of dropping the
// rest, wrapping the number or writing a file its reader refuses.
#include "document/maps/MapFile.h"
#include "document/maps/VmpFile.h"
#include "statistics/glm/MultiStudy.h"
#include "surface/maps/SmpFile.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/morphing/SphereMaps.h"

#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using CountFolder = gytest::MeshTestFolder;

// A one-vertex mesh with `maps` maps, map i of value i.
SurfaceMesh MeshWithMaps(int maps)
{
    SurfaceMesh mesh;
    mesh.NrOfVertices = 1;
    mesh.Maps.MapType = kSmpTypeT;
    mesh.Maps.NrOfMapVertices = 1;
    mesh.Maps.NrOfMaps = maps;
    mesh.Maps.Maps.resize(static_cast<std::size_t>(maps));
    for (int i = 0; i < maps; ++i)
        mesh.Maps.Maps[static_cast<std::size_t>(i)].MapValues = {static_cast<float>(i)};
    mesh.Maps.ShownMaps.assign(static_cast<std::size_t>(maps), 0);
    return mesh;
}

TEST(NarrowedCounts, SurfaceMapsBeyondTheFileCountAreRefusedOnAddAndSave)
{
    // Why: loading 40,000 maps and adding 30,000 gave 70,000 maps whose save
    // reported success and stored 65,535 of them.
    const CountFolder folder("gy_narrowed_counts");
    std::string message, source;
    SurfaceMesh big = MeshWithMaps(40000);
    ASSERT_TRUE(SaveSurfaceMaps(big, folder.File("forty.smp"), message)) << message;
    SurfaceMesh more = MeshWithMaps(30000);
    ASSERT_TRUE(SaveSurfaceMaps(more, folder.File("thirty.smp"), message)) << message;

    SurfaceMesh mesh;
    mesh.NrOfVertices = 1;
    ASSERT_TRUE(LoadSurfaceMaps(mesh, folder.File("forty.smp"), source, message)) << message;
    ASSERT_EQ(mesh.Maps.NrOfMaps, 40000);
    EXPECT_FALSE(AddSurfaceMaps(mesh, folder.File("thirty.smp"), source, message));
    EXPECT_NE(message.find("65535"), std::string::npos) << message;
    EXPECT_EQ(mesh.Maps.NrOfMaps, 40000);
    EXPECT_EQ(mesh.Maps.Maps.size(), 40000u);
    EXPECT_EQ(mesh.Maps.MapFileName, folder.File("forty.smp"));

    // Maps made otherwise: 65,535 are saved and read back whole, one more is
    // refused and the earlier file stays.
    for (int maps : {65535, 65536, 70000}) {
        SCOPED_TRACE(maps);
        SurfaceMesh m = MeshWithMaps(maps);
        const std::string path = folder.File("all.smp");
        const std::string before = gytest::MeshTestFolder::Read(path);
        message.clear();
        const bool saved = SaveSurfaceMaps(m, path, message);
        EXPECT_EQ(saved, maps <= 65535) << message;
        if (!saved) {
            EXPECT_NE(message.find("65535"), std::string::npos) << message;
            EXPECT_TRUE(gytest::MeshTestFolder::Read(path) == before);
            continue;
        }
        SurfaceMesh read;
        read.NrOfVertices = 1;
        ASSERT_TRUE(LoadSurfaceMaps(read, path, source, message)) << message;
        ASSERT_EQ(read.Maps.NrOfMaps, maps);
        EXPECT_EQ(read.Maps.Maps.back().MapValues[0], static_cast<float>(maps - 1));
    }
}

TEST(NarrowedCounts, EveryWriterRefusesACountItsFieldOrReaderCanNotHold)
{
    // Why: each of these writers narrowed the count to its field (or wrote
    // more than its reader takes) and reported success.
    const CountFolder folder("gy_narrowed_counts");
    struct Case {
        const char* what;
        std::function<bool(std::string& message)> write;  // false: refused
        std::function<bool(std::string& message)> readBack;
        const char* file;
        const char* limit;  // named in the refusal; nullptr: the count fits
    };
    auto vmp = [&](int df, int cluster) {
        return [&folder, df, cluster](std::string& message) {
            gy::VmpHeader h;
            h.dimX = h.dimY = h.dimZ = 256;
            h.box = {10, 11, 10, 10, 10, 10};
            gy::VmpMapInfo info;
            info.name = "t";
            info.df1 = df;
            info.clusterSize = cluster;
            h.maps = {info};
            const std::vector<float> data(h.box.Size(), 2.0f);
            return gy::WriteVmpFile(folder.File("df.vmp"), h, data.data(), message);
        };
    };
    auto vmpBack = [&folder](int df, int cluster) {
        return [&folder, df, cluster](std::string& message) {
            gy::VmpFile f;
            return gy::ReadVmpFile(folder.File("df.vmp"), f, message) && f.header.maps.at(0).df1 == df &&
                   f.header.maps.at(0).clusterSize == cluster;
        };
    };
    auto map2d = [&folder](int cluster) {
        return [&folder, cluster](std::string& message) {
            gy::Map2DHeader h;
            h.mapType = 1;
            h.nrOfSlices = 1;
            h.rows = 1;
            h.columns = 1;
            h.clusterSize = cluster;
            const float value = 1.0f;
            const float* slices[1] = {&value};
            return gy::WriteMap2DFile(folder.File("c.map"), h, slices, message);
        };
    };
    auto map2dBack = [&folder](int cluster) {
        return [&folder, cluster](std::string& message) {
            gy::Map2DFile f;
            return gy::ReadMap2DFile(folder.File("c.map"), f, message) && f.header.clusterSize == cluster;
        };
    };
    auto mdm = [&folder](int studies) {
        return [&folder, studies](std::string& message) {
            gy::MultiStudyDefinition def;
            def.studyFiles.assign(static_cast<std::size_t>(studies), "/data/s_run.vtc");
            def.designFiles.assign(static_cast<std::size_t>(studies), "/data/d.rtc");
            return gy::WriteMdmFile(folder.File("n.mdm"), def, message);
        };
    };
    auto mdmBack = [&folder](int studies) {
        return [&folder, studies](std::string& message) {
            gy::MultiStudyDefinition def;
            return gy::ReadMdmFile(folder.File("n.mdm"), def, message) && def.Studies() == studies;
        };
    };
    auto shm = [&folder](std::size_t maps) {
        return [&folder, maps](std::string& message) {
            // The count is checked before the maps: empty grids stand for them.
            std::vector<std::vector<float>> grids(maps);
            if (maps <= 2)
                for (auto& g : grids)
                    g.assign(static_cast<std::size_t>(kSphereMapValues), 0.5f);
            return WriteShmFile(folder.File("s.shm"), grids, message);
        };
    };
    auto shmBack = [&folder](std::size_t maps) {
        return [&folder, maps](std::string& message) {
            std::vector<std::vector<float>> grids;
            return ReadShmFile(folder.File("s.shm"), grids, message) && grids.size() == maps;
        };
    };
    const std::vector<Case> cases = {
        {".vmp degrees of freedom 65535", vmp(65535, 6), vmpBack(65535, 6), "df.vmp", nullptr},
        {".vmp degrees of freedom 70000", vmp(70000, 6), vmpBack(70000, 6), "df.vmp", "65535"},
        {".vmp cluster size 70000", vmp(10, 70000), vmpBack(10, 70000), "df.vmp", "65535"},
        {".vmp negative degrees of freedom", vmp(-1, 6), vmpBack(-1, 6), "df.vmp", "65535"},
        {".map cluster size 32767", map2d(32767), map2dBack(32767), "c.map", nullptr},
        {".map cluster size 40000", map2d(40000), map2dBack(40000), "c.map", "32767"},
        {".mdm 10000 studies", mdm(10000), mdmBack(10000), "n.mdm", nullptr},
        {".mdm 10001 studies", mdm(10001), mdmBack(10001), "n.mdm", "10000"},
        {".shm 2 maps", shm(2), shmBack(2), "s.shm", nullptr},
        {".shm 4097 maps", shm(4097), shmBack(4097), "s.shm", "4096"},
        {".shm 65537 maps", shm(65537), shmBack(65537), "s.shm", "4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        const std::string before = gytest::MeshTestFolder::Read(folder.File(c.file));
        const bool written = c.write(message);
        if (!c.limit) {
            ASSERT_TRUE(written) << message;
            EXPECT_TRUE(c.readBack(message)) << message;
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
        EXPECT_NE(message.find(c.limit), std::string::npos) << message;
        // The file of the case before (the one that fits) is still there whole.
        EXPECT_FALSE(before.empty());
        EXPECT_TRUE(gytest::MeshTestFolder::Read(folder.File(c.file)) == before);
    }
}

}  // namespace
