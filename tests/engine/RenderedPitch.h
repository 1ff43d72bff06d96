#pragma once
// The pitch a key sounds at, measured from audio: one string of a single partial at its
// design pitch (equal temperament at 415 Hz), played by the voice engine through a tuning
// table, and the spectral peak of 1.5 s of it. What sounds is the tuning alone.

#include "EngineTestData.h"
#include "SpectrumPeak.h"
#include "tuning/Tuning.h"
#include "voices/VoiceEngine.h"

#include <algorithm>
#include <vector>

namespace rendered {

/// The measured frequency of `key` under `tuning`, searched within +-searchCents of `near`.
inline double pitchHz(const Tuning& tuning, int key, double near, double searchCents = 40.0) {
    constexpr double fs = 48000.0;
    VoiceEngine engine;
    engine.prepare(fs);
    engine.coupling = false;
    engine.keyFrequency = [&tuning](int k) { return tuning.keyFrequency(k); };
    engine.noteOn(key, testdata::makeSinglePartial(testdata::keyHz(key), 8.0));
    std::vector<float> out(static_cast<std::size_t>(1.6 * fs));
    for (std::size_t done = 0; done < out.size(); done += 512) {
        float* ch[1] = {out.data() + done};
        engine.render(ch, 1, static_cast<int>(std::min<std::size_t>(512, out.size() - done)), 1.0f);
    }
    return spectrum::peakFrequency(out, static_cast<std::size_t>(0.05 * fs), static_cast<std::size_t>(1.5 * fs), near,
                                   searchCents, fs);
}

}  // namespace rendered
