// The seed dipole for the outside source analysis program: the bytes of
// "SEED_SA.FSA", the seed dialog's texts and the centre of joined clusters.
#include "view2d/input/SeedFile.h"

#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

TEST(SeedFile, BytesOfTheSeedFile)
{
    // Why: the outside program reads this file by its layout: four lines, 99 '=' and fixed-width numbers.
    const std::string expected =
        "FSA_1.10\n"
        "type         x-loc      y-loc      z-loc       x-ori      y-ori      z-ori        color  stat  size\n" +
        std::string(99, '=') +
        "\n"
        "SngDip     12.5000    -3.2500     0.0000    0.000000   0.000000   0.000000          255     0  4.00\n";
    EXPECT_EQ(gy::FormatSeedFile(12.5f, -3.25f, 0.0f), expected);

    std::istringstream lines(gy::FormatSeedFile(-123.45678f, 1000.0f, 7.0f));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, std::string(99, '='));
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 40), "SngDip   -123.4568  1000.0000     7.0000");
}

TEST(SeedFile, WrittenThroughTheReplacingWriter)
{
    // Why: the file is replaced whole; an unwritable place gives a message naming the file and leaves nothing.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gy_seed_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / gy::kSeedFileName).string();
    std::ofstream(path) << "old contents that are longer than nothing";
    std::string message;
    ASSERT_TRUE(gy::WriteSeedFile(path, 1.0f, 2.0f, 3.0f, message)) << message;
    EXPECT_EQ(ReadAll(path), gy::FormatSeedFile(1.0f, 2.0f, 3.0f));

    const std::string missing = (dir / "no such folder" / gy::kSeedFileName).string();
    EXPECT_FALSE(gy::WriteSeedFile(missing, 1.0f, 2.0f, 3.0f, message));
    EXPECT_EQ(message.rfind("ERROR:", 0), 0u);
    EXPECT_NE(message.find(missing), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

TEST(SeedFile, DialogTextsOfVoxelAndCluster)
{
    // Why: the dialog tells a single voxel from a cluster centre and shows both coordinate systems.
    const float p[3] = {120.0f, 64.5f, 100.25f};
    const float b[3] = {-10.0f, 22.75f, 3.0f};
    EXPECT_EQ(gy::SeedMessage(0, p, b),
              "Selected voxel:   x =  120.0   y =   64.5   z =  100.2\n"
              "BESA coordinates: x =  -10.0   y =   22.8   z =    3.0");
    EXPECT_EQ(gy::SeedMessage(27, p, b),
              "Number of voxels: 27\n"
              "Cluster centre:   x =  120.0   y =   64.5   z =  100.2\n"
              "BESA coordinates: x =  -10.0   y =   22.8   z =    3.0");
}

TEST(SeedFile, CentreOfTheStoredClusters)
{
    // Why: a joined seed is the centre of all voxels of all stored clusters, not the mean of their centres.
    std::vector<std::vector<std::uint32_t>> voxels(100);
    std::vector<int> sizes(100, 0);
    voxels[0] = {10, 20, 30, 0, 12, 20, 30, 0};             // two voxels
    voxels[1] = {40, 50, 60, 0, 99, 99, 99, 0};             // one voxel counted, a stale one beyond its size
    sizes[0] = 2;
    sizes[1] = 1;
    float c[3];
    int n = 0;
    ASSERT_TRUE(gy::StoredClustersCentre(voxels, sizes, 2, c, &n));
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(c[0], (10 + 12 + 40) / 3.0f);
    EXPECT_FLOAT_EQ(c[1], 30.0f);
    EXPECT_FLOAT_EQ(c[2], 40.0f);
    ASSERT_TRUE(gy::StoredClustersCentre(voxels, sizes, 1, c, &n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(gy::StoredClustersCentre(voxels, sizes, 0, c, &n));
    EXPECT_EQ(n, 0);
    sizes[0] = 1000;  // a size beyond the list reads only what the list holds
    ASSERT_TRUE(gy::StoredClustersCentre(voxels, sizes, 1, c, &n));
    EXPECT_EQ(n, 2);
}

}  // namespace
