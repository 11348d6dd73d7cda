#pragma once
// The table of the automation members' sound calls: for every member of
// IApplication, ICollection and IDocument the data it needs (a fixture), its
// arguments and what it must do there, and the three routes a call takes
// (JavaScript, VBScript, the session bus). MemberSoundCallTest runs each row;
// MemberBoundsCallTest takes each row's fixture and arguments and calls the
// member with hostile numbers in their places.
#include "ScriptingFixture.h"

#include "app/ComputingDlg.h"
#include "app/core/Settings.h"
#include "document/CreationFixtures.h"
#include "document/StimulationProtocol.h"
#include "document/edits/AMRRescale.h"
#include "document/formats/FmrHeader.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/protocols/PrtFile.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "scripting/automation/AutomationResult.h"
#include "scripting/automation/MemberTable.h"
#include "statistics/StatisticsDocFixture.h"
#include "statistics/designs/DesignScriptMethods.h"
#include "statistics/glm/GlmScriptMethods.h"
#include "statistics/glm/MultiStudyGlm.h"
#include "statistics/glm/MultiStudyScriptMethods.h"
#include "surface/MeshTestData.h"
#include "surface/meshes/VwpFile.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/DocumentTimeCourseMethods.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "volume/VolumeRegistration.h"
#include "volume/VtcRunFixture.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/vtc/VtcCreationTask.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>


namespace msc {

using scripttest::AutomationWorld;
using scripttest::PrivateBusServer;
using scripttest::ReadText;
using scripttest::WriteText;
namespace fs = std::filesystem;

enum class MscRoute { JavaScript, VBScript, Bus };

// The groups of members, each a test case per route.
enum class MscGroup { Objects, Properties, Document, Surface, Layout, GlmDesign, Preprocessing, ProjectCreation };

inline const char* const kMscGroupNames[] = {"Objects", "Properties",    "Document",       "Surface",
                                      "Layout",  "GlmDesign",     "Preprocessing",  "ProjectCreation"};

// The data a member is called on.
enum class MscFixture {
    None,             // no document
    Volume,           // head.vmr, 16^3
    Run,              // the functional project run.fmr: 8 slices of 16 x 16, 8 volumes, its .trf, .tal and .prt
    RunAndVolume,     // the run on disk and anat.vmr (64^3) open
    VtcVolume,        // head.vmr with a VTC of 4^3 voxels and 20 volumes in memory and a protocol
    Ball,             // brain.vmr, a ball of 200 in 24^3
    Surface,          // the ball prepared for the boundary, its surface window open, no mesh
    SurfaceMesh,      // the same with the ball's boundary as the current mesh
    FunctionalSeries, // a DICOM series of 4 volumes x 3 slices of 16 x 16 in src/
    AnatomicalSeries, // a DICOM series of 8 slices of 16 x 16 in anat/
};

constexpr int kMscRunVolumes = 8;
constexpr int kMscVtcVolumes = 20;

// One argument: 'l' a whole number, 'f' a float, 's' a text. Texts and
// expected values may hold {dir} (the fixture's folder), {world} (the
// world's folder), {vtc} (the fixture's VTC file) and {first} (the first
// file of the fixture's series).
struct MscArg {
    char type;
    std::string value;
};

inline MscArg L(int v)
{
    return {'l', std::to_string(v)};
}
inline MscArg F(const char* v)
{
    return {'f', v};
}
inline MscArg S(std::string v)
{
    return {'s', std::move(v)};
}

// The run steps that write a new project: each member with the arguments
// before and after the new header's name and slice-file prefix.
struct MscNewRunStep {
    const char* member;
    std::vector<MscArg> before, after;
    std::vector<MscArg> Args(const std::string& fmr, const std::string& prefix) const
    {
        std::vector<MscArg> a = before;
        a.push_back(S(fmr));
        a.push_back(S(prefix));
        a.insert(a.end(), after.begin(), after.end());
        return a;
    }
};
const std::vector<MscNewRunStep>& MscNewRunSteps();

// What one row runs on and keeps between its steps.
struct MscContext {
    MscRoute route = MscRoute::JavaScript;
    AutomationWorld* world = nullptr;
    QPointer<CGyroluxDoc> doc;
    std::string dir, vtc, first, result;
    std::unique_ptr<vtctest::RunFixture> run;
    std::unique_ptr<stattest::StatTempFolder> stat;
    std::unique_ptr<dcmtest::TempDir> scratch;
    creationtest::DicomSeries series;
    std::string before;              // bytes of a file before the call
    std::vector<float> vertices;     // a mesh's x coordinates before the call
    std::vector<std::string> slices; // the run's slice files before the call
    std::int32_t tickBefore = 0, tickAfter = 0;

