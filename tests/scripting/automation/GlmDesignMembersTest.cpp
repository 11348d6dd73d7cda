// The IDocument members of the GLM, the protocol, the design matrix, the
// multi-study definition and the slice order, called from JScript, VBScript
// and through the session bus: a script's design and GLM must equal the ones
// the same routines make when called directly, and refusals must reach the
// script as named errors; a bus call made while the GLM is fitted on the
// user-interface thread is refused as busy at once.
#include "ScriptingFixture.h"

#include "document/formats/VtcFile.h"
#include "platform/BusyScope.h"
#include "platform/MessageBox.h"
#include "scripting/automation/AutomationBus.h"
#include "scripting/host/ActiveScriptEngine.h"
#include "statistics/designs/DesignScriptMethods.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmScriptMethods.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using scripttest::AutomationWorld;
using scripttest::ReadText;
using scripttest::WriteText;

// Length of the test run in volumes. The JScript text repeats it as a literal 40 in its Drift
// loop, so both must change together; the task blocks need at least 32 volumes.
constexpr int kGdmVolumes = 40;

// A VTC of 4 x 3 x 2 voxels whose first two columns follow the task blocks.
std::string GdmWriteVtc(const std::string& path)
{
    // The voxel counts follow from the box: (15 - 3) / 3 = 4 in x, (12 - 3) / 3 = 3 in y and (9 -
    // 3) / 3 = 2 in z. The loops below must match them, since the data goes to the writer as a
    // bare pointer without a length.
    gy::VtcHeader h;
    h.volumes = kGdmVolumes;
    h.resolution = 3;
    h.xStart = 3, h.xEnd = 15;
    h.yStart = 3, h.yEnd = 12;
    h.zStart = 3, h.zEnd = 9;
    std::vector<std::uint16_t> data;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int v = 0; v < kGdmVolumes; ++v) {
                    // Zero-based volumes 6 to 11 and 26 to 31 are the one-based protocol intervals
                    // 7 to 12 and 27 to 32 that the tests add.
                    const bool on = (v >= 6 && v < 12) || (v >= 26 && v < 32);
                    // The modulo term gives each voxel a repeatable, noise-like course between 900
                    // and 1012, so the fit has residuals. Voxel (0,0,0) at v = 6 gives 66 % 17 =
                    // 15, so 900 + 105 + 40 = 1045; the 40 is the task effect, present for x below
                    // 2 only.
                    data.push_back(static_cast<std::uint16_t>(900 + 7 * ((x * 13 + y * 5 + z * 3 + v * 11) % 17) +
                                                              (x < 2 && on ? 40 : 0)));
                }
    std::string message;
    EXPECT_TRUE(gy::WriteVtc(path, h, data.data(), nullptr, message)) << message;
    return path;
}

// The volume document of the world with its VTC linked and loaded.
CGyroluxDoc* GdmOpenVolume(AutomationWorld& world)
{
    CGyroluxDoc* doc = world.Open(world.Volume("head.vmr", 32));
    // A function that returns a value cannot use ASSERT, so a null goes back and the caller's
    // ASSERT_NE ends the test.
    if (!doc)
        return nullptr;
    doc->m_fTR = 2000.0f;
    const std::string vtc = GdmWriteVtc(world.folder + "run.vtc");
    EXPECT_TRUE(doc->LoadVTC(vtc));
    EXPECT_TRUE(doc->LoadDataOfReferencedVTC());
    return doc;
}

// The fixture's document script runner, with the folder and an error() that
// returns a failed call's description.
std::string GdmRunJs(const AutomationWorld& world, const std::string& body, std::size_t expectedBoxes = 0)
{
    // The prelude puts the folder into a single-quoted JScript literal, and scripts append bare
    // file names to it. error() answers 'none' when the call throws nothing, so a refusal that
    // fails to happen shows up in the compared text.
    return RunDocumentJs(world,
                         "var folder = '" + world.folder + "';\n"
                         "function error(f) { try { f(); return 'none'; } catch (e) { return e.description; } }\n" + body,
                         expectedBoxes);
}

