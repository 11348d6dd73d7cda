// The IDocument members called from JScript: every property with its put
// rules, the members not yet available, Save, SaveAs and Close, the cursor and
// voxel members, and the surface window driven by a script, whose saved mesh
// must equal the one the same operations make when called directly.
#include "MemberCallTable.h"
#include "ScriptingFixture.h"

#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "scripting/automation/AutomationResult.h"
#include "scripting/automation/DocumentMembers.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "app/core/DocumentLayoutValues.h"
#include "surface/meshes/MeshTransformationDlgs.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "volume/VolumeRegistration.h"
#include "volume/segmentation/SegmentationDocument.h"
#include "volume/v16/V16DocumentTools.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::RunDocumentJs;
using scripttest::WriteBallVolume;
using scripttest::ReadText;
using scripttest::WriteText;

// The number a script's error carries for a code.
std::string DmtErrorNumber(HRESULT hr)
{
    return std::to_string(hr);
}

} // namespace

TEST(DocumentMembersTest, PropertiesReadAndWriteTheDocumentWithTheirPutRules)
{
    AutomationWorld world;
    CGyroluxDoc* vmr = world.Open(world.Volume("head.vmr", 8));
    ASSERT_NE(vmr, nullptr);
    vmr->m_fTR = 2500.7f;
    vmr->m_fInterSliceTime = -80.9f;
    vmr->m_nVTCVolumes = 0;
    const std::string text = RunDocumentJs(world, R"(
doc.MapThreshold = 2.5; doc.MapClusterSize = 12;
doc.PixelSizeOfInplaneX = 1.5; doc.PixelSizeOfInplaneY = 2;
doc.GapThickness = 1.0; doc.SliceThickness = 3.0;
out.WriteLine(doc.TR + " " + doc.InterSliceTime);                       // cut towards zero
doc.TR = 2000; doc.TimeResolutionVerified = 1; doc.VoxelResolutionVerified = 1;
doc.StimulationProtocolExperimentName = "faces";
doc.StimulationProtocolBackgroundColorR = 1; doc.StimulationProtocolBackgroundColorG = 2;
doc.StimulationProtocolBackgroundColorB = 3; doc.StimulationProtocolTextColorG = 4;
doc.StimulationProtocolTimeCourseColorB = 5; doc.StimulationProtocolTimeCourseThickness = 6;
doc.PositiveStatisticalValues = 0; doc.NegativeStatisticalValues = 0;
out.WriteLine(number(function () { doc.StimulationProtocolResolution = 5; }) + " " +  // neither unit: refused
              doc.StimulationProtocolResolution);
doc.StimulationProtocolResolution = 2;
out.WriteLine(doc.StimulationProtocolResolution);
doc.NrOfSlices = 99; doc.MatrixSizeX = 1; doc.MatrixSizeY = 1;          // read-only: nothing changes
doc.NrOfVolumes = 3; doc.NrOfSkippedVolumes = 3; doc.NrOfStimulationProtocolConditions = 4;
out.WriteLine([doc.MatrixSizeX, doc.MatrixSizeY, doc.NrOfSlices, doc.NrOfVolumes, doc.NrOfSkippedVolumes,
               doc.NrOfStimulationProtocolConditions].join(" "));
out.WriteLine(doc.SliceThickness + " " + doc.GapThickness + " " + doc.MapThreshold + " " + doc.mapclustersize);
out.WriteLine(doc.PathName.slice(-8));
out.WriteLine([number(function () { return doc.TwoSetContributionMaps; }),
               number(function () { doc.ZTransformationOfStudies = 1; }),
               number(function () { return doc.FileNameOfPreprocessdFMR; }),
               number(function () { doc.ConvertFuncToAMR("x.amr"); }),
               number(function () { doc.TR = "soon"; })].join(" "));
)");
    // A volume has no functional slices to convert: the call fails before
    // anything is done (its reason names the kind it works on).
    EXPECT_EQ(text, "2500 -80\n" + DmtErrorNumber(E_INVALIDARG) + " 1\n2\n8 8 8 0 -1 0\n3 1 2.5 12\nhead.vmr\nnone none none " + DmtErrorNumber(E_FAIL) + " " +
                        DmtErrorNumber(DISP_E_TYPEMISMATCH) + "\n");
    EXPECT_FLOAT_EQ(vmr->m_fSliceDistance, 4.0f);
    EXPECT_FLOAT_EQ(vmr->m_fTR, 2000.0f);
    EXPECT_FLOAT_EQ(vmr->m_fInplaneResolutionX, 1.5f);
    EXPECT_FLOAT_EQ(vmr->m_fInplaneResolutionY, 2.0f);
    EXPECT_EQ(vmr->m_bTimeResolutionVerified, 1);
    EXPECT_EQ(vmr->m_bVoxelResolutionVerified, 1);
    EXPECT_EQ(vmr->m_strExperimentName, "faces");
    EXPECT_EQ(vmr->m_anBackgroundColor[0] * 100 + vmr->m_anBackgroundColor[1] * 10 + vmr->m_anBackgroundColor[2], 123);
    EXPECT_EQ(vmr->m_anTextColor[1], 4);
    EXPECT_EQ(vmr->m_anTimeCourseColor[2], 5);
    EXPECT_EQ(vmr->m_nTimeCourseThick, 6);
    EXPECT_EQ(vmr->m_bShowPositive + vmr->m_bShowNegative, 0);
    EXPECT_EQ(vmr->m_nDimZ, 8);
    EXPECT_EQ(vmr->m_nConditions, 0);
}

