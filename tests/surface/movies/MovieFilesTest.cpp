// The movie files of the surface window: .amv as the window reads it, .smv
// written and read back, .3dp cursor paths, and the tables of damaged files
// that are refused whole with a message.

#include "surface/movies/MovieFiles.h"

#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, removed afterwards, with File for a path in it and Put to
// write a text there.
class MovieFilesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps test runs at the same time out of each other's folder.
        std::random_device rd;
        m_dir = fs::temp_directory_path() / ("gy-movie-files-" + std::to_string(rd()));
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // With an error code remove_all reports a failure there instead of throwing, so cleaning
        // up cannot fail a test.
        fs::remove_all(m_dir, ec);
    }
    std::string File(const std::string& name) const { return (m_dir / name).string(); }
    void Put(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps line ends as given, which the \r\n texts need. The unnamed stream is
        // closed at the end of the statement, so the file is complete when Put returns.
        std::ofstream(File(name), std::ios::binary) << text;
    }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return gytest::StreamBytes(in);
    }
    fs::path m_dir;
};

// Vertices 1 and 3 differ from their places 0 and 1 in the list, so mixing up the two would show.
// The numbers need at most two decimals and so pass through the text unchanged.
SmvMovie SmallSmvMovie()
{
    SmvMovie m;
    m.minValue = 2.0f;
    m.maxValue = 8.0f;
    m.entries = {{1, 3.0f, 0}, {3, 8.0f, 1}};
    m.timePoints = 3;
    m.courses = {{0.0f, 1.0f, 2.0f}, {4.0f, 4.0f, 10.25f}};
    m.labels = {{1, "first.bmp"}};
    return m;
}

}  // namespace

TEST_F(MovieFilesFolder, SmvIsWrittenAsItsFormatStringsAndReadBack)
{
    const SmvMovie m = SmallSmvMovie();
    // Courses are written as columns: "2 3" announces 2 clusters and 3 time points, then each line
    // holds one time point for both clusters in fields of 9 characters. The last line is therefore
    // 2.000 and 10.250.
    EXPECT_EQ(FormatSmvText(m), "\n2.000000 8.000000\n"
                                "\n2\n"
                                "1  3.0000  0\n"
                                "3  8.0000  1\n"
                                "\n2 3\n"
                                "    0.000    4.000\n"
                                "    1.000    4.000\n"
                                "    2.000   10.250\n"
                                "\n1\n"
                                "1 first.bmp\n");
    std::string message;
    ASSERT_TRUE(WriteSmvFile(File("movie.smv"), m, message)) << message;
    SmvMovie back;
    ASSERT_TRUE(ReadSmvFile(File("movie.smv"), back, message)) << message;
    EXPECT_EQ(back.minValue, 2.0f);
    EXPECT_EQ(back.maxValue, 8.0f);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[1].vertex, 3);
    EXPECT_EQ(back.entries[1].cluster, 1);
    EXPECT_EQ(back.entries[0].value, 3.0f);
    EXPECT_EQ(back.timePoints, 3);
    // Reading must turn the columns back into one course per cluster.
    EXPECT_EQ(back.courses, m.courses);
    EXPECT_EQ(back.labels, m.labels);
    // A folder that does not exist: the writer's message, nothing written.
    EXPECT_FALSE(WriteSmvFile(File("no/such.smv"), m, message));
    EXPECT_EQ(message, kSmvWriteFailed);
    EXPECT_FALSE(ReadSmvFile(File("missing.smv"), back, message));
    EXPECT_EQ(message, kSmvOpenFailed);
}

