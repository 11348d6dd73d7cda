#include "scripting/automation/ArgumentBounds.h"

#include <charconv>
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
    std::vector<ArgumentBound> b;
    for (const char* create : {"CreateProjectVMR", "CreateProjectAMR", "CreateProjectFMR", "CreateProjectFMR2",
                               "CreateProjectMosaicFMR", "CreateProjectMosaicFMR2"}) {
        b.push_back({app, create, "NrOfSlices", 0, 256, "0: as the first file's header says"});
        b.push_back({app, create, "x_res", 0, 16384, "0: as the first file's header says"});
        b.push_back({app, create, "y_res", 0, 16384, "0: as the first file's header says"});
        b.push_back({app, create, "NrOfVolumes", 1, 1000000, ""});
        b.push_back({app, create, "SkipNVolumes", 0, 1000000, ""});
        b.push_back({app, create, "bf_x_res", 1, 4096, "the width of one slice in a mosaic"});
        b.push_back({app, create, "bf_y_res", 1, 4096, "the height of one slice in a mosaic"});
        b.push_back({app, create, "n_vols_in_ima", 1, 4, "volumes in one mosaic image"});
    }
    return b;
}

double ArgumentNumber(const AutomationValue& v)
{
    return v.kind == AutomationValue::Kind::Int32 ? static_cast<double>(v.int32) : v.number;
}

std::string ArgumentRange(const ArgumentBound& bound)
{
    std::string range;
    if (bound.low <= kIntMin)
        range = "at most " + FormatArgumentNumber(bound.high);
    else if (bound.high >= kIntMax)
        range = "at least " + FormatArgumentNumber(bound.low);
    else
        range = "from " + FormatArgumentNumber(bound.low) + " to " + FormatArgumentNumber(bound.high);
    if (bound.note[0] != '\0')
        range += std::string(" (") + bound.note + ")";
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
        const std::string subject =
            (member.kind == MemberKind::PropertyPut ? std::string("the value") : p.name) + " is " +
            FormatArgumentNumber(value);
        if (!std::isfinite(value))
            return subject + "; it must be a finite number.";
        if (const ArgumentBound* bound = FindArgumentBound(member, p.name))
            if (value < bound->low || value > bound->high)
                return subject + "; it must be " + ArgumentRange(*bound) + ".";
    }
    return {};
}

std::string FormatArgumentNumber(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == std::trunc(value) && std::fabs(value) < 1e18)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}
