#pragma once
// The tuner's table: for each string of a build, the factors on its nominal frequency
// that make it sound on the tuning table when it rings alone on its board with coupling
// on, found by ear (EarTuner.h) at one pitch of the string: one on the phase steps of its
// partial series, one on its fundamental's (both polarisations), which the board pulls
// most and on its own.
// Made off the audio thread and immutable once made; the engine looks a string's factor
// up when the string's pitch changes or a new table arrives, and uses it only for the
// very string, pitch, board, rate and buff setting it was measured for.

#include "strings/BoardBank.h"
#include "voices/VoiceData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tuner {

struct Table {
    struct Entry {
        std::shared_ptr<const cbx::VoiceData> data;  // the string, held so that no other can take its place
        double ratio = 1.0;   // the pitch ratio (table frequency over design frequency) it was tuned at
        double factor = 1.0;  // what its nominal frequency is multiplied by: every partial's phase step
        double fundamentalFactor = 0.0;  // the fundamental's own factor instead; 0: `factor`
        double fundamental() const noexcept { return fundamentalFactor > 0.0 ? fundamentalFactor : factor; }
    };

    std::vector<Entry> entries;
    std::shared_ptr<const cbx::BoardBank> board;  // the board the strings rang on
    double sampleRate = 0.0;
    bool buffOn = false;  // the buff's pads on the strings while they were measured

    // What the table was made for, for the one who made it: the string set and the
    // version of the tuning.
    std::shared_ptr<const void> source;
    std::uint64_t tuningVersion = 0;

    /// The measured factor of `data` at `ratio` on `board` at `rate` with the buff as
    /// given; 0 when the table holds none for exactly that. Allocation-free.
    double factorFor(const cbx::VoiceData* data, double ratio, bool buff, const cbx::BoardBank* onBoard,
                     double rate) const noexcept;

    /// The entry for exactly that, or null. Allocation-free.
    const Entry* entryFor(const cbx::VoiceData* data, double ratio, bool buff, const cbx::BoardBank* onBoard,
                          double rate) const noexcept;

    /// The entry for `data` at `ratio`, or null.
    const Entry* find(const cbx::VoiceData* data, double ratio) const noexcept;
};

}  // namespace tuner
