/*
 * Turns the positions and directions of a series' image files into one stack order, and puts the
 * sequence in which slices were acquired into numbers and words. OrderSlicesAlongNormal checks the
 * geometry, projects each position on the normal from SliceStackNormal, sorts by that distance and
 * demands even spacing. The file indexes it gives are what SliceAcquisitionOrder takes as its
 * order, to turn acquisition times into slice numbers from 1. The naming functions compare such a
 * sequence with generated patterns. No state is kept between calls, and what goes wrong comes back
 * as text in the result's error or note.
 */
#include "document/creation/SliceOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

namespace {

// Largest difference of directions that still counts as one orientation.
constexpr double kSameOrientation = 1e-3;
// Largest distance (mm) of a position from the line along the normal.
constexpr double kOffLine = 0.5;
// The largest coordinate (mm) of a position in a scanner.
constexpr double kFarthestPosition = 1e5;
// Positions closer than this (mm) along the normal are one position.
constexpr double kSamePosition = 0.01;

// Notes carry only the file name; the error messages of OrderSlicesAlongNormal give the whole
// path.
std::string SoName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Three significant digits, for messages only: 12.345 becomes "12.3".
std::string SoNumber(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

}  // namespace

// The normal is the cross product of the row and column directions, brought to length 1. Its sign
// decides which end of the stack becomes slice 1, so changing it reverses each stack ordered by
// positions.
void SliceStackNormal(const double rowDir[3], const double colDir[3], double normal[3])
{
    double n[3] = {rowDir[1] * colDir[2] - rowDir[2] * colDir[1], rowDir[2] * colDir[0] - rowDir[0] * colDir[2],
                   rowDir[0] * colDir[1] - rowDir[1] * colDir[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Parallel or zero directions span no plane. The zero vector tells the caller so, and the
    // negated test also catches a length that is not a number.
    if (!(length > 1e-6)) {
        normal[0] = normal[1] = normal[2] = 0.0;
        return;
    }
    // A sagittal slab (x the largest component; ties go to y and z) runs the
    // other way round its own normal.
    const bool sagittal = std::fabs(n[0]) > std::fabs(n[1]) + 1e-9 && std::fabs(n[0]) > std::fabs(n[2]) + 1e-9;
    // Sagittal rows (0, 1, 0) and columns (0, 0, -1) give the product (-1, 0, 0), which is turned
    // to (1, 0, 0): from right to left.
    const double sign = sagittal ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        normal[k] = sign * n[k] / length;
}

// Names the direction by its largest component alone, so a tilted normal gets the text of its
// nearest axis. On a tie the earlier axis stays, and a component of exactly 0 reads as the
// negative direction.
std::string SliceDirectionText(const double d[3])
{
    int largest = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(d[k]) > std::fabs(d[largest]) + 1e-9)
            largest = k;
    // The scanner's patient axes: x to the left, y to the back, z to the head.
    static const char* const kTexts[3][2] = {{"from left to right", "from right to left"},
                                             {"from back to front", "from front to back"},
                                             {"from head to feet", "from feet to head"}};
    return kTexts[largest][d[largest] > 0.0 ? 1 : 0];
}

// Here order[k] is the index of the file that holds slice k + 1. With order {2, 0, 1} and times 0,
// 2 and 1 s for files 0, 1 and 2, the slices have times 1, 0 and 2 s, and the acquisition is {2,
// 1, 3}. An empty acquisition means the order is not known; fewer than two slices, an index out of
// range or a missing time give it without a note.
SliceAcquisitionResult SliceAcquisitionOrder(const std::vector<SliceFileGeometry>& files,
                                             const std::vector<int>& order)
{
    SliceAcquisitionResult r;
    const int n = static_cast<int>(order.size());
    if (n < 2)
        return r;
    for (int k : order)
        if (k < 0 || k >= static_cast<int>(files.size()) || !files[static_cast<std::size_t>(k)].hasAcquisitionTime)
            return r;  // nothing tells the order
    std::vector<int> slices(static_cast<std::size_t>(n));
    std::iota(slices.begin(), slices.end(), 1);
    auto time = [&](int slice) {
        return files[static_cast<std::size_t>(order[static_cast<std::size_t>(slice - 1)])].acquisitionTime;
    };
    // After sorting, the closest times are neighbours, so the loop below finds a shared time by
    // comparing adjacent entries only.
    std::stable_sort(slices.begin(), slices.end(), [&](int a, int b) { return time(a) < time(b); });
    // Times a millisecond apart or less are one time: slices acquired together
    // (or times kept in whole seconds) give no order of the slices.
    for (int a = 1; a < n; ++a)
        if (time(slices[static_cast<std::size_t>(a)]) - time(slices[static_cast<std::size_t>(a - 1)]) <= 0.001) {
            r.note = "The files > " + SoName(files[static_cast<std::size_t>(order[static_cast<std::size_t>(
                                                  slices[static_cast<std::size_t>(a - 1)] - 1)])].path) +
                     " < and > " +
                     SoName(files[static_cast<std::size_t>(
                                      order[static_cast<std::size_t>(slices[static_cast<std::size_t>(a)] - 1)])]
                                .path) +
                     " < give one Acquisition Time: the order in which the slices were acquired is not known.";
            return r;
        }
    // Filled only once all times have proved distinct, so a caller never gets a partly guessed
    // order.
    r.acquisition = std::move(slices);
    return r;
}

// Interleaving takes every second place in two passes; interleaved2 starts with the second place
// and wins when both flags are set. Five slices give 1 3 5 2 4 interleaved, 2 4 1 3 5 interleaved
// 2, and 5 3 1 4 2 descending interleaved.
std::vector<int> NamedSliceAcquisitionOrder(int slices, bool descending, bool interleaved, bool interleaved2)
{
    std::vector<int> sequence;
    if (slices <= 0)
        return sequence;
    sequence.reserve(static_cast<std::size_t>(slices));
    // Places along the direction: 0 is the first slice of the direction.
    auto slice = [&](int place) { return descending ? slices - place : place + 1; };
    if (interleaved || interleaved2) {
        const int firstPass = interleaved2 ? 1 : 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int place = pass == 0 ? firstPass : 1 - firstPass; place < slices; place += 2)
                sequence.push_back(slice(place));
    } else {
        for (int place = 0; place < slices; ++place)
            sequence.push_back(slice(place));
    }
    return sequence;
}

// The flags have the same precedence as in NamedSliceAcquisitionOrder, so a name and its sequence
// stay in step.
std::string SliceAcquisitionOrderName(bool descending, bool interleaved, bool interleaved2)
{
    return std::string(descending ? "descending" : "ascending") +
           (interleaved2 ? " interleaved 2" : interleaved ? " interleaved" : "");
}

// Generates the six named sequences for this number of slices and returns the name of the first
// equal one, or an empty string. Short lists fit several names, so the order of trial matters: {1,
// 2} is "ascending", and {2, 1} matches "ascending interleaved 2" before "descending" is tried.
std::string NameOfSliceAcquisitionOrder(const std::vector<int>& acquisition)
{
    const int n = static_cast<int>(acquisition.size());
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 3; ++i)
            if (NamedSliceAcquisitionOrder(n, d == 1, i == 1, i == 2) == acquisition)
                return SliceAcquisitionOrderName(d == 1, i == 1, i == 2);
    return std::string();
}

