#pragma once
// Tuning as a tuner tunes: by ear. Each string is plucked alone on the build's board with
// coupling on, through a private voice engine doing the very arithmetic the instrument
// does, and its sounding fundamental is taken from the sound: the strongest peak of the
// Hann-windowed spectrum of 0.05 .. 0.85 s after the pluck, within 40 cents of the
// table's frequency. A secant search, held inside a bracket once it has one, then finds
// the factor on the string's nominal frequency that puts that peak on the table.
//
// A point where the string itself rings louder outside that window (moved far, with only
// the board's resonance left on the table) is never chosen.
//
// Why by ear: near a board resonance the string's fundamental shares its motion with the
// string's other plane of vibration, whose root lies within a cent, and with the board's
// own mode, and the string's and the board's roots trade places as the string is tuned
// across it. No one root of the coupled system is then what is heard, but the ear (the
// measured peak) takes them all as they ring.
//
// Off the audio thread only: it allocates, and a table of the built-in instrument's 58
// strings takes about a second at 48 kHz.

#include "tuning/TunerTable.h"
#include "voices/VoiceEngine.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tuner {

/// How the ear listens: the window of the sound it takes the pitch from, and how far
/// from the table's frequency it looks for the peak.
struct Listening {
    static constexpr double startSeconds = 0.05;  // past the pluck's noise
    static constexpr double lengthSeconds = 0.8;
    static constexpr double searchCents = 40.0;
    static constexpr double renderSeconds = startSeconds + lengthSeconds + 0.05;
};

/// The frequency of the strongest peak of the Hann-windowed spectrum of
/// x[from, from + length) within +-cents of `nearHz`, by a golden-section search on the
/// spectrum's magnitude (50 steps). `work` is scratch space. 0 for an empty window.
double spectralPeakHz(const float* x, std::size_t from, std::size_t length, double nearHz, double cents, double fs,
                      std::vector<double>& work);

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
    /// The fundamental in Hz that `data`, played as `key` to sound at `hz` and
    /// its nominal frequency multiplied by `factor`, sounds alone on `strings`' board; 0
    /// when no peak can be heard. With `besideTheTable`, also whether a louder peak than
    /// that one rings outside the window the pitch is taken from, where a string moved
    /// far from its nominal pitch rings (the window then holds only the board's resonance).
    double soundingHz(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key, double hz,
                      double factor, bool* besideTheTable = nullptr);

    /// The factor that makes `data` sound at `hz`; the best one heard when none lands
    /// within `goalCents`; 0 when the string cannot be heard or `stop` says so.
    double findFactor(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key, double hz,
                      const std::function<bool()>& stop = {});

    /// The table of every string of `strings`. Entries of `previous` for the same string
    /// and pitch, on the same board, rate and buff, are taken over without listening
    /// again. Null when `stop` says so before it is done.
    std::shared_ptr<Table> tune(const Strings& strings, const Table* previous = nullptr,
                                const std::function<bool()>& stop = {});

    /// Sounding pitches measured so far (for reports and benchmarks).
    long measurements() const noexcept { return measured; }

    /// The residual of the last findFactor, in cents (as measured at the factor it returned).
    double lastResidualCents() const noexcept { return residualCents; }

    static constexpr double goalCents = 0.05;
    static constexpr int maxMeasurements = 24;  // per string from the nominal pitch; most need three or four

private:
    VoiceEngine engine;
    const cbx::BoardBank* engineBoard = nullptr;
    std::vector<float> sound;
    std::vector<double> work;
    long measured = 0;
    double residualCents = 0.0;
};

}  // namespace tuner
