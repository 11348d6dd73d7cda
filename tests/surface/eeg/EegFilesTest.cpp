#include "surface/eeg/EegFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kEgfPoints = "Points 2\nNz 1.5 -2 3 4 255 0 0\nT9 -10 20.25 0 2.5 0 128 255\n";

std::string EgfRows(int rows, int perRow, float start)
{
    std::string s;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < perRow; ++k)
            s += std::to_string(start + static_cast<float>(r * perRow + k)) + " ";
        s += "\n";
    }
    return s;
}

}  // namespace

TEST(EegFiles, SurfacePointsWithAndWithoutTheFittedFrame)
{
    gy::SurfacePointsFile f;
    std::string message;
    ASSERT_TRUE(gy::ParseSfhText(kEgfPoints, "a.sfh", f, message)) << message;
    ASSERT_EQ(f.points.size(), 2u);
    EXPECT_EQ(f.key, "Points");
    EXPECT_EQ(f.points[1].label, "T9");
    EXPECT_FLOAT_EQ(f.points[1].y, 20.25f);
    EXPECT_FLOAT_EQ(f.points[1].size, 2.5f);
    EXPECT_EQ(f.points[1].green, 128);
    EXPECT_FALSE(f.hasFrame);

    // The tail on the line after the last point, the numbers on the lines after it.
    const std::string tailed = std::string(kEgfPoints) + "# fitted\n1 2 3\n4 5 6\n1.5 1.5 1.5\n";
    ASSERT_TRUE(gy::ParseSfhText(tailed, "b.sfh", f, message)) << message;
    ASSERT_TRUE(f.hasFrame);
    EXPECT_FLOAT_EQ(f.frame.translation[2], 3.0f);
    EXPECT_FLOAT_EQ(f.frame.rotation[0], 4.0f);
    EXPECT_FLOAT_EQ(f.frame.scale[1], 1.5f);
    // ... or the nine numbers on the "#" line itself.
    ASSERT_TRUE(gy::ParseSfhText(std::string(kEgfPoints) + "#0 0 0 0 0 0 1 1 1\n", "c.sfh", f, message));
    EXPECT_TRUE(f.hasFrame);
    // A "#" further down is not the tail.
    ASSERT_TRUE(gy::ParseSfhText(std::string(kEgfPoints) + "\n# 1 2 3 4 5 6 1 1 1\n", "d.sfh", f, message));
    EXPECT_FALSE(f.hasFrame);
}

TEST(EegFiles, TheFittedFrameIsWrittenBehindThePoints)
{
    gy::SurfacePointsFile f;
    std::string message;
    const std::string old = std::string(kEgfPoints) + "# old\n9 9 9 9 9 9 9 9 9\n";
    ASSERT_TRUE(gy::ParseSfhText(old, "e.sfh", f, message));
    gy::FittedFrame frame;
    frame.translation[0] = -1.25f;
    frame.rotation[2] = 30.0f;
    frame.scale[0] = frame.scale[1] = frame.scale[2] = 1.0625f;
    const std::string written = gy::SfhTextWithFrame(old, f, frame);
    EXPECT_EQ(written.substr(0, std::string(kEgfPoints).size() - 1), std::string(kEgfPoints).substr(0, std::string(kEgfPoints).size() - 1));
    gy::SurfacePointsFile again;
    ASSERT_TRUE(gy::ParseSfhText(written, "e.sfh", again, message)) << message << "\n" << written;
    ASSERT_TRUE(again.hasFrame);
    EXPECT_FLOAT_EQ(again.frame.translation[0], -1.25f);
    EXPECT_FLOAT_EQ(again.frame.rotation[2], 30.0f);
    EXPECT_FLOAT_EQ(again.frame.scale[2], 1.0625f);
    EXPECT_EQ(again.points.size(), 2u);
    EXPECT_EQ(written.find("9 9 9"), std::string::npos);
}

TEST(EegFiles, DipoleLines)
{
    const std::string text = "FSA_1.10\ntype x y z\n=====\n"
                             "SngDip 1 2 3 0.1 0.2 0.3 65280 2 1.5\n"
                             "\n"
                             "RegSrc -4 5.5 -6 0 0 1 255 0 4.00 extra columns\n";
    std::vector<gy::DipoleLine> d;
    std::string message;
    ASSERT_TRUE(gy::ParseDipoleText(text, "m.fsa", d, message)) << message;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].type, "SngDip");
    EXPECT_EQ(d[0].Red(), 0);
    EXPECT_EQ(d[0].Green(), 255);
    EXPECT_EQ(d[0].Blue(), 0);
    EXPECT_EQ(d[0].stat, 2);
    EXPECT_FLOAT_EQ(d[0].size, 1.5f);
    EXPECT_EQ(d[1].Red(), 255);
    EXPECT_FLOAT_EQ(d[1].y, 5.5f);
    ASSERT_TRUE(gy::ParseDipoleText("a\nb\nc\n", "h.fsa", d, message));
    EXPECT_TRUE(d.empty());
}

