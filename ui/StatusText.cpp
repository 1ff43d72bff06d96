#include "StatusText.h"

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
    if (status.building)
        return "Stringing the instrument...";

    static constexpr int pitchHz[] = {392, 415, 440, 466};
    static constexpr const char* temperaments[] = {"Equal", "Quarter-comma meantone", "Pythagorean"};
    static constexpr const char* tonics[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

    const int temperament = choiceIndex(status.temperament, 2);
    auto line = status.name + "  -  " + juce::String(status.builtCount) + " keys  -  A = "
              + juce::String(pitchHz[choiceIndex(status.pitch, 3)]) + " Hz  -  " + temperaments[temperament];

    if (temperament != 0)
        line << " on " << tonics[choiceIndex(status.tonic, 11)];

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
