#include "surface/objects/MeshExports.h"

#include "app/core/WorkerPool.h"
#include "platform/AsciiCase.h"
#include "platform/Processors.h"
#include "platform/ReplacingFile.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/meshes/VertexColors.h"
#include "surface/objects/FixedDecimals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gy {

namespace {

// The sink hands its text to the writer in blocks of about this size.
constexpr std::size_t kMexBlockBytes = 1u << 20;
// Items (faces, vertices, index lines) formatted in one piece.
constexpr int kMexPieceItems = 8192;
// Room for one STL facet or DXF face or VRML line: twelve numbers at most
// and their words.
constexpr std::size_t kMexItemRoom = 12 * (kFixedMaxChars + 8) + 128;
// The VRML lists write their lines in runs of this many, into room asked for
// once per run: room for a point line, and for an index line (three indices
// of at most ten digits, with what WriteInt may store beyond the end).
constexpr int kMexRunLines = 64;
constexpr std::size_t kMexPointRoom = 16 + 3 * (kFixedMaxChars + 1);
constexpr std::size_t kMexIndexRoom = 64;

bool MexIsTriangleMesh(const SurfaceMesh& mesh)
{
    return mesh.IndirectMesh == 0 && mesh.Triangles.size() >= 3 * static_cast<std::size_t>(mesh.NrOfTriangles);
}

int MexTriangles(const SurfaceMesh& mesh)
{
    return MexIsTriangleMesh(mesh) ? std::max(mesh.NrOfTriangles, 0) : 0;
}

// The vertices a corner may name: those with a position and a colour code.
std::int64_t MexVertexLimit(const SurfaceMesh& mesh)
{
    return static_cast<std::int64_t>(
        std::min({mesh.VertexX.size(), mesh.VertexY.size(), mesh.VertexZ.size(), mesh.VertexColors.size()}));
}

// The three corners of triangle t when all lie below the limit.
bool MexCorners(const SurfaceMesh& mesh, std::int64_t limit, int t, int v[3])
{
    const std::int32_t* tri = mesh.Triangles.data() + 3 * static_cast<std::size_t>(t);
    for (int k = 0; k < 3; ++k) {
        v[k] = tri[k];
        if (v[k] < 0 || v[k] >= limit)
            return false;
    }
    return true;
}

std::int32_t MexCode(const SurfaceMesh& mesh, int v) { return mesh.VertexColors[static_cast<std::size_t>(v)]; }

bool MexIsCut(const SurfaceMesh& mesh, const int v[3])
{
    return MexCode(mesh, v[0]) < 0 || MexCode(mesh, v[1]) < 0 || MexCode(mesh, v[2]) < 0;
}

// The corners of a whole triangle (all below the limit, none cut), from the
// mesh's arrays held in locals: a list's loop then does not read them again
// from the mesh after every character it stores.
struct MexFaces {
    explicit MexFaces(const SurfaceMesh& mesh)
        : tri(mesh.Triangles.data()), codes(mesh.VertexColors.data()), limit(MexVertexLimit(mesh))
    {
    }
    bool Corners(int t, int v[3]) const
    {
        const std::int32_t* c = tri + 3 * static_cast<std::size_t>(t);
        for (int k = 0; k < 3; ++k) {
            v[k] = c[k];
            if (v[k] < 0 || v[k] >= limit)
                return false;
        }
        return codes[v[0]] >= 0 && codes[v[1]] >= 0 && codes[v[2]] >= 0;
    }
    const std::int32_t* tri;
    const std::int32_t* codes;
    std::int64_t limit;
};

// Runs line(p, item) over [first, end) in runs of kMexRunLines, each into
// room for `room` characters a line; line returns the end of what it wrote.
template <typename Line>
void MexLines(ExportText& text, int first, int end, std::size_t room, const Line& line)
{
    for (int run = first; run < end; run += kMexRunLines) {
        const int stop = std::min(end, run + kMexRunLines);
        char* p = text.Room(static_cast<std::size_t>(stop - run) * room);
        for (int i = run; i < stop; ++i)
            p = line(p, i);
        text.Advance(p);
    }
}

char* MexPut(char* p, const char* text, std::size_t size)
{
    std::memcpy(p, text, size);
    return p + size;
}

template <std::size_t N>
char* MexPut(char* p, const char (&text)[N])
{
    return MexPut(p, text, N - 1);
}

// The three coordinates of every vertex as an export writes them, formatted
// once: a face list names each vertex about six times. Not usable when a
// number takes more than a slot; the faces then format every number.
class MexVertexTexts {
public:
    static constexpr std::size_t kSlot = 16;

