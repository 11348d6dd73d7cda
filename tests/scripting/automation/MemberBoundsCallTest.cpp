// Every member of IApplication, ICollection and IDocument that takes a number,
// called by a bus client with 0, -1, a huge value and (for a float) NaN in the
// place of each number, the other arguments sound and on the data of its
// sound call (MemberCallTable.h). A number out of its bounds
// (ArgumentBounds.h), or a float that is not finite, is refused with the
// named error and a message that shows the value given and the range; a
// number the member takes (it clamps it, or it is a flag) is taken; a
// coordinate into the document's data (a voxel, a slice plane) is taken
// inside the data and refused outside with the value and the range; where
// the member's work decides, a failure names the member and says why. Every
// call leaves a program that answers the next call at once and whose
// resident memory grew by at most a few hundred MB while it ran.
#include "MemberCallTable.h"

#include "scripting/automation/ArgumentBounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace msc;
using scripttest::AutomationWorld;
using scripttest::PrivateBusServer;
namespace fs = std::filesystem;

// What a number without a row in the bounds table does.
enum class McbUnbounded {
    Taken,    // any value is taken: the member clamps it, or it is a flag or a value the Part lets stand
    WorkDecides,  // the member's work takes or refuses it (a failure with its reason)
    InTheData,    // a coordinate into the document's data (a voxel, a slice plane): taken inside it, refused
                  // outside with the value and the range, as the bounds of the table are
};

// Numbers of one member that have no bound.
struct McbParam {
    AutomationInterface iface;
    const char* member;
    std::vector<const char*> params;
    McbUnbounded unbounded;
};

