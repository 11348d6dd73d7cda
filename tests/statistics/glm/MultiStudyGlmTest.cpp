// The document's multi-study GLM: three VTC studies on disk with their
// design files fitted into the GLM state, the .glm and the AR(1) map files
// written beside it, two FMR studies of a functional project against numpy,
// and the refusals that leave the previous GLM.
#include "statistics/glm/MultiStudyGlm.h"

#include "MultiStudyFixture.h"
#include "StatisticsDocFixture.h"
#include "StatisticsTestSupport.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "common/PythonScript.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/GlmMapEngine.h"
#include "view2d/timecourses/RtcFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

// The design of a fitted GLM row by row, in double.
std::vector<double> DesignRows(const gy::GlmState& glm)
{
    std::vector<float> row(static_cast<std::size_t>(glm.predictors));
    std::vector<double> x;
    for (int t = 0; t < glm.timePoints; ++t) {
        gy::GlmDesignRow(glm, t, row.data());
        x.insert(x.end(), row.begin(), row.end());
    }
    return x;
}

constexpr int kMsgTestVolumes[3] = {60, 72, 84};

bool MsgTestPlanted(int z, int y, int x) { return z == 1 && y >= 1 && y < 3 && x >= 2 && x < 4; }

// Study s as <folder>/S<subject>_run<s>.vtc with its design <folder>/design<s>.rtc.
void MakeMsgTestStudies(const stattest::StatTempFolder& dir, gy::MultiStudyDefinition& def, int origin2 = 60)
{
    for (int s = 0; s < 3; ++s) {
        const int N = kMsgTestVolumes[s];
        const double level = 700.0 + 250.0 * s;
        const std::string vtc = stattest::WriteStatVtc(
            dir, 5, 4, 3, N,
            [&](int z, int y, int x, int v) {
                std::mt19937 rng(static_cast<unsigned>(((s * 7 + z) * 31 + y) * 37 + x) * 1000u + static_cast<unsigned>(v));
                std::normal_distribution<double> noise(0.0, 5.0);
                return static_cast<std::uint16_t>(level + noise(rng) + (MsgTestPlanted(z, y, x) ? 30.0 * stattest::SixVolumeBlock(v) : 0.0));
            },
            nullptr, s == 2 ? origin2 : 60);
        ASSERT_FALSE(vtc.empty());
        const std::string name = dir.File("S" + std::to_string(s / 2 + 1) + "_run" + std::to_string(s) + ".vtc");
        std::filesystem::rename(vtc, name);
        const std::string design = dir.File("design" + std::to_string(s) + ".rtc");
        ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(design, N, "Block"));
        def.studyFiles.push_back(name);
        def.designFiles.push_back(design);
    }
}

struct MsgTestMessages {
    std::vector<std::string> texts;
    MessageBoxHandler previous;
    MsgTestMessages()
    {
        previous = SetMessageBoxHandler([this](const std::string& t, unsigned) {
            texts.push_back(t);
            return 1;
        });
    }
    ~MsgTestMessages() { SetMessageBoxHandler(previous); }
};

// The fit with the serial-correlation correction and both AR(1) maps, shown
// in a 256³ anatomy.
bool FitWithAr1Maps(gy::MultiStudyGlmRequest& req, const std::string& glmFile, CGyroluxDoc& doc,
                    MsgTestMessages& messages)
{
    req.glmFile = glmFile;
    req.serialCorrection = true;
    req.createAR1Map = true;
    req.createAR1MapAfterCorrection = true;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    const bool ok = gy::ComputeGLMMultiStudy(doc, req);
    EXPECT_TRUE(ok) << (messages.texts.empty() ? "" : messages.texts[0]);
    return ok;
}

}  // namespace

