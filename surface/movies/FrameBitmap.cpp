/*
 * Turns OpenGL read-backs into 24-bit bitmap frames, describes them to the AVI writer and holds
 * the frames added for later use in one program-wide store. Pixels, stride and header must agree,
 * so the row size comes from FrameRowBytes throughout. RecordSurfaceFrame adds one frame to a
 * movie and, when it cannot go on, ends the movie so that frames already recorded are kept where
 * possible.
 */
#include "surface/movies/FrameBitmap.h"

#include "platform/DIB.h"

#include <algorithm>
#include <utility>

// Rounds three bytes per pixel up to a multiple of 4, as bitmap rows require: width 5 gives 15 + 3
// = 18, masked to 16, so one padding byte. A width of 0 or less gives 0.
std::size_t FrameRowBytes(int width)
{
    return width > 0 ? (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3) : 0;
}

// The rows must come in already padded to FrameRowBytes, bottom row first; only the bytes within
// each row are changed.
FrameBitmap FrameBitmapFromGlRows(int width, int height, std::vector<std::uint8_t> rgbRows)
{
    // The header of a 24-bit snapshot of that size; the rows are the read-back's own.
    FrameBitmap f = gy::MakePlotSnapshot(width, height, nullptr, 0);
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    const std::size_t rowBytes = FrameRowBytes(width);
    // Makes the buffer exactly as large as the loop expects; rows missing from a short read-back
    // become black.
    rgbRows.resize(rowBytes * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = rgbRows.data() + y * rowBytes;
        // OpenGL delivers red first, while a 24-bit bitmap stores blue first, so the outer bytes
        // of each pixel change places.
        for (std::size_t x = 0; x < w; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
        std::fill(row + 3 * w, row + rowBytes, std::uint8_t{0});
    }
    f.pixels = std::move(rgbRows);
    return f;
}

int WriteBitmapFile(const std::string& path, const FrameBitmap& frame)
{
    return gy::WritePlotSnapshot(path, frame);
}

// The view only points to the frame's pixels, so the frame must stay alive and unchanged while the
// view is used.
AviFrameView AviFrameViewOf(const FrameBitmap& frame)
{
    AviFrameView v;
    v.width = frame.header.biWidth;
    v.height = frame.header.biHeight;
    v.pixels = frame.pixels.data();
    v.stride = FrameRowBytes(frame.header.biWidth);
    v.bitCount = 24;
    v.bottomUp = true;
    return v;
}

AviStreamFormat AviFormatOf(const FrameBitmap& frame, int rate, int rectOrigin)
{
    AviStreamFormat f;
    f.width = frame.header.biWidth;
    f.height = frame.header.biHeight;
    f.bitCount = 24;
    f.rate = rate;
    f.rectLeft = f.rectTop = rectOrigin;
    f.xPelsPerMeter = frame.header.biXPelsPerMeter;
    f.yPelsPerMeter = frame.header.biYPelsPerMeter;
    return f;
}

AddedFrames& ProgramAddedFrames()
{
    static AddedFrames frames;
    return frames;
}

// Stores a copy of its own, so the caller may change or free the picture. If copying fails,
// nothing is added.
void AddViewFrame(const CDIB& picture)
{
    auto copy = std::make_unique<CDIB>();
    if (copy->CopyFrom(picture))
        ProgramAddedFrames().viewFrames.push_back(std::move(copy));
}

// When the list is full the frame is discarded and the frames already held stay.
bool AddSurfaceFrame(FrameBitmap frame)
{
    std::vector<FrameBitmap>& list = ProgramAddedFrames().surfaceFrames;
    if (static_cast<int>(list.size()) >= kMaxAddedSurfaceFrames)
        return false;
    list.push_back(std::move(frame));
    return true;
}

void ReleaseAddedFrames()
{
    ProgramAddedFrames().viewFrames.clear();
    ProgramAddedFrames().surfaceFrames.clear();
}

const char* const kReadBackFailedText = "Unable to get OpenGL bitmap from screen!";

// After a false result the recording is over: the caller must not add further frames to this
// writer.
bool RecordSurfaceFrame(CAviWriter& writer, const FrameBitmap* frame, std::string& message)
{
    message.clear();
    const int recorded = writer.FrameCount();
    // Closes the movie with the frames so far (none: nothing is kept).
    const auto keep = [&](const std::string& why) {
        std::string closeMessage;
        if (recorded == 0) {
            writer.Abort();
            message = why + " No frame was recorded; the movie file was not written.";
        } else if (!writer.Close(closeMessage)) {
            message = closeMessage;
        } else {
            message = why + " The movie holds the " + std::to_string(recorded) + " frames recorded before.";
        }
    };
    if (!frame) {
        keep(std::string(kReadBackFailedText) + " Recording stopped at frame " + std::to_string(recorded + 1) + ".");
        return false;
    }
    // The movie's format is fixed for all its frames, so a frame of another size cannot be added.
    if (frame->header.biWidth != writer.Format().width || frame->header.biHeight != writer.Format().height) {
        keep("The surface window changed its size: recording stops.");
        return false;
    }
    if (writer.AddFrame(AviFrameViewOf(*frame), message))
        return true;
    // At the size limit the file is still open and is closed here to keep its frames. The message
    // from AddFrame stays unless closing fails as well.
    if (writer.ReachedSizeLimit()) {
        std::string closeMessage;
        if (!writer.Close(closeMessage))
            message = closeMessage;
    }
    // A failed write has discarded the file already.
    return false;
}
