#pragma once
// The design file of a study of the multi-study tests: one predictor that is
// 1 in every second block of six volumes.

#include "view2d/timecourses/RtcFile.h"

#include <string>

namespace stattest {

inline float SixVolumeBlock(int v) { return (v / 6) % 2 ? 1.0f : 0.0f; }

inline bool WriteSixVolumeBlockDesign(const std::string& path, int volumes, const std::string& name)
{
    gy::RtcFile rtc;
    rtc.type = gy::RtcType::DesignMatrix;
    rtc.nCount = 1;
    rtc.nTimePoints = volumes;
    rtc.names = {name};
    rtc.curves.assign(1, std::vector<float>(static_cast<std::size_t>(volumes)));
    for (int v = 0; v < volumes; ++v)
        rtc.curves[0][static_cast<std::size_t>(v)] = SixVolumeBlock(v);
    std::string message;
    return gy::WriteRtcFile(path, rtc, message);
}

}  // namespace stattest
