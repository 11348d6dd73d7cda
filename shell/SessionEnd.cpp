#include "shell/SessionEnd.h"

#include "platform/ProfileStore.h"
#include "platform/ProgramEnd.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeptSection = "Unsaved Work Kept";

std::string TimeText(std::time_t when, const char* format)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The work's name as a file name: letters, digits, '.', '-' and '_' stay.
std::string SafeName(const std::string& name)
{
    std::string safe;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        safe += keep ? c : '_';
    }
    const auto b = safe.find_first_not_of('_');
    safe = b == std::string::npos ? std::string("unsaved") : safe.substr(b);
    return safe.size() > 60 ? safe.substr(0, 60) : safe;
}

// The first free name of stem + suffix + extension in folder.
std::string FreeName(const fs::path& folder, const std::string& stem, const std::string& suffix,
                     const std::string& extension)
{
    std::error_code ec;
    for (int n = 1;; ++n) {
        const fs::path candidate =
            folder / (stem + suffix + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension);
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
}

int g_signalPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signal)
{
    const int saved = errno;
    NoteProgramEndSignal(signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_signalPipe[1] >= 0) {
        const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
        (void)n;
    }
    errno = saved;
}

// The session-management library's handler of a broken connection.
using IceIOErrorHandlerFunction = void (*)(void* connection);
using IceSetIOErrorHandlerFunction = IceIOErrorHandlerFunction (*)(IceIOErrorHandlerFunction);

std::function<void()>& SessionManagerLoss()
{
    static std::function<void()> onLoss;
    return onLoss;
}

extern "C" void KeepWorkAtSessionManagerLoss(void* /*connection*/)
{
    // Once: the library may report the broken connection again.
    static bool reported = false;
    if (reported || !SessionManagerLoss())
        return;
    reported = true;
    SessionManagerLoss()();
}

}  // namespace

