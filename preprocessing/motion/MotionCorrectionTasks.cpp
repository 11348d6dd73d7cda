#include "preprocessing/motion/MotionCorrectionTasks.h"

#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/edits/STCRunEdit.h"
#include "platform/MessageBox.h"
#include "platform/QtAviFilePrompt.h"
#include "platform/QtUnansweredDialogs.h"
#include "platform/ReplacingFile.h"
#include "preprocessing/motion/MotionCorrection.h"
#include "preprocessing/slicetime/PreprocessingStep.h"
#include "preprocessing/smoothing/VtcDocumentAccess.h"
#include "view2d/plots/2DPlotDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace {

// ---- the parameter plot ------------------------------------------------------

constexpr const char* kMotionPlotTitle = "3D Motion Correction Parameters";
constexpr int kMotionCurveColors[6][3] = {{255, 50, 50}, {50, 255, 50}, {50, 50, 255},
                                          {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// While a correction runs the plot is repainted at the screen's pace: at most
// once per kMotionPlotRepaintMs, the latest curves within that time after a
// volume arrived (so the last volume is painted too), and not at all while
// nothing can see the window (hidden, minimised, or on a platform without a
// screen); such a window paints its current curves when it is shown. A
// repaint after every volume took a fifth of the step's time.
constexpr int kMotionPlotRepaintMs = 50;

struct MotionPlotWindow {
    QPointer<C2DPlotDlg> plot;
    QElapsedTimer lastRepaint;
    bool repaintDue = false;  // a repaint of the latest curves is scheduled
};

// The plot windows by document (user-interface thread only).
std::map<const CGyroluxDoc*, MotionPlotWindow>& MotionPlotWindows()
{
    static std::map<const CGyroluxDoc*, MotionPlotWindow> windows;
    return windows;
}

bool MotionPlotCanBeSeen(const C2DPlotDlg& plot)
{
    return !WindowsReachNobody() && plot.isVisible() && !plot.window()->isMinimized();
}

void RepaintMotionPlot(MotionPlotWindow& w)
{
    w.repaintDue = false;
    if (!w.plot || !MotionPlotCanBeSeen(*w.plot))
        return;
    w.plot->RefreshPlot();
    w.lastRepaint.start();
}

void ShowFittedVolume(const CGyroluxDoc* doc, int volume, const gy::MotionParameters& p)
{
    auto& windows = MotionPlotWindows();
    const auto it = windows.find(doc);
    if (it == windows.end() || !it->second.plot)
        return;
    MotionPlotWindow& w = it->second;
    C2DPlotDlg* plot = w.plot;
    for (int j = 0; j < 6 && j < static_cast<int>(plot->m_ppCurveValues.size()); ++j) {
        std::vector<float>& curve = plot->m_ppCurveValues[static_cast<std::size_t>(j)];
        if (volume >= 0 && volume < static_cast<int>(curve.size()))
            curve[static_cast<std::size_t>(volume)] = p[static_cast<std::size_t>(j)];
    }
    plot->m_plot.m_bRescale = 1;  // whenever it is painted next, for the new values
    if (w.repaintDue || !MotionPlotCanBeSeen(*plot))
        return;
    const qint64 since = w.lastRepaint.isValid() ? w.lastRepaint.elapsed() : kMotionPlotRepaintMs;
    if (since >= kMotionPlotRepaintMs) {
        RepaintMotionPlot(w);
        return;
    }
    w.repaintDue = true;
    QTimer::singleShot(static_cast<int>(kMotionPlotRepaintMs - since), plot, [doc] {
        auto& all = MotionPlotWindows();
        if (const auto found = all.find(doc); found != all.end())
            RepaintMotionPlot(found->second);
    });
}

// Hands a fitted volume to the plot on the user-interface thread: queued from
// the task's thread, at once on the user-interface thread itself.
void PostFittedVolume(const CGyroluxDoc* doc, int volume, const gy::MotionParameters& p)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        ShowFittedVolume(doc, volume, p);
        return;
    }
    QMetaObject::invokeMethod(app, [doc, volume, p] { ShowFittedVolume(doc, volume, p); }, Qt::QueuedConnection);
}

