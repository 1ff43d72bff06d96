#include "instrument/Instrument.h"
#include "instrument/Materials.h"

#include <gtest/gtest.h>

using namespace cbx;

namespace {

Instrument read(std::string_view text) {
    Instrument instrument;
    std::string error;
    EXPECT_TRUE(readInstrument(text, instrument, error)) << error;
    return instrument;
}

std::string failure(std::string_view text) {
    Instrument instrument;
    instrument.name = "kept";
    std::string error;
    EXPECT_FALSE(readInstrument(text, instrument, error)) << text;
    EXPECT_EQ(instrument.name, "kept") << "a failed read must leave the instrument alone";
    return error;
}

}  // namespace

TEST(InstrumentReader, EmptyObjectIsTheDefaultInstrument) {
    const Instrument i = read("{}");
    EXPECT_EQ(i.name, "Untitled");
    EXPECT_DOUBLE_EQ(i.a4Hz, 440.0);
    EXPECT_EQ(i.rules.lowNote, 36);
    EXPECT_EQ(i.rules.highNote, 96);
    ASSERT_EQ(i.rules.zones.size(), 2u);
    EXPECT_EQ(i.rules.zones[1].fromNote, 42);
    EXPECT_TRUE(i.overrides.empty());
}

TEST(InstrumentReader, FailureMessages) {
    EXPECT_EQ(failure(""), "JSON error at line 1, column 1: unexpected end");  // what an unreadable file gives
    EXPECT_EQ(failure("[]"), "Top level must be an object");
    EXPECT_EQ(failure("{\"format\": 2}"), "File format 2 is newer than this engine understands");
    EXPECT_EQ(failure("{\"format\": 1.5}"), "File format 2 is newer than this engine understands");
    EXPECT_EQ(failure("{\"format\": 1e300}"), "File format 2147483647 is newer than this engine understands");
    EXPECT_EQ(failure("{\"name\": \"x\",}"), "JSON error at line 1, column 14: expected '\"'");
    for (const char* ok : {R"({"format": 1.4})", R"({"format": "2"})", R"({"format": -3})", R"({"format": 0})",
                           R"({"format": nan})"})
        read(ok);
}

TEST(InstrumentReader, MaterialsAndTypes) {
    const Instrument i = read(R"({"board": {"soundboardMaterial": "Maple", "caseMaterial": "", "thicknessM": 0.004},
        "rules": {"lowNote": 30.5, "highNote": "31", "refNote": 71.5},
        "voicing": {"plectrumMaterial": "Unobtainium", "hardness": 0.7}})");
    EXPECT_EQ(i.board.soundboardMaterial, 0);
    EXPECT_EQ(i.board.caseMaterial, 3);
    EXPECT_DOUBLE_EQ(i.board.thicknessM, 0.004);
    EXPECT_EQ(i.rules.lowNote, 31);
    EXPECT_EQ(i.rules.highNote, 96);
    EXPECT_EQ(i.rules.refNote, 72);
    EXPECT_EQ(i.voicing.plectrumMaterial, "Unobtainium");  // resolved when strings are laid out
    EXPECT_DOUBLE_EQ(i.voicing.hardness, 0.7);
    EXPECT_EQ(read(R"({"board": {"caseMaterial": "Oak"}})").board.caseMaterial, 6);
}

TEST(InstrumentReader, FirstOccurrenceWinsEvenWithTheWrongType) {
    const Instrument i = read(R"({"name": 5, "name": "Second", "a4Hz": 415, "a4Hz": 430})");
    EXPECT_EQ(i.name, "Untitled");
    EXPECT_DOUBLE_EQ(i.a4Hz, 415.0);
}

TEST(InstrumentReader, Zones) {
    EXPECT_TRUE(read(R"({"rules": {"zones": []}})").rules.zones.empty());
    const Instrument one = read(R"({"rules": {"zones": [5]}})");
    ASSERT_EQ(one.rules.zones.size(), 1u);
    EXPECT_EQ(one.rules.zones[0].fromNote, 0);
    EXPECT_EQ(one.rules.zones[0].stringMaterial, "Steel (music wire)");
    const Instrument two = read(R"J({"rules": {"zones": [{"fromNote": 50}, {"stringMaterial": "Brass (red)"}]}})J");
    ASSERT_EQ(two.rules.zones.size(), 2u);
    EXPECT_EQ(two.rules.zones[0].fromNote, 50);
    EXPECT_EQ(two.rules.zones[1].stringMaterial, "Brass (red)");
    EXPECT_EQ(read(R"({"rules": {"zones": {}}})").rules.zones.size(), 2u);
}

TEST(InstrumentReader, Overrides) {
    EXPECT_TRUE(read(R"({"overrides": {"60": {}}})").overrides.empty());
    const Instrument replaced = read(R"({"overrides": {"60": {"lengthM": 0.7}, "60": {"pluckPosition": 0.2}}})");
    ASSERT_EQ(replaced.overrides.count(60), 1u);
    EXPECT_FALSE(replaced.overrides.at(60).lengthM);
    EXPECT_DOUBLE_EQ(*replaced.overrides.at(60).pluckPosition, 0.2);

    const Instrument named = read(R"({"overrides": {"abc": {"hardness": 1}, "61x": {"attackType": "Scraped"},
        "62": {"lengthM": "long", "bridgeX": 0.5, "bridgeX": 0.6}, "63": 7}})");
    EXPECT_EQ(named.overrides.size(), 3u);
    EXPECT_DOUBLE_EQ(*named.overrides.at(0).hardness, 1.0);
    EXPECT_EQ(*named.overrides.at(61).attackType, "Scraped");
    EXPECT_FALSE(named.overrides.at(62).lengthM);
    EXPECT_DOUBLE_EQ(*named.overrides.at(62).bridgeX, 0.5);
}

TEST(InstrumentReader, BuiltInInstrument) {
    const std::string_view text = builtInInstrumentText();
    EXPECT_EQ(text.size(), 9959u);
    EXPECT_NE(text.find("\r\n  \"name\": \"Dulvane single\",\r\n"), std::string_view::npos);
    const Instrument i = read(text);
    EXPECT_EQ(i.name, "Dulvane single");
    EXPECT_DOUBLE_EQ(i.a4Hz, 415.0);
    EXPECT_EQ(i.rules.lowNote, 31);
    EXPECT_EQ(i.rules.highNote, 88);
    EXPECT_DOUBLE_EQ(i.rules.gaugeStepM, 1e-5);
    EXPECT_EQ(i.voicing.plectrumMaterial, "Raven quill");
    ASSERT_EQ(i.overrides.size(), 58u);
    EXPECT_EQ(i.overrides.begin()->first, 31);
    EXPECT_EQ(i.overrides.rbegin()->first, 88);
    const KeyOverride& a = i.overrides.at(69);
    EXPECT_DOUBLE_EQ(*a.lengthM, 0.4735);
    EXPECT_DOUBLE_EQ(*a.diameterM, 0.000279);
    EXPECT_DOUBLE_EQ(*a.pluckPosition, 0.2392);
    EXPECT_EQ(*i.overrides.at(39).stringMaterial, "Brass (yellow)");
    EXPECT_EQ(*i.overrides.at(40).stringMaterial, "Steel (music wire)");
    EXPECT_FALSE(a.bridgeX);
}
