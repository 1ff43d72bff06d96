#include "instrument/Instrument.h"

#include "instrument/Json.h"
#include "instrument/Materials.h"
#include "instrument/Registers.h"

#include <climits>
#include <cstdlib>

namespace cbx {
namespace embedded {
extern const unsigned char builtInInstrumentJson[];
extern const std::size_t builtInInstrumentJsonSize;
}  // namespace embedded

namespace {

void readWood(const JsonValue& board, std::string_view key, int& wood) {
    const JsonValue* v = board.find(key);
    if (v != nullptr && v->type == JsonValue::Type::string && !v->text.empty())
        wood = findMaterial(woods(), v->text, wood);
}

void readBoard(const JsonValue& v, Board& board) {
    readWood(v, "soundboardMaterial", board.soundboardMaterial);
    v.readNumber("thicknessM", board.thicknessM);
    v.readNumber("lengthM", board.lengthM);
    v.readNumber("widthM", board.widthM);
    v.readNumber("ribStiffening", board.ribStiffening);
    readWood(v, "caseMaterial", board.caseMaterial);
}

void readVoicing(const JsonValue& v, Voicing& voicing) {
    v.readText("plectrumMaterial", voicing.plectrumMaterial);
    v.readNumber("hardness", voicing.hardness);
    v.readText("attackType", voicing.attackType);
}

void readRules(const JsonValue& v, StringRules& r) {
    v.readInt("lowNote", r.lowNote);
    v.readInt("highNote", r.highNote);
    v.readInt("refNote", r.refNote);
    v.readNumber("refLengthM", r.refLengthM);
    v.readInt("bassBreakNote", r.bassBreakNote);
    v.readNumber("bassExponent", r.bassExponent);
    v.readNumber("refDiameterM", r.refDiameterM);
    v.readNumber("gaugeExponent", r.gaugeExponent);
    v.readNumber("gaugeStepM", r.gaugeStepM);
    if (const JsonValue* zones = v.find("zones"); zones != nullptr && zones->type == JsonValue::Type::array) {
        r.zones.clear();
        for (const JsonValue& element : zones->items) {
            StringZone zone;
            element.readInt("fromNote", zone.fromNote);
            element.readText("stringMaterial", zone.stringMaterial);
            r.zones.push_back(std::move(zone));
        }
    }
    v.readNumber("bridgeXBass", r.bridgeXBass);
    v.readNumber("bridgeXTreble", r.bridgeXTreble);
    v.readNumber("bridgeYBass", r.bridgeYBass);
    v.readNumber("bridgeYTreble", r.bridgeYTreble);
    v.readNumber("pluckBass", r.pluckBass);
    v.readNumber("pluckTreble", r.pluckTreble);
    v.readNumber("pluckCurve", r.pluckCurve);
}

// The member name's leading decimal integer as strtol reads it ("61x" is 61, "abc" 0),
// saturated to the int range.
int overrideKey(const std::string& name) {
    const long key = std::strtol(name.c_str(), nullptr, 10);
    if (key > INT_MAX) return INT_MAX;
    if (key < INT_MIN) return INT_MIN;
    return static_cast<int>(key);
}

void readOverrides(const JsonValue& v, std::map<int, KeyOverride>& overrides) {
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        const JsonValue& member = v.items[i];
        KeyOverride o;
        member.readOptionalNumber("lengthM", o.lengthM);
        member.readOptionalNumber("diameterM", o.diameterM);
        member.readOptionalNumber("bridgeX", o.bridgeX);
        member.readOptionalNumber("bridgeY", o.bridgeY);
        member.readOptionalNumber("hardness", o.hardness);
        member.readOptionalNumber("pluckPosition", o.pluckPosition);
        member.readOptionalText("stringMaterial", o.stringMaterial);
        member.readOptionalText("plectrumMaterial", o.plectrumMaterial);
        member.readOptionalText("attackType", o.attackType);
        if (o.empty()) continue;
        overrides[overrideKey(v.keys[i])] = std::move(o);  // a later member replaces whole
    }
}

std::string choirLabel(std::size_t index) { return "Choir " + std::to_string(index + 1); }

// A choir starts from the instrument's voicing, rules and overrides and changes what it
// names; its "overrides", when present, replace the instrument's whole (a 4' string's
// length has nothing to do with the 8' string's at the same key).
bool readChoir(const JsonValue& v, std::size_t index, const Instrument& instrument, Choir& choir,
               std::string& error) {
    const std::string label = choirLabel(index);
    if (!v.isObject()) {
        error = label + " must be an object";
        return false;
    }
    choir.name = label;
    v.readText("name", choir.name);
    if (const JsonValue* pitch = v.find("pitch"); pitch != nullptr) {
        if (pitch->type == JsonValue::Type::string && pitch->text == "8'")
            choir.footage = 8;
        else if (pitch->type == JsonValue::Type::string && pitch->text == "4'")
            choir.footage = 4;
        else {
            error = label + ": \"pitch\" must be \"8'\" or \"4'\"";
            return false;
        }
    }
    if (const JsonValue* cents = v.find("cents"); cents != nullptr) {
        // NaN fails the range test too.
        if (cents->type != JsonValue::Type::number || !(cents->number >= -50.0 && cents->number <= 50.0)) {
            error = label + ": \"cents\" must be a number from -50 to 50";
            return false;
        }
        choir.cents = cents->number;
    }
    choir.voicing = instrument.voicing;
    choir.rules = instrument.rules;
    choir.overrides = instrument.overrides;
    if (const JsonValue* m = v.find("voicing"); m != nullptr && m->isObject()) readVoicing(*m, choir.voicing);
    if (const JsonValue* m = v.find("rules"); m != nullptr && m->isObject()) readRules(*m, choir.rules);
    if (const JsonValue* m = v.find("overrides"); m != nullptr && m->isObject()) {
        choir.overrides.clear();
        readOverrides(*m, choir.overrides);
    }
    return true;
}

bool readChoirs(const JsonValue& v, Instrument& instrument, std::string& error) {
    if (v.type != JsonValue::Type::array || v.items.empty() || v.items.size() > static_cast<std::size_t>(maxChoirs)) {
        error = "\"choirs\" must be a list of 1 to " + std::to_string(maxChoirs) + " choirs";
        return false;
    }
    std::vector<Choir> choirs(v.items.size());
    for (std::size_t i = 0; i < v.items.size(); ++i)
        if (!readChoir(v.items[i], i, instrument, choirs[i], error)) return false;
    instrument.choirs = std::move(choirs);
    return true;
}

}  // namespace

