// Every member that takes a number, a unit or a type, called from JavaScript,
// VBScript and the bus with values its step cannot honour: out of range,
// undefined, a unit it does not take, an interval or a pair of cut-offs the
// wrong way round. Each call is refused with a message that names the value
// and what the step takes, and leaves every file of the folder as it was,
// with nothing new beside them (RefusalFixture.h). A high-pass above the
// low-pass rewrote the run's own slice files with flat courses, a cut-off
// the filter cannot use wrote a run with the trend removed alone, an
// undefined slice sampling type ran an ascending correction, and a reversed
// interval or one beyond the run was added to the protocol, each reporting
// success.
#include "RefusalFixture.h"

#include "document/StimulationProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace refusal;
using msc::F;
using msc::L;
using msc::S;

struct RefusalRow {
    const char* kind;             // the bad class: "out of range", "undefined", "wrong unit", "reversed"
    RfData data;                  // the document the member works on
    const char* member;
    std::vector<MscArg> args;     // a property's new value for a property
    std::string refusal;          // a part of the refusal's text
    MscStep prepare = nullptr;    // sets the document up (in memory only)
    MscStep unchanged = nullptr;  // checks the document kept what the call would have changed
    AutomationInterface iface = AutomationInterface::Document;
};

// The condition "Task" with the interval 3 .. 5.
void RfTaskCondition(MscContext& c)
{
    const int task = c.doc->AddProtocolCondition("Task");
    c.doc->AddProtocolInterval(task, 3, 5);
}

void RfTaskKeepsOneInterval(MscContext& c)
{
    const int task = c.doc->FindProtocolCondition("Task");
    ASSERT_GE(task, 0);
    EXPECT_EQ(c.doc->m_aConditions[static_cast<std::size_t>(task)].nIntervals, 1);
}

// The protocol in milliseconds, with the condition "Task".
void RfTaskConditionInMsec(MscContext& c)
{
    RfTaskCondition(c);
    c.doc->ConvertProtocolToMsec();
}

void RfVoxelKept(MscContext& c)
{
    // head.vmr holds (x + y + z) mod 200 at column x, row y, slice z; the
    // script's (1, 2, 3) is slice 1, column 2, row 3.
    const std::size_t n = kRfVmr;
    EXPECT_EQ(c.doc->m_pVMRData[(1 * n + 3) * n + 2], 6);
}