// The protocol and design that the scripts build, made by direct calls.
void GdmDirectDesign(CGyroluxDoc& doc)
{
    // Starts from an empty protocol and design because the document may still hold those of a
    // script; without this the conditions would add up and the second "Task" predictor would be
    // refused.
    doc.ClearProtocol();
    doc.AddProtocolCondition("Rest");
    // The returned index, not the name, addresses the condition in the interval calls.
    const int task = doc.AddProtocolCondition("Task");
    doc.AddProtocolInterval(task, 7, 12);
    doc.AddProtocolInterval(task, 27, 32);
    gy::ClearDesignMatrix(doc);
    std::string message;
    ASSERT_TRUE(gy::AddPredictor(doc, "Task", message));
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(doc, "Task", "Task", 1.0f, message));
    ASSERT_TRUE(gy::ApplyHemodynamicResponseFunctionToPredictor(doc, "Task", message));
    ASSERT_TRUE(gy::AddPredictor(doc, "Drift", message));
    // Time points count from 0 here, unlike the protocol's intervals. Drift rises from 0 to 39 /
    // 40 = 0.975, the same values as the script's t / 40.
    for (int t = 0; t < kGdmVolumes; ++t)
        gy::SetPredictorValues(doc, "Drift", t, t, static_cast<float>(t) / kGdmVolumes, message);
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc, message)) << message;
}

// Each WriteLine yields one line of the text the test compares, so the order of statements
// matters. The 300-element array joins to 299 characters, over the limit of 255. The design is
// saved, cleared and loaded again before the fit, so the GLM rests on what the .rtc file kept.
const char* const kGdmJsDesign = R"(
doc.ClearStimulationProtocol();
doc.AddCondition("Rest"); doc.AddCondition("Task");
doc.AddInterval("Task", 7, 12); doc.AddInterval("Task", 27, 32);
doc.SetConditionColor("Task", 255, 0, 0);
out.WriteLine(error(function () { doc.AddInterval("Faces", 1, 2); }));
out.WriteLine(error(function () { doc.SetConditionColor("Faces", 1, 2, 3); }));
out.WriteLine(error(function () { doc.AddCondition(new Array(300).join("x")); }));
doc.SaveStimulationProtocol(folder + "task.prt");
doc.ClearDesignMatrix();
doc.AddPredictor("Task");
doc.SetPredictorValuesFromCondition("Task", "Task", 1.0);
doc.ApplyHemodynamicResponseFunctionToPredictor("Task");
doc.AddPredictor("Drift");
for (var t = 0; t < 40; ++t) doc.SetPredictorValues("Drift", t, t, t / 40);
out.WriteLine(error(function () { doc.AddPredictor("Task"); }));
doc.SaveSingleStudyGLMDesignMatrix(folder + "design.rtc");
doc.ClearDesignMatrix();
doc.LoadSingleStudyGLMDesignMatrix(folder + "design.rtc");
doc.ComputeSingleStudyGLM();
doc.SelectAllPredictors();
doc.SetContrastValue("Drift", -1);
doc.TwoSetContributionMaps = 1;
out.WriteLine(doc.TwoSetContributionMaps);
doc.TwoSetContributionMaps = 0;
doc.ShowGLM();
doc.SaveGLM(folder + "task.glm");
doc.SeparationOfStudyPredictors = 1;
out.WriteLine(doc.SeparationOfStudyPredictors + " " + doc.SeparationOfSubjectPredictors);
doc.SeparationOfSubjectPredictors = 5;
out.WriteLine(doc.SeparationOfStudyPredictors + " " + doc.SeparationOfSubjectPredictors);
doc.ZTransformationOfStudies = 3;
out.WriteLine(doc.ZTransformationOfStudies);
doc.ZTransformationOfStudies = 2;
out.WriteLine(doc.ZTransformationOfStudies);
)";

} // namespace

