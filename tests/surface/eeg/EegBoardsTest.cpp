// The waveform boards of the sensor array drawn off screen: the board square
// at the sensor, the zero and trigger lines, the waveforms of both data sets
// at their amplitude, the channel labels, and the switches that leave each out.

#include "SurfaceGLFixture.h"

#include "surface/eeg/EegFiles.h"
#include "surface/eeg/EegPoints.h"
#include "surface/window/OutlineFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kEbW = 240;
constexpr int kEbH = 240;
constexpr int kEbSamples = 50;

// A pixel within 3 of the colour.
bool EbNear(QRgb p, int r, int g, int b)
{
    return std::abs(qRed(p) - r) <= 3 && std::abs(qGreen(p) - g) <= 3 && std::abs(qBlue(p) - b) <= 3;
}

// The rows and columns of the pixels that satisfy `pick`.
struct EbPixels {
    int count = 0;
    int minX = kEbW, maxX = -1, minY = kEbH, maxY = -1;
    double meanY = 0;
};
template <typename Pick>
EbPixels EbFind(const QImage& image, Pick pick)
{
    EbPixels p;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pick(image.pixel(x, y))) {
                ++p.count;
                p.minX = std::min(p.minX, x);
                p.maxX = std::max(p.maxX, x);
                p.minY = std::min(p.minY, y);
                p.maxY = std::max(p.maxY, y);
                p.meanY += y;
            }
    if (p.count > 0)
        p.meanY /= p.count;
    return p;
}

class EegBoardsOnDisplay : public gytest::SurfaceGLTest {
protected:
    void SetUp() override
    {
        SurfaceGLTest::SetUp();
        if (HasFatalFailure())
            return;
        gytest::SetTestCamera(m_model);
        // The sensor array faces the viewer, as after loading the data.
        m_model.m_afRotation[0] = 180.0f;
        m_model.m_bCullBackFaces = 0;
        m_model.m_fBoardSize = 120.0f;

        // Channel 0 at the origin; the others far outside the picture.
        gy::EegWaveforms data;
        data.points = kEbSamples;
        data.prestimulusPoints = 10;  // the trigger line at 10/50 of the board
        data.scale = 40.0f;
        data.rows.assign(gy::kEegChannels, std::vector<float>(kEbSamples, 10.0f));  // a quarter of the scale
        std::vector<std::array<float, 9>> positions(gy::kEegChannels);
        for (int i = 1; i < gy::kEegChannels; ++i)
            positions[static_cast<std::size_t>(i)][1] = 5000.0f;
        gy::SetEegData(m_model, data, &positions);
    }
    QImage Draw() { return m_gl.Render(m_model, kEbW, kEbH); }

    static bool Board(QRgb p) { return qBlue(p) > 60 && qBlue(p) >= qRed(p) && qRed(p) == qGreen(p); }
    static bool Blue(QRgb p) { return EbNear(p, 0, 77, 178); }
    static bool Orange(QRgb p) { return EbNear(p, 178, 77, 0); }
    static bool Black(QRgb p) { return (p & 0xFFFFFF) == 0; }

    SurfaceModel m_model;
};

