#pragma once
// The registration of this subsystem: its commands, task routines, menu
// entries and the hooks it fills (see app/Registry.h).

void RegisterStatistics();