std::vector<RefusalRow> MakeRefusalRows()
{
    using D = RfData;
    std::vector<RefusalRow> rows = {
        // A frequency-domain filter of the run's courses with its high-pass
        // at or above its low-pass (the band between them is empty).
        {"reversed", D::Run, "TemporalSmoothingFD2D", {L(5), L(2)}, "LowPass value must be greater than HighPass value"},
        {"reversed", D::Run, "TemporalSmoothingFD2D", {L(3), L(3)}, "LowPass value must be greater than HighPass value"},
        {"reversed", D::Run, "TemporalSmoothingFD2DEx", {L(5), L(2), S("fd.fmr"), S("fd-")},
         "LowPass value must be greater than HighPass value"},
        {"reversed", D::Run, "SpatialSmoothingFD2D", {L(5), L(2)}, "LowPass value must be greater than HighPass value"},
        {"reversed", D::VolumeWithVtc, "TemporalSmoothingFD3D", {L(5), L(2)},
         "LowPass value must be greater than HighPass value"},
        {"reversed", D::VolumeWithVtc, "SpatialSmoothingFD3DEx", {L(4), L(4), S(""), S("{dir}s.vtc")},
         "LowPass value must be greater than HighPass value"},
        {"out of range", D::Run, "TemporalSmoothingFD2D", {L(20), L(30)},
         "high-pass cut-off of 20 cycles per time course"},
        {"out of range", D::Run, "TemporalSmoothingFD2D", {L(-1), L(30)},
         "high-pass cut-off of -1 cycles per time course"},
        {"out of range", D::VolumeWithVtc, "TemporalSmoothingFD3DEx", {L(25), L(30), S(""), S("{dir}t.vtc")},
         "high-pass cut-off of 25 cycles per time course"},
        {"out of range", D::VolumeWithVtc, "SpatialSmoothingFD3D", {L(-3), L(-1)}, "cut-off of -3"},
        // The temporal high-pass filter with a cut-off of half the run's
        // volumes or more, in each of its units, and with a unit it does not take.
        {"out of range", D::Run, "TemporalHighPassFilter", {F("20"), S("cycles")},
         "high-pass cut-off of 20 cycles per time course"},
        {"out of range", D::Run, "TemporalHighPassFilter", {F("25"), S("CYCLES")},
         "high-pass cut-off of 25 cycles per time course"},
        {"out of range", D::Run, "TemporalHighPassFilter", {F("-1"), S("cycles")},
         "high-pass cut-off of -1 cycles per time course"},
        {"out of range", D::Run, "TemporalHighPassFilterEx", {F("0.25"), S("Hz"), S("hp.fmr"), S("hp-")},
         "0.25 Hz"},
        {"out of range", D::Run, "TemporalHighPassFilter", {F("3"), S("hz")}, "3 Hz"},
        {"out of range", D::Run, "TemporalHighPassFilter", {F("0.5"), S("cycles/point")}, "0.5 cycles per point"},
        {"wrong unit", D::Run, "TemporalHighPassFilter", {F("3"), S("minutes")}, "units \"minutes\""},
        {"wrong unit", D::Run, "TemporalHighPassFilterEx", {F("3"), S(""), S("hp.fmr"), S("hp-")}, "units \"\""},
        // Slice scan time correction with a sampling type that names no
        // order, and with slices that do not fit into the TR.
        {"undefined", D::Run, "SliceTimeCorrection", {L(-1)}, "slice sampling type -1"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(3)}, "slice sampling type 3"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(5)}, "slice sampling type 5"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(9)}, "slice sampling type 9"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(13)}, "slice sampling type 13"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(21)}, "slice sampling type 21"},
        {"undefined", D::Run, "SliceTimeCorrection", {L(99)}, "slice sampling type 99"},
        {"undefined", D::Run, "SliceTimeCorrectionEx", {L(2000), L(100), L(5), L(1), S("st.fmr"), S("st-")},
         "slice sampling type 5"},
        {"out of range", D::Run, "SliceTimeCorrectionEx", {L(2000), L(600), L(0), L(1), S("st.fmr"), S("st-")},
         "NrOfSlices * InterSliceTime > TR"},
        // Intervals of the protocol that are the wrong way round, empty of
        // volumes or beyond the run.
        {"reversed", D::Run, "AddInterval", {S("Task"), L(7), L(3)}, "interval from 7 to 3", RfTaskCondition,
         RfTaskKeepsOneInterval},
        {"out of range", D::Run, "AddInterval", {S("Task"), L(0), L(2)}, "interval from 0 to 2", RfTaskCondition,
         RfTaskKeepsOneInterval},
        {"out of range", D::Run, "AddInterval", {S("Task"), L(-4), L(-1)}, "interval from -4 to -1", RfTaskCondition,
         RfTaskKeepsOneInterval},
        {"out of range", D::Run, "AddInterval", {S("Task"), L(100), L(120)}, "interval from 100 to 120",
         RfTaskCondition, RfTaskKeepsOneInterval},
        {"out of range", D::VolumeWithVtc, "AddInterval", {S("Task"), L(30), L(41)}, "interval from 30 to 41",
         RfTaskCondition, RfTaskKeepsOneInterval},
        {"out of range", D::Run, "AddInterval", {S("Task"), L(0), L(90000)}, "interval from 0 to 90000",
         RfTaskConditionInMsec, RfTaskKeepsOneInterval},
        // Gaussian smoothing with units it does not take, and widths it
        // cannot use.
        {"wrong unit", D::Run, "SpatialGaussianSmoothing", {F("4"), S("cm")}, "units \"cm\""},
        {"wrong unit", D::Run, "SpatialGaussianSmoothingEx", {F("4"), S("inch"), L(1), L(1), S("g.fmr"), S("g-")},
         "units \"inch\""},
        {"out of range", D::Run, "SpatialGaussianSmoothing", {F("-2"), S("mm")}, "FWHM of -2 mm"},
        {"out of range", D::Run, "SpatialGaussianSmoothing", {F("40"), S("px")}, "FWHM of 40 pixels"},
        {"out of range", D::Run, "SpatialGaussianSmoothing", {F("4"), S("mm")}, "gap -5 mm",
         [](MscContext& c) { c.doc->m_fSliceGap = -5.0f; }},
        {"wrong unit", D::Run, "TemporalGaussianSmoothing", {F("2"), S("minutes")}, "units \"minutes\""},
        {"out of range", D::Run, "TemporalGaussianSmoothing", {F("0"), S("s")}, "FWHM of 0 s"},
        {"out of range", D::Run, "TemporalGaussianSmoothingEx", {F("60"), S("volumes"), L(1), S("t.fmr"), S("t-")},
         "FWHM of 60 volumes"},
        // A voxel intensity beyond the 8-bit volume, a protocol unit that is
        // neither volumes nor milliseconds, a time course without a VTC.
        {"out of range", D::Volume, "SetVoxelIntensity", {L(1), L(2), L(3), L(300)},
         "value is 300; it must be from 0 to 255", nullptr, RfVoxelKept},
        {"out of range", D::Volume, "SetVoxelIntensity", {L(1), L(2), L(3), L(-5)},
         "value is -5; it must be from 0 to 255", nullptr, RfVoxelKept},
        {"undefined", D::Run, "StimulationProtocolResolution", {L(3)}, "the value is 3; it must be from 1 to 2",
         nullptr, [](MscContext& c) { EXPECT_EQ(c.doc->m_nProtocolResolution, 1); }},
        {"undefined", D::Volume, "ShowTimeCourseOfVoxel", {L(1), L(1), L(1), S("tc")}, "without a linked VTC"},
        {"undefined", D::Volume, "ShowTimeCourseOfVoxelEx",
         {L(1), L(1), L(1), S("tc"), L(0), L(10), L(10), L(200), L(150), L(1), L(0)}, "without a linked VTC"},
    };
    // A file type that is none of the scanners' and no user format.
    const auto app = AutomationInterface::Application;
    rows.push_back({"undefined", D::None, "CreateProjectVMR",
                    {S("XYZ"), S("{dir}head.vmr"), L(16), L(0), L(16), L(16), L(1)}, "FileType \"XYZ\"", nullptr,
                    nullptr, app});
    rows.push_back({"undefined", D::None, "CreateProjectFMR2",
                    {S("dcm"), S("{dir}head.vmr"), L(4), L(0), L(0), L(3), S("f-"), L(0), L(16), L(16), L(2),
                     S("{dir}")},
                    "FileType \"dcm\"", nullptr, nullptr, app});
    return rows;
}

