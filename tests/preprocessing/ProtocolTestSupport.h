#pragma once
// Helpers of the protocol tests: a temporary folder, files as text, the
// protocol files used in several tests, and hosts that stand for the
// correlation and GLM dialogs of the .rtc commands.

#include "document/DocTestSupport.h"
#include "document/formats/FmrHeader.h"
#include "preprocessing/protocols/RtcTransfer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace prottest {

// The document tests' temporary folder, with text files written into it.
class TempFolder : public doctest::TempFolder {
public:
    std::string Write(const std::string& name, const std::string& text) const
    {
        doctest::WriteBytes(File(name), text);
        return File(name);
    }
};

inline std::string ReadText(const std::string& path)
{
    return doctest::ReadBytes(path);
}

inline std::string WithCRLF(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A protocol file in volumes as the writer lays it out: a name with inner and
// trailing blanks, an experiment name of several words.
inline std::string TwoConditionPrt()
{
    return "\nFileVersion:        2\n\n"
           "ResolutionOfTime:   Volumes\n\n"
           "Experiment:         Faces and houses\n\n"
           "BackgroundColor:    0 0 0\n"
           "TextColor:          255 255 255\n\n"
           "TimeCourseColor:    255 255 255\n"
           "TimeCourseThick:    3\n"
           "ReferenceFuncColor: 0 0 80\n"
           "ReferenceFuncThick: 3\n\n"
           "NrOfConditions:  2\n"
           "\nRest\n2\n   1   10\n  21   30\nColor: 100 100 100\n"
           "\nTwo  words  \n1\n  11   20\nColor: 255 0 0\n";
}

}  // namespace prottest

namespace prottest {

// An IFIS run log: volume duration 2000 ms, blocks Rest (120000 + 30000),
// Task (150000 + 20000) and Rest (180000 + 20000), two responses, the run
// end before a last block.
inline std::string IFISRunLog()
{
    return "RUNID IFISVOLUMEDURATION 2000\n"
           "RUNID IFISRUNCONDITION Faces\n"
           "RUNID IFISFMRIANALYSISOPTIONS Rest:100,100,100;Task:255,0,0;\n"
           "RUNID IFISFMRIANALYSISTESTS Analysis:Block\n"
           "120000 SCAN BLOCKSTART Rest\n"
           "121000 SCAN TRIGGER 1\n"
           "150000 SCAN BLOCK Rest 30000\n"
           "150000 SCAN BLOCKSTART Task\n"
           "170000 SCAN BLOCK Task 20000\n"
           "171000 SCAN RESPONSE Button 1 250 0 Left\n"
           "180000 SCAN BLOCKSTART Rest\n"
           "200000 SCAN BLOCK Rest 20000\n"
           "201000 SCAN RESPONSE Button 2 300 1\n"
           "210000 SCAN RUNEND\n"
           "220000 SCAN BLOCKSTART Task\n";
}

// One record of a protocol table (15 fields; run, condition and event flag
// where the import reads them).
inline std::string TableRecord(const std::string& run, const std::string& condition, int flag)
{
    return run + " s1 x " + condition + " 1 2 y 3 a b c d " + std::to_string(flag) + " 4 5\n";
}

// 20 records of run A (Fixation, then I, then C) and 10 of run B (C, then Fixation).
inline std::string TwoRunTable()
{
    std::string t;
    for (int v = 1; v <= 20; ++v)
        t += TableRecord("A", v <= 5 ? "I" : (v <= 12 ? "I" : "C"), v <= 5 ? 0 : 1);
    for (int v = 1; v <= 10; ++v)
        t += TableRecord("B", v <= 4 ? "C" : "I", v <= 4 ? 1 : 0);
    return t;
}

}  // namespace prottest

namespace prottest {

// The correlation dialog's reference, counting its redraws.
class ReferenceHost : public gy::IRtcReferenceHost {
public:
    explicit ReferenceHost(int n, std::optional<float> value = 0.0f)
        : reference(static_cast<std::size_t>(n), value), points(n)
    {
    }
    int RtcTimePoints() const override { return points; }
    void OnRedraw() override { ++redraws; }
    gy::ReferenceCourse& RtcReference() override { return reference; }
    gy::ReferenceCourse reference;
    int points;
    int redraws = 0;
};

// The GLM dialog's predictors, counting its redraws.
class DesignHost : public gy::IRtcDesignHost {
public:
    explicit DesignHost(int n) : points(n) {}
    int RtcTimePoints() const override { return points; }
    void OnRedraw() override { ++redraws; }
    gy::RtcPredictors RtcDesign() const override { return design; }
    void SetRtcDesign(gy::RtcPredictors d) override { design = std::move(d); }
    gy::RtcPredictors design;
    int points;
    int redraws = 0;
};

}  // namespace prottest

namespace prottest {

// A functional project "run.fmr" of 2 slices of 4 x 4 pixels, `volumes`
// volumes and the given TR, whose header names protocolFile; returns the
// header's path.
inline std::string WriteFmrProject(const TempFolder& dir, const std::string& protocolFile, int volumes = 3,
                                   float TR = 3000.0f)
{
    FmrHeader h;
    h.nVolumes = volumes;
    h.nSlices = 2;
    h.strPrefix = "run-";
    h.nDimX = h.nDimY = 4;
    h.fTR = TR;
    h.strProtocolFile = protocolFile;
    std::string stc;
    for (unsigned v : {4u, 4u})
        stc += {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    stc.append(static_cast<std::size_t>(2 * 4 * 4 * volumes), '\x01');
    for (int s = 1; s <= 2; ++s)
        dir.Write("run-" + std::to_string(s) + ".stc", stc);
    return dir.Write("run.fmr", FormatFmrHeader(h));
}

}  // namespace prottest
