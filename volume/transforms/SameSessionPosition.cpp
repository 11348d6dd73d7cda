#include "volume/transforms/SameSessionPosition.h"

#include "document/creation/SliceOrder.h"
#include "document/creation/SlicePositionFile.h"
#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
    // The way the slices run: from the centre of the first slice to that of
    // the last, where the file records them (after the coordinate system).
    SliceOrderRecord record;
    std::string error;
    if (!ParseSliceOrderRecord(text, v.nSlices, record, error)) {
        message = "ERROR: " + pathForMessages + ": " + error + ".";
        return false;
    }
    double length = 0.0;
    for (int i = 0; i < 3; ++i)
        length += (record.last[i] - record.first[i]) * (record.last[i] - record.first[i]);
    length = std::sqrt(length);
    v.bHasSliceDirection = record.hasCentres && length > 1e-3;
    for (int i = 0; i < 3; ++i)
        v.fSliceDir[i] = v.bHasSliceDirection ? static_cast<float>((record.last[i] - record.first[i]) / length) : 0.0f;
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

namespace {

// The way from the first to the last slice the file records, as a unit
// vector; 0, 0, 0 when it records none.
void SliceDirectionOf(const PosFileValues& pos, float (&dir)[3])
{
    double length = 0.0;
    for (const float d : pos.fSliceDir)
        length += double(d) * d;
    length = std::sqrt(length);
    const bool known = pos.bHasSliceDirection && length > 1e-3;
    for (int i = 0; i < 3; ++i)
        dir[i] = known ? static_cast<float>(pos.fSliceDir[i] / length) : 0.0f;
}

}  // namespace

