/*
 * Holds the program's settings in globals and moves them between those globals and a profile
 * store. One table, kPlainSettings, ties each ordinary key to its global, default and allowed
 * range, and loading, saving and resetting all walk it. Settings that need more than that (working
 * directory, forced defaults, window rectangles, help server) are handled by hand around the walk,
 * so a change to one of them has to be made in each function concerned. Defaults are set during
 * static initialisation; LoadSettingsFrom then replaces them, and SaveSettingsTo writes the
 * current values and also alters a few of them.
 */
#include "app/core/Settings.h"

#include "platform/ProfileStore.h"
#include "platform/DisplayPalette.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

// ---- Definitions ---------------------------------------------------------------
// Their program-start values are the defaults of the key table below, set by
// ResetSettingsToDefaults before main runs.

std::string g_strDefaultOpenType;
std::string g_strDefaultCreateType;
// The flags are int, not bool, because the table reads and writes them through an int pointer.
int g_bDefaultByteSwapping;
std::string g_strDefaultCreateDelimiter;
int g_nDefaultCreateNamingScheme;
float g_fFuncDevScale;
float g_fAnatDevScale;
float g_fFuncBrightnessScale;
float g_fAnatBrightnessScale;
int g_nFuncIntensityThreshold;
int g_nAnatIntensityThreshold;
int g_bAutoThresholding;
int g_bOpenGLDoubleBuffering;
std::string g_strOpenGLPartialDrawing;
int g_bTarvixArrangement;
int g_bLeftIsLeft;
int g_bSetHighBitToZero;
int g_bPerspectiveViewingAsDefault;
int g_nShowAxesAsDefault;
int g_bShowBackgroundBmp;
int g_nMeshMirrorPolicy;
int g_bAdjustAnalyzeAxesFromSPM;
int g_bSurfModuleColorTracking;
int g_bVirtualTrackBallNavigation;
int g_nConvert16To8BitBrightness;
int g_nConvert16To8BitContrast;
std::string g_strStartUpScript;
std::string g_strDefaultVOIFile;
int g_nVolumeFuncSpreadX;
int g_nVolumeFuncSpreadY;
int g_nVolumeFuncSpreadZ;
int g_nSMPUpdateState;
int g_bInterpolationOfGLMVMPs;
int g_bForceDefaultsForBESAVersion;
int g_bNegativeBetaContribsState;
int g_nCreateProjectSkipNVolumes;
int g_bSaveTimeCourseWindowPositions;
// The count 5 is repeated in the loops of LoadSettingsFrom and SaveSettingsTo and must change with
// them.
GyWindowRect g_TimeCourseWindowRect[5];
int g_bSaveErAVGWindowPositions;
GyWindowRect g_PlotWindowRect;
std::string g_strWebHelpUpdateServer;

// This and the four globals after it are no stored settings: they are not loaded, saved or reset
// here, so they get their start values in place.
int g_nWorkerThreads = 1;
int g_bScriptLaunchedByGY = 0;
std::string g_strScriptFileName;
int g_nScriptErrorLine = -1;
std::string g_strProgramFolder;


void WriteDefaultMultiMapColors()
{
    static const unsigned char colours[15][3] = {
        {254, 0, 0},    {0, 254, 0},    {0, 254, 254},  {0, 0, 254},     {127, 0, 127},
        {0, 127, 127},  {85, 85, 85},   {0, 254, 254},  {127, 127, 127}, {0, 254, 127},
        {0, 127, 254},  {85, 170, 85},  {85, 85, 170},  {0, 170, 170},   {64, 127, 127},
    };
    // Each row is one colour as red, green, blue, spread over three parallel arrays. Only the
    // entries 0 to 14 are written.
    for (int i = 0; i < 15; ++i) {
        g_MultiMapColorR[i] = colours[i][0];
        g_MultiMapColorG[i] = colours[i][1];
        g_MultiMapColorB[i] = colours[i][2];
    }
}

int WorkerThreadsForProcessors(int processors)
{
    // Just these two counts give two threads; any other number, zero and negative ones included,
    // gives one.
    if (processors == 2 || processors == 3)
        return 2;
    return 1;
}

// ---- x1000 floats ---------------------------------------------------------------

