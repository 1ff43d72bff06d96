// The doubles played as doubles, through the processor: each way of reaching the
// registers (a manual's channel, the coupler, the keyswitches, the keyboard's shift, a
// short octave) renders byte for byte what the plain keyboard renders with the registers
// and keys it stands for.

#include "instrument/InstrumentLibrary.h"
#include "processor/DulvaneSingleProcessor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using harness::Host;
using harness::off;
using harness::on;

namespace {

using Settings = std::vector<std::pair<const char*, float>>;

struct Note {
    int key;
    long long start, end;  // samples
    int channel = 1;
};

// Overlapping notes, so that strings are held, released and ringing at once.
std::vector<Note> passage(int channel, int transpose = 0)
{
    return {{60 + transpose, 0, 9000, channel},
            {64 + transpose, 2400, 7000, channel},
            {67 + transpose, 4800, 14000, channel},
            {53 + transpose, 6000, 16000, channel}};
}

std::vector<harness::Event> eventsOf(const std::vector<Note>& notes)
{
    std::vector<harness::Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, on(n.key, n.channel)});
        events.push_back({n.end, off(n.key, n.channel)});
    }
    return events;
}

class ManualsRender : public ::testing::Test {
protected:
    void load(const char* name)
    {
        const auto* entry = cbx::findLibraryInstrument(name);
        ASSERT_NE(entry, nullptr) << name;
        const juce::TemporaryFile file(".json");
        ASSERT_TRUE(file.getFile().replaceWithText(juce::String::fromUTF8(entry->text.data(), static_cast<int>(entry->text.size()))));
        juce::String error;
        ASSERT_TRUE(host.processor->loadInstrumentFile(file.getFile(), error)) << error;
        host.prepare();
    }

    // Every parameter back at its default, then `settings`, then a fresh start.
    juce::AudioBuffer<float> render(const Settings& settings, const std::vector<Note>& notes)
    {
        for (auto* parameter : host.processor->getParameters())
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
        for (const auto& [id, value] : settings)
            harness::setParameter(*host.processor, id, value);
        host.prepare();
        return host.render(24000, eventsOf(notes));
    }

    Host host;
};

struct Case {
    const char* what;
    Settings settings;
    std::vector<Note> notes;
    Settings plainSettings;  // the plain keyboard's registers
    std::vector<Note> plainNotes;
};

// The lower key holds every string, coupled, for as long as the key held once; the upper
// key comes and goes inside it, or goes down at the same moment.
std::vector<Note> keyOnBothManuals()
{
    return {{60, 0, 12000, 1}, {60, 1200, 9000, 2}, {67, 2400, 6000, 2}, {67, 2400, 9000, 1}};
}

std::vector<Note> keyOnce()
{
    return {{60, 0, 12000, 1}, {67, 2400, 9000, 1}};
}

std::vector<Note> withKeyswitch(int keyswitch, std::vector<Note> notes)
{
    notes.insert(notes.begin(), Note{keyswitch, 0, 100, 1});
    return notes;
}

}  // namespace

