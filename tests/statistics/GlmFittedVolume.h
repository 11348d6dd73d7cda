#pragma once
// A volume with a fitted single-study GLM for the tests of the GLM files and
// the overlay dialog: the planted courses of an 8 x 6 x 3 VTC on disk, fitted
// with blocks of 8 volumes at the given phase shifts beside the constant.

#include "StatisticsDocFixture.h"
#include "statistics/glm/GlmDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stattest {

// Blocks of 8 volumes at the given phase shifts as the designed predictors.
inline void SetShiftedBlockDesign(CGyroluxDoc& doc, const std::vector<int>& shifts, const std::vector<std::string>& names)
{
    gy::GlmDesignState& d = doc.m_GLMDesign;
    d = gy::GlmDesignState();
    d.designPredictors = static_cast<int>(shifts.size());
    d.designTimePoints = kPlantVolumes;
    for (int shift : shifts)
        for (int t = 0; t < kPlantVolumes; ++t)
            d.designValues.push_back(((t + shift) / 8) % 2 ? 1.0f : 0.0f);
    d.designNames = names;
}

inline void MakeFittedVolume(CGyroluxDoc& doc, const StatTempFolder& dir, const std::vector<int>& shifts,
                             const std::vector<std::string>& names)
{
    ASSERT_TRUE(MakeStatVtc(doc, dir, 8, 6, 3, kPlantVolumes, PlantedCourses(), false));
    SetShiftedBlockDesign(doc, shifts, names);
    ASSERT_TRUE(gy::ComputeSingleStudyGLM(doc));
}

}  // namespace stattest
