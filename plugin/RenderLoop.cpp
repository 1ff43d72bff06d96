// The render callback: one block from MIDI to output, on the audio thread. The stages
// run in a fixed order: MIDI merge, pick up the latest build, settings and tuning,
// event-split string rendering, tone filter, the two reverb sends, the output stage.
// Nothing here locks a lock of ours, waits or allocates (a block longer than the
// prepared size grows the work buffers: the one exception).

#include "DulvaneSingleProcessor.h"

#include "ToneFilter.h"

#include <algorithm>
#include <cmath>

void DulvaneSingleProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), 2);
    buffer.clear();
    if (n <= 0 || channels == 0 || currentSampleRate <= 0.0)
        return;

    // The MIDI file player runs only inside the standalone application: a host plays its own
    // sequences. Its due events join `midi` before the on-screen keyboard's, so the
    // keyboard shows what the song plays.
    if (wrapperType == wrapperType_Standalone)
        player.renderNextBlock(midi, n, currentSampleRate);

    followKeyboard(midi, n);

    // Held to the end of the block, so the build cannot go away mid-block.
    const std::shared_ptr<const StringBank::Built> build = bank.latest.load();
    if (build != nullptr && build->board != boardBank) {
        boardBank = build->board;
        engine.setBoardBank(boardBank);
    }

    engine.damperMs.store(rawParameters.damper->load());
    engine.coupling.store(isOn(rawParameters.coupled->load()));
    engine.releaseLevel.store(rawParameters.release->load());
    engine.buffStop.store(isOn(rawParameters.buff->load()));
    engine.tunerCorrection.store(isOn(rawParameters.tunerCorrection->load()));
    pendingTuningFile.deliverTo(tuning);
    tuning.refresh(rawParameters.pitch->load(), rawParameters.temperament->load(), rawParameters.tonic->load(),
                   rawParameters.fineTune->load());

    const float volume = rawParameters.volume->load();
    const float gain = 3.0f * volume * volume;

    int rendered = 0;
    for (const auto event : midi) {
        const int at = std::clamp(event.samplePosition, 0, n);
        if (at > rendered) {
            renderEngine(buffer, channels, rendered, at, gain);
            rendered = at;
        }
        dispatch(event.data, event.numBytes, build.get());
    }
    if (rendered < n)
        renderEngine(buffer, channels, rendered, n, gain);

    applyToneFilter(buffer, channels);
    fillWorkBuffers(buffer, channels, n);
    runAmbient(n);
    runConvolution(n);

    ambientGain.setTargetValue(ambientGainTarget());
    convGain.setTargetValue(convGainTarget());
    writeOutput(buffer, channels, n);
}

void DulvaneSingleProcessor::followKeyboard(juce::MidiBuffer& midi, int numSamples) noexcept
{
    bool systemExclusive = false;
    for (const auto event : midi)
        systemExclusive = systemExclusive || (event.numBytes > 0 && event.data[0] == 0xf0);
    if (!systemExclusive) {
        keyboardState.processNextMidiBuffer(midi, 0, numSamples, true);
        return;
    }
    // The keyboard state makes a message object of every event it sees, and one of a
    // system-exclusive message (a tuning message) lives on the heap: it sees the other
    // events only, and the tuning messages join again afterwards. The buffers keep their
    // capacity, so nothing is allocated here.
    keyboardEvents.clear();
    for (const auto event : midi)
        if (event.data[0] != 0xf0)
            keyboardEvents.addEvent(event.data, event.numBytes, event.samplePosition);
    keyboardState.processNextMidiBuffer(keyboardEvents, 0, numSamples, true);
    for (const auto event : midi)
        if (event.numBytes > 0 && event.data[0] == 0xf0)
            keyboardEvents.addEvent(event.data, event.numBytes, event.samplePosition);
    midi.clear();
    midi.addEvents(keyboardEvents, 0, -1, 0);
}

void DulvaneSingleProcessor::renderEngine(juce::AudioBuffer<float>& buffer, int channels, int from, int to,
                                          float gain) noexcept
{
    float* pointers[2] = {buffer.getWritePointer(0, from),
                          channels > 1 ? buffer.getWritePointer(1, from) : nullptr};
    engine.render(pointers, channels, to - from, gain);
}