    // value(i, axis): the number written for coordinate `axis` of vertex i.
    template <typename Value>
    MexVertexTexts(std::int64_t count, int width, int decimals, bool parallel, const Value& value)
        : m_text(new char[static_cast<std::size_t>(count) * 3 * kSlot]), m_size(static_cast<std::size_t>(count) * 3)
    {
        std::atomic<bool> tooLong{false};
        auto body = [&](int first, int end) {
            for (int i = first; i < end; ++i)
                for (int axis = 0; axis < 3; ++axis) {
                    char buf[kFixedMaxChars];
                    const std::size_t n = static_cast<std::size_t>(WriteFixed(buf, value(i, axis), width, decimals) - buf);
                    const std::size_t k = 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(axis);
                    if (n > kSlot) {
                        tooLong = true;
                        continue;
                    }
                    std::memcpy(m_text.get() + kSlot * k, buf, kSlot);
                    m_size[k] = static_cast<std::uint8_t>(n);
                }
        };
        const int n = static_cast<int>(count);
        CWorkerPool& pool = CWorkerPool::Instance();
        if (parallel && n > kMexPieceItems)
            pool.ParallelFor(static_cast<int>(pool.Threads()), 0, n, body);
        else
            body(0, n);
        m_usable = !tooLong;
    }
    bool Usable() const { return m_usable; }
    // The text of one coordinate (kSlot characters are stored).
    char* Put(char* p, int v, int axis) const
    {
        const std::size_t k = 3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(axis);
        std::memcpy(p, m_text.get() + kSlot * k, kSlot);
        return p + m_size[k];
    }

private:
    std::unique_ptr<char[]> m_text;
    std::vector<std::uint8_t> m_size;
    bool m_usable = false;
};

// The group codes and coordinates of one corner of a 3D face: "1g\n x\n
// 2g\n y\n 3g\n z\n" for group 1g (10 .. 13); from the vertex texts when
// they are given.
char* MexDxfCorner(char* p, const SurfaceMesh& mesh, const MexVertexTexts* texts, int v, int group, int width,
                   int decimals)
{
    const std::size_t i = static_cast<std::size_t>(v);
    const char last = static_cast<char>('0' + group - 10);
    for (int axis = 0; axis < 3; ++axis) {
        *p++ = static_cast<char>('1' + axis);
        *p++ = last;
        *p++ = '\n';
        if (texts)
            p = texts->Put(p, v, axis);
        else
            p = WriteFixed(p, axis == 0 ? mesh.VertexX[i] : axis == 1 ? mesh.VertexY[i] : mesh.VertexZ[i], width,
                           decimals);
        *p++ = '\n';
    }
    return p;
}

// Three numbers separated by blanks.
char* MexTriple(char* p, double a, double b, double c, int width, int decimals)
{
    p = WriteFixed(p, a, width, decimals);
    *p++ = ' ';
    p = WriteFixed(p, b, width, decimals);
    *p++ = ' ';
    return WriteFixed(p, c, width, decimals);
}

// "            a, b, c, -1,\n" of an index list.
char* MexIndexLine(char* p, int a, int b, int c)
{
    p = MexPut(p, "            ");
    p = WriteInt(p, a);
    p = MexPut(p, ", ");
    p = WriteInt(p, b);
    p = MexPut(p, ", ");
    p = WriteInt(p, c);
    return MexPut(p, ", -1,\n");
}

// The worker jobs that format a sink's pieces: one for each processor the
// program may run on (the caller, which writes the pieces as they come,
// formats one itself when it would otherwise wait).
int MexPiecesInFlight()
{
    static const int inFlight =
        static_cast<int>(std::max(std::min(CWorkerPool::Instance().Threads(), AllowedProcessorCount()), 1u));
    return inFlight;
}

// Waits until ready() holds: `spin` spinning, then in sleeps of `nap`.
// Nobody has to wake the waiter: the thread that writes the pieces never
// pays for a wake-up.
template <typename Ready>
void MexAwait(std::chrono::microseconds spin, std::chrono::microseconds nap, const Ready& ready)
{
    const auto spinUntil = std::chrono::steady_clock::now() + spin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() < spinUntil) {
            for (int i = 0; i < 32 && !ready(); ++i)
                RelaxInWaitLoop();
        } else {
            std::this_thread::sleep_for(nap);
        }
    }
}

