#include "voices/OscillatorBank.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int arrays = 6;  // re, im, poleRe, poleIm, gainA, gainB
constexpr int slots = OscillatorBank::capacity + 2 * OscillatorBank::lanes;  // both groups, padded

int roundUpToLanes(int n) noexcept {
    return (n + OscillatorBank::lanes - 1) / OscillatorBank::lanes * OscillatorBank::lanes;
}

void layOut(OscillatorGroup& g, double* base, int count) noexcept {
    g.count = count;
    g.padded = roundUpToLanes(count);
    double* const fields[arrays] = {base,
                                    base + g.padded,
                                    base + 2 * g.padded,
                                    base + 3 * g.padded,
                                    base + 4 * g.padded,
                                    base + 5 * g.padded};
    g.re = fields[0];
    g.im = fields[1];
    g.poleRe = fields[2];
    g.poleIm = fields[3];
    g.gainA = fields[4];
    g.gainB = fields[5];
}

}  // namespace

OscillatorBank::OscillatorBank()
    : storage(static_cast<std::size_t>(arrays * slots)), placeOfPartial(new std::int16_t[capacity]) {
    std::fill(placeOfPartial.get(), placeOfPartial.get() + capacity, std::int16_t{0});
    layOut(coupled, storage.data(), 0);
    layOut(direct, storage.data(), 0);
}

void OscillatorBank::arrange(const PartialOscillator* partials, int count, const double* reIn, const double* imIn,
                             const double* poleReIn, const double* poleImIn) noexcept {
    count = std::clamp(count, 0, capacity);
    int coupledCount = 0;
    for (int i = 0; i < count; ++i) coupledCount += partials[i].coupled ? 1 : 0;

    // Clear what the previous layout used, then lay the groups out afresh.
    std::fill(storage.data(), storage.data() + arrays * (coupled.padded + direct.padded), 0.0);
    layOut(coupled, storage.data(), coupledCount);
    layOut(direct, storage.data() + arrays * coupled.padded, count - coupledCount);
    partialCount = count;

    int nextCoupled = 0;
    int nextDirect = 0;
    for (int i = 0; i < count; ++i) {
        const PartialOscillator& p = partials[i];
        OscillatorGroup& g = p.coupled ? coupled : direct;
        const int slot = p.coupled ? nextCoupled++ : nextDirect++;
        g.re[slot] = reIn[i];
        g.im[slot] = imIn[i];
        g.poleRe[slot] = poleReIn ? poleReIn[i] : 0.0;
        g.poleIm[slot] = poleImIn ? poleImIn[i] : 0.0;
        g.gainA[slot] = p.coupled ? p.forceGain : p.directCos;
        g.gainB[slot] = p.coupled ? p.driveGain : p.directSin;
        placeOfPartial[i] = static_cast<std::int16_t>(p.coupled ? slot : -1 - slot);
    }
}

const OscillatorGroup& OscillatorBank::groupOf(int partial, int& index) const noexcept {
    const int place = placeOfPartial[partial];
    index = place >= 0 ? place : -1 - place;
    return place >= 0 ? coupled : direct;
}

void OscillatorBank::gather(double* reOut, double* imOut, double* poleReOut, double* poleImOut) const noexcept {
    for (int i = 0; i < partialCount; ++i) {
        int s = 0;
        const OscillatorGroup& g = groupOf(i, s);
        reOut[i] = g.re[s];
        imOut[i] = g.im[s];
        poleReOut[i] = g.poleRe[s];
        poleImOut[i] = g.poleIm[s];
    }
}

void OscillatorBank::flushTinyStates() noexcept {
    constexpr double tiny = 1e-30;
    for (OscillatorGroup* g : {&coupled, &direct})
        for (int s = 0; s < g->count; ++s)
            if (std::abs(g->re[s]) + std::abs(g->im[s]) < tiny) g->re[s] = g->im[s] = 0.0;
}

void OscillatorBank::setPole(int partial, double re, double im) noexcept {
    int s = 0;
    const OscillatorGroup& g = groupOf(partial, s);
    g.poleRe[s] = re;
    g.poleIm[s] = im;
}

void OscillatorBank::addToState(int partial, double re, double im) noexcept {
    int s = 0;
    const OscillatorGroup& g = groupOf(partial, s);
    g.re[s] += re;
    g.im[s] += im;
}

std::complex<double> OscillatorBank::stateOf(int partial) const noexcept {
    int s = 0;
    const OscillatorGroup& g = groupOf(partial, s);
    return {g.re[s], g.im[s]};
}

std::complex<double> OscillatorBank::poleOf(int partial) const noexcept {
    int s = 0;
    const OscillatorGroup& g = groupOf(partial, s);
    return {g.poleRe[s], g.poleIm[s]};
}
