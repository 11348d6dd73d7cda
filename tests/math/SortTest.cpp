// Sorting and selection against std::sort and std::nth_element on random data,
// plus the orders of numbered file names that project creation relies on.
#include "math/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Nothing is copied: index 1 of the view is v[0], and sorting through the view reorders v itself.
// The vector must not be resized while a view is in use. An empty vector gives the range 1 to 0.
FloatVector OneBased(std::vector<float>& v)
{
    return FloatVector(v.data(), 1, static_cast<int>(v.size()));
}

} // namespace

TEST(SortFloatsTest, MatchesStdSortOnRandomData)
{
    // The fixed seed repeats the same generator output on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(11);
    // Sizes around the insertion limit, small and large, and data with many ties.
    const int sizes[] = {0, 1, 2, 3, 6, 7, 8, 9, 15, 100, 1000, 100000};
    for (int n : sizes) {
        for (int ties = 0; ties < 2; ++ties) {
            std::vector<float> data(n);
            std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
            // The second pass draws from six values only, so at n = 100000 each occurs roughly
            // 16,700 times.
            std::uniform_int_distribution<int> few(0, 5);
            for (float& x : data)
                x = ties ? static_cast<float>(few(rng)) : u(rng);
            std::vector<float> expected = data;
            std::sort(expected.begin(), expected.end());
            SortFloats(n, OneBased(data));
            EXPECT_EQ(data, expected) << "n=" << n << " ties=" << ties;
        }
    }
}

TEST(SortFloatsTest, SortedReversedAndConstantInputs)
{
    const int n = 50000;
    // Ordered and constant inputs are where a partitioning sort with poorly chosen pivots becomes
    // quadratic. For 50000 values that would be about 1.25 billion comparisons.
    std::vector<float> up(n), down(n), same(n, 3.0f);
    for (int i = 0; i < n; ++i) {
        up[i] = static_cast<float>(i);
        down[i] = static_cast<float>(n - i);
    }
    std::vector<float> upSorted = up, downSorted = down;
    std::sort(downSorted.begin(), downSorted.end());
    SortFloats(n, OneBased(up));
    SortFloats(n, OneBased(down));
    SortFloats(n, OneBased(same));
    EXPECT_EQ(up, upSorted);
    EXPECT_EQ(down, downSorted);
    EXPECT_TRUE(std::all_of(same.begin(), same.end(), [](float x) { return x == 3.0f; }));
}

TEST(SortFloatsTest, SortsOnlyTheFirstN)
{
    std::vector<float> data = {5, 4, 3, 2, 1};
    // Only 5, 4, 3 are put in order. The smaller 2 and 1 keep their places, which shows that
    // nothing beyond n is read into the result.
    SortFloats(3, OneBased(data));
    EXPECT_EQ(data, (std::vector<float>{3, 4, 5, 2, 1}));
    SortFloats(1, OneBased(data));
    SortFloats(0, OneBased(data));
    EXPECT_EQ(data, (std::vector<float>{3, 4, 5, 2, 1}));
}

TEST(SortTwoArraysTest, CompanionFollowsKeys)
{
    std::vector<float> a = {3, 1, 2}, b = {30, 10, 20};
    SortTwoArrays(3, OneBased(a), OneBased(b));
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b, (std::vector<float>{10, 20, 30}));

    std::mt19937 rng(12);
    for (int n : {8, 9, 57, 5000}) {
        std::vector<float> keys(n), companions(n);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            keys[i] = u(rng);
            // The companion can be computed from its key, so the pairing can be checked after
            // sorting without remembering the old positions: key 0.25 must still stand beside 1.5.
            companions[i] = keys[i] * 2.0f + 1.0f; // pairs stay recognisable
        }
        std::vector<float> expected = keys;
        std::sort(expected.begin(), expected.end());
        SortTwoArrays(n, OneBased(keys), OneBased(companions));
        EXPECT_EQ(keys, expected);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(companions[i], keys[i] * 2.0f + 1.0f) << i;
    }
}

