// Every writer that takes its output's name from a caller (a script, a file
// prompt) refuses an output that is one of the files it reads, also through a
// link or another spelling of the path: the refusal names the output and the
// input, and the input keeps its bytes. One row per writer and kind of input:
// the automation members called from JavaScript on the data of the member-call
// table (MemberCallTable.h), and the routines behind commands that have no
// member, called as their commands call them. CreateVTC(run.fmr, a.trf, "",
// "", run.fmr) replaced the run's header with VTC bytes and answered success.
#include "MemberCallTable.h"

#include "document/formats/VoiFile.h"
#include "document/maps/ByteMapFile.h"
#include "document/maps/MapFile.h"
#include "document/maps/VmpFile.h"
#include "statistics/ica/CortexBasedICADlg.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/MorphingOptionsValues.h"
#include "surface/morphing/SmmFile.h"
#include "volume/talairach/TalairachDocument.h"
#include "volume/v16/V16DocumentTools.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/roi/VoiDocument.h"
#include "surface/SurfaceRegistration.h"
#include "surface/maps/SurfaceMapCommands.h"
#include "volume/cortex/CortexMaskDocument.h"
#include "volume/vtc/DataSetAveragingGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace msc;
using scripttest::AutomationWorld;
namespace fs = std::filesystem;

struct OoiRow {
    const char* what;
    MscFixture fixture;
    const char* member;           // the member called; "" when `routine` is the writer
    std::vector<MscArg> args;     // its arguments, the output naming an input
    std::function<bool(MscContext&)> routine;  // the writer of a command; false when it refused
    std::string input;            // the file named as the output ({dir}, {world}, {vtc}), which keeps its bytes
    const char* role;             // what the refusal calls that file
    MscStep prepare = nullptr;
};

// A link to the run's header, and a folder to spell a path through.
void OoiLinkAndFolder(MscContext& c)
{
    fs::create_symlink(c.dir + "run.fmr", c.dir + "link.vtc");
    fs::create_directories(c.dir + "sub");
}

OoiRow Member(const char* what, MscFixture fixture, const char* member, std::vector<MscArg> args, std::string input,
              const char* role, MscStep prepare = nullptr)
{
    return {what, fixture, member, std::move(args), nullptr, std::move(input), role, std::move(prepare)};
}

OoiRow Routine(const char* what, MscFixture fixture, std::function<bool(MscContext&)> routine, std::string input,
               const char* role, MscStep prepare = nullptr)
{
    return {what, fixture, "", {}, std::move(routine), std::move(input), role, std::move(prepare)};
}

// Three more spellings of a file held in `folder` (relative to the fixture's
// folder): a symbolic link "link.out", a hard link "hard.out" and a
// subfolder "sub" to spell a path through.
void OoiSpellings(MscContext& c, const std::string& folder, const std::string& file)
{
    const std::string at = c.dir + folder;
    fs::create_directories(at + "sub");
    fs::create_symlink(at + file, at + "link.out");
    fs::create_hard_link(at + file, at + "hard.out");
}

// A one-predictor design over the document's time points, saved as a design
// matrix file and loaded back from it, so that the document holds that file.
void OoiLoadDesign(MscContext& c, const std::string& path)
{
    std::string message;
    gy::ClearDesignMatrix(*c.doc);
    ASSERT_TRUE(gy::AddPredictor(*c.doc, "Task", message)) << message;
    ASSERT_TRUE(gy::SetPredictorValues(*c.doc, "Task", 2, 4, 1.0f, message)) << message;
    ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(*c.doc, path, message)) << message;
    gy::ClearDesignMatrix(*c.doc);
    ASSERT_TRUE(gy::LoadSingleStudyGLMDesignMatrix(*c.doc, path, message)) << message;
}

// The study `study` (the VTC or the run) with a design, written as the
// multi-study definition ms/ms.mdm and loaded from it, with the spellings.
void OoiLoadDefinition(MscContext& c, const std::string& study)
{
    OoiLoadDesign(c, c.dir + "design.rtc");
    if (::testing::Test::HasFatalFailure())
        return;
    std::string message;
    fs::create_directories(c.dir + "ms");
    gy::ClearMultiStudyGLMDefinition(*c.doc);
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(*c.doc, study, c.dir + "design.rtc", message)) << message;
    ASSERT_TRUE(gy::SaveMultiStudyGLMDefinitionFile(*c.doc, c.dir + "ms/ms.mdm", message)) << message;
    gy::ClearMultiStudyGLMDefinition(*c.doc);
    ASSERT_TRUE(gy::LoadMultiStudyGLMDefinitionFile(*c.doc, c.dir + "ms/ms.mdm", message)) << message;
    OoiSpellings(c, "ms/", "ms.mdm");
}

// The surface window's mesh saved as sphere.srf and loaded from it.
void OoiLoadMesh(MscContext& c)
{
    ASSERT_TRUE(DocSaveMesh(*c.doc, c.dir + "sphere.srf"));
    ASSERT_TRUE(DocLoadMesh(*c.doc, c.dir + "sphere.srf"));
    OoiSpellings(c, "", "sphere.srf");
}

// Two meshes in the window: sphere.srf, then other.srf added (the current one).
void OoiLoadTwoMeshes(MscContext& c)
{
    ASSERT_TRUE(DocSaveMesh(*c.doc, c.dir + "sphere.srf"));
    ASSERT_TRUE(DocSaveMesh(*c.doc, c.dir + "other.srf"));
    ASSERT_TRUE(DocLoadMesh(*c.doc, c.dir + "sphere.srf"));
    ASSERT_TRUE(DocAddMesh(*c.doc, c.dir + "other.srf"));
}

