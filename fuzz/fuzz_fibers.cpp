// Fibre files, five-column point lists and positions of interest: every
// reader either takes the input within its limits or refuses it with a
// message; a taken fibre file or point list written out again reads back with
// the same fibres, and the fast fibre file reading agrees with the token one.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/objects/FiberFiles.h"
#include "surface/objects/PositionsOfInterest.h"
#include "surface/window/SurfaceModel.h"

#include <cstring>
#include <string>

namespace {

void FzfCheckFibres(const std::vector<FiberRecord>& fibres)
{
    for (const FiberRecord& f : fibres) {
        GYFUZZ_CHECK(f.nPoints >= 0 && f.nPoints <= gy::kMaxFiberPoints);
        GYFUZZ_CHECK(f.X.size() == static_cast<std::size_t>(f.nPoints));
        GYFUZZ_CHECK(f.name.size() <= static_cast<std::size_t>(gy::kMaxFiberNameLength));
        GYFUZZ_CHECK(f.red >= 0 && f.red <= 255 && f.blue >= 0 && f.blue <= 255);
    }
}

}  // namespace

GY_FUZZ_TARGET(fuzz_fibers)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string message;

    gy::FiberFile file, byTokens;
    std::string tokenMessage;
    const bool read = gy::ParseFiberText(text, "fuzz.fbr", file, message);
    // The fast reading and the token reading agree on every input.
    GYFUZZ_CHECK(read == gy::ParseFiberTextByTokens(text, "fuzz.fbr", byTokens, tokenMessage));
    GYFUZZ_CHECK(message == tokenMessage && file.fibers.size() == byTokens.fibers.size());
    // A taken file holds every point it declares: three values of a character
    // and a separator at the least for each point dropped.
    GYFUZZ_CHECK(!read || file.droppedPoints <= static_cast<long long>(size / 6));
    GYFUZZ_CHECK(!read || byTokens.droppedPoints <= static_cast<long long>(size / 6));
    for (std::size_t i = 0; read && i < file.fibers.size(); ++i)
        GYFUZZ_CHECK(file.fibers[i].name == byTokens.fibers[i].name && file.fibers[i].X == byTokens.fibers[i].X &&
                     file.fibers[i].Y == byTokens.fibers[i].Y && file.fibers[i].Z == byTokens.fibers[i].Z &&
                     file.fibers[i].thickness == byTokens.fibers[i].thickness);
    // The fibre points' values read with point lines in one step and by
    // blocks and tokens only: the same answer and the same bits.
    if (size > 0) {
        const char* const first = reinterpret_cast<const char*>(data);
        for (const std::size_t count : {std::size_t{3}, std::size_t{12}, std::size_t{48}}) {
            float byLines[48], byBlocks[48];
            const bool lines = gy::FbrReadValues(first, first + size, byLines, count, true);
            GYFUZZ_CHECK(lines == gy::FbrReadValues(first, first + size, byBlocks, count, false));
            GYFUZZ_CHECK(!lines || std::memcmp(byLines, byBlocks, count * sizeof(float)) == 0);
        }
    }
    if (size >= 24) {
        float xyz[3], tokens[3];
        if (gy::FbrReadPointLine(reinterpret_cast<const char*>(data), xyz)) {
            gyfuzz::Note("point line in one step");
            std::string line("\n");
            line.append(reinterpret_cast<const char*>(data), 24);
            GYFUZZ_CHECK(gy::FbrReadValues(line.data(), line.data() + line.size(), tokens, 3, false));
            GYFUZZ_CHECK(std::memcmp(xyz, tokens, sizeof xyz) == 0);
        }
    }
    if (read) {
        gyfuzz::Note("fbr read");
        FzfCheckFibres(file.fibers);
        gy::FiberFile again;
        GYFUZZ_CHECK(gy::ParseFiberText(gy::FiberText(file), "again.fbr", again, message));
        GYFUZZ_CHECK(again.fibers.size() == file.fibers.size() && again.coordsSYS == file.coordsSYS);
        for (std::size_t i = 0; i < file.fibers.size(); ++i)
            GYFUZZ_CHECK(again.fibers[i].nPoints == file.fibers[i].nPoints &&
                         again.fibers[i].name == file.fibers[i].name);
    } else {
        gyfuzz::Note("fbr refused");
        GYFUZZ_CHECK(!message.empty());
    }
    message.clear();

    std::vector<FiberRecord> fibres;
    if (gy::ParseFiberPointList(text, "fuzz.txt", fibres, message)) {
        gyfuzz::Note("point list read");
        GYFUZZ_CHECK(fibres.size() <= static_cast<std::size_t>(gy::kMaxConvertedFibers));
        FzfCheckFibres(fibres);
        gy::FiberFile again;
        GYFUZZ_CHECK(gy::ParseFiberText(gy::ConvertedFiberText(fibres), "converted.fbr", again, message));
        GYFUZZ_CHECK(again.fibers.size() == fibres.size());
    } else {
        gyfuzz::Note("point list refused");
        GYFUZZ_CHECK(!message.empty() && fibres.empty());
    }
    message.clear();

    std::vector<gy::PoiPoint> points;
    if (gy::ParsePoiText(text, "fuzz.poi", points, message)) {
        gyfuzz::Note("poi read");
        GYFUZZ_CHECK(points.size() <= static_cast<std::size_t>(kMaxDipoles));
    } else {
        gyfuzz::Note("poi refused");
        GYFUZZ_CHECK(!message.empty() && points.empty());
    }
    return 0;
}
