#include "strings/StringAnalysis.h"

#include "instrument/DesignWarnings.h"
#include "instrument/Materials.h"
#include "instrument/VoicingCurve.h"
#include "strings/BridgeMobility.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace cbx {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double piCubed = 31.006276680299816;
constexpr double referencePlectrumModulus = 3.1e9;  // Pa: the neutral plectrum
constexpr double twiceAirViscosity = 3.62e-5;       // Pa s
constexpr double airDensity = 1.2;                  // kg/m^3
constexpr double twoPiAirViscosity = 0.00011372565405995051;
constexpr double maxDeflection = 0.004;  // m
constexpr int maxPartials = 160;         // per polarisation
constexpr double secondPlaneWeight = 0.316;
constexpr double secondPlaneDetune = 1.0006;  // the second plane lies 0.06 % higher
constexpr double pruneLevel = 3.2e-5;         // about -90 dB below the loudest partial

bool positiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

struct Wire {
    double area, linearDensity, tension, stress, breakRatio, inharmonicity;

    bool physical() const {
        return positiveFinite(area) && positiveFinite(linearDensity) && positiveFinite(tension) &&
               std::isfinite(stress) && std::isfinite(breakRatio) && std::isfinite(inharmonicity);
    }
};

Wire wireOf(const StringDesign& design, const StringMaterial& material) {
    const double length = design.lengthM;
    const double d = design.diameterM;
    const double f0 = design.designFrequency;
    Wire w{};
    w.area = pi * d * d / 4.0;
    w.linearDensity = w.area * material.density;
    // The tension that puts the fundamental at the design frequency.
    w.tension = 4.0 * length * length * f0 * f0 * w.linearDensity;
    w.stress = w.tension / w.area;
    w.breakRatio = w.stress / material.tensileStrength;
    w.inharmonicity = piCubed * material.youngsModulus * d * d * d * d / (64.0 * w.tension * length * length);
    return w;
}

struct Pluck {
    double hardnessFactor, contactDuration, contactWidth, brightnessHz, force, position, deflection;

    bool physical() const {
        return std::isfinite(hardnessFactor) && std::isfinite(contactDuration) && std::isfinite(brightnessHz) &&
               std::isfinite(force) && std::isfinite(deflection);
    }
};

Pluck pluckOf(const StringDesign& design, const Wire& wire, const PlectrumMaterial& plectrum, const AttackType& attack) {
    Pluck p{};
    p.hardnessFactor = std::pow(4.0, 2.0 * design.hardness - 1.0);  // 0.25 at 0, 1 at 0.5, 4 at 1
    const double modulus = p.hardnessFactor * plectrum.youngsModulus;
    p.contactDuration = 1.25e-4 * std::sqrt(referencePlectrumModulus / modulus) * attack.contactTime;
    p.contactWidth = 6e-4 * attack.contactWidth;
    p.brightnessHz = std::sqrt(p.hardnessFactor) * plectrum.cutoffHz;
    p.force = std::pow(modulus / referencePlectrumModulus, 0.25) * plectrum.force * 1.2 * attack.force * 1.24;
    p.position = std::clamp(design.pluckPosition, 0.02, 0.5);
    p.deflection = p.position * (1.0 - p.position) * design.lengthM * p.force / wire.tension;
    return p;
}

bool finitePartial(const PartialSpec& s) {
    return std::isfinite(s.frequencyHz) && std::isfinite(s.level) && std::isfinite(s.phase) &&
           std::isfinite(s.decayRate) && std::isfinite(s.t60) && std::isfinite(s.amplitude) &&
           std::isfinite(s.bridgeForceGain) && std::isfinite(s.driveGain) && std::isfinite(s.polarizationWeight) &&
           std::isfinite(s.coupledDecayRate) && std::isfinite(s.directCos) && std::isfinite(s.directSin);
}

}  // namespace