TEST(MultiStudyGlm, ThreeVtcStudiesGiveTheGlmFileAndAr1Maps)
{
    stattest::StatTempFolder dir;
    gy::MultiStudyGlmRequest req;
    MakeMsgTestStudies(dir, req.def);
    req.def.separation = 1;
    req.def.zTransformation = 1;
    CGyroluxDoc doc;
    MsgTestMessages messages;
    ASSERT_TRUE(FitWithAr1Maps(req, dir.File("model.glm"), doc, messages));
    const gy::GlmState& glm = doc.m_GLM;
    EXPECT_EQ(glm.predictors, 6);
    EXPECT_EQ(glm.studies, 3);
    EXPECT_EQ(glm.timePoints, 60 + 72 + 84);
    EXPECT_EQ(glm.separation, 1);
    EXPECT_TRUE(glm.serialCorrection);
    EXPECT_EQ(glm.MapCount(), 16);
    EXPECT_EQ(glm.voxels, 60u);
    EXPECT_EQ(glm.predictorNames,
              (std::vector<std::string>{"Study 1: Block", "Study 2: Block", "Study 3: Block",
                                        "Study signal level (confound)", "Study signal level (confound)",
                                        "Study signal level (confound)"}));
    EXPECT_GT(glm.meanAR1Before, -1.0f);
    EXPECT_GT(glm.meanAR1After, -1.0f);
    EXPECT_EQ(glm.studyFiles, req.def.studyFiles);
    ASSERT_NE(doc.m_pGLMMaps, nullptr);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::size_t v = static_cast<std::size_t>((z * 4 + y) * 5 + x);
                EXPECT_EQ(doc.m_pGLMMaps[v] > 0.6f, MsgTestPlanted(z, y, x)) << v << " R " << doc.m_pGLMMaps[v];
            }
    EXPECT_TRUE(std::filesystem::exists(dir.File("model.glm")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("PreAR1.vmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("PostAR1.vmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("DesignMatrix.txt")));

    // The written file brings the same GLM back.
    CGyroluxDoc other;
    other.m_strDataType = ".vmr";
    other.m_nDimX = other.m_nDimY = other.m_nDimZ = 256;
    ASSERT_TRUE(gy::ReadGLMFile(other, dir.File("model.glm")));
    EXPECT_EQ(other.m_GLM.predictorNames, glm.predictorNames);
    EXPECT_EQ(other.m_GLM.studyTimePoints, glm.studyTimePoints);
    for (std::size_t i = 0; i < 16u * 60u; ++i)
        ASSERT_EQ(other.m_pGLMMaps[i], doc.m_pGLMMaps[i]) << i;
}

TEST(MultiStudyGlm, RefusalsKeepThePreviousGlm)
{
    const struct {
        const char* what;
        int origin2;
        int separation;
        bool breakDesign;
        const char* message;
    } cases[] = {
        {"boxes differ", 63, 0, false, "differs from that of the first study"},
        {"no underscore", 60, 2, false, "holds no \"_\""},
        {"rows differ", 60, 0, true, "ERROR: Different number of time points between design matrix and data files!"},
    };
    for (const auto& c : cases) {
        stattest::StatTempFolder dir;
        gy::MultiStudyGlmRequest req;
        MakeMsgTestStudies(dir, req.def, c.origin2);
        req.def.separation = c.separation;
        req.glmFile = dir.File("model.glm");
        if (c.separation == 2) {
            const std::string plain = dir.File("plain.vtc");
            std::filesystem::rename(req.def.studyFiles[1], plain);
            req.def.studyFiles[1] = plain;
        }
        if (c.breakDesign) {
            gy::RtcFile rtc;
            std::string message;
            ASSERT_TRUE(gy::ReadRtcFile(req.def.designFiles[0], rtc, message) == gy::RtcReadStatus::Ok);
            rtc.nTimePoints -= 1;
            rtc.curves[0].pop_back();
            ASSERT_TRUE(gy::WriteRtcFile(req.def.designFiles[0], rtc, message));
        }
        CGyroluxDoc doc;
        doc.m_strDataType = ".vmr";
        doc.m_GLM.predictors = 77;
        MsgTestMessages messages;
        EXPECT_FALSE(gy::ComputeGLMMultiStudy(doc, req)) << c.what;
        ASSERT_FALSE(messages.texts.empty()) << c.what;
        EXPECT_NE(messages.texts.back().find(c.message), std::string::npos) << c.what << ": " << messages.texts.back();
        EXPECT_EQ(doc.m_GLM.predictors, 77) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.File("model.glm"))) << c.what;
    }
}

