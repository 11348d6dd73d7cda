#include "volume/transforms/SameSessionPosition.h"

#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace gy {

const char* const kPosOpenError = "ERROR: Unable to open specified file!";

namespace {

// A whole token as a finite number.
bool NumberOfToken(const std::string& token, double* value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Reads key-and-value pairs by position.
class PosTokens {
public:
    PosTokens(const std::string& text, const std::string& path) : m_path(path)
    {
        std::istringstream in(text);
        std::string t;
        while (in >> t)
            m_tokens.push_back(t);
    }

    const std::string& Error() const { return m_error; }

    bool Token(const char* field, std::string* token)
    {
        if (m_next >= m_tokens.size())
            return Fail(std::string("the file ends before ") + field);
        *token = m_tokens[m_next++];
        return true;
    }

    bool Int(const char* field, int lo, int hi, int* value)
    {
        std::string key, text;
        if (!Token(field, &key) || !Token(field, &text))
            return false;
        double v = 0.0;
        if (!NumberOfToken(text, &v) || v != std::floor(v) || v < lo || v > hi)
            return Fail(std::string(field) + " is not a whole number between " + std::to_string(lo) + " and " +
                        std::to_string(hi));
        *value = static_cast<int>(v);
        return true;
    }

    bool Float(const char* field, float* value)
    {
        std::string key, text;
        if (!Token(field, &key) || !Token(field, &text))
            return false;
        double v = 0.0;
        if (!NumberOfToken(text, &v) || std::fabs(v) > 1.0e6)
            return Fail(std::string(field) + " is not a number");
        *value = static_cast<float>(v);
        return true;
    }

    bool Fail(const std::string& what)
    {
        m_error = "ERROR: " + m_path + ": " + what + ".";
        return false;
    }

private:
    std::string m_path;
    std::vector<std::string> m_tokens;
    std::size_t m_next = 0;
    std::string m_error;
};

constexpr int kMaxCount = 65535;
constexpr int kMaxFoV = 100000;

}  // namespace

bool ParsePosText(const std::string& text, bool functional, PosFileValues& out, const std::string& pathForMessages,
                  std::string& message)
{
    PosTokens t(text, pathForMessages);
    PosFileValues v;
    std::string key, value;
    if (!t.Token("FileVersion", &key) || !t.Token("FileVersion", &value)) {
        message = t.Error();
        return false;
    }
    double first = 0.0;
    if (!NumberOfToken(value, &first) || first != std::floor(first) || first < 0 || first > kMaxCount) {
        message = "ERROR: " + pathForMessages + ": the first value is not a whole number.";
        return false;
    }
    if (AsciiEqualsNoCase(key, "FileVersion:")) {
        if (first != 2) {
            message = "ERROR: " + pathForMessages + ": FileVersion " + std::to_string(static_cast<int>(first)) +
                      " is not supported.";
            return false;
        }
        v.bVersion2 = true;
        std::string typeKey, type;
        if (!t.Token("ProjectType", &typeKey) || !t.Token("ProjectType", &type) ||
            !t.Int("NrOfSlices", 0, kMaxCount, &v.nSlices)) {
            message = t.Error();
            return false;
        }
        v.strProjectType = AsciiUpper(type);
    } else {
        v.nSlices = static_cast<int>(first);
    }
    static const char* const kTriples[3][3] = {{"TranslationX", "TranslationY", "TranslationZ"},
                                               {"RowDirX", "RowDirY", "RowDirZ"},
                                               {"ColDirX", "ColDirY", "ColDirZ"}};
    float* triples[3] = {v.fTranslation, v.fRowDir, v.fColDir};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            if (!t.Float(kTriples[k][i], &triples[k][i])) {
                message = t.Error();
                return false;
            }
    if (!t.Int("MatrixRows", 0, kMaxCount, &v.nMatrixRows) || !t.Int("MatrixCols", 0, kMaxCount, &v.nMatrixCols) ||
        !t.Int("FoVRows", 0, kMaxFoV, &v.nFoVRows) || !t.Int("FoVCols", 0, kMaxFoV, &v.nFoVCols) ||
        !t.Float("SliceThickness", &v.fSliceThickness) || !t.Float("GapThickness", &v.fGap)) {
        message = t.Error();
        return false;
    }
    if (functional && v.bVersion2 && v.strProjectType == "FMR") {
        if (!t.Int("CoordinateSystem", -kMaxCount, kMaxCount, &v.nCoordinateSystem)) {
            message = t.Error();
            return false;
        }
        v.bHasCoordinateSystem = true;
    }
    out = v;
    message.clear();
    return true;
}

bool ReadPosFile(const std::string& path, bool functional, PosFileValues& out, std::string& message)
{
    std::string text, error;
    if (!ReadWholeFile(path, text, kPosMaxFileSize, error)) {
        // A file too large to be a position file is named as malformed.
        const std::int64_t length = FileLength(path);
        message = length > kPosMaxFileSize ? "ERROR: " + path + ": the file is too large for a slice position file."
                                           : std::string(kPosOpenError);
        return false;
    }
    return ParsePosText(text, functional, out, path, message);
}

// ---- dialog 240 -----------------------------------------------------------------------

void SameSessionAlignmentValues::SetDICOM(bool on)
{
    bDICOM = on ? 1 : 0;
    if (on)
        bNumaris3 = 0;
}

void SameSessionAlignmentValues::SetNumaris3(bool on)
{
    bNumaris3 = on ? 1 : 0;
    if (on)
        bDICOM = 0;
}

void SameSessionAlignmentValues::SetCoordinateSystem(int system)
{
    bDICOM = system == 1 ? 1 : 0;
    bNumaris3 = system == 2 ? 1 : 0;
}

int SameSessionAlignmentValues::CoordinateSystem() const
{
    if (bDICOM)
        return 1;
    if (bNumaris3)
        return 2;
    return 0;
}

void SameSessionAlignmentValues::TakeFunctionalPos(const PosFileValues& pos)
{
    nFuncSlices = pos.nSlices;
    std::copy(pos.fTranslation, pos.fTranslation + 3, fFuncTranslation);
    std::copy(pos.fRowDir, pos.fRowDir + 3, fFuncRowDir);
    std::copy(pos.fColDir, pos.fColDir + 3, fFuncColDir);
    nFuncMatrixRows = pos.nMatrixRows;
    nFuncMatrixCols = pos.nMatrixCols;
    nFuncFoVRows = pos.nFoVRows;
    nFuncFoVCols = pos.nFoVCols;
    fFuncSliceThickness = pos.fSliceThickness;
    fFuncGap = pos.fGap;
    if (pos.bHasCoordinateSystem) {
        bDICOM = bNumaris3 = 0;
        if (pos.nCoordinateSystem == 1)
            bDICOM = 1;
        else if (pos.nCoordinateSystem == 2)
            bNumaris3 = 1;
    }
}

void SameSessionAlignmentValues::TakeAnatomicalPos(const PosFileValues& pos)
{
    std::copy(pos.fTranslation, pos.fTranslation + 3, fAnatTranslation);
    std::copy(pos.fRowDir, pos.fRowDir + 3, fAnatRowDir);
    std::copy(pos.fColDir, pos.fColDir + 3, fAnatColDir);
    nAnatMatrixRows = pos.nMatrixRows;
    nAnatMatrixCols = pos.nMatrixCols;
    nAnatFoVRows = pos.nFoVRows;
    nAnatFoVCols = pos.nFoVCols;
    fAnatSliceThickness = pos.fSliceThickness;
    fAnatGap = pos.fGap;
}

SameSessionSlab ComputeSameSessionAlignment(const SameSessionAlignmentValues& v, int dimX, int dimY, int dimZ)
{
    SameSessionSlab s;
    const int cs = v.CoordinateSystem();
    s.nCoordinateSystem = cs;
    const float dX = v.fAnatTranslation[0] - v.fFuncTranslation[0];
    const float dY = v.fAnatTranslation[1] - v.fFuncTranslation[1];
    const float dZ = v.fAnatTranslation[2] - v.fFuncTranslation[2];
    const float halfX = static_cast<float>(dimX / 2);
    const float halfY = static_cast<float>(dimY / 2);
    const float halfZ = static_cast<float>(dimZ / 2);
    s.fCursor[0] = cs == 1 ? halfX - dY : halfX + dY;
    s.fCursor[1] = cs == 1 ? halfY + dZ : halfY - dZ;
    // The third axis runs with the scanner's x: the slab centre lies at the
    // volume centre moved by the functional minus the anatomical translation
    // (like the other two axes, it depends on the translations only through
    // their difference).
    s.fCursor[2] = halfZ - dX;

    const double colY = v.fFuncColDir[1];
    const double colZ = v.fFuncColDir[2];
    double angle = 0.0;
    if (colY != 0.0 || colZ != 0.0)
        angle = std::atan(colZ / colY) * 57.29577951308232;
    if (cs == 1)
        angle = -angle;
    s.fAngleTraCor = static_cast<float>(angle);

    // The slab as the Reslicing page keeps it (its own limits).
    s.nSlices = std::clamp(v.nFuncSlices, 1, 300);
    s.fSliceThickness = std::max(v.fFuncSliceThickness, 0.05f);
    s.fGap = std::max(v.fFuncGap, 0.0f);
    s.fFOVX = static_cast<float>(v.nFuncFoVCols);
    s.fFOVY = static_cast<float>(v.nFuncFoVRows);
    return s;
}

// ---- dialog 184 -----------------------------------------------------------------------

void ComputeSameSessionPosition(const SameSessionPositionValues& v, float angleTraCor, int dimX, int dimY, int dimZ,
                                float cursor[3])
{
    const double a = (90.0 - static_cast<double>(angleTraCor)) * 0.017453292519943295;
    const double s = std::sin(a), c = std::cos(a);
    cursor[0] = static_cast<float>(s * v.fOffPhase2D + c * v.fShift2D + v.fOffPhase3D + dimX / 2);
    cursor[1] = static_cast<float>(dimY / 2 + s * v.fShift2D - c * v.fOffPhase2D - v.fOffRead3D);
    cursor[2] = static_cast<float>(dimZ / 2 + static_cast<double>(v.fOffRead2D) - v.fShift3D);
}

std::string FindPositionFile(const std::string& projectPath, const std::string& kind)
{
    namespace fs = std::filesystem;
    if (projectPath.empty())
        return std::string();
    const fs::path project(projectPath);
    std::string stem = project.stem().string();
    std::error_code ec;
    while (!stem.empty()) {
        const fs::path candidate = project.parent_path() / (stem + "_" + kind + ".pos");
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
        const std::size_t cut = stem.rfind('_');
        if (cut == std::string::npos || cut == 0)
            break;
        stem.resize(cut);
    }
    return std::string();
}

std::string SameSessionDirectionsMissing(const SameSessionAlignmentValues& v)
{
    auto zero = [](const float d[3]) { return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f; };
    const char* what = zero(v.fFuncRowDir)   ? "row direction of the functional run"
                       : zero(v.fFuncColDir) ? "column direction of the functional run"
                       : zero(v.fAnatRowDir) ? "row direction of the anatomical volume"
                       : zero(v.fAnatColDir) ? "column direction of the anatomical volume"
                                             : nullptr;
    if (!what)
        return std::string();
    return std::string("ERROR: The ") + what +
           " is 0, 0, 0: no slab can be placed. Load its slice position file (.pos) with \"Load .POS...\" or "
           "type the values.";
}

}  // namespace gy
