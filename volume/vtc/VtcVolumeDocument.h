#pragma once
// "Show VTC volume" of the Spatial Transf page: one time point of the
// document's VTC drawn into a new secondary volume ("EPI.vmr") that is shown
// beside or over the anatomy; and the frames of the VTC movie.

#include <vector>

#include "volume/vtc/VtcDisplay.h"

class CGyroluxDoc;

// Draws time point t (0-based, clamped) into a new secondary volume of the
// document's sizes, which replaces the one held before only when it was made,
// and shows it in the planes in place of the anatomy (as F8 does; the maps
// stay over it). False with a message when the document has no VTC time
// points or memory.
bool ShowVTCVolume(CGyroluxDoc& doc, int t);

// The frames of the VTC movie: at most 500 time points, each the three middle
// slices side by side. Empty when the document has no VTC or it cannot be read.
std::vector<gy::VtcMovieFrame> BuildVTCMovieFrames(CGyroluxDoc& doc);