TEST(DocumentMembersTest, ProtocolResolutionConvertsAProtocolWithConditions)
{
    AutomationWorld world;
    CGyroluxDoc* vmr = world.Open(world.Volume("head.vmr", 8));
    ASSERT_NE(vmr, nullptr);
    vmr->m_fTR = 2000.0f;
    const int c = vmr->AddProtocolCondition("faces");
    vmr->AddProtocolInterval(c, 3, 5);
    const std::string text = RunDocumentJs(world, R"(
doc.StimulationProtocolResolution = 2;
out.WriteLine(doc.StimulationProtocolResolution + " " + doc.NrOfStimulationProtocolConditions);
)");
    EXPECT_EQ(text, "2 1\n");
    // Volumes 3 .. 5 at 2000 ms: 4000 .. 10000 ms.
    EXPECT_EQ(vmr->m_aConditions[0].anStart[0], 4000);
    EXPECT_EQ(vmr->m_aConditions[0].anEnd[0], 10000);
}

TEST(DocumentMembersTest, CursorVoxelSaveAndClose)
{
    AutomationWorld world;
    CGyroluxDoc* vmr = world.Open(world.Volume("head.vmr", 8));
    ASSERT_NE(vmr, nullptr);
    const std::string copy = world.folder + "copy.vmr";
    const std::string original = ReadText(world.folder + "head.vmr");
    const std::string text = RunDocumentJs(world, R"(
doc.SetCrossPosition(2, 5, 7);
out.WriteLine(doc.GetVoxelIntensity(2, 5, 7));
doc.SetCrossPosition(-4, 99, 3);
out.WriteLine(number(function () { doc.GetVoxelIntensity(8, 0, 0); }) + " " +
              number(function () { doc.GetVoxelIntensity(0, -1, 0); }));
doc.SaveAs(")" + copy + R"(");
out.WriteLine(doc.PathName.slice(-8));
out.WriteLine(number(function () { doc.SaveAs(""); }));
doc.Save();
doc.Close();
out.WriteLine(number(function () { return doc.TR; }) + " " + number(function () { doc.Save(); }));
out.WriteLine(app.Documents.Count);
)");
    // Voxel (slice 2, column 5, row 7) of (x + y + z) mod 200 is 14.
    EXPECT_EQ(text, "14\n" + DmtErrorNumber(E_INVALIDARG) + " " + DmtErrorNumber(E_INVALIDARG) + "\ncopy.vmr\n" +
                        DmtErrorNumber(E_INVALIDARG) + "\n" + DmtErrorNumber(E_UNEXPECTED) + " " + DmtErrorNumber(E_UNEXPECTED) +
                        "\n0\n");
    EXPECT_EQ(world.manager->GetOpenDocumentCount(), 0);
    // The copy is the volume; the file it came from is untouched.
    EXPECT_EQ(ReadText(copy).size(), original.size());
    EXPECT_EQ(ReadText(world.folder + "head.vmr"), original);
}

// A failed member's error text starts with the member's name once, then the
// reason: "GetVoxelIntensity: GetVoxelIntensity: ..." reads as a fault.
TEST(DocumentMembersTest, FailedMemberNamesItselfOnceBeforeTheReason)
{
    AutomationWorld world;
    ASSERT_NE(world.Open(world.Volume("head.vmr", 8)), nullptr);
    const std::string missing = world.folder + "no/such/folder/copy.vmr";
    struct Case {
        const char* call;
        std::string message; // the start of the error's text
    };
    const Case cases[] = {
        {"doc.GetVoxelIntensity(8, 0, 0)",
         "GetVoxelIntensity: (8, 0, 0) lies outside the volume: x is 8; it must be from 0 to 7 (the volume's slices)."},
        {"doc.GetVoxelIntensity(0, -1, 2)",
         "GetVoxelIntensity: (0, -1, 2) lies outside the volume: y is -1; it must be from 0 to 7 (the volume's "
         "columns)."},
        {"doc.SaveAs('')", "SaveAs: the file name is empty."},
    };
    std::string body;
    for (const Case& c : cases)
        body += "try { " + std::string(c.call) + "; out.WriteLine('none'); } catch (e) { out.WriteLine(e.message); }\n";
    body += "try { doc.SaveAs('" + missing + "'); out.WriteLine('none'); } catch (e) { out.WriteLine(e.message); }\n";
    const std::string text = RunDocumentJs(world, body, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << text;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i], cases[i].message) << cases[i].call;
    const std::string saveAs = "SaveAs: the document could not be saved as \"" + missing + "\".";
    EXPECT_EQ(lines.back().substr(0, saveAs.size()), saveAs) << lines.back();
}