TEST_F(EegBoardsOnDisplay, BoardWithZeroLineTriggerAndWaveform)
{
    const QImage image = Draw();
    const EbPixels board = EbFind(image, &Board);
    ASSERT_GT(board.count, 1000);
    const double side = board.maxX - board.minX + 1;
    EXPECT_NEAR(board.maxY - board.minY + 1, side, 2.0);  // a square
    const double cx = (board.minX + board.maxX) / 2.0, cy = (board.minY + board.maxY) / 2.0;
    EXPECT_NEAR(cx, kEbW / 2.0, 2.0);
    EXPECT_NEAR(cy, kEbH / 2.0, 2.0);

    // The waveform: a constant quarter of the scale, a quarter of the board
    // from its middle, across the board from the first sample on.
    const EbPixels wave = EbFind(image, &Blue);
    ASSERT_GT(wave.count, 50);
    EXPECT_NEAR(std::abs(wave.meanY - cy), side / 4.0, 2.5);
    EXPECT_LE(wave.maxY - wave.minY, 6);
    EXPECT_NEAR(wave.maxX - wave.minX + 1, side * (1.0 - 1.0 / kEbSamples), 3.0);

    // The zero line through the middle and the trigger line at 10/50 - 0.5
    // of the board from the middle, both black on the board.
    const int row = static_cast<int>(cy + 0.5);
    int zeroLine = 0;
    for (int x = board.minX + 4; x <= board.maxX - 4; ++x)
        zeroLine += Black(image.pixel(x, row)) || Black(image.pixel(x, row - 1)) ? 1 : 0;
    EXPECT_GT(zeroLine, side * 0.9);
    const double triggerX = 0.3 * side;  // |10/50 - 0.5|
    int trigger = 0;
    for (int x = 0; x < kEbW; ++x)
        if (std::abs(std::abs(x - cx) - triggerX) < 2.5 && Black(image.pixel(x, board.minY + 5)))
            ++trigger;
    EXPECT_GE(trigger, 1);
    EXPECT_FALSE(Black(image.pixel(static_cast<int>(cx), board.minY + 5)));  // not at the middle

    // No second data set: nothing orange.
    EXPECT_EQ(EbFind(image, &Orange).count, 0);
}

TEST_F(EegBoardsOnDisplay, AddedDataSetOnTheOtherSide)
{
    // The added set of the opposite sign lies a quarter of the board on the
    // other side of the zero line, in its own colour.
    const EbPixels first = EbFind(Draw(), &Blue);
    ASSERT_TRUE(gy::AddEegData(m_model, std::vector<std::vector<float>>(gy::kEegChannels,
                                                                         std::vector<float>(kEbSamples, -10.0f))));
    const QImage image = Draw();
    const EbPixels board = EbFind(image, &Board);
    const EbPixels second = EbFind(image, &Orange);
    ASSERT_GT(second.count, 50);
    const double cy = (board.minY + board.maxY) / 2.0;
    EXPECT_LT((first.meanY - cy) * (second.meanY - cy), 0.0);
    EXPECT_NEAR(std::abs(second.meanY - cy), std::abs(first.meanY - cy), 2.0);
}

TEST_F(EegBoardsOnDisplay, SwitchesLeaveOutBoardsWaveformsAndLabels)
{
    m_model.m_bShowBoards = 0;
    QImage image = Draw();
    EXPECT_EQ(EbFind(image, &Board).count, 0);
    EXPECT_GT(EbFind(image, &Blue).count, 50);

    m_model.m_bShowElectrodeWaveforms = 0;
    image = Draw();
    EXPECT_EQ(EbFind(image, [](QRgb p) { return !Black(p); }).count, 0);

    // Labels in yellow through the bitmap font, left of the middle.
    m_model.m_bShowBoards = 1;
    m_model.m_bShowChannelLabels = 1;
    m_gl.MakeCurrent();
    m_model.m_nBitmapFontBase = CreateBitmapFontLists("Sans", 16);
    ASSERT_NE(m_model.m_nBitmapFontBase, 0u);
    image = Draw();
    const EbPixels yellow = EbFind(image, [](QRgb p) { return EbNear(p, 255, 255, 0); });
    EXPECT_GT(yellow.count, 10);
    EXPECT_LT(yellow.maxX, kEbW / 2);
    m_gl.MakeCurrent();
    DeleteFontLists(m_model.m_nBitmapFontBase);
    m_model.m_nBitmapFontBase = 0;

    // No channels: no boards at all.
    m_model.m_nEEGChannels = 0;
    EXPECT_EQ(EbFind(Draw(), [](QRgb p) { return !Black(p); }).count, 0);
}

}  // namespace
