#include "strings/BuffStop.h"

#include "voices/VoiceData.h"

#include <algorithm>
#include <cmath>

namespace buff {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double secondPolarisationRatio = 1.0006;  // the analysis puts the second plane this much higher
}  // namespace

int partialNumber(const cbx::VoiceData& string, const cbx::PartialSpec& partial) noexcept {
    if (!(string.designFrequency > 0.0)) return 0;
    const double r = partial.frequencyHz / string.designFrequency /
                     (partial.secondPolarization ? secondPolarisationRatio : 1.0);
    // f_k = k f0 sqrt(1 + B k^2): solve B k^4 + k^2 - r^2 = 0 for k^2.
    const double b = string.inharmonicity;
    const double k2 = b > 1e-15 ? (std::sqrt(1.0 + 4.0 * b * r * r) - 1.0) / (2.0 * b) : r * r;
    if (!(k2 > 0.0) || !std::isfinite(k2)) return 0;
    return std::max(1, static_cast<int>(std::lround(std::sqrt(k2))));
}

double lossRate(const cbx::VoiceData& string, const cbx::PartialSpec& partial) noexcept {
    const double f0 = string.designFrequency;
    if (!(string.tension > 0.0) || !(string.linearDensity > 0.0) || !(f0 > 0.0)) return 0.0;
    const double length = std::sqrt(string.tension / string.linearDensity) / (2.0 * f0);
    const int k = partialNumber(string, partial);
    if (k == 0 || !(length > 0.0)) return 0.0;
    const double contact = std::min(0.5, contactFromNutM / length);
    const double shape = std::sin(k * pi * contact);
    return impedanceShare * 2.0 * f0 * shape * shape;
}

}  // namespace buff
