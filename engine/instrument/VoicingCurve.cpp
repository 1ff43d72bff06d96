#include "instrument/VoicingCurve.h"

#include <array>
#include <cmath>

namespace cbx {

namespace {

struct CurvePoint {
    double hz;
    double db;
};

constexpr std::array<CurvePoint, 7> curve{{
    {177, 3.5},
    {354, 6.9},
    {707, 0.3},
    {1414, -7.2},
    {2828, -0.3},
    {5657, 12.4},
    {11314, 14.0},
}};

}  // namespace

double voicingGainDb(double fHz) {
    if (fHz <= curve.front().hz) return curve.front().db;
    for (std::size_t j = 1; j < curve.size(); ++j) {
        if (curve[j].hz >= fHz) {
            const CurvePoint& lo = curve[j - 1];
            const CurvePoint& hi = curve[j];
            return lo.db + (hi.db - lo.db) * std::log2(fHz / lo.hz) / std::log2(hi.hz / lo.hz);
        }
    }
    return curve.back().db;
}

}  // namespace cbx
