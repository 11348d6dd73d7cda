#include "surface/meshes/SrfFile.h"

#include "document/formats/LargeBuffer.h"
#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "platform/StepLimits.h"
#include "platform/TextTokens.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const kSrfCannotOpenMessage = "Can not open file !";
const char* const kSrfCannotCreateMessage = "Can not open .srf file !";

namespace {

constexpr std::uint64_t kSrfHeaderBytes = 28;
constexpr int kSrfMaxNeighbours = 12;

// ---- where the binary bytes come from ------------------------------------------

class SrfSource {
public:
    virtual ~SrfSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly count bytes at offset (within Size(), checked by the caller).
    virtual bool ReadAt(void* out, std::uint64_t count, std::uint64_t offset) = 0;
};

class SrfMemorySource : public SrfSource {
public:
    explicit SrfMemorySource(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(void* out, std::uint64_t count, std::uint64_t offset) override
    {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset)
            return false;
        if (count > 0)
            std::memcpy(out, m_bytes.data() + offset, static_cast<std::size_t>(count));
        return true;
    }

private:
    std::string_view m_bytes;
};

class SrfFileSource : public SrfSource {
public:
    SrfFileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    bool ReadAt(void* out, std::uint64_t count, std::uint64_t offset) override
    {
        return count == 0 || ReadFullyAt(m_fd, out, count, offset);
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

// 4-byte values as the file holds them (little-endian) and as the machine does.
template <class T>
void SrfFromLittleEndian(T* values, std::size_t count)
{
    static_assert(sizeof(T) == 4);
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t u;
            std::memcpy(&u, &values[i], 4);
            u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
            std::memcpy(&values[i], &u, 4);
        }
    } else {
        (void)values;
        (void)count;
    }
}

// An array of count elements, on huge pages where it is large (its first
// touch costs more than the copy from the file otherwise).
template <class T>
void SrfSized(std::vector<T>& a, std::size_t count)
{
    a.clear();
    a.reserve(count);
    AdviseLargePages(a.data(), count * sizeof(T));
    a.resize(count);
}

std::string SrfNumber(std::uint64_t v)
{
    return std::to_string(v);
}

// ---- the binary layout -------------------------------------------------------------

class SrfBinaryReader {
public:
    SrfBinaryReader(SrfSource& source, const std::string& path) : m_src(source), m_path(path) {}

    bool Read(SurfaceMesh& mesh, SrfFileInfo& info, std::string& message);

private:
    bool Refuse(const std::string& why)
    {
        m_message = "ERROR: Can not read the surface mesh > " + m_path + " <: the file " + why + ".";
        return false;
    }
    template <class T>
    bool Array(std::vector<T>& out, std::size_t count, const char* field)
    {
        SrfSized(out, count);
        const std::uint64_t bytes = std::uint64_t(count) * sizeof(T);
        if (!m_src.ReadAt(out.data(), bytes, m_pos))
            return Refuse(std::string("can not be read at its ") + field);
        SrfFromLittleEndian(out.data(), count);
        m_pos += bytes;
        return true;
    }
    bool Words(void* out, std::size_t count, const char* field)
    {
        if (m_pos + 4 * std::uint64_t(count) > m_src.Size() || !m_src.ReadAt(out, 4 * std::uint64_t(count), m_pos))
            return Refuse(std::string("ends before its ") + field);
        m_pos += 4 * std::uint64_t(count);
        return true;
    }
    bool ReadNeighbours(SurfaceMesh& mesh, std::uint64_t afterNeighbours);
    bool CheckTriangles(const SurfaceMesh& mesh);
    bool ReadStrips(SurfaceMesh& mesh);

