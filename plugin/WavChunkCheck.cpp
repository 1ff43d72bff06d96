#include "WavChunkCheck.h"

#include <cstring>

bool wavChunksFit(juce::InputStream& stream)
{
    if (!stream.setPosition(0))
        return true;
    char tag[4];
    if (stream.read(tag, 4) != 4 || (std::memcmp(tag, "RIFF", 4) != 0 && std::memcmp(tag, "RF64", 4) != 0))
        return true;
    stream.readInt();  // the file's length: the reader walks on to the stream's end as well
    if (stream.read(tag, 4) != 4 || std::memcmp(tag, "WAVE", 4) != 0)
        return true;

    const juce::int64 total = stream.getTotalLength();
    for (juce::int64 at = stream.getPosition(); at >= 0 && at + 8 <= total;) {
        if (!stream.setPosition(at) || stream.read(tag, 4) != 4)
            return true;
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(stream.readInt()));
        // The sound data may be cut short (the walk then ends with it); nothing else may.
        if (std::memcmp(tag, "data", 4) != 0 && length > total - (at + 8))
            return false;
        const juce::int64 end = at + 8 + length;
        at = end + (end & 1);  // chunks start on even offsets
    }
    return true;
}
