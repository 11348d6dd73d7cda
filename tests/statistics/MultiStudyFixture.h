#pragma once
// The studies of the multi-study tests: the design file of a study (one
// predictor that is 1 in every second block of six volumes), and FMR studies
// beside a functional project.

#include "StatisticsDocFixture.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "view2d/timecourses/RtcFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// Two FMR studies of 2 slices of 3 x 4 pixels beside the document's own
// project, each in a folder of its own (with a blank in its name): study s
// has 30 + 6s volumes around its own level, a planted block response in
// slice 2, rows 1-2, columns 1-2, and one seeded noisy pixel course each.
struct MsgFmrStudy {
    std::string fmr;
    std::string design;
    int volumes = 0;
};

inline std::uint16_t MsgFmrValue(int s, int z, int y, int x, int v)
{
    std::mt19937 rng(static_cast<unsigned>(((s * 5 + z) * 7 + y) * 11 + x) * 1000u + static_cast<unsigned>(v));
    std::normal_distribution<double> noise(0.0, 6.0);
    const bool planted = z == 1 && y >= 1 && x >= 1 && x < 3;
    return static_cast<std::uint16_t>(800.0 + 300.0 * s + noise(rng) + (planted ? 25.0 * SixVolumeBlock(v) : 0.0));
}

inline MsgFmrStudy WriteMsgFmrStudy(const StatTempFolder& dir, int s, int slices)
{
    MsgFmrStudy study;
    study.volumes = 30 + 6 * s;
    const std::filesystem::path folder = std::filesystem::path(dir.Folder()) / ("study " + std::to_string(s + 1));
    std::filesystem::create_directories(folder);
    const std::string prefix = "S" + std::to_string(s + 1) + "_run";
    for (int z = 0; z < slices; ++z) {
        std::vector<std::vector<std::uint16_t>> images(static_cast<std::size_t>(study.volumes),
                                                       std::vector<std::uint16_t>(12));
        std::vector<const std::uint16_t*> pointers;
        for (int v = 0; v < study.volumes; ++v) {
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    images[static_cast<std::size_t>(v)][static_cast<std::size_t>(y * 4 + x)] = MsgFmrValue(s, z, y, x, v);
            pointers.push_back(images[static_cast<std::size_t>(v)].data());
        }
        EXPECT_EQ(WriteSTCFile(STCSliceFileName(folder.string() + "/", prefix, z + 1), 3, 4,
                               static_cast<std::size_t>(study.volumes), pointers.data()),
                  STCError::None);
    }
    FmrHeader h;
    h.nVolumes = study.volumes;
    h.nSlices = slices;
    h.nDimX = 4;
    h.nDimY = 3;
    h.strPrefix = prefix;
    study.fmr = (folder / (prefix + ".fmr")).string();
    std::ofstream(study.fmr) << FormatFmrHeader(h);
    study.design = (folder / "design.rtc").string();
    EXPECT_TRUE(WriteSixVolumeBlockDesign(study.design, study.volumes, "Block"));
    return study;
}

// The document: a functional project of 2 slices of 3 x 4 pixels.
inline void MakeMsgFmrDocument(CGyroluxDoc& doc, const StatTempFolder& dir)
{
    ASSERT_TRUE(MakeStatFmr(doc, dir, 2, 3, 4, 30, [](int z, int y, int x, int v) {
        return MsgFmrValue(0, z, y, x, v);
    }));
}

}  // namespace stattest
