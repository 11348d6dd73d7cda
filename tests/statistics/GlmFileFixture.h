#pragma once
// GLM file contents made by code for the tests of the .glm and .ica files:
// a small fit of either kind and version with every field set to a value of
// its own, and the writing of raw bytes.

#include "statistics/glm/GlmFile.h"

#include "common/FileBytes.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace glmtest {

// n predictors (the last one the single study's confound), T time points;
// kind VTC: box 60..72 x 60..66 x 60..69 at resolution 3 (4 x 2 x 3 voxels);
// kind FMR: 4 x 3 pixels in 2 slices.
inline gy::GlmFileContent MakeGlmFileContent(int kind, int version, bool serial, int n = 3, int T = 6)
{
    gy::GlmFileContent c;
    c.version = version;
    c.kind = kind;
    c.resolution = 3;
    if (kind == gy::GlmKindVTC)
        c.dims = {60, 72, 60, 66, 60, 69};
    else
        c.dims = {4, 3, 2, 0, 0, 0};
    gy::GlmState& g = c.glm;
    g.fileVersion = version;
    g.predictors = n;
    g.studies = 1;
    g.timePoints = T;
    g.separation = 1;
    g.zTransformation = 2;
    g.serialCorrection = version == 2 && serial;
    if (version == 2) {
        g.meanAR1Before = serial ? 0.3125f : -2.0f;
        g.meanAR1After = serial ? 0.0625f : -2.0f;
        c.useCortexMask = serial;
        c.maskFile = serial ? "/data/subject1/cortex.msk" : "";
        g.fittedVoxels = 17;
    } else {
        g.fittedVoxels = -1;
    }
    g.studyTimePoints = {static_cast<std::uint32_t>(T)};
    g.studyFiles = {"/data/subject1/run1.vtc"};
    g.studyDesignFiles = {"Interactive"};
    for (int i = 0; i < n; ++i) {
        g.predictorLabels.push_back("Predictor: " + std::to_string(i + 1));
        g.predictorNames.push_back(i == n - 1 ? "Constant (confound)" : "cond " + std::to_string(i + 1));
        g.predictorRed.push_back(static_cast<unsigned>(10 * i));
        g.predictorGreen.push_back(static_cast<unsigned>(255 - i));
        g.predictorBlue.push_back(static_cast<unsigned>(i % 2 ? 255 : 0));
    }
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < n; ++j)
            g.design.push_back(j == n - 1 ? 1.0f : static_cast<float>((t + j) % 3) * 0.5f);
    if (version == 2)
        for (int i = 0; i < n * n; ++i)
            g.inverse.push_back(0.125f * static_cast<float>(i) - 0.5f);
    g.voxels = c.Voxels();
    return c;
}

// The stack of a content: map m of voxel v = m + v / 64 - 1.
inline std::vector<float> MakeGlmFileStack(const gy::GlmFileContent& c)
{
    std::vector<float> stack(c.MapCount() * c.Voxels());
    for (std::size_t i = 0; i < stack.size(); ++i)
        stack[i] = static_cast<float>(i / c.Voxels()) + static_cast<float>(i % c.Voxels()) / 64.0f - 1.0f;
    return stack;
}

inline std::string ReadGlmTestBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

inline void WriteGlmTestBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace glmtest
