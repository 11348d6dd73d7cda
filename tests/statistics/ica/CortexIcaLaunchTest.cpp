/*
 * Tests the rules behind the ICA dialog without any widget. CortexBasedICAValues derives the
 * output name and the component count and keeps its option groups exclusive; Params() turns it
 * into the tool's parameters. PrepareCortexIcaLaunch() then checks the inputs and writes the
 * parameter file. Most of the launch cases are refusals, and those look for the file afterwards,
 * because a refused launch must leave nothing for the tool to read.
 */
#include "statistics/ica/CortexIcaLaunch.h"

#include "platform/TextTokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CortexBasedICAValuesRules, FieldRules)
{
    CortexBasedICAValues v;
    v.SetVTCFile("/data/s1/run1.vtc");
    EXPECT_EQ(v.strOutputFile, "/data/s1/run1.ica");
    // A path without an extension gives no output name, so the one from the earlier call remains.
    v.SetVTCFile("/data/s1/noext");
    EXPECT_EQ(v.strOutputFile, "/data/s1/run1.ica");  // kept as it was

    struct Row {
        const char* first;
        const char* last;
        bool changes;
        int components;
    };
    // The count is last - first + 1 when both texts are numbers: 5 and 24 give 20, 3 and 3 give 1.
    // An empty text or a lone minus sign, as seen halfway through typing, changes nothing and
    // leaves the default of 30. The second row counts as a change although the result is again 30.
    const Row rows[] = {{"5", "24", true, 20}, {"1", "30", true, 30}, {"", "24", false, 30},
                        {"5", "-", false, 30}, {"-", "3", false, 30}, {"3", "3", true, 1}};
    for (const Row& r : rows) {
        // A fresh object for each row, so that a count from the row before cannot pass for the
        // default.
        CortexBasedICAValues w;
        EXPECT_EQ(w.LastEigenvalueEdited(r.first, r.last), r.changes) << r.first << " " << r.last;
        EXPECT_EQ(w.nNrOfComponents, r.components) << r.first << " " << r.last;
    }

    v.ClickSymmetric();
    EXPECT_EQ(v.Params().deflation, 0);
    v.ClickDeflation();
    EXPECT_EQ(v.bSymmetric, 0);
    EXPECT_EQ(v.Params().deflation, 1);
    const int expect[4] = {0, 1, 2, 3};
    // Starting with 3 makes every click a real switch, since tanh, number 1, is the default. The
    // sum below shows that exactly one of the three flags is set.
    for (int which : {3, 2, 1}) {
        v.ClickNonlinearity(which);
        EXPECT_EQ(v.bTanh + v.bGaussian + v.bPower, 1);
        EXPECT_EQ(v.Params().nonlinearity, expect[which]);
    }
}

struct CortexIcaLaunchFolder {
    fs::path dir = fs::temp_directory_path() / ("cbica_launch_" + std::to_string(::getpid()));
    CortexIcaLaunchFolder()
    {
        fs::create_directories(dir);
        std::ofstream(dir / "run1.vtc") << "x";
        std::ofstream(dir / "gm.msk") << "x";
    }
    ~CortexIcaLaunchFolder() { fs::remove_all(dir); }
};

TEST(CortexBasedICAValuesRules, ParameterFileOfTheDefaults)
{
    CortexIcaLaunchFolder f;
    CortexBasedICAValues v;
    v.SetVTCFile((f.dir / "run1.vtc").string());
    v.strMaskFile = (f.dir / "gm.msk").string();
    // This subfolder does not exist yet; preparing the launch has to create it, and the blank in
    // its name must do no harm.
    const std::string params = (f.dir / "sub folder" / "cbICAparams.txt").string();
    std::string msg;
    ASSERT_TRUE(PrepareCortexIcaLaunch(v, params, msg)) << msg;
    std::string text, err;
    ASSERT_TRUE(gy::ReadTextFile(params, 1 << 16, text, err));
    // The defaults' lines are checked against their golden text with the
    // tool's reader; here the file is what the values give, the optional
    // files "<none>" and the output beside the VTC.
    EXPECT_EQ(text, gy::FormatCortexIcaParams(v.Params()));
    EXPECT_NE(text.find("OutputFile:        " + (f.dir / "run1.ica").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("RTCFile:           <none>\nVOIFile:           <none>\n"), std::string::npos);
    EXPECT_NE(text.find("Epsilon:           0.001000\n"), std::string::npos);
}

TEST(CortexBasedICAValuesRules, MissingInputsWriteNothing)
{
    CortexIcaLaunchFolder f;
    const std::string params = (f.dir / "cbICAparams.txt").string();
    struct Row {
        std::string vtc, mask;
        const char* message;
        bool clearOutput = false;
    };
    // Each row spoils one input and keeps the others usable, so the message can be tied to that
    // input. An empty name and a name without a file get the same message.
    const Row rows[] = {{"", (f.dir / "gm.msk").string(), kCortexIcaVtcMissing},
                        {(f.dir / "nope.vtc").string(), (f.dir / "gm.msk").string(), kCortexIcaVtcMissing},
                        {(f.dir / "run1.vtc").string(), "", kCortexIcaMaskMissing},
                        {(f.dir / "run1.vtc").string(), (f.dir / "nope.msk").string(), kCortexIcaMaskMissing},
                        // A VTC typed without a derived output name: the tool would end unseen.
                        {(f.dir / "run1.vtc").string(), (f.dir / "gm.msk").string(), kCortexIcaOutputMissing, true}};
    for (const Row& r : rows) {
        CortexBasedICAValues v;
        v.SetVTCFile(r.vtc);
        v.strMaskFile = r.mask;
        // A single blank counts as no output name, like an empty field.
        if (r.clearOutput)
            v.strOutputFile = " ";
        std::string msg;
        EXPECT_FALSE(PrepareCortexIcaLaunch(v, params, msg));
        EXPECT_EQ(msg, r.message);
        // The rows share one path, so a file written by mistake would be noticed here at once.
        EXPECT_FALSE(fs::exists(params));
    }
    // An output file that is the VTC itself (the dialog's output edit holds
    // any text), directly or through another spelling: refused, nothing written.
    for (const fs::path& output : {f.dir / "run1.vtc", f.dir / "." / "run1.vtc"}) {
        CortexBasedICAValues v;
        v.SetVTCFile((f.dir / "run1.vtc").string());
        v.strMaskFile = (f.dir / "gm.msk").string();
        v.strOutputFile = output.string();
        std::string msg;
        EXPECT_FALSE(PrepareCortexIcaLaunch(v, params, msg)) << output;
        EXPECT_NE(msg.find("is the VTC file"), std::string::npos) << msg;
        EXPECT_FALSE(fs::exists(params));
    }
    // A parameter file that cannot be written is reported.
    CortexBasedICAValues v;
    v.SetVTCFile((f.dir / "run1.vtc").string());
    v.strMaskFile = (f.dir / "gm.msk").string();
    std::string msg;
    // The parent of this path is a regular file, so neither the folder nor the parameter file can
    // be created.
    EXPECT_FALSE(PrepareCortexIcaLaunch(v, (f.dir / "run1.vtc" / "cbICAparams.txt").string(), msg));
    EXPECT_FALSE(msg.empty());
}

}  // namespace
