#pragma once
// The MIDI file player: a standard MIDI file reduced to a song, and the transport that
// plays it on the instrument.
//
// A song is the file's note-on, note-off and sustain-pedal events and its MIDI tuning
// messages (system exclusive) on one time line in seconds (at tempo factor 1), sorted by time with releases first at equal times, and a
// length one second past the last event. Ticks, tempo maps and tracks are resolved once,
// when the file is read, so that the audio thread only compares times and copies
// messages. A song never changes once built; it is shared as a pointer to const.
//
// The transport is driven from two threads. The message thread (the editor's buttons and
// loaders) writes single atomics and hands a new song over through an atomic shared
// pointer; the audio thread, once per block, loads it, advances the song time by the
// block's duration times the tempo factor and adds the events that fall into the block to
// the block's MIDI buffer at their sample offsets, where they take the same road as live
// MIDI. The audio side allocates nothing, takes no lock of its own and never frees a song:
// `retiredSong` keeps the replaced song alive on the message thread.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MidiFilePlayer {
public:
    struct TimedEvent {
        double timeSeconds = 0.0;  // from the start of the song, at tempo factor 1
        juce::MidiMessage message; // channel and data bytes as in the file
    };

    struct Song {
        std::vector<TimedEvent> events; // sorted: by time, releases first at equal times
        double length = 0.0;            // seconds: the last event's time + 1
        juce::String name;              // file name with extension, or the piece's title
        std::uint16_t channels = 0;     // the MIDI channels the events use: bit c - 1 for channel c
    };

    /// Reads a whole standard MIDI file. Returns the song with the given name, or an empty
    /// pointer with `error` set to "Not a readable MIDI file." or "The file contains no
    /// notes.". Message thread; never throws.
    static std::shared_ptr<const Song> readSong(juce::InputStream& stream, const juce::String& name,
                                                juce::String& error);

    // Message thread.
    /// Makes `newSong` current: stops the transport; the song starts at 0 with the next Play.
    void setSong(std::shared_ptr<const Song> newSong);
    /// Play / Pause. Returns false (and changes nothing) when no song is loaded.
    bool togglePlaying();
    /// Stop and go back to the beginning.
    void rewind();
    void setLooping(bool shouldLoop);
    /// Tempo from the editor's slider in percent; the factor is clamped to 0.25 .. 2.0.
    void setTempoPercent(double percent);

    /// At most this many song events go into one block; any further events already due
    /// follow at the start of the next blocks. Music never comes near it (the instrument
    /// has 16 voices); it bounds the audio thread's work, and the MIDI buffer's growth, for
    /// a file that stacks thousands of events on one instant.
    static constexpr std::uint64_t maxEventsPerBlock = 1024;
    /// The most events the silences add to one block: pedal up and all notes off on up to
    /// sixteen channels, up to three times (a new song, a rewind, then a pause or the
    /// song's end).
    static constexpr int maxSilenceEvents = 3 * 2 * 16;

    // Audio thread, once per block with at least one sample and a known sample rate.
    /// Adds the song's events that fall into the next `numSamples` samples to `midi`.
    void renderNextBlock(juce::MidiBuffer& midi, int numSamples, double sampleRate) noexcept;

    // Written by the message thread; the editor reads `song`'s name and length.
    std::shared_ptr<const Song> song;
    std::shared_ptr<const Song> retiredSong;
    std::atomic<bool> songChanged{false};
    std::atomic<bool> rewindRequest{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{false};
    std::atomic<double> tempo{1.0};
    // Written by the audio thread after every block: the song position in seconds.
    std::atomic<double> position{0.0};

private:
    /// Sustain up and all notes off at one sample position, on channel 1 and on every
    /// channel of `played` (the song that may have left notes held). Every channel
    /// matters to the on-screen keyboard: it lights keys per channel and releases them
    /// only on an all-notes-off of that channel.
    static void addSilence(juce::MidiBuffer& midi, int sample, const Song* played) noexcept;

    // The hand-over slot, touched only with atomic shared-pointer loads and stores.
    std::atomic<std::shared_ptr<const Song>> publishedSong;

    // Owned by the audio thread.
    std::shared_ptr<const Song> audioSong;
    double songTime = 0.0;       // song time at the start of the next block, seconds
    std::uint64_t nextEvent = 0; // first event not yet sent
    bool sounding = false;       // events went out in the previous block
};
