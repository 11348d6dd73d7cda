// A step that fails writes nothing: no new file remains in the folders it
// writes to, an output an earlier run left there keeps its bytes, and the
// files it reads are as they were. One row per step and way of failing, run
// twice: into empty places and over the outputs of an earlier run. A
// multi-study GLM of a singular design left DesignMatrix.txt, and a motion
// correction whose fit failed replaced the logs of the earlier run.
#include "MemberCallTable.h"

#include "statistics/ica/CortexIcaTool.h"
#include "volume/cortex/CortexMask.h"
#include "volume/cortex/CortexMaskDocument.h"
#include "volume/vtc/DataSetAveragingGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace msc;
using scripttest::AutomationWorld;
namespace fs = std::filesystem;

constexpr const char* kOlderOutput = "the output of an earlier run\n";

struct FsoRow {
    const char* what;
    MscFixture fixture;
    MscStep prepare;                         // makes the step fail
    std::function<bool(MscContext&)> step;   // true when it succeeded
    std::vector<std::string> outputs;        // what it writes ({dir}, {world}, {vtc})
    std::vector<std::string> inputs = {};    // what it reads, which keeps its bytes
    // Files the step writes before it can fail, by design: the sorted list
    // of the source folder that the creation of a project writes first.
    std::vector<std::string> byDesign = {};
};

// A member of the document (or of the application) called by a script.
std::function<bool(MscContext&)> FsoCall(const char* member, std::vector<MscArg> args,
                                         AutomationInterface iface = AutomationInterface::Document)
{
    return [member, args, iface](MscContext& c) {
        MscRow call;
        call.iface = iface;
        call.name = member;
        call.args = args;
        const MscOutcome o = MscRunScript(c, call);
        for (const std::string& box : o.boxes)
            c.result += box + "\n";
        // A creation that failed gives no document.
        return o.ok && (iface != AutomationInterface::Application || o.value == "object");
    };
}

// A file cut to its first `bytes` bytes.
void FsoTruncate(const std::string& path, std::uintmax_t bytes)
{
    ASSERT_TRUE(fs::exists(path)) << path;
    fs::resize_file(path, bytes);
}

// A design of two equal predictors (with the constant: a singular X'X),
// saved as design.rtc and made the one study of the multi-study definition.
void FsoSingularDefinition(MscContext& c)
{
    std::string message;
    gy::ClearDesignMatrix(*c.doc);
    for (const char* name : {"Task", "Again"}) {
        ASSERT_TRUE(gy::AddPredictor(*c.doc, name, message)) << message;
        ASSERT_TRUE(gy::SetPredictorValuesFromCondition(*c.doc, name, "Task", 1.0f, message)) << message;
    }
    ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(*c.doc, c.dir + "design.rtc", message)) << message;
    gy::ClearMultiStudyGLMDefinition(*c.doc);
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(*c.doc, c.vtc, c.dir + "design.rtc", message)) << message;
}

// Every voxel of the run or VTC lies under the intensity threshold: the fit
// has nothing to fit and fails.
void FsoNothingToFit(MscContext& c)
{
    c.doc->m_nMotionIntensityThreshold = 65535;
    c.doc->m_bExtendedLog = 1;
    c.doc->m_bMotionMovies = 1;
}

std::vector<std::string> FsoRunSlices()
{
    std::vector<std::string> slices;
    for (int z = 1; z <= vtctest::kSlices; ++z)
        slices.push_back("{dir}run" + std::to_string(z) + ".stc");
    return slices;
}

// The run steps that write a new project, each over a run whose fifth slice
// file ends early.
std::vector<FsoRow> FsoRunSteps()
{
    std::vector<FsoRow> rows;
    for (const MscNewRunStep& s : MscNewRunSteps()) {
        std::vector<std::string> inputs = FsoRunSlices();
        inputs.erase(inputs.begin() + 4);
        rows.push_back({s.member, MscFixture::Run,
                        [](MscContext& c) { FsoTruncate(c.dir + "run5.stc", 1000); },
                        FsoCall(s.member, s.Args("new.fmr", "new-")),
                        {"{dir}new.fmr", "{dir}new-1.stc", "{dir}new-8.stc"}, inputs});
    }
    return rows;
}