    SrfSource& m_src;
    const std::string& m_path;
    std::uint64_t m_pos = 0;
    std::string m_message;
};

bool SrfBinaryReader::Read(SurfaceMesh& mesh, SrfFileInfo& info, std::string& message)
{
    const bool ok = [&] {
        // An indirect (grid) mesh gives only the version and its flag: the
        // record stays without geometry.
        const auto knownVersion = [](float v) { return std::isfinite(v) && v > 0.0f && v <= kSrfWrittenVersion; };
        std::uint32_t raw[7] = {};
        if (m_src.Size() < 8 || !Words(raw, 2, "header"))
            return Refuse("ends before its header (28 bytes)");
        SrfFromLittleEndian(raw, 2);
        std::int32_t indirect = 0;
        std::memcpy(&indirect, &raw[1], 4);
        if (indirect != 0) {
            float version = 0.0f;
            std::memcpy(&version, &raw[0], 4);
            if (knownVersion(version)) {
                info.version = version;
                mesh = SurfaceMesh();
                mesh.IndirectMesh = 1;
                mesh.HasGeometry = 0;
                return true;
            }
        }
        if (m_src.Size() < kSrfHeaderBytes || !Words(raw + 2, 5, "header"))
            return Refuse("ends before its header (28 bytes)");
        SrfFromLittleEndian(raw + 2, 5);
        struct {
            float version = 0.0f;
            std::int32_t indirect = 0, nv = 0, nt = 0;
            float center[3] = {};
        } head;
        std::memcpy(&head.version, &raw[0], 4);
        std::memcpy(&head.indirect, &raw[1], 4);
        std::memcpy(&head.nv, &raw[2], 4);
        std::memcpy(&head.nt, &raw[3], 4);
        std::memcpy(head.center, &raw[4], 12);
        info.version = head.version;
        if (!knownVersion(head.version)) {
            char text[64];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(head.version));
            return Refuse(std::string("has the unknown version ") + text);
        }
        if (head.nv < 0)
            return Refuse("gives the negative NrOfVertices " + std::to_string(head.nv));
        if (head.nt < 0)
            return Refuse("gives the negative NrOfTriangles " + std::to_string(head.nt));
        for (float c : head.center)
            if (!std::isfinite(c))
                return Refuse("gives a centre that is no finite number");
        const bool colours = head.version >= 1.0f;
        const bool strips = head.version >= 3.0f;
        const std::uint64_t nv = std::uint64_t(head.nv), nt = std::uint64_t(head.nt);
        // What the counts need at the least (every vertex without neighbours).
        const std::uint64_t afterNeighbours = 12 * nt + (strips ? 4 : 0);
        const std::uint64_t least = kSrfHeaderBytes + 28 * nv + (colours ? 32 : 0) + 4 * nv + afterNeighbours;
        if (least > m_src.Size())
            return Refuse("of " + SrfNumber(m_src.Size()) + " bytes is shorter than its NrOfVertices (" +
                          SrfNumber(nv) + ") and NrOfTriangles (" + SrfNumber(nt) + ") need (" + SrfNumber(least) +
                          " bytes)");

        mesh = SurfaceMesh();
        mesh.NrOfVertices = head.nv;
        mesh.NrOfTriangles = head.nt;
        std::copy(head.center, head.center + 3, mesh.MeshCenter);
        const auto n = static_cast<std::size_t>(nv);
        if (!Array(mesh.VertexX, n, "x coordinates") || !Array(mesh.VertexY, n, "y coordinates") ||
            !Array(mesh.VertexZ, n, "z coordinates") || !Array(mesh.NormalX, n, "x normals") ||
            !Array(mesh.NormalY, n, "y normals") || !Array(mesh.NormalZ, n, "z normals"))
            return false;
        if (colours) {
            float c[8];
            if (!Words(c, 8, "colours"))
                return false;
            SrfFromLittleEndian(c, 8);
            std::copy(c, c + 4, mesh.Color1);
            std::copy(c + 4, c + 8, mesh.Color2);
        }
        if (!Array(mesh.VertexColors, n, "colour codes") || !ReadNeighbours(mesh, afterNeighbours))
            return false;
        if (!Array(mesh.Triangles, static_cast<std::size_t>(3 * nt), "triangles") || !CheckTriangles(mesh))
            return false;
        if (strips && !ReadStrips(mesh))
            return false;
        mesh.IndirectMesh = 0;
        mesh.HasGeometry = 1;
        mesh.NoCutVertices = HasNoCutVertices(mesh) ? 1 : 0;
        return true;
    }();
    if (!ok) {
        message = m_message;
        mesh = SurfaceMesh();
    }
    return ok;
}

