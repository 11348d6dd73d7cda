// The commands of the segmentation tools and the cluster files.
#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "volume/segmentation/ClusterCommands.h"
#include "volume/segmentation/SegmentationCommands.h"

void RegisterSegmentationTools()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_SAVE_3D_CLUSTERS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                SaveClusters3D(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanSaveClusters3D(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_SAVE_3D_CLUSTERS, "Save &3D clusters...", "", kMenuVMR, 40, ""});
}