    COpenGLView* View() const { return doc ? SurfaceViewOf(*doc) : nullptr; }
    const SurfaceMesh* Mesh() const
    {
        COpenGLView* view = View();
        return view ? view->CurrentMesh() : nullptr;
    }
    std::string Expand(std::string text) const
    {
        const std::pair<const char*, const std::string*> keys[] = {
            {"{dir}", &dir}, {"{world}", &world->folder}, {"{vtc}", &vtc}, {"{first}", &first}};
        for (const auto& [key, value] : keys)
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value->size()))
                text.replace(at, std::string(key).size(), *value);
        return text;
    }
};

using MscStep = std::function<void(MscContext&)>;

struct MscRow {
    AutomationInterface iface = AutomationInterface::Document;
    const char* name = "";
    MscGroup group = MscGroup::Objects;
    MscFixture fixture = MscFixture::None;
    std::vector<MscArg> args;        // a property's put value; none: the property is only read
    std::string result;              // the value given ("" none, "object", a number or a text); "*" any
    HRESULT error = S_OK;            // the named error of a refusal
    std::string errorText;           // a part of its description
    std::vector<std::string> boxes;  // the beginnings of the messages shown, in order
    MscStep prepare, check;

    MscRow Gives(std::string r) const
    {
        MscRow row = *this;
        row.result = std::move(r);
        return row;
    }
    MscRow Fails(HRESULT hr, std::string text) const
    {
        MscRow row = *this;
        row.error = hr;
        row.errorText = std::move(text);
        return row;
    }
    MscRow Shows(std::string box) const
    {
        MscRow row = *this;
        row.boxes.push_back(std::move(box));
        return row;
    }
    MscRow Before(MscStep step) const
    {
        MscRow row = *this;
        row.prepare = std::move(step);
        return row;
    }
    MscRow Then(MscStep step) const
    {
        MscRow row = *this;
        row.check = std::move(step);
        return row;
    }
};


// Every row, one per member of the member table.
const std::vector<MscRow>& MscRows();
const MscRow* MscFindRow(AutomationInterface iface, const std::string& name);

// Writes and opens the row's data into the context's world.
void MscBuild(MscContext& c, MscFixture fixture);

// The row's data in the world, for calls by the route, then its preparation
// (none when prepare is empty; none either after a fatal failure).
void MscBuildRow(MscContext& c, AutomationWorld& world, MscRoute route, MscFixture fixture, const MscStep& prepare);

// What a call gave: a value ("ok") or an error with its number (script) or
// name (bus) and description, and the messages shown meanwhile.
struct MscOutcome {
    bool ok = false;
    std::string value;
    std::string number;
    std::string description;
    std::vector<std::string> boxes;
};

const AutomationMember* MscGetter(const MscRow& row);
const AutomationMember* MscMethod(const MscRow& row);

// The row's call (its put and get for a property) by a script of the
// context's route, run by the program's host.
MscOutcome MscRunScript(MscContext& c, const MscRow& row);
// The row's call by a bus client of this process's server.
MscOutcome MscRunBus(MscContext& c, const MscRow& row, scripttest::PrivateBusServer& served, QDBusConnection& client);
// After a call by the client: the program answers the next call (the count of
// the open documents) at once, and the row's time-course windows go.
void MscExpectTheNextCallAnswered(MscContext& c, QDBusConnection& client);

// An argument as the bus passes it, and a bus value as text.
QVariant MscBusArg(const MscContext& c, const MscArg& a);
std::string MscBusText(const QVariant& v);

// The fixture of the member-call tables: the registrations every member
// needs and the settings at their defaults before each case; the current
// folder (which opening a document changes) and the settings put back after it.
template <class Param>
class MemberCallFixture : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        m_cwd = fs::current_path();
        ResetSettingsToDefaults();
        CComputingDlg::SetShowWindow(false);
        RegisterPreprocessing();
        RegisterVtcCreation();
        RegisterVolume();
        RegisterRegionTimeCourses();
        RegisterProtocolFiles();
        gy::RegisterMultiStudyGLMTask();
    }
    void TearDown() override
    {
        fs::current_path(m_cwd);
        ResetSettingsToDefaults();
    }

    fs::path m_cwd;
};

} // namespace msc