TEST(EegFiles, WaveformsSensorsAndDipoleWaveforms)
{
    const std::string avr = "Npts= 4 TSB= -100 DI= 4 SB= 1.0 SC= 80.0\n" + EgfRows(121, 4, 0);
    gy::EegWaveforms w;
    std::string message;
    ASSERT_TRUE(gy::ParseEegWaveformText(avr, "x.avr", w, message)) << message;
    EXPECT_EQ(w.points, 4);
    EXPECT_EQ(w.prestimulusPoints, 25);
    EXPECT_FLOAT_EQ(w.scale, 80.0f);
    ASSERT_EQ(w.rows.size(), 121u);
    EXPECT_FLOAT_EQ(w.rows[120][3], 483.0f);

    std::vector<std::vector<float>> added;
    ASSERT_TRUE(gy::ParseAddedEegText(avr, "y.avr", 121, 4, added, message)) << message;
    EXPECT_FLOAT_EQ(added[1][0], 4.0f);

    std::vector<std::array<float, gy::kSensorValues>> pos;
    ASSERT_TRUE(gy::ParseSensorPositionText(EgfRows(121, 9, 0), "s.pos", pos, message)) << message;
    EXPECT_FLOAT_EQ(pos[2][0], 18.0f);

    gy::DipoleWaveforms dw;
    ASSERT_TRUE(gy::ParseDipoleWaveformText("Npts= 3 a 1 b 2 c 3 d 4\n" + EgfRows(2, 3, 10), "w.sou", 5, dw, message))
        << message;
    EXPECT_EQ(dw.points, 3);
    EXPECT_TRUE(dw.rows[2].empty());
    EXPECT_FLOAT_EQ(dw.rows[3][0], 10.0f);
    EXPECT_FLOAT_EQ(dw.rows[4][2], 15.0f);
}

// Bad inputs: each gives a message; nothing is taken.
TEST(EegFiles, BadInputsAreRefusedWithAMessage)
{
    struct Bad {
        const char* what;
        std::string text;
        int kind;  // 0 .sfh, 1 dipoles, 2 .avr, 3 .pos, 4 .sou (5 dipoles)
    };
    const std::string big = "Points 3001\n";
    const Bad bads[] = {
        {"empty sfh", "", 0},
        {"count missing", "Points", 0},
        {"negative count", "Points -1\n", 0},
        {"count beyond the table", big, 0},
        {"huge count", "Points 99999999999999\n", 0},
        {"truncated point", "Points 2\nA 1 2 3 4 5 6 7\nB 1 2", 0},
        {"word for a number", "Points 1\nA 1 two 3 4 5 6 7\n", 0},
        {"not finite", "Points 1\nA 1 nan 3 4 5 6 7\n", 0},
        {"short tail", "Points 1\nA 1 2 3 4 5 6 7\n# 1 2 3\n", 0},
        {"zero scale", "Points 1\nA 1 2 3 4 5 6 7\n# 0 0 0 0 0 0 1 0 1\n", 0},
        {"no header", "one line\n", 1},
        {"short dipole line", "a\nb\nc\nSngDip 1 2 3\n", 1},
        {"word in a dipole line", "a\nb\nc\nSngDip 1 2 3 0 0 0 red 0 1\n", 1},
        {"avr without rows", "Npts= 4 a 1 b 2 c 3 d 4\n1 2 3\n", 2},
        {"avr too many samples", "Npts= 1001 a 1 b 2 c 3 d 4\n", 2},
        {"avr negative samples", "Npts= -5 a 1 b 2 c 3 d 4\n", 2},
        {"avr header cut", "Npts= 4 a 1 b", 2},
        {"pos short", "1 2 3 4 5 6 7 8 9\n", 3},
        {"sou too many samples", "Npts= 301 a 1 b 2 c 3 d 4\n", 4},
        {"sou short", "Npts= 3 a 1 b 2 c 3 d 4\n1 2 3\n", 4},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        std::string message;
        bool ok = true;
        switch (b.kind) {
        case 0: {
            gy::SurfacePointsFile f;
            f.key = "kept";
            ok = gy::ParseSfhText(b.text, "bad.sfh", f, message);
            EXPECT_EQ(f.key, "kept");
            break;
        }
        case 1: {
            std::vector<gy::DipoleLine> d(1);
            ok = gy::ParseDipoleText(b.text, "bad.fsa", d, message);
            EXPECT_EQ(d.size(), 1u);
            break;
        }
        case 2: {
            gy::EegWaveforms w;
            ok = gy::ParseEegWaveformText(b.text, "bad.avr", w, message);
            EXPECT_EQ(w.points, 0);
            break;
        }
        case 3: {
            std::vector<std::array<float, gy::kSensorValues>> pos;
            ok = gy::ParseSensorPositionText(b.text, "bad.pos", pos, message);
            EXPECT_TRUE(pos.empty());
            break;
        }
        default: {
            gy::DipoleWaveforms dw;
            ok = gy::ParseDipoleWaveformText(b.text, "bad.sou", 5, dw, message);
            EXPECT_TRUE(dw.rows.empty());
            break;
        }
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(message.empty());
    }
    // More than 3000 dipole lines, and waveforms for more than 200 dipoles.
    std::string many = "a\nb\nc\n";
    for (int i = 0; i < 3001; ++i)
        many += "SngDip 1 2 3 0 0 0 255 0 1\n";
    std::vector<gy::DipoleLine> d;
    std::string message;
    EXPECT_FALSE(gy::ParseDipoleText(many, "many.fsa", d, message));
    EXPECT_NE(message.find("3000"), std::string::npos);
    gy::DipoleWaveforms dw;
    EXPECT_FALSE(gy::ParseDipoleWaveformText("Npts= 1 a 1 b 2 c 3 d 4\n", "w.sou", 201, dw, message));
    EXPECT_FALSE(gy::ReadDipoleFile("/nonexistent/CURR_SA.FSA", d, message));
    EXPECT_EQ(message, "Can not open BSA file !");
}
