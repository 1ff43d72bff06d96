#include "instrument/Materials.h"

namespace cbx {

// The tables are constant-initialised function statics: built once, on first use,
// safely from any thread, and read-only afterwards.

const std::array<Wood, 10>& woods() {
    static const std::array<Wood, 10> table{{
        {"Spruce", 400, 11.0e9, 0.60e9, 0.37, 0.010},
        {"Cypress", 480, 9.0e9, 0.70e9, 0.37, 0.012},
        {"Western red cedar", 380, 7.7e9, 0.50e9, 0.35, 0.010},
        {"Scots pine", 500, 11.0e9, 0.80e9, 0.37, 0.012},
        {"Poplar", 450, 9.5e9, 0.90e9, 0.37, 0.015},
        {"Lime (linden)", 530, 9.0e9, 0.90e9, 0.37, 0.014},
        {"Oak", 700, 12.0e9, 1.40e9, 0.36, 0.011},
        {"Walnut", 650, 11.5e9, 1.20e9, 0.36, 0.012},
        {"Birch plywood", 680, 9.0e9, 5.00e9, 0.25, 0.020},
        {"Carbon composite", 1550, 70.0e9, 7.00e9, 0.30, 0.003},
    }};
    return table;
}

const std::array<StringMaterial, 5>& stringMaterials() {
    static const std::array<StringMaterial, 5> table{{
        {"Iron (soft, historic)", 7800, 200e9, 0.70e9, 0.0004},
        {"Steel (music wire)", 7850, 205e9, 2.20e9, 0.0002},
        {"Brass (yellow)", 8450, 100e9, 0.55e9, 0.0006},
        {"Brass (red)", 8800, 110e9, 0.50e9, 0.0006},
        {"Phosphor bronze", 8800, 115e9, 0.85e9, 0.0005},
    }};
    return table;
}

const std::array<PlectrumMaterial, 6>& plectrumMaterials() {
    static const std::array<PlectrumMaterial, 6> table{{
        {"Delrin", 3.1e9, 14000, 0.25, 1.00},
        {"Celcon", 2.8e9, 13000, 0.28, 0.95},
        {"Raven quill", 4.0e9, 9000, 0.35, 1.05},
        {"Goose quill", 3.0e9, 7500, 0.35, 0.90},
        {"Buffalo leather", 0.3e9, 3500, 0.60, 0.60},
        {"Nylon", 2.5e9, 11000, 0.20, 0.85},
    }};
    return table;
}

const std::array<AttackType, 4>& attackTypes() {
    static const std::array<AttackType, 4> table{{
        {"Standard pluck", 1.0, 1.0, 1.0, 10, 1.0},
        {"Soft / legato", 2.5, 0.8, 0.3, 8, 1.4},
        {"Sharp / staccato", 0.5, 1.1, 1.5, 12, 0.7},
        {"Scraped", 1.2, 1.0, 3.0, 25, 1.0},
    }};
    return table;
}

}  // namespace cbx
