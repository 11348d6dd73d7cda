#include "volume/v16/V16ToolsRegistration.h"

#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "volume/v16/16BitDataSetToolsDlg.h"
#include "volume/v16/SecondaryVolumeDocument.h"

void RegisterV16Tools()
{
    g_hookRunV16ToolsDialog.Set([](CGyroluxDoc& doc, V16ToolsDialogValues& v) {
        IDocumentView* view = doc.GetView();
        C16BitDataSetToolsDlg dlg(&doc, view ? view->ViewWidget() : nullptr);
        dlg.m_values.nBrightness = gy::V16ToolsValues::ClampWindowValue(v.nBrightness);
        dlg.m_values.nContrast = gy::V16ToolsValues::ClampWindowValue(v.nContrast);
        dlg.DoModal();
        v.nBrightness = dlg.m_values.nBrightness;
        v.nContrast = dlg.m_values.nContrast;
    });

    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_FILE_LOAD_SECONDARY_VMR,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnLoadSecondaryVMR(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanLoadSecondaryVMR(*doc));
        });
    r.AddDocumentCommand(
        ID_FILE_SAVE_SECONDARY_VMR,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnSaveSecondaryVMR(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanSaveSecondaryVMR(*doc));
        });
    r.AddUnsavedWorkSource("secondary volume", [](CDocument& d, std::vector<UnsavedWork>& work) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            AddSecondaryVolumeWork(*doc, work);
    });
    r.AddMenuEntry({"&File", ID_FILE_LOAD_SECONDARY_VMR, "Load secondary VMR...", "", kMenuVMR, 30, ""});
    r.AddMenuEntry({"&File", ID_FILE_SAVE_SECONDARY_VMR, "Save secondary VMR...", "", kMenuVMR, 31, ""});
}