int SettingsFloatToProfile(float value)
{
    // The value times 1000, truncated toward zero. A float read back from a
    // stored integer n is n * 0.001 rounded to float, which may lie a hair off
    // n / 1000; such a value gives n again instead of creeping by one
    // thousandth on every save.
    const double scaled = static_cast<double>(value) * 1000.0;
    // This test must come first: a NaN compares false with both limits below and would reach the
    // cast, which is undefined for it.
    if (!std::isfinite(scaled))
        return 0;
    // Values beyond the range of int are held at its ends, since casting them would be undefined.
    if (scaled >= 2147483647.0)
        return 2147483647;
    // Written as a difference because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    const double nearest = std::nearbyint(scaled);
    // The tolerance is relative and a few times the rounding error of a float. A stored 1300 is
    // read as 1.3f, which is about 1.29999995; scaled it is 1299.99995, within 0.000325 of 1300,
    // so 1300 is returned where plain truncation would give 1299.
    if (std::fabs(scaled - nearest) <= std::fabs(scaled) * 2.5e-7)
        return static_cast<int>(nearest);
    // A value that is no near-integer loses its fraction: 1.2345 gives 1234, and -1.2345 gives
    // -1234.
    return static_cast<int>(scaled);
}

float SettingsFloatFromProfile(int stored)
{
    // The product is formed in double and rounded to float once, which is the small error
    // SettingsFloatToProfile allows for.
    return static_cast<float>(stored * 0.001);
}

// ---- The key table ------------------------------------------------------------

namespace {

// The order must match the cases of RectSide, as Loader and Saver use one index for both.
const char* const kRectSides[4] = {"Left", "Right", "Top", "Bottom"};

int& RectSide(GyWindowRect& r, int side)
{
    switch (side) {
    case 0: return r.left;
    case 1: return r.right;
    case 2: return r.top;
    default: return r.bottom;
    }
}

// The profile is a file the user (or another program) may have edited: every
// value is range-checked, and one outside its range, or a text longer than
// kMaxSettingText, gives the default as a missing one does.
constexpr std::size_t kMaxSettingText = 4096;
constexpr int kMaxWindowCoordinate = 100000;

// Reads one value at a time and puts the default in place of what is not acceptable. It only
// refers to the store, which must outlive it.
struct Loader {
    IProfileStore& s;
    int Int(const char* key, int def, int lo, int hi)
    {
        const int v = s.GetProfileInt(kSettingsSection, key, def);
        // A value out of range is not moved to the nearest limit: a stored VolumeFuncSpreadX of
        // 300 gives the default 10, not 256.
        return (v < lo || v > hi) ? def : v;
    }
    std::string Str(const char* key, const char* def)
    {
        std::string v = s.GetProfileString(kSettingsSection, key, def);
        return v.size() > kMaxSettingText ? std::string(def) : v;
    }
    // The default and the limits are in thousandths, so the range is tested on the stored integer
    // before it is converted.
    float Float(const char* key, int def, int lo, int hi) { return SettingsFloatFromProfile(Int(key, def, lo, hi)); }
    // Each side is checked by itself, and a missing or refused one gives -1. Nothing compares the
    // sides with each other, so a rectangle can come back with only some of them set.
    void Rect(const std::string& prefix, GyWindowRect& r)
    {
        for (int side = 0; side < 4; ++side)
            RectSide(r, side) = Int((prefix + kRectSides[side]).c_str(), -1, -kMaxWindowCoordinate,
                                    kMaxWindowCoordinate);
    }
};

// Writes values without a range check: one outside its range in the table is stored as it is, and
// the next load turns it into the default.
struct Saver {
    IProfileStore& s;
    void Int(const char* key, int v) { s.WriteProfileInt(kSettingsSection, key, v); }
    void Str(const char* key, const std::string& v) { s.WriteProfileString(kSettingsSection, key, v); }
    void Float(const char* key, float v) { Int(key, SettingsFloatToProfile(v)); }
    // Keeps the low 16 bits, so 65536 is stored as 0 and -1 as 65535. Whatever is written thus
    // lies in the range 0 to 65535 that the Word rows accept.
    void Word(const char* key, int v) { Int(key, static_cast<std::uint16_t>(v)); }
    // The rectangle is not changed; it is taken by non-const reference only because RectSide
    // returns one.
    void Rect(const std::string& prefix, GyWindowRect& r)
    {
        for (int side = 0; side < 4; ++side)
            Int((prefix + kRectSides[side]).c_str(), RectSide(r, side));
    }
};

std::string TimeCoursePrefix(int i)
{
    // Window numbers in the keys start at 1: index 0 gives keys such as "TimeCourseWindow1Left".
    return "TimeCourseWindow" + std::to_string(i + 1);
}

} // namespace

