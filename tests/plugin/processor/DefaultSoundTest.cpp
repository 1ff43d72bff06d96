// With every parameter of the registers and touch at its default, the
// instrument sounds bit for bit as it did before they came: a few passages, rendered
// through the whole processor by the render tool (strings on the board, tone, the
// ambient reverb, limiter) and written as 32-bit float WAV files, hash to the values
// recorded from the instrument as it was before those parameters existed. The room is
// muted: its FFT may change within a stated bound without touching the strings.
//
// The values were recorded from a Release build on the AVX-512 kernels; other kernel
// builds sum in another order and round differently, so elsewhere the test stands aside.

#include "FileHash.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool onTheRecordedKernels()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__x86_64__) || !defined(__GNUC__)
    return false;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#endif
}

struct Passage {
    const char* what;
    std::vector<std::string> arguments;
    std::uint64_t recorded;
};

}  // namespace

TEST(DefaultSound, PassagesAtTheDefaultsHashAsBeforeTheAdditions)
{
    if (!onTheRecordedKernels())
        GTEST_SKIP() << "hashes recorded on the AVX-512 kernels of a Release build";
    const std::vector<Passage> passages{
        {"a chord, released key by key",
         {"--notes", "43:0:0.6,55:0.1:0.5,60:0.2:0.4,64:0.25:0.3,67:0.3:0.3", "--tail", "0.5"},
         0xb6ebf81718108363ull},
        {"low keys at A = 440 Hz under the pedal, 44.1 kHz in odd blocks",
         {"--notes", "35:0:0.4,38:0.1:0.5,62:0.2:0.3", "--sustain-pedal", "0.25:0.7", "--param", "pitch=2",
          "--rate", "44100", "--block", "100", "--tail", "0.4"},
         0x12859775ffe0201aull},
        {"coupling off, equal temperament",
         {"--notes", "36:0:0.5,39:0.1:0.4,76:0.2:0.3", "--param", "coupled=off", "--param", "temperament=Equal",
          "--tail", "0.3"},
         0xbe6d94209f938e6bull},
    };
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("dulvane-default-sound", "", false);
    ASSERT_TRUE(folder.createDirectory());
    for (const Passage& passage : passages) {
        SCOPED_TRACE(passage.what);
        const auto file = folder.getChildFile("passage.wav");
        std::vector<std::string> arguments = passage.arguments;
        for (const char* extra : {"--param", "convMute=on", "--bits", "32", "--out"})
            arguments.emplace_back(extra);
        arguments.push_back(file.getFullPathName().toStdString());
        std::string error;
        const auto options = render::parseArguments(arguments, error);
        ASSERT_TRUE(options) << error;
        render::RenderSummary summary;
        ASSERT_TRUE(render::renderToFile(*options, summary, error)) << error;
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(fnv1a(bytes), passage.recorded) << std::hex << "0x" << fnv1a(bytes);
    }
    folder.deleteRecursively();
}
