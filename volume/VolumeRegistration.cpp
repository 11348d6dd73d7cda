#include "volume/VolumeRegistration.h"

#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "view2d/ViewDrawingHooks.h"
#include "volume/tools/3DPropertyFrame.h"
#include "volume/tools/3DPropertyPage2.h"
#include "volume/tools/3DPropertyPage4.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/resampling/VolumeReslicing.h"
#include "volume/segmentation/SegmentationCommands.h"
#include "volume/talairach/TalairachDocument.h"
#include "volume/v16/V16ToolsRegistration.h"
#include "volume/vtc/VtcCreationTask.h"

void RegisterCoordinateReadoutFiles();  // volume/talairach/CoordinateReadoutFiles.cpp
void RegisterSegmentationOptions();     // volume/segmentation/SegmentationOptionsRegistration.cpp
void RegisterCortexTools();             // volume/cortex/CortexRegistration.cpp

void RegisterVolume()
{
    RegisterCoordinateReadoutFiles();
    RegisterVtcCreation();
    g_hookOpen3DVolumeTools.Set([](CGyroluxDoc& doc) { OnOptions3DVolumeTools(doc); });
    g_hookReadTrfFile.Set([](CGyroluxDoc& doc, const std::string& path) { return ReadTrfFileIntoDocument(doc, path); });
    g_hookRefreshVolumeTools.Set([](CGyroluxDoc& doc) {
        if (C3DPropertySheet* sheet = VolumeToolsSheet(doc))
            sheet->RefreshFromDocument();
    });
    g_hookVolumeDisplaySwitchesChanged.Set([](CGyroluxDoc& doc) {
        if (C3DPropertySheet* sheet = VolumeToolsSheet(doc))
            sheet->TakeDisplaySwitchesFromDocument();
    });
    g_hookDrawFourthQuadrant.Set([](CGyroluxDoc& doc, gy::PixelTarget& picture, int x, int y, int side) {
        if (C3DPropertySheet* sheet = VolumeToolsSheet(doc))
            sheet->m_Page4->DrawIntoQuadrant(picture, x, y, side);
    });
    // Slice maps loaded into a volume with reference slices: the open tools'
    // "Reslicing" page goes to "Oblique 2D" (the page makes its controls
    // itself when it has not been shown), and the page shown stays shown.
    g_hookSelectOblique2DSlicing.Set([](CGyroluxDoc& doc) {
        C3DPropertySheet* sheet = VolumeToolsSheet(doc);
        if (sheet && sheet->m_Page2)
            sheet->m_Page2->SelectOblique2D();
    });
    RegisterVolumeReslicing();

    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_OPTIONS_3D_VOLUME_TOOLS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnOptions3DVolumeTools(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && doc->IsVMR() && !VolumeToolsVisible(*doc));
        });
    r.AddDocumentCommand(
        ID_TOOL_SHOW_3D_TOOLS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnToggle3DTools(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            const bool volume = doc && doc->IsVMR();
            ui.Enable(volume);
            ui.SetCheck(volume && VolumeToolsVisible(*doc) ? 1 : 0);
        });
    r.AddMenuEntry({"&Options", ID_OPTIONS_3D_VOLUME_TOOLS, "3D volume &tools...", "", kMenuVMR, 0, ""});
    RegisterSegmentationTools();
    RegisterV16Tools();
    RegisterSegmentationOptions();
    RegisterCortexTools();
}