namespace {

// The keys that are read and written as they stand: each with its global, the
// default a missing key gives and the range a stored value must lie in (an
// integer outside it gives the default). Floats are stored as their value
// times 1000, with the default and the range given in that stored form; texts
// with choices take only one of them.
struct PlainSetting {
    enum Kind { Int, Word, Float, Str };
    const char* key;
    Kind kind;
    // The type is lost here, so kind must match the global: int for Int and Word, float for Float,
    // std::string for Str. The compiler does not check it, and a wrong pair is undefined
    // behaviour.
    void* target;
    int intDefault;
    // Must not be null in a Str row, because a std::string is built from it.
    const char* strDefault;
    // An Int, Word or Float row has to give its range: with both limits left at 0, any stored
    // value but 0 would be refused. Str rows do not use them.
    int lo = 0;
    int hi = 0;
    const char* const* choices = nullptr;  // Str: the texts allowed (null-terminated), or none
};

constexpr int kFlag = 1;  // 0 or 1
// The trailing blanks count, as IsChoice compares whole texts: "50" without its blank is no choice
// and gives the default "100". The null pointer ends the search.
const char* const kPartialDrawingChoices[] = {"100", "50 ", "25", "10", "5 ", "1 ", nullptr};

// A row here is all an ordinary setting needs to be loaded, saved and reset. The defaults are
// assigned without a check, so each must itself lie in its range or among its choices.
const PlainSetting kPlainSettings[] = {
    {"DefaultOpenType", PlainSetting::Str, &g_strDefaultOpenType, 0, ".vmr"},
    {"DefaultCreateType", PlainSetting::Str, &g_strDefaultCreateType, 0, "DICOM"},
    {"DefaultByteSwapping", PlainSetting::Int, &g_bDefaultByteSwapping, 1, nullptr, 0, kFlag},
    {"DefaultCreateDelimiter", PlainSetting::Str, &g_strDefaultCreateDelimiter, 0, "-"},
    {"DefaultCreateNamingScheme", PlainSetting::Int, &g_nDefaultCreateNamingScheme, 4, nullptr, 1, 4},
    // Scales of the grey windows: 0 to 100 (a brightness scale of 2e6 overflowed the tile window).
    {"GlobalFuncDevScale", PlainSetting::Float, &g_fFuncDevScale, 2000, nullptr, 0, 100000},
    {"GlobalAnatDevScale", PlainSetting::Float, &g_fAnatDevScale, 2500, nullptr, 0, 100000},
    {"GlobalFuncBrightnessScale", PlainSetting::Float, &g_fFuncBrightnessScale, 1300, nullptr, 0, 100000},
    {"GlobalAnatBrightnessScale", PlainSetting::Float, &g_fAnatBrightnessScale, 1300, nullptr, 0, 100000},
    {"DefaultFuncIntensityThreshold", PlainSetting::Word, &g_nFuncIntensityThreshold, 100, nullptr, 0, 65535},
    {"DefaultAnatIntensityThreshold", PlainSetting::Word, &g_nAnatIntensityThreshold, 10, nullptr, 0, 65535},
    {"AutoThresholding", PlainSetting::Int, &g_bAutoThresholding, 1, nullptr, 0, kFlag},
    {"OpenGLDoubleBuffering", PlainSetting::Int, &g_bOpenGLDoubleBuffering, 1, nullptr, 0, kFlag},
    {"OpenGLPartialDrawing", PlainSetting::Str, &g_strOpenGLPartialDrawing, 0, "100", 0, 0, kPartialDrawingChoices},
    {"TarvixQuadrantArrangement", PlainSetting::Int, &g_bTarvixArrangement, 1, nullptr, 0, kFlag},
    {"LeftIsLeft", PlainSetting::Int, &g_bLeftIsLeft, 0, nullptr, 0, kFlag},
    {"SetHighBitToZero", PlainSetting::Int, &g_bSetHighBitToZero, 1, nullptr, 0, kFlag},
    {"PerspectiveViewingAsDefault", PlainSetting::Int, &g_bPerspectiveViewingAsDefault, 1, nullptr, 0, kFlag},
    {"ShowAxesAsDefault", PlainSetting::Int, &g_nShowAxesAsDefault, 1, nullptr, 0, 3},
    {"ShowGYBackgroundBmp", PlainSetting::Int, &g_bShowBackgroundBmp, 1, nullptr, 0, kFlag},
    {"MeshMirrorPolicy", PlainSetting::Int, &g_nMeshMirrorPolicy, 2, nullptr, 0, 2},
    {"SurfModuleColorTracking", PlainSetting::Int, &g_bSurfModuleColorTracking, 0, nullptr, 0, kFlag},
    {"VirtualTrackBallNavigation", PlainSetting::Int, &g_bVirtualTrackBallNavigation, 0, nullptr, 0, kFlag},
    {"Convert16To8BitBrightness", PlainSetting::Int, &g_nConvert16To8BitBrightness, 51, nullptr, 0, 1000},
    {"Convert16To8BitContrast", PlainSetting::Int, &g_nConvert16To8BitContrast, 60, nullptr, 0, 1000},
    {"StartUpScript", PlainSetting::Str, &g_strStartUpScript, 0, kNoneSetting},
    {"DefaultVOIFile", PlainSetting::Str, &g_strDefaultVOIFile, 0, kNoneSetting},
    {"VolumeFuncSpreadX", PlainSetting::Int, &g_nVolumeFuncSpreadX, 10, nullptr, 0, 256},
    {"VolumeFuncSpreadY", PlainSetting::Int, &g_nVolumeFuncSpreadY, 10, nullptr, 0, 256},
    {"VolumeFuncSpreadZ", PlainSetting::Int, &g_nVolumeFuncSpreadZ, 10, nullptr, 0, 256},
    {"SMPUpdateState", PlainSetting::Int, &g_nSMPUpdateState, 1, nullptr, 0, 16},
    {"InterpolationOfGLMVMPs", PlainSetting::Int, &g_bInterpolationOfGLMVMPs, 1, nullptr, 0, kFlag},
    {"NegativeBetaContribsState", PlainSetting::Int, &g_bNegativeBetaContribsState, 0, nullptr, 0, kFlag},
    {"CreateProjectSkipNVolumes", PlainSetting::Int, &g_nCreateProjectSkipNVolumes, 2, nullptr, 0, 100000},
    {"SaveTimeCourseWindowPositions", PlainSetting::Int, &g_bSaveTimeCourseWindowPositions, 1, nullptr, 0, kFlag},
    {"SaveErAVGWindowPositions", PlainSetting::Int, &g_bSaveErAVGWindowPositions, 1, nullptr, 0, kFlag},
};

bool IsChoice(const std::string& v, const char* const* choices)
{
    // Runs to the null entry, so choices must not be null itself; the caller tests that first.
    for (; *choices; ++choices)
        if (v == *choices)
            return true;
    return false;
}

void LoadPlainSetting(Loader& l, const PlainSetting& e)
{
    switch (e.kind) {
    case PlainSetting::Int:
    // Int and Word are read alike, since both targets are int; they differ only when saved.
    case PlainSetting::Word: *static_cast<int*>(e.target) = l.Int(e.key, e.intDefault, e.lo, e.hi); break;
    case PlainSetting::Float: *static_cast<float*>(e.target) = l.Float(e.key, e.intDefault, e.lo, e.hi); break;
    case PlainSetting::Str: {
        std::string v = l.Str(e.key, e.strDefault);
        // Comes after the length check in Str, so a text that is too long has already become the
        // default here.
        if (e.choices && !IsChoice(v, e.choices))
            v = e.strDefault;
        *static_cast<std::string*>(e.target) = std::move(v);
        break;
    }
    }
}

// The kind picks the stored form, for example a Float of 2.5 is written as the integer 2500.
void SavePlainSetting(Saver& s, const PlainSetting& e)
{
    switch (e.kind) {
    case PlainSetting::Int: s.Int(e.key, *static_cast<const int*>(e.target)); break;
    case PlainSetting::Word: s.Word(e.key, *static_cast<const int*>(e.target)); break;
    case PlainSetting::Float: s.Float(e.key, *static_cast<const float*>(e.target)); break;
    case PlainSetting::Str: s.Str(e.key, *static_cast<const std::string*>(e.target)); break;
    }
}

} // namespace

