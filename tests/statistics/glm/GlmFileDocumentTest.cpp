// The document's GLM to and from .glm and .ica files: a fitted VTC GLM saved
// and read by an independent reader and into another volume (which loads
// the study's VTC), refusals that keep the previous GLM, and the component
// stack of the ICA file with its loaded flag.
#include "statistics/glm/GlmFileDocument.h"

#include "GlmFileFixture.h"
#include "GlmFittedVolume.h"
#include "StatisticsTestSupport.h"
#include "platform/MessageBox.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/ica/IcaFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using stattest::kPlantVolumes;

// A block predictor and a second, shifted block beside the constant.
void MakeFittedVolume(CGyroluxDoc& doc, const stattest::StatTempFolder& dir)
{
    stattest::MakeFittedVolume(doc, dir, {0, 4}, {"block", "shifted"});
}

std::size_t StackValues(const CGyroluxDoc& doc)
{
    return static_cast<std::size_t>(doc.m_GLM.MapCount()) * doc.m_GLM.voxels;
}

// Reads the file with numpy from its field table: explicit little-endian
// types, field by field, and writes one value a line.
const char* const kGlmNumpyReader = R"PY(
import struct, sys
import numpy as np
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return v
def text():
    global pos
    end = data.index(b'\0', pos)
    s = data[pos:end].decode('latin-1')
    pos = end + 1
    return s
def floats(count):
    global pos
    a = np.frombuffer(data, dtype=np.dtype('<f4'), count=count, offset=pos)
    pos += 4 * count
    return a
out = []
version, kind = take('HB')
T, n, studies = take('iii')
sep, z, res, serial = take('BBHB')
before, after = take('ff')
dims = take('3H' if kind == 0 else '6H')
mask, fitted = take('Bi')
out += [version, kind, T, n, studies, sep, z, res, serial, repr(before), repr(after)] + list(dims)
out += [mask, fitted, text()]
for s in range(studies):
    out += [take('i')[0], text(), text()]
for p in range(n):
    out += [text(), text()] + list(take('iii'))
design = floats(T * n).reshape(T, n)
inverse = floats(n * n).reshape(n, n)
if kind == 0:
    S = dims[0] * dims[1] * dims[2]
else:
    S = ((dims[1] - dims[0]) // res) * ((dims[3] - dims[2]) // res) * ((dims[5] - dims[4]) // res)
M = 2 * n + 3 + serial
stack = floats(M * S).reshape(M, S)
assert pos == len(data)
out += [repr(float(x)) for x in design.ravel()] + [repr(float(x)) for x in inverse.ravel()]
out += [repr(float(x)) for x in stack.ravel()]
open(sys.argv[2], 'w').write('\n'.join(str(x) for x in out) + '\n')
)PY";

}  // namespace

