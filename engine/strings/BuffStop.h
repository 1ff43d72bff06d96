#pragma once
// The buff (lute) stop: a batten of leather pads that touches every string a short way
// from the nut. A pad is a small dashpot on the string. Mode k of a string of length L
// and linear density mu, with modal mass mu L / 2 and shape sin(k pi x / L), loses to a
// dashpot of resistance R at x0 the amplitude decay rate
//     sigma_k = R sin^2(k pi x0 / L) / (mu L),
// so partials that move at the pad lose the most and the fundamental, whose shape is
// nearly still so close to the nut, little. The pad's resistance is taken as a fixed
// share of the string's wave impedance Z = sqrt(T mu) (a light touch of soft leather
// on wires of any gauge); with R = share x Z the rate becomes
//     sigma_k = share x 2 f0 x sin^2(k pi x0 / L),
// since sqrt(T / mu) = 2 L f0. The engine applies it through the pole update, like the
// damper, so switching the stop is click-free.
//
// Units: metres, Hz, decay rates in 1/s.

namespace cbx {
struct PartialSpec;
struct VoiceData;
}  // namespace cbx

namespace buff {

inline constexpr double contactFromNutM = 0.015;  // where the pads touch the strings
inline constexpr double impedanceShare = 0.06;    // the pad's resistance over the string's wave impedance

/// The partial number k (1, 2, ...) of a partial of the string, from its frequency, the
/// string's inharmonicity and its polarisation; 0 when the string gives no answer.
int partialNumber(const cbx::VoiceData& string, const cbx::PartialSpec& partial) noexcept;

/// The amplitude decay rate in 1/s that the pads add to a partial of the string (0 for a
/// string whose length cannot be told from its tension, density and frequency).
double lossRate(const cbx::VoiceData& string, const cbx::PartialSpec& partial) noexcept;

}  // namespace buff
