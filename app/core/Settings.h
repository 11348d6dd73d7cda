#pragma once
// The program-wide options and globals of the shell.
//
// Every user option is a plain global that any code reads directly (Qt-free,
// so that file-format and algorithm libraries can read them too). They hold
// their defaults until the main frame loads the profile section "Settings"
// (LoadSettings, before the frame window exists) and are written back when the
// frame is destroyed or the program ends through SaveSettingsAndExit. Between
// the two the globals are the only truth: nothing re-reads the profile.
//
// Only LoadSettings and SaveSettings touch the profile. To add an option: add
// the global here, define it in Settings.cpp and add its key to both routines
// in the same place of the key order.

#include <cstdint>
#include <string>

class IProfileStore;

// The profile section of the options.
inline constexpr const char* kSettingsSection = "Settings";

// A window rectangle as held in memory (left, top, right, bottom); -1 means
// "no stored position".
struct GyWindowRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const GyWindowRect&) const = default;
};

// ---- Options of section "Settings" (key, default) --------------------------

extern std::string g_strDefaultOpenType;        // "DefaultOpenType", ".vmr" (".fmr" until loaded)
extern std::string g_strDefaultCreateType;      // "DefaultCreateType", "DICOM"
extern int g_bDefaultByteSwapping;              // "DefaultByteSwapping", 1
extern std::string g_strDefaultCreateDelimiter; // "DefaultCreateDelimiter", "-"
extern int g_nDefaultCreateNamingScheme;        // "DefaultCreateNamingScheme", 4
extern float g_fFuncDevScale;                   // "GlobalFuncDevScale", x1000, 2.0
extern float g_fAnatDevScale;                   // "GlobalAnatDevScale", x1000, 2.5
extern float g_fFuncBrightnessScale;            // "GlobalFuncBrightnessScale", x1000, 1.3
extern float g_fAnatBrightnessScale;            // "GlobalAnatBrightnessScale", x1000, 1.3
extern int g_nFuncIntensityThreshold;           // "DefaultFuncIntensityThreshold", 100 (unsigned 16 bits)
extern int g_nAnatIntensityThreshold;           // "DefaultAnatIntensityThreshold", 10 (unsigned 16 bits)
extern int g_bAutoThresholding;                 // "AutoThresholding", 1
extern int g_bOpenGLDoubleBuffering;            // "OpenGLDoubleBuffering", 1
extern std::string g_strOpenGLPartialDrawing;   // "OpenGLPartialDrawing", "100" ("100","50 ","25","10","5 ","1 ")
extern int g_bTarvixArrangement;                // "TarvixQuadrantArrangement", 1
extern int g_bLeftIsLeft;                       // "LeftIsLeft", 0
extern int g_bSetHighBitToZero;                 // "SetHighBitToZero", 1
extern int g_bPerspectiveViewingAsDefault;      // "PerspectiveViewingAsDefault", 1
extern int g_nShowAxesAsDefault;                // "ShowAxesAsDefault", 1 (axes mode 0..3 of a new surface window)
extern int g_bShowBackgroundBmp;                // "ShowGYBackgroundBmp", 1
extern int g_nMeshMirrorPolicy;                 // "MeshMirrorPolicy", 2
extern int g_bAdjustAnalyzeAxesFromSPM;         // "AdjustAnalyzeAxesFromSPM2GY", written only; 0 after loading
extern int g_bSurfModuleColorTracking;          // "SurfModuleColorTracking", 0
extern int g_bVirtualTrackBallNavigation;       // "VirtualTrackBallNavigation", 0
extern int g_nConvert16To8BitBrightness;        // "Convert16To8BitBrightness", 51
extern int g_nConvert16To8BitContrast;          // "Convert16To8BitContrast", 60
extern std::string g_strStartUpScript;          // "StartUpScript", "<none>"
extern std::string g_strDefaultVOIFile;         // "DefaultVOIFile", "<none>"
extern int g_nVolumeFuncSpreadX;                // "VolumeFuncSpreadX", 10
extern int g_nVolumeFuncSpreadY;                // "VolumeFuncSpreadY", 10
extern int g_nVolumeFuncSpreadZ;                // "VolumeFuncSpreadZ", 10
extern int g_nSMPUpdateState;                   // "SMPUpdateState", 1
extern int g_bInterpolationOfGLMVMPs;           // "InterpolationOfGLMVMPs", 1
extern int g_bForceDefaultsForBESAVersion;      // "ForceDefaultsForBESAVersion", 0 (always saved as 0)
extern int g_bNegativeBetaContribsState;        // "NegativeBetaContribsState", 0
extern int g_nCreateProjectSkipNVolumes;        // "CreateProjectSkipNVolumes", 2
extern int g_bSaveTimeCourseWindowPositions;    // "SaveTimeCourseWindowPositions", 1
extern GyWindowRect g_TimeCourseWindowRect[5];  // "TimeCourseWindow1Left" .. "TimeCourseWindow5Bottom", -1
extern int g_bSaveErAVGWindowPositions;         // "SaveErAVGWindowPositions", 1
extern GyWindowRect g_PlotWindowRect;           // "PlotWindow1Left" .. "PlotWindow1Bottom", -1
extern std::string g_strWebHelpUpdateServer;    // "WebHelpUpdateServer", kDefaultWebHelpUpdateServer

