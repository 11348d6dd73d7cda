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

std::string SoName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string SoNumber(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

}  // namespace

void SliceStackNormal(const double rowDir[3], const double colDir[3], double normal[3])
{
    double n[3] = {rowDir[1] * colDir[2] - rowDir[2] * colDir[1], rowDir[2] * colDir[0] - rowDir[0] * colDir[2],
                   rowDir[0] * colDir[1] - rowDir[1] * colDir[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-6)) {
        normal[0] = normal[1] = normal[2] = 0.0;
        return;
    }
    int largest = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(n[k]) > std::fabs(n[largest]) + 1e-9)
            largest = k;
    const double sign = n[largest] < 0.0 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        normal[k] = sign * n[k] / length;
}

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
    for (int k = 0; k < n; ++k)
        if (r.order[static_cast<std::size_t>(k)] != k)
            r.fileOrderKept = false;
    if (!r.fileOrderKept) {
        bool reversed = true;
        for (int k = 0; k < n; ++k)
            reversed = reversed && r.order[static_cast<std::size_t>(k)] == n - 1 - k;
        r.note = (r.note.empty() ? std::string() : r.note + "  ") +
                 "The slices were ordered by their positions along the slice normal (" +
                 SoNumber(r.normal[0]) + " " + SoNumber(r.normal[1]) + " " + SoNumber(r.normal[2]) + "): " +
                 (reversed ? "the files lie in the reverse order, slice 1 is the last file > "
                           : "the files lie in another order, slice 1 is the file > ") +
                 SoName(files[static_cast<std::size_t>(r.order[0])].path) + " <.";
    }
    return r;
}
