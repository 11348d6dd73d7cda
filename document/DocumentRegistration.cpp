// The document's hooks and its registration.
#include "document/DocumentHooks.h"

#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "document/DicomDialogs.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"

GyHook<void(CGyroluxDoc&)> g_hookOpen3DVolumeTools;
GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadProtocolFile;
GyHook<void(CGyroluxDoc&)> g_hookReleaseProgramWideFrames;
GyHook<void(CGyroluxDoc&, bool bCopyThresholds, int nMap)> g_hookRefreshOverlayMapsDialog;
GyHook<void(CGyroluxDoc&)> g_hookSelectOblique2DSlicing;

namespace {

// A document command of this library: runs on the program's document class only.
void AddCommand(int id, void (*handler)(CGyroluxDoc&), bool (*enabled)(const CGyroluxDoc&))
{
    GyRegistry().AddDocumentCommand(
        id,
        [handler](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                handler(*doc);
        },
        [enabled](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && enabled(*doc));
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
    AddCommand(
        ID_MAPS_SAVE_2D, [](CGyroluxDoc& doc) { doc.OnSave2DMap(); }, [](const CGyroluxDoc& doc) { return doc.IsFMR(); });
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
    AddCommand(
        ID_FILE_EXPORT_MAP_VALUES, [](CGyroluxDoc& doc) { doc.OnExportMapValues(); },
        [](const CGyroluxDoc& doc) { return doc.HasMapValuesToExport(); });
    AddCommand(
        ID_MAPS_LOAD_3D, [](CGyroluxDoc& doc) { doc.Load3DMap(std::string()); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR(); });
    AddCommand(
        ID_MAPS_SAVE_3D, [](CGyroluxDoc& doc) { doc.OnSave3DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR() && (doc.m_pMap3D != nullptr || doc.m_pByteMap != nullptr); });
    AddCommand(
        ID_MAPS_LOAD_SPM_ANALYZE_3D, [](CGyroluxDoc& doc) { doc.OnLoadSPMAnalyze3DMap(); },
        [](const CGyroluxDoc& doc) { return doc.IsVMR(); });
    AddCommand(
        ID_ANALYSIS_LINK_VTC, [](CGyroluxDoc& doc) { doc.OnLinkVTC(); }, [](const CGyroluxDoc& doc) { return doc.IsVMR(); });

    CRegistry& r = GyRegistry();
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
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_LINK_VTC, "Link time course (VTC) file...", "", kMenuVMR, 30, ""});

    // The background tasks on the document's VTC.
    r.AddTask(QStringLiteral("SaveVTC"), [](CDocument* d, const QString& arg) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->SaveVTC(arg.toStdString());
    });
    r.AddTask(QStringLiteral("LoadDataOfReferencedVTC"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->LoadDataOfReferencedVTC();
    });
}

}  // namespace

void RegisterDocument()
{
    CMultiDocTemplate::SetDefaultDocumentFactory([] { return new CGyroluxDoc(); });

    AddCommand(
        ID_OPTIONS_RESCALE_AMR, [](CGyroluxDoc& doc) { doc.OnRescaleAMR(); },
        [](const CGyroluxDoc& doc) { return doc.IsAMR(); });
    AddCommand(
        ID_OPTIONS_CONVERT_FUNC_TO_AMR, [](CGyroluxDoc& doc) { doc.OnConvertFuncToAMR(); },
        [](const CGyroluxDoc& doc) { return doc.IsFMR(); });

    CRegistry& r = GyRegistry();
    r.AddProgramCommand(ID_FILE_RENAME_DICOM, [] { OnRenameDicomFiles(); });
    r.AddMenuEntry({"&Options", ID_OPTIONS_RESCALE_AMR, "Rescale/Transform AMR...", "", kMenuAMR});
    r.AddMenuEntry({"&Options", ID_OPTIONS_CONVERT_FUNC_TO_AMR, "Convert func to AMR", "", kMenuFMR});

    RegisterMapAndVTCFiles();
}
