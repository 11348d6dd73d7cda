#include "scripting/automation/ArgumentBounds.h"

#include "document/creation/ProjectCreation.h"
#include "document/formats/FmrHeader.h"
#include "platform/FormatText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();

std::vector<ArgumentBound> MakeArgumentBounds()
{
    const auto app = AutomationInterface::Application;
    // The ranges the Create Project dialog takes, for the creation members:
    // 0 slices and sizes 0 take the first file's header.
    const ArgumentBound creation[] = {
        {app, "", "NrOfSlices", 0, kCreateMaxSlices, "0: as the first file's header says"},
        {app, "", "x_res", 0, kCreateMaxSourceResolution, "0: as the first file's header says"},
        {app, "", "y_res", 0, kCreateMaxSourceResolution, "0: as the first file's header says"},
        {app, "", "NrOfVolumes", 1, kCreateMaxVolumes, ""},
        {app, "", "SkipNVolumes", 0, kCreateMaxVolumes, ""},
        {app, "", "bf_x_res", 1, kCreateMaxMosaicSliceResolution, "the width of one slice in a mosaic"},
        {app, "", "bf_y_res", 1, kCreateMaxMosaicSliceResolution, "the height of one slice in a mosaic"},
        {app, "", "n_vols_in_ima", 1, 4, "volumes in one mosaic image"},
    };
    std::vector<ArgumentBound> b;
    for (const char* create : {"CreateProjectVMR", "CreateProjectAMR", "CreateProjectFMR", "CreateProjectFMR2",
                               "CreateProjectMosaicFMR", "CreateProjectMosaicFMR2"}) {
        const AutomationMember* member = FindAutomationMember(app, create, MemberKind::Method);
        for (const MemberParam& p : member ? member->params : std::vector<MemberParam>{})
            for (ArgumentBound bound : creation)
                if (p.name == bound.param) {
                    bound.member = create;
                    b.push_back(bound);
                }
    }
    // The program waits without answering anyone meanwhile.
    b.push_back({app, "Sleep", "msecs", kIntMin, 60000, "one minute; call Sleep again to wait longer"});

    const auto doc = AutomationInterface::Document;
    // The ranges the project file holds, so that a document stays savable.
    b.push_back({doc, "PixelSizeOfInplaneX", "newVal", 0, kFmrMaxVoxelSize, "mm"});
    b.push_back({doc, "PixelSizeOfInplaneY", "newVal", 0, kFmrMaxVoxelSize, "mm"});
    b.push_back({doc, "SliceThickness", "newVal", 0, kFmrMaxVoxelSize, "mm"});
    b.push_back({doc, "GapThickness", "newVal", -kFmrMaxVoxelSize, kFmrMaxVoxelSize, "mm"});
    b.push_back({doc, "TR", "newVal", 0, kFmrMaxTime, "ms"});
    b.push_back({doc, "InterSliceTime", "newVal", 0, kFmrMaxTime, "ms"});
    b.push_back({doc, "TimeResolutionVerified", "newVal", 0, 1, "0 no, 1 yes"});
    b.push_back({doc, "VoxelResolutionVerified", "newVal", 0, 1, "0 no, 1 yes"});
    // The unit of the protocol's intervals.
    b.push_back({doc, "StimulationProtocolResolution", "newVal", 1, 2, "1 volumes, 2 milliseconds"});
    b.push_back({doc, "SliceTimeCorrectionEx", "TR", 1, kFmrMaxTime, "ms"});
    b.push_back({doc, "SliceTimeCorrectionEx", "InterSliceTime", 0, kFmrMaxTime, "ms"});
    // Colour components, and the width of a line drawn with them.
    for (const char* colour : {"StimulationProtocolBackgroundColorR", "StimulationProtocolBackgroundColorG",
                               "StimulationProtocolBackgroundColorB", "StimulationProtocolTextColorR",
                               "StimulationProtocolTextColorG", "StimulationProtocolTextColorB",
                               "StimulationProtocolTimeCourseColorR", "StimulationProtocolTimeCourseColorG",
                               "StimulationProtocolTimeCourseColorB"})
        b.push_back({doc, colour, "newVal", 0, 255, ""});
    for (const char* component : {"ColorR", "ColorG", "ColorB"})
        b.push_back({doc, "SetConditionColor", component, 0, 255, ""});
    b.push_back({doc, "StimulationProtocolTimeCourseThickness", "newVal", kIntMin, 100,
                 "a line's width in pixels; 0 and less draw 1"});
    // Intensities of the anatomical volume.
    b.push_back({doc, "SetVoxelIntensity", "value", 0, 255, "an intensity of the 8-bit volume"});
    for (const char* intensity : {"GreyMatterIntensity", "WhiteMatterIntensity", "GMWMThreshold"})
        b.push_back({doc, "RemoveBridgesEx", intensity, -1, 255, "-1: estimated from the volume"});
    // Iterations the program runs without answering anyone meanwhile.
    b.push_back({doc, "MotionCorrection3DEx", "MaxIterations", kIntMin, 10000, "1 and less take 2"});
    b.push_back({doc, "MorphMesh", "NrOfIterations", 0, 100000, ""});
    b.push_back({doc, "InflateMesh", "NrOfIterations", 0, 100000, ""});
    return b;
}

