#pragma once
// A reference time course: one value per volume, and apart from the values
// which volumes have none (not set yet, or left out of a correlation). Every
// number a volume holds is a value, negative ones too; "no value" is the empty
// optional, never a number. The .rtc file of a reference stores "no value" as
// -1 (view2d/timecourses/RtcFile.h reads and writes it as its format says).
//
// Qt-free.

#include <algorithm>
#include <optional>
#include <vector>

namespace gy {

using ReferenceCourse = std::vector<std::optional<float>>;

// The volumes of a reference that have a value.
inline int ReferenceValueCount(const ReferenceCourse& reference)
{
    return static_cast<int>(
        std::count_if(reference.begin(), reference.end(), [](const std::optional<float>& v) { return v.has_value(); }));
}

// A reference of n volumes without a value.
inline ReferenceCourse EmptyReference(int n)
{
    return ReferenceCourse(static_cast<std::size_t>(std::max(0, n)));
}

// Every value a volume of the reference, as the plots and files of curves
// hold them.
inline ReferenceCourse ReferenceOfValues(const std::vector<float>& values)
{
    return ReferenceCourse(values.begin(), values.end());
}

} // namespace gy
