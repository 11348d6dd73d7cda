// The replay tools' dialogs without a window system: the viewpoint movie
// played, stepped, cleared and continued; the 2D movie tool stepping the
// document's image index and restoring it on "Quit"; the 3D path movie with
// its .3dp files (another volume's path warns and loads, a longer one is
// refused). The viewpoint movie written as AVI is tested on a display.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "app/DialogControls.h"
#include "common/MediaTools.h"
#include "common/QtWait.h"
#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"
#include "surface/movies/MovieCommands.h"
#include "surface/movies/MovieToolDlgs.h"
#include "surface/window/OpenGLView.h"
#include "surface/window/SurfaceFrame.h"
#include "view2d/GyroluxView.h"

#include "SurfaceGLFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QSlider>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <fstream>

namespace {

// Edit fields are compared as text, so the expected "5" also fixes how the dialog writes its
// numbers.
std::string MtdText(const QLineEdit* e)
{
    return e->text().toStdString();
}

// Runs each dialog against a document with a 256-cubed volume and a surface view holding one
// sphere mesh, so that a movie has something to show. Ticks are sent by calling OnTimer directly,
// which keeps the tests independent of real time.
class MovieToolDialogs : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because m_doc is written to on the next line.
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        // The recorder ends with SetUp, so a message from building the sphere is not counted by a
        // recorder that a test makes later.
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 40.0f, 0));
    }
    // Five viewpoints whose translation x is 10 x the record's number.
    void RecordFive()
    {
        // Switching the recording on gives m_pPath its storage. Without this call the loop below
        // would write into an empty table.
        SetViewpointRecording(*m_view, true);
        // A record takes six floats and begins with translation x, so record 4 starts at element
        // 24 and holds 40.
        for (int i = 0; i < 5; ++i)
            m_view->m_pPath[6 * static_cast<std::size_t>(i)] = 10.0f * i;
        // The records are written straight into the table, which counts nothing, so the number of
        // frames has to be set by hand.
        m_view->m_nPathFrames = 5;
        m_view->m_bRecordPath = 0;
    }
    // Null until SetUp has taken it from SwitchToSurfaceModule; the fixture does not delete it.
    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"movie-tools"};
};

}  // namespace

// The dialog shows frame numbers from 1 while m_nFrameIndex counts from 0, so the field "5" goes
// with record 4 and x = 40.
TEST_F(MovieToolDialogs, TheViewpointMoviePlaysStepsAndContinuesRecording)
{
    RecordFive();
    // The flag is set so that the check after the constructor can see the dialog switch the
    // animation off.
    m_view->m_bAnimate = 1;
    CViewpointMovieDlg dlg(*m_view);
    EXPECT_EQ(m_view->m_bAnimate, 0);
    EXPECT_EQ(MtdText(dlg.m_pFrames), "5");
    EXPECT_EQ(MtdText(dlg.m_pFrame), "0");
    EXPECT_EQ(MtdText(dlg.m_pDelay), "10");
    EXPECT_EQ(dlg.m_pSlider->maximum(), 5);
    // Play shows the first viewpoint at once: the frame field reads "1" before a tick has come.
    ASSERT_TRUE(dlg.Play(""));
    EXPECT_TRUE(dlg.IsPlaying());
    EXPECT_EQ(m_view->m_bPlayPath, 1);
    EXPECT_EQ(MtdText(dlg.m_pFrame), "1");
    // Four ticks lead from frame 1 to frame 5, whose record 4 holds x = 40.
    for (int i = 0; i < 4; ++i)
        dlg.OnTimer();
    EXPECT_EQ(MtdText(dlg.m_pFrame), "5");
    EXPECT_EQ(m_view->m_afTranslation[0], 40.0f);
    dlg.OnTimer();  // at the count, no loop: stops
    EXPECT_FALSE(dlg.IsPlaying());
    EXPECT_EQ(m_view->m_bPlayPath, 0);
    dlg.m_pLoop->setChecked(true);
    ASSERT_TRUE(dlg.Play(""));
    // With the loop on, four ticks reach frame 5 and the fifth goes back to frame 1 instead of
    // stopping.
    for (int i = 0; i < 5; ++i)
        dlg.OnTimer();
    EXPECT_TRUE(dlg.IsPlaying());
    EXPECT_EQ(MtdText(dlg.m_pFrame), "1");
    dlg.OnStop();
    dlg.OnStep(-1);  // from the first to the last
    EXPECT_EQ(MtdText(dlg.m_pFrame), "5");
    EXPECT_EQ(dlg.m_pSlider->value(), 5);
    // The slider counts from 1 like the frame field: 3 selects record 2, whose x is 20.
    dlg.m_pSlider->setValue(3);
    EXPECT_EQ(m_view->m_nFrameIndex, 2);
    EXPECT_EQ(m_view->m_afTranslation[0], 20.0f);
    // OK with "Record Movie": continues at the last record.
    dlg.m_pRecord->setChecked(true);
    // The frame index becomes 5 - 1 = 4, although the slider last stood on record 2.
    dlg.OnOK();
    EXPECT_EQ(m_view->m_bRecordPath, 1);
    EXPECT_EQ(m_view->m_nFrameIndex, 4);
    m_view->m_bRecordPath = 0;
    dlg.OnClearMovie();
    EXPECT_EQ(m_view->m_nPathFrames, 0);
    EXPECT_EQ(MtdText(dlg.m_pFrames), "0");
    EXPECT_FALSE(dlg.Play(""));  // nothing to play
    // "AVI movie" with the prompt cancelled switches itself off.
    dlg.m_pAvi->setChecked(true);
    // The table has to be filled again after the clear. Play also returns false without frames,
    // which would hide whether the cancelled prompt is the reason.
    RecordFive();
    EXPECT_FALSE(dlg.Play(""));
    EXPECT_FALSE(dlg.m_pAvi->isChecked());
}