void LoadSettingsFrom(IProfileStore& store, CFrameSettingMembers& frame)
{
    Loader l{store};
    frame.m_strWorkingDirectory = l.Str("WorkingDirectory", "");
    // An empty name means that no folder was stored, and the process stays where it is. Otherwise
    // this changes the current folder of the whole process, so relative paths used after the load
    // start from there.
    if (!frame.m_strWorkingDirectory.empty()) {
        std::error_code ec;
        std::filesystem::current_path(frame.m_strWorkingDirectory, ec); // a failure leaves the directory as it is
    }
    frame.m_bSaveExitDirectory = l.Int("SaveExitDirectory", 1, 0, kFlag);
    for (const PlainSetting& e : kPlainSettings)
        LoadPlainSetting(l, e);
    // Derived from a global that the loop above has just set, so it must stay below the loop.
    frame.m_nBackgroundMode = g_bShowBackgroundBmp ? 2 : 0;
    g_bAdjustAnalyzeAxesFromSPM = 0; // the key is written but never read
    // The full range of int is allowed, so any number but 0 switches the forced defaults on.
    g_bForceDefaultsForBESAVersion = l.Int("ForceDefaultsForBESAVersion", 0, INT_MIN, INT_MAX);
    // Must follow the table loop, which would otherwise overwrite these zeros with the stored
    // values. The next save writes the three globals as they then stand and clears the key, so the
    // forcing happens once, but zeros left unchanged remain as ordinary stored settings.
    if (g_bForceDefaultsForBESAVersion) {
        g_bPerspectiveViewingAsDefault = 0;
        g_nShowAxesAsDefault = 0;
        g_bVirtualTrackBallNavigation = 0;
    }
    for (int i = 0; i < 5; ++i)
        l.Rect(TimeCoursePrefix(i), g_TimeCourseWindowRect[i]);
    l.Rect("PlotWindow1", g_PlotWindowRect);
    g_strWebHelpUpdateServer = l.Str("WebHelpUpdateServer", kDefaultWebHelpUpdateServer);
}

