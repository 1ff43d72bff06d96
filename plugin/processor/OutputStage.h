#pragma once
// The output stage: the toned dry signal plus the two reverbs at their gains, through the
// tanh limiter, so that every output sample lies in -1 .. 1.
//
// tanh passes NaN, and a sum of finite stages can still meet 0 x infinity or infinity
// minus infinity. Whatever reaches the stage, a mixed value that is not a number leaves as
// silence, and an infinite one as tanh's own limit, -1 or 1: the host's buffer never
// receives a NaN or an infinity, which many hosts would carry into every track and
// plug-in after this one. For every other value this is the plain limiter, sample for
// sample.

#include <cmath>

namespace outputStage {

/// The stage outputs `dry`, `ambient` and `conv` mixed with the reverbs' gains.
inline float mix(float dry, float ambient, float conv, float ambientGain, float convGain) noexcept
{
    return dry + ambientGain * ambient + convGain * conv;
}

/// The limiter: one output sample from a mixed value, silence for a value that is not a
/// number.
inline float limit(float mixed) noexcept
{
    return std::isnan(mixed) ? 0.0f : std::tanh(mixed);
}

}  // namespace outputStage
