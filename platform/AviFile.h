#pragma once
// Uncompressed AVI movies of 8-bit frames (RIFF "AVI "), Qt-free.
//
// One video stream: type "vids", handler "MSVC", 25 frames per second
// (scale 1, rate 25), quality -1, frame rectangle 0, 0, width, height, stream
// name "Gyrolux Movie". The stream format is the frames' 40-byte bitmap
// header followed by the colour table; each frame is one "00db" chunk of
// bottom-up rows padded to 4 bytes, without a key-frame flag in the index.
// The layout:
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih (56 bytes)  LIST 'strl' ( strh (56)  strf  strn )
//     LIST 'movi'  00db ...
//     idx1         16 bytes per frame (offsets from the 'movi' tag)
//
// The file is written under a temporary name and put in place only when it
// is complete.

#include "platform/DIB.h"
#include "platform/Hook.h"

#include <cstdint>
#include <string>
#include <vector>

// One frame: width x height 8-bit pixels, rows from the top, `stride` bytes
// apart (width when 0). The caller keeps the pixels.
struct AviFrameView {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
};

// Writes the frames with the colour table (at most 256 entries). False with
// a message when there is no frame, the frames differ in size, the movie
// would not fit a RIFF file, or the file cannot be written; the target is
// then untouched.
bool WriteAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                   const std::vector<RGBQuad>& colors, std::string& message);

// The prompt for the movie's name when none is given ("" when cancelled).
extern GyHook<std::string()> g_hookPromptForAviFile;

// Writes the bitmaps (owned by the caller; their size and colour table from
// the first) as a movie; an empty name asks for one first (Cancel writes
// nothing). A failure is shown as a message. 1 when the movie was written.
int WriteFramesToAviFile(const std::string& name, int count, const CDIB* const* frames);
