#pragma once
// The voicing of the instrument's tone: a fixed gain curve over frequency, shaped like
// the response of a voiced harpsichord (a lift around the tenor, a dip near 1.4 kHz and
// the bright, present top). Gains in dB, frequencies in Hz.

namespace cbx {

/// Gain in dB at fHz: 3.5 dB at and below 177 Hz, 14 dB above 11314 Hz, and linear in
/// log2 frequency between the curve's points.
double voicingGainDb(double fHz);

}  // namespace cbx