// The user's guide's first examples (JavaScript, then VBScript) open a
// volume of the current folder: run as they stand, each opens that file under
// its plain path, not one with a doubled separator.
TEST(DocumentMembersTest, TheUsersGuideOpeningExamplesOpenTheNamedFile)
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/Scripts.htm");
    ASSERT_TRUE(in.good());
    std::stringstream page;
    page << in.rdbuf();
    std::string html = page.str();
    const std::size_t begin = html.find("<pre><code>");
    const std::size_t end = html.find("</code></pre>", begin);
    ASSERT_NE(end, std::string::npos);
    std::string example = html.substr(begin + 11, end - begin - 11);
    for (std::size_t at; (at = example.find("&amp;")) != std::string::npos;)
        example.replace(at, 5, "&");
    const std::size_t split = example.find("\n\n");
    ASSERT_NE(split, std::string::npos) << example;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"guide.js", example.substr(0, split) +
                         "\nvar fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                         "var out = fso.CreateTextFile('out.txt', true);\nout.WriteLine(doc.PathName);\nout.Close();\n"},
        {"guide.vbs", example.substr(split + 2) +
                          "\nSet fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                          "Set out = fso.CreateTextFile(\"out.txt\", True)\nout.WriteLine doc.PathName\nout.Close\n"},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    for (const Case& c : cases) {
        AutomationWorld world;
        world.Volume("anatomy.vmr");
        std::filesystem::current_path(world.folder);
        const std::string text = scripttest::RunScriptText(world, c.name, c.text);
        std::filesystem::current_path(before);
        EXPECT_EQ(text, world.folder + "anatomy.vmr\n") << c.name << "\n" << c.text;
    }
}

// A voxel outside the volume is refused with the range by the members that
// write or show it, as GetVoxelIntensity refuses it, and nothing is written:
// on a 6-slice volume SetVoxelIntensity(1000, 5, 5, 201) wrote the voxel of
// slice 5 and answered success.
TEST(DocumentMembersTest, VoxelsOutsideTheVolumeAreRefusedWithTheRange)
{
    AutomationWorld world;
    CGyroluxDoc* vmr = world.Open(world.Volume("head.vmr", 6));
    ASSERT_NE(vmr, nullptr);
    const std::vector<unsigned char> before(vmr->m_pVMRData, vmr->m_pVMRData + 6 * 6 * 6);
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"doc.SetVoxelIntensity(1000, 5, 5, 201)",
         "SetVoxelIntensity: (1000, 5, 5) lies outside the volume: x is 1000; it must be from 0 to 5 (the volume's "
         "slices)."},
        {"doc.GetVoxelIntensity(1000, 5, 5)",
         "GetVoxelIntensity: (1000, 5, 5) lies outside the volume: x is 1000; it must be from 0 to 5 (the volume's "
         "slices)."},
        {"doc.SetVoxelIntensity(5, -1, 5, 201)",
         "SetVoxelIntensity: (5, -1, 5) lies outside the volume: y is -1; it must be from 0 to 5 (the volume's "
         "columns)."},
        {"doc.SetVoxelIntensity(5, 5, 6, 201)",
         "SetVoxelIntensity: (5, 5, 6) lies outside the volume: z is 6; it must be from 0 to 5 (the volume's rows)."},
        {"doc.SetVoxelIntensity(5, 5, 5, 201); out.WriteLine(doc.GetVoxelIntensity(5, 5, 5))", nullptr},
    };
    std::string body, expected;
    for (const Case& c : cases) {
        body += "try { " + std::string(c.call) + "; } catch (e) { out.WriteLine(e.number + ' ' + e.message); }\n";
        expected += c.message ? std::to_string(E_INVALIDARG) + " " + c.message + "\n" : "201\n";
    }
    EXPECT_EQ(RunDocumentJs(world, body), expected);
    // Only the voxel inside was written.
    std::vector<unsigned char> after(vmr->m_pVMRData, vmr->m_pVMRData + 6 * 6 * 6);
    EXPECT_EQ(after[(5 * 6 + 5) * 6 + 5], 201);
    after[(5 * 6 + 5) * 6 + 5] = before[(5 * 6 + 5) * 6 + 5];
    EXPECT_EQ(after, before);
}