double ArgumentNumber(const AutomationValue& v)
{
    return v.kind == AutomationValue::Kind::Int32 ? static_cast<double>(v.int32) : v.number;
}

std::string ArgumentRange(double low, double high, const char* note)
{
    std::string range;
    if (low <= kIntMin)
        range = "at most " + FormatArgumentNumber(high);
    else if (high >= kIntMax)
        range = "at least " + FormatArgumentNumber(low);
    else
        range = "from " + FormatArgumentNumber(low) + " to " + FormatArgumentNumber(high);
    if (note[0] != '\0')
        range += std::string(" (") + note + ")";
    return range;
}

} // namespace

const std::vector<ArgumentBound>& AutomationArgumentBounds()
{
    static const std::vector<ArgumentBound> bounds = MakeArgumentBounds();
    return bounds;
}

const ArgumentBound* FindArgumentBound(const AutomationMember& member, const std::string& param)
{
    for (const ArgumentBound& b : AutomationArgumentBounds())
        if (b.iface == member.iface && member.name == b.member && param == b.param)
            return &b;
    return nullptr;
}

std::string CheckArgumentBounds(const AutomationMember& member, const std::vector<AutomationValue>& args)
{
    for (std::size_t i = 0; i < args.size() && i < member.params.size(); ++i) {
        const MemberParam& p = member.params[i];
        if (p.type != ValueType::Int32 && p.type != ValueType::Float)
            continue;
        const double value = ArgumentNumber(args[i]);
        const bool finite = std::isfinite(value);
        const ArgumentBound* bound = finite ? FindArgumentBound(member, p.name) : nullptr;
        if (finite && !(bound && (value < bound->low || value > bound->high)))
            continue;
        // The message is made only for a refusal (every call checks its
        // numbers). A float is shown as the float it became, which is the
        // number given in its shortest form.
        const std::string subject =
            (member.kind == MemberKind::PropertyPut ? std::string("the value") : p.name) + " is " +
            FormatArgumentNumber(value, p.type == ValueType::Float);
        return subject + (finite ? "; it must be " + ArgumentRange(bound->low, bound->high, bound->note) + "." : "; it must be a finite number.");
    }
    return {};
}

std::string OutsideDataRangeText(const std::string& param, double value, double low, double high, const char* note)
{
    if (value >= low && value <= high)
        return std::string();
    return param + " is " + FormatArgumentNumber(value) + "; it must be " + ArgumentRange(low, high, note) + ".";
}

std::string FormatArgumentNumber(double value, bool singlePrecision)
{
    return GyNumberText(value, singlePrecision);
}
