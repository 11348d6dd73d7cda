// The surface pipeline driven from outside the program: gdbus calls the
// document's members on the bus one step after another (prepare, surface
// window, reconstruct, morph, save) and the saved mesh must equal, byte for
// byte, the one the same operations make when called directly. Wrong calls
// of the same steps answer named errors and leave the mesh as it is.
#include "ScriptingFixture.h"

#include "platform/MessageBox.h"
#include "surface/meshes/SurfaceMesh.h"
#include "surface/window/DocumentSurfaceMethods.h"
#include "surface/window/OpenGLView.h"
#include "volume/segmentation/SegmentationDocument.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::AutomationWorld;
using scripttest::ClientResult;
using scripttest::PrivateBusServer;
using scripttest::ReadText;
using scripttest::WriteBallVolume;

const QString kBspApp = QStringLiteral("/com/sulcanet/Gyrolux/Application");
const QString kBspIDoc = QStringLiteral("com.sulcanet.Gyrolux.IDocument.");

// A text argument as gdbus reads it.
QString BspText(const std::string& s)
{
    return QStringLiteral("'") + QString::fromStdString(s) + QStringLiteral("'");
}

} // namespace

TEST(BusSurfacePipelineTest, GdbusStepsSaveTheMeshOfTheDirectCalls)
{
    AutomationWorld world;
    // Without a window system the surface window has no GL context: shown, it
    // would be flushed through it whenever the morphing processes events.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        world.window->hide();
    world.AddSurfaceWindows();
    PrivateBusServer served(QStringLiteral("gytest-surface-pipeline"));
    ASSERT_TRUE(served.error.empty()) << served.error;

    const std::string volume = world.folder + "ball.vmr";
    WriteBallVolume(volume, 32, 9.0f);
    const std::string overBus = world.folder + "bus.srf";
    const std::string direct = world.folder + "direct.srf";

    MessageRecorder rec;
    ClientResult r = served.bus.Call(kBspApp, QStringLiteral("com.sulcanet.Gyrolux.IApplication.OpenDocument"),
                                     {BspText(volume)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QRegularExpressionMatch path = QRegularExpression(QStringLiteral("objectpath '([^']+)'")).match(r.out);
    ASSERT_TRUE(path.hasMatch()) << r.out.toStdString();
    const QString doc = path.captured(1);
    ASSERT_EQ(world.manager->GetOpenDocumentCount(), 1);
    CGyroluxDoc* first = AsGyroluxDoc(world.manager->GetDocuments().front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(served.server.DocumentPath(*first), doc);

    // Each step answers an empty reply.
    struct Step {
        const char* member;
        QStringList args;
    };
    const Step steps[] = {
        {"PrepareBoundaryReconstruction", {}},
        {"SwitchToSurfaceModule", {}},
        {"ReconstructBoundary", {}},
        {"MorphMesh", {"20", "10", "0.2", "0.3", "90", "1"}},
        {"SaveMesh", {BspText(overBus)}},
    };
    for (const Step& s : steps) {
        r = served.bus.Call(doc, kBspIDoc + QLatin1String(s.member), s.args);
        EXPECT_EQ(r.code, 0) << s.member << ": " << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("()")) << s.member;
    }
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    COpenGLView* view = SurfaceViewOf(*first);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->CurrentMesh(), nullptr);
    const int vertices = view->CurrentMesh()->NrOfVertices;
    const std::string saved = ReadText(overBus);

    // Wrong calls: a short morph, a save without its file, a mesh that is not
    // there, a text where a number belongs. Named errors; the window's mesh
    // and the file stay.
    struct Wrong {
        const char* member;
        QStringList args;
        const char* error;
        const char* text;
    };
    const Wrong wrongs[] = {
        {"MorphMesh", {"20", "10", "0.2", "0.3", "90"}, "org.freedesktop.DBus.Error.InvalidArgs",
         "MorphMesh takes 6 argument(s), got 5"},
        {"SaveMesh", {}, "org.freedesktop.DBus.Error.InvalidArgs", "SaveMesh takes 1 argument(s), got 0"},
        {"LoadMesh", {BspText(world.folder + "missing.srf")}, "com.sulcanet.Gyrolux.Error.Fail", ""},
    };
    for (const Wrong& w : wrongs) {
        r = served.bus.Call(doc, kBspIDoc + QLatin1String(w.member), w.args);
        EXPECT_NE(r.code, 0) << w.member;
        EXPECT_TRUE(r.err.contains(QLatin1String(w.error))) << w.member << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(w.text))) << w.member << ": " << r.err.toStdString();
    }
    // gdbus checks the types against the introspection itself; dbus-send
    // passes a text where the smoothing step belongs.
    r = served.bus.Run(QStringLiteral("dbus-send"),
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=com.sulcanet.Gyrolux"), doc, kBspIDoc + QStringLiteral("MorphMesh"),
                        QStringLiteral("int32:20"), QStringLiteral("int32:10"), QStringLiteral("string:smooth"),
                        QStringLiteral("double:0.3"), QStringLiteral("int32:90"), QStringLiteral("int32:1")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("argument 3 (SmoothTau) must be a double (d), got s"))) << r.err.toStdString();
    ASSERT_NE(view->CurrentMesh(), nullptr);
    EXPECT_EQ(view->CurrentMesh()->NrOfVertices, vertices);
    EXPECT_EQ(ReadText(overBus), saved);
    rec.Clear();

    // The same operations called directly on a second document of the volume.
    const std::string volume2 = world.folder + "ball2.vmr";
    WriteBallVolume(volume2, 32, 9.0f);
    CGyroluxDoc* second = world.Open(volume2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ASSERT_TRUE(PrepareSegmentationBoundary(*second, 100, 240, 3000000));
    ASSERT_TRUE(DocSwitchToSurfaceModule(*second));
    ASSERT_TRUE(DocReconstructBoundary(*second, 400000));
    ASSERT_TRUE(DocMorphMesh(*second, 20, 10, 0.2f, 0.3f, 90, 1));
    ASSERT_TRUE(DocSaveMesh(*second, direct));
    EXPECT_EQ(rec.Count(), 0u) << rec.LastText();
    EXPECT_GT(saved.size(), 1000u);
    EXPECT_EQ(saved, ReadText(direct));
}
