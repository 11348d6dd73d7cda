#include "shell/ThreadStartWatch.h"

#include "platform/StepLimits.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kQtThreadStartFailure = "QThread::start: Thread creation error";

std::atomic<bool> g_starting{true};
QtMessageHandler g_previousHandler = nullptr;

// The error number whose text Qt put after its report, EAGAIN when none fits.
int TswErrorOf(const std::string& message)
{
    for (const int error : {EAGAIN, ENOMEM, EPERM, EINVAL})
        if (message.find(std::strerror(error)) != std::string::npos)
            return error;
    return EAGAIN;
}

// The line the watch writes for Qt's report, "" for any other message.
std::string ThreadStartFailureLine(const std::string& qtMessage, bool starting)
{
    if (qtMessage.rfind(kQtThreadStartFailure, 0) != 0)
        return std::string();
    const std::string why = ThreadLimitText(TswErrorOf(qtMessage));
    return starting ? "Gyrolux: the program can not start: " + why + "; the program ends with exit code 1."
                    : "Gyrolux: a thread of the program could not be started: " + why + ".";
}

void TswHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool starting = g_starting.load();
    const std::string line = ThreadStartFailureLine(message.toStdString(), starting);
    if (line.empty()) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Whatever waits for the thread would wait for ever: the start ends
    // here, with the limit named.
    if (starting)
        std::_Exit(1);
}

}  // namespace

void WatchThreadStarts()
{
    g_starting = true;
    g_previousHandler = qInstallMessageHandler(TswHandler);
}

void EndStartUpThreadWatch()
{
    g_starting = false;
}
