// The surface window's movie commands without a window system: the
// activation movie from .smv and .amv files on the current mesh (colours
// restored, Escape, the vertex movie written beside the .amv), the refusals
// with their messages, the AMR movie and its player, the recording that
// cannot read frames without a context, and the commands' menu states. The
// frames read back from a real window are tested in MovieRecordingOnDisplay.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "common/MediaTools.h"
#include "document/DocumentHooks.h"
#include "platform/AviFile.h"
#include "platform/AviPlayer.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/movies/FrameBitmap.h"
#include "surface/movies/MovieCommands.h"
#include "surface/movies/MovieFiles.h"
#include "surface/window/OpenGLView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>

#include <cmath>
#include <cstdio>

namespace {

// Gives each test a surface window with a small sphere, known overlay colours, a folder for its
// files and a list of the status texts shown. The status handler is program-wide, so SetUp keeps
// the previous one and TearDown puts it back.
class MovieCommands : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        // The handler holds a pointer to this fixture and must not outlive it.
        m_previousStatus = SetStatusTextHandler([this](const std::string& t) { m_status.push_back(t); });
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        MessageRecorder quiet;
        // A closed mesh of 1280 triangles has 1280 / 2 + 2 = 642 vertices, the number the refusal
        // test relies on.
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 20.0f, 0));
        // Each overlay colour gets its own red, green and blue: colour 3 is 60, 61, 62. The cast
        // keeps the low eight bits where 20 * i goes beyond 255.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kOverlayColors; ++i)
                m_view->m_OverlayColors[c][i] = static_cast<std::uint8_t>(20 * i + c);
    }
    void TearDown() override
    {
        // Put back before the rest is taken down, while m_status still exists for any late text.
        SetStatusTextHandler(m_previousStatus);
        SurfaceWindowFixture::TearDown();
    }
    // An .smv on vertices 0 .. 9 of one cluster whose course rises 0, 1, 2.
    std::string WriteRisingSmv()
    {
        SmvMovie m;
        m.minValue = 0.0f;
        m.maxValue = 9.0f;
        for (int v = 0; v < 10; ++v)
            m.entries.push_back({v, 9.0f, 0});
        // Must equal the length of the course below, as the file states one number of time points
        // for all clusters.
        m.timePoints = 3;
        m.courses = {{0.0f, 1.0f, 2.0f}};
        const std::string path = m_folder.File("rising.smv");
        std::string message;
        EXPECT_TRUE(WriteSmvFile(path, m, message)) << message;
        return path;
    }

    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"movie-commands"};
    StatusTextHandler m_previousStatus;
    std::vector<std::string> m_status;
};

