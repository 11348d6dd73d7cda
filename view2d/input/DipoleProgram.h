#pragma once
// The outside EEG/MEG source analysis program that takes seed dipoles from the
// 2D view (BESA). It is a Windows program: here it is started only when its
// command is configured (setting "BESAProgram": the program and its
// arguments, split as a command line but never run through a shell), and
// it counts as running while the process this program started runs. The
// window messages by which the program is told of a new seed have no
// counterpart: the seed file is written into the exchange folder (setting
// "BESAExchangeFolder"; when empty, the folder "exchange" of the user's data
// folder) for the program to read, and the hook below announces it (the
// application's bus object sends it on as a signal).

#include "platform/Hook.h"

#include <string>

// A seed file was written (its full path).
extern GyHook<void(const std::string& path)> g_hookSeedFileWritten;

// The configured command line ("" when none).
std::string DipoleProgramCommand();
// The folder of "SEED_SA.FSA", with a trailing '/'.
std::string DipoleExchangeFolder();

// Whether the program this one started is still running.
bool DipoleProgramRunning();
// Starts the configured program; false with the reason when it is not
// configured or can not be started.
bool StartDipoleProgram(std::string& error);
// Ends the program this one started (tests, and the end of the program).
void StopDipoleProgram();
