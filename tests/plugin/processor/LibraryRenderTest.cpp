// The library instruments through the render tool: listed, chosen by name, analysed, and
// each one rendered to finite sound.

#include "DesignReport.h"
#include "instrument/InstrumentLibrary.h"
#include "Renderer.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using render::parseArguments;

TEST(RenderOptions, ListsTheLibraryAndAnalysesAnInstrumentWithoutAnOutputFile)
{
    std::string error;
    auto options = parseArguments({"--list-instruments"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->listInstruments);

    options = parseArguments({"--analysis", "--instrument", "Italian single (Naples c. 1620)", "--rate", "44100"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->analysis);
    EXPECT_EQ(options->instrumentFile, "Italian single (Naples c. 1620)");

    EXPECT_FALSE(parseArguments({"--list-instruments=yes"}, error));
    EXPECT_NE(error.find("--list-instruments takes no value"), std::string::npos) << error;

    // A name that is neither in the library nor a file.
    options = parseArguments({"--analysis", "--instrument", "Nowhere virginal"}, error);
    ASSERT_TRUE(options) << error;
    std::string text;
    EXPECT_FALSE(render::instrumentText(*options, text, error));
    EXPECT_NE(error.find("--list-instruments"), std::string::npos) << error;
}

TEST(RenderTool, PlaysEveryLibraryInstrumentByNameToFiniteSound)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-library-test", "", false);
    ASSERT_TRUE(folder.createDirectory());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& entry : cbx::instrumentLibrary()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(render::isLibraryName(entry.name));

        std::string text, report, error;
        auto analysis = parseArguments({"--analysis", "--instrument", entry.name}, error);
        ASSERT_TRUE(analysis) << error;
        ASSERT_TRUE(render::instrumentText(*analysis, text, error)) << error;
        EXPECT_EQ(text, entry.text);
        ASSERT_TRUE(render::designReport(text, 48000.0, report, error)) << error;
        EXPECT_EQ(report.rfind(entry.name + "\n", 0), 0u);

        const auto out = folder.getChildFile("note.wav");
        auto options = parseArguments({"--instrument", entry.name, "--notes", "41:0:0.3,60:0.05:0.3,79:0.1:0.3",
                                       "--tail", "0.2", "--bits", "32", "--out", out.getFullPathName().toStdString()},
                                      error);
        ASSERT_TRUE(options) << error;
        render::RenderSummary summary;
        ASSERT_TRUE(render::renderToFile(*options, summary, error)) << error;
        EXPECT_GT(summary.peak, 0.01);

        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(out));
        ASSERT_NE(reader, nullptr);
        juce::AudioBuffer<float> sound(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        ASSERT_TRUE(reader->read(&sound, 0, sound.getNumSamples(), 0, true, true));
        for (int c = 0; c < sound.getNumChannels(); ++c)
            for (int i = 0; i < sound.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(sound.getSample(c, i)));
    }
    folder.deleteRecursively();
}
