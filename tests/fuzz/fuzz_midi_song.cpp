// Any byte string as a standard MIDI file: it is read into a song or refused with one of
// the two messages. A song that comes out is well formed (finite, sorted times from 0 on,
// a length one second past the last event, data bytes below 128) and plays: a few blocks
// through the transport at both tempo extremes, looping, with every event landing inside
// its block and no block carrying more events than the transport allows.
#include "midi/MidiFilePlayer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkSong(const MidiFilePlayer::Song& song)
{
    check(!song.events.empty());
    double previous = 0.0;
    for (const auto& e : song.events) {
        check(std::isfinite(e.timeSeconds) && e.timeSeconds >= previous);
        previous = e.timeSeconds;
        check(e.message.isNoteOnOrOff() || e.message.isControllerOfType(64));
        const juce::uint8* bytes = e.message.getRawData();
        for (int i = 1; i < e.message.getRawDataSize(); ++i)
            check(bytes[i] < 0x80);
    }
    check(song.length == song.events.back().timeSeconds + 1.0);
}

// One block of the transport; the silences (pedal up, all notes off per channel) add a few more.
void playBlock(MidiFilePlayer& player, juce::MidiBuffer& midi, int numSamples)
{
    midi.clear();
    player.renderNextBlock(midi, numSamples, 48000.0);
    check(static_cast<std::uint64_t>(midi.getNumEvents()) <= MidiFilePlayer::maxEventsPerBlock + MidiFilePlayer::maxSilenceEvents);
    for (const auto meta : midi)
        check(meta.samplePosition >= 0 && meta.samplePosition < numSamples);
    check(std::isfinite(player.position.load()) && player.position.load() >= 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream(data, size, false);
    juce::String error;
    const auto song = MidiFilePlayer::readSong(stream, "fuzz.mid", error);
    if (song == nullptr) {
        check(error == "Not a readable MIDI file." || error == "The file contains no notes.");
        return 0;
    }
    checkSong(*song);

    MidiFilePlayer player;
    player.setSong(song);
    check(player.togglePlaying());
    juce::MidiBuffer midi;
    // Host-sized blocks at the normal tempo: the start of the song.
    for (int block = 0; block < 4; ++block)
        playBlock(player, midi, 512);
    // Long blocks at twice the tempo, looping: about 11 seconds of song, through the end
    // and round again for short songs.
    player.setLooping(true);
    player.setTempoPercent(200.0);
    for (int block = 0; block < 4; ++block)
        playBlock(player, midi, 65536);
    // The slowest tempo, then a rewind.
    player.setTempoPercent(25.0);
    playBlock(player, midi, 4096);
    player.rewind();
    playBlock(player, midi, 512);
    return 0;
}
