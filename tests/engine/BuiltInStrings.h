#pragma once
// The built-in instrument's strings and board for engine tests on rendered sound: the
// soundboard built for a rate, the analysed string of any key, its real-time board bank,
// and a mono render of an engine for a number of seconds.

#include "strings/BoardBank.h"
#include "strings/StringAnalysis.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace builtin {

struct Strings {
    cbx::Instrument instrument;
    cbx::Soundboard board;

    explicit Strings(double fs) {
        std::string error;
        EXPECT_TRUE(cbx::readInstrument(cbx::builtInInstrumentText(), instrument, error)) << error;
        board = cbx::buildSoundboard(instrument.board, 1.5 * std::min(20000.0, 0.49 * fs));
    }

    std::shared_ptr<cbx::VoiceData> key(int k, double fs) const {
        return std::make_shared<cbx::VoiceData>(cbx::analyseString(cbx::designString(instrument, k), board, fs));
    }

    /// The bank the string bank makes (64 modes).
    std::shared_ptr<const cbx::BoardBank> bank() const { return std::make_shared<const cbx::BoardBank>(board, 64); }
};

/// Every key of the compass analysed at one rate, with the board bank: for tests that
/// play the whole instrument.
struct Compass {
    double fs;
    Strings strings{fs};
    std::shared_ptr<const cbx::BoardBank> bank = strings.bank();
    std::vector<std::shared_ptr<const cbx::VoiceData>> keys = std::vector<std::shared_ptr<const cbx::VoiceData>>(128);
    int low = strings.instrument.rules.lowNote;
    int high = strings.instrument.rules.highNote;

    explicit Compass(double rate) : fs(rate) {
        for (int key = low; key <= high; ++key) keys[static_cast<std::size_t>(key)] = strings.key(key, fs);
    }
};

/// `seconds` of the engine's output, mono, in blocks of 512.
inline std::vector<float> renderSeconds(VoiceEngine& e, double seconds) {
    const auto n = static_cast<std::size_t>(seconds * e.getSampleRate());
    std::vector<float> out(n, 0.0f);
    for (std::size_t done = 0; done < n; done += 512) {
        float* ch[1] = {out.data() + done};
        e.render(ch, 1, static_cast<int>(std::min<std::size_t>(512, n - done)), 1.0f);
    }
    return out;
}

}  // namespace builtin
