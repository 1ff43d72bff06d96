#include "tuning/Tuning.h"

#include "tuning/Temperaments.h"

#include <algorithm>
#include <cmath>

namespace {

// Result in 0 .. 11 for negative arguments too.
int pitchClassOf(int value) noexcept {
    const int r = value % 12;
    return r < 0 ? r + 12 : r;
}

}  // namespace

double pitchStandardHz(int pitchIndex) noexcept {
    const int last = static_cast<int>(pitchStandardsHz.size()) - 1;
    return pitchStandardsHz[static_cast<std::size_t>(std::clamp(pitchIndex, 0, last))];
}

double fineTuneCents(float raw) noexcept {
    if (std::isnan(raw)) return 0.0;
    return std::clamp(static_cast<double>(raw), -fineTuneLimitCents, fineTuneLimitCents);
}

double temperamentFifthCents(int temperament) noexcept {
    const auto* t = temperaments::find(temperament);
    return t != nullptr && t->degreeCents == nullptr ? t->fifthCents : 700.0;  // 700: no deviation
}

double temperamentCents(int temperament, int pitchClass) noexcept {
    if (const auto* t = temperaments::find(temperament); t != nullptr && t->degreeCents != nullptr) {
        // A table: the degree's own place above the tonic, minus its equal-tempered place.
        double d = (*t->degreeCents)[static_cast<std::size_t>(pitchClassOf(pitchClass))] - 100.0 * pitchClassOf(pitchClass);
        if (d > 600.0) d -= 1200.0;
        if (d < -600.0) d += 1200.0;
        return d;
    }
    const int placeOnChain = pitchClassOf(7 * pitchClass);
    const int fifths = placeOnChain < 9 ? placeOnChain : placeOnChain - 12;  // -3 .. 8 around the tonic
    const double c = fifths * temperamentFifthCents(temperament);
    double d = c - 1200.0 * std::floor(c / 1200.0) - 100.0 * pitchClass;
    if (d > 600.0) d -= 1200.0;
    if (d < -600.0) d += 1200.0;
    return d;
}

void computeNoteFrequencies(double pitchHz, int temperament, int tonic, double fineCents,
                            std::array<double, 128>& noteFrequency) noexcept {
    const double deviationOfA = temperament == 0 ? 0.0 : temperamentCents(temperament, pitchClassOf(9 - tonic));
    for (int key = 0; key < 128; ++key) {
        const double h =
            temperament == 0 ? 0.0 : temperamentCents(temperament, pitchClassOf(key - tonic)) - deviationOfA;
        // At no fine tuning h + 0 is h: the table is exactly the one without it.
        noteFrequency[static_cast<std::size_t>(key)] = pitchHz * std::exp2((key - 69) / 12.0 + (h + fineCents) / 1200.0);
    }
}

int roundChoiceIndex(float raw) noexcept {
    if (std::isnan(raw)) return 0;
    const float clamped = std::clamp(raw, -1.0e6f, 1.0e6f);
    return static_cast<int>(std::round(clamped));  // halves away from zero
}

Tuning::Tuning() noexcept {
    for (int key = 0; key < 128; ++key)
        noteFrequency[static_cast<std::size_t>(key)] = 440.0 * std::exp2((key - 69) / 12.0);
}

bool Tuning::refresh(float pitchRaw, float temperamentRaw, float tonicRaw, float fineRaw) noexcept {
    return refreshResolved(pitchStandardHz(roundChoiceIndex(pitchRaw)), roundChoiceIndex(temperamentRaw),
                           roundChoiceIndex(tonicRaw), fineTuneCents(fineRaw));
}

bool Tuning::refreshResolved(double pitchHz, int temperament, int tonic, double fineCents) noexcept {
    // Written as "not equal" so that a NaN pitch always counts as a change.
    if (!(pitchHz == lastPitchHz) || temperament != lastTemperament || tonic != lastTonic ||
        fineCents != lastFineCents) {
        if (temperament != lastTemperament)
            midiTuning.clear();  // a new temperament choice starts afresh
        lastPitchHz = pitchHz;
        lastTemperament = temperament;
        lastTonic = tonic;
        lastFineCents = fineCents;
        recompute();
        return true;
    }
    return false;
}

void Tuning::setTuningFile(const cbx::TuningFileTable& table) noexcept {
    file = table;
    midiTuning.clear();
    markStale();
}

bool Tuning::applyMidiTuning(const std::uint8_t* data, int size) noexcept {
    if (!midiTuning.apply(data, size))
        return false;
    if (lastPitchHz > 0.0)  // before the first refresh there is nothing to recompute yet
        recompute();
    return true;
}

void Tuning::recompute() noexcept {
    const double pitchHz = lastPitchHz;
    const double fine = lastFineCents;
    silent.fill(false);
    if (lastTemperament == temperaments::tuningFileIndex && file.loaded) {
        // Degree 0 on the tuning centre in the octave of middle C; A4 at the pitch standard.
        const int centre = 60 + pitchClassOf(lastTonic);
        const double a4 = file.step(69 - centre);
        for (int key = 0; key < 128; ++key) {
            const auto k = static_cast<std::size_t>(key);
            // With a mapping its reference sets the pitch, and a key it leaves out is silent.
            const double hz = file.mapped ? file.keyHz[k] * std::exp2(fine / 1200.0)
                                          : pitchHz * std::exp2((file.step(key - centre) - a4 + fine) / 1200.0);
            // A key the file puts beyond hearing is silent too. A silent key keeps an
            // equal-tempered frequency for a string that may still be sounding.
            silent[k] = !(hz >= lowestFileHz && hz <= highestFileHz);
            noteFrequency[k] = silent[k] ? pitchHz * std::exp2((key - 69) / 12.0) : hz;
        }
    } else {
        computeNoteFrequencies(pitchHz, lastTemperament, lastTonic, fine, noteFrequency);
    }

    if (!midiTuning.isActive())
        return;
    for (int key = 0; key < 128; ++key) {
        const auto k = static_cast<std::size_t>(key);
        if (const double hz = midiTuning.noteHz(key); hz > 0.0) {
            noteFrequency[k] = hz * std::exp2(fine / 1200.0);
            silent[k] = false;
        } else if (midiTuning.hasOctaveTuning()) {
            noteFrequency[k] =
                pitchHz * std::exp2((key - 69) / 12.0 + (midiTuning.octaveCents(key % 12) + fine) / 1200.0);
            silent[k] = false;
        }
    }
}
