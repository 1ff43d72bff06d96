// Instrument text through the whole build path of a few keys of every choir: reader, layout, soundboard
// and string analysis. Whatever the file says, the result is finite and nothing hangs.
#include "instrument/Instrument.h"
#include "instrument/StringLayout.h"
#include "strings/StringAnalysis.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cbx::Instrument instrument;
    std::string error;
    if (!cbx::readInstrument({reinterpret_cast<const char*>(data), size}, instrument, error)) return 0;
    const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, 30000.0);
    for (int choir = 0; choir < cbx::choirCount(instrument); ++choir) {
        const cbx::KeyRange keys = cbx::choirCompass(instrument, choir);
        for (int key : {keys.first, 60, keys.last}) {
            const cbx::VoiceData voice =
                cbx::analyseString(cbx::designString(instrument, choir, key), board, 48000.0);
            for (const cbx::PartialSpec& p : voice.partials)
                if (!std::isfinite(p.amplitude) || !std::isfinite(p.frequencyHz) || !std::isfinite(p.decayRate))
                    std::abort();
        }
    }
    return 0;
}
