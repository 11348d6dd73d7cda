// Numeric arrays: index ranges chosen by the caller over contiguous blocks,
// and the fatal exit of a failed allocation.
#include "math/NumericArrays.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(NumericArrays, EmptyRangeGivesValidHandle)
{
    // An upper bound one below the lower bound is a valid empty range, since 0 - 1 + 1 = 0
    // elements. The handle must still test true, so its truth value does not tell whether there
    // are elements to read.
    FloatVector v = AllocVector(1, 0);
    EXPECT_TRUE(static_cast<bool>(v));
    EXPECT_EQ(v.Size(), 0);
    EXPECT_EQ(v.Lower(), 1);
    FreeVector(v, 1);
}

TEST(NumericArrays, VectorFromZeroAndFromOne)
{
    FloatVector v0 = AllocVector(0, 4);
    for (int i = 0; i <= 4; ++i)
        v0[i] = static_cast<float>(i * 10);
    EXPECT_EQ(v0.Data()[0], 0.0f);
    EXPECT_EQ(v0.Data()[4], 40.0f);
    FreeVector(v0, 0, 4);

    IntVector iv = AllocIntVector(1, 3);
    iv[1] = 7;
    iv[3] = 9;
    // Data() counts from 0 whatever the lower bound, so iv[1] is Data()[0] and iv[3] is Data()[2].
    EXPECT_EQ(iv.Data()[0], 7);
    EXPECT_EQ(iv.Data()[2], 9);
    EXPECT_EQ(iv.Upper(), 3);
    FreeVector(iv, 1);

    FloatVector neg = AllocVector(-3, 3);
    neg[-3] = 1.0f;
    neg[3] = 2.0f;
    EXPECT_EQ(neg.Data()[0], 1.0f);
    // Index i lands at i minus the lower bound: 3 - (-3) = 6, the last of seven elements.
    EXPECT_EQ(neg.Data()[6], 2.0f);
    FreeVector(neg, -3);
}

TEST(NumericArrays, MatrixIsContiguousRowMajor)
{
    FloatMatrix m = AllocMatrix(1, 3, 1, 4);
    float value = 0.0f;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j)
            m[i][j] = value++;
    // m[2][1] follows m[1][4]; m[3][4] is the twelfth (last) data float.
    EXPECT_EQ(&m[2][1], &m[1][4] + 1);
    // With four columns the offset is (3 - 1) * 4 + (4 - 1) = 11, and value++ stored the same
    // number there.
    EXPECT_EQ(&m[3][4], m.Data() + 11);
    EXPECT_EQ(m(3, 4), 11.0f);
    EXPECT_EQ(m.Count(), 12u);
    FloatVector flat = m.Flat(1);
    // Flat(1) numbers the whole block from 1, so flat[5] has offset 4, as has m[2][1] with (2 - 1)
    // * 4 + 0.
    EXPECT_EQ(flat[5], m[2][1]);
    FreeMatrix(m, 1, 3, 1, 4);

    FloatMatrix z = AllocMatrix(0, 1, -2, 0);
    z[1][-2] = 5.0f;
    // Columns -2 to 0 make rows of three, so z[1][-2] lies at 1 * 3 + 0 = 3.
    EXPECT_EQ(z.Data()[3], 5.0f);
    FreeMatrix(z, 0, 1, -2, 0);
}

TEST(NumericArrays, TensorLastIndexFastest)
{
    // Three different extents make a mix-up of the strides visible.
    const int p = 2, q = 3, r = 4;
    FloatTensor3 t = AllocTensor3(1, p, 1, q, 1, r);
    for (int i = 1; i <= p; ++i)
        for (int j = 1; j <= q; ++j)
            for (int k = 1; k <= r; ++k)
                t[i][j][k] = static_cast<float>(((i - 1) * q + (j - 1)) * r + (k - 1));
    for (std::size_t n = 0; n < t.Count(); ++n)
        EXPECT_EQ(t.Data()[n], static_cast<float>(n));
    // The last element lies exactly p*q*r - 1 floats after the first.
    EXPECT_EQ(&t[p][q][r] - &t[1][1][1], p * q * r - 1);
    // The first plane ends at offset (0 * 3 + 2) * 4 + 3 = 11 and the second begins at 12.
    EXPECT_EQ(&t(2, 1, 1), &t[1][q][r] + 1);
    FreeTensor3(t, 1, p, 1, q, 1);
}

TEST(NumericArrays, ViewOnForeignStorage)
{
    std::vector<std::uint16_t> buffer = {5, 6, 7};
    // The vector owns the storage, so the view is not freed and must not be used after the buffer
    // is gone.
    UShortVector v(buffer.data(), 1, 3);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[3], 7);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0), 18);
}

using NumericArraysDeathTest = ::testing::Test;

TEST_F(NumericArraysDeathTest, ImpossibleRangeEndsProgramWithMessage)
{
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocVector(1, -5), ::testing::ExitedWithCode(1), "allocation failure in vector\\(\\)");
    EXPECT_EXIT(AllocIntVector(5, 1), ::testing::ExitedWithCode(1), "allocation failure in ivector\\(\\)");
    // Each range is valid alone, but together they ask for 10,000,000,000 floats, more than a
    // 32-bit int can count.
    EXPECT_EXIT(AllocMatrix(1, 100000, 1, 100000), ::testing::ExitedWithCode(1),
                "allocation failure 2 in matrix\\(\\)");
    EXPECT_EXIT(AllocTensor3(1, 2, 1, 2, 1, -3), ::testing::ExitedWithCode(1),
                "allocation failure 3 in f3tensor\\(\\)");
}

TEST_F(NumericArraysDeathTest, MathRoutineErrorWritesThreeLines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MathRoutineError("NSTACK too small in sort."), ::testing::ExitedWithCode(1),
                "numerical routines.*\nNSTACK too small in sort.\n...now exiting to system...");
}

namespace {
float SumOf(ConstFloatVector v, int n)
{
    float s = 0.0f;
    for (int i = 1; i <= n; ++i)
        s += v[i];
    return s;
}
float Corner(ConstFloatMatrix m)
{
    // The corner is found from the view's own bounds, so the conversion to a read-only view must
    // carry them along.
    return m[m.RowUpper()][m.ColUpper()];
}
} // namespace

TEST(NumericArrays, WritableArraysPassAsReadOnlyViews)
{
    FloatVector v = AllocVector(1, 3);
    v[1] = 1.0f;
    v[2] = 2.0f;
    v[3] = 3.5f;
    EXPECT_EQ(SumOf(v, 3), 6.5f);
    FreeVector(v, 1);

    FloatMatrix m = AllocMatrix(1, 2, 1, 2);
    m[2][2] = 9.0f;
    EXPECT_EQ(Corner(m), 9.0f);
    FreeMatrix(m, 1, 2, 1, 2);
}