TEST_F(MovieFilesFolder, DamagedSmvFilesAreRefusedWhole)
{
    const std::string good = FormatSmvText(SmallSmvMovie());
    // A text that is complete in itself, with 501 values for its single time point, so only the
    // number of clusters is wrong.
    std::string many = "0 1\n0\n501 1\n";
    for (int i = 0; i < 501; ++i)
        many += " 1.0";
    many += "\n0\n";
    // The truncated cases cut the good text before the second entry, before the last value, and
    // after "1 " of the label, where 10 of its 12 characters go. The other texts are wrong in one
    // number: an entry naming cluster 2 when only 0 and 1 exist, counts far beyond the lines that
    // follow, or 1e999, which is too large for a floating-point number.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated entries", good.substr(0, good.find("3  8.0000"))},
        {"truncated values", good.substr(0, good.find("   10.250"))},
        {"truncated labels", good.substr(0, good.size() - 10)},
        {"negative entry count", "0 1\n-2\n0 1\n0\n"},
        {"hostile entry count", "0 1\n1000000000\n1 1.0 0\n"},
        {"hostile time points", "0 1\n0\n1 2000000000\n1.0\n0\n"},
        {"more than 500 clusters", many},
        {"negative cluster count", "0 1\n0\n-1 1\n0\n"},
        {"entry of a missing cluster", "0 1\n1\n1 1.0 2\n2 1\n1.0 2.0\n0\n"},
        {"negative vertex", "0 1\n1\n-4 1.0 0\n1 1\n1.0\n0\n"},
        {"word for a number", "0 1\n1\nvertex 1.0 0\n1 1\n1.0\n0\n"},
        {"infinite value", "0 1\n1\n1 1e999 0\n1 1\n1.0\n0\n"},
        {"hostile label count", "0 1\n0\n1 1\n1.0\n99999999\n1 a.bmp\n"},
    };
    for (const auto& c : cases) {
        Put("bad.smv", c.text);
        // Starts filled, so that the check for empty lists proves that a refused file also clears
        // what the movie held before.
        SmvMovie m = SmallSmvMovie();
        std::string message;
        EXPECT_FALSE(ReadSmvFile(File("bad.smv"), m, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_TRUE(m.entries.empty() && m.courses.empty() && m.labels.empty()) << c.name;
    }
}

TEST_F(MovieFilesFolder, AmvClustersAndLabelsAreRead)
{
    // Each cluster is a voxel count, its voxels as x y z value, the number of time points and the
    // course; the labels follow the last cluster. Blank lines and leading blanks between the
    // numbers must not matter.
    Put("movie.amv", "\r\n2\r\n\r\n2\r\n11 0 0 3.0000\r\n0 0 0 5.0000\r\n3\r\n  0.00\r\n  1.00\r\n  2.00\r\n\r\n"
                     "1\r\n0 0 12 8.0000\r\n3\r\n4.00\r\n4.00\r\n10.00\r\n\r\n\r\n2\r\n1 a.bmp\r\n2 b.bmp\r\n");
    AmvMovie m;
    std::string message;
    ASSERT_TRUE(ReadAmvFile(File("movie.amv"), m, message)) << message;
    ASSERT_EQ(m.clusters.size(), 2u);
    ASSERT_EQ(m.clusters[0].voxels.size(), 2u);
    EXPECT_EQ(m.clusters[0].voxels[0].x, 11);
    EXPECT_EQ(m.clusters[0].voxels[1].value, 5.0f);
    EXPECT_EQ(m.clusters[1].voxels[0].z, 12);
    EXPECT_EQ(m.clusters[1].course, (std::vector<float>{4.0f, 4.0f, 10.0f}));
    EXPECT_EQ(m.labels, (std::vector<MovieStimulusLabel>{{1, "a.bmp"}, {2, "b.bmp"}}));
    EXPECT_FALSE(ReadAmvFile(File("missing.amv"), m, message));
    EXPECT_EQ(message, kAmvOpenFailed);

    // Only the extension at the end is replaced; the dot in the folder run.1 stays.
    EXPECT_EQ(SmvNameForAmv("/data/run.1/movie.amv"), "/data/run.1/movie.smv");
    // A name without .amv has nothing to replace and gives the fixed default name.
    EXPECT_EQ(SmvNameForAmv("movie"), "default.smv");
}

TEST_F(MovieFilesFolder, DamagedAmvFilesAreRefusedWithTheirMessages)
{
    // The count of 500 is already refused, though nothing follows it. In the second case the
    // courses have 2 and 3 time points, but all clusters must have the same number. Most other
    // texts promise more than they hold, such as 5 time points followed by 2 values.
    const struct {
        const char* name;
        std::string text;
        std::string message;  // "" any message
    } cases[] = {
        {"500 clusters", "500\n", kAmvTooManyClusters},
        {"unequal courses", "2\n1\n1 1 1 2.0\n2\n1 2\n1\n1 1 2 2.0\n3\n1 2 3\n0\n", kAmvUnequalCourses},
        {"negative cluster count", "-1\n0\n", ""},
        {"truncated voxels", "1\n3\n1 1 1 2.0\n", ""},
        {"hostile voxel count", "1\n2000000000\n1 1 1 2.0\n", ""},
        {"truncated course", "1\n1\n1 1 1 2.0\n5\n1 2\n", ""},
        {"no label count", "1\n1\n1 1 1 2.0\n1\n1\n", ""},
        {"labels beyond the file", "1\n1\n1 1 1 2.0\n1\n1\n3\n1 a.bmp\n", ""},
        {"word for a voxel", "1\n1\nx 1 1 2.0\n1\n1\n0\n", ""},
    };
    for (const auto& c : cases) {
        AmvMovie m;
        std::string message;
        EXPECT_FALSE(ParseAmvText(c.text, "bad.amv", m, message)) << c.name;
        // Cases without a fixed text must at least name the file, so that the user can tell which
        // one is damaged.
        if (c.message.empty())
            EXPECT_NE(message.find("bad.amv"), std::string::npos) << c.name << ": " << message;
        else
            EXPECT_EQ(message, c.message) << c.name;
        // Clusters read before the damage was found must not be left over: the truncated course
        // comes after a good voxel.
        EXPECT_TRUE(m.clusters.empty()) << c.name;
    }
}

TEST_F(MovieFilesFolder, CursorPathsRoundTripAndLongPathsAreRefused)
{
    CursorPathFile p;
    p.sourceFile = "/data/my study/head.vmr";  // a name with a blank
    // Positions lie one after the other as x, y, z, so six numbers are two frames.
    p.points = {1, 2, 3, 100, 120, 7};
    // The source name runs to the end of its line and may hold blanks. Coordinates are padded to
    // three characters so that the columns line up.
    EXPECT_EQ(FormatCursorPathText(p), "source_vmr_file: /data/my study/head.vmr\n\nNrOfFrames: 2\n"
                                       "  1   2   3\n100 120   7\n");
    std::string message;
    ASSERT_TRUE(WriteCursorPathFile(File("path.3dp"), p, message)) << message;
    CursorPathFile back;
    // 333 is the largest number of positions the caller can take; the calls below lower it to 2
    // and 1 for the same file of two positions.
    ASSERT_TRUE(ReadCursorPathFile(File("path.3dp"), 333, back, message)) << message;
    EXPECT_EQ(back.sourceFile, p.sourceFile);
    EXPECT_EQ(back.points, p.points);
    // Exactly as long as the table: taken; one position more: refused.
    EXPECT_TRUE(ReadCursorPathFile(File("path.3dp"), 2, back, message));
    EXPECT_FALSE(ReadCursorPathFile(File("path.3dp"), 1, back, message));
    // The message must state the limit that was passed in, here 1.
    EXPECT_NE(message.find("more than the 1"), std::string::npos) << message;
    // The earlier reads had filled the points; a refused path leaves none of them behind.
    EXPECT_TRUE(back.points.empty());

    // A count of 2 needs six numbers, and the truncated case has five. The count of 2000000000 is
    // beyond both the limit and the text.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no count", "source_vmr_file: a.vmr\n\nNrOfFrames:\n"},
        {"negative count", "source_vmr_file: a.vmr\n\nNrOfFrames: -3\n"},
        {"hostile count", "source_vmr_file: a.vmr\n\nNrOfFrames: 2000000000\n1 2 3\n"},
        {"truncated positions", "source_vmr_file: a.vmr\n\nNrOfFrames: 2\n1 2 3\n4 5\n"},
        {"word for a position", "source_vmr_file: a.vmr\n\nNrOfFrames: 1\n1 y 3\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseCursorPathText(c.text, "bad.3dp", 333, back, message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
    }
    // Reading and writing share one message for a file that cannot be opened.
    EXPECT_FALSE(ReadCursorPathFile(File("missing.3dp"), 333, back, message));
    EXPECT_EQ(message, kPathFileOpenFailed);
    EXPECT_FALSE(WriteCursorPathFile(File("no/such.3dp"), p, message));
    EXPECT_EQ(message, kPathFileOpenFailed);
}
