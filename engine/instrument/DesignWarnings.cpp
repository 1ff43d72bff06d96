#include "instrument/DesignWarnings.h"

#include "instrument/DecimalText.h"

#include <cmath>

namespace cbx::designWarnings {

std::string wolf(double fundamentalMobility, double meanConductance) {
    if (!(meanConductance > 0.0) || !(10.0 * meanConductance < fundamentalMobility)) return {};
    // Plain decimal, however large: no exponent in a sentence for the musician.
    const std::string number = fixedDecimals(std::round(fundamentalMobility / meanConductance), 0);
    return "The fundamental sits on a soundboard resonance (bridge mobility " + number +
           "x the average): expect a short, loud note and pitch pulling (wolf). Move the bridge point or change the "
           "board.";
}

}  // namespace cbx::designWarnings
