// What runs after a VOI file (.voi) is read: its VOIs converted into the
// coordinates of a 256^3 volume around its AC point (and back), painted as
// labels into a small volume, filled into a map box, combined into their
// intersection and union, and the result appended to a VOI file of the
// file's system, which reads back. Voxels outside a volume, box or grid are
// counted as left out, never written; a combination holds only voxels of the
// grid, in scan order, the intersection within the union.
#include "fuzz/FuzzEntry.h"
#include "document/formats/VoiFile.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/roi/VoiOperations.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The AC point of a 256^3 volume, and the small volume and map box.
constexpr int kAC[3] = {128, 120, 130};
constexpr int kDim[3] = {40, 36, 32};
const gy::VoiBox kBox{100, 139, 90, 129, 110, 141};
// The combination and the written file take the first VOIs of up to this many voxels.
constexpr std::size_t kMaxCombinedValues = 3 * 200000;

// The voxels as (z, y, x), which scan order sorts.
std::vector<std::tuple<int, int, int>> Triples(const std::vector<int>& v)
{
    std::vector<std::tuple<int, int, int>> t;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        t.emplace_back(v[i + 2], v[i + 1], v[i]);
    return t;
}

bool InScanOrder(const std::vector<int>& v)
{
    for (std::size_t i = 3; i + 2 < v.size(); i += 3)
        if (std::make_tuple(v[i + 2], v[i + 1], v[i]) <= std::make_tuple(v[i - 1], v[i - 2], v[i - 3]))
            return false;
    return true;
}

long long Outside(const std::vector<int>& v, int nx, int ny, int nz, int x0 = 0, int y0 = 0, int z0 = 0)
{
    long long n = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        n += v[i] < x0 || v[i] >= x0 + nx || v[i + 1] < y0 || v[i + 1] >= y0 + ny || v[i + 2] < z0 ||
             v[i + 2] >= z0 + nz;
    return n;
}

}  // namespace