// The pieces of the lists of a parallel sink, formatted on the worker pool
// and handed to the caller in their order, one list after the other without
// a pause between them. A window of twice as many pieces as
// there are processors is formatted ahead, each in a buffer of its own;
// every worker job takes the next piece in the window until none is left,
// so the caller, which writes the pieces, hands nothing over per piece. When
// the piece it writes next is not ready (its worker may have lost its
// processor on a busy machine), the caller formats the next free piece
// itself.
class MexPieces {
public:
    MexPieces(const std::vector<MeshExportSink::ItemList>& lists, int pieceItems, std::vector<ExportText>& texts)
        : m_lists(lists), m_pieceItems(pieceItems), m_firstPieces(MexFirstPieces(lists, pieceItems)),
          m_pieces(m_firstPieces.back()), m_window(std::max(1, std::min(m_pieces, 2 * MexPiecesInFlight()))),
          m_texts(texts), m_ready(new std::atomic<int>[static_cast<std::size_t>(m_window)])
    {
        if (m_texts.size() < static_cast<std::size_t>(m_window))
            m_texts.resize(static_cast<std::size_t>(m_window));
        for (int k = 0; k < m_window; ++k)
            m_ready[static_cast<std::size_t>(k)].store(0);
        const int jobs = std::min(m_pieces, MexPiecesInFlight());
        for (int j = 0; j < jobs; ++j)
            m_jobs.push_back(CWorkerPool::Instance().Submit([this] { Work(); }));
    }
    ~MexPieces()
    {
        // The jobs must not outlive the buffers: after a failure they stop
        // at their next piece.
        m_stop.store(true);
        for (const CWorkerPool::JobHandle& job : m_jobs) {
            try {
                CWorkerPool::Instance().Wait(job);
            } catch (...) {
            }
        }
    }
    MexPieces(const MexPieces&) = delete;
    MexPieces& operator=(const MexPieces&) = delete;

