#pragma once
// The ambient reverb as it was first written: one sample at a time, line by line, tap by
// tap, straight from its rules. The reverb itself runs its network as vectors and its
// early reflections block by block; it must give the same sound as this within
// floating-point reassociation and the vector sine's rounding.

#include "AmbientSettings.h"
#include "AmbientSpaces.h"
#include "ReverbDelayLine.h"

#include <array>
#include <cmath>
#include <numbers>

namespace reference {

class AmbientReverb {
public:
    static constexpr int networkLines = 8;
    static constexpr int earlyTaps = 12;

    /// The settings must outlive the reverb.
    explicit AmbientReverb(const AmbientSettings& s) noexcept : settings(s) {}

    /// Sizes the lines for the rate, derives the rate-dependent values and clears all
    /// sound. A rate that is not positive is ignored.
    void prepare(double sampleRate);

    /// Clears all sound (lines and filters); the next block starts at full level with
    /// every glide at its target.
    void reset() noexcept;

    /// Replaces both channels with the wet signal, in place. Does nothing before
    /// `prepare` or for n <= 0. If both pointers name the same channel (or right is
    /// null) only that channel is written, with the left result.
    void process(float* left, float* right, int numSamples) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int currentSpace() const noexcept { return space; }
    /// Present level of the space fade, 0 .. 1.
    float fadeLevel() const noexcept { return fade; }
    /// Buffer length of network line j, in samples.
    int networkLineLength(int line) const noexcept;
    /// Delay of diffuser 0 or 1, in samples.
    int diffuserDelay(int index) const noexcept;

private:
    struct Glide {
        static constexpr float coefficient = 0.0004f;  // per sample, whatever the rate
        float current = 0.0f;
        float target = 0.0f;
        void step() noexcept { current += (target - current) * coefficient; }
        void snap() noexcept { current = target; }
    };

    void clearSound() noexcept;
    void setUpBlock() noexcept;

    const AmbientSettings& settings;
    double sampleRate = 48000.0;
    bool prepared = false;
    int space = 1;

    std::array<ReverbDelayLine, networkLines> network;
    std::array<ReverbDelayLine, 2> preDelay;
    std::array<ReverbDelayLine, 2> diffuser;
    std::array<int, 2> diffuserDelays{};

    std::array<float, networkLines> scaledLength{};
    std::array<float, networkLines> lfoPhase{};
    std::array<float, networkLines> lfoIncrement{};
    std::array<Glide, networkLines> length{};
    std::array<Glide, earlyTaps> tapLeft{};
    std::array<Glide, earlyTaps> tapRight{};
    Glide preDelayTime;

    // Per-block values.
    std::array<float, networkLines> highGain{};
    std::array<float, networkLines> lowGain{};
    float dampingCoefficient = 0.0f;
    float modulationDepth = 0.0f;
    float earlyLevel = 0.0f;
    float lateLevel = 0.0f;
    float width = 0.0f;

    std::array<float, networkLines> lowState{};
    std::array<float, networkLines> dampState{};
    std::array<float, 2> highPassState{};

    float fade = 1.0f;
    float fadeTarget = 1.0f;
    float c120 = 0.0f;
    float c250 = 0.0f;
    float cFade = 0.0f;

