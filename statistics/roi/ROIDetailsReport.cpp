/*
 * Formats the ROI DETAILS text: map type with degrees of freedom, element count, summary figures
 * and element list. ROIDetailsReportText first gathers pointers to the elements marked inside,
 * then passes over them once for extremes and sums and once more for the list. Every p it prints
 * goes through ROIDetailsProbability, so summary and list share one number format.
 */
#include "statistics/roi/ROIDetailsReport.h"

#include "platform/FormatText.h"

#include <cmath>

namespace gy {

namespace {

std::string ROIDetailsTypeLine(const MapReadoutInput& m)
{
    const char* key = "TypeOfStatistic:       ";
    switch (m.mapType) {
    case MapTypeT:
        // A positive df2 turns the label of a T map into F: df1 2 and df2 100 give F(2,100).
        // Otherwise it is t, where a positive randomEffectsDF replaces df1, but only if df1 is
        // positive too.
        if (m.df2 <= 0) {
            if (m.df1 <= 0)
                return std::string(key) + "t\n\n";
            return GyFormatText("%st(%i)\n\n", key, m.randomEffectsDF > 0 ? m.randomEffectsDF : m.df1);
        }
        if (m.df1 <= 0)
            return std::string(key) + "F\n\n";
        return GyFormatText("%sF(%i,%i)\n\n", key, m.df1, m.df2);
    case MapTypeR:
        if (m.df1 <= 0)
            return std::string(key) + "r\n\n";
        return GyFormatText("%sr(%i)\n\n", key, m.df1);
    case MapTypeLag:
        return std::string(key) + (m.df2 <= 0 ? "LAG\n\n" : "RC\n\n");
    case MapTypeF:
        if (m.df1 <= 0 || m.df2 <= 0)
            return std::string(key) + "F\n\n";
        return GyFormatText("%sF(%i,%i)\n\n", key, m.df1, m.df2);
    default:
        return std::string();
    }
}

} // namespace

std::string ROIDetailsProbability(float p)
{
    // Six decimals would print 4e-7 as 0.000000, so small values switch to exponent form, here
    // 4.0000e-07.
    return p > 1e-6f ? GyFormatText("%8.6f", static_cast<double>(p)) : GyFormatText("%6.4e", static_cast<double>(p));
}

std::string ROIDetailsReportText(const ROIDetailsInput& in)
{
    std::string t = "\n                ROI DETAILS\n\n";
    t += in.map.randomEffectsDF > 0 ? "RandomEffectsAnalysis: Yes\n\n" : "RandomEffectsAnalysis: No\n\n";
    t += ROIDetailsTypeLine(in.map);
    std::vector<const ROIDetailsElement*> used;
    for (const ROIDetailsElement& e : in.elements)
        if (e.inside)
            used.push_back(&e);
    const int n = static_cast<int>(used.size());
    t += GyFormatText(in.pixels ? "NrOfPixels:            %i\n\n" : "NrOfVoxels:            %i\n\n", n);
    // Stopping here keeps used[0] and the divisions by n below from running on an empty list.
    if (n == 0)
        return t;
    float statMin = used[0]->value, statMax = used[0]->value;
    double sum = 0.0, pSum = 0.0;
    for (const ROIDetailsElement* e : used) {
        // Extremes are chosen by magnitude but keep their sign: values -5, 1 and 3 give a minimum
        // of 1 and a maximum of -5.
        if (std::fabs(e->value) < std::fabs(statMin))
            statMin = e->value;
        if (std::fabs(e->value) > std::fabs(statMax))
            statMax = e->value;
        // The sum is signed, so positive and negative values cancel in both the average and the
        // weighted mass.
        sum += e->value;
        pSum += e->p;
    }
    t += GyFormatText("StatMinValue:          %f\n", static_cast<double>(statMin));
    t += GyFormatText("StatMaxValue:          %f\n\n", static_cast<double>(statMax));
    t += GyFormatText("AvgStatValue:          %f\n", sum / n);
    t += "AvgPValue:             " + ROIDetailsProbability(static_cast<float>(pSum / n)) + "\n\n";
    t += GyFormatText("StatWeightedMass:      %f\n", sum);
    t += "PWeightedMass:         " + ROIDetailsProbability(static_cast<float>(pSum)) + "\n\n";
    if (in.pixels) {
        t += "ListOfROIPixels\n\n";
        t += "  x   y  slice subROI   StatValue     p\n";
    } else {
        t += "ListOfROIVoxels\n\n";
        t += " x   y   z   subROI   StatValue     p\n";
    }
    t += "----------------------------------------------\n";
    for (const ROIDetailsElement* e : used) {
        // Coordinates and sub-region are stored from 0 and printed from 1.
        if (in.pixels)
            t += GyFormatText("%3i %3i   %2i     %2i    %9.6f  ", e->a + 1, e->b + 1, e->c + 1, e->subRegion + 1,
                                  static_cast<double>(e->value));
        else
            t += GyFormatText("%3i %3i %3i    %2i    %9.6f  ", e->a + 1, e->b + 1, e->c + 1, e->subRegion + 1,
                                  static_cast<double>(e->value));
        t += ROIDetailsProbability(e->p) + "\n";
    }
    return t;
}

} // namespace gy
