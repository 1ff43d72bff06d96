#include "tuning/TunerTable.h"

#include <cmath>

namespace tuner {

const Table::Entry* Table::find(const cbx::VoiceData* data, double ratio) const noexcept {
    for (const Entry& e : entries)
        // The ratio is worked out from the same frequencies in the same way here and in
        // the engine; the tolerance only forgives a last-bit difference.
        if (e.data.get() == data && std::abs(e.ratio - ratio) <= 1e-12 * ratio) return &e;
    return nullptr;
}

const Table::Entry* Table::entryFor(const cbx::VoiceData* data, double ratio, bool buff, const cbx::BoardBank* onBoard,
                                    double rate) const noexcept {
    if (data == nullptr || buff != buffOn || onBoard != board.get() || rate != sampleRate) return nullptr;
    return find(data, ratio);
}

double Table::factorFor(const cbx::VoiceData* data, double ratio, bool buff, const cbx::BoardBank* onBoard,
                        double rate) const noexcept {
    const Entry* e = entryFor(data, ratio, buff, onBoard, rate);
    return e != nullptr ? e->factor : 0.0;
}

}  // namespace tuner
