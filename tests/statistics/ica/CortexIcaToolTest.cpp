/*
 * Runs the cortex-based ICA tool on small generated data and checks what it writes or why it
 * refuses. Each test that runs the tool builds its own CortexIcaData, writes a parameter text file
 * to disk and passes the tool only that file's path, so formatting and parsing are exercised along
 * the way. A successful run returns 0 and its output is read back as a GLM file; a refusal returns
 * another code and a message that must name the cause. The last test starts the built executable
 * instead of calling the function.
 */
#include "statistics/ica/CortexIcaTool.h"

#include "CortexIcaFixture.h"

#include "common/FileBytes.h"
#include "document/formats/VtcFile.h"
#include "platform/ReplacingFile.h"
#include "statistics/glm/GlmFile.h"
#include "view2d/timecourses/RtcFile.h"
#include "volume/cortex/CortexMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using stattest::CortexIcaData;

TEST(CortexIcaParamsFile, DefaultsGolden)
{
    // Only the three paths are set, so the other nine lines of the expected text pin the default
    // values. The comparison is exact: labels are padded so that each value starts in column 20,
    // and epsilon has six decimals.
    gy::CortexIcaParams p;
    p.vtcFile = "/data/run 1.vtc";
    p.maskFile = "/data/gm.msk";
    p.outputFile = "/data/run 1.ica";
    EXPECT_EQ(gy::FormatCortexIcaParams(p), "VTCFile:           /data/run 1.vtc\n"
                                            "MaskFile:          /data/gm.msk\n"
                                            "OutputFile:        /data/run 1.ica\n"
                                            "FirstEigenvalue:   1\n"
                                            "LastEigenvalue:    30\n"
                                            "NrOfComponents:    30\n"
                                            "FastICAApproach:   1\n"
                                            "Nonlinearity:      1\n"
                                            "Epsilon:           0.001000\n"
                                            "MaxIterations:     1000\n"
                                            "RTCFile:           <none>\n"
                                            "VOIFile:           <none>\n");
    gy::CortexIcaParams back;
    std::string msg;
    ASSERT_TRUE(gy::ParseCortexIcaParams(gy::FormatCortexIcaParams(p), back, msg)) << msg;
    EXPECT_EQ(back.vtcFile, p.vtcFile);
    EXPECT_EQ(back.outputFile, p.outputFile);
    EXPECT_EQ(back.components, 30);
    EXPECT_DOUBLE_EQ(back.epsilon, 0.001);
    EXPECT_EQ(back.rtcFile, "<none>");
}

