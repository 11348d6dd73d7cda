#include "volume/segmentation/ClusterFiles.h"

#include "document/formats/VoiFile.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

namespace gy {

namespace {

template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), format, args...);
    out.append(big.data(), static_cast<std::size_t>(n));
}

bool InsideVtcMargins(const VtcGeometry& g, int x, int y, int z)
{
    return g.xStart + 1 < x && x < g.xEnd - 1 && g.yStart + 1 < y && y < g.yEnd - 1 && g.zStart + 1 < z &&
           z < g.zEnd - 1;
}

}  // namespace

bool AppendClusterTableLines(int k, const std::int32_t* voxels, std::size_t count, const ClusterTableSource& source,
                             std::string& tal, std::string& tcs)
{
    const int volumes = source.hasVtc ? std::max(source.vtc.volumes, 0) : 0;
    std::vector<float> sums;
    std::vector<std::uint16_t> course;
    try {
        sums.assign(static_cast<std::size_t>(volumes), 0.0f);
        course.resize(static_cast<std::size_t>(volumes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    int m = 0;
    for (std::size_t v = 0; v < count; ++v) {
        const int x = voxels[3 * v], y = voxels[3 * v + 1], z = voxels[3 * v + 2];
        if (!InsideVtcMargins(source.vtc, x, y, z))
            continue;
        ++m;
        sx += static_cast<float>(x);
        sy += static_cast<float>(y);
        sz += static_cast<float>(z);
        if (volumes == 0 || !source.read)
            continue;
        const std::int64_t e = VtcVoxelIndex(source.vtc, x, y, z);
        if (e < 0 || !source.read(e, course.data()))
            continue;
        for (int t = 0; t < volumes; ++t)
            sums[static_cast<std::size_t>(t)] += static_cast<float>(course[static_cast<std::size_t>(t)]);
    }
    if (m < 1)
        return true;
    const float fm = static_cast<float>(m);
    const float mx = sx / fm, my = sy / fm, mz = sz / fm;
    AppendFormat(tal, "cluster: %5i  n_voxels: %6i  mean_tal_x: %6.2f  mean_tal_y: %6.2f  mean_tal_z: %6.2f\n", k, m,
                 static_cast<double>(static_cast<float>(source.ac[2]) - mz),
                 static_cast<double>(static_cast<float>(source.ac[0]) - mx),
                 static_cast<double>(static_cast<float>(source.ac[1]) - my));
    if (!source.hasVtc)
        return true;
    AppendFormat(tcs, "cluster: %i  ", k);
    for (int t = 0; t < volumes; ++t)
        AppendFormat(tcs, " %6.2f", static_cast<double>(sums[static_cast<std::size_t>(t)] / fm));
    tcs += "\n";
    return true;
}

std::string ClusterFileBase(const std::string& chosenPath, const std::string& documentFolder)
{
    std::filesystem::path p(chosenPath);
    if (p.is_relative() && !documentFolder.empty())
        p = std::filesystem::path(documentFolder) / p;
    if (p.has_filename()) {
        const std::string name = p.filename().string();
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            p.replace_filename(name.substr(0, dot));
    }
    return p.string();
}

ClusterFilesResult WriteClusterFiles(const std::string& base, const MapClusterSet& clusters,
                                     const ClusterTableSource& source)
{
    ClusterFilesResult result;
    std::string tal, tcs;
    std::size_t first = 0;
    for (int k = 0; k < clusters.Clusters(); ++k) {
        const std::size_t n = static_cast<std::size_t>(clusters.counts[static_cast<std::size_t>(k)]);
        if (!AppendClusterTableLines(k + 1, clusters.voxels.data() + 3 * first, n, source, tal, tcs))
            result.clustersWithoutLines.push_back(k + 1);
        first += n;
    }
    const std::string files[3] = {base + "_tal.txt", base + "_tcs.txt", base + ".voi"};
    const std::string texts[3] = {tal, tcs, FormatClustersVoiText(clusters.counts, clusters.voxels.data(), clusters.voxels.size(), source.ac)};
    for (int f = 0; f < 3; ++f) {
        std::string error;
        if (!WriteFileReplacing(files[f], texts[f], error)) {
            result.message = f == 2 ? "ERROR: Unable to open VOI definition file!\n\n> " + files[f] + " <  - " + error
                                    : "ERROR: Can not write cluster file  > " + files[f] + " <  - " + error;
            return result;
        }
        result.files.push_back(files[f]);
    }
    result.ok = true;
    return result;
}

}  // namespace gy