// The neighbour lists run from the end of the colour codes to the triangles;
// they are read in blocks, each count checked before its indices.
bool SrfBinaryReader::ReadNeighbours(SurfaceMesh& mesh, std::uint64_t afterNeighbours)
{
    const auto nv = static_cast<std::size_t>(mesh.NrOfVertices);
    SrfSized(mesh.Neighbors, nv);
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<std::int32_t> block(kBlock / 4);
    std::uint64_t blockStart = m_pos, blockEnd = m_pos;  // file offsets of the bytes in block
    const std::uint64_t size = m_src.Size();
    // Makes `words` words from m_pos available in the block.
    auto ensure = [&](std::size_t words) -> const std::int32_t* {
        if (m_pos + 4 * words > blockEnd) {
            const std::uint64_t count = std::min<std::uint64_t>(kBlock, size - m_pos) / 4 * 4;
            if (count < 4 * words || !m_src.ReadAt(block.data(), count, m_pos))
                return nullptr;
            blockStart = m_pos;
            blockEnd = m_pos + count;
            SrfFromLittleEndian(block.data(), static_cast<std::size_t>(count / 4));
        }
        return block.data() + (m_pos - blockStart) / 4;
    };
    for (std::size_t v = 0; v < nv; ++v) {
        // Every later vertex needs its count, the triangles and strip count follow.
        const std::uint64_t later = 4 * std::uint64_t(nv - 1 - v) + afterNeighbours;
        const std::int32_t* p = m_pos + 4 + later <= size ? ensure(1) : nullptr;
        if (!p)
            return Refuse("ends before the neighbour count of vertex " + std::to_string(v));
        const std::int32_t count = *p;
        if (count < 0 || count > kSrfMaxNeighbours)
            return Refuse("gives " + std::to_string(count) + " neighbours for vertex " + std::to_string(v) +
                          " (0 to 12 are possible)");
        if (m_pos + 4 + 4 * std::uint64_t(count) + later > size)
            return Refuse("ends before the neighbours of vertex " + std::to_string(v));
        p = ensure(1 + static_cast<std::size_t>(count));
        if (!p)
            return Refuse("can not be read at the neighbours of vertex " + std::to_string(v));
        MeshVertexRing& ring = mesh.Neighbors[v];
        ring.count = count;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t w = p[1 + k];
            if (w < 0 || w >= mesh.NrOfVertices)
                return Refuse("names vertex " + std::to_string(w) + " as neighbour " + std::to_string(k) +
                              " of vertex " + std::to_string(v) + ", outside its " + std::to_string(nv) + " vertices");
            ring.neighbour[k] = w;
        }
        m_pos += 4 + 4 * std::uint64_t(count);
    }
    return true;
}

bool SrfBinaryReader::CheckTriangles(const SurfaceMesh& mesh)
{
    const std::uint32_t nv = static_cast<std::uint32_t>(mesh.NrOfVertices);
    const std::size_t n = mesh.Triangles.size();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<std::uint32_t>(mesh.Triangles[i]) >= nv)
            return Refuse("names vertex " + std::to_string(mesh.Triangles[i]) + " in triangle " + std::to_string(i / 3) +
                          ", outside its " + std::to_string(nv) + " vertices");
    return true;
}

