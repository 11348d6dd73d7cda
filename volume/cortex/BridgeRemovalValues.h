#pragma once
// The values of the bridge removal dialog (347) with its checks, and the
// program-wide values the bridge removal task reads (written by whoever
// starts the task, before it starts). Qt-free.

#include <atomic>
#include <string>

namespace gy {

struct BridgeRemovalDlgValues {
    std::string m_strPresegmentedName;  // edit 2355: "..\" + the file name
    std::string m_strSourceName;        // edit 2354
    std::string m_strGrey;              // edit 2357
    std::string m_strWhite;             // edit 2358
    std::string m_strThreshold;         // edit 2467
    bool m_bShowHistogram = true;       // check 1071
    std::string m_strPresegmentedPath;  // full paths behind the shown names
    std::string m_strSourcePath;

    // The values a dialog opens with for a document: its file name shown and its path.
    static BridgeRemovalDlgValues Initial(const std::string& documentFileName, const std::string& documentPath);

    // The shown name of a chosen path: "..\" and the part after the last
    // folder separator ('/' or '\').
    static std::string ShownName(const std::string& path);

    // "&GO": "" when the values are accepted, else the message to show.
    std::string ValidateGo() const;
    // "&Estimate" precondition: "" or "ERROR: Both file names required!".
    std::string ValidateEstimate() const;

    // The integer value of a field: an optional sign and the leading digits, 0 when none.
    static int FieldInt(const std::string& text);
};

// The values of one bridge removal run (program-wide; the task reads them).
extern std::string g_strBridgeSourceFile;
extern std::string g_strBridgeSegmentedFile;
// Where the result goes; "" for the segmented file's name followed by
// "_BL2.vmr" (BridgeRemovalOutputPath). A run on a working file of the
// volume the user sees names the output after the document's own file.
extern std::string g_strBridgeOutputFile;
extern float g_fBridgeWhite;
extern float g_fBridgeGrey;
extern float g_fBridgeThreshold;
extern int g_nBridgeMode;            // always 2
extern unsigned char g_bBridgeFlag;  // always 1
// The outcome of the last run, for the caller after the task has ended.
extern std::atomic<bool> g_bBridgeRemovalSucceeded;

// Sets the run's values: mode 2 and flag 1, the output beside the segmented file.
void SetBridgeRemovalValues(const std::string& source, const std::string& segmented, float white, float grey,
                            float threshold);
// Sets where the result of the run goes.
void SetBridgeRemovalOutput(const std::string& output);

}  // namespace gy
