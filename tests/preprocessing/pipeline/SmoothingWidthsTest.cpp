// A spatial smoothing width given in millimetres is that width along every
// axis of a run, whatever the pixel sizes: the script method's output equals
// scipy.ndimage.gaussian_filter with each axis's own sigma (the FWHM over
// that axis's voxel size), within each image and in 3D, in the space domain
// and in the frequency domain (a circular convolution in the plane of each
// image: scipy's "wrap").

#include "PreprocessingDocFixture.h"

#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"
#include "preprocessing/PreprocessingRegistration.h"
#include "preprocessing/pipeline/DocumentPreprocessingMethods.h"
#include "preprocessing/smoothing/GaussianKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SmoothingWidths : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDocument();
        RegisterPreprocessing();
        g_bPreprocessingAbort = 0;
    }
    void TearDown() override { g_bPreprocessingAbort = 0; }
};

// 12 slices x 2 volumes of 64 rows x 32 columns (powers of 2 for the
// frequency domain), random values: every frequency is there to be weighted.
constexpr int kSwSlices = 12, kSwVolumes = 2, kSwRows = 64, kSwColumns = 32;

struct SwCase {
    const char* label;
    float pixelX, pixelY, sliceDistance;  // mm
    float fwhm;                           // mm
    int spaceDomain, in3D;
};

std::string SwJoined(const std::vector<double>& v)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < v.size(); ++i)
        s << (i ? "," : "") << v[i];
    return s.str();
}

}  // namespace

TEST_F(SmoothingWidths, MillimetresAreThatWidthAlongEveryAxisInEveryForm)
{
    if (!pptest::HavePython())
        GTEST_SKIP() << "python3 with numpy and scipy is missing";
    const SwCase cases[] = {
        {"2D, 3.3 x 0.7 mm pixels", 3.3f, 0.7f, 2.0f, 6.0f, 1, 0},
        {"2D, 3 x 2 mm pixels", 3.0f, 2.0f, 3.0f, 6.0f, 1, 0},
        {"2D frequency domain, 3 x 3 mm pixels", 3.0f, 3.0f, 3.0f, 6.0f, 0, 0},
        {"2D frequency domain, 3.3 x 0.7 mm pixels", 3.3f, 0.7f, 2.0f, 6.0f, 0, 0},
        {"3D frequency domain, 3.3 x 0.7 x 2 mm voxels", 3.3f, 0.7f, 2.0f, 6.0f, 0, 1},
    };
    pptest::RunData run(kSwSlices, kSwVolumes, kSwRows, kSwColumns);
    std::mt19937 random(116);
    std::uniform_int_distribution<int> value(0, 4000);
    for (std::uint16_t& v : run.values)
        v = static_cast<std::uint16_t>(value(random));

    std::vector<std::unique_ptr<pptest::TempFolder>> folders;
    std::vector<std::string> jobs;
    std::vector<pptest::RunData> outputs;
    for (const SwCase& c : cases) {
        SCOPED_TRACE(c.label);
        folders.push_back(std::make_unique<pptest::TempFolder>());
        const pptest::TempFolder& dir = *folders.back();
        CGyroluxDoc doc;
        ASSERT_TRUE(pptest::MakeProject(doc, dir, run));
        doc.m_strFileName = "run.fmr";
        doc.m_fTR = 2000.0f;
        doc.m_fInplaneResolutionX = c.pixelX;
        doc.m_fInplaneResolutionY = c.pixelY;
        doc.m_fSliceThickness = c.sliceDistance;
        doc.m_fSliceGap = 0.0f;
        MessageRecorder messages;
        EXPECT_TRUE(DocSpatialGaussianSmoothing(doc, c.fwhm, "mm", c.spaceDomain, c.in3D, "out.fmr", "out-"))
            << c.label << ": " << messages.LastText();
        outputs.push_back(pptest::ReadRun(dir.Folder(), "out-", kSwSlices, kSwVolumes, kSwRows, kSwColumns));

        // The slice files hold [slice][volume][row][column].
        pptest::WriteRaw(dir.File("in.raw"), run.values);
        std::vector<double> axes = {3, 2}, sigmas, truncates;
        std::vector<std::string> modes;
        std::vector<float> pixels = {c.fwhm / c.pixelX, c.fwhm / c.pixelY};
        if (c.in3D) {
            axes.push_back(0);
            pixels.push_back(c.fwhm / c.sliceDistance);
        }
        for (std::size_t a = 0; a < pixels.size(); ++a) {
            const double sigma = gy::GaussianSigma(pixels[a]);
            sigmas.push_back(sigma);
            // The space domain's kernel reaches h taps; the frequency domain's
            // Gaussian has no end in the plane of an image.
            const bool wrap = c.spaceDomain == 0 && a < 2;
            truncates.push_back(wrap ? 8.0 : double(gy::GaussianHalfWidth(pixels[a])) / sigma);
            modes.push_back(wrap ? "wrap" : "nearest");
        }
        std::string axisText;
        for (std::size_t a = 0; a < axes.size(); ++a)
            axisText += (a ? "," : "") + std::to_string(int(axes[a]));
        std::string modeText;
        for (std::size_t a = 0; a < modes.size(); ++a)
            modeText += (a ? "," : "") + modes[a];
        jobs.push_back("scipynd " + dir.File("in.raw") + " " + dir.File("scipy.raw") + " " +
                       std::to_string(kSwSlices) + "," + std::to_string(kSwVolumes) + "," + std::to_string(kSwRows) +
                       "," + std::to_string(kSwColumns) + " " + axisText + " " + SwJoined(sigmas) + " " +
                       SwJoined(truncates) + " " + modeText);
    }
    ASSERT_TRUE(pptest::RunReference(*folders.front(), jobs));

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const SwCase& c = cases[k];
        const std::vector<double> ref = pptest::ReadRaw<double>(folders[k]->File("scipy.raw"));
        if (outputs[k].values.size() != ref.size()) {
            ADD_FAILURE() << c.label << ": no smoothed run";
            continue;
        }
        // Away from the borders where the space domain's edge rule (the
        // centre value outside) differs from scipy's nearest value.
        const int hx = c.spaceDomain ? gy::GaussianHalfWidth(c.fwhm / c.pixelX) : 0;
        const int hy = c.spaceDomain ? gy::GaussianHalfWidth(c.fwhm / c.pixelY) : 0;
        const int hz = c.in3D ? gy::GaussianHalfWidth(c.fwhm / c.sliceDistance) : 0;
        double worst = 0.0, sum = 0.0;
        std::size_t count = 0;
        for (int s = hz; s < kSwSlices - hz; ++s)
            for (int v = 0; v < kSwVolumes; ++v)
                for (int y = hy; y < kSwRows - hy; ++y)
                    for (int x = hx; x < kSwColumns - hx; ++x) {
                        const std::size_t i =
                            ((std::size_t(s) * kSwVolumes + v) * kSwRows + y) * kSwColumns + std::size_t(x);
                        const double d = std::fabs(double(outputs[k].values[i]) - ref[i]);
                        worst = std::max(worst, d);
                        sum += d;
                        ++count;
                    }
        ASSERT_GT(count, 0u) << c.label;
        std::printf("[          ] %s: largest difference %.3f, mean %.3f\n", c.label, worst, sum / double(count));
        // Each pass stores whole numbers (truncated or rounded, three passes in 3D).
        EXPECT_LE(worst, c.in3D ? 2.01 : 1.01) << c.label;
        EXPECT_LE(sum / double(count), 0.75) << c.label;
    }
}
