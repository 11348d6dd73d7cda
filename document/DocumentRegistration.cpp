// The document's hooks and its registration.
#include "document/DocumentHooks.h"

#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "app/core/DocumentLayoutValues.h"
#include "document/dicom/DicomDialogs.h"
#include "document/edits/STCRunLock.h"
#include "document/scanner/RegisterFileFormatDlg.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"

// These are the definitions of the hooks, through which the document reaches dialogs and tools of
// other subsystems without calling them directly. The enabling tests in RegisterDocumentCommands
// ask several of them IsSet(), so a command turns on once its hook is filled, with no new
// registration.
GyHook<void(CGyroluxDoc&)> g_hookOpen3DVolumeTools;
GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadProtocolFile;
GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookLinkGivenProtocolFile;
GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadTrfFile;
GyHook<void(CGyroluxDoc&)> g_hookReleaseProgramWideFrames;
GyHook<void(CGyroluxDoc&, bool bCopyThresholds, int nMap)> g_hookRefreshOverlayMapsDialog;
GyHook<void(CGyroluxDoc&)> g_hookSelectOblique2DSlicing;
GyHook<void(CGyroluxDoc&)> g_hookVolumeDisplaySwitchesChanged;
GyHook<void(CGyroluxDoc&)> g_hookRunContrastBrightnessDialog;
// The values go in by non-const reference, so the filled function can change them in place, and it
// also returns a bool.
GyHook<bool(CGyroluxDoc&, OverlayLUTDialogValues&)> g_hookRunOverlayLUTDialog;
GyHook<bool(CGyroluxDoc&, MultiMapLUTDialogValues&)> g_hookRunMultiMapLUTDialog;
GyHook<void(CGyroluxDoc&)> g_hookUpdateSurfaceMeshColorsFromMaps;
// Unlike the LUT hooks, this one gets its values by const reference and returns nothing, so
// results cannot come back through the arguments.
GyHook<void(CGyroluxDoc&, const EditFMRDialogValues&)> g_hookRunEditFMRDialog;
GyHook<void(CGyroluxDoc&)> g_hookEditVTCInfos;
GyHook<void(CGyroluxDoc&)> g_hookRunMovieTool;
GyHook<bool(CGyroluxDoc&, PathMovieDialogValues&)> g_hookRun3DPathMovieDialog;
GyHook<void(CGyroluxDoc&, V16ToolsDialogValues&)> g_hookRunV16ToolsDialog;
GyHook<bool(CGyroluxDoc&)> g_hookExportSurfaceWindowBitmap;
GyHook<void(CGyroluxDoc&)> g_hookLoadMeshInSurfaceWindow;

