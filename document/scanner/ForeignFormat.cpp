#include "document/scanner/ForeignFormat.h"
#include "platform/AddressSanitizer.h"

#include "platform/ByteReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GY_TURN_AVX2 1
#endif

namespace {

constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
// Pieces in which whole regions are read: large enough that system calls do
// not count, small enough to stay in the processor's caches.
constexpr std::uint64_t kPieceBytes = std::uint64_t(1) << 20;
// Pieces of images read one after the other and decoded from there: fewer
// system calls for larger ones, as long as they stay in the caches.
constexpr std::uint64_t kStageBytes = std::uint64_t(512) << 10;

std::atomic<ForeignTurnPath>& ForeignTurnPathLimit()
{
    static std::atomic<ForeignTurnPath> limit{ForeignTurnPath::AVX2};
    return limit;
}

inline std::uint16_t Load16(const unsigned char* p, bool big)
{
    return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Load32(const unsigned char* p, bool big)
{
    return big ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
               : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

inline float LoadFloat(const unsigned char* p, bool big)
{
    const std::uint32_t bits = Load32(p, big);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline std::uint16_t DecodeOne(const unsigned char* src, bool big, bool highBitToZero)
{
    const std::uint16_t v = Load16(src, big);
    return highBitToZero && (v & 0x8000) ? 0 : v;
}

// Sixteen 16-bit values as one block, for the loop below (SSE2, or AVX2 where
// the processor has it: the loop is built for both and chosen at start).
typedef std::uint16_t Lanes16x16 __attribute__((vector_size(32)));

// Decodes count 8-bit or 16-bit values (src and dst may be the same bytes).
#if defined(__x86_64__) && !GY_ADDRESS_SANITIZER
__attribute__((target_clones("avx2", "default")))
#endif
void Decode16(const unsigned char* src, std::size_t count, int bytesPerValue, bool big, bool highBitToZero,
              std::uint16_t* dst)
{
    if (bytesPerValue == 1) {
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = src[i];
        return;
    }
    const bool swap = big != HostIsBigEndian();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Lanes16x16 h;
        std::memcpy(&h, src + 2 * i, 32);
        if (swap)
            h = (h << 8) | (h >> 8);
        if (highBitToZero)
            h &= (h >> 15) - 1;  // all ones below 0x8000, zero from it on
        std::memcpy(dst + i, &h, 32);
    }
    for (; i < count; ++i)
        dst[i] = DecodeOne(src + 2 * i, big, highBitToZero);
}

// A piece of a time-fastest file whose columns and rows come in eights, cut
// into octets: octet k is rows r0 + 8j .. r0 + 8j + 7 of column c (k = c x
// perColumn + j), whose values of one time point fill 16 bytes of an image,
// at c x columns + r0 + 8j. Consecutive octets lie one after the other in
// the images when the piece holds every row.
struct OctetPiece {
    const unsigned char* piece = nullptr;  // the first time point turned, of row 0 and column 0
    std::size_t rowStride = 0, pixelStride = 0, columns = 0, r0 = 0, perColumn = 0, n = 0;
    std::size_t tEnd = 0;                  // images turned, a multiple of 8
    std::uint16_t* out = nullptr;          // the first image turned
    bool everyRow = false;                 // the piece holds every row of the images

    // True when the places of the count octets from (c, j) on follow one
    // another.
    bool Follow(std::size_t j, std::size_t count) const { return everyRow || j + count <= perColumn; }
    void Step(std::size_t& c, std::size_t& j) const
    {
        if (++j == perColumn) {
            j = 0;
            ++c;
        }
    }

    const unsigned char* Source(std::size_t c, std::size_t j) const
    {
        return piece + j * 8 * rowStride + c * pixelStride;
    }
    std::uint16_t* Place(std::size_t c, std::size_t j) const { return out + c * columns + r0 + j * 8; }
    std::size_t Count() const { return columns * perColumn; }
    // The end of the tile that starts at octet a. Tiles are small enough
    // that the pixels' values they read stay in the first-level cache over
    // the images, and (the first one shortened to the first 64-byte line)
    // end on whole lines of the images.
    static constexpr std::size_t kTileOctets = 32;
    std::size_t TileEnd(std::size_t a) const
    {
        std::size_t end = a + kTileOctets;
        if (a == 0)
            end -= (reinterpret_cast<std::uintptr_t>(Place(0, 0)) & 63) / 16;
        return std::min(end, Count());
    }

    // A stretch of a tile turned as one step for each eight images: four
    // octets that fill a 64-byte line of each image (written past the
    // caches: the images are not read again soon), two octets whose places
    // follow one another, or one octet. A line written past the caches in
    // parts would cost a read of it in memory, so the others go through them.
    struct Run {
        const unsigned char* src[4];  // the octets' first values (image 0)
        std::uint16_t* dst;           // their place in image 0
        int octets;
    };
    // The runs of the tile [a, b), at most kTileOctets; pairs only when
    // `pairs`. The runs hold for every step of eight images: eight images
    // are 8 x n values, and n is a multiple of 8 (the columns come in
    // eights), so a place moves by a multiple of 128 bytes from step to step
    // and keeps its position in a 64-byte line.
    std::size_t PlanTile(std::size_t a, std::size_t b, bool pairs, Run* runs) const
    {
        std::size_t count = 0;
        std::size_t c = a / perColumn, j = a % perColumn;
        for (std::size_t k = a; k < b;) {
            Run& r = runs[count++];
            r.dst = Place(c, j);
            if (k + 4 <= b && (reinterpret_cast<std::uintptr_t>(r.dst) & 63) == 0 && Follow(j, 4))
                r.octets = 4;
            else if (pairs && k + 2 <= b && Follow(j, 2))
                r.octets = 2;
            else
                r.octets = 1;
            for (int q = 0; q < r.octets; ++q, Step(c, j))
                r.src[q] = Source(c, j);
            k += static_cast<std::size_t>(r.octets);
        }
        return count;
    }
};

#if defined(__SSE2__)
// A 16-byte store, written past the caches (Stream) or through them.
template <bool Stream>
inline void Put16(std::uint16_t* dst, __m128i v)
{
    if constexpr (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

// One block of 8 rows x 8 time points of 16-bit values: row i (pixel rows
// rowStride bytes apart from src) holds the 8 values of one pixel; image k
// gets the 8 pixels' values k at dst + k x n. The values are decoded on the
// way (bytes turned with Swap, top bit set -> 0 with Mask). With Stream dst
// must lie on 16 bytes.
template <bool Swap, bool Mask, bool Stream>
inline void TurnOctet(const unsigned char* src, std::size_t rowStride, std::uint16_t* dst, std::size_t n)
{
    // Eight named loads (not an array filled in a loop, which the compiler
    // keeps on the stack).
    const auto load = [&](std::size_t i) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * rowStride));
        if constexpr (Swap)
            x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        if constexpr (Mask)
            x = _mm_max_epi16(x, _mm_setzero_si128());  // top bit set (below 0 as signed) -> 0
        return x;
    };
    const __m128i a0 = load(0), a1 = load(1), a2 = load(2), a3 = load(3);
    const __m128i a4 = load(4), a5 = load(5), a6 = load(6), a7 = load(7);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i b4 = _mm_unpacklo_epi16(a4, a5), b5 = _mm_unpackhi_epi16(a4, a5);
    const __m128i b6 = _mm_unpacklo_epi16(a6, a7), b7 = _mm_unpackhi_epi16(a6, a7);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
    const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
    const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
    const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
    Put16<Stream>(dst + 0 * n, _mm_unpacklo_epi64(c0, c4));
    Put16<Stream>(dst + 1 * n, _mm_unpackhi_epi64(c0, c4));
    Put16<Stream>(dst + 2 * n, _mm_unpacklo_epi64(c1, c5));
    Put16<Stream>(dst + 3 * n, _mm_unpackhi_epi64(c1, c5));
    Put16<Stream>(dst + 4 * n, _mm_unpacklo_epi64(c2, c6));
    Put16<Stream>(dst + 5 * n, _mm_unpackhi_epi64(c2, c6));
    Put16<Stream>(dst + 6 * n, _mm_unpacklo_epi64(c3, c7));
    Put16<Stream>(dst + 7 * n, _mm_unpackhi_epi64(c3, c7));
}

// Turns 8 x 8 blocks of 16-bit values: for the columns c, the time points t
// (steps of 8, below tEnd) and the rows r (steps of 8, below rEnd) of a piece
// of a time-fastest file (rows rowStride bytes apart, pixels span values
// apart), the value of pixel (r, c) at time t goes to
// out[t x n + c x columns + r0 + r].
template <bool Swap, bool Mask>
void TurnBlocks(const unsigned char* piece, std::size_t rowStride, std::size_t columns, std::size_t span,
                std::size_t skip, std::size_t rEnd, std::size_t tEnd, std::size_t r0, std::size_t n,
                std::uint16_t* out)
{
    const std::size_t pixelStride = span * 2;  // bytes from one pixel's values to the next pixel's
    // Time outermost: the eight images of a block are each written from their
    // start to their end.
    for (std::size_t t = 0; t < tEnd; t += 8)
        for (std::size_t c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < rEnd; r += 8)
                TurnOctet<Swap, Mask, false>(piece + r * rowStride + c * pixelStride + (skip + t) * 2, rowStride,
                                             out + t * n + c * columns + r0 + r, n);
}

// The octets of a piece, tile by tile. Four octets that fill a 64-byte line
// of each image are written past the caches (the images are not read again
// soon), the others (at the ends of a tile's stretch) through them: a line
// written past the caches in parts costs a read of it in memory.
template <bool Swap, bool Mask>
void TurnOctets(const OctetPiece& p)
{
    const std::size_t total = p.Count();
    OctetPiece::Run runs[OctetPiece::kTileOctets];
    for (std::size_t a = 0; a < total;) {
        const std::size_t b = p.TileEnd(a);
        const std::size_t count = p.PlanTile(a, b, false, runs);
        for (std::size_t t = 0; t < p.tEnd; t += 8) {
            const std::size_t from = 2 * t, to = t * p.n;
            for (std::size_t u = 0; u < count; ++u) {
                const OctetPiece::Run& r = runs[u];
                if (r.octets == 4)
                    for (int q = 0; q < 4; ++q)
                        TurnOctet<Swap, Mask, true>(r.src[q] + from, p.rowStride, r.dst + to + 8 * q, p.n);
                else
                    TurnOctet<Swap, Mask, false>(r.src[0] + from, p.rowStride, r.dst + to, p.n);
            }
        }
        a = b;
    }
    _mm_sfence();
}
#endif

#if defined(GY_TURN_AVX2)
// The same in blocks of 16 rows x 8 time points on processors with AVX2: two
// blocks of 8 rows (lo and hi, each rowStride bytes from row to row) share a
// register, so that each image gets 16 values (32 bytes) per store at dst,
// those of lo and then those of hi. Eight images are written at a time: their
// lines lie a power of two apart and more of them would evict each other.
#define GY_AVX2 __attribute__((target("avx2"), always_inline)) inline
template <bool Swap, bool Mask>
GY_AVX2 __m256i LoadRows(const unsigned char* lo, const unsigned char* hi)
{
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
    if constexpr (Swap)
        x = _mm256_or_si256(_mm256_slli_epi16(x, 8), _mm256_srli_epi16(x, 8));
    if constexpr (Mask)
        x = _mm256_max_epi16(x, _mm256_setzero_si256());  // top bit set (below 0 as signed) -> 0
    return x;
}

template <bool Stream>
GY_AVX2 void Put32(std::uint16_t* dst, __m256i v)
{
    if constexpr (Stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}

// With Stream dst must lie on 32 bytes.
template <bool Swap, bool Mask, bool Stream>
GY_AVX2 void TurnPair(const unsigned char* lo, const unsigned char* hi, std::size_t rowStride, std::uint16_t* dst,
                      std::size_t n)
{
    const __m256i a0 = LoadRows<Swap, Mask>(lo, hi);
    const __m256i a1 = LoadRows<Swap, Mask>(lo + rowStride, hi + rowStride);
    const __m256i a2 = LoadRows<Swap, Mask>(lo + 2 * rowStride, hi + 2 * rowStride);
    const __m256i a3 = LoadRows<Swap, Mask>(lo + 3 * rowStride, hi + 3 * rowStride);
    const __m256i a4 = LoadRows<Swap, Mask>(lo + 4 * rowStride, hi + 4 * rowStride);
    const __m256i a5 = LoadRows<Swap, Mask>(lo + 5 * rowStride, hi + 5 * rowStride);
    const __m256i a6 = LoadRows<Swap, Mask>(lo + 6 * rowStride, hi + 6 * rowStride);
    const __m256i a7 = LoadRows<Swap, Mask>(lo + 7 * rowStride, hi + 7 * rowStride);
    const __m256i b0 = _mm256_unpacklo_epi16(a0, a1), b1 = _mm256_unpackhi_epi16(a0, a1);
    const __m256i b2 = _mm256_unpacklo_epi16(a2, a3), b3 = _mm256_unpackhi_epi16(a2, a3);
    const __m256i b4 = _mm256_unpacklo_epi16(a4, a5), b5 = _mm256_unpackhi_epi16(a4, a5);
    const __m256i b6 = _mm256_unpacklo_epi16(a6, a7), b7 = _mm256_unpackhi_epi16(a6, a7);
    const __m256i c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2);
    const __m256i c2 = _mm256_unpacklo_epi32(b1, b3), c3 = _mm256_unpackhi_epi32(b1, b3);
    const __m256i c4 = _mm256_unpacklo_epi32(b4, b6), c5 = _mm256_unpackhi_epi32(b4, b6);
    const __m256i c6 = _mm256_unpacklo_epi32(b5, b7), c7 = _mm256_unpackhi_epi32(b5, b7);
    Put32<Stream>(dst + 0 * n, _mm256_unpacklo_epi64(c0, c4));
    Put32<Stream>(dst + 1 * n, _mm256_unpackhi_epi64(c0, c4));
    Put32<Stream>(dst + 2 * n, _mm256_unpacklo_epi64(c1, c5));
    Put32<Stream>(dst + 3 * n, _mm256_unpackhi_epi64(c1, c5));
    Put32<Stream>(dst + 4 * n, _mm256_unpacklo_epi64(c2, c6));
    Put32<Stream>(dst + 5 * n, _mm256_unpackhi_epi64(c2, c6));
    Put32<Stream>(dst + 6 * n, _mm256_unpacklo_epi64(c3, c7));
    Put32<Stream>(dst + 7 * n, _mm256_unpackhi_epi64(c3, c7));
}

template <bool Swap, bool Mask>
__attribute__((target("avx2"))) void TurnBlocks16(const unsigned char* piece, std::size_t rowStride,
                                                  std::size_t columns, std::size_t span, std::size_t skip,
                                                  std::size_t rEnd, std::size_t tEnd, std::size_t r0, std::size_t n,
                                                  std::uint16_t* out)
{
    const std::size_t pixelStride = span * 2;
    for (std::size_t t = 0; t < tEnd; t += 8)
        for (std::size_t c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < rEnd; r += 16) {
                const unsigned char* src = piece + r * rowStride + c * pixelStride + (skip + t) * 2;
                TurnPair<Swap, Mask, false>(src, src + 8 * rowStride, rowStride, out + t * n + c * columns + r0 + r,
                                            n);
            }
}

// The same two octets at a time (16 rows) where their places follow one
// another: four of them that fill a line written past the caches.
template <bool Swap, bool Mask>
__attribute__((target("avx2"))) void TurnOctets16(const OctetPiece& p)
{
    const std::size_t total = p.Count();
    OctetPiece::Run runs[OctetPiece::kTileOctets];
    for (std::size_t a = 0; a < total;) {
        const std::size_t b = p.TileEnd(a);
        const std::size_t count = p.PlanTile(a, b, true, runs);
        for (std::size_t t = 0; t < p.tEnd; t += 8) {
            const std::size_t from = 2 * t, to = t * p.n;
            for (std::size_t u = 0; u < count; ++u) {
                const OctetPiece::Run& r = runs[u];
                if (r.octets == 4) {
                    TurnPair<Swap, Mask, true>(r.src[0] + from, r.src[1] + from, p.rowStride, r.dst + to, p.n);
                    TurnPair<Swap, Mask, true>(r.src[2] + from, r.src[3] + from, p.rowStride, r.dst + to + 16,
                                               p.n);
                } else if (r.octets == 2) {
                    TurnPair<Swap, Mask, false>(r.src[0] + from, r.src[1] + from, p.rowStride, r.dst + to, p.n);
                } else {
                    TurnOctet<Swap, Mask, false>(r.src[0] + from, p.rowStride, r.dst + to, p.n);
                }
            }
        }
        a = b;
    }
    _mm_sfence();
}
#undef GY_AVX2

bool TurnWithAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

#if defined(__SSE2__)
// 16-bit values decoded 32 at a time (one 64-byte line of dst, which lies on
// 64 bytes) and written past the caches.
template <bool Swap, bool Mask>
void DecodeLines(const unsigned char* src, std::size_t lines, std::uint16_t* dst)
{
    for (std::size_t i = 0; i < lines; ++i, src += 64, dst += 32)
        for (int q = 0; q < 4; ++q) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * q));
            if constexpr (Swap)
                x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
            if constexpr (Mask)
                x = _mm_max_epi16(x, _mm_setzero_si128());  // top bit set (below 0 as signed) -> 0
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 8 * q), x);
        }
}
#endif

