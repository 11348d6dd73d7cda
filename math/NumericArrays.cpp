/*
 * Allocates and releases the blocks behind the index-range handles and ends the program on
 * impossible sizes. An Alloc routine turns inclusive bounds into counts with RangeCount, checks
 * that their product cannot overflow, takes one block from AllocBlock and wraps it in a handle
 * that remembers the lower bounds. The Free routines get the block back from the handle. The size
 * checks have no error path of their own: they rely on MathRoutineError not returning.
 */
#include "math/NumericArrays.h"

#include "platform/Fatal.h"

#include <cstdio>
#include <limits>
#include <new>
#include <string>

void MathRoutineError(const char* text)
{
    const char* message = text ? text : "";
    std::fprintf(stderr, "Run-time error in the numerical routines...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    // Flushed first because FatalError does not come back.
    std::fflush(stderr);
    FatalError(message);
}

namespace {

// Number of elements of an inclusive index range; -1 when the range is
// impossible (upper bound below lower bound - 1).
long long RangeCount(int lo, int hi)
{
    // Widened before subtracting, so extreme bounds cannot overflow. 3..7 gives 5, 1..0 gives 0
    // (empty but valid) and 1..-1 gives -1.
    const long long n = static_cast<long long>(hi) - static_cast<long long>(lo) + 1;
    return n < 0 ? -1 : n;
}

// Allocates count elements (at least one, so that an empty range still has a
// valid block). An impossible count ends the program with the given text;
// memory that runs out throws std::bad_alloc, which ends the step that asked
// for it, not the program.
template <class T>
T* AllocBlock(long long count, const char* failure)
{
    if (count < 0)
        MathRoutineError(failure);
    const long long n = count == 0 ? 1 : count;
    // The byte size must fit size_t, and the element count must fit int because vector handles and
    // Flat views carry it as one.
    if (static_cast<unsigned long long>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T) ||
        n > std::numeric_limits<int>::max())
        MathRoutineError(failure);
    return new T[static_cast<std::size_t>(n)];
}

} // namespace

FloatVector AllocVector(int nl, int nh)
{
    const long long n = RangeCount(nl, nh);
    float* block = AllocBlock<float>(n, "allocation failure in vector()");
    return FloatVector(block, nl, static_cast<int>(n));
}

IntVector AllocIntVector(int nl, int nh)
{
    const long long n = RangeCount(nl, nh);
    std::int32_t* block = AllocBlock<std::int32_t>(n, "allocation failure in ivector()");
    return IntVector(block, nl, static_cast<int>(n));
}

FloatMatrix AllocMatrix(int nrl, int nrh, int ncl, int nch)
{
    const long long rows = RangeCount(nrl, nrh);
    const long long cols = RangeCount(ncl, nch);
    if (rows < 0)
        MathRoutineError("allocation failure 1 in matrix()");
    // Dividing the limit tests the product without computing it; cols > 0 keeps the division from
    // hitting zero.
    if (cols < 0 || (cols > 0 && rows > std::numeric_limits<long long>::max() / cols))
        MathRoutineError("allocation failure 2 in matrix()");
    float* block = AllocBlock<float>(rows * cols, "allocation failure 2 in matrix()");
    return FloatMatrix(block, nrl, static_cast<int>(rows), ncl, static_cast<int>(cols));
}

FloatTensor3 AllocTensor3(int nrl, int nrh, int ncl, int nch, int ndl, int ndh)
{
    const long long rows = RangeCount(nrl, nrh);
    const long long cols = RangeCount(ncl, nch);
    const long long deps = RangeCount(ndl, ndh);
    if (rows < 0)
        MathRoutineError("allocation failure 1 in f3tensor()");
    // Holding a plane of rows x cols to the int range also keeps the later product with deps
    // within 64 bits.
    if (cols < 0 || (cols > 0 && rows > std::numeric_limits<int>::max() / cols))
        MathRoutineError("allocation failure 2 in f3tensor()");
    const long long planes = rows * cols;
    if (deps < 0 || (deps > 0 && planes > std::numeric_limits<long long>::max() / deps))
        MathRoutineError("allocation failure 3 in f3tensor()");
    float* block = AllocBlock<float>(planes * deps, "allocation failure 3 in f3tensor()");
    return FloatTensor3(block, nrl, static_cast<int>(rows), ncl, static_cast<int>(cols), ndl,
                        static_cast<int>(deps));
}

void FreeVector(FloatVector v, int nl, int /*nh*/)
{
    // An empty handle passes, and delete[] on null does nothing. The cast keeps nl used when
    // assert is compiled out.
    assert(!v || v.Lower() == nl);
    (void)nl;
    delete[] v.Data();
}

void FreeVector(IntVector v, int nl, int /*nh*/)
{
    assert(!v || v.Lower() == nl);
    (void)nl;
    delete[] v.Data();
}

void FreeMatrix(FloatMatrix m, int nrl, int /*nrh*/, int ncl, int /*nch*/)
{
    // Only the lower bounds are compared; a wrong upper bound goes unnoticed.
    assert(!m || (m.RowLower() == nrl && m.ColLower() == ncl));
    (void)nrl;
    (void)ncl;
    delete[] m.Data();
}

void FreeTensor3(FloatTensor3 t, int nrl, int /*nrh*/, int ncl, int /*nch*/, int ndl)
{
    assert(!t || (t.RowLower() == nrl && t.ColLower() == ncl && t.DepLower() == ndl));
    (void)nrl;
    (void)ncl;
    (void)ndl;
    delete[] t.Data();
}