    bool freshStart = true;
    bool snapGlides = true;
};

namespace detail {

constexpr double referenceRate = 48000.0;
constexpr float twoPi = 6.2831853f;
constexpr float hadamardScale = 0.35355338f;  // 1/sqrt(8): keeps the mix orthonormal
constexpr float outputScale = 1.6f;

// Mutually prime lengths, so the lines' echoes never line up.
constexpr std::array<int, AmbientReverb::networkLines> networkBaseLength{
    1087, 1283, 1499, 1733, 1993, 2251, 2557, 2879};

// Tap times in milliseconds; the right channel's fall between the left's.
constexpr std::array<double, AmbientReverb::earlyTaps> tapTimeLeftMs{
    4.3, 7.1, 10.9, 14.3, 19.7, 24.1, 30.7, 37.3, 45.1, 53.9, 62.3, 71.3};
constexpr std::array<double, AmbientReverb::earlyTaps> tapTimeRightMs{
    5.7, 8.9, 12.7, 17.3, 22.1, 27.9, 34.3, 41.9, 49.7, 57.1, 66.7, 74.9};
constexpr std::array<float, AmbientReverb::earlyTaps> tapGain{
    0.6f, -0.52f, 0.46f, 0.4f, -0.35f, 0.31f, 0.27f, -0.24f, 0.21f, -0.18f, 0.16f, 0.14f};

constexpr std::array<float, AmbientReverb::networkLines> injectionSign{1, 1, -1, -1, 1, -1, -1, 1};
// Two orthogonal sign patterns pick decorrelated left and right late signals.
constexpr std::array<float, AmbientReverb::networkLines> leftSign{1, -1, 1, -1, 1, -1, 1, -1};
constexpr std::array<float, AmbientReverb::networkLines> rightSign{1, 1, -1, -1, 1, 1, -1, -1};

constexpr float diffuserGain = 0.6f;
constexpr int diffuserBase[2] = {149, 113};

}  // namespace detail

using namespace detail;


inline int AmbientReverb::networkLineLength(int line) const noexcept {
    return line >= 0 && line < networkLines ? network[static_cast<size_t>(line)].length() : 0;
}

inline int AmbientReverb::diffuserDelay(int index) const noexcept {
    return index == 0 || index == 1 ? diffuserDelays[static_cast<size_t>(index)] : 0;
}

inline void AmbientReverb::prepare(double fs) {
    if (!(fs > 0.0)) return;
    sampleRate = fs;
    const double s = fs / referenceRate;
    const float depthHeadroom = static_cast<float>(0.0002 * fs);

    for (int j = 0; j < networkLines; ++j) {
        const auto jj = static_cast<size_t>(j);
        scaledLength[jj] = static_cast<float>(networkBaseLength[jj] * s);
        // Room for the longest space (1.9x), the modulation and the interpolation.
        network[jj].prepare(static_cast<int>(depthHeadroom + 2.2f * scaledLength[jj] + 16.0f) + 4);
        lfoPhase[jj] = static_cast<float>(j) * 0.125f;
        lfoIncrement[jj] = static_cast<float>((0.07 + 0.023 * j) / fs);
    }
    for (ReverbDelayLine& line : preDelay) line.prepare(4 + static_cast<int>(0.5 * fs));
    for (int k = 0; k < 2; ++k) {
        diffuserDelays[static_cast<size_t>(k)] = static_cast<int>(diffuserBase[k] * s);
        diffuser[static_cast<size_t>(k)].prepare(diffuserDelays[static_cast<size_t>(k)] + 6);
    }

    c120 = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 120.0 / fs));
    c250 = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 250.0 / fs));
    cFade = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * fs)));

    prepared = true;
    reset();
}

inline void AmbientReverb::reset() noexcept {
    clearSound();
    freshStart = true;
    snapGlides = true;
}

inline void AmbientReverb::clearSound() noexcept {
    for (ReverbDelayLine& line : network) line.clear();
    for (ReverbDelayLine& line : preDelay) line.clear();
    for (ReverbDelayLine& line : diffuser) line.clear();
    lowState.fill(0.0f);
    dampState.fill(0.0f);
    highPassState.fill(0.0f);
}

inline void AmbientReverb::setUpBlock() noexcept {
    if (freshStart) {
        fade = fadeTarget = 1.0f;
        freshStart = false;
    }

    const int requested = clampedAmbientSpace(settings.space.load(std::memory_order_relaxed));
    if (requested != space) {
        // Fade out first; the new space takes over only once the old one is inaudible,
        // so its tail is cut without a click.
        fadeTarget = 0.0f;
        if (fade < 0.01f) {
            space = requested;
            clearSound();
            snapGlides = true;
            fadeTarget = 1.0f;
        }
    } else {
        fadeTarget = 1.0f;
    }

    const AmbientSpace& row = ambientSpaces[static_cast<size_t>(space)];
    const float reverbTime = ambientReverbTime(space, settings.decay.load(std::memory_order_relaxed));
    dampingCoefficient = ambientDampingCoefficient(space, settings.damping.load(std::memory_order_relaxed));

    // Each pass through line j loses 60 dB x (its length / the reverb time).
    const double fsT = sampleRate * reverbTime;
    for (size_t j = 0; j < networkLines; ++j) {
        length[j].target = row.delayScale * scaledLength[j];
        highGain[j] = static_cast<float>(std::pow(10.0, -3.0 * length[j].target / fsT));
        lowGain[j] = static_cast<float>(std::pow(10.0, -3.0 * length[j].target / (fsT * row.lowFactor)));
    }
    for (size_t k = 0; k < earlyTaps; ++k) {
        tapLeft[k].target = static_cast<float>(tapTimeLeftMs[k] * 0.001 * sampleRate) * row.tapScale;
        tapRight[k].target = static_cast<float>(tapTimeRightMs[k] * 0.001 * sampleRate) * row.tapScale;
    }
    preDelayTime.target = static_cast<float>(row.preDelayMs * 0.001 * sampleRate);

    if (snapGlides) {
        for (Glide& g : length) g.snap();
        for (Glide& g : tapLeft) g.snap();
        for (Glide& g : tapRight) g.snap();
        preDelayTime.snap();
        snapGlides = false;
    }

    modulationDepth = static_cast<float>(0.0002 * sampleRate);
    earlyLevel = row.earlyLevel;
    lateLevel = row.lateLevel;
    width = row.width;
}