bool SrfBinaryReader::ReadStrips(SurfaceMesh& mesh)
{
    std::int32_t m = 0;
    if (!Words(&m, 1, "strip count"))
        return false;
    SrfFromLittleEndian(&m, 1);
    if (m < 0)
        return Refuse("gives the negative strip count " + std::to_string(m));
    if (4 * std::uint64_t(m) > m_src.Size() - m_pos)
        return Refuse("ends before its " + std::to_string(m) + " strip elements");
    if (!Array(mesh.TriangleStrips, static_cast<std::size_t>(m), "strip elements"))
        return false;
    for (std::size_t i = 0; i < mesh.TriangleStrips.size(); ++i)
        if (mesh.TriangleStrips[i] >= mesh.NrOfVertices)
            return Refuse("names vertex " + std::to_string(mesh.TriangleStrips[i]) + " in strip element " +
                          std::to_string(i) + ", outside its " + std::to_string(mesh.NrOfVertices) + " vertices");
    mesh.NrOfTriangleStripElements = m;
    mesh.HasStrips = m >= 1 ? 1 : 0;
    return true;
}

bool SrfReadBinary(SrfSource& source, const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info,
                   std::string& message)
{
    info = SrfFileInfo();
    try {
        SrfBinaryReader reader(source, path);
        return reader.Read(mesh, info, message);
    } catch (const std::bad_alloc&) {
        mesh = SurfaceMesh();
        message = "Insufficient memory!";
        return false;
    }
}

// ---- the text variant ------------------------------------------------------------------

class SrfTextReader {
public:
    SrfTextReader(std::string text, const std::string& path) : m_size(text.size()), m_t(std::move(text)), m_path(path) {}

    bool Read(SurfaceMesh& mesh, SrfFileInfo& info);
    const std::string& Message() const { return m_message; }

private:
    bool Refuse(const std::string& why)
    {
        if (m_message.empty())
            m_message = "ERROR: Can not read the surface mesh > " + m_path + " < (line " + std::to_string(m_t.Line()) +
                        "): the file " + why + ".";
        return false;
    }
    bool Int(std::int32_t& v, const std::string& field)
    {
        std::string token;
        int value = 0;
        switch (m_t.WholeInt(value, &token, 0)) {
        case gy::TextTokens::IntResult::Ok:
            v = value;
            return true;
        case gy::TextTokens::IntResult::End:
            return Refuse("ends before " + field);
        default:
            return Refuse("gives \"" + token.substr(0, 40) + "\" for " + field + ", which is no whole number");
        }
    }
    bool Float(float& v, const std::string& field)
    {
        std::string token;
        if (!m_t.Next(token))
            return Refuse("ends before " + field);
        char* end = nullptr;
        const double d = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return Refuse("gives \"" + token.substr(0, 40) + "\" for " + field + ", which is no finite number");
        v = static_cast<float>(d);
        return true;
    }
    bool Floats(std::vector<float>& a, std::size_t n, const std::string& field)
    {
        a.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!Float(a[i], field + " of vertex " + std::to_string(i)))
                return false;
        return true;
    }
    bool Points(SurfaceMesh& mesh, std::size_t n, bool normals);
    bool Counts(std::uint64_t tokens);
    bool Index(std::int32_t& v, std::int32_t nv, const std::string& field);

    std::size_t m_size;
    gy::TextTokens m_t;
    const std::string& m_path;
    std::string m_message;
};

// The text holds at least two characters for every token but the last.
bool SrfTextReader::Counts(std::uint64_t tokens)
{
    if (tokens > m_size / 2 + 1)
        return Refuse("of " + std::to_string(m_size) + " characters is shorter than its counts need");
    return true;
}

bool SrfTextReader::Points(SurfaceMesh& mesh, std::size_t n, bool normals)
{
    std::vector<float>& x = normals ? mesh.NormalX : mesh.VertexX;
    std::vector<float>& y = normals ? mesh.NormalY : mesh.VertexY;
    std::vector<float>& z = normals ? mesh.NormalZ : mesh.VertexZ;
    x.resize(n);
    y.resize(n);
    z.resize(n);
    const std::string what = normals ? "the normal" : "the position";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string field = what + " of vertex " + std::to_string(i);
        if (!Float(x[i], field) || !Float(y[i], field) || !Float(z[i], field))
            return false;
    }
    return true;
}

