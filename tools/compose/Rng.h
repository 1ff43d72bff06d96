// Deterministic random numbers for the composer.
//
// The pieces must come out bit-identical on every machine and compiler, so the
// generator uses its own SplitMix64 stream and its own integer and real mappings
// instead of the standard distributions, whose results are implementation-defined.
#pragma once

#include <cstdint>
#include <vector>

namespace compose {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /** Uniform integer in 0 .. n-1 (n > 0). */
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

    /** Uniform real in [0, 1). */
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool chance(double p) { return unit() < p; }

    /** An index chosen with probability proportional to its (non-negative) weight. */
    int weighted(const std::vector<double>& weights)
    {
        double total = 0.0;
        for (double w : weights)
            total += w;
        double r = unit() * total;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            r -= weights[i];
            if (r < 0.0)
                return static_cast<int>(i);
        }
        return static_cast<int>(weights.size()) - 1;
    }

private:
    std::uint64_t state;
};

} // namespace compose
