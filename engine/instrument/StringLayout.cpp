#include "instrument/StringLayout.h"

#include "instrument/Materials.h"

#include <algorithm>
#include <cmath>

namespace cbx {

std::string zoneMaterial(const StringRules& rules, int key) {
    if (rules.zones.empty()) return "Steel (music wire)";
    const std::string* result = &rules.zones.front().stringMaterial;
    int bestStart = -1000;
    for (const StringZone& zone : rules.zones) {
        if (zone.fromNote <= key && zone.fromNote >= bestStart) {
            result = &zone.stringMaterial;
            bestStart = zone.fromNote;
        }
    }
    return *result;
}

namespace {

StringDesign layOut(double a4Hz, const StringRules& r, const Voicing& v, const std::map<int, KeyOverride>& overrides,
                    int key) {
    // Key differences in double precision: file values may sit anywhere in the int range.
    const double k = key;
    StringDesign d;

    const double span = std::max(static_cast<double>(r.highNote) - r.lowNote, 1.0);
    const double t = std::clamp((k - r.lowNote) / span, 0.0, 1.0);

    d.designFrequency = a4Hz * std::pow(2.0, (k - 69.0) / 12.0);

    if (key < r.bassBreakNote)
        d.lengthM = r.refLengthM * std::pow(2.0, (static_cast<double>(r.refNote) - r.bassBreakNote) / 12.0) *
                    std::pow(2.0, ((r.bassBreakNote - k) / 12.0) * r.bassExponent);
    else
        d.lengthM = r.refLengthM * std::pow(2.0, (r.refNote - k) / 12.0);

    d.diameterM = r.refDiameterM * std::pow(2.0, ((r.refNote - k) / 12.0) * r.gaugeExponent);
    if (r.gaugeStepM > 0.0) d.diameterM = std::round(d.diameterM / r.gaugeStepM) * r.gaugeStepM;

    d.stringMaterial = findMaterial(stringMaterials(), zoneMaterial(r, key), 1);

    d.bridgeX = r.bridgeXBass + (r.bridgeXTreble - r.bridgeXBass) * t;
    d.bridgeY = r.bridgeYBass + (r.bridgeYTreble - r.bridgeYBass) * t;
    d.pluckPosition = r.pluckBass + (r.pluckTreble - r.pluckBass) * std::pow(t, std::max(r.pluckCurve, 0.1));

    d.plectrumMaterial = findMaterial(plectrumMaterials(), v.plectrumMaterial, 0);
    d.hardness = v.hardness;
    d.attackType = findMaterial(attackTypes(), v.attackType, 0);

    if (auto it = overrides.find(key); it != overrides.end()) {
        const KeyOverride& o = it->second;
        if (o.lengthM) d.lengthM = *o.lengthM;
        if (o.diameterM) d.diameterM = *o.diameterM;
        if (o.bridgeX) d.bridgeX = *o.bridgeX;
        if (o.bridgeY) d.bridgeY = *o.bridgeY;
        if (o.hardness) d.hardness = *o.hardness;
        if (o.pluckPosition) d.pluckPosition = *o.pluckPosition;
        if (o.stringMaterial) d.stringMaterial = findMaterial(stringMaterials(), *o.stringMaterial, d.stringMaterial);
        if (o.plectrumMaterial)
            d.plectrumMaterial = findMaterial(plectrumMaterials(), *o.plectrumMaterial, d.plectrumMaterial);
        if (o.attackType) d.attackType = findMaterial(attackTypes(), *o.attackType, d.attackType);
    }
    return d;
}

}  // namespace

StringDesign designString(const Instrument& instrument, int key) {
    return layOut(instrument.a4Hz, instrument.rules, instrument.voicing, instrument.overrides, key);
}

StringDesign designString(const Instrument& instrument, int choir, int key) {
    if (instrument.choirs.empty() || choir < 0 || choir >= static_cast<int>(instrument.choirs.size()))
        return designString(instrument, key);
    const Choir& c = instrument.choirs[static_cast<std::size_t>(choir)];
    StringDesign d = layOut(instrument.a4Hz, c.rules, c.voicing, c.overrides, key);
    d.pitchFactor = (c.footage == 4 ? 2.0 : 1.0) * std::pow(2.0, c.cents / 1200.0);
    d.designFrequency *= d.pitchFactor;
    return d;
}

KeyRange choirCompass(const Instrument& instrument, int choir) {
    KeyRange range{std::max(instrument.rules.lowNote, 0), std::min(instrument.rules.highNote, 127)};
    if (!instrument.choirs.empty() && choir >= 0 && choir < static_cast<int>(instrument.choirs.size())) {
        const StringRules& own = instrument.choirs[static_cast<std::size_t>(choir)].rules;
        range.first = std::max(range.first, own.lowNote);
        range.last = std::min(range.last, own.highNote);
    }
    return range;
}

}  // namespace cbx
