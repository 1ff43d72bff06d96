#pragma once
// The three settings of the ambient reverb as the processor publishes them: written once
// per block on the audio thread from the parameters, read by the reverb at the start of
// its next block. Single atomics, so the editor or a host may change them at any time.
//
// `space` is the space index (0 "Chamber", 1 "Hall", 2 "Cathedral"), `decay` the factor
// on the space's reverb time (0.5 .. 2.0) and `damping` how fast high frequencies die
// (0 .. 1). The reverb clamps whatever it reads into these ranges.

#include <atomic>

struct AmbientSettings {
    std::atomic<int> space{1};
    std::atomic<float> decay{1.0f};
    std::atomic<float> damping{0.5f};
};
