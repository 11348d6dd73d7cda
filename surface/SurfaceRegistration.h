#pragma once
// The registration of this subsystem: its commands, task routines, menu
// entries and the hooks it fills (see app/Registry.h).

void RegisterSurface();

// Fills the document's list of inputs with the files its surface window holds
// (g_hookWindowInputFiles); part of RegisterSurface.
void RegisterSurfaceInputFiles();
