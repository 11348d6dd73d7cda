// The same-session alignment from end to end: an anatomical volume and a
// functional run, written as DICOM series by DCMTK in the three orientations,
// both storage orders and tilts about each scanner axis, are made into
// projects by the project creation; the run is aligned with the volume through
// the two slice position files and mapped into a VTC. Each of the run's two
// markers must lie in the VTC where nibabel's reading of the DICOM files puts
// it in the volume, within one VTC voxel. Geometries a .trf can not express
// are refused, the refusal naming them.

#include "common/PythonScript.h"
#include "document/DicomFixtures.h"
#include "document/creation/ProjectCreation.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"
#include "platform/MessageBox.h"
#include "volume/transforms/SameSessionPosition.h"
#include "volume/transforms/TrfFile.h"
#include "volume/vtc/VtcCreation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sessionrun {

namespace fs = std::filesystem;
using namespace gy;
using Vec = std::array<double, 3>;

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// v turned by `degrees` about the scanner axis (0 x, 1 y, 2 z), right-handed.
Vec Turn(const Vec& v, int axis, double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Vec out = v;
    out[i] = c * v[i] - s * v[j];
    out[j] = s * v[i] + c * v[j];
    return out;
}

enum class Plane { Sagittal, Coronal, Transversal };

const char* PlaneName(Plane p)
{
    return p == Plane::Sagittal ? "sagittal" : p == Plane::Coronal ? "coronal" : "transversal";
}

// One stack of single-slice files, in the scanner's patient coordinates (x to
// the left, y to the back, z to the head).
struct Stack {
    Plane plane = Plane::Transversal;
    bool alongNormal = true;   // the files follow row x column (else they run against it)
    double tilt[3] = {0, 0, 0};  // degrees about x, then y, then z
    Vec centre = {0, 0, 0};
    int rows = 64, cols = 64, slices = 16;
    double pixel = 3.0, thickness = 3.0, spacing = 3.5;
    double shear = 0.0;  // mm per slice along the row direction
    bool rowsReversed = false;  // rows run the other way (row x column turned round)

    Vec Row() const
    {
        Vec r = Base().first;
        if (rowsReversed)
            for (double& x : r)
                x = -x;
        return Tilted(r);
    }
    Vec Col() const { return Tilted(Base().second); }
    Vec Normal() const { return Cross(Row(), Col()); }
    // The place of file k (from 0) in the stack.
    int Geometric(int k) const { return alongNormal ? k : slices - 1 - k; }
    int FileOf(int geometric) const { return Geometric(geometric); }
    // Image Position (Patient) of file k: the centre of its first pixel.
    Vec Corner(int k) const
    {
        const double g = Geometric(k) - (slices - 1) / 2.0;
        const Vec r = Row(), c = Col(), n = Normal();
        Vec p;
        for (int a = 0; a < 3; ++a)
            p[a] = centre[a] + g * spacing * n[a] + g * shear * r[a] - (cols - 1) / 2.0 * pixel * r[a] -
                   (rows - 1) / 2.0 * pixel * c[a];
        return p;
    }

private:
    std::pair<Vec, Vec> Base() const
    {
        switch (plane) {
        case Plane::Sagittal: return {{0, 1, 0}, {0, 0, -1}};
        case Plane::Coronal: return {{1, 0, 0}, {0, 0, -1}};
        default: return {{1, 0, 0}, {0, 1, 0}};
        }
    }
    Vec Tilted(Vec v) const
    {
        for (int axis = 0; axis < 3; ++axis)
            v = Turn(v, axis, tilt[axis]);
        return v;
    }
};

std::string PositionText(const Vec& p)
{
    char b[96];
    std::snprintf(b, sizeof b, "%+011.5f\\%+011.5f\\%+011.5f", p[0], p[1], p[2]);
    return b;
}

std::string OrientationText(const Vec& r, const Vec& c)
{
    char b[128];
    std::snprintf(b, sizeof b, "%+09.6f\\%+09.6f\\%+09.6f\\%+09.6f\\%+09.6f\\%+09.6f", r[0], r[1], r[2], c[0], c[1],
                  c[2]);
    return b;
}

std::string Number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// A marker of the run: the value of one pixel of one slice (from 0, along
// the stack's normal).
struct Marker {
    int slice, row, col;
    std::uint16_t value;
};