TEST(GlmFileDocument, IndependentReaderFindsTheDocumentsValues)
{
    // Why: the file must be what its field table says, read by code that
    // shares nothing with the writer.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is missing";
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeFittedVolume(doc, dir);
    const std::string path = dir.File("fit.glm");
    ASSERT_TRUE(gy::SaveGLMFile(doc, path));
    EXPECT_EQ(doc.m_strGLMFile, path);
    ASSERT_TRUE(gytest::RunPython(kGlmNumpyReader, {path, dir.File("fields.txt")}));
    std::ifstream in(dir.File("fields.txt"));
    std::vector<std::string> f;
    for (std::string line; std::getline(in, line);)
        f.push_back(line);
    const gy::GlmState& g = doc.m_GLM;
    const int n = g.predictors, T = g.timePoints;
    const std::vector<std::string> head = {"2", "1", std::to_string(T), std::to_string(n), "1", "0", "0", "3", "0",
                                           "-2.0", "-2.0", "60", "84", "60", "78", "60", "69", "0",
                                           std::to_string(g.fittedVoxels), "", std::to_string(T),
                                           // The VTC beside the GLM is stored by its name relative to it.
                                           std::filesystem::path(doc.m_strVTCFile).filename().string(),
                                           "Interactive"};
    ASSERT_GE(f.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(f[i], head[i]) << i;
    std::size_t at = head.size();
    for (int p = 0; p < n; ++p) {
        EXPECT_EQ(f[at++], g.predictorLabels[p]);
        EXPECT_EQ(f[at++], g.predictorNames[p]);
        EXPECT_EQ(f[at++], std::to_string(g.predictorRed[p]));
        EXPECT_EQ(f[at++], std::to_string(g.predictorGreen[p]));
        EXPECT_EQ(f[at++], std::to_string(g.predictorBlue[p]));
    }
    auto number = [&](std::size_t i) { return static_cast<float>(std::stod(f[i])); };
    ASSERT_EQ(f.size(), at + static_cast<std::size_t>(T * n + n * n) + StackValues(doc));
    for (std::size_t i = 0; i < g.design.size(); ++i)
        ASSERT_EQ(number(at++), g.design[i]) << i;
    for (std::size_t i = 0; i < g.inverse.size(); ++i)
        ASSERT_EQ(number(at++), g.inverse[i]) << i;
    for (std::size_t i = 0; i < StackValues(doc); ++i)
        ASSERT_EQ(number(at++), doc.m_pGLMMaps[i]) << i;
}

TEST(GlmFileDocument, ReadIntoAVolumeLoadsTheStudysVtc)
{
    // Why: reading a GLM into a volume restores the whole GLM state and links
    // the first study's VTC, found beside the GLM file after both moved.
    stattest::StatTempFolder dir, moved;
    CGyroluxDoc doc;
    MakeFittedVolume(doc, dir);
    ASSERT_TRUE(gy::SaveGLMFile(doc, dir.File("fit.glm")));
    std::filesystem::rename(dir.File("fit.glm"), moved.File("fit.glm"));
    std::filesystem::rename(dir.File("run.vtc"), moved.File("run.vtc"));

    CGyroluxDoc other;
    other.m_strDataType = ".vmr";
    other.m_nDimX = other.m_nDimY = other.m_nDimZ = 256;
    other.m_GLM.overlay.twoSetContribution = true;
    ASSERT_TRUE(gy::ReadGLMFile(other, moved.File("fit.glm")));
    const gy::GlmState& a = doc.m_GLM;
    const gy::GlmState& b = other.m_GLM;
    EXPECT_EQ(b.predictors, a.predictors);
    EXPECT_EQ(b.timePoints, a.timePoints);
    EXPECT_EQ(b.design, a.design);
    EXPECT_EQ(b.inverse, a.inverse);
    EXPECT_EQ(b.predictorNames, a.predictorNames);
    EXPECT_EQ(b.fittedVoxels, a.fittedVoxels);
    EXPECT_EQ(b.contrasts.nContrasts, 0);
    EXPECT_FALSE(b.overlay.twoSetContribution);
    EXPECT_EQ(other.m_strGLMFile, moved.File("fit.glm"));
    ASSERT_TRUE(other.HasLinkedVTC());
    EXPECT_EQ(other.m_strVTCFile, moved.File("run.vtc"));
    EXPECT_EQ(other.m_nVTCXEnd, doc.m_nVTCXEnd);
    ASSERT_EQ(StackValues(other), StackValues(doc));
    EXPECT_EQ(std::memcmp(other.m_pGLMMaps, doc.m_pGLMMaps, StackValues(doc) * sizeof(float)), 0);
}

TEST(GlmFileDocument, RefusedFilesKeepThePreviousGlm)
{
    // Why: a file of the wrong kind or a damaged one gives a message and the
    // GLM the document held stays usable.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeFittedVolume(doc, dir);
    const std::string good = dir.File("fit.glm");
    ASSERT_TRUE(gy::SaveGLMFile(doc, good));
    const std::string bytes = glmtest::ReadGlmTestBytes(good);
    glmtest::WriteGlmTestBytes(dir.File("cut.glm"), bytes.substr(0, bytes.size() - 5));
    const float* stack = doc.m_pGLMMaps;
    const int n = doc.m_GLM.predictors;

    CGyroluxDoc fmr;
    ASSERT_TRUE(stattest::MakeStatFmr(fmr, dir, 3, 6, 8, 4, [](int, int, int, int) { return std::uint16_t(5); }));
    MessageRecorder messages;
    EXPECT_FALSE(gy::ReadGLMFile(fmr, good));
    EXPECT_EQ(messages.LastText(), "ERROR: You try to read a .VMR GLM into a .FMR project !");
    EXPECT_EQ(fmr.m_pGLMMaps, nullptr);

    doc.m_strGLMFile = "previous.glm";
    doc.m_bICALoaded = 1;
    EXPECT_FALSE(gy::ReadGLMFile(doc, dir.File("cut.glm")));
    EXPECT_TRUE(messages.Has("ERROR: The GLM file ends before its map stack")) << messages.LastText();
    EXPECT_EQ(doc.m_bICALoaded, 1);
    // A failed ICA read does not mark the fitted GLM as components.
    doc.m_bICALoaded = 0;
    EXPECT_FALSE(gy::ReadICAFile(doc, dir.File("missing.ica")));
    EXPECT_EQ(messages.LastText(), "ERROR: Unable to open GLM VTC map file for reading!");
    EXPECT_EQ(doc.m_bICALoaded, 0);
    EXPECT_EQ(doc.m_pGLMMaps, stack);
    EXPECT_EQ(doc.m_GLM.predictors, n);
    EXPECT_EQ(doc.m_strGLMFile, "previous.glm");
}

TEST(GlmFileDocument, IcaFileHoldsTheComponentStack)
{
    // Why: the ICA file is a version-1 file of n + 2 maps without inverse;
    // read back it is a component stack, which is never saved as a fit, and
    // the ICA flag is set only by a read that succeeded.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    MakeFittedVolume(doc, dir);
    const int n = doc.m_GLM.predictors;
    ASSERT_TRUE(gy::SaveICAFile(doc, dir.File("comp.ica")));
    EXPECT_EQ(doc.m_bICALoaded, 1);
    EXPECT_EQ(doc.m_GLM.fileVersion, 1);
    const std::string first = glmtest::ReadGlmTestBytes(dir.File("comp.ica"));
    EXPECT_EQ(first.substr(0, 2), std::string("\x01\x00", 2));

    CGyroluxDoc other;
    other.m_strDataType = ".vmr";
    other.m_nDimX = other.m_nDimY = other.m_nDimZ = 256;
    ASSERT_TRUE(gy::ReadICAFile(other, dir.File("comp.ica")));
    EXPECT_EQ(other.m_bICALoaded, 1);
    EXPECT_EQ(other.m_GLM.fileVersion, 1);
    EXPECT_EQ(other.m_GLM.MapCount(), n + 2);
    EXPECT_EQ(other.m_GLM.fittedVoxels, -1);
    ASSERT_EQ(other.m_GLM.inverse.size(), static_cast<std::size_t>(n * n));
    for (std::size_t i = 0; i < other.m_GLM.inverse.size(); ++i)
        EXPECT_NEAR(other.m_GLM.inverse[i], doc.m_GLM.inverse[i], 1e-4f * (1.0f + std::abs(doc.m_GLM.inverse[i])));
    ASSERT_TRUE(gy::SaveICAFile(other, dir.File("again.ica")));
    EXPECT_TRUE(glmtest::ReadGlmTestBytes(dir.File("again.ica")) == first);

    MessageRecorder messages;
    EXPECT_FALSE(gy::SaveGLMFile(other, dir.File("comp.glm")));
    EXPECT_TRUE(messages.Has("ERROR: The document holds ICA components")) << messages.LastText();
    EXPECT_FALSE(std::filesystem::exists(dir.File("comp.glm")));

    // A project: the ICA file is for volumes; nothing is written.
    CGyroluxDoc fmr;
    ASSERT_TRUE(stattest::MakeStatFmr(fmr, dir, 1, 2, 2, 4, [](int, int, int, int) { return std::uint16_t(1); }));
    EXPECT_FALSE(gy::SaveICAFile(fmr, dir.File("fmr.ica")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fmr.ica")));
}

TEST(GlmFileDocument, FmrGlmRoundTripsThroughTheProject)
{
    // Why: a project's GLM is written with its image size and read back only
    // into a project of that size.
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 3, 8, 10, kPlantVolumes, stattest::PlantedCourses()));
    stattest::SetShiftedBlockDesign(doc, {0, 4}, {"block", "shifted"});
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
    ASSERT_TRUE(gy::SaveGLMFile(doc, dir.File("fmr.glm")));
    CGyroluxDoc same;
    ASSERT_TRUE(stattest::MakeStatFmr(same, dir, 3, 8, 10, kPlantVolumes, stattest::PlantedCourses()));
    ASSERT_TRUE(gy::ReadGLMFile(same, dir.File("fmr.glm")));
    EXPECT_EQ(std::memcmp(same.m_pGLMMaps, doc.m_pGLMMaps, StackValues(doc) * sizeof(float)), 0);
    ASSERT_TRUE(gy::SaveGLMFile(same, dir.File("again.glm")));
    EXPECT_TRUE(glmtest::ReadGlmTestBytes(dir.File("again.glm")) == glmtest::ReadGlmTestBytes(dir.File("fmr.glm")));

    stattest::StatTempFolder otherDir;
    CGyroluxDoc wider;
    ASSERT_TRUE(stattest::MakeStatFmr(wider, otherDir, 3, 8, 11, 4, [](int, int, int, int) { return std::uint16_t(1); }));
    MessageRecorder messages;
    EXPECT_FALSE(gy::ReadGLMFile(wider, dir.File("fmr.glm")));
    EXPECT_EQ(messages.LastText(), "ERROR: Dimensions of FMR GLM do not fit to loaded .FMR project !");
}