bool SrfTextReader::Index(std::int32_t& v, std::int32_t nv, const std::string& field)
{
    if (!Int(v, field))
        return false;
    if (v < 0 || v >= nv)
        return Refuse("names vertex " + std::to_string(v) + " as " + field + ", outside its " + std::to_string(nv) +
                      " vertices");
    return true;
}

bool SrfTextReader::Read(SurfaceMesh& mesh, SrfFileInfo& info)
{
    info = SrfFileInfo();
    info.text = true;
    std::string word;
    m_t.Next(word);
    std::int32_t indirect = 0;
    if (word == "file-format-version-1.0") {
        info.version = 1.0f;
        if (!Int(indirect, "the indirect flag"))
            return false;
    } else {
        info.version = 0.9f;
        indirect = static_cast<std::int32_t>(std::strtol(word.c_str() + 1, nullptr, 10));
    }
    const bool colours = info.version >= 1.0f;
    mesh = SurfaceMesh();
    std::int32_t nv = 0, nt = 0, width = 0, height = 0;
    if (indirect == 0) {
        if (!Int(nv, "NrOfVertices") || !Int(nt, "NrOfTriangles"))
            return false;
        if (nv < 0 || nt < 0)
            return Refuse("gives a negative NrOfVertices or NrOfTriangles");
        if (!Counts(7 * std::uint64_t(nv) + 3 * std::uint64_t(nt)))
            return false;
    } else {
        info.grid = true;
        if (!Int(nv, "NrOfVertices") || !Int(width, "GridWidth") || !Int(height, "GridHeight") ||
            !Float(info.gridSpacing, "the grid spacing"))
            return false;
        if (nv < 0)
            return Refuse("gives the negative NrOfVertices " + std::to_string(nv));
        if (width <= 0 || height <= 0)
            return Refuse("gives the grid size " + std::to_string(width) + " x " + std::to_string(height) +
                          ", which holds no vertex");
        if (std::int64_t(width) * height > nv)
            return Refuse("gives a grid of " + std::to_string(width) + " x " + std::to_string(height) +
                          " vertices, more than its " + std::to_string(nv) + " vertices");
        if (!Counts(7 * std::uint64_t(nv)))
            return false;
    }
    mesh.NrOfVertices = nv;
    const auto n = static_cast<std::size_t>(nv);
    for (float& c : mesh.MeshCenter)
        if (!Float(c, "the centre"))
            return false;
    if (!Points(mesh, n, false) || !Points(mesh, n, true))
        return false;
    if (colours) {
        for (float& c : mesh.Color1)
            if (!Float(c, "the first colour"))
                return false;
        for (float& c : mesh.Color2)
            if (!Float(c, "the second colour"))
                return false;
    }
    mesh.VertexColors.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!Int(mesh.VertexColors[i], "the colour code of vertex " + std::to_string(i)))
            return false;
    if (indirect != 0) {
        mesh.IndirectMesh = 1;
        mesh.GridWidth = width;
        mesh.GridHeight = height;
    } else {
        mesh.IndirectMesh = 0;
        mesh.Neighbors.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            MeshVertexRing& ring = mesh.Neighbors[i];
            const std::string of = " of vertex " + std::to_string(i);
            if (!Int(ring.count, "the neighbour count" + of))
                return false;
            if (ring.count < 0 || ring.count > kSrfMaxNeighbours)
                return Refuse("gives " + std::to_string(ring.count) + " neighbours for vertex " + std::to_string(i) +
                              " (0 to 12 are possible)");
            for (std::int32_t k = 0; k < ring.count; ++k)
                if (!Index(ring.neighbour[k], nv, "neighbour " + std::to_string(k) + of))
                    return false;
        }
        mesh.NrOfTriangles = nt;
        mesh.Triangles.resize(3 * static_cast<std::size_t>(nt));
        for (std::size_t i = 0; i < mesh.Triangles.size(); ++i)
            if (!Index(mesh.Triangles[i], nv, "a corner of triangle " + std::to_string(i / 3)))
                return false;
    }
    mesh.HasGeometry = 1;
    mesh.NoCutVertices = HasNoCutVertices(mesh) ? 1 : 0;
    return true;
}

