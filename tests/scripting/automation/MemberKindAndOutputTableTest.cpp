// Members called on what they cannot do, or asked to write where their step
// puts nothing, through JavaScript, VBScript and the session bus. One table
// holds a row per member and bad class: a document of a kind the member does
// not work on, a link to a file that is not there, a new project named in
// another folder, a relative target folder, a save that needs a name nobody
// can give. A refused row must fail with its reason (the member's name once,
// then the reason) while every file below the fixture's folders keeps its
// bytes, nothing new appears (hidden work folders included) and the current
// folder stays; a row whose output is named elsewhere must leave the whole
// project there (header and slice files together, opening) and nothing new
// beside the run.
#include "RefusalFixture.h"

#include "document/formats/STCFile.h"
#include "scripting/automation/AutomationObjects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace msc;
using refusal::RfBus;
using scripttest::AutomationWorld;
namespace fs = std::filesystem;

enum class KoClass { WrongKind, MissingLink, OutputElsewhere, RelativeTarget, NoName };

const char* const kKoClassNames[] = {"WrongKind", "MissingLink", "OutputElsewhere", "RelativeTarget", "NoName"};

struct KoRow {
    KoClass what = KoClass::WrongKind;
    AutomationInterface iface = AutomationInterface::Document;
    std::string member;
    MscFixture fixture = MscFixture::None;
    std::vector<MscArg> args;
    // A part of the refusal's description; "" for a row whose call succeeds.
    std::string refusal;
    // A creation that was refused: a script gets null or Nothing, a bus
    // client the refusal as an error.
    bool nothingMade = false;
    // A row that succeeds: the one folder (below the fixture's) that gains
    // files, and a file that may come beside it.
    std::string madeIn, alsoMade;
    MscStep prepare, check;
};

// ---- the folders' contents --------------------------------------------------------

// The checksums of every file below the folders, by its full path.
refusal::RfFolderState KoChecksums(const std::vector<std::string>& folders)
{
    refusal::RfFolderState state;
    for (const std::string& folder : folders)
        for (const auto& [name, sum] : refusal::RfFolderChecksums(folder))
            state[folder + name] = sum;
    return state;
}

// ---- the rows ---------------------------------------------------------------------

// The arguments of the member's row in the table of sound calls: called on
// a document it does not work on, nothing of them is used.
std::vector<MscArg> KoSoundArgs(const std::string& member)
{
    const MscRow* row = MscFindRow(AutomationInterface::Document, member);
    return row ? row->args : std::vector<MscArg>{};
}

// The slice stack made from the run, open: a document of neither kind that
// the functional and anatomical members take.
void KoOpenSliceStack(MscContext& c)
{
    AMRRescaleOptions options;
    ASSERT_TRUE(c.doc->ConvertFuncToAMR(c.dir + "func.amr", options));
    c.doc = c.world->Open(c.dir + "func.amr");
    ASSERT_TRUE(c.doc);
    ASSERT_TRUE(c.doc->IsAMR());
}

// The new project named in another folder opens there: its header names
// slice files beside it that read, and the protocol the run links.
MscStep KoWholeProjectIn(std::string header)
{
    return [header](MscContext& c) {
        const std::string path = c.dir + header;
        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(path, h).status, FmrReadStatus::Ok) << path;
        EXPECT_EQ(h.nVolumes * 100 + h.nSlices, kMscRunVolumes * 100 + vtctest::kSlices);
        const std::string folder = fs::path(path).parent_path().string() + "/";
        for (int s = 1; s <= vtctest::kSlices; ++s)
            EXPECT_TRUE(fs::is_regular_file(STCSliceFileName(folder, h.strPrefix, s))) << h.strPrefix << s;
        EXPECT_EQ(gy::ReferenceTarget(path, h.strProtocolFile), c.dir + "task.prt");
        MessageRecorder rec;
        CGyroluxDoc* made = c.world->Open(path);
        ASSERT_TRUE(made) << rec.LastText();
        EXPECT_TRUE(made->LoadSTCSlice(vtctest::kSlices)) << rec.LastText();
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
        // The document stays on its own project.
        ASSERT_TRUE(c.doc);
        EXPECT_EQ(c.doc->m_strFMRPath, c.dir + "run.fmr");
    };
}

