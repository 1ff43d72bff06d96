#include "tuning/TuningFile.h"

#include "tuning/TuningFileText.h"

#include <cmath>

namespace cbx {

bool makeTuningFileTable(const ScalaScale& scale, const KeyboardMapping* mapping, const std::string& mappingFileName,
                         TuningFileTable& table, std::string& error) {
    TuningFileTable made;
    made.loaded = true;
    for (int n = -128; n < 128; ++n) made.stepCents[static_cast<std::size_t>(n + 128)] = scale.stepCents(n);

    if (mapping != nullptr) {
        const KeyboardMapping& m = *mapping;
        const std::string degrees = "the scale has " + std::to_string(scale.size()) + " notes (degrees 0 to " +
                                    std::to_string(scale.size()) + ")";
        for (std::size_t e = 0; e < m.degrees.size(); ++e)
            if (m.degrees[e] > scale.size()) {
                error = tuningtext::at(mappingFileName, m.lines[e]) + "degree " + std::to_string(m.degrees[e]) +
                        " does not exist: " + degrees;
                return false;
            }
        if (m.mapSize > 0 && m.octaveDegree > scale.size()) {
            error = tuningtext::at(mappingFileName, m.octaveDegreeLine) + "the formal octave's degree " +
                    std::to_string(m.octaveDegree) + " does not exist: " + degrees;
            return false;
        }
        // A formal octave of degree 0 would stack every pattern on one pitch: it means the
        // scale's own period.
        const double octave = m.octaveDegree == 0 ? scale.period() : scale.stepCents(m.octaveDegree);
        const auto centsOf = [&](int key, double& cents) {
            long long degree = 0, patterns = 0;
            if (!m.degreeOf(key, degree, patterns)) return false;
            cents = scale.stepCents(degree) + static_cast<double>(patterns) * octave;
            return true;
        };
        double reference = 0.0;
        if (!centsOf(m.referenceKey, reference)) {
            error = tuningtext::at(mappingFileName, m.referenceKeyLine) + "the reference key " +
                    std::to_string(m.referenceKey) + " is silent in the mapping, so nothing can sound at its frequency";
            return false;
        }
        made.mapped = true;
        for (int key = 0; key < 128; ++key) {
            double cents = 0.0;
            const double hz = centsOf(key, cents) ? m.referenceHz * std::exp2((cents - reference) / 1200.0) : 0.0;
            made.keyHz[static_cast<std::size_t>(key)] = std::isfinite(hz) ? hz : 0.0;  // 0: silent
        }
    }
    table = made;
    return true;
}

}  // namespace cbx
