// With every parameter and file added since the original instrument at its default (the
// fine tuning at 0, no tuning file, no tuning message), a render is byte for byte the one
// the instrument made before they existed. The figure below is the FNV-1a hash of the WAV
// file the render tool wrote for these options from the code before the tuning work.
// The room is muted: it now runs on a different FFT, whose output matches the old one's
// within -100 dB rather than bit for bit (RoomConvolutionTest holds that bound); muted,
// it adds exact zeros, so everything else must still match to the last bit.

#include "FileHash.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(DefaultRender, IsByteIdenticalToTheRenderBeforeTheTuningWork)
{
    // Notes over the whole compass with the pedal, 32-bit float so that every sample
    // counts, and a block size that splits events inside blocks.
    const auto out = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getNonexistentChildFile("dulvane-default-render", ".wav", false);
    std::string error;
    auto options = render::parseArguments(
        {"--notes", "31:0:0.4,45:0.05:0.3,60:0.1:0.5,64:0.1:0.5,67:0.2:0.3,69:0.25:0.3,76:0.3:0.2,88:0.35:0.2",
         "--sustain-pedal", "0.2:0.6", "--tail", "0.4", "--block", "300", "--bits", "32", "--param", "convMute=on", "--out",
         out.getFullPathName().toStdString()},
        error);
    ASSERT_TRUE(options) << error;
    render::RenderSummary summary;
    ASSERT_TRUE(render::renderToFile(*options, summary, error)) << error;
    juce::MemoryBlock bytes;
    ASSERT_TRUE(out.loadFileAsData(bytes));
    out.deleteFile();
    EXPECT_EQ(fnv1a(bytes), 0x44db2ae723bf4280ull) << "size " << bytes.getSize();
}