// A fresh volume made from the series by the creation member, as a script
// makes it: the document the row then calls.
void KoCreateVolume(MscContext& c)
{
    const auto app = std::make_shared<CApplicationAutomation>();
    const AutomationMember* create =
        FindAutomationMember(AutomationInterface::Application, "CreateProjectVMR", MemberKind::Method);
    ASSERT_NE(create, nullptr);
    AutomationValue made;
    std::string message;
    const std::vector<AutomationValue> args = {AutomationValue::String("DICOM"), AutomationValue::String(c.first),
                                               AutomationValue::Int(8),          AutomationValue::Int(0),
                                               AutomationValue::Int(16),         AutomationValue::Int(16),
                                               AutomationValue::Int(2)};
    MessageRecorder rec;
    ASSERT_EQ(InvokeAutomationMember(*app, *create, args, made, &message), S_OK) << message;
    auto* object = dynamic_cast<CDocumentAutomation*>(made.object.get());
    ASSERT_NE(object, nullptr) << message;
    c.doc = object->GetDocument();
    ASSERT_TRUE(c.doc);
}

std::vector<KoRow> KoWrongKindRows()
{
    using X = MscFixture;
    struct Kinds {
        std::vector<const char*> members;
        X fixture;
        const char* is;
        const char* needs;
        MscStep prepare;
    };
    const Kinds groups[] = {
        {{"SliceTimeCorrection", "SliceTimeCorrectionEx", "TemporalSmoothingFD2D", "TemporalSmoothingFD2DEx",
          "SpatialSmoothingFD2D", "SpatialSmoothingFD2DEx", "SpatialGaussianSmoothing", "SpatialGaussianSmoothingEx",
          "TemporalGaussianSmoothing", "TemporalGaussianSmoothingEx", "LinearTrendRemoval", "LinearTrendRemovalEx",
          "TemporalHighPassFilter", "TemporalHighPassFilterEx", "SetLayoutRowsCols", "ReverseSliceOrder",
          "UninterleaveSliceOrder", "ConvertFuncToAMR"},
         X::Volume,
         "is an anatomical volume (.vmr)",
         "works on functional projects (.fmr) only",
         {}},
        {{"SetCrossPosition", "Show3DVolumeTools", "CreateVTC", "TemporalSmoothingFD3D", "SpatialSmoothingFD3D",
          "TemporalSmoothingFD3DEx", "SpatialSmoothingFD3DEx", "LinkVTC", "SetVoxelIntensity", "GetVoxelIntensity",
          "RemoveBridges", "RemoveBridgesEx", "PrepareBoundaryReconstruction"},
         X::Run,
         "is a functional project (.fmr)",
         "works on anatomical volumes (.vmr) only",
         {}},
        {{"MotionCorrection3D", "MotionCorrection3DEx", "LoadGLM", "SaveGLM", "ShowGLM", "RunGLMFromProtocol",
          "SelectPredictorInSet1", "SelectPredictorInSet2", "SelectAllPredictors", "DeselectAllPredictors",
          "EnableTwoSetPredictorColours", "EnableTwoSetPredictorContrast", "ClearContrast", "SetContrastValue",
          "ClearMultiStudyGLMDefinition", "ComputeMultiStudyGLM", "LinkStimulationProtocol"},
         X::Run,
         "is an anatomical slice stack (.amr)",
         "works on functional projects (.fmr) and anatomical volumes (.vmr) only",
         KoOpenSliceStack},
        {{"ShowTimeCourseOfVoxel", "ShowTimeCourseOfVoxelEx", "MoveTimeCoursePlot", "CloseTimeCoursePlot",
          "CloseAllTimeCoursePlots", "ShowEventRelatedAverage", "ShowEventRelatedAverageEx",
          "MoveEventRelatedAveragePlot"},
         X::Volume,
         "is an anatomical volume (.vmr) without a linked VTC",
         "works on anatomical volumes (.vmr) with a linked VTC only",
         {}},
    };
    std::vector<KoRow> rows;
    for (const Kinds& g : groups)
        for (const char* member : g.members) {
            KoRow row;
            row.member = member;
            row.fixture = g.fixture;
            row.args = KoSoundArgs(member);
            row.refusal = std::string(g.is) + "; this member " + g.needs + ". Nothing was done.";
            row.prepare = g.prepare;
            rows.push_back(row);
        }
    // A VTC made from the run called on the run itself: the VTC of an
    // earlier creation keeps its bytes (it was left as if just made).
    KoRow vtc;
    vtc.member = "CreateVTC";
    vtc.fixture = X::Run;
    vtc.args = {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("out.vtc")};
    vtc.refusal = "is a functional project (.fmr); this member works on anatomical volumes (.vmr) only";
    vtc.prepare = [](MscContext& c) { WriteText(c.dir + "out.vtc", "an older VTC"); };
    rows.push_back(vtc);
    return rows;
}

