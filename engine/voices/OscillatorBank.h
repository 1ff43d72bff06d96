#pragma once
// The running state of one voice's partial resonators, stored as a structure of arrays
// so that the per-sample recurrence z <- p z + e runs as straight vector code. Partials
// that work through the board (coupled) and partials that radiate directly are kept in
// two separate groups, each in the partials' own order and each padded with silent
// entries to a whole number of lanes, so the loops have neither branches nor tails.
//
// Both groups lie in one contiguous block, each group's six arrays one after another:
// a voice's hot data is a few kilobytes in a row, which the per-sample loop over all
// voices walks without scattering over pages. A padding entry has zero state, pole and
// gains, so it stays silent. In the coupled group gainA/gainB are the bridge force and
// drive gains; in the direct group the direct radiation weights (cos, sin).
//
// Memory is taken once, at construction: room for `capacity` partials, 64-byte aligned.

#include "voices/AlignedBuffer.h"
#include "voices/PartialOscillator.h"

#include <complex>
#include <cstdint>
#include <memory>

/// One group's arrays; `padded` entries each, the first `count` of them real partials.
struct OscillatorGroup {
    double* re = nullptr;
    double* im = nullptr;
    double* poleRe = nullptr;
    double* poleIm = nullptr;
    double* gainA = nullptr;
    double* gainB = nullptr;
    int count = 0;
    int padded = 0;
};

class OscillatorBank {
public:
    static constexpr int capacity = 1024;  // partials per voice
    static constexpr int lanes = 8;        // group padding (one cache line of doubles)

    OscillatorBank();

    OscillatorBank(const OscillatorBank&) = delete;
    OscillatorBank& operator=(const OscillatorBank&) = delete;

    /// Lays out `count` partials (at most `capacity`) into the two groups, with states
    /// and poles given in partial order; null poles mean zero poles.
    void arrange(const PartialOscillator* partials, int count, const double* reIn, const double* imIn,
                 const double* poleReIn, const double* poleImIn) noexcept;

    /// Copies the states and poles back out in partial order.
    void gather(double* reOut, double* imOut, double* poleReOut, double* poleImOut) const noexcept;

    /// Sets the tiny states to exactly zero, so a long-lived string never computes on
    /// subnormal numbers; a state below this size is far under any audible level.
    void flushTinyStates() noexcept;

    void setPole(int partial, double re, double im) noexcept;
    /// Adds to partial i's state (a nudge from outside, such as the plectrum brushing past).
    void addToState(int partial, double re, double im) noexcept;
    std::complex<double> stateOf(int partial) const noexcept;
    std::complex<double> poleOf(int partial) const noexcept;
    int count() const noexcept { return partialCount; }

    OscillatorGroup coupled;  // work through the board
    OscillatorGroup direct;   // radiate directly

private:
    // Where partial i lives: index into the coupled group, or -1 - index into the direct one.
    const OscillatorGroup& groupOf(int partial, int& index) const noexcept;

    AlignedBuffer storage;
    std::unique_ptr<std::int16_t[]> placeOfPartial;
    int partialCount = 0;
};
