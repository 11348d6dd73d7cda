#pragma once
// The text files of EEG/MEG results shown on the surface, Qt-free: surface
// points of the head (.sfh, with the fitted frame as an optional tail), dipole
// models (.bsa, .fsa and the exchange files), waveforms of the sensor array
// (.avr, .raw), sensor positions (.pos) and dipole waveforms (.sou).
//
// Every reader takes the whole file or refuses it with a message naming the
// file and the line; counts beyond the window's tables (3000 points or
// dipoles, 121 channels of 1000 samples, 200 dipole waveforms of 300 samples)
// are refused, so the caller's tables stay as they were.

#include <array>
#include <string>
#include <vector>

namespace gy {

inline constexpr int kEegMaxPoints = 3000;
inline constexpr int kEegChannels = 121;
inline constexpr int kEegMaxSamples = 1000;
inline constexpr int kSensorValues = 9;
inline constexpr int kMaxDipoleWaveforms = 200;
inline constexpr int kMaxWaveformSamples = 300;

// Translation, rotation angles about x, y, z (degrees) and scale factors of
// the fitted head frame, as the "#" tail of an .sfh file carries them.
struct FittedFrame {
    float translation[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
};

struct SurfacePoint {
    std::string label;
    float x = 0, y = 0, z = 0;  // head frame
    float size = 0;
    int red = 0, green = 0, blue = 0;
};

struct SurfacePointsFile {
    std::string key;
    std::vector<SurfacePoint> points;
    bool hasFrame = false;
    FittedFrame frame;
};

bool ParseSfhText(const std::string& text, const std::string& path, SurfacePointsFile& file, std::string& message);
bool ReadSfhFile(const std::string& path, SurfacePointsFile& file, std::string& message);
// The file's text with its tail replaced by the fitted frame (a line "#"
// followed by the nine numbers, three to a line).
std::string SfhTextWithFrame(const std::string& text, const SurfacePointsFile& file, const FittedFrame& frame);
// Reads the file, puts the frame behind its points and writes it back
// through a replacing write.
bool WriteSfhFrame(const std::string& path, const FittedFrame& frame, std::string& message);

// One line of a dipole file.
struct DipoleLine {
    std::string type;
    float x = 0, y = 0, z = 0;     // head frame
    float ox = 0, oy = 0, oz = 0;  // orientation
    int color = 0;                 // red bits 0-7, green 8-15, blue 16-23
    int stat = 0;                  // 2: the dipole to focus on
    float size = 0;
    int Red() const { return color & 255; }
    int Green() const { return (color >> 8) & 255; }
    int Blue() const { return (color >> 16) & 255; }
};

// Three header lines, then one dipole a line (blank lines are skipped).
bool ParseDipoleText(const std::string& text, const std::string& path, std::vector<DipoleLine>& dipoles,
                     std::string& message);
bool ReadDipoleFile(const std::string& path, std::vector<DipoleLine>& dipoles, std::string& message);

// The waveforms of the sensor array (.avr, or .raw of the same layout).
struct EegWaveforms {
    int points = 0;
    int prestimulusPoints = 0;
    float scale = 50.0f;
    std::vector<std::vector<float>> rows;  // kEegChannels rows of `points` samples
};
bool ParseEegWaveformText(const std::string& text, const std::string& path, EegWaveforms& data, std::string& message);
bool ReadEegWaveformFile(const std::string& path, EegWaveforms& data, std::string& message);
// The rows of an added data set: the header is read and dropped; `rows`
// channels of `points` samples follow.
bool ParseAddedEegText(const std::string& text, const std::string& path, int rows, int points,
                       std::vector<std::vector<float>>& data, std::string& message);

// kEegChannels rows of kSensorValues numbers.
bool ParseSensorPositionText(const std::string& text, const std::string& path,
                             std::vector<std::array<float, kSensorValues>>& rows, std::string& message);

// The waveforms of dipoles 3 to dipoles - 1 (rows 0 to 2 stay empty).
struct DipoleWaveforms {
    int points = 0;
    std::vector<std::vector<float>> rows;
};
bool ParseDipoleWaveformText(const std::string& text, const std::string& path, int dipoles, DipoleWaveforms& data,
                             std::string& message);

// The whole text of an outside file of this kind (at most 64 MB); false with
// "Can not open file !" style messages left to the caller.
bool ReadEegText(const std::string& path, std::string& text, std::string& error);

}  // namespace gy
