#include "RoomConvolution.h"

#include <algorithm>

namespace {

using Convolution = juce::dsp::Convolution;

// A silent one-sample response. Left without a response, the framework's convolution
// passes its input straight through.
juce::AudioBuffer<float> silence()
{
    juce::AudioBuffer<float> quiet(1, 1);
    quiet.clear();
    return quiet;
}

}  // namespace

RoomConvolution::RoomConvolution()
{
    early.loadImpulseResponse(silence(), 48000.0, Convolution::Stereo::no, Convolution::Trim::no,
                             Convolution::Normalise::no);
    makeLate(splitPointFor(512));
}

int RoomConvolution::splitPointFor(int maximumBlockSize)
{
    return juce::nextPowerOfTwo(std::max(maximumBlockSize, 8192));
}

void RoomConvolution::makeLate(int newSplitPoint)
{
    currentSplitPoint = newSplitPoint;
    loadedLateLength = 0;
    late = std::make_unique<Convolution>(Convolution::Latency{newSplitPoint}, loaderQueue);
    late->loadImpulseResponse(silence(), 48000.0, Convolution::Stereo::no, Convolution::Trim::no,
                              Convolution::Normalise::no);
}

void RoomConvolution::prepare(const juce::dsp::ProcessSpec& spec)
{
    const int newSplitPoint = splitPointFor(static_cast<int>(spec.maximumBlockSize));
    if (newSplitPoint != currentSplitPoint.load())
        makeLate(newSplitPoint);  // a part cut for another split point no longer fits
    early.prepare(spec);
    late->prepare(spec);
    lateOutput.setSize(static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize), false, false,
                       true);
}

void RoomConvolution::reset()
{
    early.reset();
    late->reset();
}

void RoomConvolution::load(ResponseParts&& parts, double sampleRate) noexcept
{
    if (parts.splitPoint != currentSplitPoint.load())
        return;
    loadedLateLength = parts.length - parts.early.getNumSamples();
    early.loadImpulseResponse(std::move(parts.early), sampleRate, Convolution::Stereo::yes, Convolution::Trim::no,
                             Convolution::Normalise::no);
    late->loadImpulseResponse(std::move(parts.late), sampleRate, Convolution::Stereo::yes, Convolution::Trim::no,
                              Convolution::Normalise::no);
}

void RoomConvolution::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    const size_t channels = std::min(block.getNumChannels(), static_cast<size_t>(lateOutput.getNumChannels()));
    const size_t samples = std::min(block.getNumSamples(), static_cast<size_t>(lateOutput.getNumSamples()));

    juce::dsp::AudioBlock<float> lateBlock(lateOutput);
    lateBlock = lateBlock.getSubsetChannelBlock(0, channels).getSubBlock(0, samples);
    auto input = block.getSubsetChannelBlock(0, channels).getSubBlock(0, samples);
    lateBlock.copyFrom(input);
    late->process(juce::dsp::ProcessContextReplacing<float>(lateBlock));
    early.process(juce::dsp::ProcessContextReplacing<float>(input));
    input += lateBlock;
}

void RoomConvolution::finishLoading()
{
    loaderFlush.prepare({48000.0, 1, 1});
}

int RoomConvolution::getCurrentIRSize() const
{
    return early.getCurrentIRSize() + loadedLateLength;
}
