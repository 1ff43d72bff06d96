// The processor's MIDI file operations (message thread): a file or a built-in piece is
// read whole into a song and handed to the player; a failure leaves the player's song,
// position and transport as they were.

#include "midi/BuiltInPieces.h"
#include "processor/DulvaneSingleProcessor.h"

bool DulvaneSingleProcessor::loadMidiFile(const juce::File& file, juce::String& error)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk()) {
        error = "Not a readable MIDI file.";
        return false;
    }
    auto song = MidiFilePlayer::readSong(stream, file.getFileName(), error);
    if (song == nullptr)
        return false;
    player.setSong(std::move(song));
    return true;
}

bool DulvaneSingleProcessor::loadBuiltInPiece(int set, int index, juce::String& error)
{
    auto song = builtInPieces::readPiece(set, index, error);
    if (song == nullptr)
        return false;
    player.setSong(std::move(song));
    return true;
}
