#include "app/ComputingTask.h"

#include "app/ComputingDlg.h"
#include "platform/MessageBox.h"
#include "platform/StepLimits.h"

#include <QMetaObject>

#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <system_error>

QString g_ComputingTask;
CDocument* g_pComputingDoc = nullptr;
QString g_ComputingTaskArg;

namespace {

struct TaskRow {
    const char* name;
    ComputingTaskRoutine routine;
};

// The task table, in the order the names are compared. A later part of the
// program puts its document routine into its row (see SetComputingTaskRoutine);
// until then the row tells the user that the computation is not available.
std::array<TaskRow, 21> g_taskTable{{
    {"RemoveTrends", {}},
    {"RemoveTrendsVTC", {}},
    {"MeanIntensityAdjustment", {}},
    {"InterSliceScanTimeCorrection", {}},
    {"MotionCorrection", {}},
    {"MotionCorrectionVTC", {}},
    {"GaussianSmoothing", {}},
    {"3DGaussianSmoothing", {}},
    {"SpatialFFTSmoothing", {}},
    {"TemporalFFTSmoothing", {}},
    {"Spatial3DFFTSmoothing", {}},
    {"Temporal3DFFTSmoothing", {}},
    {"LoadDataOfReferencedVTC", {}},
    {"SaveVTC", {}},
    {"CreateVTCMovie", {}},
    {"CreateProject", {}},
    {"CreateVTC", {}},
    {"ComputeGLMMultiStudy", {}},
    {"InterVTCAlignment", {}},
    {"InterFMRAlignment", {}},
    {"OsselBridgeRemoval", {}},
}};

std::atomic<bool> g_taskRunning{false};

void ReportNotAvailable(const char* name)
{
    GyMessageBox(std::string("INFO: The computation \"") + name + "\" is not available in this version of Gyrolux.",
                 MB_OK | MB_ICONINFORMATION);
}

// Inside a catch block: the task's end by the exception being handled.
void ReportTaskEnded(const char* name)
{
    GyMessageBox(StepEndedMessage(std::string("the computation \"") + name + "\"", std::current_exception()),
                 MB_OK | MB_ICONERROR);
}

} // namespace

void CComputingStartEvent::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_bSignalled = true;
    }
    m_cv.notify_one();
}

void CComputingStartEvent::Wait()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bSignalled; });
    m_bSignalled = false; // auto-reset: one wait consumes the signal
}

CComputingStartEvent& ComputingStartEvent()
{
    static CComputingStartEvent event;
    return event;
}

void SetComputingStatusText(const QString& text)
{
    SetComputingStatusText(text.toStdString());
}

int ComputingTaskCount()
{
    return static_cast<int>(g_taskTable.size());
}

QString ComputingTaskName(int row)
{
    if (row < 0 || row >= ComputingTaskCount())
        return {};
    return QString::fromLatin1(g_taskTable[static_cast<std::size_t>(row)].name);
}

bool SetComputingTaskRoutine(const QString& name, ComputingTaskRoutine routine)
{
    for (TaskRow& row : g_taskTable) {
        if (name == QLatin1String(row.name)) {
            row.routine = std::move(routine);
            return true;
        }
    }
    return false;
}

bool RunComputingTaskTable()
{
    // The names are distinct, so at most one row matches; the task argument is
    // handed over as a copy.
    bool matched = false;
    for (const TaskRow& row : g_taskTable) {
        if (g_ComputingTask != QLatin1String(row.name))
            continue;
        matched = true;
        if (row.routine) {
            const QString arg = g_ComputingTaskArg;
            // Memory that runs out (or a thread the system can not start)
            // ends the task with a message, not the program.
            try {
                row.routine(g_pComputingDoc, arg);
            } catch (const std::bad_alloc&) {
                ReportTaskEnded(row.name);
            } catch (const std::system_error&) {
                ReportTaskEnded(row.name);
            }
        } else {
            ReportNotAvailable(row.name);
        }
    }
    return matched;
}

int RunComputingTask(CComputingDlg* pDlg)
{
    ComputingStartEvent().Wait();
    g_taskRunning = true;
    RunComputingTaskTable();
    g_taskRunning = false;
    if (pDlg)
        QMetaObject::invokeMethod(pDlg, "OnTaskDone", Qt::QueuedConnection);
    g_ComputingPercent = 0;
    return 0;
}

bool IsComputingTaskRunning()
{
    return g_taskRunning;
}