const std::vector<RefusalRow>& RefusalRows()
{
    static const std::vector<RefusalRow> rows = MakeRefusalRows();
    return rows;
}

using RefusalCase = std::tuple<MscRoute, std::size_t>;

class MemberRefusalTable : public msc::MemberCallFixture<RefusalCase> {
protected:
    static void SetUpTestSuite() { s_bus = new RfBus("gytest-member-refusal"); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    static RfBus* s_bus;
};

RfBus* MemberRefusalTable::s_bus = nullptr;

TEST_P(MemberRefusalTable, TheValueIsRefusedWithItsRangeAndTheFolderStaysAsItWas)
{
    const auto [route, index] = GetParam();
    const RefusalRow& row = RefusalRows().at(index);
    SCOPED_TRACE(std::string(row.member) + " (" + row.kind + ") on " + RfDataName(row.data));
    if (route == MscRoute::Bus) {
        ASSERT_TRUE(s_bus->served.error.empty()) << s_bus->served.error;
        ASSERT_TRUE(s_bus->client.isConnected());
    }
    AutomationWorld world;
    MscContext c;
    RfBuild(c, world, route, row.data);
    if (::testing::Test::HasFatalFailure())
        return;
    if (row.prepare)
        row.prepare(c);
    const RfFolderState before = RfFolderChecksums(c.dir);

    const MscOutcome o = RfCall(c, row.iface, row.member, row.args, s_bus);
    fs::current_path(m_cwd);

    // Refused: an error naming the member, or for a creation no document
    // after its message; the refusal's text in the error or the message.
    const bool creation = row.iface == AutomationInterface::Application;
    std::string said = o.description;
    for (const std::string& box : o.boxes)
        said += "\n" + box;
    if (creation) {
        EXPECT_TRUE(!o.ok || o.value.empty()) << "a document was created";
    } else {
        EXPECT_FALSE(o.ok) << "taken: " << o.value << "\n" << said;
        EXPECT_EQ(o.description.rfind(std::string(row.member) + ": ", 0), 0u) << o.description;
    }
    EXPECT_NE(said.find(c.Expand(row.refusal)), std::string::npos) << said;

    // Every file as it was, nothing left behind.
    EXPECT_EQ(RfFolderChanges(before, RfFolderChecksums(c.dir)), "");
    if (row.unchanged && c.doc)
        row.unchanged(c);
}

std::string RefusalCaseName(const ::testing::TestParamInfo<RefusalCase>& info)
{
    const auto [route, index] = info.param;
    return std::string(RfRouteName(route)) + "_" + std::to_string(index) + "_" + RefusalRows().at(index).member;
}

std::vector<RefusalCase> RefusalCases()
{
    std::vector<RefusalCase> cases;
    for (MscRoute route : {MscRoute::JavaScript, MscRoute::VBScript, MscRoute::Bus})
        for (std::size_t i = 0; i < RefusalRows().size(); ++i)
            cases.emplace_back(route, i);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, MemberRefusalTable, ::testing::ValuesIn(RefusalCases()), RefusalCaseName);

} // namespace
