#pragma once
// A termination signal (SIGTERM, SIGHUP) taken by the program: the signal's
// handler notes it at once, and every checkpoint sees it, whatever runs then
// (a start-up script, a long step, a wait). Qt-free.
//
// On the user-interface thread a checkpoint (a script's member call, its
// Sleep) calls ActOnProgramEnd: the first one runs the keeper the program
// installed (it keeps the unsaved work and writes the settings), and every
// one answers that the program is ending, so that the script does not go on.
// Worker threads only ask ProgramEndSignal: a step stops at its next
// checkpoint and changes no file.

#include <functional>
#include <string>

// Notes the signal (only the first counts). Async-signal-safe.
void NoteProgramEndSignal(int signal) noexcept;
// The signal taken, 0 while none.
int ProgramEndSignal() noexcept;
// The routine that keeps the work at the signal (run once, on the
// user-interface thread). Returns the previous one.
std::function<void(int signal)> SetProgramEndKeeper(std::function<void(int signal)> keeper);
// At a checkpoint: false while no signal was taken; else true, after the
// keeper has run (once; only on the thread that installed it).
bool ActOnProgramEnd();
// "the program was sent SIGTERM and ends" (or SIGHUP): the reason a
// checkpoint gives for what it stopped.
const char* ProgramEndReason() noexcept;
// What a step stopped by the signal says: "ERROR: The step was stopped:
// <reason>.\n\n<unchanged>" (unchanged: what it left as it was).
std::string StepStoppedByProgramEnd(const std::string& unchanged);
// Forgets the signal (a test's next program in the same process).
void ResetProgramEnd() noexcept;
