#pragma once
// How the program ends when nobody can be asked: at a termination signal
// (SIGTERM, SIGHUP: a logout, a shutdown, kill) or when the session manager
// asks it to save and lets nobody answer. Nothing the user changed is lost
// then: every piece of unsaved work (app/Document.h) is kept in a copy of its
// own beside its file, under the file's name with
// ".unsaved-<date>-<time>-<process number>" before the extension (in the user's data folder when it has no file or its
// folder takes no file), the settings are written, and the next start names
// the copies once.

#include "app/Document.h"

#include <QObject>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class IProfileStore;
class QSocketNotifier;

// A copy kept of one piece of unsaved work.
struct KeptWork {
    std::string what;  // the work's name, as the save question names it
    std::string path;  // the copy ("" when it could not be written)
};

// The name of the copy of `work` made at `when`: beside its file
// ("/d/t.vmr" -> "/d/t.unsaved-20240131-174501-4711.vmr", 4711 the number of
// this process, so that no other process ending in the same second takes the
// name), else in fallbackFolder under a name made of the work's name. A name
// that is taken gets "-2", "-3".
std::string KeptCopyPath(const UnsavedWork& work, std::time_t when, const std::string& fallbackFolder);

// Writes a copy of every piece of work (through its keep); one that cannot be
// written beside its file goes to fallbackFolder.
std::vector<KeptWork> KeepUnsavedWork(const std::vector<UnsavedWork>& work, std::time_t when,
                                      const std::string& fallbackFolder);

// The record of the copies in the profile (section "Unsaved Work Kept"), and
// the one message of the next start that names them (then the record goes).
void RecordKeptWork(IProfileStore& profile, const std::vector<KeptWork>& kept, const std::string& why,
                    std::time_t when);
// Takes the copies at `paths` out of the record (a later copy or a save
// superseded them).
void ForgetKeptWork(IProfileStore& profile, const std::vector<std::string>& paths);
// The message naming the copies of the last session ("" when there are none);
// the record is removed.
std::string TakeKeptWorkMessage(IProfileStore& profile);

// The connection to the desktop session manager (ICE, through the window
// system's session management) breaking, because the manager ended or the
// link to it was lost: `onLoss` runs (on the user-interface thread, where the
// connection is read) in place of the library's default handler, which ends
// the process at once without a word. False, and nothing watched, where the
// session-management library is not in the process (no session of a window
// system: the offscreen platform, Wayland).
bool WatchSessionManagerConnection(std::function<void()> onLoss);

// The termination signals SIGTERM and SIGHUP reach the event loop: the
// handler only writes the signal's number to a pipe, and `onSignal` runs on
// the user-interface thread when the loop reads it. One instance per process.
class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit CTerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~CTerminationSignals() override;

private:
    void Read();
    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_pNotifier = nullptr;
};