TEST(SortFloatsTest, NaNInInputDoesNotRunOffTheArray)
{
    // A NaN makes the order undefined but must not let the scans leave the block.
    std::vector<float> data(1000);
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float& x : data)
        x = u(rng);
    // One NaN at each end and one in the middle.
    data[0] = data[500] = data[999] = std::numeric_limits<float>::quiet_NaN();
    SortFloats(static_cast<int>(data.size()), OneBased(data));
    // Only a NaN differs from itself. Finding three again shows that none was lost or duplicated;
    // the order is deliberately not checked.
    EXPECT_EQ(std::count_if(data.begin(), data.end(), [](float x) { return x != x; }), 3);
}

TEST(SelectKthTest, SmallCases)
{
    std::vector<std::uint16_t> v = {7, 1, 5, 3};
    // k counts from 1, so k = 2 asks for the second smallest of 1, 3, 5, 7. The value is also left
    // at its sorted place, v[1], with nothing larger before it and nothing smaller after it.
    EXPECT_EQ(SelectKth(2, 4, UShortVector(v.data(), 1, 4)), 3);
    EXPECT_EQ(v[1], 3);
    EXPECT_LE(v[0], 3);
    EXPECT_GE(v[2], 3);
    EXPECT_GE(v[3], 3);

    std::vector<std::uint16_t> two = {9, 4};
    EXPECT_EQ(SelectKth(1, 2, UShortVector(two.data(), 1, 2)), 4);
    EXPECT_EQ(two, (std::vector<std::uint16_t>{4, 9}));
}

TEST(SelectKthTest, MedianIndexOfTinyBuffersStaysInside)
{
    // Callers ask for k = n / 2: for one value that is 0, which must not read
    // before the buffer.
    std::vector<std::uint16_t> one = {42};
    // 1 / 2 is 0, which is treated as k = 1 and gives the only value.
    EXPECT_EQ(SelectKth(one.size() / 2, 1, UShortVector(one.data(), 1, 1)), 42);
    // With n = 0 there is nothing to select and the result is 0, whatever k is.
    EXPECT_EQ(SelectKth(5, 0, UShortVector()), 0);
    std::vector<std::uint16_t> three = {3, 2, 1};
    // A k above n is cut to n, so 99 selects the largest of the three.
    EXPECT_EQ(SelectKth(99, 3, UShortVector(three.data(), 1, 3)), 3);
}

TEST(SelectKthTest, MatchesNthElementOnRandomData)
{
    std::mt19937 rng(14);
    // 65537 is one more than the number of distinct 16-bit values, so from that size on even the
    // wide range must contain ties.
    for (int n : {3, 4, 5, 10, 101, 1000, 65537, 200000}) {
        for (int narrow = 0; narrow < 2; ++narrow) {
            std::uniform_int_distribution<int> u(0, narrow ? 20 : 65535);
            std::vector<std::uint16_t> data(n);
            for (auto& x : data)
                x = static_cast<std::uint16_t>(u(rng));
            for (long k : {1L, static_cast<long>(n / 2), static_cast<long>(n)}) {
                // Selection reorders its input, so each k starts from fresh copies.
                std::vector<std::uint16_t> mine = data, ref = data;
                // nth_element takes a position counted from 0, hence k - 1.
                std::nth_element(ref.begin(), ref.begin() + (k - 1), ref.end());
                const std::uint16_t value = SelectKth(k, n, UShortVector(mine.data(), 1, n));
                EXPECT_EQ(value, ref[k - 1]) << "n=" << n << " k=" << k;
                EXPECT_EQ(mine[k - 1], value);
                // ASSERT stops at the first misplaced element, where EXPECT could report up to
                // 200000 of them.
                for (long i = 0; i < k - 1; ++i)
                    ASSERT_LE(mine[i], value);
                for (long i = k; i < n; ++i)
                    ASSERT_GE(mine[i], value);
                // Sorting destroys the partition, so this check has to come after the two loops
                // above.
                std::sort(mine.begin(), mine.end());
                std::sort(ref.begin(), ref.end());
                EXPECT_EQ(mine, ref); // a permutation of the input
            }
        }
    }
}