bool SrfReadText(std::string text, const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info,
                 std::string& message)
{
    try {
        SrfTextReader reader(std::move(text), path);
        if (reader.Read(mesh, info))
            return true;
        message = reader.Message();
    } catch (const std::bad_alloc&) {
        message = "Insufficient memory!";
    }
    mesh = SurfaceMesh();
    return false;
}

// ---- the writer ---------------------------------------------------------------------------

// Where the bytes go: a string or a file; small pieces are gathered, large
// arrays written at once.
class SrfSink {
public:
    virtual ~SrfSink() = default;
    virtual void Raw(const void* data, std::size_t size) = 0;

    void Put(const void* data, std::size_t size)
    {
        if (size >= kDirect) {
            Flush();
            Raw(data, size);
            return;
        }
        const char* p = static_cast<const char*>(data);
        m_buffer.insert(m_buffer.end(), p, p + size);
        if (m_buffer.size() >= kGather)
            Flush();
    }
    // count 4-byte values as little-endian words.
    template <class T>
    void Words(const T* values, std::size_t count)
    {
        static_assert(sizeof(T) == 4);
        if constexpr (std::endian::native == std::endian::big) {
            std::vector<T> copy(values, values + count);
            SrfFromLittleEndian(copy.data(), count);
            Put(copy.data(), 4 * count);
        } else {
            Put(values, 4 * count);
        }
    }
    void Flush()
    {
        if (!m_buffer.empty())
            Raw(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kDirect = 1 << 16;
    static constexpr std::size_t kGather = 1 << 20;
    std::vector<char> m_buffer;
};

class SrfStringSink : public SrfSink {
public:
    void Raw(const void* data, std::size_t size) override { m_out.append(static_cast<const char*>(data), size); }
    std::string m_out;
};

class SrfFileSink : public SrfSink {
public:
    explicit SrfFileSink(ReplacingFileWriter& writer) : m_writer(writer) {}
    void Raw(const void* data, std::size_t size) override { m_writer.Write(data, size); }

private:
    ReplacingFileWriter& m_writer;
};

void SrfEmit(const SurfaceMesh& mesh, SrfSink& sink)
{
    const std::int32_t nv = std::max(mesh.NrOfVertices, 0);
    const auto n = static_cast<std::size_t>(nv);
    const float version = kSrfWrittenVersion;
    const std::int32_t head[3] = {0, nv, std::max(mesh.NrOfTriangles, 0)};
    sink.Words(&version, 1);
    sink.Words(head, 3);
    sink.Words(mesh.MeshCenter, 3);
    for (const std::vector<float>* a :
         {&mesh.VertexX, &mesh.VertexY, &mesh.VertexZ, &mesh.NormalX, &mesh.NormalY, &mesh.NormalZ})
        sink.Words(a->data(), n);
    sink.Words(mesh.Color1, 4);
    sink.Words(mesh.Color2, 4);
    sink.Words(mesh.VertexColors.data(), n);
    // The neighbour lists: a count and its indices per vertex.
    std::vector<std::int32_t> block;
    block.reserve(1 << 14);
    for (std::size_t v = 0; v < n; ++v) {
        const MeshVertexRing* ring = v < mesh.Neighbors.size() ? &mesh.Neighbors[v] : nullptr;
        const std::int32_t count = ring ? std::clamp<std::int32_t>(ring->count, 0, kSrfMaxNeighbours) : 0;
        block.push_back(count);
        for (std::int32_t k = 0; k < count; ++k)
            block.push_back(ring->neighbour[k]);
        if (block.size() + 13 > block.capacity()) {
            sink.Words(block.data(), block.size());
            block.clear();
        }
    }
    sink.Words(block.data(), block.size());
    sink.Words(mesh.Triangles.data(), 3 * static_cast<std::size_t>(head[2]));
    const std::int32_t strips = mesh.HasStrips ? std::max(mesh.NrOfTriangleStripElements, 0) : 0;
    sink.Words(&strips, 1);
    sink.Words(mesh.TriangleStrips.data(), static_cast<std::size_t>(strips));
    sink.Flush();
}

// A mesh the writer can put down as it stands.
bool SrfWritable(const SurfaceMesh& mesh, std::string& message)
{
    if (mesh.IndirectMesh > 0) {
        message = "ERROR: A grid mesh can not be saved as .srf file: the file layout has no place for its grid.";
        return false;
    }
    if (!mesh.ArraysMatchCounts()) {
        message = "INTERNAL ERROR: The mesh's arrays do not hold its counts; it is not saved.";
        return false;
    }
    return true;
}

}  // namespace

bool ParseSrfBytes(std::string_view bytes, const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info,
                   std::string& message)
{
    if (!bytes.empty() && bytes[0] == 'f') {
        if (bytes.size() > kMaxSrfTextBytes) {
            message = "ERROR: Can not read the surface mesh > " + path + " <: the text file is larger than 2 GB.";
            return false;
        }
        return SrfReadText(std::string(bytes), path, mesh, info, message);
    }
    SrfMemorySource source(bytes);
    return SrfReadBinary(source, path, mesh, info, message);
}

bool SrfFileNotOpened(const std::string& message)
{
    return message.rfind(kSrfCannotOpenMessage, 0) == 0;
}

bool ReadSrfFile(const std::string& path, SurfaceMesh& mesh, SrfFileInfo& info, std::string& message)
{
    // The box names the file and why it could not be opened.
    FileOpenFailure failure;
    const auto cannotOpen = [&] {
        message = std::string(kSrfCannotOpenMessage) + "\n> " + path + " <: " + failure.reason + ".";
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure.SetError(errno);
        cannotOpen();
        return false;
    }
    struct stat st {};
    char first = 0;
    const bool statted = ::fstat(fd, &st) == 0;
    const bool measured = statted && S_ISREG(st.st_mode);
    const auto size = measured ? static_cast<std::uint64_t>(st.st_size) : 0;
    bool ok = false;
    if (!measured) {
        if (statted)
            failure.SetNotRegular(st.st_mode);
        else
            failure.SetError(errno);
        cannotOpen();
    } else if (size > 0 && ReadFullyAt(fd, &first, 1, 0) && first == 'f') {
        std::string text;
        std::string error;
        ::close(fd);
        if (!gy::ReadTextFile(path, kMaxSrfTextBytes, text, error)) {
            message = "ERROR: Can not read the surface mesh > " + path + " <: " + error;
            return false;
        }
        return SrfReadText(std::move(text), path, mesh, info, message);
    } else {
        SrfFileSource source(fd, size);
        ok = SrfReadBinary(source, path, mesh, info, message);
    }
    ::close(fd);
    return ok;
}

std::string FormatSrfBytes(const SurfaceMesh& mesh)
{
    SrfStringSink sink;
    SrfEmit(mesh, sink);
    return std::move(sink.m_out);
}

bool WriteSrfFile(const std::string& path, const SurfaceMesh& mesh, std::string& message)
{
    if (!SrfWritable(mesh, message))
        return false;
    ReplacingFileWriter writer;
    if (!writer.Open(path)) {
        message = kSrfCannotCreateMessage;
        return false;
    }
    SrfFileSink sink(writer);
    SrfEmit(mesh, sink);
    if (!writer.Commit()) {
        message = "ERROR: The surface mesh could not be written to > " + path + " <; the file is left as it was.";
        return false;
    }
    return true;
}

std::string SrfCompanionPath(const std::string& path, const std::string& ext)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(0, dot) + ext;
}
