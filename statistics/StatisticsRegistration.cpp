#include "statistics/StatisticsRegistration.h"
#include "platform/BusyScope.h"

#include "app/Registry.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "statistics/averaging/EventRelatedAveraging.h"
#include "statistics/glm/ContributionMaps.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"
#include "statistics/glm/SingleStudyGLMDlg.h"
#include "statistics/glm/MultiStudyGLMDlg.h"
#include "statistics/glm/MultiStudyGlm.h"
#include "statistics/glm/OverlayGlm.h"
#include "statistics/ica/CortexBasedICADlg.h"
#include "statistics/ica/OverlayCbICADlg.h"
#include "statistics/maps/CorrelationMaps.h"
#include "statistics/maps/TTestMaps.h"
#include "statistics/roi/ROITimeCourseOptionsDlg.h"
#include "statistics/roi/RoiRegistration.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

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
    // as the reference (every volume a value, negative ones too), without lag
    // search.
    g_hookCorrelationMapsWithReference.Set([](CGyroluxDoc& doc, const std::vector<float>& reference) {
        doc.m_bCrossCorrelation = 0;
        doc.m_pReferenceTC = gy::ReferenceOfValues(reference);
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

void RegisterSingleStudyGLM()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_GLM_SINGLE_STUDY,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d); doc && CanRunSingleStudyGLM(*doc))
                OnAnalysisGeneralLinearModelSingleStudy(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanRunSingleStudyGLM(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_GLM_SINGLE_STUDY, "&General Linear Model: Single Study...", "",
                    kMenuFMR | kMenuVMR, 44, ""});
}

// Event-related averaging and the ROI time-course window's options.
void RegisterMultiStudyGLM()
{
    CRegistry& r = GyRegistry();
    // The dialog opens for a functional project or a volume; a route of the
    // command to any other document (the menu does not offer it there) says
    // why nothing opens.
    r.AddDocumentCommand(
        ID_ANALYSIS_GLM_MULTI_STUDY,
        [](CDocument& d) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            if (doc && (doc->IsVMR() || doc->IsFMR()))
                OnAnalysisGeneralLinearModelMultiStudy(*doc);
            else
                GyMessageBox(kMultiStudyGLMRefusal, MB_OK | MB_ICONINFORMATION);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && (doc->IsVMR() || doc->IsFMR()));
        });
    // Studies are FMR projects fitted in a project, or VTCs fitted in the
    // volume they belong to.
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_GLM_MULTI_STUDY, "General Linear Model: &Multi Study...", "",
                    kMenuFMR | kMenuVMR, 44, ""});
    gy::RegisterMultiStudyGLMTask();
}

void RegisterRegionAnalyses()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_EVENT_RELATED_AVERAGING,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnEventRelatedAveraging(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && CanRunEventRelatedAveraging(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_EVENT_RELATED_AVERAGING, "&Event-related averaging...", "",
                    kMenuFMR | kMenuVMR, 50, ""});
    g_hookExtractEventRelatedTimeCourses.Set([](CGyroluxDoc& doc, const gy::AvgDefinition& def,
                                                const gy::ROITimeCourseWindowData& roi, gy::PlotWindowData& window) {
        std::string message;
        int points = 0;
        {
            // Every run of the definition is read without a turn of the event loop.
            GyBusyScope busy;
            points = ExtractEventRelatedTimeCourses(doc, def, roi, window, message);
        }
        if (!message.empty())
            GyErrorBox(message);
        return points;
    });
    g_hookROITimeCourseOptions.Set([](CROITimeCourseDlg& window) { RunROITimeCourseOptions(window); });
}