    // Hands every list's lead to lead(text) and its pieces in order to
    // put(text); an error of a piece is thrown here once the jobs have ended.
    template <typename Lead, typename Put>
    void Run(const Lead& lead, const Put& put)
    {
        std::size_t nextList = 0;
        for (int k = 0; k < m_pieces; ++k) {
            // The leads of the lists that begin here (and of empty ones before).
            while (nextList < m_lists.size() && m_firstPieces[nextList] <= k)
                lead(m_lists[nextList++].lead);
            std::atomic<int>& ready = m_ready[Slot(k)];
            while (ready.load(std::memory_order_acquire) != k + 1 && !m_stop.load()) {
                // Its piece is due soon: a short spin, then short naps.
                if (!FormatNext())
                    MexAwait(std::chrono::microseconds(50), std::chrono::microseconds(20),
                             [&] { return ready.load(std::memory_order_acquire) == k + 1 || m_stop.load(); });
            }
            if (m_stop.load())
                break;
            put(m_texts[Slot(k)]);
            m_written.store(k + 1, std::memory_order_release);
        }
        if (!m_stop.load())
            while (nextList < m_lists.size())
                lead(m_lists[nextList++].lead);
        m_stop.store(true);
        for (const CWorkerPool::JobHandle& job : m_jobs)
            CWorkerPool::Instance().Wait(job);
        m_jobs.clear();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::size_t Slot(int k) const { return static_cast<std::size_t>(k % m_window); }

    // The first piece of every list, and the count of all after them.
    static std::vector<int> MexFirstPieces(const std::vector<MeshExportSink::ItemList>& lists, int pieceItems)
    {
        std::vector<int> first(1, 0);
        for (const MeshExportSink::ItemList& list : lists)
            first.push_back(first.back() + (std::max(list.count, 0) + pieceItems - 1) / pieceItems);
        return first;
    }

    // A worker job: formats the next piece until none is left, waiting while
    // the window is full.
    void Work()
    {
        while (!m_stop.load() && m_next.load() < m_pieces) {
            // The window is full: the caller writes a piece in about a
            // tenth of a millisecond and the window holds a dozen, so a
            // worker naps without spinning.
            if (!FormatNext())
                MexAwait(std::chrono::microseconds(0), std::chrono::microseconds(200), [this] {
                    return m_stop.load() || m_next.load() >= m_pieces || m_next.load() < m_written.load() + m_window;
                });
        }
    }

    // Takes the next piece when its buffer is free and formats it; false
    // when there is none to take now.
    bool FormatNext()
    {
        int k = m_next.load();
        do {
            if (k >= m_pieces || k >= m_written.load(std::memory_order_acquire) + m_window || m_stop.load())
                return false;
        } while (!m_next.compare_exchange_weak(k, k + 1));
        ExportText& text = m_texts[Slot(k)];
        text.Clear();
        // The list of piece k: the last whose first piece is not after it.
        const auto after = std::upper_bound(m_firstPieces.begin(), m_firstPieces.end(), k);
        const std::size_t list = static_cast<std::size_t>(after - m_firstPieces.begin()) - 1;
        const int first = (k - m_firstPieces[list]) * m_pieceItems;
        const int end = std::min(m_lists[list].count, first + m_pieceItems);
        try {
            m_lists[list].body(first, end, text);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_errorMutex);
            if (!m_error)
                m_error = std::current_exception();
            m_stop.store(true);
            return true;
        }
        m_ready[Slot(k)].store(k + 1, std::memory_order_release);
        return true;
    }

    const std::vector<MeshExportSink::ItemList>& m_lists;
    const int m_pieceItems;
    const std::vector<int> m_firstPieces;  // of each list, then the count of all
    const int m_pieces;
    const int m_window;
    std::vector<ExportText>& m_texts;  // the sink's, kept from one list to the next
    // Piece k is ready in its buffer when m_ready[k % window] holds k + 1.
    std::unique_ptr<std::atomic<int>[]> m_ready;
    std::atomic<int> m_next{0};     // the next piece to take
    std::atomic<int> m_written{0};  // pieces handed to the caller (their buffers are free)
    std::atomic<bool> m_stop{false};
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
    std::vector<CWorkerPool::JobHandle> m_jobs;
};

}  // namespace

void ExportText::Grow(std::size_t bytes)
{
    Resize(std::max(m_size + bytes, 2 * m_capacity));
}

void ExportText::Reserve(std::size_t bytes)
{
    if (m_capacity - m_size < bytes)
        Grow(bytes);
}

void ExportText::Resize(std::size_t bytes)
{
    std::unique_ptr<char[]> data(new char[bytes]);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = bytes;
}

void ExportText::Append(const char* text, std::size_t size)
{
    char* p = Room(size);
    if (size > 0)
        std::memcpy(p, text, size);
    m_size += size;
}

void MeshExportSink::Put(const char* text) { Put(text, std::char_traits<char>::length(text)); }

void MeshExportSink::Put(const char* text, std::size_t size)
{
    m_text.Append(text, size);
    FlushIfFull();
}