TEST_F(MovieToolDialogs, TheMovieToolStepsThroughVolumesAndRestoresTheDocument)
{
    m_doc->m_strDataType = ".fmr";
    // 4 slices times 3 volumes give the range of 12 images, and a step moves by the 4 slices of
    // one volume.
    m_doc->m_nSlices = 4;
    m_doc->m_nVolumes = 3;
    m_doc->m_nImageIndex = 0;
    // Starts at 1 so that both the switching off in the constructor and the return to 1 after
    // "Quit" can be seen.
    m_doc->m_bShowAMRFile = 1;
    {
        CMovieToolDlg dlg(*m_doc);
        EXPECT_EQ(m_doc->m_bShowAMRFile, 0);
        EXPECT_EQ(m_doc->m_bAutoImageScaling, 0);
        EXPECT_EQ(dlg.Steps().range, 12);
        EXPECT_EQ(MtdText(dlg.m_pDelay), "100");
        dlg.OnPlay();
        std::vector<int> shown;
        // Three ticks show images 0, 4 and 8. The fourth finds no further volume, ends the play
        // and leaves image 8 in place, hence the second 8 in the list.
        for (int i = 0; i < 4; ++i) {
            dlg.OnTimer();
            shown.push_back(m_doc->m_nImageIndex);
        }
        EXPECT_EQ(shown, (std::vector<int>{0, 4, 8, 8}));
        EXPECT_FALSE(dlg.IsPlaying());
        dlg.OnStep(1);
        EXPECT_EQ(m_doc->m_nImageIndex, 0);  // beyond the range: the start
        // A step back from the start goes to the first image of the last volume, 8, which the
        // slider, counting from 1, shows as 9.
        dlg.OnStep(-1);
        EXPECT_EQ(m_doc->m_nImageIndex, 8);
        EXPECT_EQ(dlg.m_pSlider->value(), 9);
        // The lag movie sets the document's lag window.
        dlg.m_pEnable->setChecked(true);
        EXPECT_EQ(m_doc->m_bShowAMRFile, 1);
        // With end 2 and interval 3 the second tick gives the window 1 to 4. The third tick has no
        // lag left and ends the play, so the end value itself is not reached.
        gyui::SetEditTextQuietly(dlg.m_pEndLag, "2");
        gyui::SetEditTextQuietly(dlg.m_pInterval, "3");
        dlg.OnPlay();
        dlg.OnTimer();
        dlg.OnTimer();
        EXPECT_EQ(m_doc->m_nLagWindowFrom, 1);
        EXPECT_EQ(m_doc->m_nLagWindowTo, 4);
        dlg.OnTimer();
        EXPECT_FALSE(dlg.IsPlaying());
        dlg.OnQuit();
    }
    // 0 is the index from before the dialog was made, not the 8 of the last image step.
    EXPECT_EQ(m_doc->m_nImageIndex, 0);
    EXPECT_EQ(m_doc->m_bShowAMRFile, 1);
    EXPECT_EQ(m_doc->m_bAutoImageScaling, 1);
    // The overlay's lag range holds again.
    EXPECT_LT(m_doc->m_nLagWindowTo, m_doc->m_nLagWindowFrom);
}

