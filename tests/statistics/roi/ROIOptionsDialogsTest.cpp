// The Options dialog of a ROI time-course window and its ROI Details report.
#include "statistics/StatisticsRegistration.h"
#include "statistics/roi/ROIDetails.h"
#include "statistics/roi/ROITimeCourseOptionsDlg.h"

#include "StatisticsTestSupport.h"
#include "common/QtWait.h"
#include "document/GyroluxDoc.h"
#include "math/Statistics.h"
#include "platform/MessageBox.h"
#include "view2d/plots/ROIPlotLayout.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr int kOptionsPoints = 50;

// The two sines run about 7.2 and 1.7 cycles over the 50 points, so a band of 3 to 12 keeps the
// first and removes the second. The slope gives the trend removal something to find, and the
// modulo term adds a repeatable ripple of 0 to 4.
std::vector<float> OptionsTestCourse()
{
    std::vector<float> c;
    for (int t = 0; t < kOptionsPoints; ++t)
        c.push_back(800.0f + 1.5f * static_cast<float>(t) + 20.0f * std::sin(0.9f * static_cast<float>(t)) +
                    8.0f * std::sin(0.21f * static_cast<float>(t)) + static_cast<float>((t * 7) % 5));
    return c;
}

// The window only borrows doc, so the document must outlive it; the tests close the window while
// doc is still in scope. The fields are filled before Create so that the window is built with them
// in place. The info texts agree with each other: columns 5 to 6 and rows 7 to 8 make 4 pixels.
CROITimeCourseDlg* MakeOptionsWindow(CGyroluxDoc& doc)
{
    auto* w = new CROITimeCourseDlg;
    w->m_pDoc = &doc;
    w->m_Plot.nTimePoints = kOptionsPoints;
    w->m_Plot.courses = {OptionsTestCourse()};
    w->m_Plot.info.pixels[0] = 4;
    w->m_nCurves = 1;
    w->m_nCurve = 1;
    w->m_nLastTime = kOptionsPoints;
    w->m_strInfoSlice = "2";
    w->m_strInfoX1 = "5";
    w->m_strInfoX2 = "6";
    w->m_strInfoY1 = "7";
    w->m_strInfoY2 = "8";
    w->m_strInfoPixels = "4";
    w->Create(nullptr);
    return w;
}

// Widgets are found by object name, mostly a number written as text. findChild returns null when
// the name or the widget type does not match, and the callers use the result unchecked.
QPushButton* OptionsButton(QWidget& dlg, const char* id)
{
    return dlg.findChild<QPushButton*>(QString::fromLatin1(id));
}

}  // namespace

