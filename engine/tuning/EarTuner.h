#pragma once
// Tuning as a tuner tunes: by ear. Each string is plucked alone on the build's board with
// coupling on, through a private voice engine doing the very arithmetic the instrument
// does, and its sound is taken by the two measures a listener uses (HeardPitch.h): the
// pitch of its partial series (partials 2..6, what the beats of octaves and fifths
// follow) and the loudest sound within a semitone of the table.
//
// Why two factors: near a board resonance the board pulls the string's fundamental (and
// the string's other plane of vibration, within a cent of it) by tens of cents while the
// upper partials stay, so one factor on the whole string can put either the loudest sound
// or the series on the table, never both. The ear first tunes the series onto the table
// (a secant search: the series moves with the string), then the fundamental apart, until
// the loudest sound near the note lies on the table. A secant search, held inside a
// bracket once it has one, finds it; where the sound leaps across the table (the
// string's and the board's peaks trading places as the fundamental crosses a
// resonance), a scan across the semitone looks for a crossing.
//
// Wolf notes: where no tuning of the fundamental puts the loudest sound near the note on
// the table (a board mode rings louder than the string there, or the sound leaps across
// it), the fundamental stays where the loudest sound came nearest the table, never
// further than untuned; the series is on the table all the same. A point where the
// string itself rings louder outside the semitone (moved far, with only the board's
// resonance left near the note) is never chosen.
//
// Off the audio thread only: it allocates, and a table of the built-in instrument's 58
// strings takes a few seconds at 48 kHz.

#include "tuning/HeardPitch.h"
#include "tuning/TunerTable.h"
#include "voices/VoiceEngine.h"

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tuner {

class EarTuner {
public:
    /// A string set to tune, as the instrument plays it.
    struct Strings {
        const std::vector<std::shared_ptr<const cbx::VoiceData>>* voices = nullptr;  // by MIDI key; null: none
        // The strings of the instrument's further choirs, each by MIDI key; null: none.
        const std::vector<std::vector<std::shared_ptr<const cbx::VoiceData>>>* laterChoirs = nullptr;
        std::shared_ptr<const cbx::BoardBank> board;
        double sampleRate = 0.0;
        const std::array<double, 128>* keyHz = nullptr;  // the tuning table
        bool buffOn = false;
    };

    EarTuner();

    /// `hz` below is the frequency the string should sound at: the key's table frequency
    /// times the string's pitch factor (a 4' sounds an octave above its key).
    ///
    /// Both measures, in cents against `hz`, of `data` played as `key` alone on
    /// `strings`' board with its partial series multiplied by `factor` and its fundamental
    /// by `fundamentalFactor`; NaN where nothing was heard. With `besideTheTable`, also
    /// whether the string's own fundamental, moved far, rings louder outside the semitone
    /// than the peak heard in it.
    struct Heard {
        double peakCents;
        double seriesCents;
        double rivalCents;  // another peak in the semitone nearly as loud; NaN: none
        double seriesRivalCents = std::numeric_limits<double>::quiet_NaN();  // the series at its partials' rivals
    };
    Heard hear(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key, double hz,
               double factor, double fundamentalFactor, bool* besideTheTable = nullptr);

    /// The factors that make `data` sound at `hz` (series, fundamental); the best heard
    /// where none lands within `goalCents`; {0, 0} when the string cannot be heard or
    /// `stop` says so.
    struct Factors {
        double series = 0.0;
        double fundamental = 0.0;
    };
    Factors findFactors(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key, double hz,
                        const std::function<bool()>& stop = {});

    /// The table of every string of `strings`. Entries of `previous` for the same string
    /// and pitch, on the same board, rate and buff, are taken over without listening
    /// again. Null when `stop` says so before it is done.
    std::shared_ptr<Table> tune(const Strings& strings, const Table* previous = nullptr,
                                const std::function<bool()>& stop = {});

    /// Sounding pitches measured so far (for reports and benchmarks).
    long measurements() const noexcept { return measured; }

    static constexpr double goalCents = 0.05;
    static constexpr int maxMeasurements = 24;  // per string from the nominal pitch; most need three or four

private:
    VoiceEngine engine;
    const cbx::BoardBank* engineBoard = nullptr;
    std::vector<float> sound;
    PitchListener listener;
    long measured = 0;
};

}  // namespace tuner