TEST_F(MovieToolDialogs, EachPathPositionIsMarkedInThePlanesOfTheView)
{
    // A 40 x 30 x 20 volume in a 2D view at zoom 2.
    m_doc->m_nDimX = 40;
    m_doc->m_nDimY = 30;
    m_doc->m_nDimZ = 20;
    const std::size_t voxels = std::size_t(40) * 30 * 20;
    m_doc->m_pVMRData = GyAlloc<std::uint8_t>(voxels);
    std::fill_n(m_doc->m_pVMRData, voxels, std::uint8_t(60));
    m_doc->m_nZoomLevel = 2;
    m_doc->m_nLayoutColumns = m_doc->m_nLayoutRows = 2;
    // The path marks are expected although this flag is 0.
    m_doc->m_bShowCross = 0;
    // The arrangement is a global that other tests share, so its value is kept here and put back
    // at the end.
    const int savedArrangement = g_bTarvixArrangement;
    g_bTarvixArrangement = 1;
    auto view2d = std::make_unique<CGyroluxView>();
    view2d->SetDocument(m_doc);
    // The document gets a plain pointer while the unique_ptr keeps ownership, so the view has to
    // be taken out of the document before it is destroyed.
    m_doc->AddView(view2d.get());
    view2d->RebuildDisplayBuffer();
    CursorPathFile recorded;
    // Points are flat x, y, z triples: position 0 is (10, 20, 5) and position 1 is (30, 4, 15).
    recorded.points = {10, 20, 5, 30, 4, 15};
    ASSERT_TRUE(StoreCursorPath(recorded, m_doc->m_aCursorPath, m_doc->m_nCursorPathFrames));
    {
        C3dPathMovieDlg dlg(*m_doc);
        // ShowPosition counts from 0, so 1 selects the second triple, with x = 30.
        dlg.ShowPosition(1);
        EXPECT_EQ(m_doc->m_fCursorX, 30.0f);
        // The view's cursor points of the new position (side 40, z offset 10,
        // zoom 2; the third plane at the bottom right: z across, x down).
        const std::vector<QPoint> want = {QPoint(60, 8), QPoint(80 + 50, 8), QPoint(80 + 50, 80 + 60)};
        // For (30, 4, 15) at zoom 2: x gives 60, y gives 8, and z gives (15 + 10) x 2 = 50. A
        // plane is 40 x 2 = 80 pixels wide, so the second and third points start at 80.
        EXPECT_EQ(view2d->m_aOverlayCrosses, want);
        // The view works out the same points from the document's cursor, so the stored marks and
        // the cursor position must agree.
        EXPECT_EQ(view2d->CursorPointsInPlanes(), want);
        EXPECT_EQ(view2d->m_nOverlayCrossHalf, 2 * m_doc->m_nCursorSize);
        EXPECT_EQ(view2d->m_crOverlayCrosses, QColor(200, 0, 50));
        // The next position replaces the marks.
        dlg.ShowPosition(0);
        // Position 0 has x = 10 and y = 20, doubled by the zoom. The front element shows that the
        // old marks were not kept ahead of the new ones.
        EXPECT_EQ(view2d->m_aOverlayCrosses.front(), QPoint(20, 40));
    }
    // Both links between view and document are undone before the unique_ptr deletes the view at
    // the end of the test.
    m_doc->RemoveView(view2d.get());
    view2d->SetDocument(nullptr);
    g_bTarvixArrangement = savedArrangement;
}

