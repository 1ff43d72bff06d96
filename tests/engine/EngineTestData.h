#pragma once
// Hand-made strings and boards for the engine tests, with magnitudes like those of the
// analysed instrument (a steel string of a few hundred hertz, a spruce board of 0.2 kg
// modal mass whose lowest mode is near 60 Hz), so coupling and ring-out behave as they
// do in play.

#include "strings/BoardBank.h"
#include "strings/Soundboard.h"
#include "voices/VoiceData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace testdata {

constexpr double pi = 3.14159265358979323846;

/// A plate whose mode (m, n) lies at 4.399 m^2 + 55.955 n^2 Hz, every mode below fmaxHz.
inline std::shared_ptr<cbx::Soundboard> makeSoundboard(double fmaxHz = 3000.0) {
    auto board = std::make_shared<cbx::Soundboard>();
    board->modalMass = 0.198;
    board->lossFactor = 0.0142;
    board->coincidenceHz = 4529.7;
    for (int m = 1; m < 60; ++m)
        for (int n = 1; n < 20; ++n) {
            const double f = 4.399 * m * m + 55.955 * n * n;
            if (f <= fmaxHz) board->modes.push_back({2.0 * pi * f, m, n});
        }
    std::sort(board->modes.begin(), board->modes.end(),
              [](const cbx::BoardMode& a, const cbx::BoardMode& b) { return a.omega < b.omega; });
    board->lowestModeHz = board->modes.front().omega / (2.0 * pi);
    return board;
}

/// The real-time bank of the plate's lowest `limit` modes, filled field by field.
inline std::shared_ptr<cbx::BoardBank> makeBank(std::shared_ptr<const cbx::Soundboard> plate, int limit = 64) {
    auto bank = std::make_shared<cbx::BoardBank>();
    const int k = std::min<int>({limit, static_cast<int>(plate->modes.size()), cbx::BoardBank::maxModes});
    for (int i = 0; i < k; ++i) {
        const double w = plate->modes[static_cast<std::size_t>(i)].omega;
        const double f = w / (2.0 * pi);
        bank->omega[static_cast<std::size_t>(i)] = w;
        bank->sigma[static_cast<std::size_t>(i)] = plate->lossFactor * 0.5 * w;
        bank->invMassOmega[static_cast<std::size_t>(i)] = 1.0 / (w * plate->modalMass);
        bank->radiation[static_cast<std::size_t>(i)] = 1.0 / std::sqrt(1.0 + std::pow(plate->coincidenceHz / std::max(1.0, f), 2));
    }
    bank->soundboard = std::move(plate);
    bank->modeCount = k;
    bank->topFrequencyHz = k > 0 ? bank->omega[static_cast<std::size_t>(k - 1)] / (2.0 * pi) : 0.0;
    return bank;
}

inline std::shared_ptr<cbx::BoardBank> makeBank(int limit = 64) { return makeBank(makeSoundboard(), limit); }

struct StringOptions {
    int partialsPerPolarisation = 40;
    double fmaxHz = 20000.0;
    bool secondPolarisation = true;
    double bridgeX = 0.55, bridgeY = 0.27;
    double noiseGain = 0.0018;
    double amplitude = 2e-3;  // of the fundamental
};

/// A stiff steel string at f0 Hz, its partials laid out like the analysis lays them out.
inline std::shared_ptr<cbx::VoiceData> makeString(double f0, const StringOptions& o = {}) {
    auto d = std::make_shared<cbx::VoiceData>();
    const double length = std::clamp(0.4735 * 415.0 / f0, 0.1, 1.9);
    const double mu = 4.8e-4;
    const double tension = 4.0 * length * length * f0 * f0 * mu;
    const double inharmonicity = 3.6e-5;
    const double beta = 0.24;
    for (int p = 0; p < (o.secondPolarisation ? 2 : 1); ++p) {
        const double weight = p == 0 ? 1.0 : 0.316;
        const double share = p == 0 ? std::cos(10.0 * pi / 180.0) : std::sin(10.0 * pi / 180.0);
        for (int k = 1; k <= o.partialsPerPolarisation; ++k) {
            double fk = k * f0 * std::sqrt(1.0 + inharmonicity * k * k);
            if (p == 1) fk *= 1.0006;
            if (fk > o.fmaxHz) break;
            const double w = 2.0 * pi * fk;
            cbx::PartialSpec s;
            s.frequencyHz = fk;
            s.amplitude = o.amplitude * share * std::sin(k * pi * beta) / (k * k * std::sin(pi * beta));
            s.decayRate = 0.6 + 0.25 * k + 4e-7 * fk * fk;
            s.coupledDecayRate = 0.8 * s.decayRate;
            s.t60 = std::log(1000.0) / s.decayRate;
            s.bridgeForceGain = k * pi * tension / length;
            s.driveGain = s.bridgeForceGain / (mu * 0.5 * length * w);
            s.polarizationWeight = weight;
            s.secondPolarization = p == 1;
            const double ac = s.bridgeForceGain * 2e-3 * weight * 30.0 / std::sqrt(1.0 + std::pow(4529.7 / fk, 2));
            s.phase = 0.3 - 0.002 * k;
            s.directCos = ac * std::cos(s.phase);
            s.directSin = ac * std::sin(s.phase);
            s.level = std::abs(ac * s.amplitude);
            d->partials.push_back(s);
            d->longestT60 = std::max(d->longestT60, s.t60);
        }
    }
    d->noiseGain = o.noiseGain;
    d->noiseCutoffHz = 15500.0;
    d->designFrequency = f0;
    d->bridgeX = o.bridgeX;
    d->bridgeY = o.bridgeY;
    d->tension = tension;
    d->linearDensity = mu;
    return d;
}

/// One partial only, at f Hz with the given t60, radiating directly (no noise).
inline std::shared_ptr<cbx::VoiceData> makeSinglePartial(double f, double t60, double amplitude = 1e-3) {
    auto d = std::make_shared<cbx::VoiceData>();
    cbx::PartialSpec s;
    s.frequencyHz = f;
    s.amplitude = amplitude;
    s.decayRate = std::log(1000.0) / t60;
    s.coupledDecayRate = s.decayRate;
    s.t60 = t60;
    s.polarizationWeight = 1.0;
    s.bridgeForceGain = 100.0;
    s.driveGain = 1.0;
    s.directCos = 1.0;
    s.directSin = 0.0;
    d->partials.push_back(s);
    d->longestT60 = t60;
    d->noiseGain = 0.0;
    d->designFrequency = f;
    d->bridgeX = 0.5;
    d->bridgeY = 0.3;
    return d;
}

/// MIDI key to equal-tempered frequency at A4 = a4 Hz.
inline double keyHz(int key, double a4 = 415.0) { return a4 * std::exp2((key - 69) / 12.0); }

}  // namespace testdata
