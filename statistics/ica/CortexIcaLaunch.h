#pragma once
// The values of the "Cortex-based ICA" launcher and the steps of the command
// that need no window: the field rules of the dialog, the checks of the input
// files and the parameter file it writes for the tool. Qt-free.

#include "statistics/ica/CortexIcaTool.h"

#include <string>

extern const char* const kCortexIcaVtcMissing;   // "ERROR: Can not open VTC file for cortex-based ICA"
extern const char* const kCortexIcaMaskMissing;  // "ERROR: Can not open grey matter mask file for cortex-based ICA"
extern const char* const kCortexIcaLaunchFailed; // "Launching cortex-based ICA failed!"
extern const char* const kCortexIcaOutputMissing; // an empty output file: nothing is started

struct CortexBasedICAValues {
    std::string strVTCFile;
    std::string strMaskFile;
    std::string strOutputFile;
    int nFirstEigenvalue = 1;
    int nLastEigenvalue = 30;
    int nNrOfComponents = 30;
    int bDeflation = 1;
    int bSymmetric = 0;
    int bTanh = 1;
    int bGaussian = 0;
    int bPower = 0;
    float fEpsilon = 0.001f;
    int nMaxIterations = 1000;
    std::string strRTCFile;
    std::string strVOIFile;

    // The VTC path; when it holds a ".", the output becomes the part before
    // its last "." and ".ica".
    void SetVTCFile(const std::string& path);
    // The approach and nonlinearity boxes act as radio buttons.
    void ClickDeflation();
    void ClickSymmetric();
    void ClickNonlinearity(int which);  // 1 tanh, 2 Gaussian, 3 power
    // A change of the last eigenvalue: with neither text empty nor "-", the
    // number of components becomes last - first + 1. True when it changed.
    bool LastEigenvalueEdited(const std::string& firstText, const std::string& lastText);

    // The parameter set written for the tool (a missing optional file is "<none>").
    gy::CortexIcaParams Params() const;
};

// Checks the VTC and mask files and the output name and writes the parameter file at paramPath
// (its folder is created when missing). False with the user's message; the
// parameter file is not written after a failed check.
bool PrepareCortexIcaLaunch(const CortexBasedICAValues& values, const std::string& paramPath, std::string& message);
