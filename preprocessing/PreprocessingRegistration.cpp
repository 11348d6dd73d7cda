#include "preprocessing/PreprocessingRegistration.h"

#include "preprocessing/alignment/AlignmentCommands.h"
#include "preprocessing/properties/EditFMRDlg.h"
#include "preprocessing/properties/EditVTCInfosDlg.h"
#include "preprocessing/properties/TimeAsInnerLoopDlg.h"
#include "preprocessing/motion/MotionCorrectionTasks.h"
#include "preprocessing/pipeline/PreprocessingPipeline.h"
#include "preprocessing/protocols/ProtocolFiles.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"
#include "preprocessing/slicetime/SliceTimingTasks.h"
#include "preprocessing/smoothing/FFTToolCommands.h"
#include "preprocessing/smoothing/FrequencyFilterTasks.h"
#include "preprocessing/smoothing/GaussianSmoothingTasks.h"

void RegisterPreprocessing()
{
    RegisterProtocolFiles();
    RegisterStimulationProtocolWindow();
    RegisterSliceTimingTasks();
    RegisterGaussianSmoothingTasks();
    RegisterFrequencyFilterTasks();
    RegisterEditFMRDialog();
    RegisterEditVTCInfosDialog();
    RegisterTimeAsInnerLoopDialog();
    RegisterFFTTools();
    RegisterMotionCorrectionTasks();
    RegisterAlignmentCommands();
    RegisterPreprocessingPipeline();
}
