// The LV2 wrapper driven as a host drives it: a control port moves its parameter in the
// block it changes in, a port the host leaves alone does not undo a restored state, the
// saved state keeps every value and hands file paths to the host's path mapping (and a
// session moved to another folder finds its files there), a state saved before the
// plug-in had ports restores as it did, bad state is refused without harm, and MIDI lands
// on its frame even in blocks longer than the host promised.

#include "Lv2Host.h"
#include "ProcessorHarness.h"
#include "processor/SavedState.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

using lv2test::Host;
using lv2test::PathMapper;
using lv2test::Property;
using lv2test::State;

juce::RangedAudioParameter& parameterOf(DulvaneSingleProcessor& processor, const juce::String& id)
{
    return *processor.parameters.getParameter(id);
}

float plainValue(DulvaneSingleProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf(processor, id);
    return parameter.convertFrom0to1(parameter.getValue());
}

// A value well away from the parameter's default, on its grid: the last choice, the
// other switch position, the lowest whole number, four fifths up a continuous range.
float elsewhere(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const float defaultValue = parameter.convertFrom0to1(parameter.getDefaultValue());
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return defaultValue > 0.5f ? 0.0f : 1.0f;
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        return defaultValue == range.end ? range.start : range.end;
    if (dynamic_cast<const juce::AudioParameterInt*>(&parameter) != nullptr)
        return range.start;
    return range.snapToLegalValue(range.start + 0.8f * (range.end - range.start));
}

// The processor's settings as the wrapper saved them.
juce::ValueTree settingsOf(Host& host, const State& state)
{
    const auto it = state.find(host.map.map(lv2plugin::settingsKey));
    if (it == state.end())
        return {};
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("VC2!", 4);
    out.writeInt(static_cast<int>(it->second.bytes.size()));
    out.write(it->second.bytes.data(), it->second.bytes.size());
    out.flush();
    return savedState::read(block.getData(), static_cast<int>(block.getSize()));
}

// The processor's own saved state, read back.
juce::ValueTree processorState(DulvaneSingleProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return savedState::read(block.getData(), static_cast<int>(block.getSize()));
}

