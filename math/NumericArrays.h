#pragma once
// Numeric arrays with caller-chosen index ranges, and the fatal error of the
// numerical routines.
//
// A vector, matrix or tensor handle is a small copyable value (like a pointer):
// it knows where its first element lies and the lower bound(s) of its index
// range, and operator[] subtracts the lower bound before it touches memory, so
// no pointer is ever formed outside the data block (v[1] of a vector made for
// 1..n is the first float of the block). Matrices and tensors are one
// contiguous row-major block, last index fastest:
//
//   FloatMatrix m = AllocMatrix(1, 3, 1, 4);
//   m[2][1]    == m.Data()[4]     (right after m[1][4])
//   m(i, j)    == m[i][j]
//   FreeMatrix(m, 1, 3, 1, 4);
//
// The caller owns what an Alloc routine returns and releases it with the
// matching Free routine; copies of a handle alias the same block. A handle may
// also look at storage that someone else owns (a std::vector, an image buffer):
// FloatVector(buffer.data(), 1, n) addresses buffer[0] as element 1. Such views
// are never passed to a Free routine.
//
// Contents of new arrays are not initialised. A failed allocation does not
// return: it ends the program through MathRoutineError.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Reports an unrecoverable condition of a numerical routine (an impossible
// argument or size) on standard error and in a message box, then ends the
// program through the fatal-error exit (settings are saved). Does not return.
// Memory that runs out is no such condition: the allocations below throw
// std::bad_alloc, which ends the step that asked for it (the task runner, a
// script's or a bus client's call, the open of a document), not the program.
[[noreturn]] void MathRoutineError(const char* text);

// A one-dimensional array addressed v[lo] .. v[lo + size - 1].
template <class T>
class NumVector {
public:
    NumVector() = default;
    // A view on size elements starting at first, addressed from lo.
    NumVector(T* first, int lo, int size) : m_first(first), m_lo(lo), m_size(size) {}
    // A read-only view of a writable vector (FloatVector -> NumVector<const float>).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    NumVector(const NumVector<U>& other) : m_first(other.Data()), m_lo(other.Lower()), m_size(other.Size())
    {
    }

    T& operator[](int i) const
    {
        assert(Contains(i));
        return m_first[static_cast<std::ptrdiff_t>(i) - m_lo];
    }
    // Address of element i; i may also be one past the last index (an end).
    T* Ptr(int i) const
    {
        assert(i >= m_lo && static_cast<std::ptrdiff_t>(i) - m_lo <= m_size);
        return m_first + (static_cast<std::ptrdiff_t>(i) - m_lo);
    }
    // The element with the lowest index (the start of the block).
    T* Data() const { return m_first; }
    int Lower() const { return m_lo; }
    int Upper() const { return m_lo + m_size - 1; }
    int Size() const { return m_size; }
    bool Contains(int i) const
    {
        return i >= m_lo && static_cast<std::ptrdiff_t>(i) - m_lo < m_size;
    }
    explicit operator bool() const { return m_first != nullptr; }

    // Standard iteration over the elements, lowest index first.
    T* begin() const { return m_first; }
    T* end() const { return m_first + m_size; }

private:
    T* m_first = nullptr;
    int m_lo = 0;
    int m_size = 0;
};

// A two-dimensional array, rows rlo.., columns clo.., one contiguous row-major
// block. m[i] is row i as a NumVector addressed from clo.
template <class T>
class NumMatrix {
public:
    NumMatrix() = default;
    // A view on rows x cols elements starting at first.
    NumMatrix(T* first, int rlo, int rows, int clo, int cols)
        : m_first(first), m_rlo(rlo), m_rows(rows), m_clo(clo), m_cols(cols)
    {
    }
    // A read-only view of a writable matrix.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    NumMatrix(const NumMatrix<U>& other)
        : m_first(other.Data()), m_rlo(other.RowLower()), m_rows(other.Rows()), m_clo(other.ColLower()),
          m_cols(other.Cols())
    {
    }

    NumVector<T> operator[](int i) const
    {
        assert(i >= m_rlo && i - m_rlo < m_rows);
        return NumVector<T>(m_first + Offset(i, m_clo), m_clo, m_cols);
    }
    T& operator()(int i, int j) const
    {
        assert(i >= m_rlo && i - m_rlo < m_rows && j >= m_clo && j - m_clo < m_cols);
        return m_first[Offset(i, j)];
    }
    // Address of element (i, j).
    T* Ptr(int i, int j) const { return m_first + Offset(i, j); }
    // The whole block as one run of Rows() * Cols() values.
    T* Data() const { return m_first; }
    // The whole block as a vector addressed from lo.
    NumVector<T> Flat(int lo = 0) const { return NumVector<T>(m_first, lo, static_cast<int>(Count())); }

