/*
 * Turns the text of a point list into records of the surface window's point table. ParsePoiText
 * reads into a vector of its own, and LoadPositionsOfInterest touches the model only after that
 * succeeds. A refusal inside the parser is held by the token reader, and PoiFail passes its
 * message to the caller.
 */
#include "surface/objects/PositionsOfInterest.h"

#include "platform/FileIdentity.h"
#include "platform/TextTokens.h"
#include "surface/window/SurfaceModel.h"

#include <algorithm>

namespace gy {

namespace {

constexpr std::uint64_t kPoiMaxFileBytes = 16ull << 20;
// The smallest text of a point: eight values, each one character and a separator.
constexpr std::size_t kPoiMinPointBytes = 16;

bool PoiFail(const CheckedTextTokens& t, std::string& message)
{
    message = t.Message();
    return false;
}

}  // namespace

bool ParsePoiText(const std::string& text, const std::string& path, std::vector<PoiPoint>& points,
                  std::string& message)
{
    CheckedTextTokens t(text, "positions of interest file", path);
    std::string key, word;
    int number = 0, count = 0;
    // Header fields are told apart by their order alone: the keys are stepped over without a look
    // at their spelling, and the first number is not used afterwards.
    if (!t.Word(key, "its header") || !t.Number(number, "the header") || !t.Word(key, "its header") ||
        !t.Word(word, "its header") || !t.Word(key, "its point count") || !t.Number(count, "the point count"))
        return PoiFail(t, message);
    if (count < 0 || count > kMaxDipoles) {
        t.Refuse("gives " + std::to_string(count) + " points (at most " + std::to_string(kMaxDipoles) +
                 " are possible)");
        return PoiFail(t, message);
    }
    // Checked before the vector is sized, so a short text cannot ask for a large allocation: 160
    // bytes allow at most 10 points. The last point may lack its separator, but the header's own
    // bytes make up for it.
    if (static_cast<std::size_t>(count) > text.size() / kPoiMinPointBytes) {
        t.Refuse("gives " + std::to_string(count) + " points, more than its text can hold");
        return PoiFail(t, message);
    }
    std::vector<PoiPoint> read(static_cast<std::size_t>(count));
    for (PoiPoint& p : read)
        if (!t.Word(word, "all its points") || !t.FloatNumber(p.x) || !t.FloatNumber(p.y) || !t.FloatNumber(p.z) ||
            !t.FloatNumber(p.size) || !t.Number(p.red, "a colour") || !t.Number(p.green, "a colour") ||
            !t.Number(p.blue, "a colour"))
            return PoiFail(t, message);
    points = std::move(read);
    return true;
}

bool LoadPositionsOfInterest(SurfaceModel& model, const std::string& path, std::string& message)
{
    std::string text, error;
    if (!ReadTextFile(path, kPoiMaxFileBytes, text, error)) {
        message = "Can not open file !";
        return false;
    }
    std::vector<PoiPoint> points;
    if (!ParsePoiText(text, path, points, message))
        return false;
    model.m_strPointTableFile = HeldFilePath(path);
    // Room for kMaxDipoles records covers every index below, since the parser refuses a larger
    // count. Records past the new count keep their old contents; m_nDipoles marks where the table
    // ends.
    if (model.m_Dipoles.size() < static_cast<std::size_t>(kMaxDipoles))
        model.m_Dipoles.resize(kMaxDipoles);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const PoiPoint& p = points[k];
        DipoleRecord& d = model.m_Dipoles[k];
        d.x = p.x;
        d.y = p.y;
        d.z = p.z;
        // Records are reused, so fields that the file does not supply are reset here; otherwise
        // values of the previous table would remain.
        d.ox = d.oy = d.oz = 0.0f;
        d.size = p.size;
        d.flags = 0;  // no point of interest is a marked dipole
        d.name.clear();
        d.red = std::clamp(p.red, 0, 255);
        d.green = std::clamp(p.green, 0, 255);
        d.blue = std::clamp(p.blue, 0, 255);
    }
    model.m_nDipoles = static_cast<std::int32_t>(points.size());
    model.m_bMEGFrameValid = 0;
    model.m_bPointsArePOIs = 1;
    return true;
}

}  // namespace gy
