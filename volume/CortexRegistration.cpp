// The commands and tasks of the cortex tools: bridge removal, cortex masks
// and the automatic cortex segmentation.

#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "volume/BridgeRemovalDocument.h"
#include "volume/CortexMaskDocument.h"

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
}