TEST_F(ManualsRender, TheFrenchDoublesManualsRenderAsTheRegistersTheyReach)
{
    load("French double (Taskin 1769)");
    const float channel2 = 1.0f;  // the choice "Channel 2"
    const Case cases[] = {
        {"the upper manual's channel plays the upper 8' alone", {{"upperChannel", channel2}}, passage(2),
         {{"register1", 0}, {"register3", 0}}, passage(1)},
        {"the other channels play the lower manual", {{"upperChannel", channel2}}, passage(1), {{"register2", 0}},
         passage(1)},
        {"coupled, the lower manual plays every register", {{"upperChannel", channel2}, {"coupler", 1}}, passage(1),
         {}, passage(1)},
        {"a key held on both manuals, coupled, sounds as the key held once",
         {{"upperChannel", channel2}, {"coupler", 1}}, keyOnBothManuals(), {}, keyOnce()},
        {"the keyswitch C#1 plays the upper manual", {{"manualKeyswitches", 1}},
         withKeyswitch(25, passage(1)), {{"register1", 0}, {"register3", 0}}, passage(1)},
        {"the keyswitch C1 plays the lower manual, coupled", {{"manualKeyswitches", 1}, {"coupler", 1}},
         withKeyswitch(24, passage(1)), {}, passage(1)},
        {"the upper manual's registers switched off leave its channel silent",
         {{"upperChannel", channel2}, {"register2", 0}}, passage(2), {{"register1", 0}, {"register2", 0}, {"register3", 0}},
         passage(1)},
    };
    const auto silence = render({{"register1", 0}, {"register2", 0}, {"register3", 0}}, passage(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto played = render(c.settings, c.notes);
        const auto plain = render(c.plainSettings, c.plainNotes);
        EXPECT_EQ(harness::maxDifference(played, plain), 0.0f);
        if (c.plainSettings.size() < 3) {
            EXPECT_GT(harness::maxDifference(played, silence), 1e-3f) << "the passage sounds";
        }
    }
}

TEST_F(ManualsRender, TheKeyboardsShiftAndShortOctavesPlayTheStringsOfAnotherKey)
{
    load("French double (Taskin 1769)");
    const float equal = 0.0f, meantone = 1.0f, werckmeister = 7.0f;
    const Case cases[] = {
        {"shift +1, meantone", {{"keyboardShift", 1}}, passage(1), {}, passage(1, 1)},
        {"shift +1, equal", {{"keyboardShift", 1}, {"temperament", equal}}, passage(1), {{"temperament", equal}},
         passage(1, 1)},
        {"shift -1, Werckmeister at 440", {{"keyboardShift", -1}, {"temperament", werckmeister}, {"pitch", 2}},
         passage(1), {{"temperament", werckmeister}, {"pitch", 2}}, passage(1, -1)},
        {"shift +12 on the upper manual", {{"keyboardShift", 12}, {"upperChannel", 1}}, passage(2),
         {{"register1", 0}, {"register3", 0}}, passage(1, 12)},
        {"C/E short octave: the E key sounds C", {{"bassOctave", 1}, {"temperament", meantone}},
         {{40, 0, 9000}, {42, 2400, 12000}, {44, 4800, 12000}}, {}, {{36, 0, 9000}, {38, 2400, 12000}, {40, 4800, 12000}}},
        {"G/B short octave: the B key sounds G", {{"bassOctave", 2}}, {{35, 0, 9000}, {37, 2400, 12000}, {39, 4800, 12000}},
         {}, {{31, 0, 9000}, {33, 2400, 12000}, {35, 4800, 12000}}},
        {"broken octave: the split sharps' back halves on C# and D#", {{"bassOctave", 3}, {"temperament", meantone}},
         {{37, 0, 9000}, {39, 2400, 12000}, {42, 4800, 12000}}, {}, {{42, 0, 9000}, {44, 2400, 12000}, {38, 4800, 12000}}},
        {"the keys a short octave lacks are silent", {{"bassOctave", 1}}, {{36, 0, 9000}, {37, 0, 9000}, {39, 0, 9000}},
         {{"register1", 0}, {"register2", 0}, {"register3", 0}}, {{36, 0, 9000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(harness::maxDifference(render(c.settings, c.notes), render(c.plainSettings, c.plainNotes)), 0.0f);
    }
}

TEST_F(ManualsRender, AOneChoirInstrumentRendersAsBeforeOnEveryManual)
{
    host.prepare();
    const Case cases[] = {
        {"the lower manual's channel", {{"upperChannel", 1}}, passage(1), {}, passage(1)},
        {"coupled, the upper manual's channel is silent", {{"upperChannel", 1}, {"coupler", 1}}, passage(2),
         {{"register1", 0}}, passage(1)},
        {"the keyswitches, lower manual", {{"manualKeyswitches", 1}}, withKeyswitch(24, passage(1)), {}, passage(1)},
        {"a fourth register switched off", {{"register4", 0}}, passage(1), {}, passage(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(harness::maxDifference(render(c.settings, c.notes), render(c.plainSettings, c.plainNotes)), 0.0f);
    }
}
