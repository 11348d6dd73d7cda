// Shift + "A&CF/CCF..." of a ROI time-course window: the correlation maps of
// the document with the window's shown course as the reference equal the
// maps the engine makes from that reference, without lag search.
#include "statistics/StatisticsRegistration.h"
#include "statistics/maps/CorrelationMaps.h"

#include "StatisticsDocFixture.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ROICourseMaps, ShownCourseIsTheReferenceOfTheMaps)
{
    RegisterStatistics();
    stattest::StatTempFolder dir;
    CGyroluxDoc doc, direct;
    ASSERT_TRUE(stattest::MakeStatFmr(doc, dir, 3, 8, 10, stattest::kPlantVolumes, stattest::PlantedCourses()));
    ASSERT_TRUE(stattest::MakeStatFmr(direct, dir, 3, 8, 10, stattest::kPlantVolumes, stattest::PlantedCourses()));
    // A shown course that follows the block, with some drift, centred (as a
    // course in percent signal change is): its negative values are values of
    // the reference like the others.
    std::vector<float> course(static_cast<std::size_t>(stattest::kPlantVolumes));
    for (int v = 0; v < stattest::kPlantVolumes; ++v)
        course[static_cast<std::size_t>(v)] =
            40.0f * stattest::PlantBlock(v) - 20.0f + 0.5f * static_cast<float>(v - stattest::kPlantVolumes / 2);

    doc.m_bCrossCorrelation = 1;
    auto* w = new CROITimeCourseDlg;
    w->m_pDoc = &doc;
    w->m_Plot.nTimePoints = stattest::kPlantVolumes;
    w->m_Plot.courses = {std::vector<float>(course.size(), 1.0f), course};
    w->m_nCurves = 2;
    w->m_nCurve = 2;
    ASSERT_TRUE(w->ComputeMapsWithShownCourse());
    EXPECT_EQ(doc.m_bCrossCorrelation, 0);
    EXPECT_EQ(doc.m_pReferenceTC, gy::ReferenceOfValues(course));
    EXPECT_EQ(doc.m_nMapDF1, stattest::kPlantVolumes);  // every volume takes part

    direct.m_bCrossCorrelation = 0;
    direct.m_pReferenceTC = gy::ReferenceOfValues(course);
    ASSERT_TRUE(ComputeCorrelationMaps(direct));
    EXPECT_EQ(doc.m_nMapType, direct.m_nMapType);
    for (int s = 0; s < 3; ++s)
        for (int p = 0; p < 80; ++p)
            EXPECT_EQ(doc.m_apMap2D1[s][p], direct.m_apMap2D1[s][p]) << s << "," << p;
    delete w;
}