namespace {

// The soft limit of open files lowered for a scope, as a shell's "ulimit -n"
// sets it, and put back after.
struct MsgOpenFileLimit {
    rlimit before{};
    bool set = false;
    explicit MsgOpenFileLimit(rlim_t soft)
    {
        if (getrlimit(RLIMIT_NOFILE, &before) != 0)
            return;
        rlimit lowered = before;
        lowered.rlim_cur = std::min(soft, before.rlim_max);
        set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~MsgOpenFileLimit()
    {
        if (set)
            setrlimit(RLIMIT_NOFILE, &before);
    }
};

// The descriptors the process holds open now.
int MsgOpenDescriptors()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

// More studies than the process may hold open files at once: each study's
// VTC is open only while it is read, so a design of more studies than the
// soft limit of open files computes (with every VTC held open, 1100 studies
// failed under the common limit of 1024 with "Unable to open referenced .vtc
// file" at about the thousandth study). The limit is lowered to a few
// descriptors above those the process holds, which keeps the design small.
TEST(MultiStudyGlm, MoreStudiesThanOpenFilesCompute)
{
    const int limit = MsgOpenDescriptors() + 24;
    const int kStudies = limit + 16;
    constexpr int kVolumes = 3;
    stattest::StatTempFolder dir;
    // One study written, the others its copies (plain copies: no flush to the
    // disk per file).
    const std::string vtc = stattest::WriteStatVtc(dir, 2, 1, 1, kVolumes, [](int, int, int x, int v) {
        return static_cast<std::uint16_t>(500 + 10 * x + (v == 1 ? 20 : 0) + v % 2);
    });
    ASSERT_FALSE(vtc.empty());
    gy::RtcFile rtc;
    rtc.type = gy::RtcType::DesignMatrix;
    rtc.nCount = 1;
    rtc.nTimePoints = kVolumes;
    rtc.names = {"Task"};
    rtc.curves = {{0.0f, 1.0f, 0.0f}};
    std::string message;
    ASSERT_TRUE(gy::WriteRtcFile(dir.File("design.rtc"), rtc, message)) << message;
    gy::MultiStudyGlmRequest req;
    for (int s = 0; s < kStudies; ++s) {
        const std::string name = dir.File("study" + std::to_string(s) + ".vtc");
        const std::string design = dir.File("design" + std::to_string(s) + ".rtc");
        std::filesystem::copy_file(vtc, name);
        std::filesystem::copy_file(dir.File("design.rtc"), design);
        req.def.studyFiles.push_back(name);
        req.def.designFiles.push_back(design);
    }
    req.glmFile = dir.File("many.glm");
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    MsgTestMessages messages;
    bool computed = false;
    {
        MsgOpenFileLimit lowered(static_cast<rlim_t>(limit));
        ASSERT_TRUE(lowered.set);
        computed = gy::ComputeGLMMultiStudy(doc, req);
    }
    ASSERT_TRUE(computed) << (messages.texts.empty() ? "" : messages.texts[0]);
    EXPECT_EQ(doc.m_GLM.studies, kStudies);
    EXPECT_EQ(doc.m_GLM.timePoints, kStudies * kVolumes);
    EXPECT_EQ(doc.m_GLM.voxels, 2u);
    EXPECT_TRUE(std::filesystem::exists(dir.File("many.glm")));
}

// Each block of the fit opens the study's VTC again: a VTC replaced by
// another of the same size after the studies were checked (here while the
// warning on the predictor names is shown) is refused, not read, so that no
// GLM mixes the blocks of two versions of a study (the check of the header's
// sizes alone let the new file be read).
// Why: the whole fit ran at the lowest priority, reading included, so that
// beside programs of normal priority keeping every processor busy it got a
// few percent of a processor and fell far behind a single-threaded numpy
// fit. The fit's own thread (which reads the studies and shows the fit's
// messages, here the warning on differing predictor names) keeps the
// caller's priority.
TEST(MultiStudyGlm, FitRunsAtTheCallersPriority)
{
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno != 0 || own >= 19)
        GTEST_SKIP() << "the tests run at the lowest priority already";
    stattest::StatTempFolder dir;
    gy::MultiStudyGlmRequest req;
    MakeMsgTestStudies(dir, req.def);
    ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(req.def.designFiles[2], kMsgTestVolumes[2], "Other"));
    req.glmFile = dir.File("model.glm");
    std::vector<int> seen;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
        if (text == gy::kMdmNamesMismatchWarning)
            seen.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
        return 1;
    });
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    const bool computed = gy::ComputeGLMMultiStudy(doc, req);
    SetMessageBoxHandler(previous);
    EXPECT_TRUE(computed);
    EXPECT_EQ(seen, std::vector<int>{own});
}

TEST(MultiStudyGlm, StudyReplacedDuringTheFitIsRefused)
{
    stattest::StatTempFolder dir;
    gy::MultiStudyGlmRequest req;
    MakeMsgTestStudies(dir, req.def);
    ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(req.def.designFiles[2], kMsgTestVolumes[2], "Other"));
    const std::string replacement = stattest::WriteStatVtc(dir, 5, 4, 3, kMsgTestVolumes[0], [](int, int, int, int v) {
        return static_cast<std::uint16_t>(900 + 40 * stattest::SixVolumeBlock(v));
    });
    ASSERT_FALSE(replacement.empty());
    req.glmFile = dir.File("model.glm");
    std::vector<std::string> texts;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text, unsigned) {
        texts.push_back(text);
        if (text == gy::kMdmNamesMismatchWarning)
            std::filesystem::rename(replacement, req.def.studyFiles[0]);
        return 1;
    });
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    const bool computed = gy::ComputeGLMMultiStudy(doc, req);
    SetMessageBoxHandler(previous);
    ASSERT_FALSE(std::filesystem::exists(replacement)) << "the warning was not shown";
    EXPECT_FALSE(computed);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "ERROR: The .vtc file > " + req.def.studyFiles[0] + " < changed while the GLM was computed.");
    EXPECT_FALSE(std::filesystem::exists(req.glmFile));
}

