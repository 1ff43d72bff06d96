#include "strings/BoardBank.h"

#include <algorithm>
#include <numbers>

namespace cbx {

BoardBank::BoardBank(const Soundboard& board, int limit) : soundboard(std::make_shared<const Soundboard>(board)) {
    const std::size_t available = std::min(soundboard->modes.size(), static_cast<std::size_t>(maxModes));
    modeCount = static_cast<int>(std::min(available, static_cast<std::size_t>(std::max(limit, 0))));
    const double mass = soundboard->modalMass;
    for (int k = 0; k < modeCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double w = soundboard->modes[i].omega;
        omega[i] = w;
        // The live bank rings with the viscous equivalent of the plate's hysteretic loss.
        sigma[i] = soundboard->lossFactor * 0.5 * w;
        invMassOmega[i] = 1.0 / (w * mass);
        radiation[i] = soundboard->radiationWeight(w / (2.0 * std::numbers::pi));
    }
    if (modeCount > 0) topFrequencyHz = omega[static_cast<std::size_t>(modeCount - 1)] / (2.0 * std::numbers::pi);
}

}  // namespace cbx