// Surface maps of the mesh saved as maps.smp and loaded from it.
void OoiLoadSurfaceMaps(MscContext& c)
{
    ASSERT_TRUE(CreateSMPFromMeshColors(*c.View()));
    ASSERT_TRUE(SaveSurfaceMapsFile(*c.View(), c.dir + "maps.smp"));
    c.View()->CurrentMesh()->Maps.Free();
    ASSERT_TRUE(LoadSurfaceMapsFile(*c.View(), c.dir + "maps.smp"));
}

// A GLM of the protocol saved as task.glm and loaded from it.
void OoiLoadGlm(MscContext& c)
{
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(*c.doc, message)) << message;
    ASSERT_TRUE(gy::SaveGLMFile(*c.doc, c.dir + "task.glm"));
    ASSERT_TRUE(gy::ReadGLMFile(*c.doc, c.dir + "task.glm"));
    OoiSpellings(c, "", "task.glm");
}

// Two masks of a 3 mm grid in the fixture's folder, listed for combining.
void OoiListMasks(MscContext& c)
{
    gy::MaskGrid grid;
    grid.resolution = 3;
    grid.xEnd = grid.yEnd = grid.zEnd = 6;
    std::string message;
    for (const char* name : {"a.msk", "b.msk"}) {
        std::vector<std::uint16_t> cells(grid.Cells(), 0);
        cells[name[0] == 'a' ? 0 : 7] = 235;
        ASSERT_TRUE(gy::WriteMaskFile(c.dir + name, grid, cells, message)) << message;
    }
    c.doc->m_astrMaskFiles = {c.dir + "a.msk", c.dir + "b.msk"};
    c.doc->m_nMaskFiles = 2;
}

// A 3D map of one value in a small box of the volume, written as `name`
// and loaded from it.
void OoiLoad3DMapFrom(MscContext& c, const std::string& name)
{
    gy::VmpHeader h;
    h.maps.resize(1);
    h.maps[0].name = "held";
    h.dimX = c.doc->m_nDimX;
    h.dimY = c.doc->m_nDimY;
    h.dimZ = c.doc->m_nDimZ;
    h.box.xStart = h.box.yStart = h.box.zStart = 2;
    h.box.xEnd = h.box.yEnd = h.box.zEnd = 5;
    const std::vector<float> values(h.box.Size(), 3.0f);
    std::string message;
    ASSERT_TRUE(gy::WriteVmpFile(c.dir + name, h, values.data(), message)) << message;
    ASSERT_TRUE(c.doc->Load3DMap(c.dir + name));
}

// The same as map.vmp, with the spellings.
void OoiLoad3DMap(MscContext& c)
{
    OoiLoad3DMapFrom(c, "map.vmp");
    if (!::testing::Test::HasFatalFailure())
        OoiSpellings(c, "", "map.vmp");
}

// A byte map of the volume's size written as bytes.vmr and loaded from it.
void OoiLoadByteMap(MscContext& c)
{
    const int x = c.doc->m_nDimX, y = c.doc->m_nDimY, z = c.doc->m_nDimZ;
    std::vector<std::uint8_t> map(static_cast<std::size_t>(x) * y * z, 0);
    map[map.size() / 2] = 200;
    std::string message;
    ASSERT_TRUE(gy::WriteByteMapFile(c.dir + "bytes.vmr", map.data(), nullptr, 0, x, y, z, message)) << message;
    ASSERT_TRUE(c.doc->Load3DMap(c.dir + "bytes.vmr"));
}

// A 2D map of every slice of the run written as task.map and loaded from it
// as map 1; with `add`, written again as added.map and added as map 2.
void OoiLoad2DMaps(MscContext& c, bool add)
{
    gy::Map2DHeader h;
    h.nrOfSlices = c.doc->m_nSlices;
    h.rows = c.doc->m_nDimY;
    h.columns = c.doc->m_nDimX;
    const std::vector<float> slice(static_cast<std::size_t>(h.rows) * h.columns, 2.0f);
    const std::vector<const float*> slices(static_cast<std::size_t>(h.nrOfSlices), slice.data());
    std::string message;
    ASSERT_TRUE(gy::WriteMap2DFile(c.dir + "task.map", h, slices.data(), message)) << message;
    ASSERT_TRUE(c.doc->Load2DMap(c.dir + "task.map"));
    if (add) {
        ASSERT_TRUE(gy::WriteMap2DFile(c.dir + "added.map", h, slices.data(), message)) << message;
        ASSERT_TRUE(c.doc->Add2DMap(c.dir + "added.map"));
    }
}

// A VOI written into roi.voi, the document's VOI file, whose list it holds.
void OoiHoldVoi(MscContext& c)
{
    c.doc->m_strVOIFile = c.dir + "roi.voi";
    ASSERT_TRUE(AppendVOIVoxelsToFile(*c.doc, "voi", {100, 100, 100, 101, 100, 100}));
}

