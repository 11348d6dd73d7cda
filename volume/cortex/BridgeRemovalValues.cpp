#include "volume/cortex/BridgeRemovalValues.h"

#include "volume/tools/VolumeToolsValues.h"

namespace gy {

std::string g_strBridgeSourceFile;
std::string g_strBridgeSegmentedFile;
std::string g_strBridgeOutputFile;
float g_fBridgeWhite = 0.0F;
float g_fBridgeGrey = 0.0F;
float g_fBridgeThreshold = 0.0F;
int g_nBridgeMode = 2;
unsigned char g_bBridgeFlag = 1;
std::atomic<bool> g_bBridgeRemovalSucceeded{false};

void SetBridgeRemovalValues(const std::string& source, const std::string& segmented, float white, float grey,
                            float threshold)
{
    g_strBridgeSourceFile = source;
    g_strBridgeSegmentedFile = segmented;
    g_strBridgeOutputFile.clear();
    g_fBridgeWhite = white;
    g_fBridgeGrey = grey;
    g_fBridgeThreshold = threshold;
    g_nBridgeMode = 2;
    g_bBridgeFlag = 1;
}

BridgeRemovalDlgValues BridgeRemovalDlgValues::Initial(const std::string& documentFileName,
                                                       const std::string& documentPath)
{
    BridgeRemovalDlgValues v;
    v.m_strPresegmentedName = "..\\" + documentFileName;
    v.m_strPresegmentedPath = documentPath;
    return v;
}

std::string BridgeRemovalDlgValues::ShownName(const std::string& path)
{
    const std::size_t sep = path.find_last_of("/\\");
    return "..\\" + (sep == std::string::npos ? path : path.substr(sep + 1));
}

int BridgeRemovalDlgValues::FieldInt(const std::string& text)
{
    return ParseIntText(text);
}

std::string BridgeRemovalDlgValues::ValidateGo() const
{
    if (m_strPresegmentedPath.empty() || m_strSourcePath.empty() || m_strGrey.empty() || m_strWhite.empty())
        return "ERROR: You must specify both file names and values for the grey and white matter intensity!";
    const int grey = FieldInt(m_strGrey), white = FieldInt(m_strWhite);
    if (white < grey)
        return "ERROR: White matter intensity should be higher than grey matter intensity.";
    if (grey < 0 || grey > 225 || white < 0 || white > 225)
        return "ERROR: intensity values for grey and white matter should be within the range 0-225.";
    return {};
}

std::string BridgeRemovalDlgValues::ValidateEstimate() const
{
    if (m_strPresegmentedPath.empty() || m_strSourcePath.empty())
        return "ERROR: Both file names required!";
    return {};
}

void SetBridgeRemovalOutput(const std::string& output)
{
    g_strBridgeOutputFile = output;
}

}  // namespace gy
