// The processor's end of life where the framework is already gone: a harness or host
// may delete it after the framework shut down, when no message manager exists. Its
// destructor must still return. The test runs in a child process of its own (the
// framework is shut down there for good), destroys the processor on a thread and gives
// it a bounded time: a destructor that waits forever fails the test instead of hanging it.

#include "processor/DulvaneSingleProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace {

void destroyAfterTheFrameworkShutDown()
{
    auto processor = std::make_unique<DulvaneSingleProcessor>();
    processor->setRateAndBufferSizeDetails(48000.0, 256);
    processor->prepareToPlay(48000.0, 256);  // a room request is pending: an async update waits
    juce::shutdownJuce_GUI();                // the test's own initialiser was the only one
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        std::_Exit(2);

    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    std::thread([&processor, &destroyed] {
        processor.reset();
        destroyed.set_value();
    }).detach();
    std::_Exit(done.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? 0 : 1);
}

}  // namespace

TEST(ProcessorLifetime, DestroyedWithoutAMessageManagerItReturns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this busy one
    EXPECT_EXIT(destroyAfterTheFrameworkShutDown(), ::testing::ExitedWithCode(0), "");
}
