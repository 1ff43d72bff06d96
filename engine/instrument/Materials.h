#pragma once
// Materials of the instrument: soundboard and case woods, string wires, plectrum
// materials and attack types. An instrument file names them in words; the reader and
// the string layout turn the names into row indices, and the soundboard model and the
// string analysis read the constants by index. Row order is fixed: stored indices and
// the defaults of the instrument record depend on it.
//
// Units: densities in kg/m^3, moduli and strengths in Pa, frequencies in Hz, angles in
// degrees; loss factors and weights are dimensionless.

#include <algorithm>
#include <array>
#include <string_view>

namespace cbx {

struct Wood {
    const char* name;
    double density;
    double youngsModulus;  // along the grain
    double crossModulus;   // across the grain
    double poisson;
    double loss;
};

struct StringMaterial {
    const char* name;
    double density;
    double youngsModulus;
    double tensileStrength;  // breaking stress
    double loss;
};

struct PlectrumMaterial {
    const char* name;
    double youngsModulus;
    double cutoffHz;  // corner of the plectrum's spectral roll-off
    double noise;     // weight of the pluck noise
    double force;     // weight of the pluck force
};

struct AttackType {
    const char* name;
    double contactTime;   // factor on the plectrum's contact time
    double force;         // factor on the pluck force
    double noise;         // factor on the pluck noise
    double angleDeg;      // pluck direction: splits the excitation between the two planes
    double contactWidth;  // factor on the 0.6 mm base contact width
};

const std::array<Wood, 10>& woods();
const std::array<StringMaterial, 5>& stringMaterials();
const std::array<PlectrumMaterial, 6>& plectrumMaterials();
const std::array<AttackType, 4>& attackTypes();

/// Index of the first row whose name equals `name` byte for byte, or `fallback`.
template <typename Table>
int findMaterial(const Table& table, std::string_view name, int fallback) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name) return static_cast<int>(i);
    return fallback;
}

/// The row at `index`, clamped into the table so that no index reads outside it.
template <typename Table>
const typename Table::value_type& materialRow(const Table& table, int index) {
    const int last = static_cast<int>(table.size()) - 1;
    return table[static_cast<std::size_t>(std::clamp(index, 0, last))];
}

}  // namespace cbx
