#pragma once
// The values of the two dialogs with which the volume tools' mesh export asks
// for its settings: "Export surface triangle mesh" (160) and "Export mesh:
// Rotation method" (188), with their checks. Qt-free. The dialogs belong to
// the surface module, which sits above the volume tools: it fills the two
// hooks below, and the export calls them with the values to show; a hook
// answers true after OK, with the values taken.

#include "platform/Hook.h"

#include <string>

class CGyroluxDoc;

namespace gy {

struct ExportSurfaceMeshValues {
    int resolution = 1;             // "Resolution:" 1360
    float scaleSize = 20.0f;        // "ScaleSize:" 1361
    std::string origFile;           // "OrigFile:" 1362
    int cubeDepth = 7;              // "CubeDepth:" 1363
    bool subGridPrecision = false;  // "SubGridPrecision" 1364
    int isoValue = 235;             // "IsoValue: " 1365
    int nSmoothIterations = 40;     // "NSmoothIterations:" 1368
    float smoothTau = 0.1f;         // "SmoothTau:" 1367
    bool decimatePolygons = false;  // "&Decimate polygons" 1433

    // The defaults, "OrigFile:" naming the sample smoothed volume in the
    // program's image folder.
    static ExportSurfaceMeshValues Initial();
    // "" when the values can be used, else the message: a resolution or cube
    // depth below 1, a scale that is no positive number, an iso value outside
    // the volume's intensities 0..255, a negative iteration count, a smoothing
    // step that is no number.
    std::string Validate() const;
};

// The sample smoothed volume: "Images/SmoothedSample.vmr" in the program folder.
std::string DefaultExportOrigFile();

struct ExportMeshRotationValues {
    int nrOfIterations = 0;  // "NrOfIterations:" 1510
    float tau = 0.0f;        // "Tau:" 1367
    int alpha1From = 0;      // "Alpha 1:" 1511 .. 1032
    int alpha1To = 0;
    int alpha2From = 0;      // "Alpha 2:" 1512 .. 1513
    int alpha2To = 0;

    // "" when the values can be used, else the message: a negative iteration
    // count or a step that is no number.
    std::string Validate() const;
};

}  // namespace gy

// Filled by the surface module with its dialogs; empty, they answer false.
extern GyHook<bool(CGyroluxDoc& doc, gy::ExportSurfaceMeshValues& values)> g_hookRunExportSurfaceMeshDialog;
extern GyHook<bool(CGyroluxDoc& doc, gy::ExportMeshRotationValues& values)> g_hookRunExportMeshRotationDialog;
