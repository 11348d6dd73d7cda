#include "app/core/CommandLine.h"

#include "platform/AsciiCase.h"

using gy::AsciiEqualsNoCase;

void CCommandLineInfo::ParseParam(const std::string& param, bool bFlag, bool /*bLast*/)
{
    if (bFlag) {
        if (AsciiEqualsNoCase(param, "Embedding")) {
            m_bRunEmbedded = true;
            m_bShowSplash = false;
        } else if (AsciiEqualsNoCase(param, "Automation")) {
            m_bRunAutomated = true;
            m_bShowSplash = false;
        }
    } else if (m_strFileName.empty()) {
        m_strFileName = param;
    }
}

void CGyroluxCommandLineInfo::ParseParam(const std::string& param, bool bFlag, bool bLast)
{
    CCommandLineInfo::ParseParam(param, bFlag, bLast);
    if (AsciiEqualsNoCase(param, "RegServer"))
        m_bRegServer = 1;
    else if (AsciiEqualsNoCase(param, "UnregServer"))
        m_bUnregServer = 1;
    else if (!bFlag)
        m_fileNames.push_back(param);
    else if (!AsciiEqualsNoCase(param, "Embedding") && !AsciiEqualsNoCase(param, "Automation"))
        m_unknownSwitches.push_back(param);
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool flag = false;
        if (!a.empty() && a[0] == '-')
            flag = true;
        else if (!a.empty() && a[0] == '/' && a.find('/', 1) == std::string::npos)
            flag = true;
        // "--Embedding" counts like "-Embedding".
        std::size_t skip = 0;
        if (flag) {
            skip = 1;
            if (a.size() > 1 && a[0] == '-' && a[1] == '-')
                skip = 2;
        }
        info.ParseParam(a.substr(skip), flag, i + 1 == args.size());
    }
}
