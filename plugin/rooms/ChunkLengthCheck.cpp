#include "rooms/ChunkLengthCheck.h"

#include <cstring>

namespace {

bool is(const char (&tag)[4], const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

}  // namespace

bool chunkLengthsFit(juce::InputStream& stream)
{
    if (!stream.setPosition(0))
        return true;
    char tag[4];
    if (stream.read(tag, 4) != 4)
        return true;
    const bool wav = is(tag, "RIFF") || is(tag, "RF64");
    if (!wav && !is(tag, "FORM"))
        return true;
    stream.readInt();  // the file's length: the readers walk on to the stream's end as well
    if (stream.read(tag, 4) != 4 || !(wav ? is(tag, "WAVE") : (is(tag, "AIFF") || is(tag, "AIFC"))))
        return true;
    const char* sound = wav ? "data" : "SSND";

    const juce::int64 total = stream.getTotalLength();
    for (juce::int64 at = stream.getPosition(); at >= 0 && at + 8 <= total;) {
        if (!stream.setPosition(at) || stream.read(tag, 4) != 4)
            return true;
        const auto length = static_cast<juce::int64>(
            static_cast<juce::uint32>(wav ? stream.readInt() : stream.readIntBigEndian()));
        // The sound data may be cut short (the walk then ends with it); nothing else may.
        if (!is(tag, sound) && length > total - (at + 8))
            return false;
        const juce::int64 end = at + 8 + length;
        at = end + (end & 1);  // chunks start on even offsets
    }
    return true;
}
