// The host's save and restore: a saved state, restored after every parameter changed,
// brings back every value and saves again to the very same bytes.

#include "ExpectedParameters.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hosts {
namespace {

/// A normalised value clearly away from the present one: a choice a third of the list on
/// (the next one in a short list), the other switch position, a whole number a third of
/// its range on, or a float moved by more than a third of its range.
float elsewhere(const juce::AudioProcessorParameter& p)
{
    const float v = p.getValue();
    if (p.isDiscrete() && p.getNumSteps() >= 2) {
        const int last = p.getNumSteps() - 1;
        const int index = juce::roundToInt(v * static_cast<float>(last));
        const int step = std::max(1, last / 3);
        return static_cast<float>((index + step) % (last + 1)) / static_cast<float>(last);
    }
    return v < 0.5f ? v + 0.37f : v - 0.37f;
}

/// Where two saved states part, shown as text around the first differing byte.
std::string firstDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    size_t at = 0;
    while (at < a.getSize() && at < b.getSize() && a[at] == b[at])
        ++at;
    const auto around = [at](const juce::MemoryBlock& m) {
        const size_t from = at > 40 ? at - 40 : 0;
        const size_t to = std::min(m.getSize(), at + 40);
        std::string text(static_cast<const char*>(m.getData()) + from, to - from);
        for (auto& c : text)
            if (static_cast<unsigned char>(c) < 32)
                c = '.';
        return text;
    };
    return "sizes " + std::to_string(a.getSize()) + " and " + std::to_string(b.getSize()) + ", first difference at byte " +
           std::to_string(at) + ":\n  " + around(a) + "\n  " + around(b);
}

class PluginState : public ::testing::TestWithParam<Format> {};

TEST_P(PluginState, RoundTripRestoresEveryValueByteForByte)
{
    HostedPlugin host(GetParam(), 48000.0, 512);
    ASSERT_TRUE(host.ok()) << host.error();
    ASSERT_TRUE(host.prepareAndWaitForStrings(48000.0, 512));
    const auto settle = [&host] { host.render(4 * host.block()); };  // changes reach the audio side
    settle();

    const auto parameters = host.instrumentParameters();
    ASSERT_EQ(parameters.size(), hosts::expectedParameters.size());
    std::vector<float> before;
    for (auto* p : parameters)
        before.push_back(p->getValue());
    const auto original = host.state();
    ASSERT_GT(original.getSize(), 0u);

    for (auto* p : parameters)
        p->setValue(elsewhere(*p));
    settle();
    const auto changed = host.state();
    EXPECT_NE(changed, original);
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_GT(std::abs(parameters[i]->getValue() - before[i]), 0.05f) << parameters[i]->getName(100);

    host.restore(original);
    settle();
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR(parameters[i]->getValue(), before[i], 1e-6f) << parameters[i]->getName(100);
    const auto restored = host.state();
    EXPECT_TRUE(restored == original) << firstDifference(original, restored);

    // And back again: the changed state is just as faithful.
    host.restore(changed);
    settle();
    const auto again = host.state();
    EXPECT_TRUE(again == changed) << firstDifference(changed, again);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginState, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& test) { return formatName(test.param); });

}  // namespace
}  // namespace hosts