VoiceData analyseString(const StringDesign& design, const Soundboard& board, double sampleRate) {
    const StringMaterial& material = materialRow(stringMaterials(), design.stringMaterial);
    const PlectrumMaterial& plectrum = materialRow(plectrumMaterials(), design.plectrumMaterial);
    const AttackType& attack = materialRow(attackTypes(), design.attackType);
    const double length = design.lengthM;
    const double d = design.diameterM;
    const double f0 = design.designFrequency;

    VoiceData v;
    v.designFrequency = design.designFrequency;
    v.pitchFactor = design.pitchFactor;
    v.bridgeX = design.bridgeX;
    v.bridgeY = design.bridgeY;
    v.lowestBoardModeHz = board.lowestModeHz;

    // 1. The wire. A design that cannot be a string (no length, no gauge, no pitch, or
    //    values beyond any number) stays silent instead of filling the voice with NaNs.
    const Wire wire = wireOf(design, material);
    if (!positiveFinite(length) || !positiveFinite(d) || !positiveFinite(f0) || !wire.physical()) {
        v.warnings.emplace_back(designWarnings::stringNotPhysical);
        return v;
    }
    v.linearDensity = wire.linearDensity;
    v.tension = wire.tension;
    v.stress = wire.stress;
    v.breakRatio = wire.breakRatio;
    v.inharmonicity = wire.inharmonicity;
    if (wire.breakRatio > 0.85)
        v.warnings.emplace_back(designWarnings::tooTight);
    else if (wire.breakRatio < 0.25)
        v.warnings.emplace_back(designWarnings::tooSlack);

    if (!std::isfinite(design.bridgeX) || !std::isfinite(design.bridgeY)) {
        v.warnings.emplace_back(designWarnings::bridgeNotPhysical);
        return v;
    }

    // 2. The pluck.
    Pluck pluck = pluckOf(design, wire, plectrum, attack);
    if (!pluck.physical()) {
        v.warnings.emplace_back(designWarnings::pluckNotPhysical);
        return v;
    }
    v.contactDuration = pluck.contactDuration;
    v.pluckForce = pluck.force;
    if (pluck.deflection > maxDeflection) {
        v.warnings.emplace_back(designWarnings::deflectionCapped);
        pluck.deflection = maxDeflection;
    }
    v.pluckDeflection = pluck.deflection;

    // 3. The partials, first plane then second, each up to the highest playable frequency.
    const double fmax = std::min(20000.0, 0.49 * sampleRate);
    const BridgeMobility mobility(board, board.bridgeShapes(design.bridgeX, design.bridgeY));
    const double psi = attack.angleDeg * pi / 180.0;
    const double tension = wire.tension;
    const double mu = wire.linearDensity;
    const double inharm = wire.inharmonicity;
    const double beta = pluck.position;
    const double g = pluck.deflection;
    const double tau = pluck.contactDuration;
    const double width = pluck.contactWidth;
    const double brightness = pluck.brightnessHz;
    double conductanceSum = 0.0;
    int conductanceCount = 0;
    double fundamentalMobility = 0.0;
    v.partials.reserve(2 * maxPartials);

    for (int p = 0; p < 2; ++p) {
        const bool second = p == 1;
        const double pw = second ? secondPlaneWeight : 1.0;
        const double share = second ? std::sin(psi) : std::cos(psi);
        for (int k = 1; k <= maxPartials; ++k) {
            const double kd = k;
            double fk = kd * f0 * std::sqrt(1.0 + inharm * kd * kd);
            if (second) fk *= secondPlaneDetune;
            if (fk > fmax) break;
            const double omega = 2.0 * pi * fk;

            // The triangular pluck, softened by the contact time, the contact width and
            // the plectrum's brightness.
            const double x = kd * pi * width / (2.0 * length);
            const double widthFactor = std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
            const double contact = pi * fk * tau;
            const double shape = std::sin(kd * pi * beta) * 2.0 * g / (kd * kd * pi * pi * beta * (1.0 - beta)) /
                                 (1.0 + contact * contact) * widthFactor /
                                 std::sqrt(1.0 + (fk / brightness) * (fk / brightness));

            PartialSpec s;
            s.frequencyHz = fk;
            s.amplitude = std::pow(10.0, voicingGainDb(fk) / 20.0) * shape * share;

            const std::complex<double> y = mobility.at(omega);
            const double yAbs = std::abs(y);

            const double boardLoss = y.real() * pw * pw * tension / length;
            const double delta = std::sqrt(twiceAirViscosity / (airDensity * omega));
            const double airLoss = (d / (2.0 * delta) + 0.5) * twoPiAirViscosity / (2.0 * mu);
            const double bk2 = inharm * kd * kd;
            const double internalLoss = material.loss * 0.25 * omega * bk2 / (1.0 + bk2);
            const double c = std::clamp((fk - 2500.0) / 1500.0, 0.0, 1.0);
            const double rollOff = 0.5 - 0.5 * std::cos(pi * c) + 0.03 * (fk / 1000.0) * (fk / 1000.0);
            s.decayRate = std::max(0.02, boardLoss + airLoss + internalLoss + rollOff + 0.03);
            s.coupledDecayRate = std::max(0.02, internalLoss + airLoss + rollOff + 0.03);
            s.t60 = std::log(1000.0) / s.decayRate;

            s.bridgeForceGain = kd * pi * tension / length;
            s.driveGain = s.bridgeForceGain / (mu * 0.5 * length * omega);
            const double ac = board.radiationWeight(fk) * s.bridgeForceGain * yAbs * pw * 30.0;
            s.phase = std::atan2(y.imag(), y.real());
            s.directCos = ac * std::cos(s.phase);
            s.directSin = ac * std::sin(s.phase);
            s.level = std::abs(ac * s.amplitude);
            s.polarizationWeight = pw;
            s.secondPolarization = second;

            // A partial that came out beyond any number (an extreme board or design) is
            // left out whole: it is neither played nor counted.
            if (!finitePartial(s)) continue;
            conductanceSum += y.real();
            ++conductanceCount;
            if (k == 1 && !second) fundamentalMobility = yAbs;
            v.partials.push_back(s);
        }
    }

    // 4. Pruning and totals.
    double maxLevel = 0.0;
    for (const PartialSpec& s : v.partials) maxLevel = std::max(maxLevel, s.level);
    std::erase_if(v.partials, [&](const PartialSpec& s) { return s.level < pruneLevel * maxLevel; });
    for (const PartialSpec& s : v.partials) {
        v.totalLevel += s.level;
        v.longestT60 = std::max(v.longestT60, s.t60);
    }
    v.meanConductance = conductanceCount > 0 ? conductanceSum / conductanceCount : 0.0;

    // 5. Wolf check.
    if (std::string wolfText = designWarnings::wolf(fundamentalMobility, v.meanConductance); !wolfText.empty())
        v.warnings.push_back(std::move(wolfText));

    // 6. Noise.
    v.noiseGain = std::sqrt(pluck.force) * attack.noise * 0.004 * plectrum.noise;
    v.noiseDecay = 10.0;
    v.noiseAttack = 0.003;
    // The plectrum's corner first: a sample rate that is not a number leaves it standing.
    v.noiseCutoffHz = std::min(15500.0 * std::pow(pluck.hardnessFactor, 0.25), 0.45 * sampleRate);
    return v;
}

}  // namespace cbx
