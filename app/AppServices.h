#pragma once
// The registration function of the shell's shared services (app/): their
// program-wide commands. The shell calls it first in RegisterSubsystems.

void RegisterAppServices();