// Two masks of a 3 mm grid listed for combining, the second cut short.
void FsoBrokenMasks(MscContext& c)
{
    gy::MaskGrid grid;
    grid.resolution = 3;
    grid.xEnd = grid.yEnd = grid.zEnd = 6;
    std::string message;
    for (const char* name : {"a.msk", "b.msk"}) {
        std::vector<std::uint16_t> cells(grid.Cells(), 235);
        ASSERT_TRUE(gy::WriteMaskFile(c.dir + name, grid, cells, message)) << message;
    }
    FsoTruncate(c.dir + "b.msk", 10);
    c.doc->m_astrMaskFiles = {c.dir + "a.msk", c.dir + "b.msk"};
    c.doc->m_nMaskFiles = 2;
}

std::vector<FsoRow> FsoRows()
{
    using X = MscFixture;
    std::vector<FsoRow> rows = {
        {"the multi-study GLM of a singular design", X::VtcVolume, FsoSingularDefinition,
         FsoCall("ComputeMultiStudyGLM", {S("{dir}model.glm")}), {"{dir}model.glm", "{dir}DesignMatrix.txt"},
         {"{dir}design.rtc", "{vtc}"}},
        {"the motion correction of a run with nothing to fit", X::Run, FsoNothingToFit,
         FsoCall("MotionCorrection3D", {}),
         {"{dir}run_3DMC.log", "{dir}run.fmr_3DMC_verbose.log", "{dir}run_3DMC.rtc", "{dir}run_Pre3DMC.avi",
          "{dir}run_Post3DMC.avi"},
         FsoRunSlices()},
        {"the motion correction of a VTC with nothing to fit", X::VtcVolume, FsoNothingToFit,
         FsoCall("MotionCorrection3DEx", {S(""), S("{world}moved.vtc"), L(0), L(1), L(3), L(0), L(0)}),
         {"{world}moved.vtc"}, {"{vtc}"}},
        {"the VTC creation from a run whose slice file ends early", X::RunAndVolume,
         [](MscContext& c) { FsoTruncate(c.dir + "run3.stc", 1000); },
         FsoCall("CreateVTC", {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("{dir}made.vtc")}),
         {"{dir}made.vtc"}, {"{dir}run.fmr", "{dir}run1.stc"}},
        {"the Talairach VTC creation into a volume whose box is too small", X::RunAndVolume, nullptr,
         FsoCall("CreateVTC", {S("{dir}run.fmr"), S("{dir}run.trf"), S("{dir}run.tal"), S("{dir}acpc.trf"),
                               S("{dir}made.vtc")}),
         {"{dir}made.vtc"}, {"{dir}run.fmr", "{dir}run.tal"}},
        {"the averaging of volumes of two sizes", X::Volume, [](MscContext& c) { c.world->Volume("big.vmr", 24); },
         [](MscContext& c) {
             CDataSetAveragingGroup group(nullptr);
             group.m_list.files = {c.dir + "head.vmr", c.dir + "big.vmr"};
             return group.AverageVolumesTo(c.dir + "mean.vmr");
         },
         {"{dir}mean.vmr"}, {"{dir}head.vmr", "{dir}big.vmr"}},
        {"the averaging of VTCs of two boxes", X::VtcVolume, nullptr,
         [](MscContext& c) {
             const stattest::StatTempFolder folder;
             const std::string other = stattest::WriteStatVtc(
                 folder, 5, 5, 5, kMscVtcVolumes, [](int, int, int, int v) { return std::uint16_t(900 + v); },
                 nullptr, 0);
             CDataSetAveragingGroup group(nullptr);
             group.m_list.files = {c.vtc, other};
             return group.AverageTimeCoursesTo(c.dir + "mean.vtc");
         },
         {"{dir}mean.vtc"}, {"{vtc}"}},
        {"the combination of cortex masks one of which ends early", X::Volume, FsoBrokenMasks,
         [](MscContext& c) { return CombineCortexMasks(*c.doc, c.dir + "both.msk"); }, {"{dir}both.msk"},
         {"{dir}a.msk", "{dir}b.msk"}},
        {"the cortex-based ICA of a mask that does not fit the VTC", X::VtcVolume,
         [](MscContext& c) {
             gy::MaskGrid grid;
             grid.resolution = 3;
             grid.xEnd = grid.yEnd = grid.zEnd = 6;
             std::string message;
             ASSERT_TRUE(gy::WriteMaskFile(c.dir + "grey.msk", grid, std::vector<std::uint16_t>(grid.Cells(), 235),
                                           message))
                 << message;
             gy::CortexIcaParams p;
             p.vtcFile = c.vtc;
             p.maskFile = c.dir + "grey.msk";
             p.outputFile = c.dir + "comps.ica";
             ASSERT_TRUE(gy::WriteCortexIcaParams(c.dir + "params.txt", p, message)) << message;
         },
         [](MscContext& c) {
             std::string message;
             return gy::RunCortexIcaTool(c.dir + "params.txt", message) == 0;
         },
         {"{dir}comps.ica"}, {"{dir}grey.msk", "{vtc}"}},
        {"the creation of a functional project from a series whose last file ends early", X::FunctionalSeries,
         [](MscContext& c) { FsoTruncate(c.series.paths.back(), 200); },
         FsoCall("CreateProjectFMR",
                 {S("DICOM"), S("{first}"), L(4), L(3), S("f-"), L(0), L(16), L(16), L(2), S("{dir}target/")},
                 AutomationInterface::Application),
         {"{dir}target/f-1.stc", "{dir}target/f-3.stc"}, {"{first}"}, {"{dir}src/sorted_file_list.txt"}},
    };
    const std::vector<FsoRow> steps = FsoRunSteps();
    rows.insert(rows.end(), steps.begin(), steps.end());
    return rows;
}

