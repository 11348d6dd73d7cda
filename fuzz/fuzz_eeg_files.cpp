// The EEG/MEG text files of the surface window: every reader either takes the
// input within its table's bounds or refuses it with a message, and a taken
// surface points file with a fitted frame written behind it reads back with
// the same points and that frame.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/eeg/EegFiles.h"

#include <cstdlib>
#include <string>

GY_FUZZ_TARGET(fuzz_eeg_files)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string message;

    gy::SurfacePointsFile sfh;
    if (gy::ParseSfhText(text, "fuzz.sfh", sfh, message)) {
        if (sfh.points.size() > static_cast<std::size_t>(gy::kEegMaxPoints))
            std::abort();
        gy::FittedFrame frame;
        frame.translation[1] = 2.5f;
        gy::SurfacePointsFile again;
        if (!gy::ParseSfhText(gy::SfhTextWithFrame(text, sfh, frame), "again.sfh", again, message) ||
            !again.hasFrame || again.points.size() != sfh.points.size() || again.frame.translation[1] != 2.5f)
            std::abort();
    } else if (message.empty()) {
        std::abort();
    }
    message.clear();

    std::vector<gy::DipoleLine> dipoles;
    if (gy::ParseDipoleText(text, "fuzz.fsa", dipoles, message)) {
        if (dipoles.size() > static_cast<std::size_t>(gy::kEegMaxPoints))
            std::abort();
        for (const gy::DipoleLine& d : dipoles)
            if (d.Red() > 255 || d.Green() > 255 || d.Blue() > 255 || d.Red() < 0)
                std::abort();
    } else if (message.empty()) {
        std::abort();
    }
    message.clear();

    gy::EegWaveforms w;
    if (gy::ParseEegWaveformText(text, "fuzz.avr", w, message)) {
        if (w.points < 0 || w.points > gy::kEegMaxSamples || w.rows.size() != gy::kEegChannels ||
            w.prestimulusPoints < 0)
            std::abort();
    } else if (message.empty()) {
        std::abort();
    }
    message.clear();

    std::vector<std::array<float, gy::kSensorValues>> pos;
    if (!gy::ParseSensorPositionText(text, "fuzz.pos", pos, message) && message.empty())
        std::abort();
    message.clear();

    gy::DipoleWaveforms dw;
    if (gy::ParseDipoleWaveformText(text, "fuzz.sou", 40, dw, message)) {
        if (dw.points < 0 || dw.points > gy::kMaxWaveformSamples)
            std::abort();
    } else if (message.empty()) {
        std::abort();
    }
    return 0;
}