#if defined(GY_TURN_AVX2)
template <bool Swap, bool Mask>
__attribute__((target("avx2"))) void DecodeLines16(const unsigned char* src, std::size_t lines, std::uint16_t* dst)
{
    for (std::size_t i = 0; i < lines; ++i, src += 64, dst += 32)
        for (int q = 0; q < 2; ++q) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * q));
            if constexpr (Swap)
                x = _mm256_or_si256(_mm256_slli_epi16(x, 8), _mm256_srli_epi16(x, 8));
            if constexpr (Mask)
                x = _mm256_max_epi16(x, _mm256_setzero_si256());
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 16 * q), x);
        }
}
#endif

// Decodes count 8-bit or 16-bit values into dst, which the caller does not
// read again soon: the whole 64-byte lines of 16-bit values are written past
// the caches (EndStreaming orders those writes before anything after them).
void DecodeStreaming(const unsigned char* src, std::size_t count, int bytesPerValue, bool big, bool highBitToZero,
                     std::uint16_t* dst)
{
#if defined(__SSE2__)
    if (bytesPerValue == 2 && (reinterpret_cast<std::uintptr_t>(dst) & 1) == 0) {
        const std::size_t lead =
            std::min(count, ((64 - (reinterpret_cast<std::uintptr_t>(dst) & 63)) & 63) / 2);
        Decode16(src, lead, 2, big, highBitToZero, dst);
        const std::size_t lines = (count - lead) / 32;
        const bool swap = big != HostIsBigEndian();
        const unsigned char* from = src + 2 * lead;
        std::uint16_t* to = dst + lead;
#define GY_LINES(kernel)                                                                                           \
    do {                                                                                                           \
        if (swap && highBitToZero)                                                                                 \
            kernel<true, true>(from, lines, to);                                                                   \
        else if (swap)                                                                                             \
            kernel<true, false>(from, lines, to);                                                                  \
        else if (highBitToZero)                                                                                    \
            kernel<false, true>(from, lines, to);                                                                  \
        else                                                                                                       \
            kernel<false, false>(from, lines, to);                                                                 \
    } while (false)
#if defined(GY_TURN_AVX2)
        if (ForeignTurnPathLimit().load(std::memory_order_relaxed) >= ForeignTurnPath::AVX2 && TurnWithAvx2())
            GY_LINES(DecodeLines16);
        else
#endif
            GY_LINES(DecodeLines);
#undef GY_LINES
        const std::size_t done = lead + 32 * lines;
        Decode16(src + 2 * done, count - done, 2, big, highBitToZero, dst + done);
        return;
    }
#endif
    Decode16(src, count, bytesPerValue, big, highBitToZero, dst);
}