TEST(MultiStudyGlm, TwoFmrStudiesEqualNumpyLstsqOfTheZTransformedDesign)
{
    // Why: FMR studies are read a slice of every study at a time into the
    // image table; the fit of the concatenated, per-study z-transformed
    // courses (sample deviation) must be the least-squares solution.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    stattest::StatTempFolder dir;
    CGyroluxDoc doc;
    stattest::MakeMsgFmrDocument(doc, dir);
    gy::MultiStudyGlmRequest req;
    std::vector<stattest::MsgFmrStudy> studies;
    for (int s = 0; s < 2; ++s) {
        studies.push_back(stattest::WriteMsgFmrStudy(dir, s, 2));
        req.def.studyFiles.push_back(studies.back().fmr);
        req.def.designFiles.push_back(studies.back().design);
    }
    req.def.separation = 0;
    req.def.zTransformation = 1;
    req.glmFile = dir.File("fmr model.glm");
    MsgTestMessages messages;
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(doc, req)) << (messages.texts.empty() ? "" : messages.texts[0]);
    const gy::GlmState& glm = doc.m_GLM;
    const int n = glm.predictors, T = glm.timePoints;
    ASSERT_EQ(n, 3);
    ASSERT_EQ(T, 30 + 36);
    ASSERT_EQ(glm.voxels, 24u);
    EXPECT_EQ(doc.m_nMultiStudyVolumesEntries, 0);  // the image table is freed
    EXPECT_TRUE(std::filesystem::exists(dir.File("fmr model.glm")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("PreAR1.vmp")));

    // The courses of every pixel, study after study, and the design.
    std::vector<double> y, x = DesignRows(glm);
    for (int z = 0; z < 2; ++z)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                for (int s = 0; s < 2; ++s)
                    for (int v = 0; v < studies[static_cast<std::size_t>(s)].volumes; ++v)
                        y.push_back(stattest::MsgFmrValue(s, z, r, c, v));
    const auto xPath = gytest::TempPath("msg_fmr_x"), yPath = gytest::TempPath("msg_fmr_y"),
               oPath = gytest::TempPath("msg_fmr_o");
    gytest::WriteRaw(xPath, x);
    gytest::WriteRaw(yPath, y);
    const char* script = R"PY(
import sys, numpy as np
X = np.fromfile(sys.argv[1]).reshape(-1, 3)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
Z = Y.copy()
for a, b in [(0, 30), (30, 66)]:
    seg = Y[:, a:b]
    Z[:, a:b] = (seg - seg.mean(1, keepdims=True)) / seg.std(1, keepdims=True)  # divisor n, as for VTC studies
np.array([np.linalg.lstsq(X, z, rcond=None)[0] for z in Z]).tofile(sys.argv[3])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), yPath.string(), oPath.string()}));
    const std::vector<double> ref = gytest::ReadRaw<double>(oPath);
    for (const auto& p : {xPath, yPath, oPath})
        std::filesystem::remove(p);
    ASSERT_EQ(ref.size(), 24u * 3u);
    for (std::size_t v = 0; v < 24; ++v)
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(doc.m_pGLMMaps[static_cast<std::size_t>(2 + j) * 24 + v], ref[v * 3 + j], 1e-4)
                << "pixel " << v << " beta " << j;
    // The planted pixels stand out by R.
    for (std::size_t v = 0; v < 24; ++v) {
        const int z = static_cast<int>(v / 12), r = static_cast<int>(v % 12) / 4, c = static_cast<int>(v % 4);
        EXPECT_EQ(doc.m_pGLMMaps[v] > 0.6f, z == 1 && r >= 1 && c >= 1 && c < 3) << v;
    }
}