// Script and direct calls work on one document in turn, so the script's results are copied out
// before the direct calls replace them.
TEST(GlmDesignMembersTest, AJsScriptBuildsTheSameDesignAndGlmAsDirectCalls)
{
    AutomationWorld world;
    CGyroluxDoc* doc = GdmOpenVolume(world);
    ASSERT_NE(doc, nullptr);
    const std::string text = GdmRunJs(world, kGdmJsDesign, 1);
    // After the four refusals come the values read back from the properties. Setting the subject
    // separation to 5 reads as 1 and turns the study separation off, hence "1 0" and then "0 1"; a
    // z transformation of 3 reads as 0, while 2 is kept.
    EXPECT_EQ(text, "AddInterval: the protocol has no condition named \"Faces\"; nothing was changed.\n"
                    "SetConditionColor: the protocol has no condition named \"Faces\"; nothing was changed.\n"
                    "AddCondition: a condition name holds at most 255 characters.\n"
                    "AddPredictor: ERROR in \"AddPredictor\": Predictor with provided name exists already!\n"
                    "1\n1 0\n0 1\n0\n2\n");
    EXPECT_EQ(doc->m_MultiStudyDef.zTransformation, 2);
    ASSERT_EQ(doc->m_nConditions, 2);
    EXPECT_EQ(doc->m_aConditions[1].color[0], 255);
    EXPECT_NE(ReadText(world.folder + "task.prt").find("NrOfConditions:  2"), std::string::npos);
    const gy::GlmDesignState scripted = doc->m_GLMDesign;
    const gy::GlmState glm = doc->m_GLM;
    // The maps are a raw buffer of the document, MapCount() times voxels floats long. They need a
    // copy of their own, as the fit in GdmDirectDesign writes the document's maps anew.
    const std::vector<float> betas(doc->m_pGLMMaps, doc->m_pGLMMaps + glm.MapCount() * glm.voxels);
    // Selecting all predictors gives Task a 1, and Drift is then set to -1. The third value
    // belongs to the column the fit adds beyond the two named ones and stays 0.
    EXPECT_EQ(std::vector<int>(glm.contrasts.values.begin(), glm.contrasts.values.begin() + 3),
              (std::vector<int>{1, -1, 0}));
    EXPECT_NE(ReadText(world.folder + "task.glm").size(), 0u);

    GdmDirectDesign(*doc);
    EXPECT_EQ(scripted.designNames, doc->m_GLMDesign.designNames);
    ASSERT_EQ(scripted.designValues.size(), doc->m_GLMDesign.designValues.size());
    for (std::size_t i = 0; i < scripted.designValues.size(); ++i)
        EXPECT_NEAR(scripted.designValues[i], doc->m_GLMDesign.designValues[i], 5e-7) << i;  // through the .rtc
    ASSERT_EQ(doc->m_GLM.voxels, glm.voxels);
    // The tolerance grows with the beta, because the scripted design went through a file: a beta
    // near 0 may differ by 0.001, one of 900 by about 0.9.
    for (std::size_t i = 0; i < betas.size(); ++i)
        EXPECT_NEAR(betas[i], doc->m_pGLMMaps[i], 1e-3f * (1.0f + std::fabs(betas[i]))) << i;
}

TEST(GlmDesignMembersTest, AVbScriptRunsTheGlmFromTheProtocol)
{
    AutomationWorld world;
    CGyroluxDoc* doc = GdmOpenVolume(world);
    ASSERT_NE(doc, nullptr);
    // VBScript calls members as statements without brackets. Item counts from 1, so Item(Count) is
    // the last document in the collection.
    WriteText(world.folder + "glm.vbs", "Option Explicit\n"
                                        "Dim app, doc\n"
                                        "Set app = CreateObject(\"Gyrolux.1\")\n"
                                        "Set doc = app.Documents.Item(app.Documents.Count)\n"
                                        "doc.ClearStimulationProtocol\n"
                                        "doc.AddCondition \"Rest\"\n"
                                        "doc.AddCondition \"Task\"\n"
                                        "doc.AddInterval \"Task\", 7, 12\n"
                                        "doc.AddInterval \"Task\", 27, 32\n"
                                        "doc.RunGLMFromProtocol\n"
                                        "doc.SelectPredictorInSet1 1\n"
                                        "doc.SelectPredictorInSet2 2\n"
                                        "doc.ShowGLM\n");
    {
        MessageRecorder rec;
        RunScriptLaunchedByProgram(world.folder + "glm.vbs");
        EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    }
    const gy::GlmState glm = doc->m_GLM;
    // Two predictors come from the protocol: Rest, which has no interval, gets none, and Task is
    // first. Selecting 1 in the first set and 2 in the second therefore gives the contrast 1, -1.
    ASSERT_EQ(glm.predictors, 2);
    EXPECT_EQ(glm.predictorNames[0], "Task");
    EXPECT_EQ(std::vector<int>(glm.contrasts.values.begin(), glm.contrasts.values.begin() + 2),
              (std::vector<int>{1, -1}));
    const std::vector<float> scripted(doc->m_pGLMMaps, doc->m_pGLMMaps + glm.MapCount() * glm.voxels);
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(*doc, message)) << message;
    ASSERT_EQ(doc->m_GLM.MapCount() * doc->m_GLM.voxels, scripted.size());
    // No file lies between the two fits and both use the same protocol, so the maps must agree to
    // float rounding, closer than in the JScript test.
    for (std::size_t i = 0; i < scripted.size(); ++i)
        EXPECT_FLOAT_EQ(scripted[i], doc->m_pGLMMaps[i]) << i;
}