void MeshExportSink::Printf(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n > 0)
        Put(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

void MeshExportSink::Items(int count, const ItemsBody& body, int pieceItems)
{
    if (count > 0)
        Items({ItemList{std::string(), count, body}}, pieceItems);
}

void MeshExportSink::Items(const std::vector<ItemList>& lists, int pieceItems)
{
    pieceItems = pieceItems > 0 ? pieceItems : kMexPieceItems;
    long long total = 0;
    for (const ItemList& list : lists)
        total += std::max(list.count, 0);
    if (!m_parallel || total <= pieceItems || CWorkerPool::Instance().Threads() < 2 || MexPiecesInFlight() < 2) {
        for (const ItemList& list : lists) {
            Put(list.lead.data(), list.lead.size());
            for (int first = 0; first < list.count; first += pieceItems) {
                list.body(first, std::min(list.count, first + pieceItems), m_text);
                FlushIfFull();
            }
        }
        return;
    }
    MexPieces pieces(lists, pieceItems, m_pieces);
    pieces.Run([this](const std::string& lead) { m_text.Append(lead.data(), lead.size()); },
               [this](const ExportText& piece) {
                   if (m_writer) {
                       // The text before the piece goes first.
                       Emit(m_text);
                       m_text.Clear();
                       Emit(piece);
                   } else {
                       m_text.Append(piece.Data(), piece.Size());
                   }
               });
    FlushIfFull();
}

void MeshExportSink::Emit(const ExportText& piece)
{
    if (m_writer && piece.Size() > 0)
        m_failed = !m_writer->Write(piece.Data(), piece.Size()) || m_failed;
}

void MeshExportSink::FlushIfFull()
{
    if (m_writer && m_text.Size() >= kMexBlockBytes) {
        Emit(m_text);
        m_text.Clear();
    }
}

bool MeshExportSink::Finish()
{
    if (m_writer) {
        Emit(m_text);
        m_text.Clear();
    }
    return !m_failed;
}

std::string MeshExportSink::Text() const { return std::string(m_text.Data() ? m_text.Data() : "", m_text.Size()); }

void WriteDxf(const SurfaceMesh& mesh, bool sixDecimals, MeshExportSink& out)
{
    const int width = sixDecimals ? 9 : 6, decimals = sixDecimals ? 6 : 3;
    const std::int64_t limit = MexVertexLimit(mesh);
    out.Put("0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    const int nt = MexTriangles(mesh);
    std::optional<MexVertexTexts> table;
    if (nt > 0)
        table.emplace(limit, width, decimals, out.Parallel(), [&](int i, int axis) {
            const std::size_t k = static_cast<std::size_t>(i);
            return double{axis == 0 ? mesh.VertexX[k] : axis == 1 ? mesh.VertexY[k] : mesh.VertexZ[k]};
        });
    const MexVertexTexts* texts = table && table->Usable() ? &*table : nullptr;
    out.Items(nt, [&](int first, int end, ExportText& text) {
        text.Reserve(static_cast<std::size_t>(end - first) * (sixDecimals ? 208 : 176) + kMexItemRoom);
        for (int t = first; t < end; ++t) {
            int v[3];
            if (!MexCorners(mesh, limit, t, v) || MexIsCut(mesh, v))
                continue;
            char* p = text.Room(kMexItemRoom);
            p = MexPut(p, "0\n3DFACE\n8\nGY\n62\n7\n");
            p = MexDxfCorner(p, mesh, texts, v[0], 10, width, decimals);
            p = MexDxfCorner(p, mesh, texts, v[1], 11, width, decimals);
            p = MexDxfCorner(p, mesh, texts, v[2], 12, width, decimals);
            p = MexDxfCorner(p, mesh, texts, v[2], 13, width, decimals);
            text.Advance(p);
        }
    });
    out.Put("0\nENDSEC\n0\nEOF\n");
}

void WriteStl(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored, MeshExportSink& out)
{
    const int width = sixDecimals ? 9 : 6, decimals = sixDecimals ? 6 : 3;
    const float* c = mesh.MeshCenter;
    const std::int64_t limit = MexVertexLimit(mesh);
    out.Put("solid GYMESH\n");
    const int nt = MexTriangles(mesh);
    // A corner's coordinates about the centre, z mirrored about it.
    auto corner = [&](int i, int axis) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (axis == 0)
            return double{mesh.VertexX[k]} - c[0];
        if (axis == 1)
            return double{mesh.VertexY[k]} - c[1];
        return mirrored ? c[2] - double{mesh.VertexZ[k]} : double{mesh.VertexZ[k]} - c[2];
    };
    std::optional<MexVertexTexts> table;
    if (nt > 0)
        table.emplace(limit, width, decimals, out.Parallel(), corner);
    const MexVertexTexts* texts = table && table->Usable() ? &*table : nullptr;
    out.Items(nt, [&](int first, int end, ExportText& text) {
        text.Reserve(static_cast<std::size_t>(end - first) * (sixDecimals ? 280 : 240) + kMexItemRoom);
        for (int t = first; t < end; ++t) {
            int v[3];
            if (!MexCorners(mesh, limit, t, v))
                continue;
            double p3[3][3];
            for (int k = 0; k < 3; ++k) {
                const std::size_t i = static_cast<std::size_t>(v[k]);
                p3[k][0] = mesh.VertexX[i];
                p3[k][1] = mesh.VertexY[i];
                p3[k][2] = mesh.VertexZ[i];
            }
            const double u[3] = {p3[2][0] - p3[0][0], p3[2][1] - p3[0][1], p3[2][2] - p3[0][2]};
            const double w[3] = {p3[2][0] - p3[1][0], p3[2][1] - p3[1][1], p3[2][2] - p3[1][2]};
            double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double& x : n)
                x = len > 0.0 ? x / len : 0.0;
            if (mirrored)
                n[2] = -n[2];
            char* p = text.Room(kMexItemRoom);
            p = MexPut(p, "  facet normal ");
            p = MexTriple(p, -n[0] + 0.0, -n[1] + 0.0, -n[2] + 0.0, width, decimals);
            p = MexPut(p, "\n    outer loop\n");
            // A mesh's triangles turn clockwise seen from outside, and -n
            // points out. STL readers take the corners counter-clockwise
            // from outside and the normal from their order: c before b (the
            // mirror reverses the turn, so there a, b, c).
            const int order[3] = {0, mirrored ? 1 : 2, mirrored ? 2 : 1};
            for (int k : order) {
                p = MexPut(p, "      vertex ");
                if (texts) {
                    p = texts->Put(p, v[k], 0);
                    *p++ = ' ';
                    p = texts->Put(p, v[k], 1);
                    *p++ = ' ';
                    p = texts->Put(p, v[k], 2);
                } else {
                    p = MexTriple(p, corner(v[k], 0), corner(v[k], 1), corner(v[k], 2), width, decimals);
                }
                *p++ = '\n';
            }
            p = MexPut(p, "    endloop\n  endfacet\n");
            text.Advance(p);
        }
    });
    out.Put("endsolid\n");
}

