/*
 * Sorts numbers and numbered names in place and selects the k-th smallest of 16-bit values.
 * SortFloats and SortTwoArrays share QuickSort, whose template flag decides whether a second array
 * follows the moves. SelectKth partitions in the same way but pursues just the side that holds the
 * wanted rank. SortStringArray is a heap sort ordered by CompareNumberedNames. The numeric
 * routines address their vectors from 1, while the string arrays start at 0.
 */
#include "math/Sort.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int kInsertionLimit = 7; // ranges shorter than this are sorted by insertion
constexpr int kStackSize = 50;     // pending (left, right) pairs of the quicksort

// The quicksort of SortFloats; Companion is either a second array that follows
// every exchange, or nothing.
template <bool WithCompanion>
void QuickSort(int n, FloatVector arr, FloatVector brr, const char* overflowText)
{
    std::array<int, kStackSize + 1> stack{}; // used from index 1
    int jstack = 0;
    int l = 1;
    int ir = n;

    auto exchange = [&](int i, int j) {
        std::swap(arr[i], arr[j]);
        if constexpr (WithCompanion)
            std::swap(brr[i], brr[j]);
    };

    for (;;) {
        // ir - l is one less than the element count, so seven elements are still inserted and
        // eight are partitioned. An empty range falls through the loop.
        if (ir - l < kInsertionLimit) {
            for (int j = l + 1; j <= ir; ++j) {
                const float a = arr[j];
                float b = 0.0f;
                if constexpr (WithCompanion)
                    b = brr[j];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (arr[i] <= a)
                        break;
                    arr[i + 1] = arr[i];
                    if constexpr (WithCompanion)
                        brr[i + 1] = brr[i];
                }
                arr[i + 1] = a;
                if constexpr (WithCompanion)
                    brr[i + 1] = b;
            }
            if (jstack == 0)
                break;
            // Popped in the reverse of the push order: right bound first, then left.
            ir = stack[jstack--];
            l = stack[jstack--];
        } else {
            // Median of three: the exchanges leave arr[l] <= arr[l + 1] <= arr[ir] with the pivot
            // at l + 1. The outer two stop the scans below, which therefore need no bounds checks.
            const int k = (l + ir) >> 1;
            exchange(k, l + 1);
            if (arr[l] > arr[ir])
                exchange(l, ir);
            if (arr[l + 1] > arr[ir])
                exchange(l + 1, ir);
            if (arr[l] > arr[l + 1])
                exchange(l, l + 1);
            int i = l + 1;
            int j = ir;
            const float a = arr[l + 1];
            float b = 0.0f;
            if constexpr (WithCompanion)
                b = brr[l + 1];
            for (;;) {
                // The strict comparisons stop at values equal to the pivot, so runs of duplicates
                // still split evenly.
                do
                    ++i;
                while (arr[i] < a);
                do
                    --j;
                while (arr[j] > a);
                if (j < i)
                    break;
                exchange(i, j);
            }
            // The pivot moves to its final place j, leaving l..j-1 and i..ir to sort.
            arr[l + 1] = arr[j];
            arr[j] = a;
            if constexpr (WithCompanion) {
                brr[l + 1] = brr[j];
                brr[j] = b;
            }
            jstack += 2;
            if (jstack > kStackSize)
                MathRoutineError(overflowText);
            // The larger part is pushed and the smaller handled next, which keeps the stack
            // shallow. With l = 1, ir = 20, i = 8, j = 7, the right part has 13 elements against
            // 6, so 8..20 waits and 1..6 goes on.
            if (ir - i + 1 >= j - l) {
                stack[jstack] = ir;
                stack[jstack - 1] = i;
                ir = j - 1;
            } else {
                stack[jstack] = j - 1;
                stack[jstack - 1] = l;
                l = i;
            }
        }
    }
}

// Pads the shorter of the two strings with leading '0' characters.
void PadToSameLength(std::string& s1, std::string& s2)
{
    if (s1.size() < s2.size())
        s1.insert(0, s2.size() - s1.size(), '0');
    else if (s2.size() < s1.size())
        s2.insert(0, s1.size() - s2.size(), '0');
}

} // namespace

void SortFloats(int n, FloatVector arr)
{
    if (n < 2)
        return;
    QuickSort<false>(n, arr, FloatVector(), "NSTACK too small in sort.");
}

// brr must cover 1..n as well; the order among equal keys is not kept.
void SortTwoArrays(int n, FloatVector arr, FloatVector brr)
{
    if (n < 2)
        return;
    QuickSort<true>(n, arr, brr, "NSTACK too small in sort2.");
}

