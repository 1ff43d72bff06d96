#pragma once
// The smallest damaged float file: the 96 kHz mono float room that sox wrote
// (tools/generate/make-ir-fixtures.sh) with one sample replaced. Sample 100 lies in the part that
// trimming keeps (the room starts at once), 1 ms into the sound.

#include <juce_core/juce_core.h>

#include <cstring>

namespace fixtures {

inline juce::File fixture(const char* name)
{
    return juce::File(DULVANE_FIXTURES_DIR).getChildFile(name);
}

/// Writes the room to `file` with sample `index` set to `value`; false if it could not.
inline bool writeFloatRoomWithSample(const juce::File& file, float value, int index = 100)
{
    juce::MemoryBlock bytes;
    if (!fixture("room-96k-mono-float.wav").loadFileAsData(bytes))
        return false;
    auto* data = static_cast<char*>(bytes.getData());
    // Walk the RIFF chunks to the sample data.
    for (size_t at = 12; at + 8 <= bytes.getSize();) {
        const auto length = static_cast<size_t>(juce::ByteOrder::littleEndianInt(data + at + 4));
        if (std::memcmp(data + at, "data", 4) == 0) {
            const size_t sample = at + 8 + 4 * static_cast<size_t>(index);
            if (sample + 4 > bytes.getSize())
                return false;
            std::memcpy(data + sample, &value, 4);  // little-endian, as the machines we run on
            return file.replaceWithData(bytes.getData(), bytes.getSize());
        }
        at += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace fixtures