// Every member of the surface window called on a volume whose surface window
// is not open fails with that reason and writes nothing, except the three
// that have nothing to do there (nothing to repaint, to take off or to end);
// with the window open but no mesh in it, the members of the current mesh
// fail with that reason. SaveMesh answered success and wrote nothing, and
// MorphMesh and the slicing members did the same without a mesh.
TEST(DocumentMembersTest, SurfaceMembersWithoutTheirWindowOrMeshFailWithTheReason)
{
    struct Case {
        const char* member;
        const char* call;   // {dir}: the world's folder
        bool needsMesh;     // works on the current mesh
        bool nothingToDo;   // succeeds without the window, doing nothing
    };
    const Case cases[] = {
        {"LoadMesh", "doc.LoadMesh('{dir}none.srf')", false, false},
        {"AddMesh", "doc.AddMesh('{dir}none.srf')", false, false},
        {"SaveMesh", "doc.SaveMesh('{dir}saved.srf')", true, false},
        {"LoadViewingSettings", "doc.LoadViewingSettings('{dir}none.vwp')", false, false},
        {"RefreshSurfaceWindow", "doc.RefreshSurfaceWindow()", false, true},
        {"SetViewpointPosition", "doc.SetViewpointPosition(1, 2, 300)", false, false},
        {"SetViewpointAngles", "doc.SetViewpointAngles(10, 20, 30)", false, false},
        {"SliceMeshAxial", "doc.SliceMeshAxial(2)", true, false},
        {"SliceMeshCoronal", "doc.SliceMeshCoronal(2)", true, false},
        {"SliceMeshSagittal", "doc.SliceMeshSagittal(2)", true, false},
        {"MeshSlicesOff", "doc.MeshSlicesOff()", false, true},
        {"CreateSphereMesh", "doc.CreateSphereMesh()", false, false},
        {"ReconstructBoundary", "doc.ReconstructBoundary()", false, false},
        {"MorphMesh", "doc.MorphMesh(5, 5, 0.2, 0.3, 90, 1)", true, false},
        {"InflateMesh", "doc.InflateMesh(5, 5, 0.5, '{dir}reference.srf')", true, false},
        {"BeginRecordingSurfaceWindowMovie", "doc.BeginRecordingSurfaceWindowMovie('{dir}movie.avi')", false, false},
        {"EndRecordingSurfaceWindowMovie", "doc.EndRecordingSurfaceWindowMovie()", false, true},
    };
    // Every member whose sound call needs the surface window is a case.
    std::set<std::string> named;
    for (const Case& c : cases)
        named.insert(c.member);
    for (const msc::MscRow& row : msc::MscRows()) {
        if (row.fixture == msc::MscFixture::Surface || row.fixture == msc::MscFixture::SurfaceMesh) {
            EXPECT_TRUE(named.count(row.name)) << row.name << " has no case";
        }
    }

    auto run = [&cases](AutomationWorld& world, bool windowOpen, std::size_t boxes) {
        std::string body, expected;
        for (const Case& c : cases) {
            if (windowOpen && !c.needsMesh)
                continue;
            std::string call = c.call;
            if (const std::size_t at = call.find("{dir}"); at != std::string::npos)
                call.replace(at, 5, world.folder);
            body += "try { " + call + "; out.WriteLine('none'); } catch (e) { out.WriteLine(e.message); }\n";
            // The movie's own message box, which says that it needs the window, ends its error.
            const bool movie = std::string(c.member) == "BeginRecordingSurfaceWindowMovie";
            expected += c.nothingToDo ? std::string("none\n")
                                      : std::string(c.member) + ": " +
                                            (windowOpen ? "the surface window holds no mesh; load, create or "
                                                          "reconstruct one first."
                                                        : kNoSurfaceWindowReason) +
                                            (movie ? " ERROR: Need surface module window to execute this method!" : "") +
                                            "\n";
        }
        EXPECT_EQ(RunDocumentJs(world, body, boxes), expected);
        EXPECT_FALSE(std::filesystem::exists(world.folder + "saved.srf"));
        EXPECT_FALSE(std::filesystem::exists(world.folder + "movie.avi"));
    };
    {
        AutomationWorld world;
        world.AddSurfaceWindows();
        ASSERT_NE(world.Open(world.Volume("head.vmr", 8)), nullptr);
        run(world, false, 1);
    }
    AutomationWorld world;
    // Without a window system the surface window has no GL context when shown.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        world.window->hide();
    world.AddSurfaceWindows();
    WriteBallVolume(world.folder + "brain.vmr", 24, 6.0f);
    CGyroluxDoc* doc = world.Open(world.folder + "brain.vmr");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(PrepareSegmentationBoundary(*doc, 100, 240, 3000000));
    ASSERT_TRUE(DocSwitchToSurfaceModule(*doc));
    ASSERT_NE(SurfaceViewOf(*doc), nullptr);
    ASSERT_EQ(SurfaceViewOf(*doc)->CurrentMesh(), nullptr);
    run(world, true, 0);
}

