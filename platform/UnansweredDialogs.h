#pragma once
// Dialogs that wait for an answer (modal dialogs, file prompts) in a program
// whose message boxes reach nobody: the program on Qt's offscreen platform,
// started without a display server or with QT_QPA_PLATFORM=offscreen (or
// "minimal", which shows windows on no screen either), or on a display that
// no window manager runs on (the virtual X server of xvfb-run), as in
// an unattended run or a server for bus clients. There nobody could ever
// answer such a dialog, and whatever opened it (a start-up script, a bus
// client's call) would wait for ever. So it is refused instead: it is not
// shown and counts as cancelled, its reason goes out as an "ERROR:" message
// (on standard error), and an automation call in progress fails with that
// reason (RefusedDialogWitness). platform/QtUnansweredDialogs.h finds the
// dialogs as they open.
//
// Qt-free, so that any library can ask before it builds a dialog.

#include <cstdint>
#include <string>

// Whether the dialogs that wait for an answer are refused (set at start-up,
// once the program knows that its message boxes reach nobody).
bool DialogsAreRefused();
void SetDialogsRefused(bool refused);

// Reports a dialog that was not opened because nobody can answer it: reason
// is the whole "ERROR: ..." text. It goes out through GyMessageBox and is
// kept for the witnesses.
void ReportRefusedDialog(const std::string& reason);

// The reason of a refused dialog, for the dialog's name (its window title,
// "" when it has none), its kind ("dialog", "file prompt") and why nobody
// can answer ("the program runs without a display (Qt's offscreen
// platform)", NobodyAnswersWhy in platform/QtUnansweredDialogs.h).
std::string RefusedDialogReason(const std::string& kind, const std::string& title, const std::string& why);

// While it lives, keeps the reason of the last dialog refused, from any
// thread. Witnesses nest: each sees the refusals made while it lives.
class RefusedDialogWitness {
public:
    RefusedDialogWitness();
    RefusedDialogWitness(const RefusedDialogWitness&) = delete;
    RefusedDialogWitness& operator=(const RefusedDialogWitness&) = delete;

    // The reason of the last dialog refused while this witness lived, or "".
    std::string LastRefusal() const;

private:
    std::uint64_t m_start;  // refusals made before this witness began
};
