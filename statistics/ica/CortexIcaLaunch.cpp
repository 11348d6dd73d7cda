/*
 * Holds the rules of the launcher's fields and prepares a run without any window. The click and
 * edit methods keep dependent fields consistent, Params turns the record into the tool's parameter
 * set, and PrepareCortexIcaLaunch checks the record and writes that set to disk. The first failed
 * check ends the preparation with its message.
 */
#include "statistics/ica/CortexIcaLaunch.h"

#include "app/core/FileHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

const char* const kCortexIcaVtcMissing = "ERROR: Can not open VTC file for cortex-based ICA";
const char* const kCortexIcaMaskMissing = "ERROR: Can not open grey matter mask file for cortex-based ICA";
const char* const kCortexIcaLaunchFailed = "Launching cortex-based ICA failed!";
const char* const kCortexIcaOutputMissing = "ERROR: No output file for cortex-based ICA given";

void CortexBasedICAValues::SetVTCFile(const std::string& path)
{
    strVTCFile = path;
    if (const auto dot = path.rfind('.'); dot != std::string::npos)
        strOutputFile = path.substr(0, dot) + ".ica";
}

void CortexBasedICAValues::ClickDeflation()
{
    bDeflation = 1;
    bSymmetric = 0;
}

void CortexBasedICAValues::ClickSymmetric()
{
    bDeflation = 0;
    bSymmetric = 1;
}

// Exactly one flag is set for 1 to 3; any other number clears all three.
void CortexBasedICAValues::ClickNonlinearity(int which)
{
    bTanh = which == 1;
    bGaussian = which == 2;
    bPower = which == 3;
}

bool CortexBasedICAValues::LastEigenvalueEdited(const std::string& firstText, const std::string& lastText)
{
    // An empty text or a lone "-" is a number still being typed, so the record is left alone.
    if (firstText.empty() || lastText.empty() || firstText == "-" || lastText == "-")
        return false;
    const int first = std::atoi(firstText.c_str());
    const int last = std::atoi(lastText.c_str());
    nFirstEigenvalue = first;
    nLastEigenvalue = last;
    // Both ends count: 5 to 30 gives 26 components.
    nNrOfComponents = last - first + 1;
    return true;
}

gy::CortexIcaParams CortexBasedICAValues::Params() const
{
    gy::CortexIcaParams p;
    p.vtcFile = strVTCFile;
    p.maskFile = strMaskFile;
    p.outputFile = strOutputFile;
    p.firstEigenvalue = nFirstEigenvalue;
    p.lastEigenvalue = nLastEigenvalue;
    p.components = nNrOfComponents;
    p.deflation = bDeflation;
    // The boxes become one number, with power before Gaussian before tanh if several are set, and
    // 0 if none is.
    p.nonlinearity = bPower ? 3 : bGaussian ? 2 : bTanh ? 1 : 0;
    p.epsilon = fEpsilon;
    p.maxIterations = nMaxIterations;
    // An optional file that does not exist is dropped without a message, and the run goes on
    // without it.
    p.rtcFile = !strRTCFile.empty() && FileExists(strRTCFile) ? strRTCFile : "<none>";
    p.voiFile = !strVOIFile.empty() && FileExists(strVOIFile) ? strVOIFile : "<none>";
    return p;
}

bool PrepareCortexIcaLaunch(const CortexBasedICAValues& values, const std::string& paramPath, std::string& message)
{
    if (values.strVTCFile.empty() || !FileExists(values.strVTCFile)) {
        message = kCortexIcaVtcMissing;
        return false;
    }
    if (values.strMaskFile.empty() || !FileExists(values.strMaskFile)) {
        message = kCortexIcaMaskMissing;
        return false;
    }
    // The tool refuses a run without an output file; it would end unseen.
    if (values.strOutputFile.find_first_not_of(" \t") == std::string::npos) {
        message = kCortexIcaOutputMissing;
        return false;
    }
    const gy::CortexIcaParams params = values.Params();
    message = gy::CortexIcaOutputOverInput(params);
    if (!message.empty())
        return false;
    // A failure to create the folder is not reported through ec; the write below then fails and
    // supplies the message.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(paramPath).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return gy::WriteCortexIcaParams(paramPath, params, message);
}
