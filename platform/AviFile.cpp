/*
 * Writes an uncompressed AVI movie through a ReplacingFileWriter, frame by frame or from a
 * complete list. Open writes the header with zeros where sizes and counts are not yet known, each
 * added frame appends a chunk and records its offset, and Finish appends the index, fills in the
 * zeros and hands over the writer, which still needs a Commit. Close and WriteAviMovie do that
 * commit themselves. After a failed write the writer and its offsets are dropped, and a new movie
 * has to start with Open.
 */
#include "platform/AviFile.h"

#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cstring>

// Asked for a path when WriteFramesToAviFile gets an empty name; an empty answer ends that call
// quietly with 0.
GyHook<std::string()> g_hookPromptForAviFile;

namespace {

// The even length matters: RIFF chunks start on even offsets, and no padding byte is written after
// this one.
constexpr char kAviStreamName[] = "Gyrolux Movie";  // with its NUL: 14 bytes

// Little-endian building of the header block.
class AviBytes {
public:
    // The parameter type admits only arrays of four characters plus the NUL, so a literal of
    // another length does not compile.
    void Tag(const char (&t)[5]) { m_bytes.append(t, 4); }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    }
    void U16(std::uint16_t v)
    {
        m_bytes.push_back(static_cast<char>(v & 0xFFu));
        m_bytes.push_back(static_cast<char>((v >> 8) & 0xFFu));
    }
    void Raw(const void* p, std::size_t n) { m_bytes.append(static_cast<const char*>(p), n); }
    const std::string& Bytes() const { return m_bytes; }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace

std::uint64_t AviRowBytes(int width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    // Rounds a row up to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) /
    // 8 = 18, and clearing the low two bits gives 16 for the 15 bytes used. The casts come before
    // the product so that it is formed in 64 bits.
    return (static_cast<std::uint64_t>(bitCount) * static_cast<std::uint64_t>(width) + 31) / 8 & ~std::uint64_t(3);
}

namespace {

// The message of a movie file that could not be written, with the reason the
// system gave (a full disk, the file-size limit of the process).
std::string AviWriteFailedMessage(const std::string& path, const ReplacingFileWriter& out)
{
    return "ERROR: Can not write the movie file \"" + path + "\"" + out.Because() + ".";
}

// The message of a movie larger than an AVI file may be.
std::string AviTooLargeMessage(std::uint64_t frames, int width, int height, std::uint64_t bytes)
{
    return "ERROR: The movie is too large for an AVI file: " + std::to_string(frames) + " frame" +
           (frames == 1 ? "" : "s") + " of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels take " + std::to_string(bytes) + " bytes, and an AVI file holds at most " +
           std::to_string(kAviMaxFileBytes) + " bytes; nothing was written.";
}

}  // namespace

struct CAviWriter::Impl {
    // Kept filled between movies too: the places that drop this writer or move it away put a new
    // one in.
    std::unique_ptr<ReplacingFileWriter> out = std::make_unique<ReplacingFileWriter>();
    AviStreamFormat format;
    std::string path;
    std::uint64_t rowBytes = 0;
    std::uint64_t frameBytes = 0;
    // This and the next three are file positions noted while the header is built; they hold
    // because the header starts at byte 0.
    std::uint64_t avihFramesAt = 0;   // avih: total frames
    std::uint64_t strhLengthAt = 0;   // strh: length
    std::uint64_t moviSizeAt = 0;     // LIST 'movi': size
    std::uint64_t moviTagAt = 0;      // 'movi'
    // Its length is also the frame count, so clearing it sets FrameCount back to 0.
    std::vector<std::uint32_t> offsets;  // of each frame chunk from the 'movi' tag
    std::vector<std::uint8_t> scratch;
    bool open = false;
    // Set when a frame is refused for size and cleared only by Open, so it can still be read after
    // Close.
    bool sizeLimit = false;
    std::uint64_t maxBytes = kAviMaxFileBytes;