TEST(MultiStudyGlm, FmrStudiesOfAnotherGeometryAreRefused)
{
    const struct {
        int slices;
        const char* message;
    } cases[] = {{3, "ERROR: Different number of slices of functional data files!"},
                 {0, "ERROR: Can not open referenced functional project file > "}};
    for (const auto& c : cases) {
        stattest::StatTempFolder dir;
        CGyroluxDoc doc;
        stattest::MakeMsgFmrDocument(doc, dir);
        gy::MultiStudyGlmRequest req;
        const stattest::MsgFmrStudy a = stattest::WriteMsgFmrStudy(dir, 0, 2);
        req.def.studyFiles = {a.fmr, c.slices ? stattest::WriteMsgFmrStudy(dir, 1, c.slices).fmr : dir.File("missing.fmr")};
        req.def.designFiles = {a.design, a.design};
        req.glmFile = dir.File("model.glm");
        MsgTestMessages messages;
        EXPECT_FALSE(gy::ComputeGLMMultiStudy(doc, req));
        ASSERT_FALSE(messages.texts.empty());
        EXPECT_EQ(messages.texts[0].rfind(c.message, 0), 0u) << messages.texts[0];
        EXPECT_EQ(doc.m_pGLMMaps, nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir.File("model.glm")));
    }
}

namespace {

// A one-map 3D map file of a VTC box of nx x ny x nz voxels at resolution 3:
// the map is sampled at 1 mm over the box, ends included, and closes the
// file; the centre of VTC voxel k of an axis lies at millimetre 3k + 1.
struct MsgVmpBox {
    int ex = 0, ey = 0, ez = 0;
    std::vector<float> values;
    float At(int x, int y, int z) const { return values[static_cast<std::size_t>((z * ey + y) * ex + x)]; }
};

MsgVmpBox MsgReadVmpBox(const std::string& path, int nx, int ny, int nz)
{
    MsgVmpBox box;
    box.ex = 3 * nx + 1, box.ey = 3 * ny + 1, box.ez = 3 * nz + 1;
    box.values.resize(static_cast<std::size_t>(box.ex) * box.ey * box.ez);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff bytes = static_cast<std::streamoff>(box.values.size() * sizeof(float));
    if (!in || in.tellg() < bytes)
        return {};
    in.seekg(-bytes, std::ios::end);
    in.read(reinterpret_cast<char*>(box.values.data()), bytes);
    return in ? box : MsgVmpBox{};
}

}  // namespace

