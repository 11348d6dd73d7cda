#pragma once
// The readers of the coordinate readout's files. The volume tools own the
// .trf and .tal formats and fill these hooks (volume/CoordinateReadoutFiles.cpp);
// each answers false with a message (values unchanged) when the file cannot
// be read or is malformed. Empty hooks read nothing and answer false.

#include <string>

#include "platform/Hook.h"
#include "view2d/CoordinateReadout.h"

extern GyHook<bool(const std::string& path, gy::ReadoutTransform& transform, std::string& message)>
    g_hookReadReadoutTrf;
extern GyHook<bool(const std::string& path, gy::ReadoutLandmarks& landmarks, std::string& message)>
    g_hookReadReadoutTal;