// Counts the changes it hears of, and those it heard of on the thread that runs the plug-in.
class CountingListener : public juce::AudioProcessorParameter::Listener {
public:
    void parameterValueChanged(int, float) override
    {
        ++changes;
        if (std::this_thread::get_id() == audioThread)
            ++onTheAudioThread;
    }
    void parameterGestureChanged(int, bool) override {}
    const std::thread::id audioThread = std::this_thread::get_id();
    std::atomic<int> changes{0}, onTheAudioThread{0};
};

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(Lv2Wrapper, EveryControlPortMovesItsParameterInTheBlockItChanges)
{
    Host host;
    ASSERT_TRUE(host.ok());
    auto& processor = host.instance().processor();
    CountingListener listener;
    parameterOf(processor, "volume").addListener(&listener);

    std::map<juce::String, float> targets;
    for (auto* p : processor.getParameters()) {
        auto& parameter = *dynamic_cast<juce::RangedAudioParameter*>(p);
        targets[parameter.paramID] = elsewhere(parameter);
        host.control(parameter.paramID) = targets[parameter.paramID];
    }
    host.run(64);
    for (const auto& [id, target] : targets) {
        SCOPED_TRACE(id);
        const auto& range = parameterOf(processor, id).getNormalisableRange();
        EXPECT_NEAR(plainValue(processor, id), target, 1e-5f * (range.end - range.start));
        // What the render loop reads, in the same block.
        EXPECT_EQ(processor.parameters.getRawParameterValue(id)->load(), plainValue(processor, id));
    }
    // The listeners hear of it on the message thread, once.
    EXPECT_TRUE(waitUntil([&] { return listener.changes.load() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(listener.changes.load(), 1);
    EXPECT_EQ(listener.onTheAudioThread.load(), 0);
    parameterOf(processor, "volume").removeListener(&listener);

    // The saved settings hold the ports' values.
    const auto settings = settingsOf(host, host.save());
    ASSERT_TRUE(settings.isValid());
    for (const auto& [id, target] : targets) {
        const auto& range = parameterOf(processor, id).getNormalisableRange();
        EXPECT_NEAR(static_cast<float>(settings.getChildWithProperty("id", id).getProperty("value")), target,
                    1e-5f * (range.end - range.start))
            << id;
    }

    // The host's free-wheeling switch is the processor's offline mode.
    host.freeWheeling = 1.0f;
    host.run(64);
    EXPECT_TRUE(processor.isNonRealtime());
    host.freeWheeling = 0.0f;
    host.run(64);
    EXPECT_FALSE(processor.isNonRealtime());
}

TEST(Lv2Wrapper, APortLeftAtItsDefaultKeepsARestoredValueAndAMovedOneWins)
{
    Host saving;
    ASSERT_TRUE(saving.ok());
    saving.control("volume") = 0.3f;
    saving.control("pitch") = 2.0f;
    saving.run(64);
    auto state = saving.save();

    Host host;
    ASSERT_TRUE(host.ok());
    auto& processor = host.instance().processor();
    host.run(64);
    ASSERT_EQ(host.restore(state), LV2_STATE_SUCCESS);
    for (int block = 0; block < 3; ++block)
        host.run(64);
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.3f);
    EXPECT_FLOAT_EQ(plainValue(processor, "pitch"), 2.0f);

    host.control("volume") = 0.5f;
    host.run(64);
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.5f);
    EXPECT_FLOAT_EQ(plainValue(processor, "pitch"), 2.0f);
}

TEST(Lv2Wrapper, FilePathsGoToTheHostsPathMappingAndASessionMovedFindsItsFiles)
{
    const juce::TemporaryFile scratch;
    const auto first = scratch.getFile().getChildFile("first session");
    const auto instrumentFile = first.getChildFile("instruments/single.json");
    ASSERT_TRUE(instrumentFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(instrumentFile.replaceWithData(BinaryData::Dulvane_single_json, BinaryData::Dulvane_single_jsonSize));
    const juce::String scale = "! w.scl\nA scale\n 2\n!\n 700.0\n 2/1\n";

    Host host;
    ASSERT_TRUE(host.ok());
    auto& processor = host.instance().processor();
    // Paths as the application or an earlier session gave them to the processor.
    auto given = processorState(processor);
    given.setProperty(savedState::instrumentPathKey, instrumentFile.getFullPathName(), nullptr);
    given.setProperty(savedState::irFileKey, first.getChildFile("rooms/chapel.wav").getFullPathName(), nullptr);
    given.setProperty(savedState::tuningScalePathKey, first.getChildFile("tunings/w.scl").getFullPathName(), nullptr);
    given.setProperty(savedState::tuningScaleTextKey, scale, nullptr);
    given.getChildWithProperty("id", "volume").setProperty("value", 0.4f, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*given.createXml(), block);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

    PathMapper firstPaths{(first.getFullPathName() + "/").toStdString()};
    auto saved = host.save(&firstPaths);
    const LV2_URID pathType = host.map.map(LV2_ATOM__Path);
    const std::pair<const char*, std::string> relative[] = {{savedState::instrumentPathKey, "instruments/single.json"},
                                                            {savedState::irFileKey, "rooms/chapel.wav"},
                                                            {savedState::tuningScalePathKey, "tunings/w.scl"}};
    for (const auto& [key, path] : relative) {
        const auto it = saved.find(host.map.map((juce::String(lv2plugin::pathKeyPrefix) + key).toRawUTF8()));
        ASSERT_NE(it, saved.end()) << key;
        EXPECT_EQ(it->second.type, pathType) << key;
        EXPECT_EQ(it->second.bytes, path + '\0') << key;
    }
    EXPECT_FALSE(saved.count(host.map.map((juce::String(lv2plugin::pathKeyPrefix) + "tuningMappingPath").toRawUTF8())));
    const auto settings = settingsOf(host, saved);
    ASSERT_TRUE(settings.isValid());
    EXPECT_FALSE(settings.createXml()->toString().contains(first.getFullPathName()));  // the paths live apart
    EXPECT_EQ(settings.getProperty(savedState::tuningScaleTextKey).toString(), scale);

    // The session's folder moves; a new instance restores from there.
    const auto moved = scratch.getFile().getChildFile("moved session");
    ASSERT_TRUE(first.moveFileTo(moved));
    Host other;
    ASSERT_TRUE(other.ok());
    PathMapper movedPaths{(moved.getFullPathName() + "/").toStdString()};
    State handedBack = saved;
    ASSERT_EQ(other.restore(handedBack, &movedPaths), LV2_STATE_SUCCESS);
    const auto restored = processorState(other.instance().processor());
    EXPECT_EQ(restored.getProperty(savedState::instrumentPathKey).toString(),
              moved.getChildFile("instruments/single.json").getFullPathName());
    EXPECT_EQ(restored.getProperty(savedState::irFileKey).toString(),
              moved.getChildFile("rooms/chapel.wav").getFullPathName());
    EXPECT_EQ(restored.getProperty(savedState::tuningScalePathKey).toString(),
              moved.getChildFile("tunings/w.scl").getFullPathName());
    EXPECT_EQ(restored.getProperty(savedState::tuningScaleTextKey).toString(), scale);
    EXPECT_FLOAT_EQ(plainValue(other.instance().processor(), "volume"), 0.4f);
}

TEST(Lv2Wrapper, RestoresTheFrameworkWrappersStateAndRefusesWhatIsNoState)
{
    Host host;
    ASSERT_TRUE(host.ok());
    auto& processor = host.instance().processor();
    const LV2_URID string = host.map.map(LV2_ATOM__String);
    const LV2_URID legacyKey = host.map.map(lv2plugin::legacyStateKey);
    const LV2_URID settingsKey = host.map.map(lv2plugin::settingsKey);

    // What the framework's wrapper stored: the processor's state in the framework's base64.
    auto old = processorState(processor);
    old.getChildWithProperty("id", "volume").setProperty("value", 0.25f, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*old.createXml(), block);
    const std::string legacy = block.toBase64Encoding().toStdString();

    struct Case {
        const char* what;
        State state;
        LV2_State_Status status;
        float volume;  // afterwards
    };
    const std::string text = "<STATE><PARAM id=\"volume\" value=\"0.9\"/></STATE>";
    const Case cases[] = {
        {"nothing of ours", {}, LV2_STATE_ERR_NO_PROPERTY, 0.7f},
        {"a settings text cut short", {{settingsKey, {string, text.substr(0, 30)}}}, LV2_STATE_ERR_UNKNOWN, 0.7f},
        {"settings of another type", {{settingsKey, {host.map.map(LV2_ATOM__Int), "1234"}}}, LV2_STATE_ERR_BAD_TYPE,
         0.7f},
        {"an old string with an absurd byte count", {{legacyKey, {string, "99999999999.AAAA"}}},
         LV2_STATE_ERR_UNKNOWN, 0.7f},
        {"an old string that is no state", {{legacyKey, {string, "8.ABCDEFGHIJ"}}}, LV2_STATE_SUCCESS, 0.7f},
        {"an old string of nothing", {{legacyKey, {string, std::string(1, '\0')}}}, LV2_STATE_ERR_UNKNOWN, 0.7f},
        {"the framework wrapper's state", {{legacyKey, {string, legacy + '\0'}}}, LV2_STATE_SUCCESS, 0.25f},
        {"today's settings", {{settingsKey, {string, text + '\0'}}}, LV2_STATE_SUCCESS, 0.9f},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host.restore(c.state), c.status);
        EXPECT_NEAR(plainValue(processor, "volume"), c.volume, 1e-6f);
        host.run(64);
    }
}

TEST(Lv2Wrapper, MidiPlaysOnItsFrameInBlocksLongerThanPromised)
{
    Host host(48000.0, 512);
    ASSERT_TRUE(host.ok());
    auto& processor = host.instance().processor();
    ASSERT_TRUE(harness::waitForBuild(processor.bank));
    processor.takeUpImpulseResponseNow();
    for (int block = 0; block < 20; ++block)
        host.run(512);

    // One block of four times the promised length, the note in its third quarter.
    constexpr uint32_t frames = 2048, at = 1300;
    host.run(frames, {{at, juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100))}});
    float before = 0.0f, after = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float level = std::max(std::abs(host.left[i]), std::abs(host.right[i]));
        (i < at ? before : after) = std::max(i < at ? before : after, level);
    }
    EXPECT_LT(before, 1e-6f);
    EXPECT_GT(after, 1e-3f);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
