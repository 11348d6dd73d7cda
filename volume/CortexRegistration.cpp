// The commands, tasks and launchers of the cortex tools: bridge removal,
// cortex masks and the automatic cortex segmentation.

#include "app/Registry.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "volume/3DPropertySheet.h"
#include "volume/AutoSegmentation.h"
#include "volume/AutoSegmentationDlg.h"
#include "volume/BridgeRemovalDocument.h"
#include "volume/CortexMaskDocument.h"
#include "volume/SegmentationOptionsDlg.h"

namespace {

// "Automatic segmentation.." of the Segmentation Options: dialog 286, then the
// run on the Segmentation page's values with the options' mask file; the
// peak results go back into the options.
void LaunchAutomaticSegmentation(C3DPropertySheet& sheet, gy::SegmentationOptionsValues& options)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    CAutoCortexSegmentationDlg dlg(&sheet);
    dlg.m_values = gy::AutoSegmentationValues::Launcher();
    if (dlg.DoModal() != IDOK)
        return;
    const std::string mask = options.strMaskFile.empty() ? DefaultBrainMaskFile() : options.strMaskFile;
    AutoSegmentationRun run;
    RunAutoSegmentation(*doc, dlg.m_values, sheet.m_values.segmentation, mask, DefaultAutoSegmentationServices(),
                        &run);
    options.nCutValue = run.cutValue;
    options.nMeanWM = run.meanWM;
    options.nGMWMDifference = run.difference;
    options.nMeanGM = run.meanWM - run.difference;
    sheet.ApplyToDocument();
}

// "Rmv bridges..": dialog 347, then the bridge removal route with its values.
void LaunchBridgeRemoval(C3DPropertySheet& sheet, gy::SegmentationOptionsValues& options)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    gy::BridgeRemovalDlgValues values = gy::BridgeRemovalDlgValues::Initial(doc->m_strFileName, doc->m_strFMRPath);
    if (!RunBridgeRemovalDialog(*doc, values))
        return;
    options.nMeanGM = gy::BridgeRemovalDlgValues::FieldInt(values.m_strGrey);
    options.nMeanWM = gy::BridgeRemovalDlgValues::FieldInt(values.m_strWhite);
    RunBridgeRemovalRoute(*doc, values.m_strSourcePath, values.m_strPresegmentedPath, options.nMeanWM,
                          options.nMeanGM, gy::BridgeRemovalDlgValues::FieldInt(values.m_strThreshold));
}

}  // namespace

void RegisterCortexTools()
{
    CRegistry& r = GyRegistry();
    r.AddTask(QStringLiteral("OsselBridgeRemoval"), [](CDocument* d, const QString&) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(d))
            RunBridgeRemoval(*doc);
    });
    r.AddDocumentCommand(
        ID_ANALYSIS_COMBINE_CORTEX_MASKS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnCombineCortexMasks(*doc);
        },
        [](CDocument& d, CCmdUI& ui) { ui.Enable(AsGyroluxDoc(&d) != nullptr); });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_COMBINE_CORTEX_MASKS, "Combine cortex-based masks...", "",
                    kMenuFMR | kMenuVMR, 60, ""});
    g_hookRunAutomaticSegmentation.Set(LaunchAutomaticSegmentation);
    g_hookRunBridgeRemoval.Set(LaunchBridgeRemoval);
}
