#include "rooms/AiffRecordCheck.h"

#include <algorithm>
#include <cstring>

namespace {

// The smallest marker (id 2, position 4, an empty padded name 2) and the smallest
// comment (time stamp 4, marker id 2, text length 2, no text).
constexpr juce::int64 smallestRecordBytes = 8;

bool readTag(juce::InputStream& stream, char (&tag)[4])
{
    return stream.read(tag, 4) == 4;
}

}  // namespace

bool aiffRecordCountsFit(juce::InputStream& stream)
{
    if (!stream.setPosition(0))
        return true;
    char tag[4];
    if (!readTag(stream, tag) || std::memcmp(tag, "FORM", 4) != 0)
        return true;
    stream.readIntBigEndian();  // the form's length: the reader walks on to the stream's end as well
    if (!readTag(stream, tag) || (std::memcmp(tag, "AIFF", 4) != 0 && std::memcmp(tag, "AIFC", 4) != 0))
        return true;

    const juce::int64 total = stream.getTotalLength();
    for (juce::int64 at = stream.getPosition(); at >= 0 && at + 8 <= total;) {
        if (!stream.setPosition(at) || !readTag(stream, tag))
            return true;
        const auto length = static_cast<juce::int64>(static_cast<juce::uint32>(stream.readIntBigEndian()));
        if (std::memcmp(tag, "MARK", 4) == 0 || std::memcmp(tag, "COMT", 4) == 0) {
            // What the chunk holds in this file: its length may claim more than is there.
            const juce::int64 held = std::min(length, total - (at + 8));
            const auto records = static_cast<juce::uint16>(stream.readShortBigEndian());
            if (2 + records * smallestRecordBytes > held)
                return false;
        }
        const juce::int64 end = at + 8 + length;
        at = end + (end & 1);  // chunks start on even offsets
    }
    return true;
}