// A 16-bit volume of the volume's size saved as head.v16 and loaded from it.
void OoiLoadV16(MscContext& c)
{
    const std::size_t n = static_cast<std::size_t>(c.doc->m_nDimX) * c.doc->m_nDimY * c.doc->m_nDimZ;
    c.doc->m_pV16Data = GyAlloc<std::uint16_t>(n);
    ASSERT_NE(c.doc->m_pV16Data, nullptr);
    std::fill(c.doc->m_pV16Data, c.doc->m_pV16Data + n, std::uint16_t(1200));
    ASSERT_TRUE(SaveV16(*c.doc, c.dir + "head.v16"));
    GyFree(c.doc->m_pV16Data);
    c.doc->m_strV16File.clear();
    ASSERT_TRUE(LoadV16(*c.doc, c.dir + "head.v16"));
}

// Sphere maps filled from surface maps of the mesh, saved as maps.shm and
// loaded from it.
void OoiLoadSphereMaps(MscContext& c)
{
    ASSERT_TRUE(CreateSMPFromMeshColors(*c.View()));
    ASSERT_TRUE(FillSphereMapsInView(*c.View()));
    ASSERT_TRUE(SaveSphereMapsFile(*c.View(), c.dir + "maps.shm"));
    ASSERT_TRUE(LoadSphereMapsFile(*c.View(), c.dir + "maps.shm"));
}

// The mesh loaded twice, and the sphere mapping of one onto the other read
// from map.smm.
void OoiLoadSphereMapping(MscContext& c)
{
    OoiLoadMesh(c);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(DocAddMesh(*c.doc, c.dir + "sphere.srf"));
    std::vector<std::int32_t> mapping(static_cast<std::size_t>(c.View()->m_pMeshes[0].NrOfVertices));
    for (std::size_t v = 0; v < mapping.size(); ++v)
        mapping[v] = static_cast<std::int32_t>(v);
    std::string message;
    ASSERT_TRUE(WriteSmmFile(c.dir + "map.smm", mapping, message)) << message;
    ASSERT_TRUE(LoadSphereMappingIntoModel(*c.View(), c.dir + "map.smm", message)) << message;
}

// The run step of a script that names its new project: args with the new
// FMR file and prefix in the places given.
std::vector<OoiRow> OoiRunSteps()
{
    using X = MscFixture;
    std::vector<OoiRow> rows;
    for (const MscNewRunStep& s : MscNewRunSteps()) {
        rows.push_back(Member("its new header over the run's", X::Run, s.member, s.Args("run.fmr", "new-"),
                              "{dir}run.fmr", "functional project"));
        rows.push_back(Member("its new slice files over the run's", X::Run, s.member, s.Args("new.fmr", "run"),
                              "{dir}run1.stc", "slice file"));
    }
    return rows;
}

