#include "statistics/StatisticsRegistration.h"

#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "resources/CommandIds.h"
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/TTestMaps.h"
#include "statistics/roi/RoiRegistration.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

namespace {

void AddFunctionalMapCommand(int id, void (*run)(CGyroluxDoc&))
{
    GyRegistry().AddDocumentCommand(
        id,
        [run](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d); doc && CanComputeFunctionalMaps(*doc))
                run(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanComputeFunctionalMaps(*doc));
        });
}

void RegisterStatisticalMaps()
{
    AddFunctionalMapCommand(ID_ANALYSIS_LINEAR_CORRELATION, [](CGyroluxDoc& doc) { OnComputeCorrelationMaps(doc, false); });
    AddFunctionalMapCommand(ID_ANALYSIS_RANK_CORRELATION, [](CGyroluxDoc& doc) { OnComputeCorrelationMaps(doc, true); });
    AddFunctionalMapCommand(ID_ANALYSIS_TTEST, [](CGyroluxDoc& doc) { OnComputeTTestMaps(doc, false); });
    AddFunctionalMapCommand(ID_ANALYSIS_KS_TEST, [](CGyroluxDoc& doc) { OnComputeTTestMaps(doc, true); });
    // The ROI window's Shift + "A&CF/CCF...": the maps with its shown course
    // as the reference, without lag search.
    g_hookCorrelationMapsWithReference.Set([](CGyroluxDoc& doc, const std::vector<float>& reference) {
        doc.m_bCrossCorrelation = 0;
        doc.m_pReferenceTC = reference;
        return ComputeCorrelationMaps(doc);
    });
    CRegistry& r = GyRegistry();
    // The t-test dialog's menu commands reach the document.
    r.AddDocumentCommand(ID_FILE_LOAD_TTEST, [](CDocument& d) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            OnLoadTTest(*doc);
    });
    r.AddDocumentCommand(ID_FILE_SAVE_TTEST, [](CDocument& d) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            OnSaveTTest(*doc);
    });
    const unsigned kinds = kMenuFMR | kMenuVMR;
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_LINEAR_CORRELATION, "Compute linear &correlation maps...", "", kinds, 40, ""});
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_RANK_CORRELATION, "Compute &rank-order correlation maps...", "", kinds, 41, ""});
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_TTEST, "Compute &t-test maps...", "", kinds, 42, ""});
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_KS_TEST, "Compute &Kolmogorov-Smirnov maps...", "", kinds, 43, ""});
}

}  // namespace

void RegisterStatistics()
{
    RegisterStatisticalMaps();
    RegisterROIAnalysis();
}
