#pragma once
// The wait cursor while an operation of the user-interface thread runs: shown
// for the object's lifetime, only when the program has a window system (not
// in a program without a QApplication). The operation counts as busy
// meanwhile (platform/BusyScope.h): calls from outside are refused at once.

#include "platform/BusyScope.h"

class GyWaitCursor {
public:
    GyWaitCursor();
    ~GyWaitCursor();
    GyWaitCursor(const GyWaitCursor&) = delete;
    GyWaitCursor& operator=(const GyWaitCursor&) = delete;

private:
    GyBusyScope m_busy;
    bool m_bShown;
};