// Every file below the folders, with its bytes; the script a call runs and
// its output, which the test's host writes into the world's folder, left out.
std::map<std::string, std::string> FsoFiles(const std::vector<std::string>& folders, const std::string& world)
{
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string path = it->path().string();
            if (it->is_regular_file() && path != world + "call.js" && path != world + "out.txt")
                files[path] = ReadText(path);
        }
    }
    return files;
}

class FailedStepOutput : public MemberCallFixture<int> {};

}  // namespace

TEST_F(FailedStepOutput, AFailedStepLeavesNoNewFileAndTheOlderOutputsAsTheyWere)
{
    for (const bool older : {false, true})
        for (const FsoRow& row : FsoRows()) {
            SCOPED_TRACE(std::string(row.what) + (older ? ", over the outputs of an earlier run" : ""));
            AutomationWorld world;
            MscContext c;
            MscBuildRow(c, world, MscRoute::JavaScript, row.fixture, row.prepare);
            if (HasFatalFailure())
                return;
            if (older)
                for (const std::string& out : row.outputs) {
                    const fs::path path = c.Expand(out);
                    fs::create_directories(path.parent_path());
                    WriteText(path.string(), kOlderOutput);
                }
            std::vector<std::string> folders = {c.dir};
            if (!c.vtc.empty())
                folders.push_back(fs::path(c.vtc).parent_path().string());
            if (c.dir != world.folder)
                folders.push_back(world.folder);
            const std::map<std::string, std::string> before = FsoFiles(folders, world.folder);
            for (const std::string& in : row.inputs)
                ASSERT_TRUE(before.count(c.Expand(in))) << c.Expand(in);

            const bool ran = row.step(c);
            fs::current_path(m_cwd);
            EXPECT_FALSE(ran) << "the step did not fail; shown: " << c.result;
            const std::map<std::string, std::string> after = FsoFiles(folders, world.folder);
            std::set<std::string> byDesign;
            for (const std::string& file : row.byDesign)
                byDesign.insert(c.Expand(file));
            for (const auto& [path, bytes] : after)
                EXPECT_TRUE(before.count(path) || byDesign.count(path)) << path << " was left";
            for (const auto& [path, bytes] : before)
                EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << path << " was changed or removed";
            for (const std::string& out : row.outputs) {
                if (older)
                    EXPECT_EQ(ReadText(c.Expand(out)), kOlderOutput) << c.Expand(out);
                else
                    EXPECT_FALSE(fs::exists(c.Expand(out))) << c.Expand(out);
            }
        }
}