void EndStreaming()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// A scratch buffer for pieces of files, kept by each thread so that reading a
// run does not ask the system for fresh pages again and again.
std::vector<unsigned char>& Scratch()
{
    thread_local std::vector<unsigned char> scratch;
    return scratch;
}

// Memory for the pieces of time-fastest runs, kept by each thread: whole
// large pages, asked for as such before they are first touched. Turning a
// piece reads it across many rows at once; with 4 kB pages every row would
// be a page of its own for the address translation.
class PieceMemory {
public:
    ~PieceMemory() { std::free(m_data); }
    unsigned char* Get(std::size_t bytes)
    {
        if (bytes > m_capacity) {
            std::free(m_data);
            m_capacity = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
            m_data = static_cast<unsigned char*>(std::aligned_alloc(kLargePageBytes, m_capacity));
            if (!m_data) {
                m_capacity = 0;
                throw std::bad_alloc();
            }
#ifdef MADV_HUGEPAGE
            madvise(m_data, m_capacity, MADV_HUGEPAGE);
#endif
        }
        return m_data;
    }

private:
    static constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
    unsigned char* m_data = nullptr;
    std::size_t m_capacity = 0;
};

PieceMemory& TimeFastestScratch()
{
    thread_local PieceMemory memory;
    return memory;
}

// Value t of each of n pixels whose values lie span bytes apart, B bytes each,
// one after the other into dst.
template <std::size_t B>
void GatherForeignValues(const unsigned char* src, std::size_t span, std::size_t n, unsigned char* dst)
{
    for (std::size_t p = 0; p < n; ++p, src += span, dst += B)
        std::memcpy(dst, src, B);
}

// Where file-order value i (= r x columns + c) is stored: at i (Plain), at
// rows x columns - 1 - i (Reversed) or at r + c x columns (Transposed).
struct Placement {
    enum Kind { Plain, Reversed, Transposed } kind = Plain;
    std::size_t rows = 0, columns = 0;
};

void Place(const std::vector<std::uint16_t>& fileOrder, const Placement& placement, std::uint16_t* out)
{
    if (placement.kind == Placement::Plain) {
        std::copy(fileOrder.begin(), fileOrder.end(), out);
    } else if (placement.kind == Placement::Reversed) {
        std::reverse_copy(fileOrder.begin(), fileOrder.end(), out);
    } else {
        // Transposed, a row of the file at a time (no division per value).
        const std::uint16_t* src = fileOrder.data();
        for (std::size_t r = 0; r < placement.rows; ++r, src += placement.columns)
            for (std::size_t c = 0; c < placement.columns; ++c)
                out[r + c * placement.columns] = src[c];
    }
}

