// A session saved before the LV2 plug-in had control ports (fixtures/state-before-ports.ttl,
// saved by that bundle through this same host) opens with its settings and its file
// paths; saved again, it is today's state, and that restores into a fresh instance to the
// same bytes, paths included.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace hosts {
namespace {

// The processor's settings inside a state the host wrote as Turtle, quotes unescaped.
juce::String plainText(const juce::MemoryBlock& state)
{
    return state.toString().replace("\\\"", "\"");
}

TEST(PluginLegacyState, ASessionSavedBeforeThePortsOpensWithItsSettingsAndPaths)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE(juce::File(DULVANE_HOST_FIXTURES "/state-before-ports.ttl").loadFileAsData(fixture));
    HostedPlugin host(Format::lv2, 48000.0, 512);
    ASSERT_TRUE(host.ok()) << host.error();
    ASSERT_TRUE(host.prepareAndWaitForStrings(48000.0, 512));

    host.restore(fixture);
    host.render(4 * host.block());
    const auto reopened = host.state();
    const juce::String text = plainText(reopened);
    const std::pair<const char*, const char*> settings[] = {
        {"volume", "0.5"},   {"pitch", "2.0"},     {"temperament", "15.0"}, {"ambMute", "1.0"},       {"convRoom", "4.0"},
        {"fineTune", "12.5"}, {"register2", "0.0"}, {"damper", "200.0"},     {"keyboardShift", "-2.0"}, {"tone", "1.0"}};
    for (const auto& [id, value] : settings)
        EXPECT_TRUE(text.contains(juce::String("id=\"") + id + "\" value=\"" + value + "\"")) << id << "\n" << text;
    EXPECT_TRUE(text.contains("#settings"));
    EXPECT_FALSE(text.contains("StateString"));  // saved again in today's form
    EXPECT_TRUE(text.contains("#irFile"));
    EXPECT_TRUE(text.contains("/home/player/rooms/chapel.wav"));
    EXPECT_TRUE(text.contains("#tuningScalePath"));
    EXPECT_TRUE(text.contains("/home/player/tunings/werckmeister-3.scl"));
    EXPECT_TRUE(text.contains("Werckmeister III"));  // the tuning's text travels with it

    // Today's state, with its paths, into a fresh instance.
    HostedPlugin fresh(Format::lv2, 48000.0, 512);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    ASSERT_TRUE(fresh.prepareAndWaitForStrings(48000.0, 512));
    fresh.restore(reopened);
    fresh.render(4 * fresh.block());
    EXPECT_EQ(plainText(fresh.state()), text);
}

}  // namespace
}  // namespace hosts
