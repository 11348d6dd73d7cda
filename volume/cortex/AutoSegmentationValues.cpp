/*
 * Holds the rules behind the segmentation options: starting numbers, the either-or choice of
 * threshold method, which stages depend on others, and how output names and folders derive from
 * the document path.
 */
#include "volume/cortex/AutoSegmentationValues.h"

namespace gy {

AutoSegmentationValues AutoSegmentationValues::Launcher()
{
    AutoSegmentationValues v;
    v.m_nSigmaPasses = 10;
    v.m_nSigmaRangeAuto = 5;
    v.m_fRelativeCut = 0.5F;
    v.m_nSmoothPasses = 5;
    v.m_nHiddenCutValue = 115;
    return v;
}

std::string AutoSegmentationValues::ValidateStart() const
{
    if (!m_bReconstructLH && !m_bReconstructRH)
        return "INFO: You must select at least one hemisphere for segmentation!";
    return {};
}

void AutoSegmentationValues::ChoosePeakWidthMethod()
{
    m_bPeakWidthMethod = true;
    m_bGMToWMMethod = false;
}

void AutoSegmentationValues::ChooseGMToWMMethod()
{
    m_bPeakWidthMethod = false;
    m_bGMToWMMethod = true;
}

// Smoothing is not among these stages, so ticking it alone does not call for the peaks.
bool AutoSegmentationValues::NeedsPeaks() const
{
    return m_bDisconnectHemispheres || m_bSegmentWM || m_bDilateWM;
}

// Ticking just peak finding or bridge removal gives false.
bool AutoSegmentationValues::HasVolumeStage() const
{
    return m_bSigmaTal || m_bFillVentricles || m_bApplyBrainMask || m_bSegmentWM || m_bDilateWM || m_bSmoothWM ||
           m_bDisconnectHemispheres;
}

std::string AutoSegmentationBaseName(const std::string& documentPath)
{
    const std::size_t slash = documentPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = documentPath.find_last_of('.');
    // A dot before the name belongs to a folder: "/a.b/scan" has its dot at 2 and its name at 5,
    // so it comes back whole.
    if (dot == std::string::npos || dot < nameStart)
        return documentPath;
    return documentPath.substr(0, dot);
}

std::string AutoSegmentationFolder(const std::string& documentPath)
{
    const std::size_t slash = documentPath.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // For "/scan.vmr" the slash is at 0 and substr would give an empty folder, hence the root.
    return slash == 0 ? "/" : documentPath.substr(0, slash);
}

}  // namespace gy
