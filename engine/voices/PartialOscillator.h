#pragma once
// One partial of one polarisation of a sounding string: the settings from which the
// voice computes the partial's per-sample pole whenever the pitch ratio, the coupling
// switch or the damper changes. The running state (re, im) and the pole itself live in
// the voice's OscillatorBank, laid out for the per-sample loop.
//
// Units: phase steps in radians per sample, radii as per-sample multipliers.

namespace cbx {
struct PartialSpec;
}

struct PartialOscillator {
    double omega = 0.0;          // phase step at design pitch, uncoupled: 2 pi f / fs
    double omegaCoupled = 0.0;   // phase step at design pitch when the board pulls on it
    double radius = 0.0;         // per-sample decay, the board's loss included
    double radiusCoupled = 0.0;  // per-sample decay without it (the live board supplies it)
    double forceGain = 0.0;      // bridge force per unit displacement
    double driveGain = 0.0;      // state input per unit board displacement
    double directCos = 0.0;      // direct radiation weights of an uncoupled partial
    double directSin = 0.0;
    double buffRadius = 1.0;     // per-sample decay the buff stop's pads add while it is on
    bool coupled = false;  // works through the board instead of radiating directly
};
