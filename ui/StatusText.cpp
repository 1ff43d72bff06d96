#include "StatusText.h"

#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"

#include <cmath>

namespace velmora {

namespace {

int choiceIndex(float raw, int last)
{
    if (!std::isfinite(raw))
        return 0;
    return juce::jlimit(0, last, (int) std::lround(juce::jlimit(-1.0e6f, 1.0e6f, raw)));
}

}  // namespace

juce::String makeStatusLine(const InstrumentStatus& status)
{
    if (status.noAudioDevice)
        return "No audio device: choose one under Options";
    if (status.building)
        return "Stringing the instrument...";

    static constexpr const char* tonics[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

    const int lastPitch = static_cast<int>(pitchStandardsHz.size()) - 1;
    const int temperament = choiceIndex(status.temperament, temperaments::tuningFileIndex);
    const auto* built = temperaments::find(temperament);
    const juce::String hertz((int) pitchStandardsHz[(size_t) choiceIndex(status.pitch, lastPitch)]);
    auto line = status.name + "  -  " + juce::String(status.builtCount) + " keys  -  ";

    if (built != nullptr) {
        line << "A = " << hertz << " Hz  -  " << built->name;
        if (temperament != 0)
            line << " on " << tonics[choiceIndex(status.tonic, 11)];
    } else if (status.tuningFileName.isEmpty()) {
        line << "A = " << hertz << " Hz  -  Equal (no tuning file)";
    } else if (status.tuningFileMapped) {
        // The keyboard mapping sets the reference pitch: no pitch standard applies.
        line << status.tuningFileName;
    } else {
        line << "A = " << hertz << " Hz  -  " << status.tuningFileName << " on " << tonics[choiceIndex(status.tonic, 11)];
    }

    // The fine tuning shows only when it moves the pitch, so the line at the defaults is
    // as it always was.
    if (std::isfinite(status.fineTune) && std::nearbyint(status.fineTune * 10.0f) != 0.0f)
        line << "  " << juce::String::formatted("%+.1f", std::nearbyint(status.fineTune * 10.0f) / 10.0) << " cents";

    if (status.sourcePath.isNotEmpty())
        line << "  -  " << status.sourcePath.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);

    return line;
}

juce::String formatPlayTime(double seconds)
{
    const auto whole = std::isfinite(seconds) ? (juce::int64) std::trunc(juce::jmax(0.0, seconds)) : 0;
    return juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

}  // namespace velmora
