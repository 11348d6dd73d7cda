// Recording a real surface window (needs a window system for its OpenGL
// context): 50 redraws make a movie of 2 seconds that ffprobe reads without
// warnings, whose frames ffmpeg decodes to the pixels read back; the window's
// picture saved as a .bmp that Pillow reads with the same pixels; each arrow
// key that turns the view records one frame and one viewpoint.

#include "MeshTestData.h"
#include "SurfaceWindowFixture.h"

#include "common/MediaTools.h"
#include "common/PythonScript.h"
#include "common/QtWait.h"
#include "platform/AviFile.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "surface/movies/FrameBitmap.h"
#include "surface/movies/MovieCommands.h"
#include "surface/movies/MovieTools.h"
#include "surface/window/OpenGLView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QOpenGLContext>

namespace {

class MovieRecordingOnDisplay : public gytest::SurfaceWindowFixture {
protected:
    void SetUp() override
    {
        SurfaceWindowFixture::SetUp();
        m_doc->m_nDimX = m_doc->m_nDimY = m_doc->m_nDimZ = 256;
        m_view = SwitchToSurfaceModule(*m_doc);
        ASSERT_NE(m_view, nullptr);
        MessageRecorder quiet;
        ASSERT_TRUE(m_view->CreateSphereMesh(0, "1280", 40.0f, 0));
        ASSERT_TRUE(gytest::WaitForExposed(m_area.get()));
        if (!m_view->context() || !m_view->context()->isValid())
            FAIL() << "no OpenGL context on the display";
        m_view->Redraw();
    }
    COpenGLView* m_view = nullptr;
    gytest::MeshTestFolder m_folder{"movie-recording"};
};

}  // namespace

TEST_F(MovieRecordingOnDisplay, FiftyRedrawsLastTwoSecondsAndDecodeToTheReadBackPixels)
{
    if (!gytest::HaveFfmpegTools())
        GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    const std::string path = m_folder.File("turning.avi");
    MessageRecorder messages;
    ASSERT_TRUE(ApplyRecordAVIMovie(*m_view, true, path)) << messages.LastText();
    EXPECT_TRUE(ApplyRecordAVIMovie(*m_view, true, m_folder.File("second.avi")));  // goes on into the first file
    // Each pass of the event loop draws the turned mesh once.
    for (int i = 0; i < 50; ++i) {
        m_view->m_afRotation[1] += 2.0f;
        m_view->Redraw();
        ASSERT_TRUE(gytest::WaitFor([&] { return m_view->m_pAviFile && m_view->m_pAviFile->FrameCount() > i; }))
            << i;
    }
    EXPECT_EQ(m_view->m_bRecordMovie, 1);
    EXPECT_EQ(m_view->m_pAviFile->FrameCount(), 50);
    FrameBitmap last;
    ASSERT_TRUE(m_view->ReadFrameBufferToDIB(last));
    EXPECT_FALSE(ApplyRecordAVIMovie(*m_view, false, ""));
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("second.avi")));

    const int w = last.header.biWidth, h = last.header.biHeight;
    const std::string probe = gytest::ProbeMovie(path);
    EXPECT_EQ(probe, "codec_name=rawvideo\nwidth=" + std::to_string(w) + "\nheight=" + std::to_string(h) +
                         "\npix_fmt=bgr24\nr_frame_rate=25/1\nnb_read_frames=50\nduration=2.000000\n");
    std::vector<std::uint8_t> decoded;
    std::string log;
    ASSERT_TRUE(gytest::DecodeMovie(path, "bgr24", m_folder.File("frames.raw"), decoded, log)) << log;
    EXPECT_EQ(log, "");
    const std::size_t frameBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    ASSERT_EQ(decoded.size(), 50 * frameBytes);
    // The last frame drawn is the picture read back afterwards (top row first in the decoding).
    const std::size_t row = FrameRowBytes(w);
    std::size_t differ = 0, lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            const std::uint8_t a = decoded[49 * frameBytes + static_cast<std::size_t>(y) * 3 * w + x];
            const std::uint8_t b = last.pixels[static_cast<std::size_t>(h - 1 - y) * row + x];
            differ += a != b;
            lit += b != 0;
        }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(lit, 1000u);  // the sphere is in the picture
}