// ---- options and logs --------------------------------------------------------

gy::FmrMotionOptions DocumentFmrMotionOptions(const CGyroluxDoc& doc)
{
    gy::FmrMotionOptions o;
    o.referenceVolume = doc.m_nReferenceVolume;
    o.maxIterations = doc.m_nMaxLevMarqIterations;
    o.intensityThreshold = doc.m_nMotionIntensityThreshold;
    for (int i = 0; i < 3; ++i)
        o.samplingStep[i] = std::max(1, doc.m_anSamplingStep[i]);
    o.startWithLastParams = doc.m_bStartWithLastParams != 0;
    o.sinc = doc.m_bSincInterpolation != 0;
    o.extendedLog = doc.m_bExtendedLog != 0;
    o.threads = PreprocessingThreads();
    return o;
}

gy::FmrMotionRun DocumentFmrMotionRun(const CGyroluxDoc& doc)
{
    gy::FmrMotionRun run;
    run.volumes = doc.m_ppFMRVolumes;
    run.volumeCount = doc.m_nVolumes;
    run.grid.dimX = doc.m_nDimX;
    run.grid.dimY = doc.m_nDimY;
    run.grid.dimZ = doc.m_nSlices;
    run.grid.spacingX = doc.m_fInplaneResolutionX;
    run.grid.spacingY = doc.m_fInplaneResolutionY;
    run.grid.spacingZ = doc.m_fSliceThickness + doc.m_fSliceGap;
    return run;
}

// The main log and, when asked for, the verbose log: opened before any work,
// written when the correction ended with its corrected data in place; a
// correction that fails leaves the logs of an earlier run as they were.
class MotionLogFiles {
public:
    bool Open(const std::string& mainPath, const std::string* verbosePath)
    {
        if (!m_main.Open(mainPath))
            return false;
        if (verbosePath) {
            m_verbose = std::make_unique<ReplacingFileWriter>();
            if (!m_verbose->Open(*verbosePath))
                return false;
        }
        return true;
    }
    bool Write(const gy::MotionCorrectionResult& result)
    {
        bool ok = m_main.Write(result.mainLog.data(), result.mainLog.size()) && m_main.Commit();
        if (m_verbose)
            ok = m_verbose->Write(result.verboseLog.data(), result.verboseLog.size()) && m_verbose->Commit() && ok;
        if (!ok)
            GyMessageBox(Message(), MB_OK | MB_ICONERROR);
        return ok;
    }
    // The message of logs that could not be opened or written, with the
    // reason the system gave (a full disk, the file-size limit).
    std::string Message() const
    {
        const bool mainFailed = m_main.Failed() || !m_verbose;
        return gy::kMotionLogOpenError + (mainFailed ? m_main.Because() : m_verbose->Because());
    }

private:
    ReplacingFileWriter m_main;
    std::unique_ptr<ReplacingFileWriter> m_verbose;
};

gy::MotionMovieSettings MotionMovieSettingsNow()
{
    gy::MotionMovieSettings s;
    s.threshold = g_nFuncIntensityThreshold;
    s.brightness = g_fFuncBrightnessScale;
    s.deviation = g_fFuncDevScale;
    return s;
}

gy::StepStatus MotionFitFailed(const gy::MotionCorrectionResult& result)
{
    if (!result.message.empty())
        return RefuseStep(gy::PreprocessingStatus::Failed(result.message));
    // The minimiser has shown why in its own box, which a caller that reports
    // the failure adds after this reason: the reason tells only what was left.
    return gy::StepStatus::Refused("The 3D motion correction wrote no corrected data.");
}

gy::StepStatus RefuseMotion(const std::string& message)
{
    return RefuseStep(gy::PreprocessingStatus::Failed(message));
}

