// The status line and the player's time format.
#include "StatusText.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusText, PlayTimeIsMinutesAndPaddedSeconds)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00"}, {0.99, "0:00"}, {9.0, "0:09"}, {59.999, "0:59"}, {60.0, "1:00"},
        {75.9, "1:15"}, {3725.0, "62:05"}, {-3.0, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(velmora::formatPlayTime(c.seconds), c.text) << c.seconds;
}

TEST(StatusText, LineNamesInstrumentKeysPitchAndTemperament)
{
    velmora::InstrumentStatus status;
    status.name = "Dulvane single";
    status.builtCount = 58;
    EXPECT_EQ(velmora::makeStatusLine(status),
              "Dulvane single  -  58 keys  -  A = 415 Hz  -  Quarter-comma meantone on C");

    const struct {
        float pitch, temperament, tonic;
        const char* tail;
    } cases[] = {
        {0.0f, 0.0f, 5.0f, "A = 392 Hz  -  Equal"},  // equal temperament has no centre
        {2.0f, 2.0f, 3.0f, "A = 440 Hz  -  Pythagorean on Eb"},
        {3.0f, 1.0f, 11.0f, "A = 466 Hz  -  Quarter-comma meantone on B"},
        {2.5f, 1.5f, 8.5f, "A = 466 Hz  -  Pythagorean on A"},  // halves round away from zero
        {9.0f, -4.0f, 40.0f, "A = 442 Hz  -  Equal"},          // clamped
        {4.0f, 7.0f, 2.0f, "A = 430 Hz  -  Werckmeister III on D"},
        {5.0f, 12.0f, 10.0f, "A = 435 Hz  -  Neidhardt (large city, 1724) on Bb"},
        {6.0f, 14.0f, 0.0f, "A = 442 Hz  -  Just intonation (5-limit) on C"},
        {1.0f, 15.0f, 0.0f, "A = 415 Hz  -  Equal (no tuning file)"},  // the tuning-file choice, no file yet
    };
    for (const auto& c : cases) {
        status.pitch = c.pitch;
        status.temperament = c.temperament;
        status.tonic = c.tonic;
        EXPECT_EQ(velmora::makeStatusLine(status), juce::String("Dulvane single  -  58 keys  -  ") + c.tail);
    }
}

TEST(StatusText, FineTuningAndTuningFilesShowInTheLine)
{
    velmora::InstrumentStatus status;
    status.name = "Dulvane single";
    status.builtCount = 58;
    const struct {
        float temperament, fineTune;
        const char* file;
        bool mapped;
        const char* tail;
    } cases[] = {
        {1.0f, 3.5f, "", false, "A = 415 Hz  -  Quarter-comma meantone on C  +3.5 cents"},
        {0.0f, -12.25f, "", false, "A = 415 Hz  -  Equal  -12.2 cents"},
        {1.0f, 0.04f, "", false, "A = 415 Hz  -  Quarter-comma meantone on C"},  // shows as 0.0: nothing
        {15.0f, 0.0f, "young.scl", false, "A = 415 Hz  -  young.scl on C"},
        {15.0f, 1.0f, "bohlen.scl + bp.kbm", true, "bohlen.scl + bp.kbm  +1.0 cents"},
        {2.0f, 0.0f, "young.scl", false, "A = 415 Hz  -  Pythagorean on C"},  // loaded but not chosen
    };
    for (const auto& c : cases) {
        status.temperament = c.temperament;
        status.fineTune = c.fineTune;
        status.tuningFileName = c.file;
        status.tuningFileMapped = c.mapped;
        EXPECT_EQ(velmora::makeStatusLine(status), juce::String("Dulvane single  -  58 keys  -  ") + c.tail);
    }
}

TEST(StatusText, LineEndsWithTheInstrumentFileAndGivesWayWhileBuilding)
{
    velmora::InstrumentStatus status;
    status.name = "Flemish single";
    status.builtCount = 51;
    status.temperament = 0.0f;
    status.sourcePath = "/home/player/instruments/flemish.json";
    EXPECT_EQ(velmora::makeStatusLine(status),
              "Flemish single  -  51 keys  -  A = 415 Hz  -  Equal  -  flemish.json");

    status.building = true;
    EXPECT_EQ(velmora::makeStatusLine(status), "Stringing the instrument...");
}

}  // namespace
