// The values of the volume tools' mesh export dialogs: their defaults, the
// sample volume named in the program folder, and the checks of each field;
// the hooks stay empty until the surface module fills them.

#include "volume/tools/MeshExportValues.h"

#include "app/core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

TEST(MeshExportValues, DefaultsAndTheSampleVolume)
{
    const std::string folder = g_strProgramFolder;
    g_strProgramFolder = "/opt/gy/";
    const gy::ExportSurfaceMeshValues v = gy::ExportSurfaceMeshValues::Initial();
    g_strProgramFolder = folder;
    EXPECT_EQ(v.resolution, 1);
    EXPECT_FLOAT_EQ(v.scaleSize, 20.0f);
    EXPECT_EQ(v.origFile, "/opt/gy/Images/SmoothedSample.vmr");
    EXPECT_EQ(v.cubeDepth, 7);
    EXPECT_FALSE(v.subGridPrecision);
    EXPECT_EQ(v.isoValue, 235);
    EXPECT_EQ(v.nSmoothIterations, 40);
    EXPECT_FLOAT_EQ(v.smoothTau, 0.1f);
    EXPECT_FALSE(v.decimatePolygons);
    EXPECT_EQ(v.Validate(), "");

    const gy::ExportMeshRotationValues r;
    EXPECT_EQ(r.nrOfIterations + r.alpha1From + r.alpha1To + r.alpha2From + r.alpha2To, 0);
    EXPECT_EQ(r.tau, 0.0f);
    EXPECT_EQ(r.Validate(), "");
}

TEST(MeshExportValues, ChecksOfEachField)
{
    const float nan = std::nanf("");
    const struct {
        std::function<void(gy::ExportSurfaceMeshValues&)> change;
        const char* message;
    } cases[] = {
        {[](auto& v) { v.resolution = 0; }, "ERROR: Resolution must be at least 1."},
        {[](auto& v) { v.scaleSize = 0.0f; }, "ERROR: ScaleSize must be a positive number."},
        {[nan](auto& v) { v.scaleSize = nan; }, "ERROR: ScaleSize must be a positive number."},
        {[](auto& v) { v.cubeDepth = 0; }, "ERROR: CubeDepth must be at least 1."},
        {[](auto& v) { v.isoValue = 256; }, "ERROR: IsoValue must lie between 0 and 255."},
        {[](auto& v) { v.isoValue = -1; }, "ERROR: IsoValue must lie between 0 and 255."},
        {[](auto& v) { v.nSmoothIterations = -1; }, "ERROR: NSmoothIterations must not be negative."},
        {[nan](auto& v) { v.smoothTau = nan; }, "ERROR: SmoothTau must be a number."},
        {[](auto& v) { v.isoValue = 0, v.nSmoothIterations = 0, v.smoothTau = -1.0f; }, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        gy::ExportSurfaceMeshValues v;
        k.change(v);
        EXPECT_EQ(v.Validate(), k.message);
    }
    gy::ExportMeshRotationValues r;
    r.nrOfIterations = -2;
    EXPECT_EQ(r.Validate(), "ERROR: NrOfIterations must not be negative.");
    r.nrOfIterations = 3;
    r.tau = nan;
    EXPECT_EQ(r.Validate(), "ERROR: Tau must be a number.");
    r.tau = 0.5f;
    r.alpha1From = -90;  // ranges are taken as given
    EXPECT_EQ(r.Validate(), "");
    // Without the surface module the dialogs are not there.
    EXPECT_FALSE(g_hookRunExportSurfaceMeshDialog.IsSet());
    EXPECT_FALSE(g_hookRunExportMeshRotationDialog.IsSet());
}
