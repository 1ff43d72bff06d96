#pragma once
// The three spaces of the ambient reverb, one row each, and the two per-block values
// that follow from a space and the musician's settings: the reverb time in seconds
// (above 250 Hz; below it the time is `lowFactor` times longer) and the damping
// coefficient of the one-pole low-pass that each network line applies to its high band
// (0 keeps the highs, larger values make them die sooner).

#include <array>

struct AmbientSpace {
    float reverbTime;   // seconds, at decay factor 1
    float lowFactor;    // factor on the reverb time below 250 Hz
    float delayScale;   // scale of the network's delay lengths
    float tapScale;     // scale of the early-reflection tap times
    float preDelayMs;   // pre-delay, milliseconds
    float earlyLevel;   // early-reflection level
    float lateLevel;    // late (network) level
    float damping;      // damping at a damping setting of 0.5
    float width;        // stereo width of the wet signal
};

inline constexpr int ambientSpaceCount = 3;

// Columns in the order of AmbientSpace's fields.
inline constexpr std::array<AmbientSpace, ambientSpaceCount> ambientSpaces{{
    /* Chamber   */ {0.7f, 0.85f, 0.55f, 0.5f, 4.0f, 1.0f, 0.8f, 0.45f, 0.7f},
    /* Hall      */ {1.8f, 1.0f, 1.0f, 1.0f, 18.0f, 0.8f, 1.0f, 0.5f, 0.9f},
    /* Cathedral */ {6.5f, 1.3f, 1.9f, 1.9f, 45.0f, 0.45f, 1.1f, 0.7f, 1.0f},
}};

/// A requested space index clamped to the table.
int clampedAmbientSpace(int space) noexcept;

/// Reverb time above 250 Hz, seconds: the space's time scaled by the decay factor
/// (clamped to 0.5 .. 2.0), the result held within 0.1 .. 20 s.
float ambientReverbTime(int space, float decay) noexcept;

/// Coefficient of the high-band damping low-pass: 0.85 times the space's damping moved
/// by 0.8 per unit of the setting (clamped to 0 .. 1) away from 0.5, held within 0 .. 1.
float ambientDampingCoefficient(int space, float damping) noexcept;
