/*
 * Turns the bytes of a RIFF AVI file into colours and top-down 8-bit frames. ParseAviMovie checks
 * the file header, then AviReadChunks and AviReadList call each other down the nested lists, both
 * filling one AviReadState and one AviMovie. The strf chunk has to come before the frames, since
 * their row length and height come from it; frames met earlier are skipped. Every failure leaves a
 * message, and ParseAviMovie takes a non-empty message as the sign to empty the movie.
 */
#include "platform/AviReader.h"

#include "platform/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

// What the first accepted strf says, needed to cut the later frame chunks into rows.
struct AviReadState {
    bool haveFormat = false;
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    // Length of a stored row with its padding; the frames in AviMovie hold only width bytes a row.
    std::uint64_t rowBytes = 0;
};

bool AviTagIs(const char* tag, const char* want)
{
    return std::memcmp(tag, want, 4) == 0;
}

// The stream format: a bitmap header of 8 bits per pixel, uncompressed, and its colours.
bool AviReadFormat(ByteReader r, AviReadState& s, AviMovie& movie, std::string& message)
{
    std::uint32_t headerSize = 0, used = 0, compression = 0, imageSize = 0;
    std::int32_t width = 0, height = 0, xppm = 0, yppm = 0;
    std::uint16_t planes = 0, bits = 0;
    std::uint32_t important = 0;
    // These fields are 40 bytes together. The header may be longer but must fit in the chunk.
    if (!r.U32(headerSize) || !r.I32(width) || !r.I32(height) || !r.U16(planes) || !r.U16(bits) ||
        !r.U32(compression) || !r.U32(imageSize) || !r.I32(xppm) || !r.I32(yppm) || !r.U32(used) ||
        !r.U32(important) || headerSize < 40 || headerSize > r.Size()) {
        message = "The movie's frame format is truncated.";
        return false;
    }
    if (bits != 8 || compression != 0) {
        message = "The movie's frames are not uncompressed 8-bit images.";
        return false;
    }
    // A negative height means rows stored from the top. Its lower bound also keeps the negation
    // below free of overflow.
    if (width <= 0 || width > 16384 || height == 0 || height < -16384 || height > 16384) {
        message = "The movie's frame size is out of range.";
        return false;
    }
    // Zero stands for the full table of an 8-bit image.
    if (used == 0)
        used = 256;
    if (used > 256) {
        message = "The movie's colour table has more than 256 colours.";
        return false;
    }
    // The colours start after the whole header, so the extra bytes of one longer than 40 are
    // passed over.
    if (!r.Seek(headerSize)) {
        message = "The movie's frame format is truncated.";
        return false;
    }
    movie.colors.clear();
    for (std::uint32_t i = 0; i < used; ++i) {
        RGBQuad q;
        if (!r.U8(q.rgbBlue) || !r.U8(q.rgbGreen) || !r.U8(q.rgbRed) || !r.U8(q.rgbReserved)) {
            // A short table: the colours that are there.
            break;
        }
        movie.colors.push_back(q);
    }
    s.haveFormat = true;
    s.width = width;
    s.bottomUp = height > 0;
    s.height = height > 0 ? height : -height;
    // Rounded up to a multiple of 4: width 5 gives 8, width 8 stays 8.
    s.rowBytes = (static_cast<std::uint64_t>(width) + 3u) & ~std::uint64_t(3);
    return true;
}

bool AviReadList(ByteReader r, AviReadState& s, AviMovie& movie, std::string& message, int depth);

