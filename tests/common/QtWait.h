#pragma once
// Waiting in GUI tests: events are processed until a condition holds, never a
// fixed sleep.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QWidget>
#include <QTimer>
#include <QWindow>

#include <functional>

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

// Runs f once on the modal dialog whose object name is name, as soon as it
// is the active modal widget (for dialogs that a call under test runs with
// exec()).
inline void OnModal(const char* name, std::function<void(QWidget*)> f)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name, f] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String(name))
            return;
        timer->stop();
        timer->deleteLater();
        f(modal);
    });
    timer->start();
}

// Rejects the active modal dialog if one is still open timeoutMs after the
// watchdog began, so that a dialog that waits for an answer fails the test
// instead of hanging it; Closed() says whether it had to.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int timeoutMs = 5000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_closed = true;
                dialog->reject();
            }
        });
        m_timer.start(timeoutMs);
    }
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

    void Stop() { m_timer.stop(); }
    bool Closed() const { return m_closed; }

private:
    bool m_closed = false;
    QTimer m_timer;
};

} // namespace gytest
