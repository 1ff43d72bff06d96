// The tuner's correction as a listener hears it: every key of a setting played alone
// through the processor (board coupling on, reverbs muted, one choir's register on), with
// the correction off and on, and judged by both of a listener's measures, the loudest
// sound within a semitone of the table and the pitch of partials 2..6. With the
// correction no key is further off than without it by more than half a cent by either
// measure, and every key but the setting's wolf notes lands within half a cent of the
// table by both. A representative few settings; `dulvane-tuning-report` measures them all
// (the README's table).

#include "KeyPitches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double halfCent = 0.5;

struct Setting {
    const char* instrument;  // "" for the built-in one
    int choir;               // 0 .. 2
    const char* pitch;
    const char* temperament;
    // The keys no tuning of the string puts on the table by both measures, with what they
    // sound corrected (loudest, series; uncorrected), in cents: on a strong board
    // resonance the board's own mode rings louder near the note than the string, or the
    // string's and the board's peaks trade places as the fundamental crosses it; a few keys
    // have a partial on a resonance that the series follows whichever way it is tuned.
    std::vector<int> wolves;
};

const Setting settings[] = {
    // 36: -25.1, 0.0 (-85.7, 0.0); 39: -5.8, 0.0 (-50.7, -0.1); 41: -0.1, -6.0 (+0.1, -6.0);
    // 51: 0.0, -6.4 (+0.1, +8.5); 61: -4.5, 0.0 (-7.7, +0.1); 63: 0.0, -1.4 (+0.4, -1.4);
    // 73: +2.2, +0.3 (+2.6, +0.3)
    {"", 0, "415", "Equal", {36, 39, 41, 51, 61, 63, 73}},
    // 35: +46.3, 0.0 (-66.8, +0.5); 38: +13.7, 0.0 (+27.8, +0.7); 50: -0.1, +5.2 (-1.5, +7.3);
    // 60: -16.5, 0.0 (-16.5, +1.1)
    {"", 0, "440", "quarter-comma", {35, 38, 50, 60}},
    {"Flemish single (Ruckers type)", 1, "392", "Werckmeister III", {}},
    {"French double (Taskin 1769)", 2, "466", "Vallotti", {}},
};

std::string nameOf(const testing::TestParamInfo<Setting>& info)
{
    std::string name = std::string(*info.param.instrument ? info.param.instrument : "Builtin") + "_choir" +
                       std::to_string(info.param.choir + 1) + "_" + info.param.pitch + "_" + info.param.temperament;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// NaN (nothing heard) counts as far off.
double off(double cents)
{
    return std::isnan(cents) ? 1e9 : std::abs(cents);
}

class TunerByEar : public testing::TestWithParam<Setting> {};

}  // namespace

TEST_P(TunerByEar, NeverWorseThanUntunedAndOnTheTableSaveTheWolves)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "single-threaded listening: nothing for ThreadSanitizer to see, at sixty times the cost";
#endif
    const Setting& s = GetParam();
    measure::Setting setting{s.instrument, s.pitch, s.temperament, s.choir, false};
    std::vector<measure::KeyPitch> untuned, tuned;
    std::string error;
    ASSERT_TRUE(measure::keyPitches(setting, {}, untuned, error)) << error;
    setting.correction = true;
    ASSERT_TRUE(measure::keyPitches(setting, {}, tuned, error)) << error;
    ASSERT_EQ(tuned.size(), untuned.size());
    ASSERT_GT(tuned.size(), 40u);
    for (std::size_t i = 0; i < tuned.size(); ++i) {
        const auto& before = untuned[i];
        const auto& after = tuned[i];
        SCOPED_TRACE("key " + std::to_string(after.key));
        EXPECT_LE(off(after.peakCents), off(before.peakCents) + halfCent) << after.peakCents << " untuned " << before.peakCents;
        EXPECT_LE(off(after.seriesCents), off(before.seriesCents) + halfCent)
            << after.seriesCents << " untuned " << before.seriesCents;
        if (std::find(s.wolves.begin(), s.wolves.end(), after.key) == s.wolves.end()) {
            EXPECT_LE(off(after.peakCents), halfCent);
            EXPECT_LE(off(after.seriesCents), halfCent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, TunerByEar, testing::ValuesIn(settings), nameOf);