std::vector<OoiRow> OoiRows()
{
    using X = MscFixture;
    std::vector<OoiRow> rows = {
        // VTC creation: the run's header, its slice files, the transformation
        // file, the volume; through a link and another spelling.
        Member("over the run's header", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}run.fmr")}, "{dir}run.fmr",
               "functional project"),
        Member("over the .trf", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}run.trf")}, "{dir}run.trf",
               "functional-to-anatomical .trf file"),
        Member("over a slice file", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}run2.stc")}, "{dir}run2.stc",
               "slice file"),
        Member("over the run's header through a link", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}link.vtc")}, "{dir}run.fmr",
               "functional project", OoiLinkAndFolder),
        Member("over the run's header by another spelling", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}sub/../run.fmr")}, "{dir}run.fmr",
               "functional project", OoiLinkAndFolder),
        Member("over the volume", X::RunAndVolume, "CreateVTC",
               {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{world}anat.vmr")}, "{world}anat.vmr",
               "anatomical volume"),
        // The VTC steps.
        Member("over the VTC it corrects", X::VtcVolume, "MotionCorrection3DEx",
               {S(""), S("{vtc}"), L(0), L(1), L(3), L(0), L(0)}, "{vtc}", "VTC file"),
        Member("over the VTC it smooths", X::VtcVolume, "TemporalSmoothingFD3DEx", {L(1), L(3), S(""), S("{vtc}")},
               "{vtc}", "VTC file"),
        Member("over the VTC it smooths", X::VtcVolume, "SpatialSmoothingFD3DEx", {L(1), L(2), S(""), S("{vtc}")},
               "{vtc}", "VTC file"),
        // The document's saves and the files of its analyses.
        Member("over the linked VTC", X::VtcVolume, "SaveAs", {S("{vtc}")}, "{vtc}", "VTC file"),
        Member("over a slice file", X::Run, "SaveAs", {S("{dir}run2.stc")}, "{dir}run2.stc", "slice file"),
        Member("over the VTC", X::VtcVolume, "SaveGLM", {S("{vtc}")}, "{vtc}", "VTC file",
               [](MscContext& c) {
                   std::string message;
                   ASSERT_TRUE(gy::RunGLMFromProtocol(*c.doc, message)) << message;
               }),
        Member("over a study's design file", X::VtcVolume, "ComputeMultiStudyGLM", {S("{dir}design.rtc")},
               "{dir}design.rtc", "design matrix file", [](MscContext& c) {
                   std::string message;
                   gy::ClearDesignMatrix(*c.doc);
                   ASSERT_TRUE(gy::AddPredictor(*c.doc, "Task", message)) << message;
                   ASSERT_TRUE(gy::SetPredictorValuesFromCondition(*c.doc, "Task", "Task", 1.0f, message)) << message;
                   ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(*c.doc, c.dir + "design.rtc", message)) << message;
                   gy::ClearMultiStudyGLMDefinition(*c.doc);
                   ASSERT_TRUE(gy::AddStudyAndDesignMatrix(*c.doc, c.vtc, c.dir + "design.rtc", message)) << message;
               }),
        Member("over a study", X::VtcVolume, "SaveMultiStudyGLMDefinitionFile", {S("{world}other.vtc")},
               "{world}other.vtc", "study file", [](MscContext& c) {
                   fs::copy_file(c.vtc, c.dir + "other.vtc");
                   gy::ClearMultiStudyGLMDefinition(*c.doc);
                   c.doc->m_MultiStudyDef.studyFiles = {c.dir + "other.vtc"};
                   c.doc->m_MultiStudyDef.designFiles = {c.dir + "none.rtc"};
               }),
        Member("over the volume", X::VtcVolume, "SaveSingleStudyGLMDesignMatrix", {S("{world}head.vmr")},
               "{world}head.vmr", "anatomical volume", [](MscContext& c) {
                   std::string message;
                   gy::ClearDesignMatrix(*c.doc);
                   ASSERT_TRUE(gy::AddPredictor(*c.doc, "Task", message)) << message;
               }),
        Member("over the VTC", X::VtcVolume, "SaveStimulationProtocol", {S("{vtc}")}, "{vtc}", "VTC file"),
        Member("over the run's header", X::Run, "ConvertFuncToAMR", {S("{dir}run.fmr")}, "{dir}run.fmr",
               "functional project"),
        Member("over the volume", X::SurfaceMesh, "SaveMesh", {S("{dir}brain.vmr")}, "{dir}brain.vmr",
               "anatomical volume"),
        Member("over the volume", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie", {S("{dir}brain.vmr")},
               "{dir}brain.vmr", "anatomical volume"),

        // Writers of commands without a member of their own.
        Routine("the VTC save over the volume", X::VtcVolume,
                [](MscContext& c) { return c.doc->SaveVTC(c.dir + "head.vmr"); }, "{world}head.vmr",
                "anatomical volume"),
        Routine("the 3D map save over the VTC", X::VtcVolume, [](MscContext& c) { return c.doc->Save3DMap(c.vtc); },
                "{vtc}", "VTC file"),
        Routine("the 2D map save over a slice file", X::Run,
                [](MscContext& c) { return c.doc->Save2DMap(c.dir + "run3.stc"); }, "{dir}run3.stc", "slice file"),
        Routine("the FMR preprocessing's new project over the run's slice files", X::Run,
                [](MscContext& c) {
                    gy::FMRPreprocessingValues v = FMRPreprocessingValuesOf(*c.doc);
                    v.meanIntensity = v.motionCorrection = v.sliceTiming = v.spatialSmoothing = false;
                    v.temporalSmoothing = true;
                    v.overwrite = false;
                    v.newPrefix = "run";
                    v.newFMRName = "new.fmr";
                    return !RunFMRPreprocessing(*c.doc, v).stoppedEarly;
                },
                "{dir}run1.stc", "slice file"),
        Routine("the VOI save over the VTC", X::VtcVolume,
                [](MscContext& c) {
                    c.doc->m_strVOIFile = c.vtc;
                    return AppendVOIVoxelsToFile(*c.doc, "voi", {100, 100, 100});
                },
                "{vtc}", "VTC file"),
        // Files the document or its windows hold: a definition, a design or
        // a GLM loaded, the meshes and maps of the surface window, the masks
        // combined; and the fixed-name files of the GLMs and the motion
        // correction, which must not replace a file of that name the
        // document holds.
        Member("over the definition it was loaded from", X::VtcVolume, "ComputeMultiStudyGLM",
               {S("{dir}ms/ms.mdm")}, "{dir}ms/ms.mdm", "multi-study definition file",
               [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }),
        Member("over the definition through a link", X::VtcVolume, "ComputeMultiStudyGLM", {S("{dir}ms/link.out")},
               "{dir}ms/ms.mdm", "multi-study definition file", [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }),
        Member("over the definition through a hard link", X::VtcVolume, "ComputeMultiStudyGLM",
               {S("{dir}ms/hard.out")}, "{dir}ms/ms.mdm", "multi-study definition file",
               [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }),
        Member("over the definition by another spelling", X::VtcVolume, "ComputeMultiStudyGLM",
               {S("{dir}ms/sub/../ms.mdm")}, "{dir}ms/ms.mdm", "multi-study definition file",
               [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }),
        Member("over the definition of FMR studies", X::Run, "ComputeMultiStudyGLM", {S("{dir}ms/ms.mdm")},
               "{dir}ms/ms.mdm", "multi-study definition file",
               [](MscContext& c) { OoiLoadDefinition(c, c.dir + "run.fmr"); }),
        Member("its DesignMatrix.txt over a design file of that name", X::VtcVolume, "ComputeMultiStudyGLM",
               {S("{dir}model.glm")}, "{dir}DesignMatrix.txt", "design matrix file",
               [](MscContext& c) {
                   OoiLoadDesign(c, c.dir + "DesignMatrix.txt");
                   std::string message;
                   gy::ClearMultiStudyGLMDefinition(*c.doc);
                   ASSERT_TRUE(gy::AddStudyAndDesignMatrix(*c.doc, c.vtc, c.dir + "DesignMatrix.txt", message))
                       << message;
               }),
        Member("its DesignMatrix.txt over the design file it was loaded from", X::VtcVolume, "ComputeSingleStudyGLM",
               {}, "{dir}DesignMatrix.txt", "design matrix file",
               [](MscContext& c) {
                   // The single-study GLM writes it beside the VTC.
                   c.dir = fs::path(c.vtc).parent_path().string() + "/";
                   OoiLoadDesign(c, c.dir + "DesignMatrix.txt");
               }),
        Member("over the design file the GLM was fitted from", X::VtcVolume, "SaveGLM", {S("{dir}sub/../run.rtc")},
               "{dir}run.rtc", "design matrix file",
               [](MscContext& c) {
                   OoiLoadDesign(c, c.dir + "run.rtc");
                   fs::create_directories(c.dir + "sub");
                   ASSERT_TRUE(gy::ComputeSingleStudyGLM(*c.doc));
               }),
        Member("over the design file it saved before the fit", X::VtcVolume, "SaveGLM", {S("{dir}run.rtc")},
               "{dir}run.rtc", "design matrix file",
               [](MscContext& c) {
                   std::string message;
                   gy::ClearDesignMatrix(*c.doc);
                   ASSERT_TRUE(gy::AddPredictor(*c.doc, "Task", message)) << message;
                   ASSERT_TRUE(gy::SetPredictorValuesFromCondition(*c.doc, "Task", "Task", 1.0f, message)) << message;
                   ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(*c.doc, c.dir + "run.rtc", message)) << message;
                   ASSERT_TRUE(gy::ComputeSingleStudyGLM(*c.doc));
               }),
        Member("over the definition it saved", X::VtcVolume, "ComputeMultiStudyGLM", {S("{dir}saved.mdm")},
               "{dir}saved.mdm", "multi-study definition file",
               [](MscContext& c) {
                   OoiLoadDefinition(c, c.vtc);
                   std::string message;
                   ASSERT_TRUE(gy::SaveMultiStudyGLMDefinitionFile(*c.doc, c.dir + "saved.mdm", message)) << message;
               }),
        Member("over the GLM it loaded", X::VtcVolume, "SaveStimulationProtocol", {S("{dir}task.glm")},
               "{dir}task.glm", "GLM file", OoiLoadGlm),
        Member("over the GLM it loaded through a link", X::VtcVolume, "SaveStimulationProtocol",
               {S("{dir}link.out")}, "{dir}task.glm", "GLM file", OoiLoadGlm),
        Member("its parameter file over the design file of that name", X::Run, "MotionCorrection3D", {},
               "{dir}run_3DMC.rtc", "design matrix file",
               [](MscContext& c) { OoiLoadDesign(c, c.dir + "run_3DMC.rtc"); }),
        Member("over the mesh it loaded", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie", {S("{dir}sphere.srf")},
               "{dir}sphere.srf", "surface mesh", OoiLoadMesh),
        Member("over the mesh it loaded through a link", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie",
               {S("{dir}link.out")}, "{dir}sphere.srf", "surface mesh", OoiLoadMesh),
        Member("over the mesh it loaded through a hard link", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie",
               {S("{dir}hard.out")}, "{dir}sphere.srf", "surface mesh", OoiLoadMesh),
        Member("over the mesh it loaded by another spelling", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie",
               {S("{dir}sub/../sphere.srf")}, "{dir}sphere.srf", "surface mesh", OoiLoadMesh),
        Member("over another mesh the window holds", X::SurfaceMesh, "SaveMesh", {S("{dir}sphere.srf")},
               "{dir}sphere.srf", "surface mesh", OoiLoadTwoMeshes),
        Member("over the surface maps of the mesh", X::SurfaceMesh, "SaveMesh", {S("{dir}maps.smp")},
               "{dir}maps.smp", "surface map file", OoiLoadSurfaceMaps),
        Routine("the combined mask over a mask it combines", X::Volume,
                [](MscContext& c) { return CombineCortexMasks(*c.doc, c.dir + "b.msk"); }, "{dir}b.msk",
                "mask file", OoiListMasks),
        Routine("the combined mask over the volume", X::Volume,
                [](MscContext& c) { return CombineCortexMasks(*c.doc, c.dir + "head.vmr"); }, "{world}head.vmr",
                "anatomical volume", OoiListMasks),
        // Maps, VOIs, transformations, 16-bit volumes and sphere maps the
        // document or its surface window loaded and holds.
        Member("over the 3D map it loaded", X::VtcVolume, "SaveStimulationProtocol", {S("{dir}map.vmp")},
               "{dir}map.vmp", "3D map file", OoiLoad3DMap),
        Member("over the 3D map it loaded through a hard link", X::VtcVolume, "SaveStimulationProtocol",
               {S("{dir}hard.out")}, "{dir}map.vmp", "3D map file", OoiLoad3DMap),
        Member("over the 3D map it loaded by another spelling", X::VtcVolume, "SaveGLM", {S("{dir}sub/../map.vmp")},
               "{dir}map.vmp", "3D map file",
               [](MscContext& c) {
                   std::string message;
                   ASSERT_TRUE(gy::RunGLMFromProtocol(*c.doc, message)) << message;
                   OoiLoad3DMap(c);
               }),
        Member("over the byte map it loaded", X::Volume, "SaveAs", {S("{dir}bytes.vmr")}, "{dir}bytes.vmr",
               "3D map file", OoiLoadByteMap),
        Member("over the 2D map it loaded", X::Run, "SaveStimulationProtocol", {S("{dir}task.map")},
               "{dir}task.map", "2D map file", [](MscContext& c) { OoiLoad2DMaps(c, false); }),
        Member("over the 2D map it added", X::Run, "SaveAs", {S("{dir}added.map")}, "{dir}added.map", "2D map file",
               [](MscContext& c) { OoiLoad2DMaps(c, true); }),
        Member("over the VOI file whose VOIs it holds", X::VtcVolume, "SaveStimulationProtocol", {S("{dir}roi.voi")},
               "{dir}roi.voi", "VOI file", OoiHoldVoi),
        Member("over the .trf it read", X::RunAndVolume, "SaveAs", {S("{dir}run.trf")}, "{dir}run.trf",
               "transformation file",
               [](MscContext& c) { ASSERT_TRUE(ReadTrfFileIntoDocument(*c.doc, c.dir + "run.trf")); }),
        Member("over the .tal it read", X::RunAndVolume, "SaveAs", {S("{dir}run.tal")}, "{dir}run.tal",
               "Talairach landmark file",
               [](MscContext& c) { ASSERT_TRUE(ReadTalFileIntoDocument(*c.doc, c.dir + "run.tal")); }),
        Member("over the 16-bit volume it loaded", X::Volume, "SaveAs", {S("{dir}head.v16")}, "{dir}head.v16",
               "16-bit volume", OoiLoadV16),
        Routine("the 3D map save over the 16-bit volume it loaded", X::Volume,
                [](MscContext& c) { return c.doc->Save3DMap(c.dir + "head.v16"); }, "{dir}head.v16", "16-bit volume",
                [](MscContext& c) {
                    OoiLoadV16(c);
                    OoiLoadByteMap(c);
                }),
        Member("over the sphere maps it loaded", X::SurfaceMesh, "BeginRecordingSurfaceWindowMovie",
               {S("{dir}maps.shm")}, "{dir}maps.shm", "sphere maps file", OoiLoadSphereMaps),
        Routine("the surface maps' save over the sphere maps it loaded", X::SurfaceMesh,
                [](MscContext& c) { return SaveSurfaceMapsFile(*c.View(), c.dir + "maps.shm"); }, "{dir}maps.shm",
                "sphere maps file", OoiLoadSphereMaps),
        Member("over the sphere mapping it loaded", X::SurfaceMesh, "SaveMesh", {S("{dir}map.smm")}, "{dir}map.smm",
               "sphere mapping file", OoiLoadSphereMapping),
        Routine("the sphere mapping's save over the sphere maps it loaded", X::SurfaceMesh,
                [](MscContext& c) { return SaveSphereMappingFile(*c.View(), c.dir + "sub/../maps.shm"); },
                "{dir}maps.shm", "sphere maps file",
                [](MscContext& c) {
                    OoiLoadSphereMapping(c);
                    OoiLoadSphereMaps(c);
                }),
        Routine("the sphere mapping's save over the mesh", X::SurfaceMesh,
                [](MscContext& c) { return SaveSphereMappingFile(*c.View(), c.dir + "sphere.srf"); },
                "{dir}sphere.srf", "surface mesh", OoiLoadSphereMapping),
        Routine("the 16-bit volume's save over the volume", X::Volume,
                [](MscContext& c) { return SaveV16(*c.doc, c.dir + "head.vmr"); }, "{world}head.vmr",
                "anatomical volume", OoiLoadV16),
        Routine("the 16-bit transformation over the 16-bit volume it transforms", X::Volume,
                [](MscContext& c) { return TransformV16(*c.doc, c.dir + "head.v16", true, false, 3, false); },
                "{dir}head.v16", "16-bit volume", OoiLoadV16),
        // Tools that take their inputs from a list or a dialog also keep the
        // files the open documents hold.
        Routine("the averaging of volumes over a map an open document holds", X::VtcVolume,
                [](MscContext& c) {
                    CDataSetAveragingGroup group(nullptr);
                    group.m_list.files = {c.dir + "head.vmr", c.dir + "second.vmr"};
                    return group.AverageVolumesTo(c.dir + "map.vmp");
                },
                "{dir}map.vmp", "3D map file",
                [](MscContext& c) {
                    c.world->Volume("second.vmr", 16);
                    OoiLoad3DMap(c);
                }),
        Routine("the cortex-based ICA over a map an open document holds", X::VtcVolume,
                [](MscContext& c) {
                    CortexBasedICAValues v;
                    v.strVTCFile = c.vtc;
                    v.strMaskFile = c.vtc;
                    v.strOutputFile = c.dir + "map.vmp";
                    std::string message;
                    const bool started =
                        LaunchCortexBasedICA(v, c.dir + "no-tool", c.dir + "ica/params.txt", message);
                    if (!started)
                        GyErrorBox(message);
                    return started;
                },
                "{dir}map.vmp", "3D map file", OoiLoad3DMap),

        Routine("the averaging of volumes over one of them", X::Volume,
                [](MscContext& c) {
                    CDataSetAveragingGroup group(nullptr);
                    group.m_list.files = {c.dir + "head.vmr", c.dir + "second.vmr"};
                    return group.AverageVolumesTo(c.dir + "second.vmr");
                },
                "{world}second.vmr", "averaged file", [](MscContext& c) { c.world->Volume("second.vmr", 16); }),
    };
    const std::vector<OoiRow> steps = OoiRunSteps();
    rows.insert(rows.end(), steps.begin(), steps.end());
    return rows;
}