    bool Fail(std::string& message)
    {
        // The message must be built before the writer is replaced, since the system's reason is
        // read from the failed writer.
        message = AviWriteFailedMessage(path, *out);
        out = std::make_unique<ReplacingFileWriter>();  // the temporary file goes
        open = false;
        offsets.clear();
        return false;
    }
};

CAviWriter::CAviWriter() : m(std::make_unique<Impl>()) {}
CAviWriter::~CAviWriter() = default;

bool CAviWriter::IsOpen() const { return m->open; }
int CAviWriter::FrameCount() const { return static_cast<int>(m->offsets.size()); }
const std::string& CAviWriter::Path() const { return m->path; }
const AviStreamFormat& CAviWriter::Format() const { return m->format; }
bool CAviWriter::ReachedSizeLimit() const { return m->sizeLimit; }
// A caller can lower the limit but not lift it above kAviMaxFileBytes. Open does not reset it, so
// it holds for later movies as well.
void CAviWriter::SetMaxFileBytes(std::uint64_t bytes) { m->maxBytes = std::min(bytes, kAviMaxFileBytes); }

// Drops the writer without a commit. Path, format and the size-limit flag keep their values.
void CAviWriter::Abort()
{
    m->out = std::make_unique<ReplacingFileWriter>();
    m->open = false;
    m->offsets.clear();
}

bool CAviWriter::Open(const std::string& path, const AviStreamFormat& f, std::string& message)
{
    // Done before the checks, so a movie still open is abandoned even when the new format is
    // refused.
    Abort();
    message.clear();
    m->sizeLimit = false;
    m->path = path;
    // The sides are also stored as 16-bit numbers in the stream header's rectangle.
    if (f.width <= 0 || f.height <= 0 || f.width > 0x7FFF || f.height > 0x7FFF) {
        message = "ERROR: The movie's frames are empty or larger than an AVI file describes (32767 pixels a side); "
                  "nothing was written.";
        return false;
    }
    if (f.bitCount != 8 && f.bitCount != 24) {
        message = "ERROR: A movie frame is neither an 8-bit nor a 24-bit image; nothing was written.";
        return false;
    }
    if (f.colors.size() > 256) {
        message = "ERROR: A movie frame has more than 256 colours; nothing was written.";
        return false;
    }
    if (f.rate <= 0 || f.rate > 1000) {
        message = "ERROR: The movie's frame rate is not usable; nothing was written.";
        return false;
    }
    m->format = f;
    // A 24-bit image needs no palette; colours left here would be counted in formatBytes and
    // written to the file.
    if (f.bitCount == 24)
        m->format.colors.clear();
    m->rowBytes = AviRowBytes(f.width, f.bitCount);
    m->frameBytes = m->rowBytes * static_cast<std::uint64_t>(f.height);
    const std::vector<RGBQuad>& colors = m->format.colors;
    // Sizes stand ahead of their content, so they are worked out first and must change with any
    // field added to the header below. A list counts its 4-byte type, and a chunk counts 8 bytes
    // of tag and size plus its data. Without colours: formatBytes 40, strlBytes 4 + 64 + 48 + 22 =
    // 138, hdrlBytes 4 + 64 + 146 = 214.
    const std::uint64_t formatBytes = 40 + 4 * colors.size();
    const std::uint64_t strlBytes = 4 + (8 + 56) + (8 + formatBytes) + (8 + sizeof kAviStreamName);
    const std::uint64_t hdrlBytes = 4 + (8 + 56) + (8 + strlBytes);
    // The size of a file with one frame and its index entry, so a format that cannot hold even
    // that is refused before the file is opened. For 640 x 480 at 24 bits: 12 + 8 + 214 + 12 + 8 +
    // 921600 + 8 + 16 = 921878.
    if (const std::uint64_t bytes = 12 + 8 + hdrlBytes + 12 + 8 + m->frameBytes + 8 + 16; bytes > m->maxBytes) {
        message = AviTooLargeMessage(1, f.width, f.height, bytes);
        return false;
    }
    const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };

