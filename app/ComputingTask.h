#pragma once
// The background task runner's globals and its task table.
//
// Posting a task (on the user-interface thread): set g_ComputingTask to one of
// the task names, g_pComputingDoc to the document and, for "SaveVTC" and
// "CreateVTCMovie", g_ComputingTaskArg to the file name; construct a
// CComputingDlg (app/ComputingDlg.h), set its m_strCaption and call DoModal().
// When DoModal() returns the task has run to its end. The task routine reports
// through g_ComputingPercent and SetComputingStatusText (app/core/ComputingStatus.h).

#include "app/core/ComputingStatus.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class CDocument;

// The name of the task to run; one of the names of the task table.
extern QString g_ComputingTask;
// The document the task runs on. Each new document stores itself here and its
// destructor clears it.
extern CDocument* g_pComputingDoc;
// The file name argument of the tasks "SaveVTC" and "CreateVTCMovie".
extern QString g_ComputingTaskArg;

// The status text from Qt code (kept as UTF-8, at most 255 bytes).
void SetComputingStatusText(const QString& text);

// The routine of one task: the document (g_pComputingDoc) and a copy of
// g_ComputingTaskArg.
using ComputingTaskRoutine = std::function<void(CDocument* doc, const QString& arg)>;

// Number of rows of the task table (21) and the name of a row (0-based).
int ComputingTaskCount();
QString ComputingTaskName(int row);

// Puts the routine of the named row of the table (an empty routine puts back
// the "not available" notice). Returns false, changing nothing, for a name that
// is not in the table. Call it on the user-interface thread while no task runs.
bool SetComputingTaskRoutine(const QString& name, ComputingTaskRoutine routine);

// Runs the routine of the row whose name equals g_ComputingTask (compared
// case-sensitively) on g_pComputingDoc; returns false when no row matched (then
// nothing ran). A row whose routine this build does not have tells the user so.
bool RunComputingTaskTable();

// The start event: an auto-reset event, not signalled at first. The dialog
// signals it once its timer runs; the task thread waits for it before it starts
// the task.
class CComputingStartEvent {
public:
    void Signal();
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSignalled = false;
};
CComputingStartEvent& ComputingStartEvent();

class CComputingDlg;

// The task thread: waits for the start event of the dialog, runs the task
// table, posts the end of the task to the dialog (when there is one), sets
// g_ComputingPercent to 0 and returns 0.
int RunComputingTask(CComputingDlg* pDlg);

// True from the start of a task until its routine has returned.
bool IsComputingTaskRunning();
