// The document's hooks and its registration.
#include "document/DocumentHooks.h"

#include "app/DocTemplate.h"
#include "app/Registry.h"
#include "document/DicomDialogs.h"
#include "document/RegisterFileFormatDlg.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"

GyHook<void(CGyroluxDoc&)> g_hookOpen3DVolumeTools;
GyHook<bool(CGyroluxDoc&, const std::string&)> g_hookReadProtocolFile;
GyHook<void(CGyroluxDoc&)> g_hookReleaseProgramWideFrames;
GyHook<void(CGyroluxDoc&, bool bCopyThresholds)> g_hookRefreshOverlayMapsDialog;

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
    r.AddTask("CreateProject", [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            doc->CreateProject();
    });
    r.AddProgramCommand(ID_FILE_RENAME_DICOM, [] { OnRenameDicomFiles(); });
    r.AddProgramCommand(ID_FILE_REGISTER_FILE_FORMAT, [] { OnRegisterFileFormat(); });
    r.AddMenuEntry({"&Options", ID_OPTIONS_RESCALE_AMR, "Rescale/Transform AMR...", "", kMenuAMR});
    r.AddMenuEntry({"&Options", ID_OPTIONS_CONVERT_FUNC_TO_AMR, "Convert func to AMR", "", kMenuFMR});
}