void SameSessionAlignmentValues::TakeFunctionalPos(const PosFileValues& pos)
{
    SliceDirectionOf(pos, fFuncSliceDir);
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
    SliceDirectionOf(pos, fAnatSliceDir);
    nAnatSlices = pos.nSlices;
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

namespace {

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec VecOf(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// Three components as a message shows them (no -0 for what is 0 to the
// digits shown).
std::string Triple(const Vec& v)
{
    auto shown = [](double x) { return std::fabs(x) < 5e-5 ? 0.0 : x; };
    char b[96];
    std::snprintf(b, sizeof b, "%.4g, %.4g, %.4g", shown(v[0]), shown(v[1]), shown(v[2]));
    return b;
}

// Largest deviation from a unit length, and from a right angle (as a
// cosine), that still counts as the directions of slices: a few tenths of a
// millimetre over a slab.
constexpr double kUnitTolerance = 0.01;
constexpr double kSquareTolerance = 0.01;
// Largest relative difference of an anatomical voxel edge from 1 mm.
constexpr double kVoxelTolerance = 0.01;

// The three directions of one data set's voxel grid: along a row (columns
// counting up), along a column (rows counting up) and from slice to slice.
struct SliceFrame {
    Vec row, col, slice;
};

// The frame of one data set from its values, or the reason it has none.
// what: "functional run" or "anatomical volume".
bool FrameOf(const float (&rowDir)[3], const float (&colDir)[3], const float (&sliceDir)[3], const char* what,
             SliceFrame& frame, std::string& error, std::string& note)
{
    Vec r = VecOf(rowDir), c = VecOf(colDir);
    const double lr = std::sqrt(Dot(r, r)), lc = std::sqrt(Dot(c, c));
    if (std::fabs(lr - 1.0) > kUnitTolerance || std::fabs(lc - 1.0) > kUnitTolerance) {
        error = std::string("ERROR: The row direction (") + Triple(r) + ") or the column direction (" + Triple(c) +
                ") of the " + what + " is no unit vector: no slab can be placed from it.";
        return false;
    }
    for (double& x : r)
        x /= lr;
    for (double& x : c)
        x /= lc;
    if (std::fabs(Dot(r, c)) > kSquareTolerance) {
        char b[64];
        std::snprintf(b, sizeof b, "%.2f", std::acos(std::clamp(Dot(r, c), -1.0, 1.0)) * 57.29577951308232);
        error = std::string("ERROR: The row and column directions of the ") + what + " meet at " + b +
                " degrees, not at a right angle: slices of such a shape can not be placed.";
        return false;
    }
    // The column direction made exactly square on the row direction.
    const double rc = Dot(r, c);
    for (int i = 0; i < 3; ++i)
        c[i] -= rc * r[i];
    const double lc2 = std::sqrt(Dot(c, c));
    for (double& x : c)
        x /= lc2;
    const Vec normal = Cross(r, c);
    Vec s = VecOf(sliceDir);
    if (Dot(s, s) == 0.0) {
        // No file said which way the slices run: the way the project
        // creation orders slices.
        const double rd[3] = {r[0], r[1], r[2]}, cd[3] = {c[0], c[1], c[2]};
        double n[3];
        SliceStackNormal(rd, cd, n);
        s = {n[0], n[1], n[2]};
        note += std::string(note.empty() ? "" : "  ") +
                "No slice position file recorded the first and last slice of the " + what +
                ": its slices are taken to run along " + Triple(s) + ", the way the project creation orders slices.";
    } else {
        const double ls = std::sqrt(Dot(s, s));
        for (double& x : s)
            x /= ls;
        const double along = Dot(s, normal);
        if (std::sqrt(std::max(0.0, 1.0 - along * along)) > kSquareTolerance) {
            char b[64];
            std::snprintf(b, sizeof b, "%.2f", std::acos(std::clamp(std::fabs(along), 0.0, 1.0)) * 57.29577951308232);
            error = std::string("ERROR: The slices of the ") + what + " follow each other " + b +
                    " degrees off the normal of their planes (a sheared stack): the slab can not be placed.";
            return false;
        }
        // Only the side of the slices' plane is taken from the positions.
        s = along < 0.0 ? Vec{-normal[0], -normal[1], -normal[2]} : normal;
    }
    frame = {r, c, s};
    return true;
}

}  // namespace

SameSessionSlab ComputeSameSessionAlignment(const SameSessionAlignmentValues& v, int dimX, int dimY, int dimZ)
{
    SameSessionSlab s;
    s.error = SameSessionDirectionsMissing(v);
    if (!s.error.empty())
        return s;
    SliceFrame f, a;
    if (!FrameOf(v.fFuncRowDir, v.fFuncColDir, v.fFuncSliceDir, "functional run", f, s.error, s.note) ||
        !FrameOf(v.fAnatRowDir, v.fAnatColDir, v.fAnatSliceDir, "anatomical volume", a, s.error, s.note))
        return s;

    // The volume's voxels are 1 mm edges. The volume the anatomical file
    // describes must have them; a volume of other sizes is that slab
    // resampled around its centre (as "To iso-voxel" makes it).
    const double anatVoxel[3] = {v.nAnatMatrixCols > 0 ? double(v.nAnatFoVCols) / v.nAnatMatrixCols : 0.0,
                                 v.nAnatMatrixRows > 0 ? double(v.nAnatFoVRows) / v.nAnatMatrixRows : 0.0,
                                 double(v.fAnatSliceThickness) + v.fAnatGap};
    bool oneMillimetre = true;
    for (const double e : anatVoxel)
        oneMillimetre = oneMillimetre && std::fabs(e - 1.0) <= kVoxelTolerance;
    if (!oneMillimetre) {
        char b[480];
        if (dimX == v.nAnatMatrixCols && dimY == v.nAnatMatrixRows && dimZ == v.nAnatSlices) {
            std::snprintf(b, sizeof b,
                          "ERROR: The voxels of the anatomical volume measure %.4g x %.4g x %.4g mm; the alignment "
                          "places the run in a volume of 1 mm voxels. Make the volume iso-voxel (\"To iso-voxel\", "
                          "1 mm) and align the run with the new volume.",
                          anatVoxel[0], anatVoxel[1], anatVoxel[2]);
            s.error = b;
            return s;
        }
        std::snprintf(b, sizeof b,
                      "The anatomical position file describes %i x %i x %i voxels of %.4g x %.4g x %.4g mm, the "
                      "volume has %i x %i x %i: it is taken as that slab resampled into 1 mm voxels around the same "
                      "centre.",
                      v.nAnatMatrixCols, v.nAnatMatrixRows, v.nAnatSlices, anatVoxel[0], anatVoxel[1], anatVoxel[2],
                      dimX, dimY, dimZ);
        s.note += std::string(s.note.empty() ? "" : "  ") + b;
    }

    // The run's centred position (rows, slices, columns, in mm) of the
    // anatomical voxel p (centred, in mm along the volume's axes):
    // G^T (T_a + A p - T_f), A's columns the volume's row, column and slice
    // directions, G^T's rows the run's column, slice and row directions. The
    // VTC creation maps p by Rz(c) Ry(b) Rx(a) (p + t) and turns the slice
    // component round in coordinate system 1: R = Sigma G^T A must be a
    // rotation, so the coordinate system is the one that makes its
    // determinant 1.
    const Vec gt[3] = {f.col, f.slice, f.row};
    const Vec at[3] = {a.row, a.col, a.slice};  // A's columns
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            g[i][j] = Dot(gt[i], at[j]);
    const double handedness = Dot(f.slice, Cross(f.row, f.col)) * Dot(a.slice, Cross(a.row, a.col));
    const int cs = handedness < 0.0 ? 1 : 2;
    if (cs == 1)
        for (int j = 0; j < 3; ++j)
            g[1][j] = -g[1][j];
    // R = Rz(c) Ry(b) Rx(a): R[2][0] = sin b, R[2][1] = -cos b sin a, R[2][2] =
    // cos b cos a, R[1][0] = -sin c cos b, R[0][0] = cos c cos b.
    const double b = std::asin(std::clamp(g[2][0], -1.0, 1.0));
    double ax = 0.0, cz = 0.0;
    if (std::cos(b) > 1e-6) {
        ax = std::atan2(-g[2][1], g[2][2]);
        cz = std::atan2(-g[1][0], g[0][0]);
    } else {
        // Looking along the first axis: a and c turn about one axis; a = 0.
        cz = std::atan2(g[0][1], g[1][1]);
    }
    constexpr double kDegrees = 57.29577951308232;
    s.nCoordinateSystem = cs;
    s.fAngleTraSag = static_cast<float>(ax * kDegrees);
    s.fAngleSagCor = static_cast<float>(-b * kDegrees);
    s.fAngleTraCor = static_cast<float>((cs == 1 ? cz : -cz) * kDegrees);

    // The position: the volume centre moved by A^T (T_f - T_a).
    Vec d;
    for (int i = 0; i < 3; ++i)
        d[i] = double(v.fFuncTranslation[i]) - v.fAnatTranslation[i];
    const int half[3] = {dimX / 2, dimY / 2, dimZ / 2};
    for (int i = 0; i < 3; ++i)
        s.fCursor[i] = static_cast<float>(half[i] + Dot(at[i], d));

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