TEST(GlmDesignMembersTest, BusClientsRunTheGlmAndGetNamedErrors)
{
    gytest::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("gytest-glm-members"));
    ASSERT_TRUE(connection.isConnected());
    CAutomationBusServer server;
    QString error;
    ASSERT_TRUE(server.Start(connection, true, &error)) << error.toStdString();
    {
        // The inner block destroys the world and its document while the server still runs; only
        // then is the server stopped and the connection dropped.
        AutomationWorld world;
        CGyroluxDoc* doc = GdmOpenVolume(world);
        ASSERT_NE(doc, nullptr);
        doc->AddProtocolCondition("Rest");
        doc->AddProtocolInterval(doc->AddProtocolCondition("Task"), 7, 12);
        const QString path = QStringLiteral("/com/sulcanet/Gyrolux/Documents/1");
        const QString iDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument");
        // The collection gives the document its path on the bus.
        gytest::ClientResult r = bus.Call(QStringLiteral("/com/sulcanet/Gyrolux/Documents"),
                                          QStringLiteral("com.sulcanet.Gyrolux.ICollection.Item"), {QStringLiteral("1")});
        ASSERT_EQ(r.out.trimmed(), QStringLiteral("(objectpath '") + path + "',)") << r.err.toStdString();
        r = bus.Call(path, iDoc + QStringLiteral(".RunGLMFromProtocol"));
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(doc->m_GLM.predictors, 2);
        EXPECT_EQ(doc->m_GLM.predictorNames[0], "Task");
        {
            MessageRecorder rec;
            // The string argument carries its own quotes inside the text, while the number goes
            // bare. The refusal must both reach the client as a named error and show exactly one
            // message box.
            r = bus.Call(path, iDoc + QStringLiteral(".SetContrastValue"), {QStringLiteral("'Faces'"), QStringLiteral("1")});
            EXPECT_NE(r.code, 0);
            EXPECT_TRUE(r.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Failed"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Unknown predictor name!"))) << r.err.toStdString();
            EXPECT_EQ(rec.Count(), 1u);
        }
    }
    server.Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("gytest-glm-members"));
}

TEST(GlmDesignMembersTest, ABusCallDuringASingleStudyGlmIsRefusedAsBusyAtOnce)
{
    // Why: the single-study GLM of "&GO" fits on the user-interface thread and processes no events; a bus call
    // made meanwhile used to wait until the fit ended (past the bus's timeout for a long run). The call is made
    // when the fit begins and waits for its answer there.
    scripttest::PrivateBusServer bus(QStringLiteral("gytest-glm-busy"));
    ASSERT_TRUE(bus.error.empty()) << bus.error;
    AutomationWorld world;
    CGyroluxDoc* doc = GdmOpenVolume(world);
    ASSERT_NE(doc, nullptr);
    // Must run before the hook is set, since it fits a GLM itself and would use up the hook's
    // single call.
    GdmDirectDesign(*doc);  // the design (and a first fit)
    gytest::ClientResult during;
    bool called = false;
    SetBusyScopeHook([&] {
        // Lets the hook make its bus call once, however often a busy scope begins during the fit.
        if (called)
            return;
        called = true;
        // The client is awaited on the thread that fits, with no events processed, so the reply
        // cannot depend on this thread's event loop.
        during = bus.bus.CallWithoutEvents(QStringLiteral("/com/sulcanet/Gyrolux/Application"),
                                           QStringLiteral("com.sulcanet.Gyrolux.IApplication.GetCurrentFolder"));
    });
    EXPECT_TRUE(gy::ComputeSingleStudyGLM(*doc));
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    SetBusyScopeHook({});
    EXPECT_TRUE(called);
    EXPECT_TRUE(during.err.contains(QStringLiteral("com.sulcanet.Gyrolux.Error.Busy")))
        << during.code << " " << during.err.toStdString();
    // The refused call must not disturb the fit, which still ends with Task, Drift and the added
    // column.
    EXPECT_EQ(doc->m_GLM.predictors, 3);
}
