/*
 * Connects the ROI analysis to the rest of the application. Two document commands get a handler,
 * an enabling rule and a menu entry each, and three hooks let other modules start the same
 * functions without including them. Until the function below has run, none of these handlers is
 * installed from here.
 */
#include "statistics/roi/RoiRegistration.h"

#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "statistics/roi/GlassBrain.h"
#include "statistics/roi/ROIAnalysisDlg.h"
#include "statistics/roi/ReferencedVTCFilesDlg.h"
#include "statistics/roi/VoiDocument.h"
#include "view2d/ViewToolHooks.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"
#include "volume/segmentation/SegmentationOptionsDlg.h"

void RegisterROIAnalysis()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_REGION_OF_INTEREST,
        [](CDocument& d) {
            // The command arrives with a general document; one that is not a CGyroluxDoc is
            // ignored.
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnAnalysisRegionOfInterestAnalysis(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            // The null test comes first, so a document of another type disables the entry before
            // anything is dereferenced.
            ui.Enable(doc && CanRunRegionOfInterestAnalysis(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_REGION_OF_INTEREST, "Region-Of-Interest a&nalysis...", "", kMenuVMR, 45,
                    ""});
    r.AddDocumentCommand(
        ID_ANALYSIS_GLASS_BRAIN_VIEW,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnAnalysisGlassBrainView(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanShowGlassBrain(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_GLASS_BRAIN_VIEW, "Glass &brain view of VMP clusters", "", kMenuVMR, 46,
                    ""});
    g_hookRegionOfInterestAnalysis.Set([](CGyroluxDoc& doc) { OnAnalysisRegionOfInterestAnalysis(doc); });
    // The study spin of a time-course window with Shift: the study chosen in
    // the list of the GLM's VTC files, which the user may relocate there.
    g_hookChooseGLMStudy.Set([](CGyroluxDoc& doc, QWidget* parent) {
        std::vector<std::string> files = g_hookGLMStudyVTCFiles(doc);
        const ReferencedVTCFilesResult r = RunReferencedVTCFilesDialog(&doc, files, true, parent);
        // Leaving before the list is stored discards any relocation made in a cancelled dialog; -1
        // tells the caller that no study was chosen.
        if (!r.ok)
            return -1;
        g_hookSetGLMStudyVTCFiles(doc, files);
        return r.nChosenStudy;
    });
    g_hookSaveMarkedVoxelsAsVOI.Set([](CGyroluxDoc& doc) { OnSaveMarkedVoxelsAsVOI(doc); });
}
