#include "Tuning.h"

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
    return pitchStandardsHz[static_cast<std::size_t>(std::clamp(pitchIndex, 0, 3))];
}

double temperamentFifthCents(int temperament) noexcept {
    switch (temperament) {
        case 1: return 696.5784;  // quarter-comma meantone: four fifths make a pure major third
        case 2: return 701.955;   // Pythagorean: pure 3:2 fifths
        default: return 700.0;    // equal, and any unknown index: no deviation
    }
}

double temperamentCents(int temperament, int pitchClass) noexcept {
    const int placeOnChain = pitchClassOf(7 * pitchClass);
    const int fifths = placeOnChain < 9 ? placeOnChain : placeOnChain - 12;  // -3 .. 8 around the tonic
    const double c = fifths * temperamentFifthCents(temperament);
    double d = c - 1200.0 * std::floor(c / 1200.0) - 100.0 * pitchClass;
    if (d > 600.0) d -= 1200.0;
    if (d < -600.0) d += 1200.0;
    return d;
}

void computeNoteFrequencies(double pitchHz, int temperament, int tonic,
                            std::array<double, 128>& noteFrequency) noexcept {
    const double deviationOfA = temperament == 0 ? 0.0 : temperamentCents(temperament, pitchClassOf(9 - tonic));
    for (int key = 0; key < 128; ++key) {
        const double h =
            temperament == 0 ? 0.0 : temperamentCents(temperament, pitchClassOf(key - tonic)) - deviationOfA;
        noteFrequency[static_cast<std::size_t>(key)] = pitchHz * std::exp2((key - 69) / 12.0 + h / 1200.0);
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

bool Tuning::refresh(float pitchRaw, float temperamentRaw, float tonicRaw) noexcept {
    return refreshResolved(pitchStandardHz(roundChoiceIndex(pitchRaw)), roundChoiceIndex(temperamentRaw),
                           roundChoiceIndex(tonicRaw));
}

bool Tuning::refreshResolved(double pitchHz, int temperament, int tonic) noexcept {
    // Written as "not equal" so that a NaN pitch always counts as a change.
    if (!(pitchHz == lastPitchHz) || temperament != lastTemperament || tonic != lastTonic) {
        lastPitchHz = pitchHz;
        lastTemperament = temperament;
        lastTonic = tonic;
        computeNoteFrequencies(pitchHz, temperament, tonic, noteFrequency);
        return true;
    }
    return false;
}