bool readInstrument(std::string_view text, Instrument& instrument, std::string& error) {
    JsonValue root;
    if (!parseJson(text, root, error)) return false;
    if (!root.isObject()) {
        error = "Top level must be an object";
        return false;
    }
    if (const JsonValue* format = root.find("format"); format != nullptr && format->type == JsonValue::Type::number) {
        const int version = roundToInt(format->number, 1);
        if (version > 1) {
            error = "File format " + std::to_string(version) + " is newer than this engine understands";
            return false;
        }
    }

    Instrument result;
    root.readText("name", result.name);
    root.readNumber("a4Hz", result.a4Hz);
    if (const JsonValue* v = root.find("board"); v != nullptr && v->isObject()) readBoard(*v, result.board);
    if (const JsonValue* v = root.find("voicing"); v != nullptr && v->isObject()) readVoicing(*v, result.voicing);
    if (const JsonValue* v = root.find("rules"); v != nullptr && v->isObject()) readRules(*v, result.rules);
    if (const JsonValue* v = root.find("overrides"); v != nullptr && v->isObject()) readOverrides(*v, result.overrides);
    if (const JsonValue* v = root.find("choirs"); v != nullptr && !readChoirs(*v, result, error)) return false;
    if (const JsonValue* v = root.find("registers"); v != nullptr && !readRegisters(*v, result, error)) return false;

    instrument = std::move(result);
    return true;
}

std::string_view builtInInstrumentText() {
    return {reinterpret_cast<const char*>(embedded::builtInInstrumentJson), embedded::builtInInstrumentJsonSize};
}

}  // namespace cbx
