#include "RoomResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// 32-bit xorshift: cheap, and the same sequence on every platform.
class Xorshift32 {
public:
    explicit Xorshift32(std::uint32_t seed) noexcept : v(seed) {}

    /// A uniform value in [-1, 1) from the low 24 bits of the next state.
    float draw() noexcept {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        return static_cast<float>(v & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
    }

private:
    std::uint32_t v;
};

constexpr float ln1000 = 6.9078f;   // 60 dB as a natural-log amplitude ratio
constexpr float onsetTime = 0.006f;  // rise of the diffuse tail, seconds

void fillChannel(std::vector<float>& out, const RoomDefinition& room, int gap, float fsf, std::uint32_t seed) {
    const int n = static_cast<int>(out.size());
    const float a300 = 1.0f - std::exp(-1884.9557f / fsf);
    const float a3000 = 1.0f - std::exp(-18849.557f / fsf);
    Xorshift32 random(seed);

    // Diffuse tail: white noise split into three bands by one-pole low-passes at 300 Hz
    // and 3 kHz (the mid band through two), each band with its own exponential decay.
    // Once the onset's exponential falls to 2^-26, 1 minus it rounds to exactly 1 in single
    // precision, and so does it for every later sample: from there on the onset is left
    // out, which saves a quarter of the exponentials and changes no sample.
    float lo = 0.0f, s1 = 0.0f, s2 = 0.0f;
    bool rising = true;
    for (int j = gap; j < n; ++j) {
        const float t = static_cast<float>(j - gap) / fsf;
        const float e = random.draw();
        lo += (e - lo) * a300;
        s1 += (e - s1) * a3000;
        s2 += (s1 - s2) * a3000;
        const float low = lo;
        const float mid = s2 - lo;
        const float high = e - s2;
        const float w = -ln1000 * t;
        const float bands = std::exp(w / room.midTime) * mid + std::exp(w / room.lowTime) * 1.6f * low +
                            std::exp(w / room.highTime) * 0.7f * high;
        if (rising) {
            const float onset = std::exp(-t / onsetTime);
            rising = onset > 0x1.0p-26f;
            out[static_cast<size_t>(j)] = bands * (1.0f - onset);
        } else {
            out[static_cast<size_t>(j)] = bands;
        }
    }

    // Early reflections: reflection k lands at a random point of the k-th of n equal
    // slices of the spread, alternating in sign, between half and all of the level.
    const int count = room.reflections;
    for (int k = 0; k < count; ++k) {
        const float e = random.draw();
        const float tau = ((e + 1.0f) * 0.5f + static_cast<float>(k)) / static_cast<float>(count) * room.spreadMs * 0.001f;
        const int i = gap + static_cast<int>(fsf * tau);
        if (i >= n) continue;
        const float e2 = random.draw();
        const float magnitude = ((e2 + 1.0f) * 0.5f * 0.5f + 0.5f) * room.reflectionLevel;
        const float sign = k % 2 == 0 ? 1.0f : -1.0f;
        out[static_cast<size_t>(i)] += std::exp(-tau / (room.midTime * 0.4f * 0.1f + 0.03f)) * 2.0f * sign * magnitude;
    }
}

}  // namespace

RoomResponse makeRoomResponse(int roomIndex, double sampleRate) {
    RoomResponse response;
    if (!(sampleRate > 0.0)) return response;

    const int r = std::clamp(roomIndex, 0, generatedRoomCount - 1);
    const RoomDefinition& room = generatedRooms[static_cast<size_t>(r)];
    const float fsf = static_cast<float>(sampleRate);
    const float longest = std::max({room.lowTime, room.midTime, room.highTime});
    const int length = static_cast<int>(std::min(1.05f * longest, 8.0f) * fsf);
    const int gap = static_cast<int>(room.gapMs * 0.001 * sampleRate);

    response.sampleRate = sampleRate;
    const std::uint32_t seed = static_cast<std::uint32_t>(r) * 7919u + 0x9E3779B9u;
    for (size_t c = 0; c < 2; ++c) {
        response.channels[c].assign(static_cast<size_t>(length), 0.0f);
        fillChannel(response.channels[c], room, gap, fsf, seed + static_cast<std::uint32_t>(c) * 104729u);
    }
    return response;
}
