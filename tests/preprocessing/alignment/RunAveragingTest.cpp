// The list of runs to average and the slice average: the list's table of good
// and bad texts, truncation toward zero, and the average of random runs
// against numpy's floor of the mean.

#include "PreprocessingTestSupport.h"

#include "preprocessing/alignment/RunAveraging.h"

#include <gtest/gtest.h>

#include <random>

// Texts go through ParseAverageRunList, and either the filled list or the message is compared with
// the table row. The averaging goes through SliceAverage in a fixed order: Reset with the image
// and value counts, Add once per run with one pointer per image, then Average for one image and
// the number of runs added so far. Expected values are written by hand for two tiny runs and
// computed by a Python script for the random ones.
TEST(RunAveraging, ListFiles)
{
    const struct {
        const char* text;
        bool ok;
        std::size_t runs;
        const char* part;  // of the list's last names, or of the message
    } cases[] = {
        {"2 runA- runB- avg- avg.fmr", true, 2, "avg.fmr"},
        {"1\r\nrunA-\r\navg-\r\navg.fmr\r\n", true, 1, "avg.fmr"},
        {"3\nr1 r2 r3\nmean- mean.fmr trailing words are ignored", true, 3, "mean.fmr"},
        {"", false, 0, "is empty"},
        {"two runA- runB- avg- avg.fmr", false, 0, "number of runs"},
        {"3 runA- runB-", false, 0, "announces 3 runs but names only 2"},
        {"2 runA- runB- avg-", false, 0, "name of the averaged header"},
        {"2 runA- runB-", false, 0, "prefix of the averaged slice files"},
        {"0 avg- avg.fmr", false, 0, "1 to 100 runs"},
        {"101 a b c", false, 0, "1 to 100 runs"},
        {"-5 a", false, 0, "1 to 100 runs"},
        {"1 ../other/run- avg- avg.fmr", false, 0, "not a file name in the project folder"},
        {"1 run- avg- /tmp/avg.fmr", false, 0, "not a file name in the project folder"},
    };
    for (const auto& c : cases) {
        gy::AverageRunList list;
        // A marker that a refused text must leave in place; it is checked again in the failure
        // branch.
        list.headerName = "kept";
        std::string message;
        EXPECT_EQ(gy::ParseAverageRunList(c.text, "avg_fmrs.txt", list, message), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(list.prefixes.size(), c.runs) << c.text;
            // On success the part is the whole header name, the last name read; on failure it need
            // only occur somewhere in the message.
            EXPECT_EQ(list.headerName, c.part) << c.text;
        } else {
            EXPECT_NE(message.find(c.part), std::string::npos) << c.text << ": " << message;
            // rfind from position 0 can match only at the start, so this demands the prefix.
            EXPECT_EQ(message.rfind("ERROR:", 0), 0u) << message;
            EXPECT_EQ(list.headerName, "kept") << c.text;
        }
    }
    gy::AverageRunList list;
    std::string message;
    EXPECT_FALSE(gy::ReadAverageRunList("/nonexistent/avg_fmrs.txt", list, message));
    EXPECT_NE(message.find("Can not open /nonexistent/avg_fmrs.txt"), std::string::npos) << message;
}

TEST(RunAveraging, SumsTruncateAndMatchNumpy)
{
    // Values 1 and 2 average to 1; one run copies itself.
    {
        const std::vector<std::uint16_t> one = {1, 65535, 7}, two = {2, 65535, 8};
        const std::uint16_t* a[1] = {one.data()};
        const std::uint16_t* b[1] = {two.data()};
        gy::SliceAverage avg;
        ASSERT_TRUE(avg.Reset(1, 3));
        avg.Add(0, a);
        std::vector<std::uint16_t> out(3);
        avg.Average(0, 1, out.data());
        EXPECT_EQ(out, one);
        // Adding after an Average works only if Average leaves the sums intact. The sums now are
        // 3, 131070 and 15; halved and truncated they give 1, 65535 and 7. The middle one needs
        // more than 16 bits.
        avg.Add(1, b);
        avg.Average(0, 2, out.data());
        EXPECT_EQ(out, (std::vector<std::uint16_t>{1, 65535, 7}));
    }
    // Seven random runs of 3 images of 40 values against numpy.
    pptest::TempFolder dir;
    // The script's reshape(7, 3, 40) repeats these numbers and must change with them.
    const int runs = 7, images = 3, values = 40;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> d(0, 65535);
    std::vector<std::vector<std::uint16_t>> data(runs * images, std::vector<std::uint16_t>(values));
    // The same values in one block, run by run and image by image, the order the reshape expects.
    std::vector<std::uint16_t> all;
    for (auto& img : data)
        for (auto& v : img) {
            v = static_cast<std::uint16_t>(d(rng));
            all.push_back(v);
        }
    pptest::WriteRaw(dir.File("runs.raw"), all);
    const std::string script =
        "import sys, numpy as np\n"
        "a = np.fromfile(sys.argv[1], dtype='<u2').astype(np.float64).reshape(7, 3, 40)\n"
        "np.floor(a.mean(axis=0)).astype('<u2').tofile(sys.argv[2])\n";
    ASSERT_TRUE(gytest::RunPython(script, {dir.File("runs.raw"), dir.File("mean.raw")}));
    const std::vector<std::uint16_t> expected = pptest::ReadRaw<std::uint16_t>(dir.File("mean.raw"));
    // Guards the comparison below, which reads expected up to images * values.
    ASSERT_EQ(expected.size(), std::size_t(images) * values);
    gy::SliceAverage avg;
    ASSERT_TRUE(avg.Reset(images, values));
    for (int r = 0; r < runs; ++r) {
        // Image i of run r is data[r * images + i]; run 2, image 1 is data[7].
        const std::uint16_t* img[images];
        for (int i = 0; i < images; ++i)
            img[i] = data[static_cast<std::size_t>(r * images + i)].data();
        avg.Add(r, img);
    }
    std::vector<std::uint16_t> out(values);
    for (int i = 0; i < images; ++i) {
        avg.Average(static_cast<std::size_t>(i), runs, out.data());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + i * values)) << "image " << i;
    }
}