namespace {

// A document command of this library: runs on the program's document class
// only; `checked` (optional) gives the tick of a toggle.
void AddCommand(int id, void (*handler)(CGyroluxDoc&), bool (*enabled)(const CGyroluxDoc&),
                bool (*checked)(const CGyroluxDoc&) = nullptr)
{
    // The lambdas copy the function pointers, which stay valid after AddCommand returns. Because
    // the parameters are plain function pointers, callers can pass only lambdas without captures;
    // whatever a handler or test needs must come from the document or from a global such as a
    // hook.
    GyRegistry().AddDocumentCommand(
        id,
        [handler](CDocument& d) {
            // For a document of another class the cast gives null and the command does nothing.
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                handler(*doc);
        },
        [enabled, checked](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            // The && keeps `enabled` from being called through a null document; such a document
            // gets the command disabled.
            ui.Enable(doc && enabled(*doc));
            // Commands registered without `checked` never touch the tick.
            if (doc && checked)
                ui.SetCheck(checked(*doc) ? 1 : 0);
        });
}

// The map and VTC files: their commands, menu entries and the task rows
// "SaveVTC" and "LoadDataOfReferencedVTC".
void RegisterMapAndVTCFiles()
{
    // The map file commands. The overlay dialog's menu reaches the same
    // routines while it is open (view2d/View2DRegistration.cpp).
    AddCommand(
        ID_MAPS_LOAD_2D, [](CGyroluxDoc& doc) { doc.OnLoad2DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsFMR() || (doc.IsVMR() && doc.m_nReferenceAMRSlices > 0); });
    // Saving asks only for a project, not for a loaded map, so OnSave2DMap has to cope with a
    // project without one.
    AddCommand(
        ID_MAPS_SAVE_2D, [](CGyroluxDoc& doc) { doc.OnSave2DMap(); }, [](const CGyroluxDoc& doc) { return doc.IsFMR(); });
    // Adding needs a first map to add to, which is tested through the first slice of map 1.
    AddCommand(
        ID_MAPS_ADD_2D, [](CGyroluxDoc& doc) { doc.OnAdd2DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsFMR() && doc.m_apMap2D1[0] != nullptr; });
    // Enabled always: the handlers tell the user which documents they serve.
    AddCommand(
        ID_MAPS_LOAD_ANALYZE_2D, [](CGyroluxDoc& doc) { doc.OnLoadAnalyze2DMap(); },
        [](const CGyroluxDoc&) { return true; });
    AddCommand(
        ID_MAPS_LOAD_NO_HEADER_2D, [](CGyroluxDoc& doc) { doc.OnLoadNoHeader2DMap(); },
        [](const CGyroluxDoc&) { return true; });
    // Here the test is left to the document itself, which is asked again at each update of the
    // command.
    AddCommand(
        ID_FILE_EXPORT_MAP_VALUES, [](CGyroluxDoc& doc) { doc.OnExportMapValues(); },
        [](const CGyroluxDoc& doc) { return doc.HasMapValuesToExport(); });
    AddCommand(
        ID_MAPS_LOAD_3D, [](CGyroluxDoc& doc) { doc.Load3DMap(std::string()); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR(); });
    // A volume's map may be held in either of two buffers; one of them is enough to enable saving.
    AddCommand(
        ID_MAPS_SAVE_3D, [](CGyroluxDoc& doc) { doc.OnSave3DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR() && (doc.m_pMap3D != nullptr || doc.m_pByteMap != nullptr); });
    AddCommand(
        ID_MAPS_LOAD_SPM_ANALYZE_3D, [](CGyroluxDoc& doc) { doc.OnLoadSPMAnalyze3DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR(); });
    // Linking needs only the volume; a time course that is already linked does not disable the
    // command.
    AddCommand(
        ID_ANALYSIS_LINK_VTC, [](CGyroluxDoc& doc) { doc.OnLinkVTC(); }, [](const CGyroluxDoc& doc) { return doc.IsVMR(); });

    // A menu entry and its command are tied together by the id alone. The kMenu mask names the
    // document kinds of the entry, while the tests given to AddCommand decide whether the command
    // is enabled, so a change of the kinds a command serves usually touches both places.
    CRegistry& r = GyRegistry();
    // Loading a 2D map also works for a volume with reference AMR slices, so its entry needs both
    // kinds. Saving and adding are for projects and carry kMenuFMR alone.
    const unsigned maps2D = kMenuFMR | kMenuVMR;
    r.AddMenuEntry({"&File", ID_MAPS_LOAD_2D, "Load 2D map...", "", maps2D, 10, ""});
    r.AddMenuEntry({"&File", ID_MAPS_ADD_2D, "Add 2D map...", "", kMenuFMR, 11, ""});
    r.AddMenuEntry({"&File", ID_MAPS_SAVE_2D, "Save 2D map...", "", kMenuFMR, 12, ""});
    r.AddMenuEntry({"&File", ID_MAPS_LOAD_ANALYZE_2D, "Load ANALYZE 2D map...", "", maps2D, 13, ""});
    r.AddMenuEntry({"&File", ID_MAPS_LOAD_NO_HEADER_2D, "Load no-header 2D map...", "", maps2D, 14, ""});
    r.AddMenuEntry({"&File", ID_FILE_EXPORT_MAP_VALUES, "Export map values...", "", kMenuFMR, 15, ""});
    r.AddMenuEntry({"&File", ID_MAPS_LOAD_3D, "Load 3D map...", "", kMenuVMR, 20, ""});
    r.AddMenuEntry({"&File", ID_MAPS_SAVE_3D, "Save 3D map...", "", kMenuVMR, 21, ""});
    r.AddMenuEntry({"&File", ID_MAPS_LOAD_SPM_ANALYZE_3D, "Load SPM ANALYZE 3D map...", "", kMenuVMR, 22, ""});
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_LINK_VTC, "&Link time course (VTC) file...", "", kMenuVMR, 30, ""});

    // The background tasks on the document's VTC.
    r.AddTask(QStringLiteral("SaveVTC"), [](CDocument* d, const QString& arg) {
        // The task's text argument is passed on to SaveVTC as UTF-8. A document of another class
        // makes the task do nothing.
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->SaveVTC(arg.toStdString());
    });
    // This task ignores its argument; it works from what the document already refers to.
    r.AddTask(QStringLiteral("LoadDataOfReferencedVTC"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->LoadDataOfReferencedVTC();
    });
}

