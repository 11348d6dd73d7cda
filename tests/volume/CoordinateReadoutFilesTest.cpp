// The 2D view's coordinate readout reads its .trf and .tal files through the
// volume tools' readers: the .tal records in file order (RP seventh, LP
// eighth), the .trf's position along the first, second and third index.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "view2d/CoordinateReadoutHooks.h"
#include "volume/TalFile.h"
#include "volume/TrfFile.h"
#include "volume/VolumeRegistration.h"

TEST(CoordinateReadoutFiles, VolumeReadersFillTheReadoutValues)
{
    RegisterVolume();
    QTemporaryDir dir;
    gy::TalLandmarks l;
    const int points[8][3] = {{120, 110, 130}, {146, 110, 130}, {40, 110, 130}, {220, 110, 130},
                              {120, 30, 130},  {120, 160, 130}, {120, 110, 190}, {120, 110, 70}};  // slots: LP, RP
    std::copy(&points[0][0], &points[0][0] + 24, &l.point[0][0]);
    const std::string tal = dir.filePath("brain.tal").toStdString();
    std::string message;
    ASSERT_TRUE(gy::WriteTalFile(tal, "anatomy.vmr", l, message)) << message;
    gy::ReadoutLandmarks read;
    ASSERT_TRUE(g_hookReadReadoutTal(tal, read, message)) << message;
    EXPECT_EQ(read.point[6][2], 70);   // RP, the seventh record
    EXPECT_EQ(read.point[7][2], 190);  // LP, the eighth
    EXPECT_EQ(read.point[2][0], 40);

    // The readout maps the file's RP to 60 and LP to 196.
    float p[3] = {120.0f, 110.0f, 70.0f};
    gy::MapACPCToTalairach(read, p[0], p[1], p[2]);
    EXPECT_FLOAT_EQ(p[2], 60.0f);

    gy::TrfRecord r;
    r.position[0] = 101.0f;
    r.position[1] = 102.0f;
    r.position[2] = 103.0f;
    r.angleTraCor = 5.0f;
    r.fovY = 200.0f;
    r.slices = 12;
    const std::string trf = dir.filePath("acpc.trf").toStdString();
    ASSERT_TRUE(gy::WriteTrfFile(trf, r, message)) << message;
    gy::ReadoutTransform t;
    ASSERT_TRUE(g_hookReadReadoutTrf(trf, t, message)) << message;
    EXPECT_FLOAT_EQ(t.position[0], 101.0f);
    EXPECT_FLOAT_EQ(t.position[2], 103.0f);
    EXPECT_FLOAT_EQ(t.traCor, 5.0f);
    EXPECT_FLOAT_EQ(t.fovY, 200.0f);
    EXPECT_FLOAT_EQ(t.slices, 12.0f);

    // Malformed or missing files: the reader's message, the values unchanged.
    std::ofstream(tal) << "Project: x\nAC: 1 2\n";
    gy::ReadoutLandmarks before = read;
    EXPECT_FALSE(g_hookReadReadoutTal(tal, read, message));
    EXPECT_NE(message.find("ERROR: The .tal file"), std::string::npos) << message;
    EXPECT_EQ(read.point[7][2], before.point[7][2]);
    EXPECT_FALSE(g_hookReadReadoutTrf(dir.filePath("none.trf").toStdString(), t, message));
    EXPECT_EQ(message, "Can not open .trf file !");
    EXPECT_FLOAT_EQ(t.fovY, 200.0f);
}
