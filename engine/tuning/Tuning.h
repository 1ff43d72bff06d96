#pragma once
// Tuning: the sounding frequency of every MIDI key. Strings are designed and analysed
// once at their design pitch (equal temperament at the instrument's A4); the voices play
// at the ratio of the key's sounding frequency to that design frequency, so retuning
// costs nothing at build time and moves sounding strings at once.
//
// A regular temperament is a chain of twelve fifths of one size, built on a tuning centre
// (the tonic) and running from three fifths below it to eight above, so the one irregular
// "wolf" fifth lies between the eighth fifth above and the third below; an irregular one
// is a table of its twelve degrees (Temperaments.h). Deviations are taken relative to A,
// which always sounds at the pitch standard; the fine tuning then moves every key by the
// same number of cents.
//
// Units: frequencies in Hz, deviations in cents. The table belongs to the audio thread.

#include "tuning/MidiTuning.h"
#include "tuning/TuningFile.h"

#include <array>
#include <cstdint>

/// The pitch standards (A4 in Hz) of the pitch choice, in choice order: the four of the
/// original instrument, then 430 (classical), 435 (diapason normal) and 442 (modern
/// orchestra).
inline constexpr std::array<double, 7> pitchStandardsHz{392.0, 415.0, 440.0, 466.0, 430.0, 435.0, 442.0};

/// A4 in Hz of a pitch choice index; the index is clamped to the list.
double pitchStandardHz(int pitchIndex) noexcept;

/// The frequencies a tuning file may give a key; beyond them the key stays silent.
inline constexpr double lowestFileHz = 1.0;
inline constexpr double highestFileHz = 20000.0;

/// The fine tuning's range in cents, either side of 0.
inline constexpr double fineTuneLimitCents = 50.0;

/// The fine tuning in cents of its raw parameter value: clamped to the range; a value
/// that is not a number counts as 0.
double fineTuneCents(float raw) noexcept;

/// The size of a regular temperament's fifth in cents: 0 "Equal" 700, 1 "Quarter-comma
/// meantone" 696.5784, 2 "Pythagorean" 701.955, the other meantones theirs; 700 for a
/// temperament given as a table and for any index outside the list.
double temperamentFifthCents(int temperament) noexcept;

/// Deviation in cents from equal temperament of the pitch class `pitchClass` semitones
/// above the tonic (0 .. 11), with the tonic itself at 0; the result lies in -600 .. 600.
double temperamentCents(int temperament, int pitchClass) noexcept;

/// Fills the 128 key frequencies: A4 (key 69) at pitchHz, every other key at its equal
/// tempered place moved by its temperament deviation relative to A, and every key by
/// fineCents. Temperament 0 is pure equal temperament.
void computeNoteFrequencies(double pitchHz, int temperament, int tonic, double fineCents,
                            std::array<double, 128>& noteFrequency) noexcept;
inline void computeNoteFrequencies(double pitchHz, int temperament, int tonic,
                                   std::array<double, 128>& noteFrequency) noexcept
{
    computeNoteFrequencies(pitchHz, temperament, tonic, 0.0, noteFrequency);
}

/// A choice parameter's raw value as its index: nearest integer, halves away from zero.
/// A value that is not a number counts as 0; huge values saturate.
int roundChoiceIndex(float raw) noexcept;

/// The processor's tuning table with its change markers. Starts as 440 Hz equal
/// temperament and stale, so the first refresh always recomputes it.
///
/// On top of the parameters it keeps the loaded tuning file (played when the temperament
/// choice is the tuning-file entry) and the retuning of MIDI tuning messages, which
/// override the temperament or file (a scale/octave tuning for every key, a single-note
/// change for its key) until the next temperament choice or tuning file. The fine tuning
/// moves them all. Everything here belongs to the audio thread and allocates nothing.
class Tuning {
public:
    Tuning() noexcept;

    /// Once per block, from the raw values of the pitch, temperament and tonic choices and
    /// of the fine tuning. Recomputes the table only when one of them changed; returns
    /// whether it did.
    bool refresh(float pitchRaw, float temperamentRaw, float tonicRaw, float fineRaw = 0.0f) noexcept;

    /// The change rule on resolved values: pitch in Hz (a NaN always counts as changed),
    /// temperament and tonic indices, fine tuning in cents. Returns whether the table was
    /// recomputed.
    bool refreshResolved(double pitchHz, int temperament, int tonic, double fineCents = 0.0) noexcept;

    /// Marks the table stale (after prepareToPlay): the next refresh recomputes it.
    void markStale() noexcept { lastPitchHz = -1.0; }

    /// A new tuning file (or none: a table that is not `loaded`). Forgets the retuning of
    /// MIDI tuning messages; the next refresh recomputes the table.
    void setTuningFile(const cbx::TuningFileTable& table) noexcept;
    const cbx::TuningFileTable& tuningFile() const noexcept { return file; }

    /// A system-exclusive message from the MIDI input or a song. A MIDI tuning message
    /// retunes at once (the table is recomputed); returns whether it was one.
    bool applyMidiTuning(const std::uint8_t* data, int size) noexcept;

    /// False for a key a tuning file's keyboard mapping leaves silent.
    bool keySounds(int key) const noexcept {
        return key >= 0 && key < 128 && !silent[static_cast<std::size_t>(key)];
    }

    /// Sounding frequency of a key in Hz; 440.0 for keys outside 0 .. 127.
    double keyFrequency(int key) const noexcept {
        return key >= 0 && key < 128 ? noteFrequency[static_cast<unsigned>(key)] : 440.0;
    }

    const std::array<double, 128>& table() const noexcept { return noteFrequency; }

private:
    void recompute() noexcept;

    std::array<double, 128> noteFrequency{};
    std::array<bool, 128> silent{};
    cbx::TuningFileTable file;
    cbx::MidiTuning midiTuning;
    double lastPitchHz = -1.0;
    int lastTemperament = -1;
    int lastTonic = -1;
    double lastFineCents = 0.0;
};
