// The transport: the message thread's controls and the audio thread's per-block walk
// through the song.

#include "midi/MidiFilePlayer.h"

#include <algorithm>
#include <cmath>

void MidiFilePlayer::setSong(std::shared_ptr<const Song> newSong)
{
    retiredSong = std::move(song);
    song = std::move(newSong);
    publishedSong.store(song);
    songChanged.store(true);
    playing.store(false);
}

bool MidiFilePlayer::togglePlaying()
{
    if (song == nullptr)
        return false;
    bool was = playing.load();
    while (!playing.compare_exchange_weak(was, !was)) {
    }
    return true;
}

void MidiFilePlayer::rewind()
{
    playing.store(false);
    rewindRequest.store(true);
}

void MidiFilePlayer::setLooping(bool shouldLoop)
{
    looping.store(shouldLoop);
}

void MidiFilePlayer::setTempoPercent(double percent)
{
    tempo.store(std::clamp(percent / 100.0, 0.25, 2.0));
}

void MidiFilePlayer::addSilence(juce::MidiBuffer& midi, int sample, const Song* played) noexcept
{
    const unsigned channels = 1u | (played != nullptr ? played->channels : 0u);
    for (int channel = 1; channel <= 16; ++channel) {
        if ((channels & (1u << (channel - 1))) == 0)
            continue;
        midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, 0), sample);
        midi.addEvent(juce::MidiMessage::controllerEvent(channel, 123, 0), sample);
    }
}

void MidiFilePlayer::renderNextBlock(juce::MidiBuffer& midi, int numSamples, double sampleRate) noexcept
{
    if (songChanged.exchange(false)) {
        // The replaced song's channels are the ones that may hold keys down.
        addSilence(midi, 0, audioSong.get());
        // The message thread still holds the replaced song (`song` or `retiredSong`), so
        // dropping our reference here does not free it on this thread.
        audioSong = publishedSong.load();
        songTime = 0.0;
        nextEvent = 0;
    }
    if (rewindRequest.exchange(false)) {
        songTime = 0.0;
        nextEvent = 0;
        addSilence(midi, 0, audioSong.get());
    }

    if (playing.load() && audioSong != nullptr && sampleRate > 0.0 && numSamples > 0) {
        sounding = true;
        // The editor clamps the factor; clamping again keeps a stray value from stalling time.
        const double factor = std::clamp(tempo.load(), 0.25, 2.0);
        const double end = numSamples / sampleRate * factor + songTime;
        const auto& events = audioSong->events;
        const double lastSample = numSamples - 1;
        const std::uint64_t limit = nextEvent + maxEventsPerBlock;
        while (nextEvent < events.size() && nextEvent < limit && events[nextEvent].timeSeconds < end) {
            const TimedEvent& e = events[nextEvent];
            // Clamp in double before converting, so that no offset can overflow an int.
            const double offset = std::clamp((e.timeSeconds - songTime) / factor * sampleRate, 0.0, lastSample);
            midi.addEvent(e.message, static_cast<int>(offset));
            ++nextEvent;
        }
        songTime = end;
        if (songTime >= audioSong->length) {
            addSilence(midi, numSamples - 1, audioSong.get());
            nextEvent = 0;
            if (looping.load()) {
                // The overshoot carries into the next pass (wrapped, should a block ever
                // outlast a whole song).
                const double length = audioSong->length;
                songTime = length > 0.0 ? std::fmod(songTime - length, length) : 0.0;
            } else {
                songTime = 0.0;
                playing.store(false);
                sounding = false;
            }
        }
    } else {
        if (sounding)
            addSilence(midi, 0, audioSong.get());
        sounding = false;
    }
    position.store(songTime);
}