TEST_F(MovieToolDialogs, ThePathMovieKeepsPathsInFiles)
{
    // This name goes into the first line of a saved path and is what a loaded path's source is
    // compared with.
    m_doc->SetPathName("/data/head.vmr", false);
    ASSERT_EQ(m_doc->m_aCursorPath.size(), 1000u);  // 333 positions
    CursorPathFile recorded;
    recorded.points = {10, 20, 30, 11, 21, 31, 12, 22, 32};
    ASSERT_TRUE(StoreCursorPath(recorded, m_doc->m_aCursorPath, m_doc->m_nCursorPathFrames));
    // Recording is on beforehand so that the check after OnPlay can see it switched off.
    m_doc->m_bRecordCursorPath = 1;
    C3dPathMovieDlg dlg(*m_doc);
    MessageRecorder messages;
    // No ticks are sent here: OnPlay runs through the whole path before it returns and leaves the
    // cursor on the last position, (12, 22, 32).
    dlg.OnPlay();
    EXPECT_EQ(m_doc->m_bRecordCursorPath, 0);
    EXPECT_EQ(m_doc->m_fCursorX, 12.0f);
    EXPECT_EQ(MtdText(dlg.m_pFrame), "3");
    // A step on from the last frame, 3, wraps to frame 1, whose z is 30.
    dlg.OnStep(1);
    EXPECT_EQ(MtdText(dlg.m_pFrame), "1");
    EXPECT_EQ(m_doc->m_fCursorZ, 30.0f);
    const std::string path = m_folder.File("path.3dp");
    ASSERT_TRUE(dlg.SavePath(path));
    // Each number is written three characters wide with a space between, and the source line is
    // followed by an empty line. The comparison is exact, so a change of spacing fails here.
    EXPECT_EQ(gytest::MeshTestFolder::Read(path),
              "source_vmr_file: /data/head.vmr\n\nNrOfFrames: 3\n 10  20  30\n 11  21  31\n 12  22  32\n");
    dlg.OnClearPath();
    EXPECT_EQ(m_doc->m_nCursorPathFrames, 0);
    // Saving without frames returns false and shows a message.
    EXPECT_FALSE(dlg.SavePath(m_folder.File("empty.3dp")));
    EXPECT_EQ(messages.LastText(), "No frames recorded!");
    ASSERT_TRUE(dlg.LoadPath(path));
    EXPECT_EQ(m_doc->m_nCursorPathFrames, 3);
    EXPECT_EQ(MtdText(dlg.m_pFrames), "3");
    EXPECT_EQ(MtdText(dlg.m_pFrame), "1");
    // The count is taken here so that the load below can be shown to add exactly one message.
    const std::size_t before = messages.Count();
    // A path recorded on another volume warns and loads.
    m_folder.Write("other.3dp", "source_vmr_file: /data/other.vmr\n\nNrOfFrames: 1\n  5   6   7\n");
    ASSERT_TRUE(dlg.LoadPath(m_folder.File("other.3dp")));
    EXPECT_EQ(messages.Count(), before + 1);
    EXPECT_EQ(messages.LastText(), kPathOtherVolume);
    EXPECT_EQ(m_doc->m_nCursorPathFrames, 1);
    // A path longer than the table: refused, the path kept.
    std::string longer = "source_vmr_file: /data/head.vmr\n\nNrOfFrames: 334\n";
    // 334 positions need 1002 numbers, two more than the table's 1000 elements can take.
    for (int i = 0; i < 334; ++i)
        longer += "1 2 3\n";
    m_folder.Write("long.3dp", longer);
    EXPECT_FALSE(dlg.LoadPath(m_folder.File("long.3dp")));
    EXPECT_NE(messages.LastText().find("334 positions"), std::string::npos) << messages.LastText();
    // The one position from other.3dp is still there, so the refused load has not touched the
    // path.
    EXPECT_EQ(m_doc->m_nCursorPathFrames, 1);
    EXPECT_FALSE(dlg.LoadPath(m_folder.File("missing.3dp")));
    EXPECT_EQ(messages.LastText(), kPathFileOpenFailed);
    // The document's commands are on now that their dialogs are there.
    EXPECT_TRUE(g_hookRunMovieTool.IsSet());
    EXPECT_TRUE(g_hookRun3DPathMovieDialog.IsSet());
}