// Reorders arr: on return the k-th smallest stands at index k, with nothing larger before it and
// nothing smaller after it. k is clamped to 1..n, so k = 0 yields the minimum; n < 1 yields 0.
std::uint16_t SelectKth(long k, int n, UShortVector arr)
{
    if (n < 1)
        return 0;
    if (k < 1)
        k = 1;
    if (k > n)
        k = n;
    const int kk = static_cast<int>(k);
    int l = 1;
    int ir = n;
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && arr[ir] < arr[l])
                std::swap(arr[l], arr[ir]);
            return arr[kk];
        }
        const int mid = (l + ir) >> 1;
        std::swap(arr[mid], arr[l + 1]);
        if (arr[l] > arr[ir])
            std::swap(arr[l], arr[ir]);
        if (arr[l + 1] > arr[ir])
            std::swap(arr[l + 1], arr[ir]);
        if (arr[l] > arr[l + 1])
            std::swap(arr[l], arr[l + 1]);
        int i = l + 1;
        int j = ir;
        const std::uint16_t a = arr[l + 1];
        for (;;) {
            do
                ++i;
            while (arr[i] < a);
            do
                --j;
            while (arr[j] > a);
            if (j < i)
                break;
            std::swap(arr[i], arr[j]);
        }
        arr[l + 1] = arr[j];
        arr[j] = a;
        // When j == kk both conditions hold, the range becomes empty and the next pass returns the
        // pivot.
        if (j >= kk)
            ir = j - 1;
        if (j <= kk)
            l = i;
    }
}

// The strings are taken by value because they are cut up here. If either name lacks the separator,
// the whole names are compared as plain text.
bool CompareNumberedNames(std::string a, std::string b, char separator)
{
    std::size_t pa = a.rfind(separator);
    std::size_t pb = b.rfind(separator);
    if (pa == std::string::npos || pb == std::string::npos)
        return a.compare(b) < 0;

    std::string t1 = a.substr(pa + 1);
    std::string t2 = b.substr(pb + 1);
    // Equal width makes text order match numeric order: for "s_9" and "s_10" the fields become
    // "09" and "10", so "s_9" comes first. "s_1" and "s_01" compare as equal.
    PadToSameLength(t1, t2);
    a.resize(pa);
    b.resize(pb);

    std::string key1, key2;
    pa = a.rfind(separator);
    pb = b.rfind(separator);
    // Unless both names have a second separator, only the last field is padded.
    if (pa == std::string::npos || pb == std::string::npos) {
        key1 = a + separator + t1;
        key2 = b + separator + t2;
    } else {
        std::string m1 = a.substr(pa + 1);
        std::string m2 = b.substr(pb + 1);
        PadToSameLength(m1, m2);
        a.resize(pa);
        b.resize(pb);
        key1 = a + separator + m1 + separator + t1;
        key2 = b + separator + m2 + separator + t2;
    }
    return key1.compare(key2) < 0;
}

void SortStringArray(int n, char separator, std::string* array)
{
    if (n < 2)
        return;
    // Heap sort over ra[1..n], ra[i] being array[i - 1].
    auto ra = [array](int i) -> std::string& { return array[i - 1]; };
    auto before = [separator](const std::string& x, const std::string& y) {
        return CompareNumberedNames(x, y, separator);
    };
    // While l > 1 the loop builds the heap from the last parent down; after that it moves the
    // largest name to ir and shrinks the heap. For n = 5 it starts by sifting element 2.
    int l = (n >> 1) + 1;
    int ir = n;
    for (;;) {
        std::string rra;
        if (l > 1) {
            rra = std::move(ra(--l));
        } else {
            rra = std::move(ra(ir));
            ra(ir) = std::move(ra(1));
            if (--ir == 1) {
                ra(1) = std::move(rra);
                break;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            // Picks the larger child; j < ir guards a parent with a single one. The emptied slot i
            // is not compared, since its name is held in rra.
            if (j < ir && before(ra(j), ra(j + 1)))
                ++j;
            if (before(rra, ra(j))) {
                ra(i) = std::move(ra(j));
                i = j;
                j <<= 1;
            } else {
                break;
            }
        }
        ra(i) = std::move(rra);
    }
}

void SortStringArray(int n, char separator, std::vector<std::string>& array)
{
    // A count beyond the vector is cut to its size: n = 10 with four names sorts four.
    const int count = static_cast<int>(std::min<long long>(n, static_cast<long long>(array.size())));
    SortStringArray(count, separator, array.data());
}