    AviBytes h;
    h.Tag("RIFF");
    h.U32(0);  // put in by Close
    h.Tag("AVI ");
    h.Tag("LIST");
    h.U32(u32(hdrlBytes));
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    // Whole microseconds only: 30 frames a second give 33333. The exact rate is kept in the stream
    // header as rate over scale.
    h.U32(u32(1000000 / static_cast<std::uint64_t>(f.rate)));  // microseconds per frame
    h.U32(u32(m->frameBytes * static_cast<std::uint64_t>(f.rate)));  // maximum bytes per second
    h.U32(0);                       // padding granularity
    h.U32(0x10);                    // has an index
    m->avihFramesAt = h.Bytes().size();
    h.U32(0);                       // total frames
    h.U32(0);                       // initial frames
    h.U32(1);                       // streams
    h.U32(u32(m->frameBytes + 8));  // suggested buffer size
    h.U32(static_cast<std::uint32_t>(f.width));
    h.U32(static_cast<std::uint32_t>(f.height));
    for (int i = 0; i < 4; ++i)
        h.U32(0);
    h.Tag("LIST");
    h.U32(u32(strlBytes));
    h.Tag("strl");
    h.Tag("strh");
    h.U32(56);
    h.Tag("vids");
    h.Tag("MSVC");
    h.U32(0);   // flags
    h.U16(0);   // priority
    h.U16(0);   // language
    h.U32(0);   // initial frames
    h.U32(1);   // scale
    h.U32(static_cast<std::uint32_t>(f.rate));
    h.U32(0);   // start
    m->strhLengthAt = h.Bytes().size();
    h.U32(0);   // length
    h.U32(u32(m->frameBytes + 8));
    h.U32(0xFFFFFFFFu);  // quality: default
    h.U32(0);            // sample size
    h.U16(static_cast<std::uint16_t>(f.rectLeft));
    h.U16(static_cast<std::uint16_t>(f.rectTop));
    h.U16(static_cast<std::uint16_t>(f.width));
    h.U16(static_cast<std::uint16_t>(f.height));
    h.Tag("strf");
    h.U32(u32(formatBytes));
    h.U32(40);
    h.U32(static_cast<std::uint32_t>(f.width));
    h.U32(static_cast<std::uint32_t>(f.height));  // bottom-up rows
    h.U16(1);
    h.U16(static_cast<std::uint16_t>(f.bitCount));
    h.U32(0);  // uncompressed
    h.U32(u32(m->frameBytes));
    h.U32(static_cast<std::uint32_t>(f.xPelsPerMeter));
    h.U32(static_cast<std::uint32_t>(f.yPelsPerMeter));
    h.U32(static_cast<std::uint32_t>(colors.size()));
    h.U32(0);
    for (const RGBQuad& c : colors) {
        // The file wants blue, green, red and a zero byte; spelling them out keeps this
        // independent of how RGBQuad is laid out.
        const std::uint8_t q[4] = {c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
        h.Raw(q, 4);
    }
    h.Tag("strn");
    h.U32(sizeof kAviStreamName);
    h.Raw(kAviStreamName, sizeof kAviStreamName);
    h.Tag("LIST");
    m->moviSizeAt = h.Bytes().size();
    h.U32(0);  // put in by Close
    m->moviTagAt = h.Bytes().size();
    h.Tag("movi");

    // The movie counts as open only once the header is written. m->path is already set here
    // because the failure message quotes it.
    if (!m->out->Open(path) || !m->out->Write(h.Bytes().data(), h.Bytes().size()))
        return m->Fail(message);
    m->offsets.clear();
    m->open = true;
    return true;
}

// Expects frameBytes bytes already in the stream's layout: bottom row first, each row padded to
// rowBytes. The pointer is tested for null, but the length is the caller's duty.
bool CAviWriter::AddFrameRows(const std::uint8_t* rows, std::string& message)
{
    message.clear();
    if (!m->open || !rows) {
        message = "ERROR: No movie file is open for the frame.";
        return false;
    }
    // The frame, its index entry and the index's own head must stay within the limit.
    const std::uint64_t after = m->out->Size() + 8 + m->frameBytes + 8 + 16 * (m->offsets.size() + 1);
    // A refusal here leaves the movie open and its frames intact, so Close can still finish it;
    // the room reserved for the index makes that possible.
    if (after > m->maxBytes) {
        m->sizeLimit = true;
        message = "The movie has reached the largest size of an AVI file; recording stops with " +
                  std::to_string(m->offsets.size()) + " frames.";
        return false;
    }
    std::uint8_t head[8] = {'0', '0', 'd', 'b', 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        head[4 + i] = static_cast<std::uint8_t>((m->frameBytes >> (8 * i)) & 0xFFu);
    // Must be read before the write, which moves the end of the file past this chunk.
    const std::uint64_t at = m->out->Size();
    const void* buffers[2] = {head, rows};
    const std::size_t sizes[2] = {8, static_cast<std::size_t>(m->frameBytes)};
    if (!m->out->WriteGather(buffers, sizes, 2))
        return m->Fail(message);
    // Recorded only after the write succeeded, so the index lists no missing frame. The first
    // frame gets 4, just behind the 4-byte 'movi' tag.
    m->offsets.push_back(static_cast<std::uint32_t>(at - m->moviTagAt));
    return true;
}

bool CAviWriter::AddFrame(const AviFrameView& f, std::string& message)
{
    message.clear();
    if (!m->open) {
        message = "ERROR: No movie file is open for the frame.";
        return false;
    }
    // The copy below relies on this match: the buffer is sized from the movie's format, while the
    // row lengths come from the frame.
    if (f.width != m->format.width || f.height != m->format.height || f.bitCount != m->format.bitCount ||
        !f.pixels) {
        message = "ERROR: The movie's frames differ in size; nothing was written.";
        return false;
    }
    const std::size_t used = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.bitCount / 8);
    // A stride of 0 stands for rows packed without gaps.
    const std::size_t stride = f.stride ? f.stride : used;
    const std::size_t rowBytes = static_cast<std::size_t>(m->rowBytes);
    // Rows already in the stream's order and padding are written straight from the caller's
    // memory.
    if (f.bottomUp && stride == rowBytes)
        return AddFrameRows(f.pixels, message);
    // Zeroed for each frame so that the padding has a defined value: a 5-pixel row of 24 bits
    // fills 15 bytes and the 16th stays 0.
    m->scratch.assign(static_cast<std::size_t>(m->frameBytes), 0);
    const int height = f.height;
    for (int y = 0; y < height; ++y) {
        // Stored rows run bottom-up.
        const int stored = f.bottomUp ? y : height - 1 - y;
        std::memcpy(m->scratch.data() + static_cast<std::size_t>(stored) * rowBytes,
                    f.pixels + static_cast<std::size_t>(y) * stride, used);
    }
    return AddFrameRows(m->scratch.data(), message);
}

bool CAviWriter::Close(std::string& message)
{
    std::unique_ptr<ReplacingFileWriter> written = Finish(message);
    // A null writer means Finish failed and has already set the message. A failed commit comes
    // after Finish has closed the movie, so it cannot be retried through this object.
    if (written && !written->Commit()) {
        message = AviWriteFailedMessage(m->path, *written);
        return false;
    }
    return written != nullptr;
}

std::unique_ptr<ReplacingFileWriter> CAviWriter::Finish(std::string& message)
{
    message.clear();
    if (!m->open) {
        message = "ERROR: No movie file is open.";
        return nullptr;
    }
    const std::size_t count = m->offsets.size();
    AviBytes index;
    index.Tag("idx1");
    index.U32(static_cast<std::uint32_t>(16 * count));
    for (std::uint32_t offset : m->offsets) {
        index.Tag("00db");
        index.U32(0);  // no key-frame flag
        index.U32(offset);
        index.U32(static_cast<std::uint32_t>(m->frameBytes));
    }
    // Read before the index is written, because it marks the end of the 'movi' list, which does
    // not include the index.
    const std::uint64_t idxAt = m->out->Size();
    if (!m->out->Write(index.Bytes().data(), index.Bytes().size())) {
        m->Fail(message);
        return nullptr;
    }
    const std::uint64_t total = m->out->Size();
    const auto patch = [this](std::uint64_t at, std::uint64_t value) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFu);
        return m->out->WriteAt(at, b, 4);
    };
    // A RIFF size leaves out its own tag and size field: 8 bytes less for the whole file, and for
    // 'movi' a count that starts right after the field at moviSizeAt. Sync comes last so that it
    // covers these late changes too.
    if (!patch(4, total - 8) || !patch(m->avihFramesAt, count) || !patch(m->strhLengthAt, count) ||
        !patch(m->moviSizeAt, idxAt - (m->moviSizeAt + 4)) || !m->out->Sync()) {
        m->Fail(message);
        return nullptr;
    }
    m->open = false;
    m->offsets.clear();
    // The caller receives the writer uncommitted and decides when to commit; the new one lets this
    // object open another movie.
    std::unique_ptr<ReplacingFileWriter> written = std::move(m->out);
    m->out = std::make_unique<ReplacingFileWriter>();
    return written;
}

