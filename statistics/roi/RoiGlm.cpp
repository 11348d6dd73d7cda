/*
 * Carries one GLM fit of a region from the chosen design file to plot windows and an HTML page.
 * FitROIGLM sets the order: a design matrix file is wrapped as a one-study definition, the
 * definition is read and resolved, the design is built, the caller's callback may change it, the
 * region's course is read per study, and the fit and its output follow. Each stage fills parts of
 * the RoiGlmDesign that later stages read, so the stages cannot be swapped. The helpers above it
 * either read studies or turn one result into one window.
 */
#include "statistics/roi/RoiGlm.h"

#include "app/TextInfosDlg.h"
#include "app/core/ReferencedFile.h"
#include "document/GyroluxDoc.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/VtcFile.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/AsciiCase.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/ScreenPlacement.h"
#include "platform/WaitCursor.h"
#include "statistics/averaging/EventRelatedAveraging.h"
#include "view2d/plots/2DPlotDlg.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <QRect>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace gy {

namespace {

// The extension alone decides, in any letter case; RoiStudyTimePoints reads whatever does not end
// in ".vtc" as an FMR project.
bool RoiIsVtcStudy(const std::string& path)
{
    return gy::AsciiEndsWithNoCase(path, ".vtc");
}

// The number of time points of each study: an FMR project's volumes, a VTC's.
bool RoiStudyTimePoints(const MultiStudyDefinition& def, std::vector<int>& counts, std::string& message)
{
    // One count is pushed per study in file order, so counts[s] belongs to studyFiles[s]. After a
    // failure the list is only partly filled and must not be used.
    counts.clear();
    for (const std::string& path : def.studyFiles) {
        if (RoiIsVtcStudy(path)) {
            VtcLinkedFile vtc;
            std::string error;
            if (vtc.Open(path, error) != VtcResult::Ok) {
                message = "ERROR: Unable to open referenced .vtc file > " + path + " <";
                return false;
            }
            counts.push_back(vtc.Header().volumes);
            continue;
        }
        FmrHeader header;
        const FmrReadResult r = ReadFmrHeaderFile(path, header);
        if (r.status != FmrReadStatus::Ok) {
            // The reader's own message wins; the general text with the path is used when it left
            // none.
            message = r.message.empty() ? "ERROR: Can not open referenced .fmr file > " + path + " <" : r.message;
            return false;
        }
        counts.push_back(header.nVolumes);
    }
    return true;
}

// The region's course in every study, read as the event-related averaging
// reads it.
bool ReadRoiStudyCourses(CGyroluxDoc& doc, const CROITimeCourseDlg& window, const RoiGlmDesign& d,
                         std::vector<std::vector<float>>& courses, std::string& message)
{
    courses.clear();
    // The document type picks the region's form once for all studies: voxel indices for a VMR,
    // pixel records otherwise. Only the matching list is filled, and the loop passes that same one
    // on.
    const bool vmr = doc.IsVMR();
    std::vector<ROIPixelRecord> pixels;
    std::vector<int> voxels;
    if (vmr)
        voxels = CollectROIVoxels(doc, window);
    else
        pixels = CollectROIPixels(doc, window);
    bool ok = true;
    for (const std::string& study : d.def.studyFiles) {
        EventAveragingFile file;
        ok = vmr ? ComputeVOITimeCourseFromVTC(doc, study, voxels, file, message)
                 : ComputeROITimeCourseFromFMR(doc, study, pixels, file, message);
        // Leaves the loop rather than the function, so that the linked VTC is also reset after a
        // failed study.
        if (!ok)
            break;
        courses.push_back(std::move(file.course));
    }
    if (vmr)
        doc.m_pAvgVTCFile.reset();  // the reader leaves the last study open
    return ok;
}

// Shows the error box itself, so a caller may ignore the result where the file is only a record,
// as FitROIGLM does for the design matrix and the prediction.
bool WriteRoiGlmFile(const std::string& path, const std::string& text)
{
    std::string error;
    if (WriteFileReplacing(path, text, error))
        return true;
    GyErrorBox("ERROR: Can not write the file <" + path + ">: " + error);
    return false;
}

// The frame, not the client area, so plot offsets count from the window's outer corner.
QRect RoiGlmAnchor(const CROITimeCourseDlg& window)
{
    return window.frameGeometry();
}

// Opens, fills, sizes and then places one plot window; the size is set first so that the window
// already has it when it is moved. The position is an offset from the time-course window: with its
// left edge at 200 and dx 30 the plot goes to 230. When no window can be opened the plot is
// skipped, so out.plots holds no null pointers.
void ShowRoiGlmPlot(CROITimeCourseDlg& window, const RoiGlmPlot& plot, RoiGlmRunOutcome& out)
{
    C2DPlotDlg* dlg = Open2DPlotWindow(&window, plot.title);
    if (!dlg)
        return;
    FillRoiGlmPlotWindow(*dlg, plot);
    const QRect at = RoiGlmAnchor(window);
    dlg->resize(plot.width, plot.height);
    MoveOntoScreen(dlg, QPoint(at.left() + plot.dx, at.top() + plot.dy));
    out.plots.push_back(dlg);
}

// An index outside the condition list, such as the -1 of an unmatched curve, gives {-1, -1, -1};
// FillRoiGlmPlotWindow takes a negative red as "keep the window's own colour".
std::array<int, 3> RoiConditionColour(const CGyroluxDoc& doc, int condition)
{
    if (condition < 0 || condition >= static_cast<int>(doc.m_aConditions.size()))
        return {-1, -1, -1};
    const GyProtocolCondition& c = doc.m_aConditions[static_cast<std::size_t>(condition)];
    return {c.color[0], c.color[1], c.color[2]};
}

// Shows one curve per condition when the model predictors' names have the deconvolution form; for
// other designs the grouping is empty and no window opens. The same design serves both calls, and
// corrected only picks which of the two fits supplies the values.
void ShowRoiDeconvolution(CGyroluxDoc& doc, CROITimeCourseDlg& window, const RoiGlmDesign& d,
                          const RoiGlmComputation& c, bool corrected, RoiGlmRunOutcome& out)
{
    const RoiDeconvolutionCurves curves = GroupDeconvolutionPredictors(d.fullNames, d.shortNames, d.ModelPredictors());
    if (curves.columns.empty())
        return;
    std::vector<std::string> conditions;
    for (const GyProtocolCondition& cond : doc.m_aConditions)
        conditions.push_back(cond.strName);
    // One condition index per curve, in curve order, so the colours built from it line up with the
    // curves.
    const std::vector<int> match =
        DeconvolutionCurveConditions(curves.names, conditions, d.separation, d.Subjects(), d.Studies());
    std::vector<std::array<int, 3>> colours;
    for (int m : match)
        colours.push_back(RoiConditionColour(doc, m));
    ShowRoiGlmPlot(window,
                   RoiGlmDeconvolutionPlot(curves, corrected ? c.result.corrected : c.result.plain, colours, corrected),
                   out);
}

}  // namespace

