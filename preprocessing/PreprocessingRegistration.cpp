#include "preprocessing/PreprocessingRegistration.h"

void RegisterPreprocessing()
{
    // The subsystem's commands, tasks and hooks are added here as its features arrive.
}