class OutputOverInput : public MemberCallFixture<int> {
protected:
    void SetUp() override
    {
        MemberCallFixture<int>::SetUp();
        RegisterSurfaceInputFiles();
    }
};

}  // namespace

TEST_F(OutputOverInput, EveryWriterRefusesAnOutputThatIsOneOfItsInputs)
{
    for (const OoiRow& row : OoiRows()) {
        SCOPED_TRACE(std::string(row.member[0] ? row.member : "") + " " + row.what);
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        MscBuildRow(c, world, MscRoute::JavaScript, row.fixture, row.prepare);
        if (HasFatalFailure())
            return;
        const std::string input = c.Expand(row.input);
        const std::string before = ReadText(input);
        ASSERT_FALSE(before.empty()) << input;

        std::vector<std::string> boxes;
        bool refused = false;
        if (row.routine) {
            MessageRecorder rec;
            rec.AnswerEvery("Save changes to ", IDNO);  // a step that replaces the script's protocol asks first
            refused = !row.routine(c);
            for (const MessageRecorder::Entry& e : rec.Entries())
                boxes.push_back(e.text);
        } else {
            MscRow call;
            call.name = row.member;
            call.args = row.args;
            const MscOutcome o = MscRunScript(c, call);
            refused = !o.ok;
            boxes = o.boxes;
        }
        fs::current_path(m_cwd);
        EXPECT_TRUE(refused);
        bool named = false;
        for (const std::string& box : boxes)
            named = named || (box.rfind("ERROR: The output file ", 0) == 0 &&
                              box.find(std::string(" is the ") + row.role + " ") != std::string::npos &&
                              box.find("Nothing was written") != std::string::npos);
        EXPECT_TRUE(named) << "shown: " << (boxes.empty() ? std::string("nothing") : boxes.front());
        EXPECT_TRUE(ReadText(input) == before) << input << " was changed";
    }
}