void SaveSettingsTo(IProfileStore& store, CFrameSettingMembers& frame)
{
    Saver s{store};
    // With the option off, the folder that was loaded or set before is written back unchanged.
    // With it on, the folder current at this moment replaces it.
    if (frame.m_bSaveExitDirectory) {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        // If the current folder can not be determined, "" is stored, which the next load takes as
        // no folder.
        frame.m_strWorkingDirectory = ec ? std::string() : cwd.string();
    }
    s.Str("WorkingDirectory", frame.m_strWorkingDirectory);
    s.Int("SaveExitDirectory", frame.m_bSaveExitDirectory);
    // An empty name is stored as kNoneSetting, the same text a missing key gives. The global
    // itself is changed, so code running after a save sees that text too.
    if (g_strStartUpScript.empty())
        g_strStartUpScript = kNoneSetting;
    if (g_strDefaultVOIFile.empty())
        g_strDefaultVOIFile = kNoneSetting;
    for (const PlainSetting& e : kPlainSettings)
        SavePlainSetting(s, e);
    s.Int("AdjustAnalyzeAxesFromSPM2GY", g_bAdjustAnalyzeAxesFromSPM);
    // The global is cleared along with the key, so after a save the running program no longer
    // counts the defaults as forced.
    g_bForceDefaultsForBESAVersion = 0;
    s.Int("ForceDefaultsForBESAVersion", 0);
    for (int i = 0; i < 5; ++i)
        s.Rect(TimeCoursePrefix(i), g_TimeCourseWindowRect[i]);
    s.Rect("PlotWindow1", g_PlotWindowRect);
    s.Str("WebHelpUpdateServer", g_strWebHelpUpdateServer);
    // Must stay last, so that it covers every write above.
    store.Flush();
}

// Sets the globals without touching a store or the frame's members, so the working directory, the
// exit option and the background mode keep what they had. It can run before main, as it needs only
// this file's globals and constants.
void ResetSettingsToDefaults()
{
    for (const PlainSetting& e : kPlainSettings) {
        switch (e.kind) {
        case PlainSetting::Int:
        case PlainSetting::Word: *static_cast<int*>(e.target) = e.intDefault; break;
        // The default goes through the same conversion as a stored value, so a reset and a load of
        // a missing key give the identical float.
        case PlainSetting::Float: *static_cast<float*>(e.target) = SettingsFloatFromProfile(e.intDefault); break;
        case PlainSetting::Str: *static_cast<std::string*>(e.target) = e.strDefault; break;
        }
    }
    // Until the settings are loaded the Open prompt lists functional projects
    // first; a missing key gives the table's ".vmr".
    g_strDefaultOpenType = ".fmr";
    g_bAdjustAnalyzeAxesFromSPM = 0;
    g_bForceDefaultsForBESAVersion = 0;
    // The rectangles get the initial values of the struct itself, whereas a load fills each
    // missing side with -1.
    for (GyWindowRect& r : g_TimeCourseWindowRect)
        r = GyWindowRect{};
    g_PlotWindowRect = GyWindowRect{};
    g_strWebHelpUpdateServer = kDefaultWebHelpUpdateServer;
}

namespace {
// Defined after every global of this file, so they are constructed first.
[[maybe_unused]] const bool g_settingsAtProgramStart = (ResetSettingsToDefaults(), true);
} // namespace