// The numbers of the member table that have no bound, and what they do.
const std::vector<McbParam>& McbUnboundedParams()
{
    using I = AutomationInterface;
    using U = McbUnbounded;
    static const std::vector<McbParam> params = {
        // Taken whatever the value: flags, values the member clamps (a cursor,
        // a zoom, a predictor, window places), read-only puts, and values
        // that stand as given (a predictor's interval, a weight, a finite float).
        {I::Document, "SetCrossPosition", {"x", "y", "z"}, U::Taken},
        {I::Document, "SelectPredictorInSet1", {"prednr"}, U::Taken},
        {I::Document, "SelectPredictorInSet2", {"prednr"}, U::Taken},
        {I::Document, "SetPredictorValuesFromCondition", {"ValueForConditionIntervals"}, U::Taken},
        {I::Document, "SetPredictorValues", {"IntervalStart", "IntervalEnd", "ValueForInterval"}, U::Taken},
        {I::Document, "SetContrastValue", {"ValueForContrastElement"}, U::Taken},
        {I::Document, "SetZoomLevel", {"ZoomLevel"}, U::Taken},
        {I::Document, "ShowTimeCourseOfVoxelEx",
         {"SingleVoxel", "tc_win_x", "tc_win_y", "tc_win_width", "tc_win_height", "NewWin", "AddWin"},
         U::Taken},
        {I::Document, "MoveTimeCoursePlot", {"tc_win_x", "tc_win_y", "tc_win_width", "tc_win_height"}, U::Taken},
        {I::Document, "ShowEventRelatedAverageEx", {"tc_win_x", "tc_win_y", "tc_win_width", "tc_win_height"}, U::Taken},
        {I::Document, "MoveEventRelatedAveragePlot",
         {"tc_win_x", "tc_win_y", "tc_win_width", "tc_win_height"},
         U::Taken},
        {I::Application, "NewMainWindowPosition", {"x", "y"}, U::Taken},
        {I::Application, "NewMainWindowSize", {"width", "height"}, U::Taken},
        {I::Application, "PrepareDemoGSGStep", {"step"}, U::Taken},
        {I::Document, "SliceTimeCorrectionEx", {"SincInterpolation"}, U::Taken},
        {I::Document, "MotionCorrection3DEx",
         {"SincInterpolation", "ReducedDataSet", "CreateMovies", "CreateExtendedLogFile"},
         U::Taken},
        {I::Document, "LinkVTC", {"LoadInMem"}, U::Taken},
        {I::Document, "SpatialGaussianSmoothingEx", {"In3D"}, U::Taken},
        {I::Application, "CreateProjectVMR", {"SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Application, "CreateProjectAMR", {"SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Application, "CreateProjectFMR", {"SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Application, "CreateProjectFMR2", {"CreatePseudoAMR", "SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Application, "CreateProjectMosaicFMR", {"SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Application, "CreateProjectMosaicFMR2", {"CreatePseudoAMR", "SwapBytes", "byte_per_pixel"}, U::Taken},
        {I::Document, "MapThreshold", {"newVal"}, U::Taken},
        {I::Document, "MapClusterSize", {"newVal"}, U::Taken},
        {I::Document, "NrOfStimulationProtocolConditions", {"newVal"}, U::Taken},
        {I::Document, "PositiveStatisticalValues", {"newVal"}, U::Taken},
        {I::Document, "NegativeStatisticalValues", {"newVal"}, U::Taken},
        {I::Document, "TwoSetContributionMaps", {"newVal"}, U::Taken},
        {I::Document, "MatrixSizeX", {"newVal"}, U::Taken},
        {I::Document, "MatrixSizeY", {"newVal"}, U::Taken},
        {I::Document, "NrOfSlices", {"newVal"}, U::Taken},
        {I::Document, "NrOfVolumes", {"newVal"}, U::Taken},
        {I::Document, "NrOfSkippedVolumes", {"newVal"}, U::Taken},
        {I::Document, "SeparationOfSubjectPredictors", {"newVal"}, U::Taken},
        {I::Document, "SeparationOfStudyPredictors", {"newVal"}, U::Taken},
        {I::Document, "ZTransformationOfStudies", {"newVal"}, U::Taken},
        {I::Document, "SetViewpointPosition", {"x", "y", "z"}, U::Taken},
        {I::Document, "SetViewpointAngles", {"rot_x", "rot_y", "rot_z"}, U::Taken},
        {I::Document, "MorphMesh",
         {"ScreenUpdateIterations", "SmoothTau", "VMRFindSurfTau", "VMRFindSurfValue", "SmoothingMode"},
         U::Taken},
        {I::Document, "InflateMesh", {"ScreenUpdateIterations", "SmoothTau"}, U::Taken},
        // Coordinates into the document's data: a voxel of the volume, a
        // slice plane through it (the cursor of SetCrossPosition is moved
        // into the volume, as its description says).
        {I::Document, "GetVoxelIntensity", {"x", "y", "z"}, U::InTheData},
        {I::Document, "SetVoxelIntensity", {"x", "y", "z"}, U::InTheData},
        {I::Document, "ShowTimeCourseOfVoxel", {"x", "y", "z"}, U::InTheData},
        {I::Document, "ShowTimeCourseOfVoxelEx", {"x", "y", "z"}, U::InTheData},
        {I::Document, "SliceMeshAxial", {"z"}, U::InTheData},
        {I::Document, "SliceMeshCoronal", {"y"}, U::InTheData},
        {I::Document, "SliceMeshSagittal", {"x"}, U::InTheData},
        // Taken or refused by the member's work, which says why: an index or
        // voxel outside, a layout the view cannot show, a cut-off or width its
        // filter cannot use.
        {I::Document, "SetLayoutRowsCols", {"NrOfRows", "NrOfCols"}, U::WorkDecides},
        {I::Collection, "Item", {"nIndex"}, U::WorkDecides},
        {I::Document, "TemporalSmoothingFD2D", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "TemporalSmoothingFD2DEx", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "SpatialSmoothingFD2D", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "SpatialSmoothingFD2DEx", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "TemporalSmoothingFD3D", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "SpatialSmoothingFD3D", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "TemporalSmoothingFD3DEx", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "SpatialSmoothingFD3DEx", {"HighPass", "LowPass"}, U::WorkDecides},
        {I::Document, "SpatialGaussianSmoothing", {"FWHM"}, U::WorkDecides},
        {I::Document, "SpatialGaussianSmoothingEx", {"FWHM", "InSpaceDomain"}, U::WorkDecides},
        {I::Document, "TemporalGaussianSmoothing", {"FWHM"}, U::WorkDecides},
        {I::Document, "TemporalGaussianSmoothingEx", {"FWHM", "InTimeDomain"}, U::WorkDecides},
        {I::Document, "TemporalHighPassFilter", {"HighPassValue"}, U::WorkDecides},
        {I::Document, "TemporalHighPassFilterEx", {"HighPassValue"}, U::WorkDecides},
        // A sampling type names one of six slice orders; an interval must lie
        // in the run, the right way round: the rest is refused with what is taken.
        {I::Document, "SliceTimeCorrection", {"SliceSamplingType"}, U::WorkDecides},
        {I::Document, "SliceTimeCorrectionEx", {"SliceSamplingType"}, U::WorkDecides},
        {I::Document, "AddInterval", {"IntervalStart", "IntervalEnd"}, U::WorkDecides},
    };
    return params;
}

const McbParam* McbFindUnbounded(const AutomationMember& m, const std::string& param)
{
    for (const McbParam& p : McbUnboundedParams())
        if (p.iface == m.iface && m.name == p.member)
            for (const char* name : p.params)
                if (param == name)
                    return &p;
    return nullptr;
}

// The members whose calls take a number: a method with a numeric parameter,
// or the put of a numeric property.
std::vector<const AutomationMember*> McbNumericMembers()
{
    std::vector<const AutomationMember*> members;
    for (const AutomationInterface iface :
         {AutomationInterface::Application, AutomationInterface::Collection, AutomationInterface::Document})
        for (const AutomationMember& m : AutomationMembers(iface)) {
            if (m.kind == MemberKind::PropertyGet)
                continue;
            for (const MemberParam& p : m.params)
                if (p.type == ValueType::Int32 || p.type == ValueType::Float) {
                    members.push_back(&m);
                    break;
                }
        }
    return members;
}

// The hostile values of a number.
std::vector<MscArg> McbValues(ValueType type)
{
    if (type == ValueType::Float)
        return {F("0"), F("-1"), F("3e38"), F("nan")};
    return {L(0), L(-1), L(std::numeric_limits<std::int32_t>::max())};
}

// The resident memory of this process, and the most it held since the last
// reset (kB).
long McbStatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return -1;
}
void McbResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr long kMcbMemoryKb = 300 * 1024;

// The call's member row with the number at `index` replaced.
MscRow McbHostileRow(const MscRow& row, std::size_t index, const MscArg& value)
{
    MscRow hostile = row;
    hostile.args.at(index) = value;
    hostile.check = nullptr;
    return hostile;
}

class MemberBoundsCall : public MemberCallFixture<MscGroup> {
protected:

    // One hostile call of the member, then the next call; returns the number of calls made.
    void RunHostile(const MscRow& row, const AutomationMember& member, std::size_t index, const MscArg& value,
                    PrivateBusServer& served, QDBusConnection& client)
    {
        const MemberParam& param = member.params.at(index);
        const std::string what = std::string(InterfaceName(row.iface)) + "::" + row.name + " " + param.name + " = " +
                                 value.value;
        SCOPED_TRACE(what);
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        const MscRow hostile = McbHostileRow(row, index, value);
        MscBuildRow(c, world, MscRoute::Bus, row.fixture, hostile.prepare);
        if (::testing::Test::HasFatalFailure())
            return;

        const long before = McbStatusKb("VmRSS");
        McbResetPeak();
        const MscOutcome o = MscRunBus(c, hostile, served, client);
        const long peak = McbStatusKb("VmHWM");
        fs::current_path(m_cwd);
        EXPECT_LE(peak - before, kMcbMemoryKb) << "resident memory grew from " << before << " kB to " << peak << " kB";

        // The expected outcome.
        const double number = std::stod(value.value);
        const ArgumentBound* bound = FindArgumentBound(member, param.name);
        const bool notFinite = param.type == ValueType::Float && !std::isfinite(number);
        const bool outOfBounds = bound && (number < bound->low || number > bound->high);
        if (!o.ok) {
            const std::string named = std::string(row.name) + ": ";
            EXPECT_EQ(o.description.rfind(named, 0), 0u) << o.description;
            EXPECT_GT(o.description.size(), named.size() + 10) << o.description;
        }
        if (notFinite || outOfBounds) {
            EXPECT_FALSE(o.ok) << "taken: " << o.value;
            EXPECT_EQ(o.number, BusErrorName(E_INVALIDARG)) << o.description;
            EXPECT_NE(o.description.find(" is " + FormatArgumentNumber(number) + "; it must be "), std::string::npos)
                << o.description;
            if (outOfBounds) {
                EXPECT_NE(o.description.find(FormatArgumentNumber(bound->high)), std::string::npos) << o.description;
            }
        } else if (!bound) {
            const McbParam* unbounded = McbFindUnbounded(member, param.name);
            if (unbounded && unbounded->unbounded == McbUnbounded::Taken) {
                EXPECT_TRUE(o.ok) << o.number << " " << o.description;
            }
            // The fixtures' data hold coordinate 0 and not -1 or the largest int.
            if (unbounded && unbounded->unbounded == McbUnbounded::InTheData) {
                if (number == 0) {
                    EXPECT_TRUE(o.ok) << o.number << " " << o.description;
                } else {
                    EXPECT_FALSE(o.ok) << "taken: " << o.value;
                    EXPECT_EQ(o.number, BusErrorName(E_INVALIDARG)) << o.description;
                    EXPECT_NE(o.description.find(param.name + " is " + FormatArgumentNumber(number) +
                                                 "; it must be from 0 to "),
                              std::string::npos)
                        << o.description;
                }
            }
        }

        // The program answers the next call at once.
        MscExpectTheNextCallAnswered(c, client);
    }

};

std::string McbGroupName(const ::testing::TestParamInfo<MscGroup>& info)
{
    return kMscGroupNames[static_cast<int>(info.param)];
}

} // namespace

// Every number of the member table has a bound or a row saying what it does
// without one; neither names a member or parameter that does not exist.
TEST(MemberBoundsCallTable, EveryNumberOfTheMemberTableHasItsTreatment)
{
    std::set<std::string> numbers;
    for (const AutomationMember* m : McbNumericMembers())
        for (const MemberParam& p : m->params) {
            if (p.type != ValueType::Int32 && p.type != ValueType::Float)
                continue;
            const std::string key = std::string(InterfaceName(m->iface)) + "::" + m->name + "(" + p.name + ")";
            numbers.insert(key);
            const bool bounded = FindArgumentBound(*m, p.name) != nullptr;
            const bool unbounded = McbFindUnbounded(*m, p.name) != nullptr;
            EXPECT_NE(bounded, unbounded) << key << (bounded ? " has a bound and a row" : " has neither");
        }
    for (const ArgumentBound& b : AutomationArgumentBounds()) {
        const std::string key = std::string(InterfaceName(b.iface)) + "::" + b.member + "(" + b.param + ")";
        EXPECT_TRUE(numbers.count(key)) << key << " is no number of the member table";
        EXPECT_LE(b.low, b.high) << key;
    }
    for (const McbParam& p : McbUnboundedParams())
        for (const char* param : p.params) {
            const std::string key = std::string(InterfaceName(p.iface)) + "::" + p.member + "(" + param + ")";
            EXPECT_TRUE(numbers.count(key)) << key << " is no number of the member table";
        }
}

TEST_P(MemberBoundsCall, EveryNumberOfTheGroupIsBoundedAndTheProgramAnswersOn)
{
    PrivateBusServer served(QStringLiteral("gytest-member-bounds"));
    ASSERT_TRUE(served.error.empty()) << served.error;
    const QString clientName = QStringLiteral("gytest-member-bounds-client");
    QDBusConnection client = QDBusConnection::connectToBus(served.bus.Address(), clientName);
    ASSERT_TRUE(client.isConnected());
    int calls = 0;
    for (const AutomationMember* m : McbNumericMembers()) {
        const MscRow* row = MscFindRow(m->iface, m->name);
        ASSERT_NE(row, nullptr) << m->name;
        if (row->group != GetParam())
            continue;
        for (std::size_t i = 0; i < m->params.size(); ++i) {
            const ValueType type = m->params[i].type;
            if (type != ValueType::Int32 && type != ValueType::Float)
                continue;
            for (const MscArg& value : McbValues(type)) {
                RunHostile(*row, *m, i, value, served, client);
                ++calls;
            }
        }
    }
    EXPECT_GT(calls, 0);
    QDBusConnection::disconnectFromBus(clientName);
}

INSTANTIATE_TEST_SUITE_P(Groups, MemberBoundsCall,
                         ::testing::Values(MscGroup::Objects, MscGroup::Properties, MscGroup::Document,
                                           MscGroup::Surface, MscGroup::Layout, MscGroup::GlmDesign,
                                           MscGroup::Preprocessing, MscGroup::ProjectCreation),
                         McbGroupName);