std::string SliceAcquisitionOrderText(const std::vector<int>& acquisition)
{
    std::string list;
    const std::size_t n = acquisition.size();
    for (std::size_t k = 0; k < n; ++k) {
        // More than eight slices are shortened to the first four and the last: ten ascending ones
        // read "1, 2, 3, 4, ..., 10". Setting k to n - 2 lets the loop's increment land on the
        // last entry.
        if (n > 8 && k == 4) {
            list += ", ...";
            k = n - 2;
            continue;
        }
        list += (k == 0 ? "" : ", ") + std::to_string(acquisition[k]);
    }
    const std::string name = NameOfSliceAcquisitionOrder(acquisition);
    return (name.empty() ? std::string("an order none of the named ones is") : name) + " (" + list + ")";
}

// The order starts as the files' own and stays so when there are fewer than two files or none has
// geometry; fromPositions is then not set here. After an error the order may be unsorted or
// already sorted, so error has to be looked at before order is used.
SliceOrderResult OrderSlicesAlongNormal(const std::vector<SliceFileGeometry>& files)
{
    SliceOrderResult r;
    const int n = static_cast<int>(files.size());
    r.order.resize(files.size());
    std::iota(r.order.begin(), r.order.end(), 0);
    if (n < 2)
        return r;
    int withGeometry = 0;
    for (const SliceFileGeometry& f : files)
        withGeometry += f.hasPosition && f.hasOrientation ? 1 : 0;
    if (withGeometry == 0)
        return r;  // nothing tells another order
    // Some files with geometry and some without can't be merged into one order, so the first file
    // lacking it is named.
    if (withGeometry < n) {
        for (const SliceFileGeometry& f : files)
            if (!(f.hasPosition && f.hasOrientation)) {
                r.error = "ERROR: The file > " + f.path +
                          " < gives no Image Position or Image Orientation, while other files of the series do: "
                          "the slices can not be ordered by their positions.";
                return r;
            }
    }
    // A scanner's positions lie within metres of its centre, and its directions are unit vectors.
    for (const SliceFileGeometry& f : files) {
        // This must come before the comparisons below: a value that is not a number would pass the
        // orientation test unnoticed and leave the sort without a consistent order.
        bool usable = true;
        for (int k = 0; k < 3; ++k)
            usable = usable && std::isfinite(f.position[k]) && std::fabs(f.position[k]) < kFarthestPosition;
        for (int k = 0; k < 6; ++k)
            usable = usable && std::isfinite(f.orientation[k]) && std::fabs(f.orientation[k]) <= 1.0 + 1e-3;
        if (!usable) {
            r.error = "ERROR: The Image Position or Image Orientation of > " + f.path +
                      " < is no place or direction in the scanner: the slices can not be ordered.";
            return r;
        }
    }
    const SliceFileGeometry& first = files.front();
    for (const SliceFileGeometry& f : files)
        for (int k = 0; k < 6; ++k)
            if (std::fabs(f.orientation[k] - first.orientation[k]) > kSameOrientation) {
                r.error = "ERROR: The files > " + first.path + " < and > " + f.path +
                          " < have different slice orientations: they are not one stack of slices.";
                return r;
            }
    SliceStackNormal(first.orientation, first.orientation + 3, r.normal);
    if (r.normal[0] == 0.0 && r.normal[1] == 0.0 && r.normal[2] == 0.0) {
        r.error = "ERROR: The Image Orientation of > " + first.path + " < gives no slice normal.";
        return r;
    }
    // Each position is reduced to its distance along the normal: with normal (0, 0, 1), the
    // position (-100, -90, 12.5) counts as 12.5.
    std::vector<double> along(files.size());
    for (int i = 0; i < n; ++i) {
        const double* p = files[static_cast<std::size_t>(i)].position;
        along[static_cast<std::size_t>(i)] = p[0] * r.normal[0] + p[1] * r.normal[1] + p[2] * r.normal[2];
    }
    std::stable_sort(r.order.begin(), r.order.end(),
                     [&](int a, int b) { return along[static_cast<std::size_t>(a)] < along[static_cast<std::size_t>(b)]; });
    // One line along the normal through the first slice; a stack whose
    // slices are shifted in their planes (sheared) is named.
    const double* origin = files[static_cast<std::size_t>(r.order[0])].position;
    const double t0 = along[static_cast<std::size_t>(r.order[0])];
    std::string sheared;
    for (int i = 0; i < n && sheared.empty(); ++i) {
        const SliceFileGeometry& f = files[static_cast<std::size_t>(i)];
        const double t = along[static_cast<std::size_t>(i)] - t0;
        double off = 0.0;
        for (int k = 0; k < 3; ++k) {
            // What remains after taking away the step along the normal is the shift within the
            // slice plane. From origin (0, 0, 0) with normal (0, 0, 1), a slice at (0, 1, 10) lies
            // 1 mm off, beyond the 0.5 mm allowed. This gives a note, not an error.
            const double d = f.position[k] - origin[k] - t * r.normal[k];
            off += d * d;
        }
        if (std::sqrt(off) > kOffLine)
            sheared = "The image of > " + SoName(f.path) + " < lies " + SoNumber(std::sqrt(off)) +
                      " mm beside the line of the first slice along the normal: the stack is sheared, and its "
                      "slices are placed along the normal.";
    }
    std::vector<double> steps;
    for (int k = 1; k < n; ++k) {
        const int a = r.order[static_cast<std::size_t>(k - 1)], b = r.order[static_cast<std::size_t>(k)];
        const double d = along[static_cast<std::size_t>(b)] - along[static_cast<std::size_t>(a)];
        // Sorted distances never decrease, so a step this small means two images at one place.
        // Refusing it here also keeps the mean spacing below above zero.
        if (d < kSamePosition) {
            r.error = "ERROR: The files > " + files[static_cast<std::size_t>(a)].path + " < and > " +
                      files[static_cast<std::size_t>(b)].path +
                      " < lie at the same slice position: the series holds more than one stack (another volume or "
                      "series among its files?).";
            return r;
        }
        steps.push_back(d);
    }
    r.spacing = std::accumulate(steps.begin(), steps.end(), 0.0) / static_cast<double>(steps.size());
    // A step may differ from the mean by a tenth of it plus 0.001 mm. Slices at 0, 3, 6 and 12 mm
    // have steps 3, 3 and 6 with mean 4, so the limit is 0.401 and the first step already fails;
    // the message names that pair, not the one around the gap.
    for (std::size_t k = 0; k < steps.size(); ++k)
        if (std::fabs(steps[k] - r.spacing) > 0.1 * r.spacing + 1e-3) {
            r.error = "ERROR: The slices of > " + files[static_cast<std::size_t>(r.order[k])].path + " < and > " +
                      files[static_cast<std::size_t>(r.order[k + 1])].path + " < lie " + SoNumber(steps[k]) +
                      " mm apart, the slices of the series " + SoNumber(r.spacing) +
                      " mm on average: the files are not one evenly spaced stack.";
            return r;
        }
    r.fromPositions = true;
    r.note = sheared;
    // The usual frames of each kind give a stack from right to left, front
    // to back or foot to head; images turned in their plane give one that
    // runs the other way, turned with them, never mirrored. (A slab tilted
    // far between two kinds, its normal more than 25 degrees off the axis,
    // is not named.)
    int largest = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(r.normal[k]) > std::fabs(r.normal[largest]) + 1e-9)
            largest = k;
    // SliceStackNormal has already turned the sagittal sign, so a negative largest component means
    // the unusual direction for all three kinds and one test serves them.
    if (r.normal[largest] < -0.9) {
        static const char* const kKinds[3] = {"sagittal", "coronal", "transversal"};
        r.note = (r.note.empty() ? std::string() : r.note + "  ") + "The " + kKinds[largest] +
                 " slices run " + SliceDirectionText(r.normal) +
                 ": the rows and columns of the images run against the usual ones, so the stack shows turned by "
                 "180 degrees (not mirrored); the slice position file records where every slice lies.";
    }
    for (int k = 0; k < n; ++k)
        if (r.order[static_cast<std::size_t>(k)] != k)
            r.fileOrderKept = false;
    if (!r.fileOrderKept) {
        // Tells a plain reversal, such as {3, 2, 1, 0} for four files, from any other
        // rearrangement; the note's wording depends on it, since only a reversal makes slice 1 the
        // last file.
        bool reversed = true;
        for (int k = 0; k < n; ++k)
            reversed = reversed && r.order[static_cast<std::size_t>(k)] == n - 1 - k;
        r.note = (r.note.empty() ? std::string() : r.note + "  ") +
                 "The slices were ordered by their positions along the slice normal (" +
                 SoNumber(r.normal[0]) + " " + SoNumber(r.normal[1]) + " " + SoNumber(r.normal[2]) + "), " +
                 SliceDirectionText(r.normal) + ": " +
                 (reversed ? "the files lie in the reverse order, slice 1 is the last file > "
                           : "the files lie in another order, slice 1 is the file > ") +
                 SoName(files[static_cast<std::size_t>(r.order[0])].path) + " <.";
    }
    return r;
}