constexpr std::uint16_t kRunBackground = 100, kAnatBackground = 200, kTagBase = 1000;
const Marker kMarkers[2] = {{4, 38, 24, 1000}, {11, 24, 40, 3000}};

// Writes the stack as "<prefix>-IIII.dcm" (prefix "func-0001" for a run)
// into folder: one file made by DCMTK's dump2dcm, the others copies of it
// with their own position, orientation and pixels (texts of fixed length). An
// anatomical stack carries its file index in its first pixel (kTagBase + k).
bool WriteStack(const Stack& s, bool anatomical, const std::string& folder, const dcmtest::TempDir& scratch,
                std::vector<std::string>& paths, std::string& error)
{
    const Vec zero = {0, 0, 0};
    dcmtest::FixtureGeometry g;
    g.spacing = Number(s.pixel) + "\\" + Number(s.pixel);
    g.thickness = Number(s.thickness);
    g.spacingBetween = Number(s.spacing);
    g.position = PositionText(zero);
    g.orientation = OrientationText({1, 0, 0}, {0, 1, 0});
    const std::vector<std::uint16_t> blank(std::size_t(s.rows) * s.cols, 0);
    // One file made by the tool for each kind of image.
    static std::map<std::string, std::string> templates;
    const std::string kind = std::to_string(s.rows) + "x" + std::to_string(s.cols) + " " + g.spacing + " " +
                             g.thickness + " " + g.spacingBetween;
    if (!templates.count(kind)) {
        const dcmtest::DumpFixture f{"template", "+te", true, 16, s.rows, s.cols, "OW"};
        const std::string made = dcmtest::MakeDumpFixture(scratch, f, blank, g, error);
        if (made.empty())
            return false;
        templates[kind] = dcmtest::ReadFile(made);
    }
    const std::string& bytes = templates[kind];
    const std::size_t atPosition = bytes.find(g.position), atOrientation = bytes.find(g.orientation);
    const std::size_t pixelBytes = blank.size() * 2;
    if (atPosition == std::string::npos || atOrientation == std::string::npos || bytes.size() < pixelBytes) {
        error = "the template holds no position or orientation text";
        return false;
    }
    const std::string orientation = OrientationText(s.Row(), s.Col());
    paths.clear();
    for (int k = 0; k < s.slices; ++k) {
        std::vector<std::uint16_t> pixels(blank.size(), anatomical ? kAnatBackground : kRunBackground);
        if (anatomical)
            pixels[0] = static_cast<std::uint16_t>(kTagBase + k);
        else
            for (const Marker& m : kMarkers)
                if (s.FileOf(m.slice) == k)
                    pixels[std::size_t(m.row) * s.cols + m.col] = m.value;
        std::string out = bytes;
        out.replace(atPosition, g.position.size(), PositionText(s.Corner(k)));
        out.replace(atOrientation, g.orientation.size(), orientation);
        std::string raw;
        for (std::uint16_t v : pixels) {
            raw += static_cast<char>(v & 0xFF);
            raw += static_cast<char>(v >> 8);
        }
        out.replace(out.size() - pixelBytes, pixelBytes, raw);
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04d.dcm", anatomical ? "anat" : "func-0001", k + 1);
        paths.push_back(folder + "/" + name);
        dcmtest::WriteFile(paths.back(), out);
    }
    return true;
}

CreateProjectSettings CreationSettings(const Stack& s, bool anatomical, const std::string& sources,
                                       const std::string& first, const std::string& target)
{
    CreateProjectSettings c;
    c.createFMR = !anatomical;
    c.createVMR = anatomical;
    c.slices = s.slices;
    c.volumes = 1;
    c.firstFile = 1;
    c.firstVolume = 1;
    c.fileDigits = c.volumeDigits = 4;
    c.prefix = anatomical ? "anat" : "func";
    c.delimiter = "-";
    c.extension = "dcm";
    c.sourceType = "DICOM";
    c.sourceFolder = sources + "/";
    c.firstSourceFile = first;
    c.targetFolder = target;
    c.namingScheme = 1;
    c.statistics.autoThresholding = false;
    return c;
}

