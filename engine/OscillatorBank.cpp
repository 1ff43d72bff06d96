#include "OscillatorBank.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int arrays = 6;  // re, im, poleRe, poleIm, gainA, gainB

int roundUpToLanes(int n) noexcept {
    return (n + OscillatorBank::lanes - 1) / OscillatorBank::lanes * OscillatorBank::lanes;
}

}  // namespace

OscillatorBank::OscillatorBank()
    : storage(static_cast<std::size_t>(arrays * slots)), slotOfPartial(new std::int16_t[capacity]) {
    double* base = storage.data();
    re = base;
    im = base + slots;
    poleRe = base + 2 * slots;
    poleIm = base + 3 * slots;
    gainA = base + 4 * slots;
    gainB = base + 5 * slots;
    std::fill(slotOfPartial.get(), slotOfPartial.get() + capacity, std::int16_t{0});
}

void OscillatorBank::clear() noexcept {
    for (double* a : {re, im, poleRe, poleIm, gainA, gainB}) std::fill(a, a + paddedEnd, 0.0);
    partialCount = coupledEnd = coupledPadded = uncoupledEnd = paddedEnd = 0;
}

void OscillatorBank::arrange(const PartialOscillator* partials, int count, const double* reIn, const double* imIn,
                             const double* poleReIn, const double* poleImIn) noexcept {
    count = std::clamp(count, 0, capacity);
    int coupledCount = 0;
    for (int i = 0; i < count; ++i) coupledCount += partials[i].coupled ? 1 : 0;

    clear();
    partialCount = count;
    coupledEnd = coupledCount;
    coupledPadded = roundUpToLanes(coupledCount);
    uncoupledEnd = coupledPadded + (count - coupledCount);
    paddedEnd = roundUpToLanes(uncoupledEnd);

    int nextCoupled = 0;
    int nextUncoupled = coupledPadded;
    for (int i = 0; i < count; ++i) {
        const PartialOscillator& p = partials[i];
        const int slot = p.coupled ? nextCoupled++ : nextUncoupled++;
        re[slot] = reIn[i];
        im[slot] = imIn[i];
        poleRe[slot] = poleReIn ? poleReIn[i] : 0.0;
        poleIm[slot] = poleImIn ? poleImIn[i] : 0.0;
        gainA[slot] = p.coupled ? p.forceGain : p.directCos;
        gainB[slot] = p.coupled ? p.driveGain : p.directSin;
        slotOfPartial[i] = static_cast<std::int16_t>(slot);
    }
}

void OscillatorBank::gather(double* reOut, double* imOut, double* poleReOut, double* poleImOut) const noexcept {
    for (int i = 0; i < partialCount; ++i) {
        const int s = slotOfPartial[i];
        reOut[i] = re[s];
        imOut[i] = im[s];
        poleReOut[i] = poleRe[s];
        poleImOut[i] = poleIm[s];
    }
}

void OscillatorBank::flushTinyStates() noexcept {
    constexpr double tiny = 1e-30;
    for (int s = 0; s < paddedEnd; ++s)
        if (std::abs(re[s]) + std::abs(im[s]) < tiny) re[s] = im[s] = 0.0;
}

std::complex<double> OscillatorBank::stateOf(int partial) const noexcept {
    const int s = slotOfPartial[partial];
    return {re[s], im[s]};
}

std::complex<double> OscillatorBank::poleOf(int partial) const noexcept {
    const int s = slotOfPartial[partial];
    return {poleRe[s], poleIm[s]};
}