// 32-bit integers to 16 bits: value x 65535 / maximum, truncated, at most 65535.
void ScaleIntegers(const std::vector<std::uint32_t>& raw, std::uint32_t maximum, std::vector<std::uint16_t>& out)
{
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (maximum == 0) {
            out[i] = 0;
            continue;
        }
        const double v = std::trunc(static_cast<double>(raw[i]) * 65535.0 / static_cast<double>(maximum));
        out[i] = static_cast<std::uint16_t>(std::min(v, 65535.0));
    }
}

// Floats limited to 0 .. maximum, then value x top / maximum, truncated.
void ScaleFloats(const std::vector<float>& raw, float maximum, double top, std::vector<std::uint16_t>& out)
{
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!(maximum > 0.0f) || !std::isfinite(maximum)) {
            out[i] = 0;
            continue;
        }
        double v = raw[i];
        if (!(v > 0.0))
            v = 0.0;  // also NaN
        if (v > maximum)
            v = maximum;
        out[i] = static_cast<std::uint16_t>(std::min(std::trunc(v * top / static_cast<double>(maximum)), 65535.0));
    }
}

void IntegerRange(const std::vector<std::uint32_t>& raw, std::uint32_t& lo, std::uint32_t& hi)
{
    lo = std::numeric_limits<std::uint32_t>::max();
    hi = 0;
    for (std::uint32_t v : raw) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (raw.empty())
        lo = 0;
}