TEST(DocumentMembersTest, CursorIsClampedToTheVolume)
{
    AutomationWorld world;
    CGyroluxDoc* vmr = world.Open(world.Volume("head.vmr", 8));
    ASSERT_NE(vmr, nullptr);
    RunDocumentJs(world, "doc.SetCrossPosition(-4, 99, 3);");
    EXPECT_FLOAT_EQ(vmr->m_fCursorX, 7.0f);
    EXPECT_FLOAT_EQ(vmr->m_fCursorY, 3.0f);
    EXPECT_FLOAT_EQ(vmr->m_fCursorZ, 0.0f);
}

TEST(DocumentMembersTest, EveryMemberOfTheTableIsInTheScriptObject)
{
    AutomationWorld world;
    ASSERT_NE(world.Open(world.Volume("head.vmr", 8)), nullptr);
    std::string expected, body = "var kinds = [];\n";
    for (const AutomationMember& m : AutomationMembers(AutomationInterface::Document)) {
        if (m.kind == MemberKind::PropertyPut)
            continue;
        body += "kinds.push(" + std::string(m.kind == MemberKind::Method ? "typeof doc." + m.name : "'" + m.name + "' in doc ? 'property' : 'none'") + ");\n";
        expected += m.kind == MemberKind::Method ? "function," : "property,";
    }
    body += "out.WriteLine(kinds.join(',') + ',');\n";
    EXPECT_EQ(RunDocumentJs(world, body), expected + "\n");
}

TEST(DocumentMembersTest, ScriptedSurfacePipelineSavesTheMeshOfTheDirectCalls)
{
    AutomationWorld world;
    // Without a window system the surface window has no GL context: shown, it
    // would be flushed through it whenever the morphing processes events.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        world.window->hide();
    world.AddSurfaceWindows();
    const std::string volume = world.folder + "ball.vmr";
    WriteBallVolume(volume, 32, 9.0f);
    const std::string scripted = world.folder + "scripted.srf";
    const std::string direct = world.folder + "direct.srf";

    // Without a surface window the surface members fail and do nothing;
    // those with nothing to do there succeed.
    CGyroluxDoc* first = world.Open(volume);
    ASSERT_NE(first, nullptr);
    const std::string failed = DmtErrorNumber(E_FAIL);
    EXPECT_EQ(RunDocumentJs(world, R"(
out.WriteLine([number(function () { doc.ReconstructBoundary(); }),
               number(function () { doc.MorphMesh(20, 10, 0.2, 0.3, 90, 1); }),
               number(function () { doc.SaveMesh("none.srf"); }), number(function () { doc.SliceMeshAxial(3); }),
               number(function () { doc.MeshSlicesOff(); }), number(function () { doc.SetViewpointAngles(1, 2, 3); }),
               number(function () { doc.RefreshSurfaceWindow(); })].join(" "));
)"),
              failed + " " + failed + " " + failed + " " + failed + " none " + failed + " none\n");
    EXPECT_EQ(SurfaceViewOf(*first), nullptr);
    EXPECT_FALSE(std::filesystem::exists(world.folder + "none.srf"));

    EXPECT_EQ(RunDocumentJs(world, R"(
doc.PrepareBoundaryReconstruction();
doc.SwitchToSurfaceModule();
doc.SwitchToSurfaceModule();
doc.ReconstructBoundary();
doc.MorphMesh(20, 10, 0.2, 0.3, 90, 1);
doc.SaveMesh(")" + scripted + R"(");
doc.SliceMeshSagittal(12); doc.SliceMeshCoronal(14);
doc.SetViewpointPosition(0, 0, 30);
doc.SetViewpointAngles(10, 20, 30);
out.WriteLine(number(function () { doc.LoadMesh(")" + world.folder + R"(missing.srf"); }));
)",
                            1),
              DmtErrorNumber(E_FAIL) + "\n");
    COpenGLView* view = SurfaceViewOf(*first);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(world.area->subWindowList().size(), 2); // the 2D view and one surface window
    ASSERT_NE(view->CurrentMesh(), nullptr);
    const SurfaceMesh& mesh = *view->CurrentMesh();
    EXPECT_EQ(mesh.SlicingOn + mesh.SagittalOn + mesh.CoronalOn, 3);
    EXPECT_EQ(mesh.SagittalPosition * 100 + mesh.CoronalPosition, 1214);
    EXPECT_EQ(mesh.TransversalOn, 0);
    EXPECT_FLOAT_EQ(view->m_afTranslation[2], 30.0f);
    EXPECT_FLOAT_EQ(view->m_afRotation[1], 20.0f);

    // The same operations called directly on a second document of the volume.
    const std::string volume2 = world.folder + "ball2.vmr";
    WriteBallVolume(volume2, 32, 9.0f);
    CGyroluxDoc* second = world.Open(volume2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    {
        MessageRecorder rec;
        ASSERT_TRUE(PrepareSegmentationBoundary(*second, 100, 240, 3000000));
        ASSERT_TRUE(DocSwitchToSurfaceModule(*second));
        ASSERT_TRUE(DocReconstructBoundary(*second, 400000));
        ASSERT_TRUE(DocMorphMesh(*second, 20, 10, 0.2f, 0.3f, 90, 1));
        ASSERT_TRUE(DocSaveMesh(*second, direct));
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    }
    const std::string a = ReadText(scripted), b = ReadText(direct);
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);

    // The same pipeline from VBScript on a third copy of the volume.
    const std::string volume3 = world.folder + "ball3.vmr";
    const std::string vbsMesh = world.folder + "vbs.srf";
    WriteBallVolume(volume3, 32, 9.0f);
    WriteText(world.folder + "pipeline.vbs", "Option Explicit\n"
                                             "Dim app, doc\n"
                                             "Set app = CreateObject(\"Gyrolux.1\")\n"
                                             "Set doc = app.OpenDocument(\"" + volume3 + "\")\n"
                                             "doc.PrepareBoundaryReconstruction\n"
                                             "doc.SwitchToSurfaceModule\n"
                                             "doc.ReconstructBoundary\n"
                                             "doc.MorphMesh 20, 10, 0.2, 0.3, 90, 1\n"
                                             "doc.SaveMesh \"" + vbsMesh + "\"\n");
    {
        MessageRecorder rec;
        RunScriptLaunchedByProgram(world.folder + "pipeline.vbs");
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    }
    EXPECT_EQ(ReadText(vbsMesh), b);

    RunDocumentJs(world, "app.Documents.Item(2).MeshSlicesOff();");
    // Only the second document's mesh lost its slicing.
    EXPECT_EQ(view->CurrentMesh()->SlicingOn, 1);
    COpenGLView* secondView = SurfaceViewOf(*second);
    ASSERT_NE(secondView, nullptr);
    EXPECT_EQ(secondView->CurrentMesh()->SlicingOn, 0);
}