// The files a correction writes under names of its own (the logs, the
// parameter file, the check movies) must not replace a file the document
// reads or holds (a design matrix loaded from an earlier parameter file, a
// protocol of that name): the refusal, "" when none does.
std::string MotionFilesOverInputs(const CGyroluxDoc& doc, std::vector<std::string> outputs)
{
    outputs.erase(std::remove(outputs.begin(), outputs.end(), std::string()), outputs.end());
    return OutputsOverInputMessage(outputs, DocumentInputFiles(doc), "the motion correction");
}

// Whether a file the correction writes may be put at path: "" in message,
// else false with the reason (a read-only file stands there).
bool PreparedOutput(const std::string& path, std::string& message)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || IsReplaceableFile(path))
        return true;
    message = "ERROR: The file > " + path + " < is read-only (or no file); it was not written.";
    return false;
}

// A check movie encoded and written under a temporary name on a thread of its
// own while the step goes on (the encoding and the file's flush to disk off
// the step's path); Finish waits for it and gives the prepared file, which
// goes in place with the corrected run, or nullptr with the reason. Without a
// thread the movie is prepared at once.
class BackgroundMovie {
public:
    BackgroundMovie() = default;
    BackgroundMovie(const BackgroundMovie&) = delete;
    BackgroundMovie& operator=(const BackgroundMovie&) = delete;
    ~BackgroundMovie() { Finish(); }

    void Start(std::string path, std::vector<gy::VtcMovieFrame> frames)
    {
        m_path = std::move(path);
        m_frames = std::move(frames);
        try {
            m_done = std::async(std::launch::async, [this] { Prepare(); });
        } catch (const std::system_error&) {
            Prepare();
        }
    }
    // Waits for the movie: its prepared file, or nullptr with the reason in
    // message (nothing and "" when none was started).
    std::unique_ptr<ReplacingFileWriter> Finish(std::string& message)
    {
        Finish();
        message = std::exchange(m_message, std::string());
        return std::move(m_file);
    }
    const std::string& Path() const { return m_path; }

private:
    void Finish()
    {
        if (m_done.valid())
            m_done.get();
    }
    void Prepare()
    {
        if (PreparedOutput(m_path, m_message))
            m_file = gy::PrepareMotionMovie(m_path, m_frames, m_message);
        m_frames.clear();
    }

    std::string m_path;
    std::vector<gy::VtcMovieFrame> m_frames;
    std::future<void> m_done;
    std::unique_ptr<ReplacingFileWriter> m_file;
    std::string m_message;
};

}  // namespace

// ---- the run ---------------------------------------------------------------------

std::string g_strMotionOutputFMR;