// Pearson correlation with its sign: the first pass gets the means, the second the sums of
// products. Both vectors must have the same length, as the loops run over a's. A constant or empty
// input divides 0 by 0 and gives NaN, which fails an EXPECT_GT.
double CortexIcaR(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        ma += a[i], mb += b[i];
    ma /= double(a.size()), mb /= double(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma), sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// ICA leaves the sign of a component open, so a match against a source has to accept -1 as well as
// 1.
double CortexIcaAbsR(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::abs(CortexIcaR(a, b));
}

// The tool's output file, read as the overlay reads it.
void ReadCortexIcaOutput(const CortexIcaData& d, gy::GlmFileContent& c, gy::GlmStackBuffer& stack)
{
    gy::GlmFileTarget target;
    target.isVMR = true;
    std::string msg;
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on with an empty content and buffer.
    ASSERT_TRUE(gy::ReadGlmFile(d.output, target, c, stack, msg)) << msg;
}

TEST(CortexIcaTool, WritesComponentsThatMatchTheSources)
{
    CortexIcaData d;
    // Both values of deflation have to pass the same checks, and both runs write to the same
    // output path.
    for (int deflation : {1, 0}) {
        gy::CortexIcaParams p = d.Params();
        p.deflation = deflation;
        std::string msg;
        ASSERT_TRUE(gy::WriteCortexIcaParams(d.params, p, msg)) << msg;
        ASSERT_EQ(gy::RunCortexIcaTool(d.params, msg), 0) << msg;

        gy::GlmFileContent c;
        gy::GlmStackBuffer stack;
        ASSERT_NO_FATAL_FAILURE(ReadCortexIcaOutput(d, c, stack));
        EXPECT_EQ(c.version, 1);
        // Five predictors are the four components plus the constant, over the 40 volumes of the
        // data.
        EXPECT_EQ(c.glm.predictors, 5);
        EXPECT_EQ(c.glm.studies, 1);
        EXPECT_EQ(c.glm.timePoints, 40);
        EXPECT_EQ(c.glm.predictorLabels.front(), "IC 1");
        EXPECT_EQ(c.glm.predictorNames.back(), "Constant");
        const std::size_t S = d.header.Voxels();
        ASSERT_EQ(c.Voxels(), S);
        // Two leading maps plus one map per predictor gives 2 + 5 = 7. Map m starts at m * S in
        // the stack, so the components are maps 2 to 5 and the constant is map 6.
        ASSERT_EQ(c.MapCount(), 7u);
        // Every source is one of the z maps (over the mask voxels).
        std::vector<std::size_t> in;
        for (std::size_t v = 0; v < S; ++v)
            if (d.maskCells[v])
                in.push_back(v);
        // The order of the components is not fixed here, so each source is compared with all four
        // z maps and the best match counts. Voxels outside the mask are left out because their
        // zeros would enter the correlation.
        for (const auto& src : d.sources) {
            double best = 0;
            for (int k = 0; k < 4; ++k) {
                std::vector<double> a, b;
                for (std::size_t v : in)
                    a.push_back(src[v]), b.push_back(stack.get()[(2 + k) * S + v]);
                // std::max keeps best when the new value is NaN, so a constant map counts as no
                // match.
                best = std::max(best, CortexIcaAbsR(a, b));
            }
            EXPECT_GT(best, 0.95);
        }
        // Maps 0 and 1: R near 1 (the back-projection holds the signal), SST
        // positive; outside the mask all maps are 0; the confound column is 1.
        for (std::size_t v = 0; v < S; ++v) {
            if (d.maskCells[v]) {
                EXPECT_GT(stack.get()[v], 0.9f);
                EXPECT_GT(stack.get()[S + v], 0.0f);
                // A wide band, 600 to 1400: it tells a baseline near 1000 from a missing or
                // wrongly scaled map without fixing the value of each voxel.
                EXPECT_NEAR(stack.get()[6 * S + v], 1000.0f, 400.0f);
            } else {
                for (std::size_t m = 0; m < 7; ++m)
                    EXPECT_EQ(stack.get()[m * S + v], 0.0f);
            }
        }
        // The design is stored volume by volume with five values each, so the constant of volume 2
        // is at 2 * 5 + 4 = 14.
        for (int t = 0; t < 40; ++t)
            EXPECT_EQ(c.glm.design[static_cast<std::size_t>(t) * 5 + 4], 1.0f);
        // Without this the second pass could read the first pass's file and succeed although its
        // own run wrote nothing.
        fs::remove(d.output);
    }
}

TEST(CortexIcaTool, AReferenceFileOrdersAndOrientsByTheVolumesWithAValue)
{
    // Why: the tool correlated the components with the reference file's
    // curve value for value, so the -1 that marks a volume without a value
    // counted as a value: a reference that follows the sine source everywhere
    // it has a value, but is -1 at the sine's twelve highest volumes,
    // correlated negatively with it (-0.57) and flipped its component. Read
    // as its format says, the reference correlates 1.0 with the sine over
    // the volumes with a value: the first component is the sine, unflipped.
    CortexIcaData d;
    // Has to equal the number of volumes in the fixture's VTC, since the reference has one value
    // per volume.
    constexpr int T = 40;
    std::vector<double> sine(T);
    for (int t = 0; t < T; ++t)
        sine[static_cast<std::size_t>(t)] = std::sin(2.0 * M_PI * t / 13.0);
    std::vector<int> order(T);
    for (int t = 0; t < T; ++t)
        order[static_cast<std::size_t>(t)] = t;
    // Sorts volume numbers, not values: order[0] is the volume where the sine is highest.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return sine[a] > sine[b]; });
    gy::RtcFile rtc;
    rtc.nCount = 1;
    rtc.nTimePoints = T;
    rtc.names = {"<noname>"};
    rtc.curves.assign(1, std::vector<float>(T));
    // The offset of 2 keeps the real values between 1 and 3, so none of them can be mistaken for
    // the marker -1. Adding a constant does not change a correlation.
    for (int t = 0; t < T; ++t)
        rtc.curves[0][static_cast<std::size_t>(t)] = static_cast<float>(2.0 + sine[static_cast<std::size_t>(t)]);
    // With a period of 13 the twelve highest volumes are 2 to 5, 15 to 18 and 28 to 31, which
    // leaves 28 volumes with a value.
    for (int i = 0; i < 12; ++i)
        rtc.curves[0][static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = -1.0f;
    const std::string rtcPath = (d.dir / "sine.rtc").string();
    std::string msg;
    ASSERT_TRUE(gy::WriteRtcFile(rtcPath, rtc, msg)) << msg;
    gy::CortexIcaParams p = d.Params();
    p.rtcFile = rtcPath;
    ASSERT_TRUE(gy::WriteCortexIcaParams(d.params, p, msg)) << msg;
    ASSERT_EQ(gy::RunCortexIcaTool(d.params, msg), 0) << msg;
    gy::GlmFileContent c;
    gy::GlmStackBuffer stack;
    ASSERT_NO_FATAL_FAILURE(ReadCortexIcaOutput(d, c, stack));
    std::vector<double> first(T);
    for (int t = 0; t < T; ++t)
        first[static_cast<std::size_t>(t)] = c.glm.design[static_cast<std::size_t>(t) * 5];
    // Uses the signed correlation on purpose: a flipped first component would give about -1, which
    // the absolute value would hide.
    EXPECT_GT(CortexIcaR(first, sine), 0.95) << "the first component's course against the sine";

    // A reference without three volumes with a value orders nothing: refused.
    std::fill(rtc.curves[0].begin() + 2, rtc.curves[0].end(), -1.0f);
    // Volumes 0 and 1 were not among the twelve highest, so exactly two values remain, one below
    // the minimum. The parameter file still names this path and need not be written again.
    ASSERT_TRUE(gy::WriteRtcFile(rtcPath, rtc, msg)) << msg;
    EXPECT_EQ(gy::RunCortexIcaTool(d.params, msg), 3);
    EXPECT_NE(msg.find("fewer than 3 volumes with a value"), std::string::npos) << msg;
}

TEST(CortexIcaTool, RefusesAnOutputFileThatIsOneOfItsInputs)
{
    // Why: an output file naming the VTC made the tool write its components
    // over the VTC it had read, exit 0 and say "Wrote ...": the data were
    // gone. The same file through a link or another spelling of its path is
    // the same file; every refusal leaves the inputs as they were.
    CortexIcaData d;
    // Read before the first run, so that every case is compared with the untouched data.
    const std::string vtcBytes = [&] {
        std::ifstream in(d.vtc, std::ios::binary);
        return gytest::StreamBytes(in);
    }();
    const fs::path folder = fs::path(d.vtc).parent_path();
    const fs::path link = folder / "linked.vtc";
    fs::create_symlink(d.vtc, link);
    // The / operator joins paths without normalising them, so the "." stays in the text and a
    // plain string comparison would see two different files.
    const fs::path spelled = folder / "." / fs::path(d.vtc).filename();
    const fs::path around = folder / ".." / fs::path(d.mask).filename();  // the mask lies one folder up
    // The field what labels a failed case in the test log; names is the phrase the message must
    // contain, so that the refusal names the right input.
    struct Case {
        const char* what;
        std::string output;
        const char* names;
    };
    const Case cases[] = {
        {"the VTC", d.vtc, "is the VTC file"},
        {"a link to the VTC", link.string(), "is the VTC file"},
        {"the VTC spelled with ./", spelled.string(), "is the VTC file"},
        {"the mask spelled with ../", around.string(), "is the grey matter mask file"},
    };
    for (const Case& c : cases) {
        gy::CortexIcaParams p = d.Params();
        p.outputFile = c.output;
        std::string msg;
        ASSERT_TRUE(gy::WriteCortexIcaParams(d.params, p, msg)) << msg;
        std::string log;
        EXPECT_NE(gy::RunCortexIcaTool(d.params, msg, &log), 0) << c.what;
        EXPECT_NE(msg.find(c.names), std::string::npos) << c.what << ": " << msg;
        // The log is passed separately from the error message; a "Wrote" in it would mean the run
        // got as far as reporting an output.
        EXPECT_EQ(log.find("Wrote"), std::string::npos) << c.what;
        std::ifstream in(d.vtc, std::ios::binary);
        EXPECT_EQ(gytest::StreamBytes(in), vtcBytes) << c.what;
        // Replacing the link by a new file would leave the VTC's bytes intact, so the comparison
        // above would not notice it; the link itself has to survive too.
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
    }
    // Another output file is fine.
    gy::CortexIcaParams p = d.Params();
    std::string msg;
    // The check is called directly on the parameters, without running the tool; an empty string
    // means that the output clashes with no input.
    EXPECT_EQ(gy::CortexIcaOutputOverInput(p), "");
    fs::remove(link);
}

TEST(CortexIcaTool, RefusesBadParameterFiles)
{
    CortexIcaData d;
    const std::string good = gy::FormatCortexIcaParams(d.Params());
    // Changes one line of a valid file, so each row has a single reason to be refused. The old
    // line is cut including its newline: the new text must bring its own, and an empty text
    // removes the line. The key has to occur in the file.
    auto replaceLine = [&](const std::string& key, const std::string& line) {
        std::string t = good;
        const auto at = t.find(key);
        const auto end = t.find('\n', at);
        return t.replace(at, end - at + 1, line);
    };
    // A well-formed mask on another box: it can be opened and read, so only the comparison with
    // the VTC's box can refuse it.
    gy::MaskGrid other{3, 100, 127, 100, 124, 100, 118};
    const std::string otherMask = (d.dir / "other.msk").string();
    std::string msg;
    ASSERT_TRUE(gy::WriteMaskFile(otherMask, other, std::vector<std::uint16_t>(other.Cells(), 235), msg));
    struct Row {
        const char* what;
        std::string text;
        const char* expect;
    };
    // Limits are tested one step beyond: eigenvalue 41 with 40 volumes, and 5 components where the
    // fixture asks for 4. The empty file shows that the first key is the one reported when all are
    // missing.
    const Row rows[] = {
        {"missing key", replaceLine("Epsilon:", ""), "no Epsilon"},
        {"unknown key", good + "Colour:            3\n", "unknown key"},
        {"twice", good + "Epsilon:           0.1\n", "twice"},
        {"nonlinearity 0", replaceLine("Nonlinearity:", "Nonlinearity:      0\n"), "Nonlinearity"},
        {"approach 2", replaceLine("FastICAApproach:", "FastICAApproach:   2\n"), "FastICAApproach"},
        {"epsilon text", replaceLine("Epsilon:", "Epsilon:           small\n"), "Epsilon"},
        {"last beyond data", replaceLine("LastEigenvalue:", "LastEigenvalue:    41\n"), "eigenvalue range"},
        {"too many components", replaceLine("NrOfComponents:", "NrOfComponents:    5\n"), "number of components"},
        {"missing VTC", replaceLine("VTCFile:", "VTCFile:           /nonexistent/a.vtc\n"),
         "Can not open VTC file"},
        {"missing mask", replaceLine("MaskFile:", "MaskFile:          /nonexistent/a.msk\n"),
         "Can not open grey matter mask"},
        {"mask of another box", replaceLine("MaskFile:", "MaskFile:          " + otherMask + "\n"),
         "box and resolution"},
        {"missing RTC", replaceLine("RTCFile:", "RTCFile:           /nonexistent/a.rtc\n"),
         "reference time course"},
        {"empty file", "", "no VTCFile"},
    };
    for (const Row& r : rows) {
        std::string err;
        // The text is written as it stands, because the formatter could not produce a missing,
        // doubled or unknown key.
        ASSERT_TRUE(WriteFileReplacing(d.params, r.text, err));
        msg.clear();
        EXPECT_NE(gy::RunCortexIcaTool(d.params, msg), 0) << r.what;
        EXPECT_NE(msg.find(r.expect), std::string::npos) << r.what << ": " << msg;
        // A refusal must come before any output is created. This also keeps the rows independent,
        // as no file is left over for the next one.
        EXPECT_FALSE(fs::exists(d.output)) << r.what;
    }
    EXPECT_NE(gy::RunCortexIcaTool((d.dir / "none.txt").string(), msg), 0);
}

#ifdef GY_CBICA_TOOL
// Compiled only when the build defines GY_CBICA_TOOL as the path of the executable.
TEST(CortexIcaTool, ExecutableRunsOnAFolderWithBlanks)
{
    CortexIcaData d;
    std::string msg;
    const std::string params = (d.dir / "with blank" / "cbICAparams.txt").string();
    ASSERT_TRUE(gy::WriteCortexIcaParams(params, d.Params(), msg)) << msg;
    auto run = [](const std::string& arg) {
        // The path goes to execl as one argument with no shell between, so its blank needs no
        // quoting. If the program can not be started, the child ends with 127 through _exit, which
        // skips the exit handlers and buffers copied from the test process.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1), ::dup2(devnull, 2);
            ::execl(GY_CBICA_TOOL, GY_CBICA_TOOL, arg.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code; -1 keeps it apart from success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(params), 0);
    EXPECT_TRUE(fs::exists(d.output));
    // The run above has shown that the executable starts, so a failure here points to the missing
    // parameter file.
    EXPECT_NE(run((d.dir / "missing.txt").string()), 0);
}
#endif

}  // namespace
