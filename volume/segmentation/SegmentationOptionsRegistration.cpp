// The commands of the volume filters, histograms and segmentation options.
#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "volume/filters/VolumeFiltersDocument.h"

void RegisterSegmentationOptions()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_OPTIONS_INTENSITY_HISTOGRAM,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnIntensityHistogram(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && doc->IsVMR());
        });
    r.AddMenuEntry({"&Options", ID_OPTIONS_INTENSITY_HISTOGRAM, "Intensity histogram", "", kMenuVMR, 45, ""});
}
