#pragma once
// The real-time form of the soundboard's lowest modes, which the voice engine runs
// sample by sample: fixed arrays, so the audio thread neither allocates nor follows
// pointers. Mode k of the bank is mode k of its soundboard.

#include "strings/Soundboard.h"

#include <array>
#include <memory>

namespace cbx {

class BoardBank {
public:
    static constexpr int maxModes = 96;

    BoardBank() = default;
    BoardBank(const Soundboard& soundboard, int limit);

    std::array<double, maxModes> omega{};         // rad/s
    std::array<double, maxModes> sigma{};         // amplitude decay rate, 1/s
    std::array<double, maxModes> invMassOmega{};  // 1 / (omega M)
    std::array<double, maxModes> radiation{};     // radiationWeight(omega / 2 pi)
    std::shared_ptr<const Soundboard> soundboard;
    int modeCount = 0;
    double topFrequencyHz = 0.0;  // highest bank mode, 0 when there is none
};

}  // namespace cbx