// An anatomical volume made by the project creation: its 16-bit voxels, its
// sizes, its position file, and the plane that holds each source file.
struct Volume {
    std::vector<std::uint16_t> voxels;
    int dims[3] = {0, 0, 0};
    std::string positionFile;
    double firstPlane = 0.0, lastPlane = 0.0;  // planes of the first and the last file
    int offset[2] = {0, 0};                    // where the images' first pixel lies in a plane
    std::string error;
};

Volume MakeVolume(const Stack& s, const std::string& sources, const std::vector<std::string>& files,
                  const std::string& target)
{
    Volume v;
    MessageRecorder messages;
    ProjectCreationJob job(CreationSettings(s, true, sources, files.front(), target));
    if (!job.Run() || job.result.positionFile.empty()) {
        v.error = "the volume was not made: " + messages.LastText();
        return v;
    }
    v.voxels.assign(job.result.volume16.begin(), job.result.volume16.end());
    v.dims[0] = job.result.dimX;
    v.dims[1] = job.result.dimY;
    v.dims[2] = job.result.dimZ;
    v.positionFile = job.result.positionFile;
    job.Commit();
    // Small images are centred in the planes.
    v.offset[0] = v.dims[0] / 2 - s.cols / 2;
    v.offset[1] = v.dims[1] / 2 - s.rows / 2;
    const std::size_t plane = std::size_t(v.dims[0]) * v.dims[1];
    const std::size_t first = std::size_t(v.offset[1]) * v.dims[0] + v.offset[0];
    bool found[2] = {false, false};
    for (int z = 0; z < v.dims[2]; ++z) {
        const int tag = v.voxels[z * plane + first] - kTagBase;
        if (tag == 0)
            v.firstPlane = z, found[0] = true;
        if (tag == s.slices - 1)
            v.lastPlane = z, found[1] = true;
    }
    if (!found[0] || !found[1])
        v.error = "the volume does not hold the files' tags";
    return v;
}

// The place of a marker in a VTC (anatomical voxels): the weighted mean over
// the voxels around the highest value not within `away` mm of `notNear`.
bool FindMarker(const VtcHeader& h, const std::uint16_t* data, const Vec* notNear, Vec& at)
{
    const int nx = h.NX(), ny = h.NY(), nz = h.NZ();
    auto place = [&](int x, int y, int z) {
        return Vec{double(h.xStart + x * h.resolution), double(h.yStart + y * h.resolution),
                   double(h.zStart + z * h.resolution)};
    };
    auto far = [&](const Vec& p) {
        if (!notNear)
            return true;
        double d = 0.0;
        for (int a = 0; a < 3; ++a)
            d += (p[a] - (*notNear)[a]) * (p[a] - (*notNear)[a]);
        return d > 15.0 * 15.0;
    };
    // The first volume's value of voxel (x, y, z), indexed as the header's
    // VoxelIndex does, without a call for each of the millions of voxels.
    const std::size_t step = std::size_t(h.volumes);
    auto value = [&](int x, int y, int z) {
        return data[((std::size_t(z) * std::size_t(ny) + std::size_t(y)) * std::size_t(nx) + std::size_t(x)) * step];
    };
    int best = -1, bx = 0, by = 0, bz = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const int v = value(x, y, z);
                if (v > best && far(place(x, y, z))) {
                    best = v;
                    bx = x, by = y, bz = z;
                }
            }
    if (best <= kRunBackground + 50)
        return false;
    const int reach = 7 / h.resolution + 1;
    double sum = 0.0, m[3] = {0, 0, 0};
    for (int z = std::max(0, bz - reach); z <= std::min(nz - 1, bz + reach); ++z)
        for (int y = std::max(0, by - reach); y <= std::min(ny - 1, by + reach); ++y)
            for (int x = std::max(0, bx - reach); x <= std::min(nx - 1, bx + reach); ++x) {
                const double w = double(value(x, y, z)) - kRunBackground;
                if (w <= 0.0)
                    continue;
                const Vec p = place(x, y, z);
                sum += w;
                for (int a = 0; a < 3; ++a)
                    m[a] += w * p[a];
            }
    for (int a = 0; a < 3; ++a)
        at[a] = m[a] / sum;
    return true;
}

struct Row {
    std::string name;
    const char* anatomy;  // key of kAnatomies
    Stack run;
    const char* refusal;  // a part of the refusal's text, or nullptr
};

