#pragma once
// Uncompressed AVI movies (RIFF "AVI "), Qt-free.
//
// One video stream: type "vids", handler "MSVC", 25 (or 10) frames per second
// (scale 1), quality -1, frame rectangle from (0, 0) (or (1, 1)) to width,
// height, stream name "Gyrolux Movie". The stream format is the frames'
// 40-byte bitmap header followed by the colour table of 8-bit frames (24-bit
// frames have none); each frame is one "00db" chunk of bottom-up rows padded
// to 4 bytes, without a key-frame flag in the index. The layout:
//
//   RIFF 'AVI '
//     LIST 'hdrl'  avih (56 bytes)  LIST 'strl' ( strh (56)  strf  strn )
//     LIST 'movi'  00db ...
//     idx1         16 bytes per frame (offsets from the 'movi' tag)
//
// The file is written under a temporary name and put in place only when it
// is complete; a movie is never larger than kAviMaxFileBytes (2 GiB - 1, so
// that readers with signed 32-bit sizes take it too).

#include "platform/DIB.h"
#include "platform/Hook.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint64_t kAviMaxFileBytes = 0x7FFFFFFFu;

// One frame: width x height pixels of `bitCount` bits (8: colour-table
// indices; 24: blue, green, red), rows from the top `stride` bytes apart
// (width x bytes per pixel when 0), or from the bottom when bottomUp is set.
// The caller keeps the pixels.
struct AviFrameView {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    int bitCount = 8;
    bool bottomUp = false;
};

// The stream's description.
struct AviStreamFormat {
    int width = 0;
    int height = 0;
    int bitCount = 8;               // 8 or 24
    std::vector<RGBQuad> colors;    // 8-bit frames: at most 256 entries
    int rate = 25;                  // frames per second
    int rectLeft = 0, rectTop = 0;  // the frame rectangle's first corner
    int xPelsPerMeter = 0, yPelsPerMeter = 0;
};

// Bytes of one stored row: ((bits x width + 31) / 8) cut down to a multiple of 4.
std::uint64_t AviRowBytes(int width, int bitCount);

// A movie written frame by frame (the surface window's recording): Open
// writes the header, AddFrame appends, Close puts in the frame count and the
// index and the file in place. A failure leaves no file behind (the target
// keeps what it was) and gives a message.
class ReplacingFileWriter;

class CAviWriter {
public:
    CAviWriter();
    ~CAviWriter();  // an open movie that was not closed is discarded
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    bool Open(const std::string& path, const AviStreamFormat& format, std::string& message);
    // Appends a frame of the stream's size and depth. False with a message
    // when it differs, when the file cannot be written (the movie is then
    // discarded) or when the frame would take the file past kAviMaxFileBytes
    // (the movie stays open without it: Close keeps the frames so far).
    bool AddFrame(const AviFrameView& frame, std::string& message);
    // Frames in the stream's own layout: bottom-up rows of AviRowBytes bytes.
    bool AddFrameRows(const std::uint8_t* rows, std::string& message);
    // Finishes the file; false with a message when it could not be written.
    bool Close(std::string& message);
    // Finishes the file and flushes it to the disk under its temporary name,
    // without putting it in place: the caller publishes it (Commit), alone or
    // with other files as one change. nullptr with a message when it could
    // not be written.
    std::unique_ptr<ReplacingFileWriter> Finish(std::string& message);
    // Drops the movie: no file is left behind.
    void Abort();

    bool IsOpen() const;
    int FrameCount() const;
    const std::string& Path() const;
    const AviStreamFormat& Format() const;
    // True after AddFrame refused a frame because of the size limit.
    bool ReachedSizeLimit() const;
    // The largest file this writer makes (kAviMaxFileBytes unless set lower).
    void SetMaxFileBytes(std::uint64_t bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Writes the frames (all of the first one's size and depth) with the colour
// table (at most 256 entries, 8-bit frames) at 25 frames per second. False
// with a message when there is no frame, the frames differ in size, the movie
// would not fit an AVI file, or the file cannot be written; the target is then
// untouched.
bool WriteAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                   const std::vector<RGBQuad>& colors, std::string& message);
// The same movie, written and flushed under its temporary name beside path
// and not yet put in place (CAviWriter::Finish); nullptr with a message.
std::unique_ptr<ReplacingFileWriter> PrepareAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                                                     const std::vector<RGBQuad>& colors, std::string& message);

// The prompt for the movie's name when none is given ("" when cancelled).
extern GyHook<std::string()> g_hookPromptForAviFile;

// Writes the bitmaps (owned by the caller; their size and colour table from
// the first) as a movie; an empty name asks for one first (Cancel writes
// nothing). A failure is shown as a message. 1 when the movie was written.
int WriteFramesToAviFile(const std::string& name, int count, const CDIB* const* frames);
