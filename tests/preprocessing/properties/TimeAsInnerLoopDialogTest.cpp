// The time-as-inner-loop prompt: numbers below 1 and texts that are no
// number are refused; the user-format test read asks it and reads the file
// with the answer, compared with numpy's reading of the same raw file.
#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "document/scanner/RegisterFileFormatDlg.h"
#include "platform/MessageBox.h"
#include "preprocessing/properties/TimeAsInnerLoopDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Operates the prompt in two ways: directly, by typing into its field and clicking OK, and from
// inside the test read of another dialog, where it opens modally. In the second case a timer set
// beforehand answers it, since the call does not return until the prompt closes. The resulting
// preview is compared pixel by pixel with one that a Python script computes from the same file.
TEST(TimeAsInnerLoopPrompt, RefusesTextsThatAreNoNumberOfAtLeastOne)
{
    MessageRecorder messages;
    CTimeAsInnerLoopDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), " Time as Inner Loop");
    auto* edit = dlg.findChild<QLineEdit*>("2370");
    ASSERT_NE(edit, nullptr);
    std::size_t shown = 0;
    // "2.5" begins with a valid number, so the whole text has to be read as an integer and not
    // just its start.
    for (const char* text : {"abc", "", "0", "-3", "2.5"}) {
        edit->setText(text);
        dlg.findChild<QPushButton*>("1")->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted) << text;
        // Each refusal shows exactly one message.
        EXPECT_EQ(messages.Count(), ++shown) << text;
        // The refused text does not reach the values, which keep the 1 they had.
        EXPECT_EQ(dlg.m_values.m_nVolumes, 1) << text;
    }
    edit->setText("5");
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_values.m_nVolumes, 5);
}

TEST(TimeAsInnerLoopPrompt, TheTestReadWithTimeFastestEqualsNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "python3 with numpy is not installed";
    MessageRecorder messages;
    // Links the prompt to the test read, which has to ask for the number of points itself.
    RegisterTimeAsInnerLoopDialog();
    constexpr int kSide = 8, kPoints = 5, kImage = 3;
    const std::filesystem::path raw = gytest::TempPath("gy_time_inner_loop.raw");
    const std::filesystem::path expected = gytest::TempPath("gy_time_inner_loop.preview");
    {
        std::mt19937 rng(57);
        // Values up to 4000 need both bytes, so a wrong byte order would change the picture.
        std::uniform_int_distribution<int> d(0, 4000);
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < kSide * kSide * kPoints; ++i) {
            const int v = d(rng);
            // The low byte goes first, matching the unswapped read below and the script's '<u2'.
            // The file is 8 x 8 x 5 x 2 = 640 bytes without a header.
            out.put(static_cast<char>(v & 0xff));
            out.put(static_cast<char>(v >> 8));
        }
    }

    CRegisterFileFormatDlg dlg;
    dlg.m_values.m_bMultiImageFile = 1;
    dlg.m_values.m_bTimeRunsFastest = 1;
    dlg.m_values.m_nImageNumber = kImage;
    dlg.m_values.m_nRows = kSide;
    dlg.m_values.m_nColumns = kSide;
    dlg.m_values.m_nPixelFormat = 1;
    dlg.m_values.m_bSwapBytes = 0;
    dlg.m_values.m_nHeaderSize = 0;
    dlg.m_values.m_strTestFile = raw.string();
    dlg.UpdateData(false);
    bool asked = false;
    // Must be set before OnTryReading: that call blocks in the prompt's own event loop, and the
    // timer fires there.
    QTimer::singleShot(0, [&asked] {
        auto* prompt = qobject_cast<CTimeAsInnerLoopDlg*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves just this lambda and not the test, so "asked" is checked again
        // after the call.
        ASSERT_NE(prompt, nullptr);
        asked = true;
        prompt->findChild<QLineEdit*>("2370")->setText(QString::number(kPoints));
        prompt->findChild<QPushButton*>("1")->click();
    });
    dlg.OnTryReading();
    ASSERT_TRUE(asked);
    ASSERT_EQ(messages.Count(), 0u) << messages.LastText();
    const QImage& preview = dlg.Preview();
    ASSERT_EQ(preview.width(), 256);

    // The reference picks image 3 as column index 2, stretches its smallest to largest value over
    // 0 to 255, dropping fractions, and centres the 8 x 8 pixels from row and column (256 - 8) / 2
    // = 124 on a ground of 192.
    const std::string script = R"(
import sys
import numpy as np
side, points, image = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
# Pixel p's points lie together; such a square image is stored transposed.
a = np.fromfile(sys.argv[1], dtype='<u2').reshape(side * side, points)[:, image - 1].reshape(side, side).T
a = a.astype(np.float64)
mn, rng = a.min(), a.max() - a.min()
out = np.full((256, 256), 192, dtype=np.uint8)
top = (256 - side) // 2
out[top:top + side, top:top + side] = ((a - mn) / rng * 255.0).astype(np.uint8)
out.tofile(sys.argv[2])
)";
    ASSERT_TRUE(gytest::RunPython(script, {raw.string(), expected.string(), std::to_string(kSide),
                                           std::to_string(kPoints), std::to_string(kImage)}));
    std::ifstream in(expected, std::ios::binary);
    const std::string referenceBytes = gytest::StreamBytes(in);
    std::vector<char> reference(referenceBytes.begin(), referenceBytes.end());
    ASSERT_EQ(reference.size(), 256u * 256u);
    int differing = 0;
    // The whole 256 x 256 area is compared, margin included. The cast is needed because char may
    // be signed, which would make values above 127 negative.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            differing += preview.scanLine(y)[x] != static_cast<std::uint8_t>(reference[y * 256 + x]);
    EXPECT_EQ(differing, 0);

    std::filesystem::remove(raw);
    std::filesystem::remove(expected);
}

TEST(TimeAsInnerLoopPrompt, CancelAbandonsTheTestRead)
{
    MessageRecorder messages;
    RegisterTimeAsInnerLoopDialog();
    CRegisterFileFormatDlg dlg;
    dlg.m_values.m_bMultiImageFile = 1;
    dlg.m_values.m_bTimeRunsFastest = 1;
    dlg.m_values.m_nRows = dlg.m_values.m_nColumns = 4;
    // The path does not exist, so a read that went ahead in spite of Cancel would show up as a
    // message.
    dlg.m_values.m_strTestFile = "/nonexistent/file.raw";
    dlg.UpdateData(false);
    QTimer::singleShot(0, [] {
        if (auto* prompt = qobject_cast<CTimeAsInnerLoopDlg*>(QApplication::activeModalWidget()))
            prompt->findChild<QPushButton*>("2")->click();
    });
    dlg.OnTryReading();
    // Nothing was read, so the missing file was never reported.
    EXPECT_EQ(messages.Count(), 0u) << messages.LastText();
    // No picture may be left either, not even an empty one of the preview's size.
    EXPECT_TRUE(dlg.Preview().isNull());
}

}  // namespace