namespace {

// A write that must not be refused: the calls of a member, each by a script,
// or a routine; true when every one succeeded, with the messages shown.
struct OoiKeptRow {
    const char* what;
    MscFixture fixture;
    std::function<bool(MscContext&, std::vector<std::string>&)> write;
    std::string written;  // the file the write leaves ({dir}, {world}, {vtc})
    MscStep prepare = nullptr;
};

// The member called `times` times with the same arguments.
std::function<bool(MscContext&, std::vector<std::string>&)> OoiCalls(const char* member, std::vector<MscArg> args,
                                                                     int times = 1)
{
    return [member, args, times](MscContext& c, std::vector<std::string>& boxes) {
        MscRow call;
        call.name = member;
        call.args = args;
        bool ok = true;
        for (int i = 0; i < times; ++i) {
            const MscOutcome o = MscRunScript(c, call);
            ok = ok && o.ok;
            boxes.insert(boxes.end(), o.boxes.begin(), o.boxes.end());
        }
        return ok;
    };
}

std::function<bool(MscContext&, std::vector<std::string>&)> OoiDoes(std::function<bool(MscContext&)> routine)
{
    return [routine](MscContext& c, std::vector<std::string>& boxes) {
        MessageRecorder rec;
        rec.AnswerEvery("Save changes to ", IDNO);  // a step that replaces the script's protocol asks first
        const bool ok = routine(c);
        for (const MessageRecorder::Entry& e : rec.Entries())
            boxes.push_back(e.text);
        return ok;
    };
}

std::vector<OoiKeptRow> OoiKeptRows()
{
    using X = MscFixture;
    return {
        {"Save As the document's own name", X::Volume, OoiCalls("SaveAs", {S("{world}head.vmr")}), "{world}head.vmr"},
        {"Save As the document's own name, relative to the current folder", X::Volume,
         OoiCalls("SaveAs", {S("head.vmr")}), "{world}head.vmr",
         [](MscContext& c) { fs::current_path(c.world->folder); }},
        {"Save As the document's own name by another spelling", X::Volume,
         OoiCalls("SaveAs", {S("{world}sub/../head.vmr")}), "{world}head.vmr", OoiLinkAndFolder},
        {"Save of a run over its own header", X::Run, OoiCalls("Save", {}), "{dir}run.fmr"},
        {"the VTC saved over the VTC it holds", X::VtcVolume,
         OoiDoes([](MscContext& c) { return c.doc->SaveVTC(c.vtc); }), "{vtc}"},
        {"the VTC saved over the VTC it only links", X::VtcVolume,
         OoiDoes([](MscContext& c) { return c.doc->SaveVTC(c.vtc); }), "{vtc}",
         [](MscContext& c) {
             ASSERT_TRUE(c.doc->LoadVTC(c.vtc));
             ASSERT_EQ(c.doc->m_pVTCData, nullptr);
         }},
        {"the protocol saved over the protocol the run links", X::Run,
         OoiCalls("SaveStimulationProtocol", {S("{dir}run.prt")}), "{dir}run.prt"},
        {"VTC creation twice under one name", X::RunAndVolume,
         OoiCalls("CreateVTC", {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}made.vtc")}, 2),
         "{dir}made.vtc"},
        {"a run step twice under one new name", X::Run,
         OoiCalls("TemporalSmoothingFD2DEx", {L(1), L(3), S("new.fmr"), S("new-")}, 2), "{dir}new.fmr"},
        {"a VTC step twice under one name", X::VtcVolume,
         OoiCalls("TemporalSmoothingFD3DEx", {L(1), L(3), S("{vtc}"), S("{world}smoothed.vtc")}, 2),
         "{world}smoothed.vtc"},
        {"the GLM saved twice under one name", X::VtcVolume, OoiCalls("SaveGLM", {S("{world}task.glm")}, 2),
         "{world}task.glm", [](MscContext& c) {
             std::string message;
             ASSERT_TRUE(gy::RunGLMFromProtocol(*c.doc, message)) << message;
         }},
        // A file the document holds, written again by its own writer.
        {"the GLM saved over the GLM it loaded", X::VtcVolume, OoiCalls("SaveGLM", {S("{dir}task.glm")}),
         "{dir}task.glm", OoiLoadGlm},
        {"the definition saved over the definition it loaded", X::VtcVolume,
         OoiCalls("SaveMultiStudyGLMDefinitionFile", {S("{dir}ms/sub/../ms.mdm")}), "{dir}ms/ms.mdm",
         [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }},
        {"the design saved over the design it loaded", X::VtcVolume,
         OoiCalls("SaveSingleStudyGLMDesignMatrix", {S("{dir}run.rtc")}), "{dir}run.rtc",
         [](MscContext& c) { OoiLoadDesign(c, c.dir + "run.rtc"); }},
        {"the mesh saved over the mesh it loaded", X::SurfaceMesh, OoiCalls("SaveMesh", {S("{dir}sphere.srf")}),
         "{dir}sphere.srf", OoiLoadMesh},
        {"the 3D map saved over the map it loaded", X::VtcVolume,
         OoiDoes([](MscContext& c) { return c.doc->Save3DMap(c.dir + "sub/../map.vmp"); }), "{dir}map.vmp", OoiLoad3DMap},
        {"the byte map saved over the byte map it loaded", X::Volume,
         OoiDoes([](MscContext& c) { return c.doc->Save3DMap(c.dir + "bytes.vmr"); }), "{dir}bytes.vmr",
         OoiLoadByteMap},
        {"the 2D map saved over the map it added", X::Run,
         OoiDoes([](MscContext& c) { return c.doc->Save2DMap(c.dir + "added.map"); }), "{dir}added.map",
         [](MscContext& c) { OoiLoad2DMaps(c, true); }},
        {"a VOI added to the VOI file it holds", X::VtcVolume,
         OoiDoes([](MscContext& c) { return AppendVOIVoxelsToFile(*c.doc, "second", {102, 100, 100}); }),
         "{dir}roi.voi", OoiHoldVoi},
        {"the 16-bit volume saved over the one it loaded", X::Volume,
         OoiDoes([](MscContext& c) { return SaveV16(*c.doc, c.dir + "head.v16"); }), "{dir}head.v16", OoiLoadV16},
        {"the sphere maps saved over the file they were read from", X::SurfaceMesh,
         OoiDoes([](MscContext& c) { return SaveSphereMapsFile(*c.View(), c.dir + "maps.shm"); }), "{dir}maps.shm",
         OoiLoadSphereMaps},
        {"the sphere mapping saved over the file it was read from", X::SurfaceMesh,
         OoiDoes([](MscContext& c) { return SaveSphereMappingFile(*c.View(), c.dir + "map.smm"); }), "{dir}map.smm",
         OoiLoadSphereMapping},
        {"a multi-study GLM's AR(1) map saved over the 3D map it loaded", X::VtcVolume,
         OoiDoes([](MscContext& c) {
             gy::MultiStudyGlmRequest r;
             r.def = c.doc->m_MultiStudyDef;
             r.glmFile = c.dir + "model.glm";
             r.createAR1Map = true;
             return gy::RunMultiStudyGLM(*c.doc, r);
         }),
         "{dir}PreAR1.vmp",
         [](MscContext& c) {
             OoiLoadDefinition(c, c.vtc);
             if (!::testing::Test::HasFatalFailure())
                 OoiLoad3DMapFrom(c, "PreAR1.vmp");
         }},
        {"a multi-study GLM computed twice under one name", X::VtcVolume,
         OoiCalls("ComputeMultiStudyGLM", {S("{dir}model.glm")}, 2), "{dir}model.glm",
         [](MscContext& c) { OoiLoadDefinition(c, c.vtc); }},
    };
}

}  // namespace

// The check refuses only what would replace an input: a document saved over
// its own file under any spelling of its name, a VTC saved over the VTC it
// holds or links, a protocol over itself and a step or a save repeated under
// the name it wrote before all write as they did.
TEST_F(OutputOverInput, WritesOverTheirOwnFileAndAgainUnderTheSameNameAreKept)
{
    for (const OoiKeptRow& row : OoiKeptRows()) {
        SCOPED_TRACE(row.what);
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        MscBuildRow(c, world, MscRoute::JavaScript, row.fixture, row.prepare);
        if (HasFatalFailure())
            return;
        std::vector<std::string> boxes;
        const bool written = row.write(c, boxes);
        fs::current_path(m_cwd);
        EXPECT_TRUE(written) << "shown: " << (boxes.empty() ? std::string("nothing") : boxes.front());
        for (const std::string& box : boxes)
            EXPECT_EQ(box.find("ERROR: The output file "), std::string::npos) << box;
        EXPECT_TRUE(fs::exists(c.Expand(row.written))) << c.Expand(row.written);
    }
}