bool WriteAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                   const std::vector<RGBQuad>& colors, std::string& message)
{
    std::unique_ptr<ReplacingFileWriter> written = PrepareAviMovie(path, frames, colors, message);
    if (written && !written->Commit()) {
        message = AviWriteFailedMessage(path, *written);
        return false;
    }
    return written != nullptr;
}

std::unique_ptr<ReplacingFileWriter> PrepareAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                                                     const std::vector<RGBQuad>& colors, std::string& message)
{
    message.clear();
    if (frames.empty()) {
        message = "ERROR: The movie has no frames; nothing was written.";
        return nullptr;
    }
    const AviFrameView& first = frames[0];
    if (first.width <= 0 || first.height <= 0) {
        message = "ERROR: The movie's frames are empty; nothing was written.";
        return nullptr;
    }
    // All frames are compared with the first before the file is opened, so a bad one late in the
    // list costs no writing.
    for (const AviFrameView& f : frames)
        if (f.width != first.width || f.height != first.height || f.bitCount != first.bitCount || !f.pixels) {
            message = "ERROR: The movie's frames differ in size; nothing was written.";
            return nullptr;
        }
    AviStreamFormat format;
    format.width = first.width;
    format.height = first.height;
    format.bitCount = first.bitCount;
    format.colors = colors;
    const std::uint64_t frameBytes = AviRowBytes(first.width, first.bitCount) * static_cast<std::uint64_t>(first.height);
    // A bound on the high side: each frame adds 8 bytes of chunk head and 16 of index entry, and
    // 2048 covers the rest, which comes to 1278 bytes with 256 colours. Testing the total here
    // avoids writing most of a movie before the limit is met.
    if (const std::uint64_t bytes = 2048 + frames.size() * (frameBytes + 24); bytes > kAviMaxFileBytes) {
        message = AviTooLargeMessage(frames.size(), first.width, first.height, bytes);
        return nullptr;
    }
    CAviWriter writer;
    if (!writer.Open(path, format, message))
        return nullptr;
    for (const AviFrameView& f : frames)
        if (!writer.AddFrame(f, message)) {
            // A frame refused for its size leaves the writer open, so the partial movie is dropped
            // explicitly.
            writer.Abort();
            return nullptr;
        }
    return writer.Finish(message);
}