void WriteVrml(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring, bool mirrored,
               MeshExportSink& out)
{
    out.Put("#VRML V1.0 ascii\n\n"
            "DEF scene Separator { # scene beginning\n"
            "    Info {\n"
            "        string \"Scene made by Gyrolux\"\n"
            "    }\n"
            "    DEF GYMESH Separator { # GYMESH beginning\n"
            "        WWWAnchor {\n"
            "            name \"GYMESH\"\n"
            "        }\n"
            "        ShapeHints {\n"
            "            creaseAngle 60\n"
            "            faceType UNKNOWN_FACE_TYPE\n"
            "        }\n");
    if (coloring == VrmlColoring::OneColor) {
        out.Put("        Material {\n");
        out.Printf("            diffuseColor %6.3f %6.3f %6.3f\n", double{mesh.Color1[0]}, double{mesh.Color1[1]},
                   double{mesh.Color1[2]});
        out.Put("            ambientColor 0.20 0.20 0.20\n            shininess 0.20\n        }\n");
    }
    if (MexIsTriangleMesh(mesh)) {
        const float* c = mesh.MeshCenter;
        const std::size_t nv = std::min(
            {mesh.VertexX.size(), mesh.VertexY.size(), mesh.VertexZ.size(),
             static_cast<std::size_t>(std::max(mesh.NrOfVertices, 0))});
        const int nt = MexTriangles(mesh);
        // The per-face colour list: every cut code, and every other code at
        // its first appearance; a face takes the first entry of its code.
        std::vector<std::int32_t> codes;
        std::unordered_map<std::int32_t, int> codeIndex;
        if (coloring == VrmlColoring::PerFace) {
            const std::size_t ncodes = std::min(nv, mesh.VertexColors.size());
            for (std::size_t i = 0; i < ncodes; ++i) {
                const std::int32_t code = mesh.VertexColors[i];
                if (code < 0 || !codeIndex.contains(code)) {
                    codeIndex.emplace(code, static_cast<int>(codes.size()));
                    codes.push_back(code);
                }
            }
        }
        // The three lists (points, faces, material indices) go through the
        // sink as one run; the text between them leads the next.
        std::vector<MeshExportSink::ItemList> lists;
        lists.push_back({"        Coordinate3 {\n            point [\n",
                         static_cast<int>(std::min<std::size_t>(nv, INT_MAX)),
                         [&](int first, int end, ExportText& text) {
                             text.Reserve(static_cast<std::size_t>(end - first) * 40 + kMexItemRoom);
                             const float *x = mesh.VertexX.data(), *y = mesh.VertexY.data(), *z = mesh.VertexZ.data();
                             const double cx = c[0], cy = c[1], cz = c[2];
                             const bool mirror = mirrored;
                             MexLines(text, first, end, kMexPointRoom, [=](char* p, int i) {
                                 const double dz = mirror ? cz - z[i] : z[i] - cz;
                                 p = MexPut(p, "            ");
                                 p = MexTriple(p, (x[i] - cx) * 0.2, (y[i] - cy) * 0.2, dz * 0.2, 6, 3);
                                 return MexPut(p, ",\n");
                             });
                         }});
        MeshExportSink between;
        between.Put("            ]\n        }\n");
        if (coloring == VrmlColoring::PerVertex) {
            between.Put("        MaterialBinding {\n            value PER_VERTEX_INDEXED\n        }\n"
                        "        Material {\n            diffuseColor [\n");
            between.Printf("            %6.3f %6.3f %6.3f,\n", double{mesh.Color1[0]}, double{mesh.Color1[1]},
                           double{mesh.Color1[2]});
            between.Printf("            %6.3f %6.3f %6.3f\n", double{mesh.Color2[0]}, double{mesh.Color2[1]},
                           double{mesh.Color2[2]});
            between.Put("            ]\n        }\n");
        } else if (coloring == VrmlColoring::PerFace) {
            between.Put("        MaterialBinding {\n            value PER_FACE_INDEXED\n        }\n"
                        "        Material {\n            diffuseColor [\n");
            for (std::size_t k = 0; k < codes.size(); ++k) {
                float rgb[3];
                GetVertexColor(codes[k], mesh, tables, rgb);
                between.Printf(k + 1 < codes.size() ? "            %6.3f %6.3f %6.3f,\n"
                                                    : "            %6.3f %6.3f %6.3f\n",
                               double{rgb[0]}, double{rgb[1]}, double{rgb[2]});
            }
            between.Put("            ]\n        }\n");
        }
        between.Put("        IndexedFaceSet {\n            coordIndex [\n");
        lists.push_back({between.Text(), nt, [&](int first, int end, ExportText& text) {
                             text.Reserve(static_cast<std::size_t>(end - first) * 48 + kMexItemRoom);
                             const MexFaces faces(mesh);
                             const bool mirror = mirrored;
                             MexLines(text, first, end, kMexIndexRoom, [&faces, mirror](char* p, int t) {
                                 int v[3];
                                 if (!faces.Corners(t, v))
                                     return p;
                                 return MexIndexLine(p, v[0], mirror ? v[2] : v[1], mirror ? v[1] : v[2]);
                             });
                         }});
        const char* const materialLead = "            ]\n            materialIndex [\n";
        if (coloring == VrmlColoring::PerVertex) {
            lists.push_back({materialLead, nt, [&](int first, int end, ExportText& text) {
                                 text.Reserve(static_cast<std::size_t>(end - first) * 28 + kMexItemRoom);
                                 const MexFaces faces(mesh);
                                 const bool mirror = mirrored;
                                 MexLines(text, first, end, kMexIndexRoom, [&faces, mirror](char* p, int t) {
                                     int v[3];
                                     if (!faces.Corners(t, v))
                                         return p;
                                     const int m[3] = {faces.codes[v[0]] == 0 ? 0 : 1, faces.codes[v[1]] == 0 ? 0 : 1,
                                                       faces.codes[v[2]] == 0 ? 0 : 1};
                                     // "            a, b, c, -1,\n" with a, b and c 0 or 1.
                                     p = MexPut(p, "            0, 0, 0, -1,\n");
                                     p[-13] = static_cast<char>('0' + m[0]);
                                     p[-10] = static_cast<char>('0' + (mirror ? m[2] : m[1]));
                                     p[-7] = static_cast<char>('0' + (mirror ? m[1] : m[2]));
                                     return p;
                                 });
                             }});
        } else if (coloring == VrmlColoring::PerFace) {
            lists.push_back({materialLead, nt, [&](int first, int end, ExportText& text) {
                                 text.Reserve(static_cast<std::size_t>(end - first) * 24 + kMexItemRoom);
                                 const MexFaces faces(mesh);
                                 MexLines(text, first, end, kMexIndexRoom, [&](char* p, int t) {
                                     int v[3];
                                     if (!faces.Corners(t, v))
                                         return p;
                                     const std::int32_t a = faces.codes[v[0]], b = faces.codes[v[1]],
                                                        cc = faces.codes[v[2]];
                                     const std::int32_t code = (a == b || a == cc || b != cc) ? a : b;
                                     const auto it = codeIndex.find(code);
                                     const int index = it == codeIndex.end() ? 0 : it->second;
                                     p = MexPut(p, "            ");
                                     p = WriteInt(p, index);
                                     return t + 1 == nt ? MexPut(p, "\n") : MexPut(p, ",\n");
                                 });
                             }});
        }
        out.Items(lists);
        out.Put("            ]\n        }\n");
    }
    out.Put("    } # GYMESH end\n} # scene end\n");
}

