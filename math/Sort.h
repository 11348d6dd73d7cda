#pragma once
// Sorting and selection.
//
// The float sorts and the selection work on arrays addressed from 1
// (arr[1]..arr[n]); wrap a 0-based buffer as FloatVector(buffer, 1, n) or
// UShortVector(buffer, 1, n). None of the sorts is stable.

#include "math/NumericArrays.h"

#include <cstdint>
#include <string>
#include <vector>

// Sorts arr[1..n] ascending in place (quicksort with insertion sort below 7
// elements).
void SortFloats(int n, FloatVector arr);

// Sorts arr[1..n] ascending in place and applies the same rearrangement to
// brr[1..n].
void SortTwoArrays(int n, FloatVector arr, FloatVector brr);

// Returns the k-th smallest of arr[1..n] (k from 1) and rearranges arr so that
// arr[1..k-1] <= arr[k] <= arr[k+1..n]. A k outside 1..n is taken as the
// nearest end of the range (so the median index n/2 of a one-element array
// gives that element); an empty array gives 0.
std::uint16_t SelectKth(long k, int n, UShortVector arr);

// True when a orders before b as a numbered file name: the fields after the
// last and the last but one separator are compared as numbers by padding the
// shorter with leading zeros (scan-1-9.dcm before scan-1-10.dcm). Names without
// the separator compare as plain strings.
bool CompareNumberedNames(std::string a, std::string b, char separator);

// Sorts array[0..n-1] ascending by CompareNumberedNames (heap sort).
void SortStringArray(int n, char separator, std::string* array);
void SortStringArray(int n, char separator, std::vector<std::string>& array);