int WriteFramesToAviFile(const std::string& name, int count, const CDIB* const* frames)
{
    // Returns 0 without a message, as does an empty answer to the prompt; failures after that are
    // shown in a message box.
    if (count <= 0 || !frames || !frames[0])
        return 0;
    std::string path = name;
    if (path.empty()) {
        path = g_hookPromptForAviFile();
        if (path.empty())
            return 0;
    }
    const CDIB& first = *frames[0];
    AviStreamFormat format;
    format.width = first.GetWidth();
    format.height = first.GetHeight();
    if (const BitmapInfo* info = first.GetBitmapInfo()) {
        // Kept within 0 to 256, the largest palette Open accepts.
        const int n = std::min(256, std::max(0, first.GetNumColors()));
        format.colors.assign(info->bmiColors, info->bmiColors + n);
    }
    // CDIB rows run bottom-up in memory, padded to 4 bytes as the stream keeps them.
    std::vector<AviFrameView> views(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CDIB* f = frames[i];
        if (!f || !f->GetPixelAddress(0, 0)) {
            GyMessageBox("ERROR: A movie frame is not an 8-bit image; nothing was written.", MB_OK | MB_ICONERROR);
            return 0;
        }
        AviFrameView& v = views[static_cast<std::size_t>(i)];
        v.width = f->GetWidth();
        v.height = f->GetHeight();
        // The view borrows the image's own memory, so the images must stay alive and unchanged
        // until WriteAviMovie returns.
        v.pixels = f->GetBits();
        v.stride = f->GetStride();
        v.bottomUp = true;
    }
    std::string message;
    if (!WriteAviMovie(path, views, format.colors, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}
