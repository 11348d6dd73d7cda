#include "platform/AviFile.h"

#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cstring>

GyHook<std::string()> g_hookPromptForAviFile;

namespace {

constexpr char kAviStreamName[] = "Gyrolux Movie";  // with its NUL: 14 bytes

// Little-endian building of the header block.
class AviBytes {
public:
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

bool WriteAviMovie(const std::string& path, const std::vector<AviFrameView>& frames,
                   const std::vector<RGBQuad>& colors, std::string& message)
{
    message.clear();
    if (frames.empty()) {
        message = "ERROR: The movie has no frames; nothing was written.";
        return false;
    }
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0) {
        message = "ERROR: The movie's frames are empty; nothing was written.";
        return false;
    }
    for (const AviFrameView& f : frames)
        if (f.width != width || f.height != height || !f.pixels) {
            message = "ERROR: The movie's frames differ in size; nothing was written.";
            return false;
        }
    if (colors.size() > 256) {
        message = "ERROR: A movie frame has more than 256 colours; nothing was written.";
        return false;
    }
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 3u) & ~std::uint64_t(3);
    const std::uint64_t frameBytes = rowBytes * static_cast<std::uint64_t>(height);
    const std::uint64_t count = frames.size();
    const std::uint64_t formatBytes = 40 + 4 * colors.size();
    const std::uint64_t strlBytes = 4 + (8 + 56) + (8 + formatBytes) + (8 + sizeof kAviStreamName);
    const std::uint64_t hdrlBytes = 4 + (8 + 56) + (8 + strlBytes);
    const std::uint64_t moviBytes = 4 + count * (8 + frameBytes);
    const std::uint64_t idx1Bytes = 16 * count;
    const std::uint64_t riffBytes = 4 + (8 + hdrlBytes) + (8 + moviBytes) + (8 + idx1Bytes);
    if (riffBytes > 0xFFFFFFF0u) {
        message = "ERROR: The movie is too large for an AVI file; nothing was written.";
        return false;
    }
    const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };

    AviBytes h;
    h.Tag("RIFF");
    h.U32(u32(riffBytes));
    h.Tag("AVI ");
    h.Tag("LIST");
    h.U32(u32(hdrlBytes));
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    h.U32(40000);                   // microseconds per frame
    h.U32(u32(frameBytes * 25));    // maximum bytes per second
    h.U32(0);                       // padding granularity
    h.U32(0x10);                    // has an index
    h.U32(u32(count));              // total frames
    h.U32(0);                       // initial frames
    h.U32(1);                       // streams
    h.U32(u32(frameBytes));         // suggested buffer size
    h.U32(static_cast<std::uint32_t>(width));
    h.U32(static_cast<std::uint32_t>(height));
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
    h.U32(25);  // rate
    h.U32(0);   // start
    h.U32(u32(count));
    h.U32(u32(frameBytes));
    h.U32(0xFFFFFFFFu);  // quality: default
    h.U32(0);            // sample size
    h.U16(0);
    h.U16(0);
    h.U16(static_cast<std::uint16_t>(width > 0x7FFF ? 0x7FFF : width));
    h.U16(static_cast<std::uint16_t>(height > 0x7FFF ? 0x7FFF : height));
    h.Tag("strf");
    h.U32(u32(formatBytes));
    h.U32(40);
    h.U32(static_cast<std::uint32_t>(width));
    h.U32(static_cast<std::uint32_t>(height));  // bottom-up rows
    h.U16(1);
    h.U16(8);
    h.U32(0);  // uncompressed
    h.U32(u32(frameBytes));
    h.U32(0);
    h.U32(0);
    h.U32(static_cast<std::uint32_t>(colors.size()));
    h.U32(0);
    for (const RGBQuad& c : colors) {
        const std::uint8_t q[4] = {c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
        h.Raw(q, 4);
    }
    h.Tag("strn");
    h.U32(sizeof kAviStreamName);
    h.Raw(kAviStreamName, sizeof kAviStreamName);
    h.Tag("LIST");
    h.U32(u32(moviBytes));
    h.Tag("movi");

    ReplacingFileWriter out;
    if (!out.Open(path) || !out.Write(h.Bytes().data(), h.Bytes().size())) {
        message = "ERROR: Can not write the movie file \"" + path + "\".";
        return false;
    }
    std::vector<std::uint8_t> chunk(8 + frameBytes, 0);
    std::memcpy(chunk.data(), "00db", 4);
    for (int i = 0; i < 4; ++i)
        chunk[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((frameBytes >> (8 * i)) & 0xFFu);
    for (const AviFrameView& f : frames) {
        const std::size_t stride = f.stride ? f.stride : static_cast<std::size_t>(width);
        for (int y = 0; y < height; ++y) {
            // Rows bottom-up.
            std::uint8_t* row = chunk.data() + 8 + static_cast<std::size_t>(height - 1 - y) * rowBytes;
            std::memcpy(row, f.pixels + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
        }
        if (!out.Write(chunk.data(), chunk.size())) {
            message = "ERROR: Can not write the movie file \"" + path + "\".";
            return false;
        }
    }
    AviBytes index;
    index.Tag("idx1");
    index.U32(u32(idx1Bytes));
    std::uint64_t offset = 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        index.Tag("00db");
        index.U32(0);  // no key-frame flag
        index.U32(u32(offset));
        index.U32(u32(frameBytes));
        offset += 8 + frameBytes;
    }
    if (!out.Write(index.Bytes().data(), index.Bytes().size()) || !out.Commit()) {
        message = "ERROR: Can not write the movie file \"" + path + "\".";
        return false;
    }
    return true;
}

int WriteFramesToAviFile(const std::string& name, int count, const CDIB* const* frames)
{
    if (count <= 0 || !frames || !frames[0])
        return 0;
    std::string path = name;
    if (path.empty()) {
        path = g_hookPromptForAviFile();
        if (path.empty())
            return 0;
    }
    const CDIB& first = *frames[0];
    std::vector<RGBQuad> colors;
    if (const BitmapInfo* info = first.GetBitmapInfo()) {
        const int n = std::min(256, std::max(0, first.GetNumColors()));
        colors.assign(info->bmiColors, info->bmiColors + n);
    }
    // CDIB rows run bottom-up in memory; each frame is gathered top-down.
    std::vector<std::vector<std::uint8_t>> topDown(static_cast<std::size_t>(count));
    std::vector<AviFrameView> views(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CDIB* f = frames[i];
        if (!f || !f->GetPixelAddress(0, 0)) {
            GyMessageBox("ERROR: A movie frame is not an 8-bit image; nothing was written.", MB_OK | MB_ICONERROR);
            return 0;
        }
        AviFrameView& v = views[static_cast<std::size_t>(i)];
        std::vector<std::uint8_t>& pixels = topDown[static_cast<std::size_t>(i)];
        v.width = f->GetWidth();
        v.height = f->GetHeight();
        pixels.resize(static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height));
        for (int y = 0; y < v.height; ++y)
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(v.width),
                        f->GetPixelAddress(0, y), static_cast<std::size_t>(v.width));
        v.pixels = pixels.data();
    }
    std::string message;
    if (!WriteAviMovie(path, views, colors, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return 0;
    }
    return 1;
}