// Drawing needs a window system.
class MovieToolDialogsOnDisplay : public MovieToolDialogs {};

TEST_F(MovieToolDialogsOnDisplay, TheViewpointMovieIsWrittenAtTenFramesASecond)
{
    // The window has to be on the screen before its OpenGL context is asked for.
    ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
    // A missing context fails the test, whereas missing ffmpeg tools only skip it.
    if (!m_view->context() || !m_view->context()->isValid())
        FAIL() << "no OpenGL context on the display";
    if (!gytest::HaveFfmpegTools())
        GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    m_view->Redraw();
    RecordFive();
    CViewpointMovieDlg dlg(*m_view);
    dlg.m_pAvi->setChecked(true);
    const std::string path = m_folder.File("viewpoints.avi");
    MessageRecorder messages;
    // With a path given, the AVI is written there and no file prompt is needed.
    ASSERT_TRUE(dlg.Play(path)) << messages.LastText();
    // The loop box is left off, so the play ends by itself after the last viewpoint; with it on,
    // this loop would not end.
    while (dlg.IsPlaying())
        dlg.OnTimer();
    EXPECT_EQ(dlg.FramesWritten(), 5);
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    const std::string probe = gytest::ProbeMovie(path);
    // Five frames at ten a second last 0.5 seconds.
    EXPECT_NE(probe.find("r_frame_rate=10/1\nnb_read_frames=5\nduration=0.500000\n"), std::string::npos) << probe;
}

TEST(ViewpointRecordingOnDisplay, OneThousandViewpointsEndTheRecording)
{
    gytest::SurfaceGL gl;
    if (!gl.Ok())
        FAIL() << "no OpenGL context on the display";
    SurfaceModel model;
    SetViewpointRecording(model, true);
    // There are five calls more than the table has records. The calls with x = 1000 to 1004 must
    // store nothing, so the last record keeps 999.
    for (int i = 0; i < 1005; ++i) {
        model.m_afTranslation[0] = static_cast<float>(i);
        SetViewpoint(model);
    }
    EXPECT_EQ(model.m_bRecordPath, 0);
    EXPECT_EQ(model.m_nPathFrames, 1000);
    // Record 999 starts at element 5994, the last group of six in the table's 6000 floats.
    EXPECT_EQ(model.m_pPath[6 * 999], 999.0f);
}

// Pictures of the dialogs for a look (GY_TEST_IMAGES names the folder).
TEST_F(MovieToolDialogs, DialogPicturesForALook)
{
    const char* dir = std::getenv("GY_TEST_IMAGES");
    if (!dir)
        GTEST_SKIP() << "GY_TEST_IMAGES is not set";
    // Five viewpoints are recorded first so that the picture shows the dialog with frames to play.
    RecordFive();
    const QString folder = QString::fromLatin1(dir);
    CViewpointMovieDlg viewpoints(*m_view);
    viewpoints.show();
    viewpoints.grab().save(folder + QStringLiteral("/viewpoint_movie.png"));
    // Type, slices and volumes are set before the movie tool is made, because its range is taken
    // from them.
    m_doc->m_strDataType = ".fmr";
    m_doc->m_nSlices = 4;
    m_doc->m_nVolumes = 3;
    CMovieToolDlg tool(*m_doc);
    tool.show();
    tool.grab().save(folder + QStringLiteral("/movie_tool.png"));
    C3dPathMovieDlg path(*m_doc);
    path.show();
    path.grab().save(folder + QStringLiteral("/path_movie.png"));
    CRecordAVIMovieDlg record;
    record.show();
    record.grab().save(folder + QStringLiteral("/record_avi.png"));
}