// Stands in where a command has no condition of its own. AddCommand still disables the command for
// documents of another class, since it tests the cast first.
bool Always(const CGyroluxDoc&)
{
    return true;
}

// The threshold buttons: a project with 2D maps selected, or a volume with 3D maps selected.
bool MapsSelected(const CGyroluxDoc& d)
{
    // Each kind is paired with its own counter: a volume with 2 selected 3D maps passes, and a
    // project is judged by its 2D count alone. With nothing selected both threshold buttons are
    // disabled.
    return (d.IsFMR() && d.m_nMaps2DSelected > 0) || (d.IsVMR() && d.m_nMaps3DSelected > 0);
}

// The document commands of the layout, the dialogs and the tools.
void RegisterDocumentCommands()
{
    // Layout (the Toolbox and "Options > Layout...").
    AddCommand(ID_OPTIONS_LAYOUT, [](CGyroluxDoc& d) { d.OnOptionsLayout(); }, Always);
    AddCommand(ID_TOOL_ZOOM_IN, [](CGyroluxDoc& d) { d.OnZoomIn(); },
               [](const CGyroluxDoc& d) { return d.m_nZoomLevel <= kMaxLayoutZoom; });
    // Level 1 is the lowest: from level 2 one step out is possible, after which the command is
    // disabled.
    AddCommand(ID_TOOL_ZOOM_OUT, [](CGyroluxDoc& d) { d.OnZoomOut(); },
               [](const CGyroluxDoc& d) { return d.m_nZoomLevel > 1; });
    // Volumes are kept out of all four row and column commands. Growing the grid has no upper
    // limit in this test.
    AddCommand(ID_TOOL_INCREASE_COLUMNS, [](CGyroluxDoc& d) { d.OnIncreaseColumns(); },
               [](const CGyroluxDoc& d) { return !d.IsVMR(); });
    AddCommand(ID_TOOL_INCREASE_ROWS, [](CGyroluxDoc& d) { d.OnIncreaseRows(); },
               [](const CGyroluxDoc& d) { return !d.IsVMR(); });
    // At least one column has to remain, so 2 columns can become 1 and then the command is
    // disabled. The row command below keeps the same rule.
    AddCommand(ID_TOOL_DECREASE_COLUMNS, [](CGyroluxDoc& d) { d.OnDecreaseColumns(); },
               [](const CGyroluxDoc& d) { return d.m_nLayoutColumns > 1 && !d.IsVMR(); });
    AddCommand(ID_TOOL_DECREASE_ROWS, [](CGyroluxDoc& d) { d.OnDecreaseRows(); },
               [](const CGyroluxDoc& d) { return d.m_nLayoutRows > 1 && !d.IsVMR(); });
    // A toggle passes a fourth argument. The flag is compared with 0 to give a bool, which
    // AddCommand turns into a tick of 1 or 0.
    AddCommand(ID_TOOL_SHOW_BORDER, [](CGyroluxDoc& d) { d.OnToggleBorder(); }, Always,
               [](const CGyroluxDoc& d) { return d.m_bShowBorder != 0; });
    AddCommand(ID_TOOL_ADD_TEXT_LABELS, [](CGyroluxDoc& d) { d.OnToggleAddLabels(); }, Always,
               [](const CGyroluxDoc& d) { return d.m_bTextLabelTool != 0; });

    // Map thresholds (the Toolbox).
    AddCommand(ID_TOOL_THRESHOLD_UP, [](CGyroluxDoc& d) { d.OnMapThresholdUp(); }, MapsSelected);
    // Shares MapsSelected with the up command, so the two buttons are enabled and disabled
    // together.
    AddCommand(ID_TOOL_THRESHOLD_DOWN, [](CGyroluxDoc& d) { d.OnMapThresholdDown(); }, MapsSelected);

    // Dialogs of the 2D view, the preprocessing, the surface and the volume
    // subsystems: disabled until the subsystem fills its hook.
    AddCommand(ID_OPTIONS_CONTRAST_BRIGHTNESS, [](CGyroluxDoc& d) { d.OnContrastBrightness(); },
               [](const CGyroluxDoc&) { return g_hookRunContrastBrightnessDialog.IsSet(); });
    AddCommand(ID_OPTIONS_OVERLAY_LUT, [](CGyroluxDoc& d) { d.OnChangeOverlayLUT(); },
               [](const CGyroluxDoc&) { return g_hookRunOverlayLUTDialog.IsSet(); });
    AddCommand(ID_OPTIONS_MULTI_MAP_LUT, [](CGyroluxDoc& d) { d.OnChangeMultiMapLUT(); },
               [](const CGyroluxDoc&) { return g_hookRunMultiMapLUTDialog.IsSet(); });
    AddCommand(ID_FILE_EDIT_FMR_INFOS, [](CGyroluxDoc& d) { d.OnEditFMRInfos(); },
               [](const CGyroluxDoc&) { return g_hookRunEditFMRDialog.IsSet(); });
    // The test looks at the hook only; that the command is meant for volumes shows in the kMenuVMR
    // mask of its menu entry below.
    AddCommand(ID_FILE_EDIT_VTC_INFOS, [](CGyroluxDoc& d) { d.OnEditVTCInfos(); },
               [](const CGyroluxDoc&) { return g_hookEditVTCInfos.IsSet(); });
    AddCommand(ID_OPTIONS_2D_MOVIE, [](CGyroluxDoc& d) { d.On2DMovie(); },
               [](const CGyroluxDoc&) { return g_hookRunMovieTool.IsSet(); });
    AddCommand(ID_OPTIONS_3D_MOVIE, [](CGyroluxDoc& d) { d.On3DMovie(); },
               [](const CGyroluxDoc&) { return g_hookRun3DPathMovieDialog.IsSet(); });
    // Both conditions must hold: a filled hook does not enable the command for a project, nor does
    // a volume enable it before the hook is filled.
    AddCommand(ID_OPTIONS_V16_TOOLS, [](CGyroluxDoc& d) { d.OnV16Tools(); },
               [](const CGyroluxDoc& d) { return d.IsVMR() && g_hookRunV16ToolsDialog.IsSet(); });
    AddCommand(ID_MESHES_LOAD_MESH, [](CGyroluxDoc& d) { d.OnLoadMesh(); },
               [](const CGyroluxDoc& d) { return d.IsVMR() && g_hookLoadMeshInSurfaceWindow.IsSet(); });

    // The document's own small dialogs and files.
    AddCommand(ID_OPTIONS_DOCUMENT_INFORMATION, [](CGyroluxDoc& d) { d.OnDocumentInformation(); }, Always);
    AddCommand(ID_FILE_EXPORT_AS_BITMAP, [](CGyroluxDoc& d) { d.OnExportAsBitmap(); }, Always);
    AddCommand(ID_LOAD_ADDITIONAL_BITMAP, [](CGyroluxDoc& d) { d.OnLoadAdditionalBitmap(); }, Always);

    // Slice stack tools.
    AddCommand(ID_OPTIONS_MOVE_ROTATE_SLICES, [](CGyroluxDoc& d) { d.OnMoveRotateSlices(); },
               [](const CGyroluxDoc& d) { return d.IsAMR(); });
    // Both slice stack tools accept anatomical documents only, which agrees with the kMenuAMR mask
    // of their entries.
    AddCommand(ID_OPTIONS_ALIGN_SLICES, [](CGyroluxDoc& d) { d.OnAlignSlices(); },
               [](const CGyroluxDoc& d) { return d.IsAMR(); });

    // The number after the mask does not identify an entry: 10, 11 and 12 under "&File" occur here
    // and again in RegisterMapAndVTCFiles. The command id does that.
    CRegistry& r = GyRegistry();
    r.AddMenuEntry({"&File", ID_FILE_EDIT_FMR_INFOS, "Edit FMR infos...", "Ctrl+E", kMenuFMR, 10, ""});
    r.AddMenuEntry({"&File", ID_FILE_EDIT_VTC_INFOS, "Edit VTC infos...", "Ctrl+V", kMenuVMR, 11, ""});
    r.AddMenuEntry({"&File", ID_FILE_EXPORT_AS_BITMAP, "Export As Bitmap...", "", kMenuAnyDocument, 12, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_CONTRAST_BRIGHTNESS, "Contrast/Brightness/Color...", "",
                    kMenuAnyDocument, 10, ""});
    // The mask admits any document, so what really gates the LUT and movie entries is the IsSet()
    // test of their commands.
    r.AddMenuEntry({"&Options", ID_OPTIONS_OVERLAY_LUT, "Change overlay LUT...", "", kMenuAnyDocument, 11, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_MULTI_MAP_LUT, "Change multi map LUT...", "", kMenuAnyDocument, 12, ""});
    // This entry has neither a command nor a text; it sets the display settings above apart from
    // the movie tools below.
    r.AddMenuEntry({"&Options", 0, "", "", kMenuAnyDocument, 13, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_2D_MOVIE, "2D Movie...", "", kMenuAnyDocument, 14, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_3D_MOVIE, "3D Movie...", "", kMenuAnyDocument, 15, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_V16_TOOLS, "16 bit 3D (V16) tools...", "", kMenuVMR, 16, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_MOVE_ROTATE_SLICES, "Move/rotate slices", "", kMenuAMR, 17, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_ALIGN_SLICES, "Align slices", "", kMenuAMR, 18, ""});
    r.AddMenuEntry({"&Options", ID_LOAD_ADDITIONAL_BITMAP, "Load an additional bitmap", "", kMenuAnyDocument, 19, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_DOCUMENT_INFORMATION, "Document information....", "", kMenuAnyDocument,
                    20, ""});
    r.AddMenuEntry({"&Meshes", ID_MESHES_LOAD_MESH, "Load mesh...", "", kMenuVMR, 10, ""});
}

}  // namespace

