#pragma once
// The running state of one voice's partial resonators, stored as a structure of arrays
// so that the per-sample recurrence z <- p z + e runs as straight vector code. Partials
// that work through the board (coupled) and partials that radiate directly are kept in
// two separate groups, each in the partials' own order and each padded with silent
// entries to a whole number of lanes, so the loops have neither branches nor tails.
//
// Group layout: coupled slots [0, coupledEnd), padding to uncoupledBegin, uncoupled slots
// [uncoupledBegin, uncoupledEnd), padding to paddedEnd. A padding slot has zero state,
// pole and gains, so it stays silent. For a coupled slot gainA/gainB are the force and
// drive gains; for an uncoupled slot the direct radiation weights (cos, sin).
//
// Memory is taken once, at construction: room for `capacity` partials, 64-byte aligned.

#include "AlignedBuffer.h"
#include "PartialOscillator.h"

#include <complex>
#include <cstdint>
#include <memory>

class OscillatorBank {
public:
    static constexpr int capacity = 1024;  // partials per voice
    static constexpr int lanes = 8;        // group padding (one cache line of doubles)
    static constexpr int slots = capacity + 2 * lanes;

    OscillatorBank();

    OscillatorBank(const OscillatorBank&) = delete;
    OscillatorBank& operator=(const OscillatorBank&) = delete;

    /// Lays out `count` partials (at most `capacity`) into the two groups, with states
    /// and poles given in partial order; null poles mean zero poles.
    void arrange(const PartialOscillator* partials, int count, const double* reIn, const double* imIn,
                 const double* poleReIn, const double* poleImIn) noexcept;

    /// Copies the states and poles back out in partial order.
    void gather(double* reOut, double* imOut, double* poleReOut, double* poleImOut) const noexcept;

    /// Empties the bank (every slot silent).
    void clear() noexcept;

    /// Sets tiny states to exactly zero, so a long-lived string never computes on
    /// subnormal numbers; a state below this size is far under any audible level.
    void flushTinyStates() noexcept;

    int count() const noexcept { return partialCount; }
    int slotOf(int partial) const noexcept { return slotOfPartial[partial]; }
    std::complex<double> stateOf(int partial) const noexcept;
    std::complex<double> poleOf(int partial) const noexcept;

    double* re = nullptr;
    double* im = nullptr;
    double* poleRe = nullptr;
    double* poleIm = nullptr;
    double* gainA = nullptr;
    double* gainB = nullptr;

    int coupledEnd = 0;
    int coupledPadded = 0;  // == uncoupledBegin
    int uncoupledEnd = 0;
    int paddedEnd = 0;

private:
    AlignedBuffer storage;
    std::unique_ptr<std::int16_t[]> slotOfPartial;
    int partialCount = 0;
};
