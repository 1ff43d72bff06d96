// A scale and a keyboard mapping (the input up to its first zero byte, and what follows
// it), read, made into a tuning and played as the tuning table; then the whole input as a
// MIDI tuning message. Any bytes either load with every key at a finite frequency (or
// silent), or fail with a message that names the file; nothing else may happen.
#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/Temperaments.h"
#include "tuning/Tuning.h"
#include "tuning/TuningFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void expectPlayable(const Tuning& tuning) {
    for (int key = 0; key < 128; ++key) {
        const double hz = tuning.keyFrequency(key);
        if (!std::isfinite(hz) || !(hz > 0.0)) std::abort();
        if (tuning.keySounds(key) && !(hz >= lowestFileHz * 0.5 && hz <= 2.0 * highestFileHz)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto zero = input.find('\0');
    const std::string_view sclText = input.substr(0, zero);
    const bool hasMapping = zero != std::string_view::npos;
    const std::string_view kbmText = hasMapping ? input.substr(zero + 1) : std::string_view();

    Tuning tuning;
    std::string error;
    cbx::ScalaScale scale;
    if (cbx::readScalaScale(sclText, "fuzz.scl", scale, error)) {
        cbx::KeyboardMapping mapping;
        bool mapped = false;
        if (hasMapping) {
            if (cbx::readKeyboardMapping(kbmText, "fuzz.kbm", mapping, error))
                mapped = true;
            else if (error.rfind("fuzz.kbm", 0) != 0)
                std::abort();
        }
        cbx::TuningFileTable table;
        if (cbx::makeTuningFileTable(scale, mapped ? &mapping : nullptr, "fuzz.kbm", table, error)) {
            tuning.setTuningFile(table);
            for (float tonic : {0.0f, 7.0f})
                for (float fine : {-50.0f, 50.0f}) {
                    tuning.refresh(1.0f, static_cast<float>(temperaments::tuningFileIndex), tonic, fine);
                    expectPlayable(tuning);
                }
        } else if (error.rfind("fuzz.kbm", 0) != 0) {
            std::abort();
        }
    } else if (error.rfind("fuzz.scl", 0) != 0) {
        std::abort();
    }

    // The same bytes as a MIDI tuning message, on any temperament.
    tuning.refresh(1.0f, 1.0f, 0.0f, 0.0f);
    tuning.applyMidiTuning(data, static_cast<int>(size));
    expectPlayable(tuning);
    return 0;
}