std::vector<KoRow> KoRows()
{
    using X = MscFixture;
    std::vector<KoRow> rows = KoWrongKindRows();
    for (KoRow& row : rows)
        row.what = KoClass::WrongKind;

    // Links to files that are not there.
    const std::vector<std::pair<std::string, X>> links = {
        {"LinkVTC", X::Volume}, {"LinkAMRFile", X::Run}, {"LinkStimulationProtocol", X::Run}};
    const std::map<std::string, std::vector<MscArg>> linkArgs = {
        {"LinkVTC", {S("{dir}absent.vtc"), L(1)}},
        {"LinkAMRFile", {S("{dir}absent.amr")}},
        {"LinkStimulationProtocol", {S("{dir}absent.prt")}},
    };
    for (const auto& [member, fixture] : links) {
        KoRow row;
        row.what = KoClass::MissingLink;
        row.member = member;
        row.fixture = fixture;
        row.args = linkArgs.at(member);
        row.refusal = linkArgs.at(member).front().value;
        row.check = [member = member](MscContext& c) {
            ASSERT_TRUE(c.doc);
            if (member == "LinkVTC") {
                EXPECT_EQ(c.doc->m_nVTCVolumes, 0);
                EXPECT_EQ(c.doc->m_strVTCFile, "");
            } else if (member == "LinkStimulationProtocol") {
                EXPECT_EQ(c.doc->m_strProtocolFile, "task.prt");
            } else {
                EXPECT_EQ(c.doc->m_strLoadAMRFile, "");
            }
        };
        rows.push_back(row);
    }

    // Every step that writes a new project, named two folders below the run:
    // its header and its slice files go there together.
    for (const MscNewRunStep& step : MscNewRunSteps()) {
        const std::string name = step.member;
        KoRow row;
        row.what = KoClass::OutputElsewhere;
        row.member = step.member;
        row.fixture = X::Run;
        row.args = step.Args("made/s01/" + name + ".fmr", name + "-");
        row.madeIn = "made/s01/";
        row.prepare = [](MscContext& c) { fs::create_directories(c.dir + "made/s01"); };
        row.check = KoWholeProjectIn("made/s01/" + name + ".fmr");
        rows.push_back(row);
    }
    // Every member that writes a file of the name it is given, the name in a
    // folder that is not there: it fails with the writer's reason, writes
    // nothing, and the document keeps the names it had.
    struct Output {
        const char* member;
        std::size_t arg;  // the output name's place
        const char* name;
        const char* refusal;
    };
    const char* const vtcNotWritten = "Unable to open .vtc file for writing!";
    const Output outputs[] = {
        {"SaveAs", 0, "copy.vmr", "{dir}nowhere/copy.vmr"},
        {"ConvertFuncToAMR", 0, "func.amr", "{dir}nowhere/func.amr"},
        {"SaveMesh", 0, "saved.srf", "Can not open .srf file !"},
        {"SaveGLM", 0, "saved.glm", "{dir}nowhere/saved.glm"},
        {"SaveStimulationProtocol", 0, "saved.prt", "{dir}nowhere/saved.prt"},
        {"SaveSingleStudyGLMDesignMatrix", 0, "saved.rtc", "Can not open .rtc file !"},
        {"SaveMultiStudyGLMDefinitionFile", 0, "saved.mdm", "Can not open .mdm file !"},
        {"ComputeMultiStudyGLM", 0, "multi.glm", "Unable to open GLM VTC map file for writing!"},
        {"CreateVTC", 4, "made.vtc", vtcNotWritten},
        {"SpatialSmoothingFD3DEx", 3, "ssmooth.vtc", vtcNotWritten},
        {"TemporalSmoothingFD3DEx", 3, "tsmooth.vtc", vtcNotWritten},
    };
    for (const Output& o : outputs) {
        const MscRow* sound = MscFindRow(AutomationInterface::Document, o.member);
        if (!sound) {
            ADD_FAILURE() << o.member << " has no row of sound calls";
            continue;
        }
        KoRow row;
        row.what = KoClass::OutputElsewhere;
        row.member = o.member;
        row.fixture = sound->fixture;
        row.args = sound->args;
        row.args.at(o.arg) = S(std::string("{dir}nowhere/") + o.name);
        row.refusal = o.refusal;
        row.prepare = sound->prepare;
        row.check = [](MscContext& c) {
            ASSERT_TRUE(c.doc);
            EXPECT_EQ(c.doc->GetPathName().find("nowhere"), std::string::npos);
            EXPECT_EQ(c.doc->m_strProtocolFile.find("nowhere"), std::string::npos);
            EXPECT_EQ(c.doc->m_strVTCFile.find("nowhere"), std::string::npos);
            if (COpenGLView* view = c.View()) {
                EXPECT_EQ(view->m_strMeshFile.find("nowhere"), std::string::npos);
            }
        };
        rows.push_back(row);
    }
    for (const MscNewRunStep& step : MscNewRunSteps()) {
        KoRow row;
        row.what = KoClass::OutputElsewhere;
        row.member = step.member;
        row.fixture = X::Run;
        row.args = step.Args("nowhere/" + std::string(step.member) + ".fmr", "x-");
        row.refusal = "{dir}nowhere < of the new project";
        rows.push_back(row);
    }
    // The property names the project it named before.
    KoRow absent;
    absent.what = KoClass::OutputElsewhere;
    absent.member = "LinearTrendRemovalEx";
    absent.fixture = X::Run;
    absent.args = {S("nowhere/ltr.fmr"), S("ltr-")};
    absent.refusal = "nowhere < of the new project > nowhere/ltr.fmr < does not exist; nothing was written.";
    absent.prepare = [](MscContext& c) { c.doc->m_strPreprocessedFMRFile = "earlier.fmr"; };
    absent.check = [](MscContext& c) {
        ASSERT_TRUE(c.doc);
        EXPECT_EQ(c.doc->m_strPreprocessedFMRFile, "earlier.fmr");
    };
    rows.push_back(absent);

    // A relative target folder means the folder below the current one (a
    // script's own); the project is made there, the current folder stays.
    for (const char* target : {"made/s01", "./made/s01/"}) {
        KoRow row;
        row.what = KoClass::RelativeTarget;
        row.iface = AutomationInterface::Application;
        row.member = "CreateProjectFMR";
        row.fixture = X::FunctionalSeries;
        row.args = {S("DICOM"), S("{first}"), L(4), L(3), S("f-"), L(0), L(16), L(16), L(2), S(target)};
        row.madeIn = "made/s01/";
        // The creation's list of the images it read, which it writes first.
        row.alsoMade = "src/sorted_file_list.txt";
        row.prepare = [](MscContext& c) { fs::create_directories(c.dir + "made/s01"); };
        row.check = [](MscContext& c) {
            const std::vector<CGyroluxDoc*> docs = AutomationDocuments();
            ASSERT_EQ(docs.size(), 1u);
            EXPECT_EQ(docs[0]->m_strFMRPath, c.dir + "made/s01/untitled.fmr");
            FmrHeader h;
            ASSERT_EQ(ReadFmrHeaderFile(c.dir + "made/s01/untitled.fmr", h).status, FmrReadStatus::Ok);
            EXPECT_TRUE(fs::is_regular_file(c.dir + "made/s01/f-3.stc"));
        };
        rows.push_back(row);
    }
    // A refused creation: no project, no work folder; a bus client learns why.
    KoRow taken;
    taken.what = KoClass::RelativeTarget;
    taken.iface = AutomationInterface::Application;
    taken.member = "CreateProjectFMR";
    taken.fixture = X::FunctionalSeries;
    taken.args = {S("DICOM"), S("{first}"), L(4), L(3), S("f-"), L(0), L(16), L(16), L(2), S("target")};
    taken.refusal = "no project was created. ERROR: The target folder > {dir}target/ < already holds the project "
                    "file > untitled.fmr <.";
    taken.nothingMade = true;
    taken.prepare = [](MscContext& c) { WriteText(c.dir + "target/untitled.fmr", "an earlier project"); };
    taken.check = [](MscContext&) { EXPECT_TRUE(AutomationDocuments().empty()); };
    rows.push_back(taken);

    // A new volume has no file name until it is saved under one: with nobody
    // to give it, Save fails and writes nothing (no untitled.vmr among the
    // images, which would refuse every later creation there).
    KoRow save;
    save.what = KoClass::NoName;
    save.member = "Save";
    save.fixture = X::AnatomicalSeries;
    save.refusal = "the document has no file name yet; call SaveAs with one. Nothing was written.";
    save.prepare = KoCreateVolume;
    save.check = [](MscContext& c) {
        ASSERT_TRUE(c.doc);
        EXPECT_TRUE(c.doc->IsModified());
    };
    rows.push_back(save);
    return rows;
}