gy::StepStatus MotionCorrection(CGyroluxDoc& doc)
{
    g_bPreprocessingAbort = 0;
    if (!doc.IsFMR())
        return RefuseMotion("ERROR: This step needs a functional project (.fmr) with its slice files.");
    const gy::FmrMotionOptions options = DocumentFmrMotionOptions(doc);
    const std::string refusal = gy::CheckFmrMotionRun(DocumentFmrMotionRun(doc).grid, doc.m_nVolumes, options);
    if (!refusal.empty())
        return RefuseMotion(refusal);
    if (!CheckFmrStep(doc))
        return StepStatusOf(false);
    const gy::FmrMotionFiles files =
        gy::FmrMotionFileNames(doc.m_strFMRPath, doc.m_strFileName, doc.m_strProjectFolder, g_strMotionOutputFMR);
    const bool movies = doc.m_bMotionMovies != 0;
    if (const std::string refused = MotionFilesOverInputs(
            doc, {files.mainLog, options.extendedLog ? files.verboseLog : std::string(), files.rtc,
                  movies ? files.preMovie : std::string(), movies ? files.postMovie : std::string()});
        !refused.empty())
        return RefuseMotion(refused);
    MotionLogFiles logs;
    if (!logs.Open(files.mainLog, options.extendedLog ? &files.verboseLog : nullptr))
        return RefuseMotion(logs.Message());
    {
        // A run larger than the memory left has said so ("Insufficient memory ...").
        MessageWitness said;
        if (!doc.AllocateFMRVolumes())
            return said.LastProblem().empty() ? RefuseMotion("ERROR: No memory was allocated for the functional run.")
                                              : StepStatusOf(false);
    }
    if (!LoadAllSTCSlices(doc)) {
        doc.FreeFMRVolumes();
        return StepStatusOf(false);
    }
    // The frames of the check movies are made from the run in memory, those
    // before the correction first. A correction that fails writes no movie;
    // one that stands writes both on threads of their own while the step
    // writes its logs and parameter file.
    std::vector<gy::VtcMovieFrame> before;
    if (movies)
        before = BuildMotionCorrectionMovie(doc, true, nullptr);
    for (auto& trace : doc.m_apMotionParameters)
        trace.assign(static_cast<std::size_t>(doc.m_nVolumes), 0.0f);
    const CGyroluxDoc* key = &doc;
    const gy::MotionCorrectionResult result =
        gy::CorrectFmrRunMotion(DocumentFmrMotionRun(doc), options, [&](int v, const gy::MotionParameters& p) {
            for (int j = 0; j < 6; ++j)
                doc.m_apMotionParameters[j][static_cast<std::size_t>(v)] = p[static_cast<std::size_t>(j)];
            PostFittedVolume(key, v, p);
        });
    if (result.aborted) {
        for (auto& trace : doc.m_apMotionParameters)
            std::fill(trace.begin(), trace.end(), 0.0f);
        doc.FreeFMRVolumes();
        return MotionFitFailed(result);
    }
    // The parameter file and the check movies are written under temporary
    // names and go in place with the corrected run as one change: a
    // correction ended in the middle leaves the old run with the files of its
    // own correction, or the new run with its own, never one without the
    // other. (A file that can not be written is named; the corrected run
    // stands without it.) The movies are encoded on threads of their own
    // while the parameter file is written.
    BackgroundMovie preMovie, postMovie;
    if (movies) {
        std::vector<gy::VtcMovieFrame> after =
            BuildMotionCorrectionMovie(doc, false, before.empty() ? nullptr : &before.back());
        if (!before.empty())
            preMovie.Start(files.preMovie, std::move(before));
        if (after.empty())
            GyMessageBox("ERROR: No functional run is held in memory.", MB_OK | MB_ICONERROR);
        else
            postMovie.Start(files.postMovie, std::move(after));
    }
    std::vector<std::pair<std::string, std::shared_ptr<ReplacingFileWriter>>> written;
    if (std::unique_ptr<ReplacingFileWriter> rtc = PrepareMotionParametersRTC(doc))
        written.emplace_back(files.rtc, std::move(rtc));
    for (BackgroundMovie* movie : {&preMovie, &postMovie}) {
        std::string message;
        if (std::unique_ptr<ReplacingFileWriter> file = movie->Finish(message))
            written.emplace_back(movie->Path(), std::move(file));
        else if (!message.empty())
            GyMessageBox(message, MB_OK | MB_ICONERROR);
    }
    if (!SaveAllSTCSlices(doc, std::move(written))) {
        doc.FreeFMRVolumes();
        return StepStatusOf(false);
    }
    logs.Write(result);
    doc.FreeFMRVolumes();
    return gy::StepStatus::Ran();
}