TEST(CompareNumberedNamesTest, Table)
{
    struct Case {
        const char* a;
        const char* b;
        char sep;
        // True when a sorts strictly before b. Equal names must give false, because std::sort,
        // which uses this comparison further down, requires a strict order.
        bool before;
    };
    // Plain text order puts "10" before "9" because '1' is less than '9'. Padding the shorter
    // number to "09" restores the numeric order. Several rows appear in both directions, so a
    // comparison that always gives one answer fails.
    const Case cases[] = {
        {"scan-1-9.dcm", "scan-1-10.dcm", '-', true},
        {"scan-1-10.dcm", "scan-1-9.dcm", '-', false},
        {"scan-2-1.dcm", "scan-10-1.dcm", '-', true},
        {"scan-10-1.dcm", "scan-2-1.dcm", '-', false},
        {"scan-2-5.dcm", "scan-2-5.dcm", '-', false}, // equal: not before
        {"b", "a10", '_', false},                      // no separator: plain strings
        {"a10", "b", '_', true},
        {"img_2.ima", "img_10.ima", '_', true},        // one separator: only the tail is padded
        {"x-9.dcm", "y-10.dcm", '-', true},            // "x-09.dcm" < "y-10.dcm"
        {"s-1-9", "plain", '-', false},                // one side without separator
        {"a-b-c-9.dcm", "a-b-c-10.dcm", '-', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareNumberedNames(c.a, c.b, c.sep), c.before) << c.a << " vs " << c.b;
}

TEST(SortStringArrayTest, NumberedSeriesInScanOrder)
{
    std::vector<std::string> expected;
    // The nested loops build the 12 * 25 = 300 names in numeric order, so no sort is needed for
    // the expected list. Plain text order would put series 10 before series 2.
    for (int series = 1; series <= 12; ++series)
        for (int image = 1; image <= 25; ++image)
            expected.push_back("scan-" + std::to_string(series) + "-" + std::to_string(image) + ".dcm");
    std::vector<std::string> names = expected;
    std::shuffle(names.begin(), names.end(), std::mt19937(15));
    SortStringArray(static_cast<int>(names.size()), '-', names);
    EXPECT_EQ(names, expected);
}

TEST(SortStringArrayTest, MatchesStdSortWithTheSameOrder)
{
    std::mt19937 rng(16);
    // Numbers from 0 to 300 have one to three digits, so both numeric fields meet different
    // lengths.
    std::uniform_int_distribution<int> num(0, 300), letter(0, 3);
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back(std::string(1, static_cast<char>('a' + letter(rng))) + "_" + std::to_string(num(rng)) + "_" +
                        std::to_string(num(rng)) + ".img");
    std::vector<std::string> expected = names;
    // The expected order uses the same comparison as the code under test, so this checks the
    // sorting itself. The order is checked by the table test above.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return CompareNumberedNames(a, b, '_'); });
    SortStringArray(static_cast<int>(names.size()), '_', names);
    EXPECT_EQ(names, expected);
}

TEST(SortStringArrayTest, FewerThanTwoAndPartialCount)
{
    std::vector<std::string> names = {"z", "y", "x"};
    SortStringArray(1, '-', names);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "y", "x"}));
    // Only "z" and "y" change places; "x" stays last although it is the smallest.
    SortStringArray(2, '-', names);
    EXPECT_EQ(names, (std::vector<std::string>{"y", "z", "x"}));
    SortStringArray(10, '-', names); // n beyond the array is cut to its size
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));
}