TEST_F(MovieCommands, AnSmvMoviePlaysItsStepsAndRestoresTheColours)
{
    const std::string path = WriteRisingSmv();
    SurfaceMesh& mesh = *m_view->CurrentMesh();
    // A colour of its own on a vertex the movie paints (0 to 9), so that restoring a default
    // colour instead would be noticed.
    mesh.VertexColors[3] = PackedRGBCode(10, 20, 30);
    const std::vector<std::int32_t> before = mesh.VertexColors;
    ActivationMovieRun run;
    run.file = path;
    run.interpolation = 2;  // three steps per time point
    int steps = 0;
    MessageRecorder messages;
    ASSERT_TRUE(RunActivationMovie(*m_view, run, &steps));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // Three time points have two intervals between them, and each takes 2 + 1 steps: 2 * 3 = 6.
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(m_status.back(), " Ready.");
    EXPECT_NE(std::find(m_status.begin(), m_status.end(), " Running activation movie..."), m_status.end());
    // Every touched vertex is given its own colour back as a packed colour.
    EXPECT_EQ(mesh.VertexColors[3], PackedRGBCode(10, 20, 30));
    // Vertices from 10 on are not in the movie and must keep their exact stored value, whatever
    // kind of colour code it is.
    for (int v = 10; v < mesh.NrOfVertices; ++v)
        ASSERT_EQ(mesh.VertexColors[static_cast<std::size_t>(v)], before[static_cast<std::size_t>(v)]) << v;
    // Vertex 0 had no packed colour set by this test, but comes back as one, which is why vertices
    // 0 to 9 are not compared with the copy.
    EXPECT_GE(mesh.VertexColors[0], kPackedRGBBase);

    // An Escape waiting when the movie starts ends it before its first step.
    QCoreApplication::postEvent(m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    ASSERT_TRUE(RunActivationMovie(*m_view, run, &steps));
    // Ending by Escape is no failure: the call returned true and overwrote the 6 steps of the
    // first run with 0.
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(mesh.VertexColors[3], PackedRGBCode(10, 20, 30));
}

TEST_F(MovieCommands, AnAmvMovieWritesItsVertexMovieBeside)
{
    const SurfaceMesh& mesh = *m_view->CurrentMesh();
    // A cluster of the voxel under vertex 0 (depth 0) with a rising course.
    const int x = static_cast<int>(mesh.VertexX[0] + 0.5f), y = static_cast<int>(mesh.VertexY[0] + 0.5f),
              z = static_cast<int>(mesh.VertexZ[0] + 0.5f);
    const std::string amv = m_folder.File("clusters.amv");
    {
        std::FILE* f = std::fopen(amv.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // One cluster with one voxel of value 6, then four time points with their course 0 to 3,
        // and no stimulus labels.
        std::fprintf(f, "\r\n1\r\n\r\n1\r\n%i %i %i 6.0000\r\n4\r\n0.00\r\n1.00\r\n2.00\r\n3.00\r\n\r\n\r\n0\r\n", x, y, z);
        // Closing writes out the buffered text; the movie opens the file by name afterwards.
        std::fclose(f);
    }
    // The map thresholds of the document become the value range of the written .smv, checked below
    // as 2 and 8.
    m_doc->m_fMapThresholdMin = 2.0f;
    m_doc->m_fMapThresholdMax = 8.0f;
    ActivationMovieRun run;
    run.file = amv;
    run.createVertexMovie = true;
    int steps = 0;
    MessageRecorder messages;
    ASSERT_TRUE(RunActivationMovie(*m_view, run, &steps));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // Four time points have three intervals, with one step for each as no interpolation is set.
    EXPECT_EQ(steps, 3);
    SmvMovie smv;
    std::string message;
    ASSERT_TRUE(ReadSmvFile(m_folder.File("clusters.smv"), smv, message)) << message;
    EXPECT_EQ(smv.minValue, 2.0f);
    EXPECT_EQ(smv.maxValue, 8.0f);
    ASSERT_FALSE(smv.entries.empty());
    // The voxel was taken from the position of vertex 0, so that vertex comes first, with the
    // voxel's value and the cluster's unchanged course.
    EXPECT_EQ(smv.entries[0].vertex, 0);
    EXPECT_EQ(smv.entries[0].value, 6.0f);
    EXPECT_EQ(smv.courses, (std::vector<std::vector<float>>{{0.0f, 1.0f, 2.0f, 3.0f}}));
}

TEST_F(MovieCommands, RefusedMoviesLeaveTheColoursAsTheyWere)
{
    const std::vector<std::int32_t> before = m_view->CurrentMesh()->VertexColors;
    SmvMovie other;
    other.entries = {{5000, 1.0f, 0}};  // the sphere has 642 vertices
    other.timePoints = 2;
    other.courses = {{0.0f, 1.0f}};
    std::string message;
    ASSERT_TRUE(WriteSmvFile(m_folder.File("other.smv"), other, message));
    // 501 clusters are one too many for an .smv. The capital extension must still lead to the .smv
    // reader.
    m_folder.Write("many.SMV", "0 1\n0\n501 1\n0\n");
    m_folder.Write("many.amv", "500\n");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {m_folder.File("other.smv"), kSmvVertexTooBig},
        {m_folder.File("missing.smv"), kSmvOpenFailed},
        {m_folder.File("missing.amv"), kAmvOpenFailed},
        {m_folder.File("many.amv"), kAmvTooManyClusters},
        {m_folder.File("many.SMV"), ""},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that a count of 1 means exactly one message for this
        // movie.
        MessageRecorder messages;
        ActivationMovieRun run;
        run.file = c.file;
        EXPECT_FALSE(RunActivationMovie(*m_view, run)) << c.file;
        ASSERT_EQ(messages.Count(), 1u) << c.file;
        // An empty text in the table stands for any message.
        if (!c.message.empty()) {
            EXPECT_EQ(messages.LastText(), c.message);
        }
        EXPECT_EQ(m_view->CurrentMesh()->VertexColors, before) << c.file;
    }
    m_view->FreeAllMeshes();
    MessageRecorder messages;
    ActivationMovieRun run;
    // The file is a good one, which leaves the missing mesh as the only reason to refuse.
    run.file = WriteRisingSmv();
    EXPECT_FALSE(RunActivationMovie(*m_view, run));
    EXPECT_EQ(messages.LastText(), "ERROR: Can not run activation movie - no mesh present!");
}

TEST_F(MovieCommands, RecordingWithoutReadableFramesStaysOffAndLeavesNoFile)
{
    // The checks below expect that no frame can be read, which holds for the offscreen platform
    // only.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a window system gives the window its frames";
    const std::string path = m_folder.File("none.avi");
    MessageRecorder messages;
    EXPECT_FALSE(ApplyRecordAVIMovie(*m_view, true, ""));  // the file prompt was cancelled
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_FALSE(ApplyRecordAVIMovie(*m_view, true, path));
    EXPECT_EQ(messages.LastText(), "Unable to get OpenGL bitmap from screen!");
    // After the failed start the flag must be off, or later redraws would count as being recorded.
    EXPECT_EQ(m_view->m_bRecordMovie, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(BeginRecordingSurfaceWindowMovie(*m_doc, path));
    // Ending succeeds even though no recording is running.
    EXPECT_TRUE(EndRecordingSurfaceWindowMovie(*m_doc));
    EXPECT_FALSE(ExportSurfaceWindowBitmap(*m_view, m_folder.File("none.bmp")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("none.bmp")));
    CGyroluxDoc alone;
    // The document lives on the stack, so it must not delete itself.
    alone.m_bAutoDelete = false;
    EXPECT_FALSE(BeginRecordingSurfaceWindowMovie(alone, path));
    EXPECT_EQ(messages.LastText(), "ERROR: Need surface module window to execute this method!");
}

TEST_F(MovieCommands, AmrSlicesBecomeAnEightBitMovieShownInThePlayer)
{
    CDIB slices[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(slices[i].CreateImage(20, 12), 1);
        // Slice i is filled with 50 + 40 * i, so the slices hold 50, 90 and 130, and their order
        // in the movie can be told.
        slices[i].FillRect(i, i, 10 + i, 8, static_cast<std::uint8_t>(50 + 40 * i));
        // The document only borrows these local images; the pointers are cleared before the test
        // ends.
        m_doc->m_apAMRSlices[i] = &slices[i];
    }
    m_doc->m_nSlices = 3;
    const std::string path = m_folder.File("slices.avi");
    MessageRecorder messages;
    ASSERT_TRUE(WriteAMRMovie(*m_doc, path));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // The movie call does not return its player, so it is looked for among the top-level windows.
    CAviPlayerWindow* player = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<CAviPlayerWindow*>(w))
            player = p;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->windowTitle().toStdString(), path);
    player->close();
    delete player;
    AviMovie movie;
    std::string message;
    ASSERT_TRUE(ReadAviMovie(path, movie, message)) << message;
    ASSERT_EQ(movie.frames.size(), 3u);
    EXPECT_EQ(movie.colors.size(), 256u);
    // Pixel (5, 5) of a row of 20 has index 105. It lies inside the rectangle of slice 2, hence 50
    // + 80 = 130.
    EXPECT_EQ(movie.frames[2][static_cast<std::size_t>(5 * 20 + 5)], 130);
    if (gytest::HaveFfmpegTools()) {
        const std::string probe = gytest::ProbeMovie(path);
        // Three frames at 25 per second last 3 / 25 = 0.12 seconds; pal8 is one byte per pixel
        // with a colour table.
        EXPECT_EQ(probe, "codec_name=rawvideo\nwidth=20\nheight=12\npix_fmt=pal8\nr_frame_rate=25/1\n"
                         "nb_read_frames=3\nduration=0.120000\n");
    }
    // Needed before the local slices go, and it sets up the next check: m_nSlices is still 3, but
    // there are no images.
    for (int i = 0; i < 3; ++i)
        m_doc->m_apAMRSlices[i] = nullptr;
    // Without slices: a message and no file.
    EXPECT_FALSE(WriteAMRMovie(*m_doc, m_folder.File("empty.avi"), false));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("empty.avi")));
}