std::unique_ptr<ReplacingFileWriter> PrepareMotionParametersRTC(CGyroluxDoc& doc)
{
    const gy::FmrMotionFiles files =
        gy::FmrMotionFileNames(doc.m_strFMRPath, doc.m_strFileName, doc.m_strProjectFolder, g_strMotionOutputFMR);
    std::vector<gy::MotionParameters> parameters(static_cast<std::size_t>(std::max(0, doc.m_nVolumes)));
    for (std::size_t v = 0; v < parameters.size(); ++v)
        for (int j = 0; j < 6; ++j) {
            const std::vector<float>& trace = doc.m_apMotionParameters[j];
            parameters[v][static_cast<std::size_t>(j)] = v < trace.size() ? trace[v] : 0.0f;
        }
    std::string text, message;
    auto file = std::make_unique<ReplacingFileWriter>();
    if (!gy::FormatRtcText(gy::MotionParametersRtc(parameters), text, message) || !PreparedOutput(files.rtc, message) ||
        !file->Open(files.rtc) || !file->Write(text.data(), text.size()) || !file->Sync()) {
        if (message.empty())
            message = gy::kMotionRtcOpenError + file->Because();
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    return file;
}

bool WriteMotionParametersRTC(CGyroluxDoc& doc)
{
    std::unique_ptr<ReplacingFileWriter> file = PrepareMotionParametersRTC(doc);
    if (file && !file->Commit()) {
        GyMessageBox(gy::kMotionRtcOpenError + file->Because(), MB_OK | MB_ICONERROR);
        return false;
    }
    return file != nullptr;
}

std::vector<gy::VtcMovieFrame> BuildMotionCorrectionMovie(const CGyroluxDoc& doc, bool before,
                                                          const gy::VtcMovieFrame* kept)
{
    if (!doc.m_ppFMRVolumes || doc.m_nFMRVolumesEntries < doc.m_nVolumes)
        return {};
    return gy::BuildMotionMovieFrames(doc.m_ppFMRVolumes, doc.m_nVolumes, doc.m_nDimX, doc.m_nDimY, doc.m_nSlices,
                                      MotionMovieSettingsNow(), before, kept);
}

bool CreateMotionCorrectionMovie(CGyroluxDoc& doc, const std::string& fileName, bool before, gy::VtcMovieFrame* kept)
{
    const std::vector<gy::VtcMovieFrame> frames = BuildMotionCorrectionMovie(doc, before, before ? nullptr : kept);
    if (frames.empty()) {
        GyMessageBox("ERROR: No functional run is held in memory.", MB_OK | MB_ICONERROR);
        return false;
    }
    std::string message;
    if (!gy::WriteMotionMovie(fileName, frames, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (before && kept)
        *kept = frames.back();
    return true;
}

// ---- the VTC ---------------------------------------------------------------------

gy::StepStatus MotionCorrectionVTC(CGyroluxDoc& doc)
{
    g_bPreprocessingAbort = 0;
    gy::VtcGrid grid;
    if (!VtcDataInMemory(doc, grid))
        return StepStatusOf(false);
    gy::VtcMotionData vtc;
    vtc.data = grid.data;
    vtc.nx = grid.nx;
    vtc.ny = grid.ny;
    vtc.nz = grid.nz;
    vtc.volumes = grid.volumes;
    const std::string refusal = gy::CheckVtcMotionData(vtc);
    if (!refusal.empty())
        return RefuseMotion(refusal);
    gy::VtcMotionOptions options;
    options.maxIterations = doc.m_nMaxLevMarqIterations;
    options.intensityThreshold = doc.m_nMotionIntensityThreshold;
    options.samplingStep = std::max(1, doc.m_nVTCSamplingStep);
    options.sampler = gy::ChooseSampler(doc.m_bSincInterpolation != 0, doc.m_bTrilinearInterpolation != 0);
    options.extendedLog = doc.m_bExtendedLog != 0;
    options.threads = PreprocessingThreads();
    const std::string folder = doc.m_strProjectFolder;
    const gy::VtcMotionFiles files = gy::VtcMotionFileNames(doc.m_strVTCFile, folder);
    if (const std::string refused =
            MotionFilesOverInputs(doc, {files.mainLog, options.extendedLog ? files.verboseLog : std::string()});
        !refused.empty())
        return RefuseMotion(refused);
    MotionLogFiles logs;
    if (!logs.Open(files.mainLog, options.extendedLog ? &files.verboseLog : nullptr))
        return RefuseMotion(logs.Message());
    const gy::MotionCorrectionResult result = gy::CorrectVtcMotion(vtc, options);
    if (result.aborted)
        return MotionFitFailed(result);
    logs.Write(result);
    doc.SetModifiedFlag(true);
    return gy::StepStatus::Ran();
}

// ---- the plot ----------------------------------------------------------------------

void ShowMotionCorrectionPlot(CGyroluxDoc& doc, QWidget* owner)
{
    if (!owner) {
        if (QWidget* view = doc.GetViewWidget())
            owner = view->window();
        else
            owner = QApplication::activeWindow();
    }
    auto* dlg = new C2DPlotDlg(owner);
    dlg->m_strCaption = kMotionPlotTitle;
    dlg->m_strTitle = kMotionPlotTitle;
    dlg->m_plot.m_nPlotKind = 6;
    dlg->m_plot.m_bRescale = 1;
    const std::size_t points = static_cast<std::size_t>(std::max(0, doc.m_nVolumes));
    dlg->SetCurves(std::vector<std::vector<float>>(6, std::vector<float>(points, 0.0f)),
                   std::vector<std::vector<float>>(6, std::vector<float>(points, 0.0f)));
    for (std::size_t c = 0; c < 6; ++c) {
        dlg->m_nLineColorR[c] = kMotionCurveColors[c][0];
        dlg->m_nLineColorG[c] = kMotionCurveColors[c][1];
        dlg->m_nLineColorB[c] = kMotionCurveColors[c][2];
        dlg->m_nLineThickness[c] = 2;
    }
    dlg->m_bOverPlot = 1;
    dlg->m_bHorizontalArrangement = 0;
    dlg->m_bSegmentationInfo = 0;
    dlg->m_nXTickSeparation = 25;
    dlg->m_nPlotLineThickness = 2;
    dlg->Create(owner);
    if (owner) {
        const QRect frame = owner->frameGeometry();
        dlg->move(frame.left() + (frame.width() - dlg->frameGeometry().width()) / 2, frame.top() + 30);
    }
    dlg->show();
    dlg->RefreshPlot();
    doc.m_pMotionPlot = dlg;
    MotionPlotWindow& w = MotionPlotWindows()[&doc];
    w.plot = dlg;
    w.lastRepaint.start();
    w.repaintDue = false;
}

// ---- the secondary run ---------------------------------------------------------------

namespace {

gy::STCRunFiles SecondaryRunFiles(const CGyroluxDoc& doc)
{
    gy::STCRunFiles run;
    const std::size_t slash = doc.m_strSecondaryFMRPath.find_last_of('/');
    run.folder = slash == std::string::npos ? doc.m_strSecondaryFolder : doc.m_strSecondaryFMRPath.substr(0, slash + 1);
    if (!run.folder.empty() && run.folder.back() != '/')
        run.folder += '/';
    run.prefix = doc.m_strSecondaryFMRPrefix;
    run.newPrefix = doc.m_strSecondaryFMRPrefix;
    run.slices = doc.m_nSecondaryFMRSlices;
    run.rows = doc.m_nSecondaryFMRDimY;
    run.columns = doc.m_nSecondaryFMRDimX;
    run.volumes = doc.m_nSecondaryFMRVolumes;
    return run;
}

bool SecondaryRunHeld(const CGyroluxDoc& doc)
{
    if (doc.m_ppSecondaryFMRVolumes && doc.m_nSecondaryFMRVolumesEntries >= doc.m_nSecondaryFMRVolumes &&
        doc.m_nSecondaryFMRVolumes > 0)
        return true;
    GyMessageBox("ERROR: No memory was allocated for the secondary functional run.", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

bool LoadAllSecondarySTCSlices(CGyroluxDoc& doc)
{
    return SecondaryRunHeld(doc) &&
           ReportPreprocessingStatus(gy::LoadAllSTCSlices(SecondaryRunFiles(doc), doc.m_ppSecondaryFMRVolumes));
}

bool SaveAllSecondarySTCSlices(CGyroluxDoc& doc)
{
    return SecondaryRunHeld(doc) &&
           ReportPreprocessingStatus(gy::SaveAllSTCSlices(SecondaryRunFiles(doc), doc.m_ppSecondaryFMRVolumes));
}

// ---- registration -------------------------------------------------------------------------

void RegisterMotionCorrectionTasks()
{
    InstallQtAviFilePrompt();
    AddPreprocessingTask(QStringLiteral("MotionCorrection"), &MotionCorrection);
    AddPreprocessingTask(QStringLiteral("MotionCorrectionVTC"), &MotionCorrectionVTC);
}