void RegisterOverlayGLM()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_OVERLAY_GLM,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d); doc && gy::CanOverlayGLM(*doc))
                gy::OnAnalysisOverlayGeneralLinearModel(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && gy::CanOverlayGLM(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_OVERLAY_GLM, "O&verlay General Linear Model...", "", kMenuFMR | kMenuVMR, 45, ""});
    // The VTC files of the studies of a GLM of a volume, and their relocation
    // in the list of referenced VTC files ("VTC list" of the overlay dialog,
    // the study spin of the time-course windows).
    g_hookGLMStudyVTCFiles.Set([](const CGyroluxDoc& doc) {
        return doc.IsVMR() && doc.m_GLM.predictors > 0 ? doc.m_GLM.studyFiles : std::vector<std::string>{};
    });
    g_hookSetGLMStudyVTCFiles.Set([](CGyroluxDoc& doc, const std::vector<std::string>& files) {
        if (files.size() == doc.m_GLM.studyFiles.size())
            doc.m_GLM.studyFiles = files;
    });
    // The maps of component stacks (ICA results).
    gy::g_hookComputeGLMContributionMaps.Set([](CGyroluxDoc& doc) { gy::ComputeGLMContributionMaps(doc); });
}

// Cortex-based ICA: the launcher of the tool.
void RegisterCortexBasedICA()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(ID_ANALYSIS_CORTEX_BASED_ICA, [](CDocument& d) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            OnAnalysisCortexBasedICA(*doc);
    });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_CORTEX_BASED_ICA, "Corte&x-based ICA...", "", kMenuFMR | kMenuVMR, 47, ""});
    // Its components as maps; the threshold buttons reach it with Ctrl held.
    r.AddDocumentCommand(
        ID_ANALYSIS_OVERLAY_ICA,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d); doc && gy::CanOverlayCbICA(*doc))
                gy::OnAnalysisOverlayCbICAComponents(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            const CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && gy::CanOverlayCbICA(*doc));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_OVERLAY_ICA, "Overlay cbICA com&ponents...", "", kMenuFMR | kMenuVMR, 47, ""});
}

// A GLM fitted here and maps computed here that no file holds yet: pieces of
// the document's unsaved work (Yes asks for a file name and saves them).
void AddStatisticsWork(CGyroluxDoc& doc, std::vector<UnsavedWork>& work)
{
    QPointer<CGyroluxDoc> d(&doc);
    if (doc.m_bGLMUnsaved && doc.m_pGLMMaps) {
        UnsavedWork w;
        w.kind = kUnsavedGLM;
        w.name = "the GLM fitted to " + doc.m_strFileName + " (not saved yet)";
        w.extension = ".glm";
        w.save = [d] { return d && gy::SaveGLMFile(*d, std::string()); };
        w.keep = [d](const std::string& path) {
            std::string written;
            return d && gy::WriteDocumentGlmFile(*d, path, 2, written);
        };
        work.push_back(std::move(w));
    }
    if (doc.m_bMapsUnsaved) {
        UnsavedWork w;
        w.kind = kUnsavedMaps;
        w.name = "the maps computed for " + doc.m_strFileName + " (not saved yet)";
        w.extension = doc.IsFMR() ? ".map" : ".vmp";
        w.save = [d] { return d && (d->IsFMR() ? d->OnSave2DMap() : d->OnSave3DMap()); };
        w.keep = [d](const std::string& path) { return d && (d->IsFMR() ? d->Save2DMap(path) : d->Save3DMap(path)); };
        work.push_back(std::move(w));
    }
}

void RegisterStatisticsWork()
{
    GyRegistry().AddUnsavedWorkSource("statistics", [](CDocument& d, std::vector<UnsavedWork>& work) {
        if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
            AddStatisticsWork(*doc, work);
    });
}

}  // namespace

void RegisterStatistics()
{
    RegisterStatisticsWork();
    RegisterStatisticalMaps();
    RegisterSingleStudyGLM();
    RegisterRegionAnalyses();
    RegisterOverlayGLM();
    RegisterCortexBasedICA();
    RegisterMultiStudyGLM();
    RegisterROIAnalysis();
}