Stack TiltedStack(Plane plane, bool along, double tx, double ty, double tz)
{
    Stack s;
    s.plane = plane;
    s.alongNormal = along;
    s.tilt[0] = tx;
    s.tilt[1] = ty;
    s.tilt[2] = tz;
    return s;
}

Stack RunStack(Plane plane, bool along, double tx, double ty, double tz)
{
    Stack s = TiltedStack(plane, along, tx, ty, tz);
    s.centre = {3.5 + 4.0, 12.25 - 6.0, -20.0 + 9.0};  // beside the volume's centre
    return s;
}

Stack AnatomyStack(Plane plane, bool along, double tx, double ty, double tz, double thickness = 1.0)
{
    Stack s = TiltedStack(plane, along, tx, ty, tz);
    s.centre = {3.5, 12.25, -20.0};
    s.rows = s.cols = 128;
    s.slices = 112;
    s.pixel = 1.0;
    s.thickness = s.spacing = thickness;
    return s;
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    // The usual volume: sagittal, its slices from the right to the left
    // (against row x column), not tilted.
    const struct {
        const char* name;
        double t[3];
    } tilts[] = {{"straight", {0, 0, 0}},      {"20 about x", {20, 0, 0}}, {"40 about x", {40, 0, 0}},
                 {"50 about x", {50, 0, 0}},   {"20 about y", {0, 20, 0}}, {"40 about y", {0, 40, 0}},
                 {"50 about y", {0, 50, 0}},   {"20 about z", {0, 0, 20}}, {"40 about z", {0, 0, 40}},
                 {"50 about z", {0, 0, 50}},   {"double-oblique 20", {20, 20, 0}}};
    for (const Plane plane : {Plane::Transversal, Plane::Coronal, Plane::Sagittal})
        for (const bool along : {true, false})
            for (const auto& t : tilts) {
                rows.push_back({std::string(PlaneName(plane)) + " run stored " + (along ? "along" : "against") +
                                    " its normal, " + t.name,
                                "sagittal", RunStack(plane, along, t.t[0], t.t[1], t.t[2]), nullptr});
            }
    // Transversal images whose rows run from the patient's left to the
    // right: row x column points to the feet, and the slices run from the
    // head down.
    for (const bool along : {true, false})
        for (const double tilt : {0.0, 50.0}) {
            Stack run = RunStack(Plane::Transversal, along, tilt, 0, 0);
            run.rowsReversed = true;
            rows.push_back({std::string("transversal run, rows from left to right, stored ") +
                                (along ? "along" : "against") + " its normal, " + Number(tilt) + " about x",
                            "sagittal", run, nullptr});
        }
    // Volumes of other kinds.
    rows.push_back({"oblique sagittal volume stored left to right, transversal run", "oblique sagittal",
                    RunStack(Plane::Transversal, true, 0, 0, 0), nullptr});
    rows.push_back({"oblique sagittal volume stored left to right, run 20 about z", "oblique sagittal",
                    RunStack(Plane::Transversal, false, 0, 0, 20), nullptr});
    rows.push_back({"oblique sagittal volume stored left to right, double-oblique run", "oblique sagittal",
                    RunStack(Plane::Transversal, true, 20, 20, 0), nullptr});
    rows.push_back({"transversal volume tilted 20 about x, transversal run", "tilted transversal",
                    RunStack(Plane::Transversal, true, 0, 0, 0), nullptr});
    rows.push_back({"transversal volume tilted 20 about x, coronal run 20 about y", "tilted transversal",
                    RunStack(Plane::Coronal, false, 0, 20, 0), nullptr});
    rows.push_back({"coronal volume, sagittal run", "coronal", RunStack(Plane::Sagittal, true, 0, 0, 0), nullptr});
    rows.push_back({"coronal volume, double-oblique run", "coronal", RunStack(Plane::Transversal, false, 20, 0, 20),
                    nullptr});
    // What a .trf can not express.
    Stack sheared = RunStack(Plane::Transversal, true, 0, 0, 0);
    sheared.shear = 0.3;
    rows.push_back({"sheared run", "sagittal", sheared, "sheared stack"});
    rows.push_back({"volume of 1.2 mm slices", "1.2 mm sagittal", RunStack(Plane::Transversal, true, 0, 0, 0),
                    "voxels of the anatomical volume measure 1 x 1 x 1.2 mm"});
    return rows;
}

