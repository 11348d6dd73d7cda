/*
 * Carries the display settings of a ROI time-course window into a plain record and back, and
 * changes the window's curve data directly. ROIOptionsFromWindow fills the record, Validate checks
 * its ranges, and ApplyROIOptions writes back only the editable display settings. ToggleROIFFT and
 * RemoveROILinearTrend bypass the record: they act on the window at once and leave flags in it for
 * later work.
 */
#include "statistics/roi/ROIOptions.h"

#include "math/LeastSquares.h"
#include "math/NumericArrays.h"

#include <algorithm>
#include <vector>

namespace gy {

bool ROIOptionsValues::Validate(std::string& message) const
{
    if (fXScale < -32000.0f || fXScale > 32000.0f) {
        message = "Please enter a value between -32000 and 32000 for \"XScale:\".";
        return false;
    }
    if (nFFTLow < 0 || nFFTHigh < 0 || nFFTLow > 100000 || nFFTHigh > 100000) {
        message = "Please enter band limits between 0 and 100000.";
        return false;
    }
    if (nXSkip < 0 || nYSkip < 0 || nXSkip > 10000 || nYSkip > 10000) {
        message = "Please enter skips between 0 and 10000.";
        return false;
    }
    return true;
}

// The GLM switches are not taken from the window, so they start from the record's defaults each
// time.
ROIOptionsValues ROIOptionsFromWindow(const ROITimeCourseWindowData& w, bool volumeDocument,
                                      const std::string& designFile)
{
    ROIOptionsValues v;
    v.fXScale = w.m_fXScale;
    v.fReferenceScale = w.m_fReferenceScale;
    v.strInfoSlice = w.m_strInfoSlice;
    v.strInfoX1 = w.m_strInfoX1;
    v.strInfoX2 = w.m_strInfoX2;
    v.strInfoY1 = w.m_strInfoY1;
    v.strInfoY2 = volumeDocument ? std::string() : w.m_strInfoY2;
    v.strInfoPixels = w.m_strInfoPixels;
    v.nFFTHigh = w.m_nFFTHigh;
    v.nFFTLow = w.m_nFFTLow;
    v.nXSkip = w.m_nXLabelSkip;
    v.nYSkip = w.m_nYLabelSkip;
    v.strDesignFile = designFile;
    v.volumeDocument = volumeDocument;
    return v;
}

void ApplyROIOptions(const ROIOptionsValues& v, ROITimeCourseWindowData& w)
{
    w.m_fXScale = v.fXScale;
    w.m_fReferenceScale = v.fReferenceScale;
    w.m_nFFTHigh = v.nFFTHigh;
    w.m_nFFTLow = v.nFFTLow;
    w.m_nXLabelSkip = v.nXSkip;
    w.m_nYLabelSkip = v.nYSkip;
}

std::string ToggleROIFFT(ROITimeCourseWindowData& w, int low, int high)
{
    w.m_nFFTLow = low;
    w.m_nFFTHigh = high;
    w.m_bShowSpectrum = w.m_bShowSpectrum ? 0 : 1;
    if (!w.m_bShowSpectrum)
        w.m_bApplyFilter = 1;
    return w.m_bShowSpectrum ? "Inverse FFT" : "FFT";
}

bool RemoveROILinearTrend(ROITimeCourseWindowData& w)
{
    const int curves = static_cast<int>(w.m_Plot.courses.size());
    if (curves < 1)
        return false;
    // m_nCurve counts from 1 and is forced into range: with three curves, 0 picks the first and 5
    // the third.
    const int c = std::clamp(w.m_nCurve - 1, 0, curves - 1);
    std::vector<float>& y = w.m_Plot.courses[static_cast<std::size_t>(c)];
    // The smaller of the two lengths keeps the loops below inside the vector.
    const int n = std::min(w.m_Plot.nTimePoints, static_cast<int>(y.size()));
    if (n < 2)
        return false;
    std::vector<float> x(static_cast<std::size_t>(n)), sig(static_cast<std::size_t>(n), 1.0f);
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    float a = 0.0f, b = 0.0f, siga = 0.0f, sigb = 0.0f, chi2 = 0.0f, q = 0.0f;
    // Two points leave no degree of freedom, which only the error estimates need.
    (void)FitStraightLine(FloatVector(x.data(), 1, n), FloatVector(y.data(), 1, n), n, FloatVector(sig.data(), 1, n),
                          0, &a, &b, &siga, &sigb, &chi2, &q);
    // n / 2 is an integer division. For y = 2, 4, 6, 8 the fit gives a = 0 and b = 2, the level is
    // 0 + 2 * 2 = 4, and every point becomes 4.
    const float level = a + b * static_cast<float>(n / 2);
    for (int i = 1; i <= n; ++i)
        y[static_cast<std::size_t>(i - 1)] = y[static_cast<std::size_t>(i - 1)] - (a + b * static_cast<float>(i)) + level;
    w.m_fTrendSlope = b;
    w.m_fTrendIntercept = a;
    w.m_bRecomputeAverage = 1;
    return true;
}

std::pair<int, int> ROIDesignFileSelection(const std::string& name)
{
    const int n = static_cast<int>(name.size());
    if (n <= 15)
        return {-1, -1};
    // A name of 20 characters gives {18, 19}, which selects one character close to the end.
    return {n - 2, n - 1};
}

} // namespace gy