// ---- the test cases ---------------------------------------------------------------

struct KoCase {
    MscRoute route;
    KoClass what;
};

class MemberKindAndOutput : public MemberCallFixture<KoCase> {
protected:
    void RunRow(const KoRow& row, RfBus* bus)
    {
        SCOPED_TRACE(row.member + " (" + kKoClassNames[static_cast<int>(row.what)] + ")");
        if ((row.fixture == MscFixture::FunctionalSeries || row.fixture == MscFixture::AnatomicalSeries) &&
            dcmtest::FindTool("dump2dcm").empty()) {
            ADD_FAILURE() << "DCMTK's dump2dcm is not installed (Debian package dcmtk)";
            return;
        }
        AutomationWorld world;
        world.AddSurfaceWindows();
        MscContext c;
        // (A fatal failure of an earlier row stays recorded: this row's own
        // is told by its document.)
        const bool fatalBefore = ::testing::Test::HasFatalFailure();
        MscBuildRow(c, world, GetParam().route, row.fixture, row.prepare);
        if ((!fatalBefore && ::testing::Test::HasFatalFailure()) ||
            (row.iface == AutomationInterface::Document && !c.doc)) {
            ADD_FAILURE() << "the row's data could not be made";
            return;
        }
        std::vector<std::string> folders = {world.folder};
        if (c.dir != world.folder)
            folders.push_back(c.dir);
        const refusal::RfFolderState before = KoChecksums(folders);
        // Relative names mean the folder the script (or the program) runs in.
        fs::current_path(world.folder);
        const MscOutcome o = refusal::RfCall(c, row.iface, row.member.c_str(), row.args, bus);
        std::error_code ec;
        EXPECT_EQ(fs::current_path(ec).string() + "/", world.folder) << "the current folder changed";
        fs::current_path(m_cwd);

        const std::string named = row.member + ": ";
        const bool scriptGetsNothing = row.nothingMade && c.route != MscRoute::Bus;
        if (row.refusal.empty() || scriptGetsNothing) {
            EXPECT_TRUE(o.ok) << o.number << " " << o.description;
            if (scriptGetsNothing) {
                EXPECT_EQ(o.value, "");
            }
        } else {
            EXPECT_FALSE(o.ok) << o.value;
            EXPECT_EQ(o.number, c.route == MscRoute::Bus ? BusErrorName(E_FAIL) : std::to_string(E_FAIL));
            EXPECT_EQ(o.description.rfind(named, 0), 0u) << o.description;
            // The name once: the reason does not repeat it.
            EXPECT_EQ(o.description.find(named, named.size()), std::string::npos) << o.description;
            EXPECT_NE(o.description.find(c.Expand(row.refusal)), std::string::npos) << o.description;
        }

        // Nothing changed, nothing new; a row that makes something adds only
        // below the folder it names.
        std::istringstream changes(refusal::RfFolderChanges(before, KoChecksums(folders)));
        for (std::string line; std::getline(changes, line);) {
            const std::string made = line.rfind("new: ", 0) == 0 ? line.substr(5) : std::string();
            const bool madeThere = !made.empty() && ((!row.madeIn.empty() && made.rfind(c.dir + row.madeIn, 0) == 0) ||
                                                     (!row.alsoMade.empty() && made == c.dir + row.alsoMade));
            EXPECT_TRUE(madeThere) << line;
        }
        if (row.check)
            row.check(c);
    }
};

