// The movie player: a written movie opens with its name as caption and steps
// through its frames; a file that is no movie gives a message and no window.

#include "platform/AviFile.h"
#include "platform/AviPlayer.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

TEST(AviPlayer, OpensAndStepsThroughTheFrames)
{
    std::random_device rd;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("gy-avi-play-" + std::to_string(rd()) + ".avi")).string();
    // Four frames of 4 x 3 pixels, each filled with one value: 0, 50, 100 and 150.
    std::vector<std::vector<std::uint8_t>> frames(4, std::vector<std::uint8_t>(12));
    std::vector<AviFrameView> views;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        std::fill(frames[n].begin(), frames[n].end(), std::uint8_t(n * 50));
        views.push_back({4, 3, frames[n].data(), 0});
    }
    // Each index stands for the grey of the same value, so a shown pixel tells which frame it came
    // from.
    std::vector<RGBQuad> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    std::string message;
    ASSERT_TRUE(WriteAviMovie(path, views, grey, message)) << message;

    // Must exist before the player opens, so that it counts the messages from then on.
    MessageRecorder messages;
    QPointer<CAviPlayerWindow> w = OpenAviPlayer(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), path);
    EXPECT_TRUE(w->IsPlaying());
    // Playback is stopped first; otherwise it could move on between setting the slider and
    // checking the frame.
    w->Stop();
    w->findChild<QSlider*>("AviPosition")->setValue(2);
    EXPECT_EQ(w->CurrentFrame(), 2);
    const QImage shown = w->findChild<QLabel*>("AviFrame")->pixmap().toImage();
    // Frame 2 is filled with 2 * 50 = 100.
    EXPECT_EQ(qGray(shown.pixel(1, 1)), 100);
    w->close();
    EXPECT_EQ(messages.Count(), 0u);

    // Replaces the movie by a RIFF file of another form, which must bring the first message.
    std::ofstream(path, std::ios::binary) << "RIFF1234WAVE";
    EXPECT_EQ(OpenAviPlayer(path), nullptr);
    EXPECT_EQ(messages.Count(), 1u);
    std::filesystem::remove(path);
}
