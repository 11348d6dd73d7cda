// The commands, tasks and launchers of the cortex tools: bridge removal,
// cortex masks and the automatic cortex segmentation.

#include "app/Registry.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "volume/tools/3DPropertySheet.h"
#include "volume/cortex/AutoSegmentation.h"
#include "volume/cortex/BridgeRemovalDocument.h"
#include "volume/cortex/CortexMaskDocument.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"

namespace {

// The automatic segmentation with the settings "Automatic segmentation.."
// took from dialog 286, on the Segmentation page's values with the options'
// mask file; the peak results go back into the options.
void LaunchAutomaticSegmentation(C3DPropertySheet& sheet, gy::SegmentationOptionsValues& options)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    const std::string mask = options.strMaskFile.empty() ? DefaultBrainMaskFile() : options.strMaskFile;
    AutoSegmentationRun run;
    RunAutoSegmentation(*doc, options.autoSegmentation, sheet.m_values.segmentation, mask,
                        DefaultAutoSegmentationServices(), &run);
    options.nCutValue = run.cutValue;
    options.nMeanWM = run.meanWM;
    options.nGMWMDifference = run.difference;
    options.nMeanGM = run.meanWM - run.difference;
    sheet.ApplyToDocument();
}

// The bridge removal route with the files and intensities "Rmv bridges.."
// took from dialog 347.
void LaunchBridgeRemoval(C3DPropertySheet& sheet, gy::SegmentationOptionsValues& options)
{
    CGyroluxDoc* doc = sheet.m_pDoc.data();
    if (!doc)
        return;
    RunBridgeRemovalRoute(*doc, options.strBridgeSourceFile, options.strBridgeSegmentedFile, options.nMeanWM,
                          options.nMeanGM, options.nBridgeThreshold);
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
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_COMBINE_CORTEX_MASKS, "Combine cortex-base&d masks...", "",
                    kMenuFMR | kMenuVMR, 60, ""});
    g_hookRunAutomaticSegmentation.Set(LaunchAutomaticSegmentation);
    g_hookRunBridgeRemoval.Set(LaunchBridgeRemoval);
}