std::string KoCaseText(const KoCase& c, const char* separator)
{
    return std::string(refusal::RfRouteName(c.route)) + separator + kKoClassNames[static_cast<int>(c.what)];
}

std::string KoCaseName(const ::testing::TestParamInfo<KoCase>& info)
{
    return KoCaseText(info.param, "_");
}

void PrintTo(const KoCase& c, std::ostream* os)
{
    *os << KoCaseText(c, " ");
}

std::vector<KoCase> KoCases()
{
    std::vector<KoCase> cases;
    for (MscRoute route : {MscRoute::JavaScript, MscRoute::VBScript, MscRoute::Bus})
        for (int w = 0; w <= static_cast<int>(KoClass::NoName); ++w)
            cases.push_back({route, static_cast<KoClass>(w)});
    return cases;
}

} // namespace

TEST(MemberKindAndOutputTable, EveryMemberOfOneKindHasItsWrongKindRow)
{
    // Why: a member that works on some kinds of document only must refuse
    // every other kind; a member added to the table with kinds of its own
    // needs its row here.
    std::set<std::string> rows;
    for (const KoRow& row : KoRows())
        if (row.what == KoClass::WrongKind)
            rows.insert(row.member);
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Document))
        if (m.kind == MemberKind::Method && m.documentKinds != kAnyDocument) {
            EXPECT_TRUE(rows.count(m.name)) << m.name << " takes some kinds only and has no row";
        }
    for (const std::string& member : rows) {
        const AutomationMember* m = FindAutomationMember(AutomationInterface::Document, member, MemberKind::Method);
        ASSERT_NE(m, nullptr) << member;
        EXPECT_NE(m->documentKinds, kAnyDocument) << member << " takes every kind";
    }
}

TEST_P(MemberKindAndOutput, EveryRowOfTheClassIsRefusedOrWhole)
{
    const KoCase param = GetParam();
    std::unique_ptr<RfBus> bus;
    if (param.route == MscRoute::Bus) {
        bus = std::make_unique<RfBus>("gytest-member-kind-output");
        ASSERT_TRUE(bus->served.error.empty()) << bus->served.error;
        ASSERT_TRUE(bus->client.isConnected());
    }
    int n = 0;
    for (const KoRow& row : KoRows())
        if (row.what == param.what) {
            RunRow(row, bus.get());
            ++n;
        }
    EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, MemberKindAndOutput, ::testing::ValuesIn(KoCases()), KoCaseName);
