#pragma once
// The check movies of the FMR motion correction, Qt-free: three orthogonal
// sections through the middle of each volume side by side, before and after
// the correction.
//
// Frames are M x 3M 8-bit images (M the largest of the run's columns, rows
// and slices), levels 0 .. 215. With F = volumes + 3, at most 500 frames:
// frame 1 shows volume 0, frame 2 volume F - 4, frame 3 the difference, and
// frames 4 .. F volumes 0 .. F - 4.

#include "volume/vtc/VtcDisplay.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ReplacingFileWriter;

namespace gy {

// The display settings of functional images the movie windows with.
struct MotionMovieSettings {
    int threshold = 100;       // DefaultFuncIntensityThreshold
    float brightness = 1.3f;   // GlobalFuncBrightnessScale
    float deviation = 2.0f;    // GlobalFuncDevScale
};

// The number of frames of a run: volumes + 3, at most kVtcMovieMaxFrames.
int MotionMovieFrameCount(int volumes);

// The window of one volume: over the voxels of at least the threshold, with
// a count starting at 1, m = sum / count and sd = sqrt(sum of squares / count
// - m^2); low and high = int(m x brightness) -/+ int(deviation x sd). A volume
// with nothing above the threshold gives low = high = 0 (every value above 0
// then draws at the top level).
VtcWindow MotionMovieWindow(const std::uint16_t* volume, std::size_t count, const MotionMovieSettings& settings);

// One volume's frame: panel 1 the middle slice (pixel (x, y) at (x, y)),
// panel 2 the section through the middle column (row r of slice z at (M + (M
// - X) / 2 + r, z + (M - Z) / 2)), panel 3 the section through the middle row
// (column x of slice z at (2M + (M - X) / 2 + x, z + (M - Z) / 2)).
VtcMovieFrame MakeMotionMovieFrame(const std::uint16_t* volume, int dimX, int dimY, int slices,
                                   const VtcWindow& window);

// The frames of one movie. The difference frame: before (or without a kept
// frame) frame 2 - frame 1, after: the kept frame - frame 2; level 0.5 d +
// 128 limited to 0 .. 215 and truncated. kept: the last frame of the "before"
// movie, for the "after" movie (null for none).
std::vector<VtcMovieFrame> BuildMotionMovieFrames(const std::uint16_t* const* volumes, int volumeCount, int dimX,
                                                  int dimY, int slices, const MotionMovieSettings& settings,
                                                  bool before, const VtcMovieFrame* kept);

// Writes the frames with the colour table of a new bitmap. False with the
// message when the movie could not be written.
bool WriteMotionMovie(const std::string& path, const std::vector<VtcMovieFrame>& frames, std::string& message);
// The same movie written and flushed under its temporary name beside path,
// not yet in place (PrepareAviMovie); nullptr with a message.
std::unique_ptr<ReplacingFileWriter> PrepareMotionMovie(const std::string& path,
                                                        const std::vector<VtcMovieFrame>& frames, std::string& message);

}  // namespace gy