TEST(ROITimeCourseOptions, FFTToggleAndLinearTrendMatchNumpy)
{
    if (gytest::FindScientificPython().empty())
        GTEST_SKIP() << "no python3 with numpy";
    RegisterStatistics();
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    CROITimeCourseDlg* w = MakeOptionsWindow(doc);
    const std::vector<float> course = OptionsTestCourse();
    const int N = gy::ROISpectrumLength(kOptionsPoints);
    // The script pads the course to N points with its mean, centred, and clears bins outside the
    // band but keeps bin 0, so the level survives. Limits are given in cycles per course and
    // scaled by N / n: with N = 64 and n = 50, 3 and 12 would become bins 4 and 15, the upper one
    // excluded. The trend part subtracts the fitted line and adds back its height at x = n // 2.
    // Output order is band, trend, intercept, slope.
    const std::string script = R"(
import sys, numpy as np
d = sys.argv[1]
y = np.fromfile(d + '/extra.f32', dtype=np.float32).astype(np.float64)
n = len(y); N = int(sys.argv[2]); low = int(sys.argv[3]); high = int(sys.argv[4])
off = (N - n) // 2
pad = np.full(N, y.mean()); pad[off:off + n] = y
X = np.fft.rfft(pad); q = N / n
hi = int(high * q + 0.5); lo = int(low * q + 0.5)
X[hi:] = 0; X[1:max(lo, 1)] = 0; X[N // 2] = 0
band = np.fft.irfft(X, N)[off:off + n]
x = np.arange(1, n + 1); b, a = np.polyfit(x, y, 1)
trend = y - (a + b * x) + (a + b * (n // 2))
np.concatenate([band, trend, [a, b]]).tofile(d + '/out.f64')
)";
    const std::vector<double> ref = stattest::RunReference(script, "roi_options", {}, course,
                                                           {std::to_string(N), "3", "12"});
    // Fatal on purpose, because the loops below index ref up to its last two entries, the
    // intercept and the slope.
    ASSERT_EQ(ref.size(), 2u * kOptionsPoints + 2u);

    {
        CROITimeCourseOptionsDlg dlg(*w);
        EXPECT_EQ(dlg.findChild<QGroupBox*>(QStringLiteral("ROIInfos"))->title().toStdString(), "ROI infos");
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1416"))->text().toStdString(), "4");
        // The band limits have to be in their fields before the button is clicked. The first click
        // switches to the spectrum, the second back to the time course.
        dlg.findChild<QLineEdit*>(QStringLiteral("1575"))->setText(QStringLiteral("3"));
        dlg.findChild<QLineEdit*>(QStringLiteral("1576"))->setText(QStringLiteral("12"));
        QPushButton* fft = OptionsButton(dlg, "1574");
        fft->click();
        EXPECT_EQ(fft->text().toStdString(), "Inverse FFT");
        EXPECT_EQ(w->m_bShowSpectrum, 1);
        fft->click();
        EXPECT_EQ(fft->text().toStdString(), "&FFT");
        EXPECT_EQ(w->m_bShowSpectrum, 0);
        // The plot band-passes the course at its next paint.
        w->m_plot.BuildScene(400, 300);
        // The filtered samples now stand in m_Plot.courses[0] itself, in place of the raw ones.
        EXPECT_EQ(w->m_bApplyFilter, 0);
        for (int t = 0; t < kOptionsPoints; ++t)
            EXPECT_NEAR(w->m_Plot.courses[0][static_cast<std::size_t>(t)], ref[static_cast<std::size_t>(t)], 2e-2)
                << t;
        // The effects stay although the dialog is cancelled.
        dlg.reject();
    }
    // The band-pass replaced the samples, while the trend reference was computed from the raw
    // course, so the raw course is put back first.
    w->m_Plot.courses = {course};
    {
        CROITimeCourseOptionsDlg dlg(*w);
        OptionsButton(dlg, "1207")->click();
        for (int t = 0; t < kOptionsPoints; ++t)
            EXPECT_NEAR(w->m_Plot.courses[0][static_cast<std::size_t>(t)],
                        ref[static_cast<std::size_t>(kOptionsPoints + t)], 2e-2)
                << t;
        // The fit counts points from 1, so the intercept is the line's height one step before the
        // first sample.
        EXPECT_NEAR(w->m_fTrendIntercept, ref[2 * kOptionsPoints], 1e-2);
        EXPECT_NEAR(w->m_fTrendSlope, ref[2 * kOptionsPoints + 1], 1e-4);
        // Once more: the course is flat already and stays.
        const std::vector<float> once = w->m_Plot.courses[0];
        // A second removal finds a slope near 0 and adds back the level it subtracts, so the
        // samples stay within the tolerance.
        OptionsButton(dlg, "1207")->click();
        for (int t = 0; t < kOptionsPoints; ++t)
            EXPECT_NEAR(w->m_Plot.courses[0][static_cast<std::size_t>(t)], once[static_cast<std::size_t>(t)], 2e-2);
        EXPECT_NEAR(w->m_fTrendSlope, 0.0f, 1e-4);
    }
    w->close();
}

TEST(ROITimeCourseOptions, DisplaySettingsOnOkAndTheDesignFile)
{
    RegisterStatistics();
    CGyroluxDoc doc;
    doc.m_strDataType = ".vmr";
    CROITimeCourseDlg* w = MakeOptionsWindow(doc);
    // The window's "&Options" runs the dialog, whose "Details..." runs the report.
    bool options = false, details = false;
    // Both handlers have to be in place before the click that opens their dialog, since a modal
    // dialog holds up that click until it is closed. The inner handler may capture d by reference
    // because the outer one is still running, inside its own click, while the report is open. It
    // rejects the report first and then the options dialog, so both clicks can return.
    gytest::OnModal("232", [&](QWidget* d) {
        gytest::OnModal("380", [&](QWidget* r) {
            details = true;
            static_cast<QDialog*>(r)->reject();
            static_cast<QDialog*>(d)->reject();
        });
        options = true;
        OptionsButton(*d, "2446")->click();
    });
    w->findChild<QPushButton*>(QStringLiteral("OnOptions"))->click();
    // The flags prove that both dialogs really opened; without them a button that does nothing
    // would pass unnoticed.
    EXPECT_TRUE(options);
    EXPECT_TRUE(details);
    {
        CROITimeCourseOptionsDlg dlg(*w);
        // A volume's region: VOI infos, no fourth coordinate.
        EXPECT_EQ(dlg.findChild<QGroupBox*>(QStringLiteral("ROIInfos"))->title().toStdString(), "VOI infos");
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1415Caption"))->text().toStdString(), "Cluster:");
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1420"))->text().toStdString(), "");
        // The GLM fit and the VOI definition are there.
        EXPECT_TRUE(OptionsButton(dlg, "1887")->isEnabled());
        EXPECT_TRUE(OptionsButton(dlg, "2386")->isEnabled());
        // Typing into the design file has no effect; Browse's choice shows its end.
        auto* design = dlg.findChild<QLineEdit*>(QStringLiteral("2511"));
        design->setText(QStringLiteral("typed"));
        // setText does not emit textEdited, which Qt reserves for input by the user, so the signal
        // is sent by hand to imitate typing. The field then returns to the empty text it had, as
        // no file has been chosen yet.
        emit design->textEdited(QStringLiteral("typed"));
        EXPECT_EQ(design->text().toStdString(), "");
        const std::string path = "/home/user/studies/design/run1-fir-model.rtc";
        dlg.TakeDesignFile(path);
        EXPECT_EQ(design->text().toStdString(), path);
        // Selecting from the second last character moves the view of a long path to its end. The
        // path has 44 characters, so the selection starts at index 42.
        EXPECT_EQ(design->selectionStart(), static_cast<int>(path.size()) - 2);
        // The document takes the path at once, before OK is clicked.
        EXPECT_EQ(doc.m_strROIGLMDesignFile, path);
        dlg.findChild<QLineEdit*>(QStringLiteral("1173"))->setText(QStringLiteral("-4"));
        dlg.findChild<QLineEdit*>(QStringLiteral("1849"))->setText(QStringLiteral("2"));
        dlg.findChild<QLineEdit*>(QStringLiteral("1719"))->setText(QStringLiteral("0.5"));
        OptionsButton(dlg, "1")->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(w->m_fXScale, -4.0f);
    EXPECT_EQ(w->m_nXLabelSkip, 2);
    EXPECT_EQ(w->m_fReferenceScale, 0.5f);
    {
        // The next dialog starts with the document's design file; a bad number keeps it open.
        CROITimeCourseOptionsDlg dlg(*w);
        EXPECT_EQ(dlg.m_values.strDesignFile, doc.m_strROIGLMDesignFile);
        MessageRecorder messages;
        dlg.findChild<QLineEdit*>(QStringLiteral("1850"))->setText(QStringLiteral("x"));
        OptionsButton(dlg, "1")->click();
        // A dialog that was never finished also reports a result other than Accepted, so the
        // single recorded message is what shows that the input was refused.
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(messages.Count(), 1u);
    }
    w->close();
}

TEST(ROITimeCourseOptions, DetailsReportOfASliceRegion)
{
    RegisterStatistics();
    CGyroluxDoc doc;
    doc.m_strDataType = ".fmr";
    doc.m_nDimX = 4;
    doc.m_nDimY = 3;
    doc.m_nSlices = 2;
    doc.m_nMapType = 1;
    doc.m_nMapDF1 = 30;
    doc.m_nMapDF2 = 0;
    // Only slice index 1 gets a map; index 0 stays without one for the lookup below. The buffer
    // holds 4 * 3 values and is cleared by hand before three of them are set.
    doc.m_apMap2D1[1] = GyAlloc<float>(12);
    for (int i = 0; i < 12; ++i)
        doc.m_apMap2D1[1][i] = 0.0f;
    // Values are stored row by row at y * 4 + x, so this is x = 2, y = 1, the first pixel of the
    // region below.
    doc.m_apMap2D1[1][1 * 4 + 2] = 2.5f;
    doc.m_apMap2D1[1][2 * 4 + 2] = -3.0f;
    doc.m_apMap2D1[1][2 * 4 + 3] = 0.5f;
    CROITimeCourseDlg* w = MakeOptionsWindow(doc);
    // Three pixels of slice 2 and one outside the images (left out).
    w->m_aPixels = {{2, 1, 1, 0}, {2, 2, 1, 0}, {3, 2, 1, 0}, {7, 2, 1, 0}};
    // Both start at 1 so that an untouched output can be told from a written zero. A pixel outside
    // the images returns 0 and leaves value alone, whereas a slice without a map returns 1 and
    // writes zeros.
    float value = 1.0f, p = 1.0f;
    EXPECT_EQ(GetMapValueAtPixel(doc, 7, 2, 1, &value, &p), 0);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(GetMapValueAtPixel(doc, 1, 1, 0, &value, &p), 1);  // no map on slice 1: zeros
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(p, 0.0f);
    CROITimeCourseOptionsDlg dlg(*w);
    const std::string text = dlg.DetailsText();
    std::ostringstream expected;
    char line[200];
    expected << "\n                ROI DETAILS\n\nRandomEffectsAnalysis: No\n\nTypeOfStatistic:       t(30)\n\n"
             << "NrOfPixels:            3\n\nStatMinValue:          0.500000\nStatMaxValue:          -3.000000\n\n"
             << "AvgStatValue:          0.000000\n";
    // Only the start is compared, because the lines after the average value depend on computed p
    // values.
    EXPECT_EQ(text.substr(0, expected.str().size()), expected.str());
    std::snprintf(line, sizeof line, "  3   2    2      1     2.500000  %s\n",
                  gy::ROIDetailsProbability(PValueFromT(2.5f, 30.0f)).c_str());
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The left-out pixel (7, 2) would be listed as 8, 3.
    EXPECT_EQ(text.find("  8   3 "), std::string::npos);

    CROIDetailsDlg details(text, &dlg);
    EXPECT_EQ(details.TextControl()->toPlainText().toStdString(), text);
    // The report aligns its columns with spaces, which only line up in a fixed-pitch font.
    EXPECT_TRUE(QFontInfo(details.TextControl()->font()).fixedPitch());
    const std::filesystem::path saved = gytest::TempPath("gy_roi_details.txt");
    ASSERT_TRUE(details.SaveTo(saved.string()));
    std::ifstream in(saved);
    std::stringstream back;
    back << in.rdbuf();
    EXPECT_EQ(back.str(), text);
    std::filesystem::remove(saved);
    // A report that cannot be saved says so.
    MessageRecorder messages;
    EXPECT_FALSE(details.SaveTo("/nonexistent-folder/details.txt"));
    EXPECT_TRUE(messages.Has("ERROR: Can not write ROI details file"));
    w->close();
}
