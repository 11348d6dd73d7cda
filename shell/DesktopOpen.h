#pragma once
// Files from the desktop. The desktop starts the program with the files a user
// opened (the desktop entry's %F); a start that finds a copy of the program
// running hands its files to that copy over the session bus and ends, so that
// a double-click opens a volume in the window the user already works in.
//
// The running copy offers, under its bus name, the object
//
//   /com/sulcanet/GyroluxDesktop   interface com.sulcanet.Gyrolux.Desktop
//     OpenFiles(as paths)
//
// which accepts absolute paths to regular files only and answers before it
// opens them (opening may ask the user), so a caller never waits on a prompt.
// The object answers on a thread of its own, so it answers at once also
// while the program computes: then (a background task, a script run by the
// program, an operation of the user) it refuses the files with
// "com.sulcanet.Gyrolux.Error.Busy" and opens none of them. Files accepted
// while another client's call is answered open when that call has ended.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kDesktopOpenPath = "/com/sulcanet/GyroluxDesktop";
inline constexpr const char* kDesktopOpenInterface = "com.sulcanet.Gyrolux.Desktop";

// The receiving side: registered on the program's bus connection.
class CDesktopOpenService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.sulcanet.Gyrolux.Desktop")
public:
    // Runs on the thread that makes the service.
    using Opener = std::function<void(const std::vector<std::string>& paths)>;
    // Whether the program computes now; called on the service's own thread.
    using Busy = std::function<bool()>;
    explicit CDesktopOpenService(Opener opener, Busy busy = {});
    // Ends the service's thread; call it from the thread that made it.
    ~CDesktopOpenService() override;

    // Registers the object on the connection and starts its thread; false
    // when its path is taken.
    bool Register(QDBusConnection connection);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenFiles(const QStringList& paths);

private:
    Opener m_opener;
    Busy m_busy;
    QObject m_openerHome;  // stays on the thread that made the service
    QThread m_thread;
};

// Why a path cannot be handed over ("" when it can): it must be absolute and
// name a regular file (a link to one is fine). The bus error names the path.
std::string DesktopOpenRefusal(const std::string& path);

// The paths of the command line made absolute against the current folder.
std::vector<std::string> AbsoluteFilePaths(const std::vector<std::string>& names);

// Whether a copy of the program owns the program's bus name.
bool IsAnotherCopyRunning();

// Whether the environment names a session bus that other programs find too:
// DBUS_SESSION_BUS_ADDRESS, or the bus socket in XDG_RUNTIME_DIR. Without
// either the bus library launches a bus for the program's display alone.
bool SessionBusNamedByEnvironment();

// The sending side: asks the copy that owns the program's bus name to open
// the files. True when it answered that it will within timeoutMs, or that it
// computes and opens none of them (the reason then in busy); false when there
// is no bus, no running copy, no answer in time, or another refusal.
bool HandFilesToRunningCopy(const std::vector<std::string>& paths, int timeoutMs = 1000,
                            std::string* busy = nullptr);

// Runs the desktop's cache tools for the per-user folders after the desktop
// entry or the types changed (each only when it is installed).
void RefreshDesktopDatabases(const std::string& dataHome, bool desktopEntry, bool mimeTypes);
