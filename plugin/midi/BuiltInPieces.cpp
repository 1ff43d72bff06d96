#include "midi/BuiltInPieces.h"

#include "BinaryData.h"

namespace builtInPieces {

namespace {

struct PieceSet {
    const char* menuTitle;
    const char* resourcePrefix;
    int firstCatalogueNumber;
};

constexpr PieceSet sets[setCount] = {
    {"Two-Part Inventions (Orvald)", "invent", 772},
    {"Three-Part Inventions (Orvald)", "kqz", 787},
};

constexpr const char* keyNames[piecesPerSet] = {
    "C major", "C minor", "D major",  "D minor", "E-flat major", "E major",      "E minor", "F major",
    "F minor", "G major", "G minor",  "A major", "A minor",      "B-flat major", "B minor"};

bool exists(int set, int index)
{
    return set >= 0 && set < setCount && index >= 1 && index <= piecesPerSet;
}

}  // namespace

juce::String menuTitle(int set)
{
    return set >= 0 && set < setCount ? juce::String(sets[set].menuTitle) : juce::String();
}

juce::String keyName(int index)
{
    return index >= 1 && index <= piecesPerSet ? juce::String(keyNames[index - 1]) : juce::String();
}

int catalogueNumber(int set, int index)
{
    return exists(set, index) ? sets[set].firstCatalogueNumber + index - 1 : 0;
}

juce::String resourceName(int set, int index)
{
    if (!exists(set, index))
        return {};
    const int number = set == 0 ? index : catalogueNumber(set, index);
    return juce::String(sets[set].resourcePrefix) + juce::String(number) + "_mid";
}

juce::String songName(int set, int index)
{
    if (!exists(set, index))
        return {};
    return "No. " + juce::String(index) + " in " + keyName(index) + "  (KQZ " +
           juce::String(catalogueNumber(set, index)) + ")";
}

const char* embeddedData(int set, int index, int& size)
{
    size = 0;
    const juce::String name = resourceName(set, index);
    if (name.isEmpty())
        return nullptr;
    const char* data = BinaryData::getNamedResource(name.toRawUTF8(), size);
    if (data == nullptr)
        size = 0;
    return data;
}

std::shared_ptr<const MidiFilePlayer::Song> readPiece(int set, int index, juce::String& error)
{
    int size = 0;
    const char* data = embeddedData(set, index, size);
    if (data == nullptr)
        return {};
    juce::MemoryInputStream stream(data, static_cast<std::size_t>(size), false);
    return MidiFilePlayer::readSong(stream, songName(set, index), error);
}

}  // namespace builtInPieces