// Brings everything of the document into the program: the factory, the commands with their
// enabling tests, the menu entries and the named tasks. The registrations only store functions;
// the handlers run later, when a command or task is called.
void RegisterDocument()
{
    // Each call of the factory makes a new document and hands it out as a raw pointer; nothing
    // here keeps or deletes it.
    CMultiDocTemplate::SetDefaultDocumentFactory([] { return new CGyroluxDoc(); });
    RegisterDocumentCommands();
    RegisterRunLockRule();

    AddCommand(
        ID_OPTIONS_RESCALE_AMR, [](CGyroluxDoc& doc) { doc.OnRescaleAMR(); },
        [](const CGyroluxDoc& doc) { return doc.IsAMR(); });
    AddCommand(
        ID_OPTIONS_CONVERT_FUNC_TO_AMR, [](CGyroluxDoc& doc) { doc.OnConvertFuncToAMR(); },
        [](const CGyroluxDoc& doc) { return doc.IsFMR(); });

    CRegistry& r = GyRegistry();
    // Like the VTC tasks, this one is found by its name, so the text must stay equal to the one
    // its callers use. The argument is ignored.
    r.AddTask("CreateProject", [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->CreateProject();
    });
    // Program commands are given no document, so they go to the registry directly and not through
    // AddCommand, which needs one for its handler and its test.
    r.AddProgramCommand(ID_FILE_RENAME_DICOM, [] { OnRenameDicomFiles(); });
    r.AddProgramCommand(ID_FILE_REGISTER_FILE_FORMAT, [] { OnRegisterFileFormat(); });
    // These two entries carry 0, below the 10 to 20 that RegisterDocumentCommands uses for
    // "&Options".
    r.AddMenuEntry({"&Options", ID_OPTIONS_RESCALE_AMR, "Rescale/Transform AMR...", "", kMenuAMR, 0, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_CONVERT_FUNC_TO_AMR, "Convert func to AMR", "", kMenuFMR, 0, ""});

    RegisterMapAndVTCFiles();
}
