#include "AmbientSpaces.h"

#include <cstddef>

namespace {

// Clamp that sends NaN to the lower bound, so a corrupt setting cannot poison the network.
float clampSetting(float v, float lo, float hi) noexcept {
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

}  // namespace

int clampedAmbientSpace(int space) noexcept {
    return space < 0 ? 0 : (space >= ambientSpaceCount ? ambientSpaceCount - 1 : space);
}

float ambientReverbTime(int space, float decay) noexcept {
    const AmbientSpace& row = ambientSpaces[static_cast<std::size_t>(clampedAmbientSpace(space))];
    return clampSetting(clampSetting(decay, 0.5f, 2.0f) * row.reverbTime, 0.1f, 20.0f);
}

float ambientDampingCoefficient(int space, float damping) noexcept {
    const AmbientSpace& row = ambientSpaces[static_cast<std::size_t>(clampedAmbientSpace(space))];
    return 0.85f * clampSetting(row.damping + 0.8f * (clampSetting(damping, 0.0f, 1.0f) - 0.5f), 0.0f, 1.0f);
}