GY_FUZZ_TARGET(fuzz_voi_volume)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::VoiFileData file;
    std::string message;
    if (!gy::ParseVoiText(text, "fuzz.voi", file, message)) {
        gyfuzz::Note("voi refused");
        return 0;
    }
    gyfuzz::Note(file.talairach ? "voi tal" : "voi sys");
    std::vector<std::vector<int>> volume;
    for (const gy::VoiEntry& e : file.vois) {
        std::vector<int> v = gy::VoiVoxelsInVolume(e.voxels, file.talairach, kAC);
        GYFUZZ_CHECK(v.size() == e.voxels.size());
        // A Talairach coordinate the file may hold maps back to itself.
        GYFUZZ_CHECK(gy::VoiVoxelsFromVolume(v, file.talairach, kAC) == e.voxels);
        for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
            const long long index = gy::VoiVoxelIndex(v[i], v[i + 1], v[i + 2], 256, 256, 256);
            GYFUZZ_CHECK(index >= -1 && index < 256LL * 256 * 256);
        }
        volume.push_back(std::move(v));
    }

    // Labels into a small volume: every voxel inside is painted, the others are counted.
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(kDim[0]) * kDim[1] * kDim[2], 0);
    std::vector<float> map(static_cast<std::size_t>(kBox.Nx()) * kBox.Ny() * kBox.Nz(), 0.0f);
    for (std::size_t k = 0; k < volume.size(); ++k) {
        const std::vector<int>& v = volume[k];
        const std::uint8_t label = static_cast<std::uint8_t>(gy::VoiSegmentLabel(static_cast<int>(k)));
        GYFUZZ_CHECK(gy::PaintVoiLabel(v, kDim[0], kDim[1], kDim[2], label, labels.data()) ==
                     Outside(v, kDim[0], kDim[1], kDim[2]));
        GYFUZZ_CHECK(gy::FillVoiMap(v, kBox, static_cast<float>(k + 1), map.data()) ==
                     Outside(v, kBox.Nx(), kBox.Ny(), kBox.Nz(), kBox.xStart, kBox.yStart, kBox.zStart));
    }
    if (!volume.empty()) {
        const std::vector<int>& v = volume.back();
        for (std::size_t i = 0; i + 2 < v.size(); i += 3)
            if (gy::VoiVoxelIndex(v[i], v[i + 1], v[i + 2], kDim[0], kDim[1], kDim[2]) >= 0)
                GYFUZZ_CHECK(labels[(static_cast<std::size_t>(v[i + 2]) * kDim[1] + v[i + 1]) * kDim[0] + v[i]] ==
                             gy::VoiSegmentLabel(static_cast<int>(volume.size() - 1)));
    }

    // "a AND b" and "a OR b" of the first VOIs (one more than may be combined).
    std::vector<std::vector<int>> chosen;
    std::size_t values = 0;
    for (const std::vector<int>& v : volume) {
        if (chosen.size() > static_cast<std::size_t>(gy::kVoiCombineMaxVois) || values + v.size() > kMaxCombinedValues)
            break;
        values += v.size();
        chosen.push_back(v);
    }
    // A combination takes two 256^3 grids: only VOIs with a voxel on the grid
    // are worth them (a refusal for too few or too many VOIs takes none).
    bool onGrid = false;
    for (const std::vector<int>& v : chosen)
        onGrid = onGrid || Outside(v, 256, 256, 256) < static_cast<long long>(v.size() / 3);
    if (!onGrid && chosen.size() >= 2 && chosen.size() <= static_cast<std::size_t>(gy::kVoiCombineMaxVois))
        return 0;
    std::vector<int> both, either;
    long long outside = 0;
    const gy::VoiCombineStatus andStatus = gy::CombineVois(chosen, true, both, &outside);
    const gy::VoiCombineStatus orStatus = gy::CombineVois(chosen, false, either);
    GYFUZZ_CHECK(andStatus == orStatus);
    if (andStatus != gy::VoiCombineStatus::Done) {
        GYFUZZ_CHECK(!gy::VoiCombineMessage(andStatus).empty() && both.empty() && either.empty());
        return 0;
    }
    gyfuzz::Note("vois combined");
    long long listed = 0;
    for (const std::vector<int>& v : chosen)
        listed += static_cast<long long>(v.size() / 3);
    GYFUZZ_CHECK(outside >= 0 && outside <= listed);
    GYFUZZ_CHECK(Outside(both, 256, 256, 256) == 0 && Outside(either, 256, 256, 256) == 0);
    GYFUZZ_CHECK(InScanOrder(both) && InScanOrder(either));
    GYFUZZ_CHECK(both.size() <= either.size() && static_cast<long long>(either.size() / 3) <= listed - outside);
    {
        const std::vector<std::tuple<int, int, int>> a = Triples(either), b = Triples(both);
        GYFUZZ_CHECK(std::includes(a.begin(), a.end(), b.begin(), b.end()));
    }

    // The union appended to a file of the same system reads back as it was.
    gyfuzz::EmptyWorkFolder();
    const std::string path = (gyfuzz::WorkFolder() / "combined.voi").string();
    gy::VoiFileData start;
    start.talairach = file.talairach;
    start.coordsWord = file.talairach ? "TAL" : "SYS";
    std::string error;
    GYFUZZ_CHECK(gy::WriteVoiText(path, gy::FormatVoiText(start, gy::VoiLayout::Created), error));
    const gy::VoiWriteResult w = gy::AppendVoiToFile(path, "a OR b", either, file.talairach, kAC);
    GYFUZZ_CHECK(w.ok);
    gy::VoiFileData back;
    GYFUZZ_CHECK(gy::ReadVoiFile(path, back, message));
    GYFUZZ_CHECK(back.vois.size() == 1);
    GYFUZZ_CHECK(gy::VoiVoxelsInVolume(back.vois[0].voxels, back.talairach, kAC) == either);
    return 0;
}
