#pragma once
// CRunInputBlocker: while a long run of the user-interface thread lasts, no
// input reaches the program's windows (a modal box the run shows excepted, so
// that its buttons work), and Escape sets the run's cancel flag. Installed on
// the application for the object's lifetime.

#include <QObject>

#include <atomic>

class CRunInputBlocker : public QObject {
public:
    explicit CRunInputBlocker(std::atomic<bool>& cancel);
    ~CRunInputBlocker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<bool>& m_cancel;
};
