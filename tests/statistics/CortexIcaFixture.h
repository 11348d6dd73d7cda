#pragma once
// The data of the cortex-based ICA tests: a tiny VTC holding four sparse
// spatial sources with known time courses, and a grey-matter mask of most of
// its voxels, in a temporary folder with a blank in a subfolder's name.

#include "document/formats/VtcFile.h"
#include "platform/ReplacingFile.h"
#include "statistics/ica/CortexIcaTool.h"
#include "volume/cortex/CortexMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace stattest {

// A tiny VTC (8 x 8 x 6 voxels of resolution 3, 40 volumes) holding four
// sparse sources with known time courses, and a mask of most of its voxels.
struct CortexIcaData {
    std::filesystem::path dir;
    std::string vtc, mask, params, output;
    gy::VtcHeader header;
    std::vector<std::vector<double>> sources;  // 4 x S
    std::vector<std::uint16_t> maskCells;

    CortexIcaData()
    {
        dir = std::filesystem::temp_directory_path() / ("cbica_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "with blank");
        vtc = (dir / "with blank" / "run.vtc").string();
        mask = (dir / "gm.msk").string();
        params = (dir / "cbICAparams.txt").string();
        output = (dir / "with blank" / "run.ica").string();
        header.version = 2;
        header.volumes = 40;
        header.resolution = 3;
        header.xStart = 100, header.xEnd = 124, header.yStart = 100, header.yEnd = 124;
        header.zStart = 100, header.zEnd = 118;
        const std::size_t S = header.Voxels(), T = 40;
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> uni(0.0, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        sources.assign(4, std::vector<double>(S));
        for (auto& s : sources)
            for (auto& v : s)
                v = uni(rng) < 0.08 ? (uni(rng) < 0.5 ? -1.0 : 1.0) * (3.0 + 2.0 * uni(rng)) : 0.1 * normal(rng);
        std::string bytes, msg;
        EXPECT_TRUE(gy::FormatVtcHeader(header, bytes, msg)) << msg;
        for (std::size_t v = 0; v < S; ++v)
            for (std::size_t t = 0; t < T; ++t) {
                const double c[4] = {(t / 8) % 2 ? 1.0 : -1.0, std::sin(2.0 * M_PI * t / 13.0), t / 40.0 - 0.5,
                                     std::cos(2.0 * M_PI * t / 5.0)};
                double y = 1000.0 + normal(rng) * 0.3;
                for (int k = 0; k < 4; ++k)
                    y += 40.0 * c[k] * sources[static_cast<std::size_t>(k)][v];
                const auto u = static_cast<std::uint16_t>(std::lround(y));
                bytes.push_back(static_cast<char>(u & 0xFF));
                bytes.push_back(static_cast<char>(u >> 8));
            }
        EXPECT_TRUE(WriteFileReplacing(vtc, bytes, msg)) << msg;
        gy::MaskGrid grid{3, 100, 124, 100, 124, 100, 118};
        maskCells.assign(S, 0);
        for (std::size_t v = 0; v < S; ++v)
            maskCells[v] = v % 7 == 3 ? 0 : gy::kMaskVoxelValue;
        EXPECT_TRUE(gy::WriteMaskFile(mask, grid, maskCells, msg)) << msg;
    }
    ~CortexIcaData() { std::filesystem::remove_all(dir); }

    gy::CortexIcaParams Params() const
    {
        gy::CortexIcaParams p;
        p.vtcFile = vtc, p.maskFile = mask, p.outputFile = output;
        p.firstEigenvalue = 1, p.lastEigenvalue = 4, p.components = 4;
        p.epsilon = 1e-6;
        return p;
    }
};

}  // namespace stattest