TEST(MultiStudyGlm, Ar1MapsEqualNumpyLagOneOfTheResiduals)
{
    // Why: PreAR1.vmp holds each voxel's lag-1 correlation of the residuals of
    // the z-transformed fit and PostAR1.vmp that of the prewhitened refit with
    // the voxel's grid coefficient; both are read back from the files.
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    constexpr int kNx = 4, kNy = 3, kNz = 2, kVoxels = kNx * kNy * kNz;
    const int volumes[2] = {50, 64};
    // Each study z-transformed over its whole course, and over its baseline
    // points only (where the block predictor is 0).
    for (const int zMode : {1, 2}) {
        SCOPED_TRACE(zMode == 1 ? "full time course" : "baseline only");
        stattest::StatTempFolder dir;
        gy::MultiStudyGlmRequest req;
        // Per study the courses of every voxel (x fastest, then y, z), with
        // autoregressive noise whose coefficient grows with the voxel number.
        std::vector<std::vector<std::uint16_t>> data(2);
        for (int s = 0; s < 2; ++s) {
            const int N = volumes[s];
            data[static_cast<std::size_t>(s)].resize(static_cast<std::size_t>(kVoxels) * N);
            for (int v = 0; v < kVoxels; ++v) {
                std::mt19937 rng(static_cast<unsigned>(s * 1000 + v));
                std::normal_distribution<double> noise(0.0, 6.0);
                const double phi = -0.3 + 1.1 * v / kVoxels;
                double e = 0.0;
                for (int t = 0; t < N; ++t) {
                    e = phi * e + noise(rng);
                    const double value = 600.0 + 200.0 * s + e + (v % 5 == 1 ? 20.0 * stattest::SixVolumeBlock(t) : 0.0);
                    data[static_cast<std::size_t>(s)][static_cast<std::size_t>(v) * N + t] = static_cast<std::uint16_t>(value);
                }
            }
            const std::string vtc = stattest::WriteStatVtc(dir, kNx, kNy, kNz, N, [&](int z, int y, int x, int t) {
                return data[static_cast<std::size_t>(s)][static_cast<std::size_t>((z * kNy + y) * kNx + x) * N + t];
            });
            ASSERT_FALSE(vtc.empty());
            const std::string name = dir.File("S" + std::to_string(s + 1) + "_run.vtc");
            std::filesystem::rename(vtc, name);
            const std::string design = dir.File("design" + std::to_string(s) + ".rtc");
            ASSERT_TRUE(stattest::WriteSixVolumeBlockDesign(design, N, "Block"));
            req.def.studyFiles.push_back(name);
            req.def.designFiles.push_back(design);
        }
        req.def.separation = 0;
        req.def.zTransformation = zMode;
        CGyroluxDoc doc;
        MsgTestMessages messages;
        ASSERT_TRUE(FitWithAr1Maps(req, dir.File("model.glm"), doc, messages));
        const gy::GlmState& glm = doc.m_GLM;
        const int n = glm.predictors, T = glm.timePoints;
        ASSERT_EQ(n, 3);
        ASSERT_EQ(T, volumes[0] + volumes[1]);
        ASSERT_EQ(glm.voxels, static_cast<std::size_t>(kVoxels));
        ASSERT_EQ(glm.zTransformation, zMode);
        const MsgVmpBox beforeBox = MsgReadVmpBox(dir.File("PreAR1.vmp"), kNx, kNy, kNz);
        const MsgVmpBox afterBox = MsgReadVmpBox(dir.File("PostAR1.vmp"), kNx, kNy, kNz);
        ASSERT_FALSE(beforeBox.values.empty());
        ASSERT_FALSE(afterBox.values.empty());
        // The maps are sampled trilinearly: a voxel centre holds the voxel's
        // value (the last voxel of each axis too), a point a third of the way to
        // the next voxel along x two thirds of it and one third of the next.
        std::vector<float> before, after;
        for (int z = 0; z < kNz; ++z)
            for (int y = 0; y < kNy; ++y)
                for (int x = 0; x < kNx; ++x) {
                    before.push_back(beforeBox.At(3 * x + 1, 3 * y + 1, 3 * z + 1));
                    after.push_back(afterBox.At(3 * x + 1, 3 * y + 1, 3 * z + 1));
                }
        for (int z = 0; z < kNz; ++z)
            for (int y = 0; y < kNy; ++y)
                for (int x = 0; x + 1 < kNx; ++x) {
                    const std::size_t v = static_cast<std::size_t>((z * kNy + y) * kNx + x);
                    EXPECT_NEAR(beforeBox.At(3 * x + 2, 3 * y + 1, 3 * z + 1), (2.0 * before[v] + before[v + 1]) / 3.0, 1e-5)
                        << "between voxels " << v << " and " << v + 1;
                }

        std::vector<double> y, x = DesignRows(glm);
        for (int v = 0; v < kVoxels; ++v)
            for (int s = 0; s < 2; ++s)
                for (int t = 0; t < volumes[s]; ++t)
                    y.push_back(data[static_cast<std::size_t>(s)][static_cast<std::size_t>(v) * volumes[s] + t]);
        const auto xPath = gytest::TempPath("msg_ar1_x"), yPath = gytest::TempPath("msg_ar1_y"),
                   oPath = gytest::TempPath("msg_ar1_o");
        gytest::WriteRaw(xPath, x);
        gytest::WriteRaw(yPath, y);
        const std::string script = R"PY(
import sys, numpy as np
X = np.fromfile(sys.argv[1]).reshape(-1, 3)
Y = np.fromfile(sys.argv[2]).reshape(-1, X.shape[0])
n0, mode = int(sys.argv[4]), int(sys.argv[5])
base = np.abs(X[:, 0]) <= 0.1 if mode == 2 else np.ones(X.shape[0], bool)
grid, acc = [], np.float32(0.05)
while acc < np.float32(1.0) and len(grid) < 19:
    grid.append(float(acc)); acc = np.float32(acc + np.float32(0.05))
parts = [(0, n0), (n0, X.shape[0])]
# The lag-1 pairs within each study; each study prewhitened on its own.
def lag1(e, runs):
    a = np.concatenate([e[p:q - 1] for p, q in runs])
    b = np.concatenate([e[p + 1:q] for p, q in runs])
    if a.std() == 0 or b.std() == 0: return 0.0
    return float(np.corrcoef(a, b)[0, 1])
out = []
for y in Y:
    z = y.copy()
    for a, b in parts:
        seg, use = y[a:b], y[a:b][base[a:b]]
        z[a:b] = (seg - use.mean()) / use.std()
    e = z - X @ np.linalg.lstsq(X, z, rcond=None)[0]
    r = lag1(e, parts)
    k = min(max(int(np.trunc(20 * np.float32(r) + 0.5)) - 1, 0), 18)
    rho = grid[k]
    ys = np.concatenate([z[a + 1:b] - rho * z[a:b - 1] for a, b in parts])
    Xs = np.vstack([X[a + 1:b] - rho * X[a:b - 1] for a, b in parts])
    es = ys - Xs @ np.linalg.lstsq(Xs, ys, rcond=None)[0]
    out += [r, lag1(es, [(0, n0 - 1), (n0 - 1, len(ys))]), abs(20 * r + 0.5 - round(20 * r + 0.5))]
np.array(out).tofile(sys.argv[3])
)PY";
        ASSERT_TRUE(gytest::RunPython(script, {xPath.string(), yPath.string(), oPath.string(), std::to_string(volumes[0]), std::to_string(zMode)}));
        const std::vector<double> ref = gytest::ReadRaw<double>(oPath);
        for (const auto& p : {xPath, yPath, oPath})
            std::filesystem::remove(p);
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(kVoxels) * 3u);
        double lowest = 1.0, highest = -1.0;
        for (int v = 0; v < kVoxels; ++v) {
            const double r = ref[static_cast<std::size_t>(v) * 3], r2 = ref[static_cast<std::size_t>(v) * 3 + 1];
            lowest = std::min(lowest, r), highest = std::max(highest, r);
            EXPECT_NEAR(before[static_cast<std::size_t>(v)], r, 1e-4) << "voxel " << v;
            EXPECT_NEAR(doc.m_pGLMMaps[static_cast<std::size_t>(2 * n + 3) * kVoxels + v], r, 1e-4) << "voxel " << v;
            // A coefficient at the edge of two grid slots may round either way.
            if (ref[static_cast<std::size_t>(v) * 3 + 2] > 1e-3) {
                EXPECT_NEAR(after[static_cast<std::size_t>(v)], r2, 1e-4) << "voxel " << v;
            }
        }
        EXPECT_LT(lowest, 0.0);  // the noise spans negative to strong coefficients
        EXPECT_GT(highest, 0.5);
    }
}

