#pragma once
// The surface window's picture as a 24-bit device-independent bitmap, Qt- and
// GL-free: the 40-byte header (1 plane, 24 bits, no compression, 2952 pixels
// per metre) and rows of blue, green, red bottom-up, each padded with zero
// bytes to a multiple of 4. Written as a .bmp by the plot snapshots' writer,
// and appended to movies.

#include "platform/AviFile.h"
#include "view2d/plots/PlotSnapshot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDIB;

using FrameBitmap = gy::PlotSnapshot;

// Bytes of a read-back row: width x 3 rounded up to a multiple of 4.
std::size_t FrameRowBytes(int width);

// The bitmap of a frame read back as GL_RGB rows (bottom-up, 4-byte aligned,
// FrameRowBytes each): the rows become blue, green, red in place.
FrameBitmap FrameBitmapFromGlRows(int width, int height, std::vector<std::uint8_t> rgbRows);

// Writes the bitmap as a .bmp file: 0 on success, -1 on failure.
int WriteBitmapFile(const std::string& path, const FrameBitmap& frame);

// The frame as a movie writer takes it.
AviFrameView AviFrameViewOf(const FrameBitmap& frame);
// The stream format of a movie of such frames (24 bits, the frame's size).
AviStreamFormat AviFormatOf(const FrameBitmap& frame, int rate, int rectOrigin);

// One drawn frame of a recording: frame is null when the window's picture
// could not be read back. True while the recording goes on (the frame was
// appended). Otherwise the recording ends with `message`: a frame that could
// not be read back, or a window that changed its size, closes the movie with
// the frames recorded before (a movie without any frame is dropped); a frame
// the file cannot take (its largest size) closes it too; a failed write has
// discarded it.
bool RecordSurfaceFrame(CAviWriter& writer, const FrameBitmap* frame, std::string& message);
// The start of the message of a frame that could not be read back.
extern const char* const kReadBackFailedText;

// ---- "Options > Add frame": the frames collected program-wide ------------------------

inline constexpr int kMaxAddedSurfaceFrames = 100;

// The snapshots of 2D views (8-bit copies) and of surface windows (24-bit).
struct AddedFrames {
    std::vector<std::unique_ptr<CDIB>> viewFrames;
    std::vector<FrameBitmap> surfaceFrames;
};
AddedFrames& ProgramAddedFrames();
// Appends a copy of the 2D view's picture.
void AddViewFrame(const CDIB& picture);
// Appends a surface frame; false when the list already holds kMaxAddedSurfaceFrames.
bool AddSurfaceFrame(FrameBitmap frame);
// Frees both lists.
void ReleaseAddedFrames();