bool WatchSessionManagerConnection(std::function<void()> onLoss)
{
    // Only where the window system's session management brought the library
    // in: it is not loaded here for nothing.
    void* library = ::dlopen("libICE.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    auto set = reinterpret_cast<IceSetIOErrorHandlerFunction>(::dlsym(library, "IceSetIOErrorHandler"));
    ::dlclose(library);
    if (!set)
        return false;
    SessionManagerLoss() = std::move(onLoss);
    set(KeepWorkAtSessionManagerLoss);
    return true;
}

std::string KeptCopyPath(const UnsavedWork& work, std::time_t when, const std::string& fallbackFolder)
{
    // The process's number makes the name this process's own: another
    // process ending in the same second (two instances ended by one logout)
    // takes another name.
    const std::string suffix = ".unsaved-" + TimeText(when, "%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid());
    if (!work.file.empty()) {
        const fs::path file(work.file);
        const fs::path folder = file.parent_path();
        const std::string extension = work.extension.empty() ? file.extension().string() : work.extension;
        if (!folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0)
            return FreeName(folder, file.stem().string(), suffix, extension);
    }
    return FreeName(fs::path(fallbackFolder), SafeName(work.file.empty() ? work.name : fs::path(work.file).stem().string()),
                    suffix, work.extension);
}

std::vector<KeptWork> KeepUnsavedWork(const std::vector<UnsavedWork>& work, std::time_t when,
                                      const std::string& fallbackFolder)
{
    std::vector<KeptWork> kept(work.size());
    std::error_code ec;
    // A document's data is kept after its other pieces: its copy names
    // theirs (a run's copy its protocol's copy).
    std::vector<std::size_t> order(work.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return work[i].kind != kUnsavedData; });
    for (std::size_t i : order) {
        const UnsavedWork& w = work[i];
        KeptWork& k = kept[i];
        k.what = w.name;
        if (w.keep) {
            std::string path = KeptCopyPath(w, when, fallbackFolder);
            bool written = w.keep(path);
            if (!written && fs::path(path).parent_path() != fs::path(fallbackFolder)) {
                // Its folder took no file: the user's data folder takes it.
                UnsavedWork elsewhere = w;
                elsewhere.file.clear();
                fs::create_directories(fallbackFolder, ec);
                path = KeptCopyPath(elsewhere, when, fallbackFolder);
                written = w.keep(path);
            } else if (!written) {
                fs::create_directories(fallbackFolder, ec);
                written = w.keep(path);
            }
            if (written)
                k.path = path;
        }
    }
    return kept;
}

void RecordKeptWork(IProfileStore& profile, const std::vector<KeptWork>& kept, const std::string& why,
                    std::time_t when)
{
    // Copies of an earlier end that nobody was told of yet stay in the list.
    int count = profile.GetProfileInt(kKeptSection, "Count", 0);
    if (count < 0)
        count = 0;
    for (const KeptWork& k : kept) {
        ++count;
        profile.WriteProfileString(kKeptSection, "What" + std::to_string(count), k.what);
        profile.WriteProfileString(kKeptSection, "Path" + std::to_string(count), k.path);
    }
    profile.WriteProfileInt(kKeptSection, "Count", count);
    profile.WriteProfileString(kKeptSection, "Why", why);
    profile.WriteProfileString(kKeptSection, "When", TimeText(when, "%Y-%m-%d %H:%M:%S"));
    profile.Flush();
}

void ForgetKeptWork(IProfileStore& profile, const std::vector<std::string>& paths)
{
    const int count = profile.GetProfileInt(kKeptSection, "Count", 0);
    if (count <= 0 || paths.empty())
        return;
    std::vector<std::pair<std::string, std::string>> left;
    for (int i = 1; i <= count && i <= 1000; ++i) {
        const std::string what = profile.GetProfileString(kKeptSection, "What" + std::to_string(i), "");
        const std::string path = profile.GetProfileString(kKeptSection, "Path" + std::to_string(i), "");
        if (path.empty() || std::find(paths.begin(), paths.end(), path) == paths.end())
            left.emplace_back(what, path);
        profile.RemoveProfileValue(kKeptSection, "What" + std::to_string(i));
        profile.RemoveProfileValue(kKeptSection, "Path" + std::to_string(i));
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        profile.WriteProfileString(kKeptSection, "What" + std::to_string(i + 1), left[i].first);
        profile.WriteProfileString(kKeptSection, "Path" + std::to_string(i + 1), left[i].second);
    }
    if (left.empty()) {
        for (const char* key : {"Count", "Why", "When"})
            profile.RemoveProfileValue(kKeptSection, key);
    } else {
        profile.WriteProfileInt(kKeptSection, "Count", static_cast<int>(left.size()));
    }
    profile.Flush();
}

std::string TakeKeptWorkMessage(IProfileStore& profile)
{
    const int count = profile.GetProfileInt(kKeptSection, "Count", 0);
    if (count <= 0)
        return std::string();
    std::string list, lost;
    for (int i = 1; i <= count && i <= 1000; ++i) {
        const std::string what = profile.GetProfileString(kKeptSection, "What" + std::to_string(i), "");
        const std::string path = profile.GetProfileString(kKeptSection, "Path" + std::to_string(i), "");
        if (path.empty())
            lost += "\n    " + what;
        else
            list += "\n    " + what + "\n        kept in " + path;
        profile.RemoveProfileValue(kKeptSection, "What" + std::to_string(i));
        profile.RemoveProfileValue(kKeptSection, "Path" + std::to_string(i));
    }
    const std::string why = profile.GetProfileString(kKeptSection, "Why", "");
    const std::string when = profile.GetProfileString(kKeptSection, "When", "");
    for (const char* key : {"Count", "Why", "When"})
        profile.RemoveProfileValue(kKeptSection, key);
    profile.Flush();
    std::string text = "INFO: Gyrolux ended " + (when.empty() ? std::string() : "on " + when + " ") +
                       (why.empty() ? std::string() : "(" + why + ") ") +
                       "while nobody could be asked to save changes.";
    if (!list.empty())
        text += " This work was kept in copies named after their files with \".unsaved-\", the time and the "
                "process's number added:" + list +
                "\n\nOpen a copy to go on with that work, and save it under the name you want.";
    if (!lost.empty())
        text += "\n\nThis work could not be kept:" + lost;
    return text;
}

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    ResetProgramEnd();
    m_pNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

CTerminationSignals::~CTerminationSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    for (int& fd : g_signalPipe)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void CTerminationSignals::Read()
{
    unsigned char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        if (m_onSignal)
            m_onSignal(byte);
}
