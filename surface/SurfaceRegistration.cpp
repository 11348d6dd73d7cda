#include "surface/SurfaceRegistration.h"

void RegisterSurface()
{
    // The subsystem's commands, tasks and hooks are added here as its features arrive.
}
