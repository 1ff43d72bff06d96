#pragma once
// Tuning: the sounding frequency of every MIDI key. Strings are designed and analysed
// once at their design pitch (equal temperament at the instrument's A4); the voices play
// at the ratio of the key's sounding frequency to that design frequency, so retuning
// costs nothing at build time and moves sounding strings at once.
//
// A temperament is a chain of twelve fifths of one size, built on a tuning centre (the
// tonic) and running from three fifths below it to eight above, so the one irregular
// "wolf" fifth lies between the eighth fifth above and the third below. Deviations are
// taken relative to A, which always sounds at the pitch standard.
//
// Units: frequencies in Hz, deviations in cents. The table belongs to the audio thread.

#include <array>

/// The four pitch standards (A4 in Hz) of the pitch choice, in choice order.
inline constexpr std::array<double, 4> pitchStandardsHz{392.0, 415.0, 440.0, 466.0};

/// A4 in Hz of a pitch choice index; the index is clamped to 0 .. 3.
double pitchStandardHz(int pitchIndex) noexcept;

/// The size of a temperament's fifth in cents: 0 "Equal" 700, 1 "Quarter-comma meantone"
/// 696.5784, 2 "Pythagorean" 701.955; any other index 700.
double temperamentFifthCents(int temperament) noexcept;

/// Deviation in cents from equal temperament of the pitch class `pitchClass` semitones
/// above the tonic (0 .. 11), with the tonic itself at 0; the result lies in -600 .. 600.
double temperamentCents(int temperament, int pitchClass) noexcept;

/// Fills the 128 key frequencies: A4 (key 69) at pitchHz, every other key at its equal
/// tempered place moved by its temperament deviation relative to A. Temperament 0 is
/// pure equal temperament.
void computeNoteFrequencies(double pitchHz, int temperament, int tonic,
                            std::array<double, 128>& noteFrequency) noexcept;

/// A choice parameter's raw value as its index: nearest integer, halves away from zero.
/// A value that is not a number counts as 0; huge values saturate.
int roundChoiceIndex(float raw) noexcept;

/// The processor's tuning table with its change markers. Starts as 440 Hz equal
/// temperament and stale, so the first refresh always recomputes it.
class Tuning {
public:
    Tuning() noexcept;

    /// Once per block, from the raw values of the pitch, temperament and tonic choices.
    /// Recomputes the table only when one of the three changed; returns whether it did.
    bool refresh(float pitchRaw, float temperamentRaw, float tonicRaw) noexcept;

    /// The change rule on resolved values: pitch in Hz (a NaN always counts as changed),
    /// temperament and tonic indices. Returns whether the table was recomputed.
    bool refreshResolved(double pitchHz, int temperament, int tonic) noexcept;

    /// Marks the table stale (after prepareToPlay): the next refresh recomputes it.
    void markStale() noexcept { lastPitchHz = -1.0; }

    /// Sounding frequency of a key in Hz; 440.0 for keys outside 0 .. 127.
    double keyFrequency(int key) const noexcept {
        return key >= 0 && key < 128 ? noteFrequency[static_cast<unsigned>(key)] : 440.0;
    }

    const std::array<double, 128>& table() const noexcept { return noteFrequency; }

private:
    std::array<double, 128> noteFrequency{};
    double lastPitchHz = -1.0;
    int lastTemperament = -1;
    int lastTonic = -1;
};