inline void AmbientReverb::process(float* left, float* right, int numSamples) noexcept {
    if (!prepared || numSamples <= 0 || left == nullptr) return;
    const bool mono = right == nullptr || right == left;

    setUpBlock();

    const float a = dampingCoefficient;
    std::array<float, networkLines> v{};
    std::array<float, networkLines> o{};

    for (int i = 0; i < numSamples; ++i) {
        const float xL = left[i];
        const float xR = mono ? xL : right[i];

        preDelay[0].write(xL);
        preDelay[1].write(xR);

        preDelayTime.step();
        const float p = preDelayTime.current;
        float eL = 0.0f, eR = 0.0f;
        for (size_t k = 0; k < earlyTaps; ++k) {
            tapLeft[k].step();
            tapRight[k].step();
            eL += tapGain[k] * preDelay[0].read(p + tapLeft[k].current);
            eR += tapGain[k] * preDelay[1].read(p + tapRight[k].current);
        }

        // Two Schroeder all-passes smear the input before it enters the network.
        float y = 0.5f * (preDelay[0].read(p) + preDelay[1].read(p));
        for (size_t k = 0; k < 2; ++k) {
            const float delayed = diffuser[k].at(diffuserDelays[k]);
            const float u = y + diffuserGain * delayed;
            diffuser[k].write(u);
            y = delayed - diffuserGain * u;
        }

        for (size_t j = 0; j < networkLines; ++j) {
            lfoPhase[j] += lfoIncrement[j];
            if (lfoPhase[j] >= 1.0f) lfoPhase[j] -= 1.0f;
            length[j].step();
            v[j] = network[j].read(length[j].current + modulationDepth * std::sin(twoPi * lfoPhase[j]));

            // Damping first, then the 250 Hz split: the line's gain then never exceeds
            // its low-band gain at any frequency, so the network cannot ring up.
            dampState[j] = (1.0f - a) * v[j] + a * dampState[j];
            lowState[j] += (dampState[j] - lowState[j]) * c250;
            const float high = dampState[j] - lowState[j];
            o[j] = highGain[j] * high + lowGain[j] * lowState[j];
        }

        for (size_t h = 1; h < networkLines; h *= 2) {
            for (size_t k = 0; k < networkLines; ++k) {
                if ((k & h) != 0) continue;
                const float sum = o[k] + o[k + h];
                const float difference = o[k] - o[k + h];
                o[k] = sum;
                o[k + h] = difference;
            }
        }

        float lateL = 0.0f, lateR = 0.0f;
        for (size_t j = 0; j < networkLines; ++j) {
            network[j].write(o[j] * hadamardScale + injectionSign[j] * 0.25f * y);
            lateL += leftSign[j] * v[j];
            lateR += rightSign[j] * v[j];
        }

        const float wetL = 0.35f * (lateLevel * lateL + earlyLevel * eL);
        const float wetR = 0.35f * (lateLevel * lateR + earlyLevel * eR);
        const float mid = 0.5f * (wetL + wetR);
        const float side = 0.5f * (wetL - wetR) * width;
        const float outL = mid + side;
        const float outR = mid - side;

        highPassState[0] += (outL - highPassState[0]) * c120;
        highPassState[1] += (outR - highPassState[1]) * c120;

        fade += (fadeTarget - fade) * cFade;
        left[i] = outputScale * fade * (outL - highPassState[0]);
        if (!mono) right[i] = outputScale * fade * (outR - highPassState[1]);
    }
}

}  // namespace reference
