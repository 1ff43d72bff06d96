#include "instrument/Materials.h"
#include "instrument/StringLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cbx;

namespace {
std::string wireName(int index) { return materialRow(stringMaterials(), index).name; }
}  // namespace

TEST(StringLayout, DefaultInstrumentScale) {
    struct Row {
        int key;
        double frequency, length, diameter;
        const char* wire;
        double bridgeX, bridgeY, pluck;
    };
    const Row rows[] = {
        {36, 65.4064, 2.15232, 0.0005, "Phosphor bronze", 0.8, 0.3, 0.12},
        {48, 130.813, 1.23618, 0.00042, "Steel (music wire)", 0.69, 0.284, 0.151518},
        {60, 261.626, 0.71, 0.00036, "Steel (music wire)", 0.58, 0.268, 0.203177},
        {72, 523.251, 0.355, 0.0003, "Steel (music wire)", 0.47, 0.252, 0.266735},
        {96, 2093.00, 0.08875, 0.00021, "Steel (music wire)", 0.25, 0.22, 0.42},
        // Outside the range t clamps, while length, gauge and frequency follow the formulas.
        {30, 46.2493, 2.84, 0.00055, "Phosphor bronze", 0.8, 0.3, 0.12},
    };
    const Instrument instrument;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const StringDesign d = designString(instrument, r.key);
        EXPECT_NEAR(d.designFrequency, r.frequency, 5e-6 * r.frequency);  // table to 6 figures
        EXPECT_NEAR(d.lengthM, r.length, 5e-6 * r.length);
        EXPECT_NEAR(d.diameterM, r.diameter, 1e-12);
        EXPECT_EQ(wireName(d.stringMaterial), r.wire);
        EXPECT_NEAR(d.bridgeX, r.bridgeX, 1e-12);
        EXPECT_NEAR(d.bridgeY, r.bridgeY, 1e-12);
        EXPECT_NEAR(d.pluckPosition, r.pluck, 5e-7);
        EXPECT_EQ(d.plectrumMaterial, 0);
        EXPECT_EQ(d.attackType, 0);
    }
}

TEST(StringLayout, ZoneChoice) {
    StringRules r;
    r.zones = {{0, "Brass (yellow)"}, {40, "Steel (music wire)"}};
    EXPECT_EQ(zoneMaterial(r, 39), "Brass (yellow)");
    EXPECT_EQ(zoneMaterial(r, 40), "Steel (music wire)");
    r.zones = {{40, "Steel (music wire)"}, {0, "Brass (yellow)"}};
    EXPECT_EQ(zoneMaterial(r, 39), "Brass (yellow)");
    EXPECT_EQ(zoneMaterial(r, 40), "Steel (music wire)");
    r.zones = {{10, "Brass (red)"}, {10, "Phosphor bronze"}};
    EXPECT_EQ(zoneMaterial(r, 20), "Phosphor bronze");  // the later of equal starts
    EXPECT_EQ(zoneMaterial(r, 5), "Brass (red)");       // none at or below: the first
    r.zones = {{-2000, "Brass (red)"}, {-3000, "Phosphor bronze"}};
    EXPECT_EQ(zoneMaterial(r, 5), "Brass (red)");
    r.zones.clear();
    EXPECT_EQ(zoneMaterial(r, 60), "Steel (music wire)");
    Instrument i;
    i.rules.zones = {{0, "Gold"}};
    EXPECT_EQ(designString(i, 60).stringMaterial, 1);  // unknown wire: steel
}

TEST(StringLayout, DegenerateRules) {
    Instrument i;
    i.rules.lowNote = 60;
    i.rules.highNote = 50;  // span acts as 1
    EXPECT_DOUBLE_EQ(designString(i, 60).bridgeX, 0.8);
    EXPECT_DOUBLE_EQ(designString(i, 61).bridgeX, 0.25);
    i.rules.pluckCurve = -1;  // acts as 0.1
    i.rules.lowNote = 36;
    i.rules.highNote = 96;
    EXPECT_NEAR(designString(i, 48).pluckPosition, 0.12 + 0.3 * std::pow(0.2, 0.1), 1e-12);
    i.rules.gaugeStepM = 0;
    EXPECT_DOUBLE_EQ(designString(i, 60).diameterM, 0.0003 * std::pow(2.0, 0.25));
    i.rules.lowNote = -2147483647 - 1;  // extreme file values stay finite
    i.rules.highNote = 2147483647;
    EXPECT_TRUE(std::isfinite(designString(i, 60).bridgeX));
}

TEST(StringLayout, OverridesReplaceOnlyWhatTheyName) {
    Instrument i;
    KeyOverride o;
    o.lengthM = 0.5;
    o.diameterM = 0.000123456;  // not rounded to the gauge step
    o.stringMaterial = "Brass (red)";
    o.plectrumMaterial = "No such quill";  // unknown: the rule's choice stays
    o.attackType = "Scraped";
    i.overrides[60] = o;
    i.voicing.plectrumMaterial = "Goose quill";
    const StringDesign d = designString(i, 60);
    EXPECT_DOUBLE_EQ(d.lengthM, 0.5);
    EXPECT_DOUBLE_EQ(d.diameterM, 0.000123456);
    EXPECT_EQ(wireName(d.stringMaterial), "Brass (red)");
    EXPECT_EQ(d.plectrumMaterial, 3);
    EXPECT_EQ(d.attackType, 3);
    EXPECT_NEAR(d.designFrequency, 261.626, 1e-3);
    EXPECT_DOUBLE_EQ(designString(i, 61).lengthM, 0.355 * std::pow(2.0, 11.0 / 12.0));
}

TEST(StringLayout, BuiltInInstrumentTakesOverridesAndVoicing) {
    Instrument i;
    std::string error;
    ASSERT_TRUE(readInstrument(builtInInstrumentText(), i, error)) << error;
    const StringDesign d = designString(i, 69);
    EXPECT_DOUBLE_EQ(d.designFrequency, 415.0);
    EXPECT_DOUBLE_EQ(d.lengthM, 0.4735);
    EXPECT_DOUBLE_EQ(d.diameterM, 0.000279);
    EXPECT_DOUBLE_EQ(d.pluckPosition, 0.2392);
    EXPECT_EQ(wireName(d.stringMaterial), "Steel (music wire)");
    EXPECT_STREQ(materialRow(plectrumMaterials(), d.plectrumMaterial).name, "Raven quill");
    EXPECT_NEAR(d.bridgeX, 0.8 + (0.25 - 0.8) * (38.0 / 57.0), 1e-12);
    EXPECT_EQ(wireName(designString(i, 31).stringMaterial), "Brass (yellow)");
}