// The text that stands for "no file" in StartUpScript and DefaultVOIFile.
inline constexpr const char* kNoneSetting = "<none>";
// The maker's server of the user's guide update ("Automatic Web update...").
inline constexpr const char* kDefaultWebHelpUpdateServer = "https://www.sulcanet.com";

// ---- Other program-wide globals of the shell ---------------------------------

// Number of worker-thread jobs a multi-threaded routine uses: 1 works on the
// calling thread, 2 or more splits the range into two halves. Set at start-up
// (WorkerThreadsForProcessors) and by the global options (1, 2 or 4).
extern int g_nWorkerThreads;
// 1 while a script started by the program itself runs (start-up script,
// Scripts dialog).
extern int g_bScriptLaunchedByGY;
// File name (without folder) of the script last started by the program.
extern std::string g_strScriptFileName;
// Line of the last script error; 0 or more: an error is pending and the
// Scripts dialog reopens there. -1 when none.
extern int g_nScriptErrorLine;
// Other names under which scripting code knows the two above.
inline std::string& g_strLastScript = g_strScriptFileName;
inline int& g_bScriptLaunchedByProgram = g_bScriptLaunchedByGY;

// The folder of the running program, with a trailing '/' (set at start-up;
// empty before). The same text as CGyroluxApp::m_strProgramFolder.
extern std::string g_strProgramFolder;

// Writes the default colours of the multi-map look-up table
// (g_MultiMapColorR/G/B, platform/DisplayPalette.h).
void WriteDefaultMultiMapColors();

// The worker-thread count start-up chooses for a number of processors:
// 1 processor: 1; 2 or 3: 2; 4 or more: 1.
int WorkerThreadsForProcessors(int processors);

// ---- Loading and saving -------------------------------------------------------

// The options the main frame keeps as members (CMainFrame derives from this).
struct CFrameSettingMembers {
    std::string m_strWorkingDirectory;  // "WorkingDirectory", ""
    int m_bSaveExitDirectory = 1;       // "SaveExitDirectory", 1
    int m_nBackgroundMode = 2;          // 0 plain, 2 stretched picture (follows ShowGYBackgroundBmp)
};

// Reads every key of section "Settings" with its default into the globals and
// the frame's members, then changes to the working directory when it is not
// empty (a failure is ignored).
void LoadSettingsFrom(IProfileStore& store, CFrameSettingMembers& frame);

// Writes every key of section "Settings": with SaveExitDirectory set the working
// directory becomes the current one first; float scales are written x1000,
// truncated; an empty StartUpScript or DefaultVOIFile becomes "<none>" (also in
// memory); ForceDefaultsForBESAVersion is cleared and written as 0.
void SaveSettingsTo(IProfileStore& store, CFrameSettingMembers& frame);

// Puts every option back to its default (the state before the first load;
// DefaultOpenType becomes ".fmr" as at program start). For tests.
void ResetSettingsToDefaults();

// A float option as the profile holds it: the value times 1000, truncated.
int SettingsFloatToProfile(float value);
float SettingsFloatFromProfile(int stored);