    int RowLower() const { return m_rlo; }
    int RowUpper() const { return m_rlo + m_rows - 1; }
    int ColLower() const { return m_clo; }
    int ColUpper() const { return m_clo + m_cols - 1; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    std::size_t Count() const { return static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols); }
    explicit operator bool() const { return m_first != nullptr; }

private:
    std::ptrdiff_t Offset(int i, int j) const
    {
        return (static_cast<std::ptrdiff_t>(i) - m_rlo) * m_cols + (static_cast<std::ptrdiff_t>(j) - m_clo);
    }

    T* m_first = nullptr;
    int m_rlo = 0, m_rows = 0;
    int m_clo = 0, m_cols = 0;
};

// A three-dimensional array (i, j, k), one contiguous block with k fastest,
// then j, then i. t[i] is plane i as a NumMatrix; t[i][j][k] and t(i, j, k)
// address the same element.
template <class T>
class NumTensor3 {
public:
    NumTensor3() = default;
    NumTensor3(T* first, int rlo, int rows, int clo, int cols, int dlo, int deps)
        : m_first(first), m_rlo(rlo), m_rows(rows), m_clo(clo), m_cols(cols), m_dlo(dlo), m_deps(deps)
    {
    }

    NumMatrix<T> operator[](int i) const
    {
        assert(i >= m_rlo && i - m_rlo < m_rows);
        return NumMatrix<T>(m_first + Offset(i, m_clo, m_dlo), m_clo, m_cols, m_dlo, m_deps);
    }
    T& operator()(int i, int j, int k) const
    {
        assert(i >= m_rlo && i - m_rlo < m_rows && j >= m_clo && j - m_clo < m_cols && k >= m_dlo &&
               k - m_dlo < m_deps);
        return m_first[Offset(i, j, k)];
    }
    T* Ptr(int i, int j, int k) const { return m_first + Offset(i, j, k); }
    T* Data() const { return m_first; }
    NumVector<T> Flat(int lo = 0) const { return NumVector<T>(m_first, lo, static_cast<int>(Count())); }

    int RowLower() const { return m_rlo; }
    int ColLower() const { return m_clo; }
    int DepLower() const { return m_dlo; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    int Deps() const { return m_deps; }
    std::size_t Count() const
    {
        return static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols) * static_cast<std::size_t>(m_deps);
    }
    explicit operator bool() const { return m_first != nullptr; }

private:
    std::ptrdiff_t Offset(int i, int j, int k) const
    {
        return ((static_cast<std::ptrdiff_t>(i) - m_rlo) * m_cols + (static_cast<std::ptrdiff_t>(j) - m_clo)) *
                   m_deps +
               (static_cast<std::ptrdiff_t>(k) - m_dlo);
    }

    T* m_first = nullptr;
    int m_rlo = 0, m_rows = 0;
    int m_clo = 0, m_cols = 0;
    int m_dlo = 0, m_deps = 0;
};

using FloatVector = NumVector<float>;
using ConstFloatVector = NumVector<const float>;
using IntVector = NumVector<std::int32_t>;
using UShortVector = NumVector<std::uint16_t>;
using FloatMatrix = NumMatrix<float>;
using ConstFloatMatrix = NumMatrix<const float>;
using FloatTensor3 = NumTensor3<float>;

// Float vector for indices nl..nh (nh = nl - 1 gives an empty, valid handle).
FloatVector AllocVector(int nl, int nh);
// 32-bit integer vector for indices nl..nh.
IntVector AllocIntVector(int nl, int nh);
// Float matrix, rows nrl..nrh, columns ncl..nch.
FloatMatrix AllocMatrix(int nrl, int nrh, int ncl, int nch);
// Float tensor over [nrl, nrh] x [ncl, nch] x [ndl, ndh].
FloatTensor3 AllocTensor3(int nrl, int nrh, int ncl, int nch, int ndl, int ndh);

// Release an array made by the Alloc routines. The bounds are those it was
// made with; the handle itself knows its block, so they only serve as a check.
void FreeVector(FloatVector v, int nl, int nh = 0);
void FreeVector(IntVector v, int nl, int nh = 0);
void FreeMatrix(FloatMatrix m, int nrl, int nrh, int ncl, int nch);
void FreeTensor3(FloatTensor3 t, int nrl, int nrh, int ncl, int nch, int ndl);
