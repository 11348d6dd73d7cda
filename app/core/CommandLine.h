#pragma once
// The command line of the program.
//
// CCommandLineInfo reads what the standard parser knows: the switches
// "Embedding" and "Automation" (the program was started by a client over the
// session bus: no splash, no disclaimer) and a file name (recorded, not
// opened). CGyroluxCommandLineInfo adds "RegServer" and "UnregServer", which
// count in any letter case with or without a switch character, keeps every
// file name in order (the desktop passes several at once) and lists the
// switches it does not know.
//
// A switch begins with '-' or '/'; since paths begin with '/' too, a '/'
// parameter that holds another '/' is a path, not a switch.

#include <string>
#include <vector>

class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() = default;

    // One parameter: its text without the switch character, whether it was a
    // switch, whether it is the last parameter.
    virtual void ParseParam(const std::string& param, bool bFlag, bool bLast);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    std::string m_strFileName;
};

class CGyroluxCommandLineInfo : public CCommandLineInfo {
public:
    void ParseParam(const std::string& param, bool bFlag, bool bLast) override;

    unsigned char m_bRegServer = 0;
    unsigned char m_bUnregServer = 0;
    // Every parameter that is not a switch, in order; "RegServer" and
    // "UnregServer" without a switch character are not files.
    std::vector<std::string> m_fileNames;
    // Switches other than the four above, as given (ignored by the program).
    std::vector<std::string> m_unknownSwitches;
};

// Passes every parameter (without the program name) to info.ParseParam.
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);
