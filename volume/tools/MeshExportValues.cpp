#include "volume/tools/MeshExportValues.h"

#include "app/core/Settings.h"

#include <cmath>

GyHook<bool(CGyroluxDoc& doc, gy::ExportSurfaceMeshValues& values)> g_hookRunExportSurfaceMeshDialog;
GyHook<bool(CGyroluxDoc& doc, gy::ExportMeshRotationValues& values)> g_hookRunExportMeshRotationDialog;

namespace gy {

std::string DefaultExportOrigFile() { return g_strProgramFolder + "Images/SmoothedSample.vmr"; }

ExportSurfaceMeshValues ExportSurfaceMeshValues::Initial()
{
    ExportSurfaceMeshValues v;
    v.origFile = DefaultExportOrigFile();
    return v;
}

std::string ExportSurfaceMeshValues::Validate() const
{
    if (resolution < 1)
        return "ERROR: Resolution must be at least 1.";
    if (!std::isfinite(scaleSize) || scaleSize <= 0.0f)
        return "ERROR: ScaleSize must be a positive number.";
    if (cubeDepth < 1)
        return "ERROR: CubeDepth must be at least 1.";
    if (isoValue < 0 || isoValue > 255)
        return "ERROR: IsoValue must lie between 0 and 255.";
    if (nSmoothIterations < 0)
        return "ERROR: NSmoothIterations must not be negative.";
    if (!std::isfinite(smoothTau))
        return "ERROR: SmoothTau must be a number.";
    return std::string();
}

std::string ExportMeshRotationValues::Validate() const
{
    if (nrOfIterations < 0)
        return "ERROR: NrOfIterations must not be negative.";
    if (!std::isfinite(tau))
        return "ERROR: Tau must be a number.";
    return std::string();
}

}  // namespace gy