namespace {

// Condition A in the blocks 6..11 of every 24 volumes, B in 18..23.
float RfxCondition(int c, int v) { return (v % 24) / 6 == (c == 0 ? 1 : 3) ? 1.0f : 0.0f; }

}  // namespace

TEST(MultiStudyGlm, RandomEffectsTakeEachStudysBetasByConditionAsScipy)
{
    // Why: the random-effects map split the predictors into equal blocks per
    // study, but the fit leaves out a study's all-zero predictor (a condition
    // without events); with 4 studies of which one has no B, the blocks no
    // longer lay on the studies and the map was wrong with no word. The map of
    // contrast A must be scipy's one-sample t over the studies' A betas, each
    // fitted by statsmodels on its own study; a contrast that weighs B must be
    // refused with a message that names the study.
    if (!gytest::RunPython("import scipy.stats, statsmodels.api", {}))
        GTEST_SKIP() << "no python3 with scipy and statsmodels";
    constexpr int kStudies = 4, kVolumes = 72, kNx = 4, kNy = 3, kNz = 2;
    constexpr std::size_t kVoxels = static_cast<std::size_t>(kNx) * kNy * kNz;
    const double amplitudeA[kStudies] = {20.0, 32.0, 26.0, 41.0};
    stattest::StatTempFolder dir;
    gy::MultiStudyGlmRequest req;
    std::vector<double> designs, courses;  // per study: volumes x 2; voxels x volumes
    for (int s = 0; s < kStudies; ++s) {
        std::vector<std::uint16_t> data;
        const std::string vtc = stattest::WriteStatVtc(
            dir, kNx, kNy, kNz, kVolumes,
            [&](int z, int y, int x, int v) {
                std::mt19937 rng(static_cast<unsigned>(((s * 7 + z) * 31 + y) * 37 + x) * 1000u + static_cast<unsigned>(v));
                std::normal_distribution<double> noise(0.0, 6.0);
                const double gain = 1.0 + 0.1 * ((x + y + z) % 3);
                double value = 800.0 + noise(rng) + gain * amplitudeA[s] * RfxCondition(0, v);
                if (s != 3)
                    value += 15.0 * RfxCondition(1, v);
                return static_cast<std::uint16_t>(std::lround(value));
            },
            &data);
        ASSERT_FALSE(vtc.empty());
        const std::string name = dir.File("S" + std::to_string(s + 1) + ".vtc");
        std::filesystem::rename(vtc, name);
        courses.insert(courses.end(), data.begin(), data.end());
        gy::RtcFile rtc;
        rtc.type = gy::RtcType::DesignMatrix;
        rtc.nCount = 2;
        rtc.nTimePoints = kVolumes;
        rtc.names = {"A", "B"};
        rtc.curves.assign(2, std::vector<float>(kVolumes, 0.0f));
        for (int v = 0; v < kVolumes; ++v) {
            rtc.curves[0][static_cast<std::size_t>(v)] = RfxCondition(0, v);
            rtc.curves[1][static_cast<std::size_t>(v)] = s == 3 ? 0.0f : RfxCondition(1, v);  // no B events
        }
        for (int v = 0; v < kVolumes; ++v)
            for (int c = 0; c < 2; ++c)
                designs.push_back(rtc.curves[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)]);
        std::string message;
        const std::string design = dir.File("design" + std::to_string(s + 1) + ".rtc");
        ASSERT_TRUE(gy::WriteRtcFile(design, rtc, message)) << message;
        req.def.studyFiles.push_back(name);
        req.def.designFiles.push_back(design);
    }
    req.def.separation = 1;
    req.def.zTransformation = 0;
    req.glmFile = dir.File("rfx.glm");
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = 256;
    MsgTestMessages messages;
    ASSERT_TRUE(gy::ComputeGLMMultiStudy(doc, req)) << (messages.texts.empty() ? "" : messages.texts[0]);
    gy::GlmState& glm = doc.m_GLM;
    ASSERT_EQ(glm.predictorNames,
              (std::vector<std::string>{"Study 1: A", "Study 1: B", "Study 2: A", "Study 2: B", "Study 3: A",
                                        "Study 3: B", "Study 4: A", "Study signal level (confound)",
                                        "Study signal level (confound)", "Study signal level (confound)",
                                        "Study signal level (confound)"}));

    // Contrast A of every study.
    const int n = glm.predictors;
    gy::ClearContrasts(glm.contrasts);
    gy::AddContrast(glm.contrasts, n, n - kStudies);
    for (int i : {0, 2, 4, 6})
        gy::SetContrastValue(glm.contrasts, 0, i, 1);
    glm.overlay.randomEffects = true;
    glm.overlay.conjunction = false;
    glm.overlay.positiveBetas = glm.overlay.negativeBetas = false;
    gy::GlmMapResult result;
    std::string message;
    ASSERT_TRUE(gy::ComputeGlmMapValues(glm, doc.m_pGLMMaps, result, message)) << message;
    EXPECT_EQ(glm.subjects, kStudies);
    EXPECT_EQ(result.randomEffectsDF, kStudies - 1);

    const auto designPath = gytest::TempPath("rfx_design"), coursePath = gytest::TempPath("rfx_courses"),
               outPath = gytest::TempPath("rfx_t");
    gytest::WriteRaw(designPath, designs);
    gytest::WriteRaw(coursePath, courses);
    const char* script = R"PY(