void FloatRange(const std::vector<float>& raw, float& lo, float& hi)
{
    bool any = false;
    lo = hi = 0.0f;
    for (float v : raw) {
        if (!std::isfinite(v))
            continue;
        if (!any) {
            lo = hi = v;
            any = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// A piece of a time-fastest file in memory: rows x columns pixels from row r0
// on (rows rowStride bytes apart), each with span values of B bytes, of which
// value skip + t belongs to image t; the images go to out (n values each,
// pixel (r, c) at r + c x columns).
struct TimeFastestPiece {
    const unsigned char* piece = nullptr;
    std::size_t rowStride = 0;
    std::size_t rows = 0, columns = 0, r0 = 0;
    std::size_t span = 0, skip = 0, bytesPerValue = 2, n = 0;
    bool big = false;              // the file's byte order
    bool swap = false;             // not the host's
    bool highBitToZero = false;
    std::uint16_t* out = nullptr;
};

// Images t0 .. t1 - 1 of a piece, into their places in out. Whole blocks of
// 8 rows x 8 images are turned in registers, the rest value by value. When
// the columns and rows come in eights the blocks go tile by tile and whole
// lines of the images are written past the caches; otherwise image after
// image through them.
void TurnTimeFastest(const TimeFastestPiece& p, std::size_t t0, std::size_t t1)
{
    const std::size_t B = p.bytesPerValue;
    const std::size_t R = p.rows, columns = p.columns;
    const ForeignTurnPath path = ForeignTurnPathLimit().load(std::memory_order_relaxed);
    std::size_t RB = 0, TB = t0;  // rows and images (from t0 on) turned in blocks
    if (B == 2 && t1 - t0 >= 8 && path != ForeignTurnPath::Plain) {
        const std::size_t tEnd = (t1 - t0) / 8 * 8;
        const std::size_t skip = p.skip + t0;
        const std::size_t rowStride = p.rowStride;
        std::uint16_t* o = p.out + t0 * p.n;
#define GY_SWAP_MASK(call)                                                                                         \
    do {                                                                                                           \
        if (p.swap && p.highBitToZero)                                                                             \
            call(true, true);                                                                                      \
        else if (p.swap)                                                                                           \
            call(true, false);                                                                                     \
        else if (p.highBitToZero)                                                                                  \
            call(false, true);                                                                                     \
        else                                                                                                       \
            call(false, false);                                                                                    \
    } while (false)
#if defined(__SSE2__)
        // Columns and rows in eights and images on 16 bytes (the allocator's
        // least): whole octets, the images written past the caches.
        if (columns % 8 == 0 && R % 8 == 0 && p.r0 % 8 == 0 && (reinterpret_cast<std::uintptr_t>(o) & 15) == 0) {
            OctetPiece q;
            q.piece = p.piece + skip * 2;
            q.rowStride = rowStride;
            q.pixelStride = p.span * 2;
            q.columns = columns;
            q.r0 = p.r0;
            q.perColumn = R / 8;
            q.n = p.n;
            q.tEnd = tEnd;
            q.out = o;
            q.everyRow = p.r0 == 0 && R == columns;  // the images are square
#if defined(GY_TURN_AVX2)
            if (path >= ForeignTurnPath::AVX2 && TurnWithAvx2()) {
#define GY_CALL(swap, mask) TurnOctets16<swap, mask>(q)
                GY_SWAP_MASK(GY_CALL);
#undef GY_CALL
                RB = R;
            }
#endif
            if (RB == 0) {
#define GY_CALL(swap, mask) TurnOctets<swap, mask>(q)
                GY_SWAP_MASK(GY_CALL);
#undef GY_CALL
                RB = R;
            }
        }
#endif
#define GY_TURN(kernel, first, rEnd)                                                                              \
    do {                                                                                                           \
        const unsigned char* in = p.piece + (first) * rowStride;                                                   \
        const std::size_t r0 = p.r0 + (first);                                                                     \
        if (p.swap && p.highBitToZero)                                                                             \
            kernel<true, true>(in, rowStride, columns, p.span, skip, rEnd, tEnd, r0, p.n, o);                     \
        else if (p.swap)                                                                                           \
            kernel<true, false>(in, rowStride, columns, p.span, skip, rEnd, tEnd, r0, p.n, o);                    \
        else if (p.highBitToZero)                                                                                  \
            kernel<false, true>(in, rowStride, columns, p.span, skip, rEnd, tEnd, r0, p.n, o);                    \
        else                                                                                                       \
            kernel<false, false>(in, rowStride, columns, p.span, skip, rEnd, tEnd, r0, p.n, o);                   \
    } while (false)
#if defined(GY_TURN_AVX2)
        if (RB == 0 && path >= ForeignTurnPath::AVX2 && R >= 16 && TurnWithAvx2()) {
            GY_TURN(TurnBlocks16, std::size_t(0), R / 16 * 16);
            RB = R / 16 * 16;
        }
#endif
#if defined(__SSE2__)
        if (R - RB >= 8) {
            GY_TURN(TurnBlocks, RB, (R - RB) / 8 * 8);
            RB += (R - RB) / 8 * 8;
        }
#endif
#undef GY_TURN
#undef GY_SWAP_MASK
        if (RB > 0)
            TB = t0 + tEnd;
    }
    // The edges that do not fill a block: the last rows of the images turned
    // in blocks, every row of the images after them.
    const auto values = [&](std::size_t tBegin, std::size_t tEnd, std::size_t rBegin) {
        for (std::size_t t = tBegin; t < tEnd; ++t) {
            std::uint16_t* image = p.out + t * p.n + p.r0;
            for (std::size_t c = 0; c < columns; ++c)
                for (std::size_t r = rBegin; r < R; ++r) {
                    const unsigned char* src = p.piece + r * p.rowStride + (c * p.span + p.skip + t) * B;
                    image[c * columns + r] = B == 1 ? src[0] : DecodeOne(src, p.big, p.highBitToZero);
                }
        }
    };
    if (RB < R)
        values(t0, TB, RB);
    values(TB, t1, 0);
}

}  // namespace

void LimitForeignTurnPath(ForeignTurnPath widest)
{
    ForeignTurnPathLimit().store(widest);
}

ForeignTurnPath ForeignTurnPathInUse()
{
    const ForeignTurnPath limit = ForeignTurnPathLimit().load();
#if defined(GY_TURN_AVX2)
    if (limit >= ForeignTurnPath::AVX2 && TurnWithAvx2())
        return ForeignTurnPath::AVX2;
#endif
#if defined(__SSE2__)
    if (limit >= ForeignTurnPath::SSE2)
        return ForeignTurnPath::SSE2;
#endif
    return ForeignTurnPath::Plain;
}

int ForeignBytesPerValue(int pixelFormat)
{
    switch (pixelFormat) {
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 4: return 4;
    default: return 0;
    }
}

std::uint64_t ForeignImageOffset(const ForeignFormatLayout& l, std::uint64_t i)
{
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(ForeignBytesPerValue(l.pixelFormat)) *
                                     static_cast<std::uint64_t>(std::max(l.rows, 0)) *
                                     static_cast<std::uint64_t>(std::max(l.columns, 0));
    std::uint64_t a = 0, b = 0, sum = 0;
    if (__builtin_mul_overflow(i + 1, l.subHeaderSize, &a) || __builtin_mul_overflow(imageBytes, i, &b) ||
        __builtin_add_overflow(l.headerSize, a, &sum) || __builtin_add_overflow(sum, b, &sum))
        return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

std::string ForeignFormatReader::Where() const
{
    return "File " + QuotedReaderPath(m_path) + ": ";
}

bool ForeignFormatReader::Open(const std::string& path, const ForeignFormatLayout& l, ReaderFailure& failure)
{
    m_file.Close();
    m_path = path;
    m_layout = l;
    m_window.clear();  // its memory is kept for the next file
    m_windowFirst = m_windowCount = 0;
    if (!m_file.Open(path))
        return FailReading(failure, "ERROR: File " + QuotedReaderPath(path) + " not found !");
    const std::string where = "ERROR: Can not read images of " + QuotedReaderPath(path) + ": ";
    // A layout that is refused leaves the reader closed.
    const auto refuse = [this, &failure](const std::string& text) {
        m_file.Close();
        return FailReading(failure, text);
    };
    if (l.rows < 1 || l.columns < 1)
        return refuse(where + "the image size " + std::to_string(l.rows) + " rows x " +
                      std::to_string(l.columns) + " columns is not a size.");
    if (static_cast<std::uint64_t>(l.rows) * static_cast<std::uint64_t>(l.columns) > kMaxPixels)
        return refuse(where + "the image size " + std::to_string(l.rows) + " x " + std::to_string(l.columns) +
                      " is too large.");
    if (ForeignBytesPerValue(l.pixelFormat) == 0)
        return refuse(where + "pixel format " + std::to_string(l.pixelFormat) +
                      " is not read (1 to 4 are).");
    if (l.timePoints < 0)
        return refuse(where + "the time points " + std::to_string(l.timePoints) + " are below 0.");
    if (l.timePoints > 0 && l.rows != l.columns)
        return refuse(where + "images whose values lie time fastest must be square (" +
                      std::to_string(l.rows) + " rows x " + std::to_string(l.columns) + " columns).");
    return true;
}

std::uint64_t ForeignFormatReader::ImageCount() const
{
    const ForeignFormatLayout& l = m_layout;
    const std::uint64_t B = static_cast<std::uint64_t>(ForeignBytesPerValue(l.pixelFormat));
    const std::uint64_t n = static_cast<std::uint64_t>(l.rows) * static_cast<std::uint64_t>(l.columns);
    if (!m_file.IsOpen() || B == 0 || n == 0 || m_file.Length() < l.headerSize)
        return 0;
    const std::uint64_t body = m_file.Length() - l.headerSize;
    if (l.timePoints > 0)
        return body / B >= n * static_cast<std::uint64_t>(l.timePoints) ? static_cast<std::uint64_t>(l.timePoints)
                                                                          : 0;
    const std::uint64_t stride = l.subHeaderSize + n * B;
    return stride == 0 ? 0 : body / stride;
}

bool ForeignFormatReader::CheckIndex(int imageIndex, ReaderFailure& failure) const
{
    if (!m_file.IsOpen())
        return FailReading(failure, "ERROR: No file is open for reading images.");
    if (imageIndex < 0)
        return FailReading(failure, "ERROR: " + Where() + "image index " + std::to_string(imageIndex) + " is below 0.");
    if (m_layout.timePoints > 0 && imageIndex >= m_layout.timePoints)
        return FailReading(failure, "ERROR: " + Where() + "image index " + std::to_string(imageIndex) +
                                 " asked for, but each pixel holds " + std::to_string(m_layout.timePoints) +
                                 " time points.");
    return true;
}

bool ForeignFormatReader::ReadValues(int imageIndex, std::vector<unsigned char>& bytes, ReaderFailure& failure) const
{
    if (!CheckIndex(imageIndex, failure))
        return false;
    const ForeignFormatLayout& l = m_layout;
    const std::uint64_t B = static_cast<std::uint64_t>(ForeignBytesPerValue(l.pixelFormat));
    const std::uint64_t n = static_cast<std::uint64_t>(l.rows) * static_cast<std::uint64_t>(l.columns);
    const std::uint64_t index = static_cast<std::uint64_t>(imageIndex);
    const std::string sizes = std::to_string(l.rows) + " x " + std::to_string(l.columns) + " values of " +
                              std::to_string(B) + " bytes, header size " + std::to_string(l.headerSize);

    std::uint64_t first = 0, end = 0;  // the first value's offset and the end of the last value
    if (l.timePoints == 0) {
        first = ForeignImageOffset(l, index);
        end = first > std::numeric_limits<std::uint64_t>::max() - n * B ? first : first + n * B;
    } else {
        const std::uint64_t T = static_cast<std::uint64_t>(l.timePoints);
        first = l.headerSize + index * B;
        end = first + ((n - 1) * T) * B + B;
        if (first < l.headerSize || end < first)
            first = end = std::numeric_limits<std::uint64_t>::max();
    }
    if (first > m_file.Length())
        return FailReading(failure, "ERROR: Unable to position file pointer in proecedure LoadForeignFormat\n\n" + Where() +
                                 "image " + std::to_string(imageIndex) + " would start at byte " +
                                 (first == std::numeric_limits<std::uint64_t>::max() ? std::string("(beyond 2^64)")
                                                                                     : std::to_string(first)) +
                                 " (" + sizes + ", sub-header size " + std::to_string(l.subHeaderSize) +
                                 "); the file holds " + std::to_string(m_file.Length()) + " bytes.");
    if (end > m_file.Length() || end == first)
        return FailReading(failure, "ERROR: Reading past the end of file!\n\n" + Where() + "image " +
                                 std::to_string(imageIndex) + " (" + sizes + ", sub-header size " +
                                 std::to_string(l.subHeaderSize) + ", time points " + std::to_string(l.timePoints) +
                                 ") ends at byte " + std::to_string(end) + "; the file holds " +
                                 std::to_string(m_file.Length()) + " bytes.");

    bytes.resize(static_cast<std::size_t>(n * B));
    if (l.timePoints == 0) {
        if (!m_file.ReadAt(first, bytes.data(), bytes.size()))
            return FailReading(failure, "ERROR: Can not read " + QuotedReaderPath(m_path) + ".");
        return true;
    }
    // Time fastest: out of the window of time points, read again when the
    // image lies outside it.
    if (index < m_windowFirst || index - m_windowFirst >= m_windowCount)
        if (!FillWindow(index, failure))
            return false;
    const std::size_t span = static_cast<std::size_t>(m_windowCount * B);
    const unsigned char* src = m_window.data() + (index - m_windowFirst) * B;
    switch (B) {
    case 1: GatherForeignValues<1>(src, span, static_cast<std::size_t>(n), bytes.data()); break;
    case 2: GatherForeignValues<2>(src, span, static_cast<std::size_t>(n), bytes.data()); break;
    default: GatherForeignValues<4>(src, span, static_cast<std::size_t>(n), bytes.data()); break;
    }
    return true;
}

bool ForeignFormatReader::FillWindow(std::uint64_t index, ReaderFailure& failure) const
{
    const ForeignFormatLayout& l = m_layout;
    const std::uint64_t B = static_cast<std::uint64_t>(ForeignBytesPerValue(l.pixelFormat));
    const std::uint64_t n = static_cast<std::uint64_t>(l.rows) * static_cast<std::uint64_t>(l.columns);
    const std::uint64_t T = static_cast<std::uint64_t>(l.timePoints);
    const std::uint64_t stride = T * B;
    const std::uint64_t first = l.headerSize + index * B;
    // The caller checked that image index lies in the file; the window ends
    // where the last pixel's values in the file end.
    const std::uint64_t lastStart = first + (n - 1) * stride;
    const std::uint64_t inFile = (m_file.Length() - lastStart) / B;
    const std::uint64_t count =
        std::min({T - index, inFile, std::max<std::uint64_t>(1, m_windowBytes / (n * B))});
    const std::uint64_t span = count * B;  // bytes of one pixel's values in the window
    m_windowCount = 0;
    m_window.resize(static_cast<std::size_t>(n * span));
    const std::string cannotRead = "ERROR: Can not read " + QuotedReaderPath(m_path) + ".";
    if (span == stride) {
        // Every time point: the window is the file's region as it lies.
        if (!m_file.ReadAt(first, m_window.data(), m_window.size()))
            return FailReading(failure, cannotRead);
    } else if (stride > 4096 && 2 * span < stride) {
        // Far apart: each pixel's values on their own.
        for (std::uint64_t p = 0; p < n; ++p)
            if (!m_file.ReadAt(first + p * stride, m_window.data() + p * span, static_cast<std::size_t>(span)))
                return FailReading(failure, cannotRead);
    } else {
        // Close together: the region in pieces, each pixel's values picked out.
        std::vector<unsigned char>& piece = Scratch();
        const std::uint64_t perPiece = std::max<std::uint64_t>(1, kPieceBytes / stride);
        for (std::uint64_t p0 = 0; p0 < n; p0 += perPiece) {
            const std::uint64_t p1 = std::min(n, p0 + perPiece);
            piece.resize(static_cast<std::size_t>((p1 - p0 - 1) * stride + span));
            if (!m_file.ReadAt(first + p0 * stride, piece.data(), piece.size()))
                return FailReading(failure, cannotRead);
            for (std::uint64_t p = p0; p < p1; ++p)
                std::memcpy(m_window.data() + p * span, piece.data() + (p - p0) * stride, static_cast<std::size_t>(span));
        }
    }
    m_windowFirst = index;
    m_windowCount = count;
    return true;
}

bool ForeignFormatReader::ReadImage(int imageIndex, const ForeignFormatOptions& options, ForeignImage& image,
                                    ReaderFailure& failure) const
{
    if (!CheckIndex(imageIndex, failure))
        return false;
    ForeignImage out;
    if (options.readGEHeader) {
        if (!ReadGEHeaderGeometry(m_file, m_path, out.geometry, failure))
            return false;
        out.geometryRead = true;
    }
    std::vector<unsigned char>& bytes = m_bytes;
    if (!ReadValues(imageIndex, bytes, failure))
        return false;
    // The pixels go into the buffer the caller's image holds (a series read
    // image after image allocates it once).
    out.image.pixels = std::move(image.image.pixels);

    const ForeignFormatLayout& l = m_layout;
    const std::size_t n = static_cast<std::size_t>(l.rows) * static_cast<std::size_t>(l.columns);
    const int B = ForeignBytesPerValue(l.pixelFormat);
    Placement placement;
    placement.rows = static_cast<std::size_t>(l.rows);
    placement.columns = static_cast<std::size_t>(l.columns);
    if (l.timePoints > 0)
        placement.kind = Placement::Transposed;
    else if (options.reverseAxes)
        placement.kind = Placement::Reversed;
    out.image.rows = l.rows;
    out.image.columns = l.columns;
    std::uint16_t* pixels = nullptr;
    if (options.pixelsInto && !(l.rows == 512 && l.columns == 512)) {
        out.image.pixels.clear();
        pixels = options.pixelsInto;
    } else {
        out.image.pixels.resize(n);
        pixels = out.image.pixels.data();
    }
    if ((l.pixelFormat == 1 || l.pixelFormat == 2) && placement.kind == Placement::Plain) {
        // Already in place: decoded straight into the image.
        Decode16(bytes.data(), n, B, l.bigEndian, options.setHighBitToZero, pixels);
        out.image.statistics =
            ComputeScannerImageStatistics(pixels, l.rows, l.columns, kForeignStatisticsRule, options.statistics);
        HalveScannerImage(out.image);
        image = std::move(out);
        return true;
    }
    std::vector<std::uint16_t> values(n);
    if (l.pixelFormat == 1 || l.pixelFormat == 2) {
        Decode16(bytes.data(), n, B, l.bigEndian, options.setHighBitToZero, values.data());
    } else if (l.pixelFormat == 3) {
        std::vector<std::uint32_t> raw(n);
        for (std::size_t i = 0; i < n; ++i) {
            raw[i] = Load32(bytes.data() + 4 * i, l.bigEndian);
            if (options.signedIntegers && (raw[i] & 0x80000000u))
                raw[i] = 0;
        }
        std::uint32_t maximum = options.rawMaxInt;
        if (options.rawMaxPerImage) {
            IntegerRange(raw, out.rawMinInt, out.rawMaxInt);
            out.rangeFromImage = true;
            maximum = out.rawMaxInt;
        }
        if (options.rawKeepValues && !options.rawMaxPerImage)
            for (std::size_t i = 0; i < n; ++i)
                values[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(raw[i], 65535u));
        else
            ScaleIntegers(raw, maximum, values);
    } else {
        std::vector<float> raw(n);
        for (std::size_t i = 0; i < n; ++i)
            raw[i] = LoadFloat(bytes.data() + 4 * i, l.bigEndian);
        float maximum = options.rawMaxFloat;
        if (options.rawMaxPerImage) {
            FloatRange(raw, out.rawMinFloat, out.rawMaxFloat);
            out.rangeFromImage = true;
            maximum = out.rawMaxFloat;
        }
        if (options.rawKeepValues && !options.rawMaxPerImage) {
            for (std::size_t i = 0; i < n; ++i) {
                const double v = raw[i];
                values[i] = v > 0.0 ? static_cast<std::uint16_t>(std::min(std::floor(v + 0.5), 65535.0)) : 0;
            }
        } else {
            ScaleFloats(raw, maximum, options.rawMaxPerImage ? 4096.0 : options.rawFloatTop, values);
        }
    }
    out.image.statistics =
        ComputeScannerImageStatistics(values.data(), l.rows, l.columns, kForeignStatisticsRule, options.statistics);
    Place(values, placement, pixels);
    HalveScannerImage(out.image);
    image = std::move(out);
    return true;
}

bool ForeignFormatReader::ReadImageToBuffer(int imageIndex, std::uint16_t* buffer, ReaderFailure& failure) const
{
    std::vector<unsigned char>& bytes = m_bytes;
    if (!buffer)
        return FailReading(failure, "ERROR: No buffer for the image.");
    if (!ReadValues(imageIndex, bytes, failure))
        return false;
    DecodeToBuffer(bytes, buffer);
    return true;
}

bool ForeignFormatReader::ReadImageToBuffer(int imageIndex, std::vector<std::uint16_t>& buffer,
                                            ReaderFailure& failure) const
{
    // The image is found inside the file before its buffer is had.
    std::vector<unsigned char> bytes;
    if (!ReadValues(imageIndex, bytes, failure))
        return false;
    buffer.assign(static_cast<std::size_t>(m_layout.rows) * static_cast<std::size_t>(m_layout.columns), 0);
    DecodeToBuffer(bytes, buffer.data());
    return true;
}

void ForeignFormatReader::DecodeToBuffer(const std::vector<unsigned char>& bytes, std::uint16_t* buffer) const
{
    const ForeignFormatLayout& l = m_layout;
    const std::size_t n = static_cast<std::size_t>(l.rows) * static_cast<std::size_t>(l.columns);
    std::vector<std::uint16_t> values(n);
    if (l.pixelFormat == 1 || l.pixelFormat == 2) {
        Decode16(bytes.data(), n, ForeignBytesPerValue(l.pixelFormat), l.bigEndian, true, values.data());
    } else if (l.pixelFormat == 3) {
        std::vector<std::uint32_t> raw(n);
        for (std::size_t i = 0; i < n; ++i)
            raw[i] = Load32(bytes.data() + 4 * i, l.bigEndian);
        std::uint32_t lo = 0, hi = 0;
        IntegerRange(raw, lo, hi);
        ScaleIntegers(raw, hi, values);
    } else {
        std::vector<float> raw(n);
        for (std::size_t i = 0; i < n; ++i)
            raw[i] = LoadFloat(bytes.data() + 4 * i, l.bigEndian);
        float lo = 0.0f, hi = 0.0f;
        FloatRange(raw, lo, hi);
        ScaleFloats(raw, hi, 65535.0, values);
    }
    Placement placement;
    placement.rows = static_cast<std::size_t>(l.rows);
    placement.columns = static_cast<std::size_t>(l.columns);
    if (l.timePoints > 0)
        placement.kind = Placement::Transposed;
    Place(values, placement, buffer);
}

bool ForeignFormatReader::ReadRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes,
                                  std::vector<std::uint16_t>& out, ReaderFailure& failure) const
{
    if (!CheckRun(firstImage, count, failure))
        return false;
    // Sized only now that the run was found inside the file.
    out.resize(static_cast<std::size_t>(m_layout.rows) * static_cast<std::size_t>(m_layout.columns) *
               static_cast<std::size_t>(count));
    return ReadCheckedRun(firstImage, count, setHighBitToZero, reverseAxes, out.data(), failure);
}

bool ForeignFormatReader::ReadRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes,
                                  std::uint16_t* out, ReaderFailure& failure) const
{
    if (!out)
        return FailReading(failure, "ERROR: No buffer for the images.");
    return CheckRun(firstImage, count, failure) &&
           ReadCheckedRun(firstImage, count, setHighBitToZero, reverseAxes, out, failure);
}

bool ForeignFormatReader::CheckRun(int firstImage, int count, ReaderFailure& failure) const
{
    const ForeignFormatLayout& l = m_layout;
    if (l.pixelFormat != 1 && l.pixelFormat != 2)
        return FailReading(failure, "ERROR: " + Where() + "whole runs are read of 8-bit and 16-bit images only.");
    if (count < 1)
        return FailReading(failure, "ERROR: " + Where() + "a run of " + std::to_string(count) + " images asked for.");
    // The first and the last image check every position and length.
    const long long lastImage = static_cast<long long>(firstImage) + count - 1;
    if (lastImage > std::numeric_limits<int>::max())
        return FailReading(failure, "ERROR: " + Where() + "images " + std::to_string(firstImage) + " to " +
                                        std::to_string(lastImage) + " asked for; image numbers end at " +
                                        std::to_string(std::numeric_limits<int>::max()) + ".");
    if (!CheckIndex(firstImage, failure) || !CheckIndex(static_cast<int>(lastImage), failure))
        return false;
    {
        // Positions of the last image (the first lies before it).
        const std::uint64_t B = static_cast<std::uint64_t>(ForeignBytesPerValue(l.pixelFormat));
        const std::uint64_t n = static_cast<std::uint64_t>(l.rows) * static_cast<std::uint64_t>(l.columns);
        const std::uint64_t last = static_cast<std::uint64_t>(firstImage) + static_cast<std::uint64_t>(count) - 1;
        std::uint64_t end = 0;
        if (l.timePoints == 0) {
            const std::uint64_t start = ForeignImageOffset(l, last);
            end = start == std::numeric_limits<std::uint64_t>::max() ? start : start + n * B;
        } else {
            // At most 2^28 pixels x 2^31 time points x 4 bytes: no overflow before the header is added.
            const std::uint64_t body = (((n - 1) * static_cast<std::uint64_t>(l.timePoints)) + last) * B + B;
            if (__builtin_add_overflow(l.headerSize, body, &end))
                end = std::numeric_limits<std::uint64_t>::max();
        }
        if (end > m_file.Length())
            return FailReading(failure, "ERROR: Reading past the end of file!\n\n" + Where() + "images " +
                                     std::to_string(firstImage) + " to " + std::to_string(last) + " end at byte " +
                                     std::to_string(end) + "; the file holds " + std::to_string(m_file.Length()) +
                                     " bytes.");
    }
    return true;
}

bool ForeignFormatReader::ReadCheckedRun(int firstImage, int count, bool setHighBitToZero, bool reverseAxes,
                                         std::uint16_t* out, ReaderFailure& failure) const
{
    const ForeignFormatLayout& l = m_layout;
    const std::size_t B = static_cast<std::size_t>(ForeignBytesPerValue(l.pixelFormat));
    const std::size_t rows = static_cast<std::size_t>(l.rows), columns = static_cast<std::size_t>(l.columns);
    const std::size_t n = rows * columns;
    const std::size_t images = static_cast<std::size_t>(count);
    const bool big = l.bigEndian;

    if (l.timePoints == 0) {
        const std::uint64_t imageBytes = n * B;
        const std::uint64_t stride = imageBytes + l.subHeaderSize;
        const std::uint64_t start = ForeignImageOffset(l, static_cast<std::uint64_t>(firstImage));
        const auto cannotRead = [this, &failure] {
            return FailReading(failure, "ERROR: Can not read " + QuotedReaderPath(m_path) + ".");
        };
        if (B == 2 && l.subHeaderSize == 0 && big == HostIsBigEndian() && !setHighBitToZero) {
            // The values as they lie: straight into the result in one read.
            if (!m_file.ReadAt(start, out, images * n * 2))
                return cannotRead();
        } else {
            // Through a piece that stays in the processor's caches, decoded
            // from there into the result once: read into the result and
            // decoded in place, every value would travel to memory and back
            // twice.
            std::vector<unsigned char>& piece = Scratch();
            const std::size_t perPiece = static_cast<std::size_t>(std::max<std::uint64_t>(1, kStageBytes / stride));
            if (imageBytes > kStageBytes) {
                // Images larger than a piece: each in pieces of its own (the
                // piece is kept for the thread's next runs, so it stays small).
                piece.resize(static_cast<std::size_t>(kStageBytes));
                for (std::size_t i = 0; i < images; ++i)
                    for (std::uint64_t done = 0; done < imageBytes; done += kStageBytes) {
                        const std::size_t bytes = static_cast<std::size_t>(std::min(kStageBytes, imageBytes - done));
                        if (!m_file.ReadAt(start + i * stride + done, piece.data(), bytes))
                            return cannotRead();
                        DecodeStreaming(piece.data(), bytes / B, static_cast<int>(B), big, setHighBitToZero,
                                        out + i * n + done / B);
                    }
            }
            for (std::size_t i0 = 0; i0 < images && imageBytes <= kStageBytes; i0 += perPiece) {
                const std::size_t k = std::min(perPiece, images - i0);
                piece.resize(static_cast<std::size_t>((k - 1) * stride + imageBytes));
                if (!m_file.ReadAt(start + i0 * stride, piece.data(), piece.size()))
                    return cannotRead();
                for (std::size_t j = 0; j < k; ++j)
                    DecodeStreaming(piece.data() + j * stride, n, static_cast<int>(B), big, setHighBitToZero,
                                    out + (i0 + j) * n);
            }
            EndStreaming();
        }
        if (reverseAxes)
            for (std::size_t j = 0; j < images; ++j)
                std::reverse(out + j * n, out + (j + 1) * n);
        return true;
    }

    // Time fastest: pieces of whole rows of pixels, each with all its time
    // points (or, when few are wanted, just those), turned around in blocks of
    // 8 pixels x 8 time points, so that reads and writes both run along memory.
    const std::size_t T = static_cast<std::size_t>(l.timePoints);
    const bool whole = images * 4 >= T;
    const std::size_t span = whole ? T : images;   // values per pixel in the piece
    const std::size_t skip = whole ? static_cast<std::size_t>(firstImage) : 0;
    const std::size_t rowBytes = columns * span * B;
    std::size_t rowsPerPiece = std::clamp<std::size_t>(4 * kPieceBytes / std::max<std::size_t>(rowBytes, 1), 1, rows);
    if (rowsPerPiece > 8 && rowsPerPiece < rows)
        rowsPerPiece = rowsPerPiece / 8 * 8;  // whole blocks of rows in every piece
    // The rows of a whole piece lie apart by an odd number of 64-byte lines
    // in memory: a block reads its pixels from 8 or 16 rows at once, which at
    // a stride of a power of two (times an odd number) share few cache sets.
    std::size_t rowStride = rowBytes;
    if (whole && rowsPerPiece > 1) {
        rowStride = (rowBytes + 63) / 64 * 64;
        if ((rowStride / 64) % 2 == 0)
            rowStride += 64;
    }
    TimeFastestPiece turn;
    turn.rowStride = rowStride;
    turn.columns = columns;
    turn.span = span;
    turn.skip = skip;
    turn.bytesPerValue = B;
    turn.n = n;
    turn.big = big;
    turn.swap = big != HostIsBigEndian();
    turn.highBitToZero = setHighBitToZero;
    turn.out = out;
    for (std::size_t r0 = 0; r0 < rows; r0 += rowsPerPiece) {
        const std::size_t R = std::min(rowsPerPiece, rows - r0);
        unsigned char* const piece = TimeFastestScratch().Get(R * rowStride);
        turn.piece = piece;
        turn.rows = R;
        turn.r0 = r0;
        if (!whole) {
            for (std::size_t p = 0; p < R * columns; ++p) {
                const std::uint64_t start =
                    l.headerSize +
                    (static_cast<std::uint64_t>(r0 * columns + p) * T + static_cast<std::uint64_t>(firstImage)) * B;
                if (!m_file.ReadAt(start, piece + p * span * B, span * B))
                    return FailReading(failure, "ERROR: Can not read " + QuotedReaderPath(m_path) + ".");
            }
            TurnTimeFastest(turn, 0, images);
            continue;
        }
        // The rows of the piece, each to its place, in one call.
        const std::uint64_t start = l.headerSize + static_cast<std::uint64_t>(r0 * columns) * T * B;
        if (!m_file.ReadPartsAt(start, piece, rowBytes, rowStride, R))
            return FailReading(failure, "ERROR: Can not read " + QuotedReaderPath(m_path) + ".");
        TurnTimeFastest(turn, 0, images);
    }
    return true;
}

bool LoadForeignFormat(const std::string& path, const ForeignFormatLayout& layout, int imageIndex,
                       const ForeignFormatOptions& options, ForeignImage& image, ReaderFailure& failure)
{
    ForeignFormatReader reader;
    return reader.Open(path, layout, failure) && reader.ReadImage(imageIndex, options, image, failure);
}

bool LoadForeignFormatToBuffer(std::uint16_t* buffer, const std::string& path, const ForeignFormatLayout& layout,
                               int imageIndex, ReaderFailure& failure)
{
    ForeignFormatReader reader;
    return reader.Open(path, layout, failure) && reader.ReadImageToBuffer(imageIndex, buffer, failure);
}

bool LoadForeignFormatToBuffer(std::vector<std::uint16_t>& image, const std::string& path,
                               const ForeignFormatLayout& layout, int imageIndex, ReaderFailure& failure)
{
    ForeignFormatReader reader;
    return reader.Open(path, layout, failure) && reader.ReadImageToBuffer(imageIndex, image, failure);
}

bool ReadGEHeaderGeometry(const RandomAccessFile& file, const std::string& path, ScannerSliceGeometry& geometry,
                          ReaderFailure& failure)
{
    unsigned char hBytes[4];
    if (!file.ReadAt(148, hBytes, 4))
        return FailReading(failure, "ERROR: The GE image " + QuotedReaderPath(path) + " holds " + std::to_string(file.Length()) +
                                 " bytes, too few for its image header offset (byte 148).");
    const std::int32_t H = static_cast<std::int32_t>(Load32(hBytes, true));
    std::string header(190, '\0');
    if (H < 0 || !file.ReadAt(static_cast<std::uint64_t>(H), header.data(), header.size()))
        return FailReading(failure, "ERROR: The GE image " + QuotedReaderPath(path) + " names its image header at byte " +
                                 std::to_string(H) + ", which does not lie inside the file (" +
                                 std::to_string(file.Length()) + " bytes).");
    ByteReader r(header, true);
    auto f32 = [&](std::size_t at) {
        float v = 0.0f;
        r.Seek(at);
        r.F32(v);
        return static_cast<double>(v);
    };
    auto vec = [&](std::size_t at) {
        return std::array<double, 3>{f32(at), f32(at + 4), -f32(at + 8)};
    };
    auto unit = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        std::array<double, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > 0.0)
            for (double& x : d)
                x /= length;
        else
            d = {0.0, 0.0, 0.0};
        return d;
    };
    ScannerSliceGeometry g;
    g.sliceThickness = f32(26);
    g.fovColumns = static_cast<float>(f32(34));
    g.fovRows = static_cast<float>(f32(38));
    g.inplaneResolutionX = static_cast<float>(f32(50));
    g.inplaneResolutionY = static_cast<float>(f32(54));
    g.sliceGap = f32(116);
    g.planeCode = header[124];
    g.centre = vec(130);
    g.normal = vec(142);
    const auto topLeft = vec(154), topRight = vec(166), bottomRight = vec(178);
    g.rowDirection = unit(topLeft, topRight);
    g.columnDirection = unit(topRight, bottomRight);
    geometry = g;
    return true;
}