TEST_F(MovieRecordingOnDisplay, TheWindowsPictureIsSavedAsABitmap)
{
    const std::string path = m_folder.File("picture.bmp");
    FrameBitmap frame;
    ASSERT_TRUE(m_view->ReadFrameBufferToDIB(frame));
    MessageRecorder messages;
    ASSERT_TRUE(ExportSurfaceWindowBitmap(*m_view, path)) << messages.LastText();
    EXPECT_EQ(std::filesystem::file_size(path), 54u + frame.pixels.size());
    const int w = frame.header.biWidth, h = frame.header.biHeight;
    const std::size_t row = FrameRowBytes(w);
    const std::size_t centre = static_cast<std::size_t>(h / 2) * row + static_cast<std::size_t>(w / 2) * 3;
    if (!gytest::FindScientificPython().empty()) {
        const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
w, h = int(sys.argv[2]), int(sys.argv[3])
assert im.size == (w, h), im.size
r, g, b = im.getpixel((w // 2, h - 1 - h // 2))
assert (b, g, r) == (int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])), (r, g, b)
)";
        EXPECT_TRUE(gytest::RunPython(script, {path, std::to_string(w), std::to_string(h),
                                               std::to_string(frame.pixels[centre]),
                                               std::to_string(frame.pixels[centre + 1]),
                                               std::to_string(frame.pixels[centre + 2])}));
    }
    // A folder that does not exist: the message, no file.
    EXPECT_FALSE(ExportSurfaceWindowBitmap(*m_view, m_folder.File("no/picture.bmp")));
    EXPECT_EQ(messages.LastText(), "Could not save OpenGL bitmap file");
}

TEST_F(MovieRecordingOnDisplay, EachArrowKeyRecordsOneFrameAndOneViewpoint)
{
    // Each key turns the view once: the movie and the viewpoint path get one
    // frame for it, whether the window drew at once or later. The main
    // window's status pane, in the same window as the view, is repainted at
    // once when the key shows the new viewpoint.
    auto* status = new QLabel(m_area.get());
    status->setGeometry(0, 0, 300, 20);
    status->show();
    const StatusTextHandler previous = SetStatusTextHandler([status](const std::string& text) {
        status->setText(QString::fromStdString(text));
        status->repaint();
    });
    struct Case {
        const char* name;
        bool movie, path;
    };
    for (const Case& c : {Case{"movie", true, false}, Case{"viewpoint path", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        if (c.movie) {
            ASSERT_TRUE(ApplyRecordAVIMovie(*m_view, true, m_folder.File(std::string(c.name) + ".avi")))
                << messages.LastText();
        }
        if (c.path) {
            m_view->m_pPath.clear();
            m_view->m_nPathFrames = 0;
            SetViewpointRecording(*m_view, true);
        }
        // What a key's paint leaves pending has come in after this long.
        const auto settle = [] { gytest::WaitFor([] { return false; }, 150); };
        settle();
        const int frames = c.movie ? m_view->m_pAviFile->FrameCount() : 0;
        const int entries = m_view->m_nPathFrames;
        int keys = 0;
        for (int key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(m_view, &press);
            ++keys;
            // Each key's picture is drawn before the next key comes.
            ASSERT_TRUE(gytest::WaitFor([&] {
                return (!c.movie || m_view->m_pAviFile->FrameCount() - frames >= keys) &&
                       (!c.path || m_view->m_nPathFrames - entries >= keys);
            })) << keys;
            settle();
        }
        // One frame and one viewpoint for each key. On a loaded machine the
        // window system may draw the view once more between two keys, and
        // that drawing is recorded too; every key recorded twice is the fault.
        if (c.movie) {
            const int recorded = m_view->m_pAviFile->FrameCount() - frames;
            EXPECT_GE(recorded, 4);
            EXPECT_LT(recorded, 8);
            ApplyRecordAVIMovie(*m_view, false, "");
        }
        if (c.path) {
            const int recorded = m_view->m_nPathFrames - entries;
            EXPECT_GE(recorded, 4);
            EXPECT_LT(recorded, 8);
            SetViewpointRecording(*m_view, false);
        }
        EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    }
    EXPECT_FALSE(status->text().isEmpty());
    SetStatusTextHandler(previous);
    delete status;
}