import sys, numpy as np, scipy.stats as st, statsmodels.api as sm
studies, volumes, voxels = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
D = np.fromfile(sys.argv[1]).reshape(studies, volumes, 2)
Y = np.fromfile(sys.argv[2]).reshape(studies, voxels, volumes)
betas = np.zeros((studies, voxels))
for s in range(studies):
    cols = [c for c in range(2) if np.any(D[s, :, c] != 0)]
    X = sm.add_constant(D[s][:, cols], prepend=False)
    for v in range(voxels):
        betas[s, v] = sm.OLS(Y[s, v], X).fit().params[0]
st.ttest_1samp(betas, 0.0, axis=0).statistic.astype(np.float64).tofile(sys.argv[3])
)PY";
    ASSERT_TRUE(gytest::RunPython(script, {designPath.string(), coursePath.string(), outPath.string(),
                                           std::to_string(kStudies), std::to_string(kVolumes),
                                           std::to_string(kVoxels)}));
    const std::vector<double> ref = gytest::ReadRaw<double>(outPath);
    std::filesystem::remove(designPath);
    std::filesystem::remove(coursePath);
    std::filesystem::remove(outPath);
    ASSERT_EQ(ref.size(), kVoxels);
    ASSERT_EQ(result.values.size(), kVoxels);
    for (std::size_t v = 0; v < kVoxels; ++v) {
        ASSERT_GT(doc.m_pGLMMaps[v], 0.0f) << "voxel " << v << " was not fitted";
        EXPECT_NEAR(result.values[v], ref[v], 1e-3 * std::max(1.0, std::fabs(ref[v]))) << "voxel " << v;
    }

    // A contrast that weighs B: study 4 has no B, so there is no such map.
    gy::SetContrastValue(glm.contrasts, 0, 1, -1);
    gy::SetContrastValue(glm.contrasts, 0, 3, -1);
    gy::SetContrastValue(glm.contrasts, 0, 5, -1);
    EXPECT_FALSE(gy::ComputeGlmMapValues(glm, doc.m_pGLMMaps, result, message));
    EXPECT_NE(message.find("\"Study 4\" has no predictor \"B\""), std::string::npos) << message;
}
