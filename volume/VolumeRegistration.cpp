#include "volume/VolumeRegistration.h"

void RegisterVolume()
{
    // The subsystem's commands, tasks and hooks are added here as its features arrive.
}
