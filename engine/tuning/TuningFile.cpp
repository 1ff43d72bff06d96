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
        // Scala bounds neither the mapping's degrees nor its formal octave: "There is no
        // restriction to the degree numbers in the mapping or to the scale degree to
        // consider as formal octave, they can be any number, also negative, also lie outside
        // the scale range. It means pitches are always calculated based on octave extension."
        // (Scala's help on keyboard mappings, help.htm#mappings). So a key's degree is its
        // entry plus one formal octave's worth of degrees for every whole pattern between
        // it and the middle key, and only that degree is looked up in the scale, which
        // takes degree d as degree d mod N raised by d div N periods (stepCents): on a
        // scale of 4 notes degree 9 is degree 1 two periods up. Degrees add, not pitches:
        // with a formal octave of 6 on a 4-note scale the key a pattern above degree 1
        // plays degree 7, which is not degree 1 raised by degree 6's interval unless the
        // scale is equal.
        // A formal octave of degree 0 would stack every pattern on one pitch: it means the
        // scale's own period, N degrees.
        const long long octaveDegrees = m.octaveDegree == 0 ? scale.size() : m.octaveDegree;
        const auto centsOf = [&](int key, double& cents) {
            long long degree = 0, patterns = 0;
            if (!m.degreeOf(key, degree, patterns)) return false;
            cents = scale.stepCents(degree + patterns * octaveDegrees);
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
