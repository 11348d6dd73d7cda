#pragma once
// Waiting in GUI tests: events are processed until a condition holds, never a
// fixed sleep.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace gytest {

// Processes events until condition() holds or timeoutMs passed; returns
// whether it holds.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits until the window system shows the widget.
inline bool WaitForExposed(QWidget* widget, int timeoutMs = 5000)
{
    return WaitFor([widget] { return widget->windowHandle() && widget->windowHandle()->isExposed(); }, timeoutMs);
}

} // namespace gytest
