#include "PreDelay.h"

#include <cmath>

void PreDelay::prepare(double fs) {
    if (!(fs > 0.0)) return;
    sampleRate = fs;
    for (std::vector<float>& l : line) l.assign(static_cast<size_t>(std::floor(0.12 * fs)) + 8, 0.0f);
    writeIndex.fill(0);
}

void PreDelay::reset() noexcept {
    for (std::vector<float>& l : line)
        for (float& x : l) x = 0.0f;
    writeIndex.fill(0);
}

int PreDelay::delaySamples(double delayMs) const noexcept {
    const int longest = static_cast<int>(line[0].size()) - 2;
    const double d = delayMs * 0.001 * sampleRate;
    if (!(d > 0.0) || longest <= 0) return 0;  // also NaN
    return d >= longest ? longest : static_cast<int>(d);
}

void PreDelay::process(const float* const* input, float* const* output, int numSamples, double delayMs) noexcept {
    if (line[0].empty() || numSamples <= 0) return;
    const int length = static_cast<int>(line[0].size());
    const int d = delaySamples(delayMs);
    for (size_t c = 0; c < channelCount; ++c) {
        const float* in = input[c];
        float* out = output[c];
        float* buffer = line[c].data();
        int w = writeIndex[c];
        int r = w - d < 0 ? w - d + length : w - d;
        for (int i = 0; i < numSamples; ++i) {
            buffer[w] = in[i];
            out[i] = buffer[r];
            if (++w == length) w = 0;
            if (++r == length) r = 0;
        }
        writeIndex[c] = w;
    }
}