std::string RoiGlmOutputFolder()
{
    const std::string folder = UserDataFolder();
    std::error_code ec;
    // The error_code form keeps a failure from throwing; a missing folder then comes to light when
    // a file is written into it.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void FillRoiGlmPlotWindow(C2DPlotDlg& dlg, const RoiGlmPlot& plot)
{
    dlg.m_bOverPlot = 1;
    dlg.m_bHorizontalArrangement = 0;
    dlg.m_bSegmentationInfo = 0;
    dlg.m_strTitle = plot.title;
    dlg.m_bShowTitle = 1;
    dlg.m_strXAxisLabel = plot.xLabel;
    dlg.m_bShowXAxisLabel = plot.xLabel.empty() ? 0 : 1;
    dlg.m_strYAxisLabel = plot.yLabel;
    dlg.m_bShowYAxisLabel = plot.yLabel.empty() ? 0 : 1;
    dlg.m_nXTickSeparation = std::max(1, plot.xTickSeparation);
    dlg.m_nXLabelOrigin = plot.xLabelOrigin;
    // The curves go in before the styles below, because the loop's bound reads m_nCurves;
    // RefreshPlot comes last so that it sees all settings.
    dlg.SetCurveData(plot.curves, plot.errors);
    // Limited by kMaxPlotCurves as well, to stay within the per-curve style arrays.
    const int n = std::min(dlg.m_nCurves, kMaxPlotCurves);
    for (int c = 0; c < n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // The colour and thickness lists may be shorter than the curve list; curves beyond their
        // end, or with a negative red or a thickness of 0, keep what the window already has.
        if (i < plot.colours.size() && plot.colours[i][0] >= 0) {
            dlg.m_nLineColorR[i] = dlg.m_nSymbolColorR[i] = dlg.m_nBarColorR[i] = plot.colours[i][0];
            dlg.m_nLineColorG[i] = dlg.m_nSymbolColorG[i] = dlg.m_nBarColorG[i] = plot.colours[i][1];
            dlg.m_nLineColorB[i] = dlg.m_nSymbolColorB[i] = dlg.m_nBarColorB[i] = plot.colours[i][2];
        }
        if (i < plot.lineThickness.size() && plot.lineThickness[i] > 0)
            dlg.m_nLineThickness[i] = plot.lineThickness[i];
        if (plot.symbolSize > 0) {
            dlg.m_abShowSymbol[i] = 1;
            dlg.m_nSymbolSize[i] = plot.symbolSize;
        }
        if (plot.errorBars)
            dlg.m_abShowErrorBars[i] = 1;
    }
    if (plot.lockYRange) {
        dlg.m_bLockYRange = 1;
        dlg.m_fYMin = plot.yMin;
        dlg.m_fYMax = plot.yMax;
    }
    dlg.setWindowTitle(QString::fromStdString(plot.title));
    dlg.RefreshPlot();
}

bool FitROIGLM(CGyroluxDoc& doc, CROITimeCourseDlg& window, RoiGlmRunOptions& options, const RoiGlmSpecify& specify,
               QWidget* dialogParent, RoiGlmRunOutcome* outcome)
{
    // Autocorrelation graphs alone do not count as output here: graphs or tables must be on.
    if (!options.graphs && !options.tables) {
        GyMessageBox("INFO: Nothing to show - neither graphs nor tables selected.", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (options.designFile.empty()) {
        GyErrorBox("ERROR: No design matrix file specified.\n\nUse the \"Browse..\" button below to select a RTC or "
                   "MDM file and then click this button.");
        return false;
    }
    const std::string folder = RoiGlmOutputFolder();
    std::string message;
    RoiGlmDesign d;
    if (IsRoiGlmDesignMatrixFile(options.designFile)) {
        // A VMR document is fitted on its linked VTC, any other on its FMR path, or on the
        // document's own path when that is empty.
        const std::string study = doc.IsVMR()                   ? doc.m_strVTCFile
                                  : !doc.m_strFMRPath.empty() ? doc.m_strFMRPath
                                                              : doc.GetPathName();
        if (study.empty()) {
            GyErrorBox(doc.IsVMR() ? "ERROR: No volume time course is linked to this document."
                                   : "ERROR: The functional project has no file name; save it first.");
            return false;
        }
        // Wrapping the single design matrix in a definition file leaves the steps below with one
        // form of input. Since options is the caller's, a second run with the same options starts
        // from the wrapped definition.
        const std::string temp = folder + kRoiGlmTempDefinitionName;
        if (!WriteMdmFile(temp, OneStudyDefinition(study, options.designFile), message)) {
            GyErrorBox(message);
            return false;
        }
        options.designFile = temp;
    }
    if (!ReadMdmFile(options.designFile, d.def, message)) {
        GyErrorBox(message);
        return false;
    }
    // Resolving starts from the definition's own absolute path and must come before the study and
    // design files are opened below.
    if (!ResolveMDMReferencedFiles(d.def, AbsolutePath(options.designFile), message)) {
        GyErrorBox(message);
        return false;
    }
    if (d.def.Studies() == 0) {
        GyErrorBox("No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix files "
                   "(RTC).");
        return false;
    }
    // The definition's own modes are starting values; the specify callback may still change them.
    d.zTransformation = d.def.zTransformation;
    d.maxBaselinePredictorValue = 0.1f;
    bool namesMismatch = false;
    {
        GyWaitCursor wait;
        // The order of the three calls matters: the time-point counts are needed to read the
        // single-run designs, and both are needed to build the matrix. The block keeps the wait
        // cursor from lasting into the specification dialog.
        if (!RoiStudyTimePoints(d.def, d.studyTimePoints, message) || !ReadRoiGlmDesignFiles(d, message) ||
            !RebuildRoiGlmDesign(d, d.def.separation, namesMismatch, message)) {
            GyErrorBox(message);
            return false;
        }
    }
    if (namesMismatch)
        GyMessageBox(kMdmNamesMismatchWarning, MB_OK | MB_ICONWARNING);
    // The callback works on d itself, so the matrix written and fitted below is the one it leaves
    // behind. Cancel returns before any course is read or window opened.
    if (specify && !specify(d, dialogParent))
        return false;

    // The design matrix and the prediction are written for the record; the
    // fit goes on when they cannot be (the message names the file).
    WriteRoiGlmFile(folder + kRoiGlmDesignMatrixName, FormatDesignMatrixText(d.x));
    std::vector<std::vector<float>> courses;
    Eigen::VectorXd y;
    RoiGlmComputation c;
    {
        GyWaitCursor wait;
        if (!ReadRoiStudyCourses(doc, window, d, courses, message) || !ConcatenateRoiCourses(d, courses, y, message)) {
            // Without a message from the reader the fit ends with false and no box.
            if (!message.empty())
                GyErrorBox(message);
            return false;
        }
        if (!ComputeRoiGlm(d, y, c, message)) {
            GyErrorBox(message);
            return false;
        }
    }
    // One warning per flat study; the fit goes on, since such a study was only centred.
    for (std::size_t k = 0; k < c.zTransform.flatStudies.size(); ++k)
        GyMessageBox(kRoiFlatCourseWarning, MB_OK | MB_ICONWARNING);
    if (c.result.plain.noVariance)
        GyMessageBox(kRoiNoVarianceWarning, MB_OK | MB_ICONWARNING);
    // The prediction uses the betas of the AR(1)-corrected fit, whether or not
    // options.serialCorrection is set.
    WriteRoiGlmFile(folder + kRoiGlmPredictionName, FormatRoiGlmPrediction(c.result.y3pred));
    if (c.result.plain.noVariance)
        GyMessageBox(kRoiNoVarianceWarning, MB_OK | MB_ICONWARNING);

    // Nothing from here on fails the fit: a window or page that cannot be made is simply missing
    // from the outcome.
    RoiGlmRunOutcome out;
    const int n = c.result.plain.n;
    if (options.graphs) {
        ShowRoiGlmPlot(window, RoiGlmDataModelPlot(c.result.plain, n, false), out);
        // The corrected fit has been computed in any case; the option only decides whether it is
        // shown.
        if (options.serialCorrection)
            ShowRoiGlmPlot(window, RoiGlmDataModelPlot(c.result.corrected, n, true), out);
    }
    if (options.autocorrelationGraphs) {
        ShowRoiGlmPlot(window, RoiGlmAutocorrelationPlot(c.result.plain.acf, false), out);
        if (options.serialCorrection)
            ShowRoiGlmPlot(window, RoiGlmAutocorrelationPlot(c.result.corrected.acf, true), out);
    }
    if (options.tables) {
        RoiGlmPageInput page;
        // The page holds a pointer into c, so c may not be moved until the page text is formed.
        page.result = &c.result;
        page.studies = d.Studies();
        // Listed model predictors come first in fullNames, so the leading names are the ones to
        // show; the minimum keeps the end iterator inside the list.
        page.listedNames.assign(d.fullNames.begin(), d.fullNames.begin() + std::min<std::ptrdiff_t>(
                                                                             d.Listed(), static_cast<std::ptrdiff_t>(
                                                                                             d.fullNames.size())));
        page.contrastNames = c.contrasts.names;
        page.serialCorrection = options.serialCorrection;
        out.pagePath = folder + kRoiGlmPageName;
        if (WriteRoiGlmFile(out.pagePath, FormatRoiGlmPage(page))) {
            const QRect at = RoiGlmAnchor(window);
            out.page = ShowTextInfos(out.pagePath, &window, at.left() - 50, at.top(), 680, 600);
        }
    }
    // Depends on the predictor names and not on options.graphs, so these curves also appear when
    // only tables were asked for.
    ShowRoiDeconvolution(doc, window, d, c, false, out);
    if (options.serialCorrection)
        ShowRoiDeconvolution(doc, window, d, c, true, out);
    // The window gets R of the plain fit, even when the corrected one is shown too.
    window.m_fCorrR = static_cast<float>(c.result.plain.r);
    // d and c are moved only here, after their last use above.
    if (outcome) {
        out.design = std::move(d);
        out.computation = std::move(c);
        *outcome = std::move(out);
    }
    return true;
}

}  // namespace gy