std::string DxfText(const SurfaceMesh& mesh, bool sixDecimals)
{
    MeshExportSink out;
    WriteDxf(mesh, sixDecimals, out);
    return out.Text();
}

std::string StlText(const SurfaceMesh& mesh, bool sixDecimals, bool mirrored)
{
    MeshExportSink out;
    WriteStl(mesh, sixDecimals, mirrored, out);
    return out.Text();
}

std::string VrmlText(const SurfaceMesh& mesh, const SurfaceColorTables& tables, VrmlColoring coloring, bool mirrored)
{
    MeshExportSink out;
    WriteVrml(mesh, tables, coloring, mirrored, out);
    return out.Text();
}

std::string MeshExportPath(const std::string& chosen, const std::string& ext)
{
    std::string have = std::filesystem::path(chosen).extension().string();
    if (!have.empty())
        have.erase(0, 1);
    return gy::AsciiEqualsNoCase(have, ext) ? chosen : chosen + "." + ext;
}

bool ExportMesh(const SurfaceMesh& mesh, const SurfaceColorTables& tables, const MeshExportRequest& request,
                const std::string& path, std::string& message)
{
    const char* failure = request.kind == MeshExportKind::Dxf   ? "Can not open .dxf file !"
                          : request.kind == MeshExportKind::Stl ? "Can not open .stl file !"
                                                                : "Can not open .wrl file !";
    ReplacingFileWriter writer;
    if (!writer.Open(path)) {
        message = failure;
        return false;
    }
    MeshExportSink out(&writer, true);
    switch (request.kind) {
    case MeshExportKind::Dxf:
        WriteDxf(mesh, request.sixDecimals, out);
        break;
    case MeshExportKind::Stl:
        WriteStl(mesh, request.sixDecimals, request.mirrored, out);
        break;
    case MeshExportKind::Vrml:
        WriteVrml(mesh, tables, request.coloring, request.mirrored, out);
        break;
    }
    if (!out.Finish() || !writer.Commit()) {
        message = failure;
        return false;
    }
    return true;
}

}  // namespace gy
