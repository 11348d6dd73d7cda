#include "statistics/StatisticsRegistration.h"

void RegisterStatistics()
{
    // The subsystem's commands, tasks and hooks are added here as its features arrive.
}