const std::map<std::string, Stack>& Anatomies()
{
    static const std::map<std::string, Stack> a = {
        {"sagittal", AnatomyStack(Plane::Sagittal, false, 0, 0, 0)},
        {"oblique sagittal", AnatomyStack(Plane::Sagittal, true, 0, 0, 3.7)},
        {"tilted transversal", AnatomyStack(Plane::Transversal, true, 20, 0, 0)},
        {"coronal", AnatomyStack(Plane::Coronal, true, 0, 0, 0)},
        {"1.2 mm sagittal", AnatomyStack(Plane::Sagittal, false, 0, 0, 0, 1.2)},
    };
    return a;
}

std::string Describe(const SameSessionSlab& s)
{
    char b[320];
    std::snprintf(b, sizeof b, "slab at %.3f %.3f %.3f, TraCor %.3f, TraSag %.3f, SagCor %.3f, coordinate system %d",
                  s.fCursor[0], s.fCursor[1], s.fCursor[2], s.fAngleTraCor, s.fAngleTraSag, s.fAngleSagCor,
                  s.nCoordinateSystem);
    return b;
}

TEST(SameSessionRun, MarkersOfTheRunLieInTheVtcWhereNibabelPutsThemInTheVolume)
{
    // Why: the alignment kept one of the three angles (TraSag and SagCor were
    // 0 for every run) and ignored the volume's own obliquity: a run turned
    // 20 degrees about z or y, or a double-oblique one, landed 5 to 19 mm
    // off. And it put slice 1 at the bottom whatever way the slices ran: a
    // transversal slab tilted past 45 degrees, which the creation orders
    // the other way, lay reversed along its normal (16 and 66 mm off at 50
    // degrees).
    DCMTK_REQUIRE("dump2dcm");
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is not installed";
    dcmtest::TempDir root, scratch;
    const std::vector<Row> rows = Rows();

    // The DICOM series of every volume and every run.
    std::map<std::string, std::vector<std::string>> anatomyFiles;
    for (const auto& [name, stack] : Anatomies()) {
        const std::string folder = root / ("anat " + name);
        fs::create_directories(folder);
        std::string error;
        ASSERT_TRUE(WriteStack(stack, true, folder, scratch, anatomyFiles[name], error)) << error;
    }
    std::vector<std::vector<std::string>> runFiles(rows.size());
    std::ostringstream spec;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string folder = root / ("run " + std::to_string(i));
        fs::create_directories(folder);
        std::string error;
        ASSERT_TRUE(WriteStack(rows[i].run, false, folder, scratch, runFiles[i], error)) << error;
        const std::vector<std::string>& anat = anatomyFiles[rows[i].anatomy];
        for (const Marker& m : kMarkers)
            spec << anat.front() << '\t' << anat.back() << '\t' << anat.size() << '\t'
                 << runFiles[i][std::size_t(rows[i].run.FileOf(m.slice))] << '\t' << m.row << '\t' << m.col << '\n';
    }

    // Where nibabel puts each marker in the volume's files.
    const std::string specPath = root / "spec.txt", referencePath = root / "reference.txt";
    std::ofstream(specPath) << spec.str();
    const std::string script = std::string(GY_SOURCE_DIR) + "/tests/volume/reference/same_session_reference.py";
    const char* run = "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
    ASSERT_TRUE(gytest::RunPython(run, {script, specPath, referencePath})) << "nibabel's reading failed";
    std::ifstream reference(referencePath);

    std::map<std::string, Volume> volumes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        Vec expected[2];
        for (Vec& e : expected) {
            double p[3], r, c, k;
            ASSERT_TRUE(reference >> p[0] >> p[1] >> p[2] >> r >> c >> k);
            e = {c, r, k};  // made volume coordinates below
        }
        if (!volumes.count(row.anatomy)) {
            const std::string target = root / ("volume " + std::string(row.anatomy));
            fs::create_directories(target);
            volumes[row.anatomy] = MakeVolume(Anatomies().at(row.anatomy), root / ("anat " + std::string(row.anatomy)),
                                              anatomyFiles[row.anatomy], target);
        }
        const Volume& volume = volumes[row.anatomy];
        ASSERT_TRUE(volume.error.empty()) << volume.error;
        const int files = Anatomies().at(row.anatomy).slices;
        for (Vec& e : expected) {
            e[0] += volume.offset[0];
            e[1] += volume.offset[1];
            e[2] = volume.firstPlane + (volume.lastPlane - volume.firstPlane) * e[2] / (files - 1);
        }

        // The run's project.
        const std::string target = root / ("project " + std::to_string(i));
        fs::create_directories(target);
        std::string funcPos;
        {
            MessageRecorder messages;
            ProjectCreationJob job(CreationSettings(row.run, false, root / ("run " + std::to_string(i)),
                                                    runFiles[i].front(), target));
            ASSERT_TRUE(job.Run()) << messages.LastText();
            ASSERT_FALSE(job.result.positionFile.empty());
            funcPos = job.result.positionFile;
            FmrHeader h;
            h.nVolumes = 1;
            h.nSlices = row.run.slices;
            h.nDimX = job.result.dimX;
            h.nDimY = job.result.dimY;
            h.strPrefix = "untitled-";
            std::ofstream(target + "/run.fmr") << FormatFmrHeader(h);
            job.Commit();
        }

        // The same-session alignment from the two position files.
        PosFileValues funcValues, anatValues;
        std::string message;
        ASSERT_TRUE(ReadPosFile(funcPos, true, funcValues, message)) << message;
        ASSERT_TRUE(ReadPosFile(volume.positionFile, false, anatValues, message)) << message;
        SameSessionAlignmentValues v;
        v.TakeFunctionalPos(funcValues);
        v.TakeAnatomicalPos(anatValues);
        const SameSessionSlab slab = ComputeSameSessionAlignment(v, volume.dims[0], volume.dims[1], volume.dims[2]);
        if (row.refusal) {
            EXPECT_NE(slab.error.find(row.refusal), std::string::npos) << slab.error;
            continue;
        }
        ASSERT_TRUE(slab.error.empty()) << slab.error;
        TrfRecord trf;
        for (int a = 0; a < 3; ++a)
            trf.position[a] = slab.fCursor[a];
        trf.angleTraCor = slab.fAngleTraCor;
        trf.angleTraSag = slab.fAngleTraSag;
        trf.angleSagCor = slab.fAngleSagCor;
        trf.fovX = slab.fFOVX;
        trf.fovY = slab.fFOVY;
        trf.slices = slab.nSlices;
        trf.thickness = slab.fSliceThickness;
        trf.gap = slab.fGap;
        trf.coordinateSystem = slab.nCoordinateSystem;
        ASSERT_TRUE(WriteTrfFile(target + "/run.trf", trf, message)) << message;

        // The VTC of 1 mm voxels.
        VtcCreationInput in;
        in.fmrPath = target + "/run.fmr";
        in.vtcPath = "run.vtc";
        in.trfPath = target + "/run.trf";
        in.mode = 1;
        in.resolution = 1;
        in.dimX = volume.dims[0];
        in.dimY = volume.dims[1];
        in.dimZ = volume.dims[2];
        const VtcCreationResult made = CreateVtc(in);
        ASSERT_TRUE(made.ok) << made.message;
        VtcHeader header;
        std::unique_ptr<std::uint16_t[]> data;
        ASSERT_EQ(ReadVtcFile(made.path, header, data, message), VtcResult::Ok) << message;

        // The brighter marker first, then the other one away from it.
        Vec found[2];
        ASSERT_TRUE(FindMarker(header, data.get(), nullptr, found[1])) << Describe(slab);
        ASSERT_TRUE(FindMarker(header, data.get(), &found[1], found[0])) << Describe(slab);
        for (int m = 0; m < 2; ++m) {
            double d = 0.0;
            for (int a = 0; a < 3; ++a)
                d += (found[m][a] - expected[m][a]) * (found[m][a] - expected[m][a]);
            EXPECT_LE(std::sqrt(d), 1.0) << "marker " << m + 1 << " at " << found[m][0] << " " << found[m][1] << " "
                                         << found[m][2] << ", nibabel: " << expected[m][0] << " " << expected[m][1]
                                         << " " << expected[m][2] << "; " << Describe(slab);
        }
        fs::remove_all(target);
    }
}

}  // namespace sessionrun
