#include "app/core/DocumentLayoutValues.h"

std::string DocumentLayoutValues::Validate() const
{
    if (nColumns < 1)
        return "Please enter a number of columns of at least 1.";
    if (nRows < 1)
        return "Please enter a number of rows of at least 1.";
    if (static_cast<long long>(nColumns) * nRows > kMaxLayoutTiles)
        return "Please enter at most " + std::to_string(kMaxLayoutTiles) + " slices (columns x rows).";
    if (nZoom < 1 || nZoom > kMaxLayoutZoom)
        return "Please enter a zoom between 1 and " + std::to_string(kMaxLayoutZoom) + ".";
    if (nStep < 1)
        return "Please enter a step of at least 1.";
    return std::string();
}