// Channel numbers are ignored and velocity is not used. The event is read from its raw
// bytes, so that no message object (which may hold a long system-exclusive message on
// the heap) is made on the audio thread. A MIDI tuning message retunes at once: the
// strings read their frequency again at the start of the next stretch.
void DulvaneSingleProcessor::dispatch(const juce::uint8* data, int numBytes,
                                      const StringBank::Built* build) noexcept
{
    if (numBytes > 0 && data[0] == 0xf0) {
        tuning.applyMidiTuning(data, numBytes);
        return;
    }
    if (numBytes < 3)
        return;
    const int type = data[0] & 0xf0;
    const int key = data[1] & 0x7f;
    const int value = data[2] & 0x7f;

    if (type == 0x90 && value > 0) {
        if (build != nullptr && tuning.keySounds(key) && key < static_cast<int>(build->voices.size())) {
            const auto& voice = build->voices[static_cast<size_t>(key)];
            if (voice != nullptr)
                engine.noteOn(key, voice);
        }
    } else if (type == 0x80 || type == 0x90) {
        engine.noteOff(key);
    } else if (type == 0xb0) {
        if (key == 64)
            engine.setSustain(value >= 64);
        else if (key == 123 || key == 120)
            engine.allNotesOff();
    }
}

void DulvaneSingleProcessor::applyToneFilter(juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const float tone = rawParameters.tone->load();
    if (!toneFilter::engaged(tone))
        return;  // bypassed: the states keep their last values
    const float alpha = toneFilter::coefficient(tone, currentSampleRate);
    for (int c = 0; c < channels; ++c)
        toneFilter::process(buffer.getWritePointer(c), buffer.getNumSamples(), alpha, toneState[c]);
}

void DulvaneSingleProcessor::fillWorkBuffers(const juce::AudioBuffer<float>& buffer, int channels,
                                             int numSamples)
{
    if (numSamples > dryBuffer.getNumSamples()) {
        // A block longer than prepared: the only allocation on the audio thread.
        for (auto* work : {&dryBuffer, &ambientBuffer, &convBuffer})
            work->setSize(2, numSamples, false, false, false);
    }
    // A mono output feeds both sides of the reverbs with its one channel.
    const int second = std::min(channels - 1, 1);
    for (auto* work : {&dryBuffer, &ambientBuffer}) {
        work->copyFrom(0, 0, buffer, 0, 0, numSamples);
        work->copyFrom(1, 0, buffer, second, 0, numSamples);
    }
}

void DulvaneSingleProcessor::runAmbient(int numSamples) noexcept
{
    // The reverb reads its settings once, at the start of its block.
    ambientSettings.space.store(std::clamp(roundChoiceIndex(rawParameters.ambSpace->load()), 0, 2));
    ambientSettings.decay.store(rawParameters.ambDecay->load());
    ambientSettings.damping.store(rawParameters.ambDamp->load());
    ambient.process(ambientBuffer.getWritePointer(0), ambientBuffer.getWritePointer(1), numSamples);
}

void DulvaneSingleProcessor::runConvolution(int numSamples) noexcept
{
    // The dry signal reaches the convolution `convPre` milliseconds later.
    const float* dry[2] = {dryBuffer.getReadPointer(0), dryBuffer.getReadPointer(1)};
    float* wet[2] = {convBuffer.getWritePointer(0), convBuffer.getWritePointer(1)};
    preDelay.process(dry, wet, numSamples, static_cast<double>(rawParameters.convPre->load()));

    // A response the loader left for us goes to the convolution from this thread, the one
    // thread that may hand it one while it runs.
    pendingResponse.deliverTo(convolution);

    // The convolution's buffers hold one prepared block: a longer block goes through in
    // pieces of that size.
    juce::dsp::AudioBlock<float> whole(convBuffer);
    const int piece = std::max(convolutionBlockSize, 1);
    for (int from = 0; from < numSamples; from += piece) {
        auto part = whole.getSubBlock(static_cast<size_t>(from), static_cast<size_t>(std::min(piece, numSamples - from)));
        convolution.process(juce::dsp::ProcessContextReplacing<float>(part));
    }
}

void DulvaneSingleProcessor::writeOutput(juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    float* out[2] = {buffer.getWritePointer(0), channels > 1 ? buffer.getWritePointer(1) : nullptr};
    const float* dry[2] = {dryBuffer.getReadPointer(0), dryBuffer.getReadPointer(1)};
    const float* ambient[2] = {ambientBuffer.getReadPointer(0), ambientBuffer.getReadPointer(1)};
    const float* conv[2] = {convBuffer.getReadPointer(0), convBuffer.getReadPointer(1)};
    for (int i = 0; i < numSamples; ++i) {
        const float a = ambientGain.getNextValue();
        const float k = convGain.getNextValue();
        for (int c = 0; c < channels; ++c)
            out[c][i] = std::tanh(dry[c][i] + a * ambient[c][i] + k * conv[c][i]);
    }
}
