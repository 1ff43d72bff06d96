#include "AudioChecks.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace hosts {

std::string firstUnhealthySample(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c) {
        const float* x = audio.getReadPointer(c);
        for (int i = 0; i < audio.getNumSamples(); ++i) {
            const char* fault = nullptr;
            if (std::isnan(x[i]))
                fault = "NaN";
            else if (std::isinf(x[i]))
                fault = "infinite";
            else if (std::fpclassify(x[i]) == FP_SUBNORMAL)
                fault = "subnormal";
            else if (std::abs(x[i]) > 1.0f)
                fault = "out of range";
            if (fault != nullptr) {
                std::ostringstream text;
                text << fault << " sample " << x[i] << " at channel " << c << ", sample " << i;
                return text.str();
            }
        }
    }
    return {};
}

float peak(const juce::AudioBuffer<float>& audio)
{
    float result = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        result = std::max(result, audio.getMagnitude(c, 0, audio.getNumSamples()));
    return result;
}

double rms(const juce::AudioBuffer<float>& audio, int from, int count)
{
    double sum = 0.0;
    long long n = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = from; i < std::min(from + count, audio.getNumSamples()); ++i, ++n)
            sum += static_cast<double>(audio.getSample(c, i)) * audio.getSample(c, i);
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

Jump largestJump(const juce::AudioBuffer<float>& audio)
{
    Jump worst;
    for (int c = 0; c < audio.getNumChannels(); ++c) {
        const float* x = audio.getReadPointer(c);
        for (int i = 1; i < audio.getNumSamples(); ++i) {
            const float size = std::abs(x[i] - x[i - 1]);
            if (size > worst.size)
                worst = {size, c, i};
        }
    }
    return worst;
}

}  // namespace hosts