// Why: a morphing or an inflation that the user ended with Escape answered
// success to the script or bus client, which went on (saved the mesh, made
// the next step) with a mesh that had not been morphed to its end. Now the
// call fails with the reason; a run that is not interrupted succeeds.
TEST(DocumentMembersTest, AMorphOrInflationEndedByEscapeFailsTheCallWithTheReason)
{
    AutomationWorld world;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        world.window->hide();
    world.AddSurfaceWindows();
    const std::string volume = world.folder + "ball.vmr";
    WriteBallVolume(volume, 32, 9.0f);
    CGyroluxDoc* doc = world.Open(volume);
    ASSERT_NE(doc, nullptr);
    const std::string reference = world.folder + "reference.srf";
    EXPECT_EQ(RunDocumentJs(world, "doc.PrepareBoundaryReconstruction(); doc.SwitchToSurfaceModule(); "
                                   "doc.ReconstructBoundary(); doc.SaveMesh('" + reference + "'); out.WriteLine('ok');"),
              "ok\n");
    COpenGLView* view = SurfaceViewOf(*doc);
    ASSERT_NE(view, nullptr);
    // The user presses Escape when the run shows its third iteration.
    bool escape = false;
    const StatusTextHandler previous = SetStatusTextHandler([&](const std::string& text) {
        if (escape && text.rfind("Iteration: 3 /", 0) == 0) {
            escape = false;
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    const auto call = [&](const std::string& js) {
        return RunDocumentJs(world, "try { " + js + "; out.WriteLine('done'); } catch (e) { out.WriteLine(e.message); }");
    };
    struct Case {
        const char* call;
        const char* what;
    } cases[] = {
        {"doc.MorphMesh(20, 1, 0.2, 0.3, 90, 1)", "MorphMesh: the morphing"},
        {"doc.InflateMesh(20, 1, 0.5, '{ref}')", "InflateMesh: the inflation"},
    };
    for (const Case& c : cases) {
        std::string js = c.call;
        if (const std::size_t at = js.find("{ref}"); at != std::string::npos)
            js.replace(at, 5, reference);
        SCOPED_TRACE(js);
        escape = true;
        const std::string ended = call(js);
        EXPECT_EQ(ended.rfind(std::string(c.what) + " was ended by Escape after 3 iteration(s)", 0), 0u) << ended;
        EXPECT_NE(ended.find("the mesh keeps the shape it had then."), std::string::npos) << ended;
        EXPECT_EQ(call(js), "done\n");  // not interrupted: the call succeeds
    }
    SetStatusTextHandler(previous);
}

TEST(DocumentMembersTest, BridgeRemovalRenamesTheDocumentOnlyWhenItSucceeds)
{
    AutomationWorld world;
    RegisterVolume(); // the bridge-removal task
    const std::string volume = world.folder + "brain.vmr";
    const std::string source = world.folder + "source.vmr";
    WriteBallVolume(volume, 24, 6.0f);
    WriteBallVolume(source, 24, 6.0f);
    CGyroluxDoc* doc = world.Open(volume);
    ASSERT_NE(doc, nullptr);

    // A source that cannot be read: the task fails, nothing is renamed or written.
    EXPECT_EQ(RunDocumentJs(world, "out.WriteLine(number(function () { doc.RemoveBridgesEx('" + world.folder +
                                       "nothing.vmr', 100, 200, 150); }));",
                            1),
              DmtErrorNumber(E_FAIL) + "\n");
    EXPECT_EQ(doc->m_strFMRPath, volume);
    EXPECT_FALSE(std::filesystem::exists(world.folder + "brain_BL2.vmr"));

    EXPECT_EQ(RunDocumentJs(world, "doc.RemoveBridgesEx('" + source + "', 100, 200, 150); out.WriteLine('done');"),
              "done\n");
    EXPECT_EQ(doc->m_strFMRPath, world.folder + "brain_BL2.vmr");
    EXPECT_EQ(doc->m_strFileName, "brain_BL2.vmr");
    EXPECT_TRUE(std::filesystem::exists(world.folder + "brain_BL2.vmr"));
}

namespace {

// One edit by a script (a property put or a method) or by a routine, and
// whether it changes what a save of the document writes.
struct DmtEditRow {
    const char* what;
    msc::MscFixture fixture;
    const char* member;                // "" when `routine` is the edit
    std::vector<msc::MscArg> args;     // a property's put value or the method's arguments
    bool marked;                       // the document is left modified
    msc::MscStep prepare = nullptr;
    std::function<void(msc::MscContext&)> routine = nullptr;
    bool refused = false;              // the call fails
};

class DocumentMembersMarking : public msc::MemberCallFixture<int> {};

// A protocol the run does not link yet, and a slice stack made of its run.
void DmtUnlinkedProtocolAndStack(msc::MscContext& c)
{
    c.doc->m_strProtocolFile.clear();
    AMRRescaleOptions options;
    options.newWidth = options.newHeight = 16;
    ASSERT_TRUE(c.doc->ConvertFuncToAMR(c.dir + "func.amr", options));
    c.doc->m_strLoadAMRFile.clear();
    c.doc->m_bShowAMRFile = 0;
    c.doc->m_nZoomLevel = 1;
    c.doc->m_bTimeResolutionVerified = 0;
    c.doc->m_bVoxelResolutionVerified = 0;
}

// A 16-bit volume of the volume's size, of one value.
void DmtV16(msc::MscContext& c)
{
    const std::size_t n = static_cast<std::size_t>(c.doc->m_nDimX) * c.doc->m_nDimY * c.doc->m_nDimZ;
    c.doc->m_pV16Data = GyAlloc<std::uint16_t>(n);
    ASSERT_NE(c.doc->m_pV16Data, nullptr);
    std::fill(c.doc->m_pV16Data, c.doc->m_pV16Data + n, std::uint16_t(700));
    ComputeV16Statistics(*c.doc);
}

// The layout dialog's values with one more column than the document has.
void DmtOneColumnMore(msc::MscContext& c)
{
    DocumentLayoutValues v;
    v.nColumns = c.doc->m_nLayoutColumns + 1;
    v.nRows = c.doc->m_nLayoutRows;
    v.nZoom = c.doc->m_nZoomLevel;
    c.doc->SetLayout(v);
}

// The voxel (slice 1, column 2, row 3) of the volume, which SetVoxelIntensity(1, 2, 3, v) writes.
unsigned char& DmtVoxel(msc::MscContext& c)
{
    return c.doc->m_pVMRData[(1 * c.doc->m_nDimY + 3) * c.doc->m_nDimX + 2];
}

std::vector<DmtEditRow> DmtEditRows()
{
    using X = msc::MscFixture;
    using msc::F;
    using msc::L;
    using msc::S;
    const msc::MscStep run = DmtUnlinkedProtocolAndStack;
    return {
        // The header of a functional project.
        {"TR", X::Run, "TR", {L(2000)}, true, run},
        {"InterSliceTime", X::Run, "InterSliceTime", {L(100)}, true, run},
        {"PixelSizeOfInplaneX", X::Run, "PixelSizeOfInplaneX", {F("2.5")}, true, run},
        {"PixelSizeOfInplaneY", X::Run, "PixelSizeOfInplaneY", {F("2.5")}, true, run},
        {"SliceThickness", X::Run, "SliceThickness", {F("3.5")}, true, run},
        {"GapThickness", X::Run, "GapThickness", {F("0.5")}, true, run},
        {"TimeResolutionVerified", X::Run, "TimeResolutionVerified", {L(1)}, true, run},
        {"VoxelResolutionVerified", X::Run, "VoxelResolutionVerified", {L(1)}, true, run},
        {"SetLayoutRowsCols", X::Run, "SetLayoutRowsCols", {L(2), L(3)}, true, run},
        {"SetZoomLevel", X::Run, "SetZoomLevel", {L(3)}, true, run},
        {"LinkStimulationProtocol", X::Run, "LinkStimulationProtocol", {S("{dir}task.prt")}, true, run},
        {"SaveStimulationProtocol under a new name", X::Run, "SaveStimulationProtocol", {S("{dir}saved.prt")}, true,
         run},
        {"LinkAMRFile", X::Run, "LinkAMRFile", {S("{dir}func.amr")}, true, run},
        // The voxels of an anatomical volume.
        {"SetVoxelIntensity", X::Volume, "SetVoxelIntensity", {L(1), L(2), L(3), L(77)}, true,
         [](msc::MscContext& c) { DmtVoxel(c) = 5; }},
        {"the flip to sagittal order", X::Volume, "", {}, true, nullptr,
         [](msc::MscContext& c) { c.doc->ConvertVMRToSAG(); }},
        {"the 16-bit volume converted into the volume", X::Volume, "", {}, true, DmtV16,
         [](msc::MscContext& c) { EXPECT_TRUE(ConvertV16ToVMR(*c.doc, gy::V16ToolsValues{})); }},
        {"the 16-bit volume inverted, and converted", X::Volume, "", {}, true, DmtV16,
         [](msc::MscContext& c) { EXPECT_TRUE(InvertV16(*c.doc, gy::V16ToolsValues{})); }},
        {"the mesh marked into the volume", X::SurfaceMesh, "", {}, true, nullptr,
         [](msc::MscContext& c) { EXPECT_GT(BurnMeshIntoVolume(*c.View()), 0); }},
        // The layout and zoom of a functional project, which its header holds,
        // changed by the commands of the menu, keys and mouse.
        {"zoom in on a run", X::Run, "", {}, true, run, [](msc::MscContext& c) { c.doc->OnZoomIn(); }},
        {"one row more on a run", X::Run, "", {}, true, run, [](msc::MscContext& c) { c.doc->OnIncreaseRows(); }},
        {"the layout dialog's columns on a run", X::Run, "", {}, true, run, DmtOneColumnMore},
        // What leaves the saved data as it was.
        {"TR set to the TR it has", X::Run, "TR", {L(2500)}, false, run},
        {"TR of a volume, whose file holds none", X::Volume, "TR", {L(2000)}, false},
        {"SetVoxelIntensity with the value the voxel has", X::Volume, "SetVoxelIntensity", {L(1), L(2), L(3), L(77)},
         false, [](msc::MscContext& c) { DmtVoxel(c) = 77; }},
        {"GetVoxelIntensity", X::Volume, "GetVoxelIntensity", {L(1), L(2), L(3)}, false},
        {"MapThreshold", X::Run, "MapThreshold", {F("3.5")}, false, run},
        {"SetZoomLevel of a volume, whose file holds none", X::Volume, "SetZoomLevel", {L(3)}, false},
        {"zoom in on a volume", X::Volume, "", {}, false, nullptr, [](msc::MscContext& c) { c.doc->OnZoomIn(); }},
        {"the layout dialog's columns on a volume", X::Volume, "", {}, false, nullptr, DmtOneColumnMore},
        {"zoom out on a run at zoom 1", X::Run, "", {}, false, run, [](msc::MscContext& c) { c.doc->OnZoomOut(); }},
        {"SaveStimulationProtocol refused over a slice file", X::Run, "SaveStimulationProtocol", {S("{dir}run2.stc")},
         false, run, nullptr, true},
    };
}

}  // namespace

// A change that a save of the document would write leaves the document
// modified, so that Exit and closing its window ask to save it; TR put by a
// script and SetVoxelIntensity were lost without a question. A put of the
// value the document has, a value its file does not hold, a read and a
// refused call leave it unmodified.
TEST_F(DocumentMembersMarking, EditsThatASaveWritesMarkTheDocumentModified)
{
    for (const DmtEditRow& row : DmtEditRows()) {
        SCOPED_TRACE(row.what);
        AutomationWorld world;
        world.AddSurfaceWindows();
        msc::MscContext c;
        msc::MscBuildRow(c, world, msc::MscRoute::JavaScript, row.fixture, row.prepare);
        if (HasFatalFailure())
            return;
        const std::string protocol = c.doc->m_strProtocolFile;
        c.doc->SetModifiedFlag(false);
        if (row.routine) {
            row.routine(c);
        } else {
            msc::MscRow call;
            call.name = row.member;
            call.args = row.args;
            const msc::MscOutcome o = msc::MscRunScript(c, call);
            EXPECT_EQ(o.ok, !row.refused) << o.description;
        }
        std::filesystem::current_path(m_cwd);
        EXPECT_EQ(c.doc->IsModified(), row.marked);
        if (!row.marked && c.doc->IsFMR()) {
            EXPECT_EQ(c.doc->m_strProtocolFile, protocol) << "a refused save changed the protocol link";
        }
        // Closing the document asks to save exactly the changes a save writes.
        MessageRecorder rec;
        rec.Answer(IDNO);
        EXPECT_TRUE(c.doc->SaveModified());
        EXPECT_EQ(rec.Has("Save changes to "), row.marked);
    }
}