// The chunks of a block: LISTs are walked into, "avih", "strf" and the frames read.
bool AviReadChunks(ByteReader r, AviReadState& s, AviMovie& movie, std::string& message, int depth)
{
    while (r.Remaining() >= 8) {
        char tag[4];
        std::uint32_t size = 0;
        if (!r.Bytes(tag, 4) || !r.U32(size))
            break;
        // Checked first, so that Take below does not fail and body covers size bytes.
        if (size > r.Remaining()) {
            message = "A chunk of the movie reaches beyond the end of the file.";
            return false;
        }
        const unsigned char* body = r.Take(size);
        ByteReader inner(body, size);
        if (AviTagIs(tag, "LIST")) {
            if (!AviReadList(inner, s, movie, message, depth + 1))
                return false;
        } else if (AviTagIs(tag, "avih")) {
            std::uint32_t us = 0;
            // An interval outside 1 millisecond to 10 seconds is ignored and the movie keeps the
            // value it had.
            if (inner.U32(us) && us >= 1000 && us <= 10000000)
                movie.microsecondsPerFrame = static_cast<int>(us);
        } else if (AviTagIs(tag, "strf") && !s.haveFormat) {
            if (!AviReadFormat(inner, s, movie, message))
                return false;
        } else if ((AviTagIs(tag, "00db") || AviTagIs(tag, "00dc")) && s.haveFormat) {
            const std::uint64_t frameBytes = s.rowBytes * static_cast<std::uint64_t>(s.height);
            // A longer chunk is accepted; what follows the last row is not read.
            if (size < frameBytes) {
                message = "A frame of the movie is shorter than its size says.";
                return false;
            }
            const std::uint64_t pixels = static_cast<std::uint64_t>(s.width) * static_cast<std::uint64_t>(s.height);
            // Counts the new frame in before its memory is taken: of 1024 x 1024 frames, 1024 pass
            // and the next is refused.
            if ((movie.frames.size() + 1) * pixels > kAviMaxPixels) {
                message = "The movie is too large to be shown.";
                return false;
            }
            std::vector<std::uint8_t> frame(static_cast<std::size_t>(pixels));
            for (int y = 0; y < s.height; ++y) {
                // In a bottom-up frame of 3 rows, row 0 comes from stored row 2.
                const int from = s.bottomUp ? s.height - 1 - y : y;
                std::memcpy(frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width),
                            body + static_cast<std::size_t>(from) * s.rowBytes, static_cast<std::size_t>(s.width));
            }
            movie.frames.push_back(std::move(frame));
        }
        if (size % 2 == 1 && r.Remaining() > 0)
            r.Skip(1);  // chunks are padded to even sizes
    }
    return true;
}

bool AviReadList(ByteReader r, AviReadState& s, AviMovie& movie, std::string& message, int depth)
{
    char kind[4];
    // The file's own chunks are depth 0, so LISTs nest 8 deep before one is passed over, which
    // bounds the recursion.
    if (depth > 8 || !r.Bytes(kind, 4))
        return true;  // an empty or too deep list holds nothing the player needs
    const std::size_t rest = r.Remaining();
    if (rest == 0)
        return true;
    return AviReadChunks(ByteReader(r.Take(rest), rest), s, movie, message, depth);
}

}  // namespace

bool ParseAviMovie(const std::string& bytes, AviMovie& movie, std::string& message)
{
    movie = AviMovie{};
    message.clear();
    ByteReader r(bytes);
    char riff[4], avi[4];
    // Counts the bytes after itself, the "AVI " tag included, which is why 4 come off below.
    std::uint32_t size = 0;
    if (!r.Bytes(riff, 4) || !r.U32(size) || !r.Bytes(avi, 4) || !AviTagIs(riff, "RIFF") || !AviTagIs(avi, "AVI ")) {
        message = "The file is not an AVI movie.";
        return false;
    }
    // A RIFF size beyond the file: read what is there.
    const std::uint64_t body = size >= 4 ? std::min<std::uint64_t>(size - 4, r.Remaining()) : 0;
    AviReadState state;
    const bool ok = AviReadChunks(ByteReader(r.Take(body), body), state, movie, message, 0);
    if (ok && !state.haveFormat)
        message = "The movie has no frame format.";
    else if (ok && movie.frames.empty())
        message = "The movie has no frames.";
    if (!message.empty()) {
        movie = AviMovie{};
        return false;
    }
    movie.width = state.width;
    movie.height = state.height;
    return true;
}

bool ReadAviMovie(const std::string& path, AviMovie& movie, std::string& message)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, 1ull << 31, error)) {
        movie = AviMovie{};
        message = "Can not read the movie \"" + path + "\": " + error;
        return false;
    }
    if (!ParseAviMovie(bytes, movie, message)) {
        message = "The movie \"" + path + "\" can not be shown: " + message;
        return false;
    }
    return true;
}