TEST_F(MovieCommands, CommandsAreOnWhereTheyApply)
{
    const struct {
        int id;
        const char* dataType;
        bool enabled;
    } cases[] = {
        {ID_MESHES_RENDER_AVI_MOVIE, ".vmr", true},   {ID_MESHES_ACTIVATION_MOVIE, ".vmr", true},
        {ID_OPTIONS_AMR_TO_AVI_MOVIE, ".vmr", false}, {ID_OPTIONS_AMR_TO_AVI_MOVIE, ".amr", true},
        {ID_OPTIONS_ADD_FRAME, ".fmr", true},
    };
    for (const auto& c : cases) {
        m_doc->m_strDataType = c.dataType;
        CCmdUI ui(c.id);
        // The result says that the command has an update handler; whether the command is on is a
        // separate matter, read from ui below.
        EXPECT_TRUE(GyRegistry().UpdateDocumentCommand(*m_doc, ui)) << c.id;
        EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.id << " " << c.dataType;
    }
    // The export hook answers for the surface window only when it is the current one.
    EXPECT_TRUE(g_hookExportSurfaceWindowBitmap.IsSet());
    EXPECT_TRUE(g_hookReleaseProgramWideFrames.IsSet());
    // The added frames are kept for the whole program, so a frame left here would still be there
    // in later tests.
    ASSERT_TRUE(AddSurfaceFrame(FrameBitmapFromGlRows(2, 2, {})));
    g_hookReleaseProgramWideFrames(*m_doc);
    EXPECT_TRUE(ProgramAddedFrames().surfaceFrames.empty());
}

}  // namespace
