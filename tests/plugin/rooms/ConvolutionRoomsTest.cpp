// The convolution as the processor runs it: which response the loader sends for each
// room choice, file and sample rate, what it leaves alone, and what the convolution then
// holds. Rooms are taken up at once with takeUpImpulseResponseNow, so the response in use
// is known exactly (its length) without waiting for the framework's loader thread.

#include "ProcessorHarness.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

using harness::Host;
using harness::setParameter;

namespace {

constexpr int fileChoice = 4;

// The room choice set before prepareToPlay, the first request served and taken up.
std::unique_ptr<Host> hostWithRoom(int room, double rate = 48000.0)
{
    auto host = std::make_unique<Host>(rate);
    setParameter(*host->processor, "convRoom", static_cast<float>(room));
    host->prepare(false);
    host->processor->takeUpImpulseResponseNow();
    return host;
}

// Serves the request that a change raised, as the message loop would.
void serve(DulvaneSingleProcessor& p)
{
    p.handleUpdateNowIfNeeded();
}

}  // namespace

TEST(ConvolutionRooms, EachRoomIsTakenUpWithItsGeneratedLength)
{
    // Lengths at 48 kHz with the generator's single-precision arithmetic.
    const int lengths[] = {352799, 131039, 85680, 37800};
    for (int room = 0; room < 4; ++room) {
        const auto host = hostWithRoom(room);
        DulvaneSingleProcessor& p = *host->processor;
        EXPECT_EQ(p.loadedRoom, room);
        EXPECT_EQ(p.responsesLoaded, 1) << room;
        EXPECT_EQ(p.convolution.getCurrentIRSize(), lengths[room]) << generatedRooms[static_cast<size_t>(room)].name;
        EXPECT_FALSE(p.pendingResponse.isPending());
    }
}

TEST(ConvolutionRooms, TheSameRoomAgainLoadsNothingAndAnotherRoomLoads)
{
    const auto host = hostWithRoom(1);
    DulvaneSingleProcessor& p = *host->processor;
    ASSERT_EQ(p.responsesLoaded, 1);

    setParameter(p, "convRoom", 2.0f);
    serve(p);
    EXPECT_EQ(p.loadedRoom, 2);
    EXPECT_EQ(p.responsesLoaded, 2);
    EXPECT_TRUE(p.pendingResponse.isPending());

    // Away and back before the message thread gets to it: one request, for the room that
    // is already loaded.
    setParameter(p, "convRoom", 0.0f);
    setParameter(p, "convRoom", 2.0f);
    serve(p);
    EXPECT_EQ(p.loadedRoom, 2);
    EXPECT_EQ(p.responsesLoaded, 2);
    EXPECT_FALSE(p.irDirty.load());

    // The room reaches the convolution through the next block.
    host->render(512);
    EXPECT_FALSE(p.pendingResponse.isPending());
}

TEST(ConvolutionRooms, RequestsWaitForASampleRate)
{
    DulvaneSingleProcessor p;
    setParameter(p, "convRoom", 3.0f);
    serve(p);
    EXPECT_TRUE(p.irDirty.load());
    EXPECT_EQ(p.responsesLoaded, 0);
    EXPECT_EQ(p.loadedRoom, -1);

    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    p.takeUpImpulseResponseNow();
    EXPECT_EQ(p.loadedRoom, 3);
    EXPECT_EQ(p.convolution.getCurrentIRSize(), 37800);
}

TEST(ConvolutionRooms, ANewRateMakesTheRoomAgainAndSoDoesTheSameRate)
{
    const auto host = hostWithRoom(0);
    DulvaneSingleProcessor& p = *host->processor;
    ASSERT_EQ(p.convolution.getCurrentIRSize(), 352799);

    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(p.loadedRoom, -1);
    p.takeUpImpulseResponseNow();
    EXPECT_EQ(p.loadedRoom, 0);
    EXPECT_EQ(p.responsesLoaded, 2);
    EXPECT_EQ(p.convolution.getCurrentIRSize(), makeRoomResponse(0, 44100.0).numSamples());

    p.prepareToPlay(44100.0, 512);
    p.takeUpImpulseResponseNow();
    EXPECT_EQ(p.responsesLoaded, 3);
}

TEST(ConvolutionRooms, TheFileChoiceWithoutAFile)
{
    // Right after start nothing is loaded yet: "Panelled chamber" plays, the choice stays.
    {
        const auto host = hostWithRoom(fileChoice);
        DulvaneSingleProcessor& p = *host->processor;
        EXPECT_EQ(p.loadedRoom, 3);
        EXPECT_EQ(p.convolution.getCurrentIRSize(), 37800);
        EXPECT_FLOAT_EQ(p.parameters.getRawParameterValue("convRoom")->load(), 4.0f);
    }
    // Later, whatever is loaded keeps playing.
    {
        const auto host = hostWithRoom(1);
        DulvaneSingleProcessor& p = *host->processor;
        setParameter(p, "convRoom", static_cast<float>(fileChoice));
        serve(p);
        EXPECT_EQ(p.loadedRoom, 1);
        EXPECT_EQ(p.responsesLoaded, 1);

        // A folder is not a file; neither is a name that is not a full path, nor a device
        // that would never end.
        for (const juce::String& path : {juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName(),
                                        juce::String("click-48k-mono.wav"), juce::String("/dev/zero")}) {
            p.irFilePath = path;
            p.irDirty = true;
            p.handleAsyncUpdate();
            EXPECT_FALSE(p.irDirty.load());
        }
        EXPECT_EQ(p.loadedRoom, 1);
        EXPECT_EQ(p.responsesLoaded, 1);
    }
}

TEST(ConvolutionRooms, BeforeItsFirstResponseTheConvolutionIsSilent)
{
    // No message loop runs here: the room is never made, and the wet signal must be
    // silence, not the strings passed straight through.
    auto renderWith = [](bool convMute) {
        Host host;
        setParameter(*host.processor, "ambMute", 1.0f);
        setParameter(*host.processor, "convMute", convMute ? 1.0f : 0.0f);
        host.prepare();
        return host.render(9600, {{0, harness::on(60)}, {1200, harness::on(64)}});
    };
    const auto muted = renderWith(true);
    EXPECT_GT(harness::rms(muted, 0, 0, 9600), 1e-3);
    EXPECT_EQ(harness::maxDifference(renderWith(false), muted), 0.0f);
}
