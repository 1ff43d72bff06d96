// Finding the header and the tracks of a standard MIDI file; see MidiFileChunks.h.

#include "midi/MidiFileChunks.h"

#include <algorithm>

namespace midiFile {

namespace {

/// A cursor over the data that never reads past its end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}

    std::size_t remaining() const { return left; }
    const std::uint8_t* position() const { return at; }

    bool read32(std::uint32_t& value)
    {
        if (left < 4)
            return false;
        value = static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
                static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]);
        skip(4);
        return true;
    }

    bool read16(std::uint32_t& value)
    {
        if (left < 2)
            return false;
        value = static_cast<std::uint32_t>(at[0]) << 8 | static_cast<std::uint32_t>(at[1]);
        skip(2);
        return true;
    }

    /// Moves on by `count` bytes, or to the end when fewer are left.
    void skip(std::size_t count)
    {
        const std::size_t step = std::min(count, left);
        at += step;
        left -= step;
    }

private:
    const std::uint8_t* at;
    std::size_t left;
};

constexpr std::uint32_t tag(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

/// Finds "MThd" at the start, or within the first words of a RIFF-wrapped file (where
/// it follows the RIFF and data headers).
bool findHeader(Reader& in)
{
    std::uint32_t word = 0;
    if (!in.read32(word))
        return false;
    if (word == tag("MThd"))
        return true;
    if (word != tag("RIFF"))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (!in.read32(word))
            return false;
        if (word == tag("MThd"))
            return true;
    }
    return false;
}

} // namespace

std::optional<Chunks> readChunks(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    if (!findHeader(in))
        return std::nullopt;

    // The header: its length, then format, number of tracks and time format. A length
    // beyond the data is no MIDI file; a length above six bytes holds fields this reader
    // does not know, skipped; a shorter one is taken as six, as the fields are always there.
    std::uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    if (!in.read32(headerLength) || headerLength > in.remaining())
        return std::nullopt;
    if (!in.read16(format) || !in.read16(trackCount) || !in.read16(division))
        return std::nullopt;
    if (format > 2)
        return std::nullopt;
    if (headerLength > 6)
        in.skip(headerLength - 6);

    Chunks chunks;
    chunks.format = static_cast<int>(format);
    chunks.timeFormat = static_cast<std::int16_t>(static_cast<std::uint16_t>(division));
    chunks.tracks.reserve(std::min<std::size_t>(trackCount, in.remaining() / 8 + 1));

    // The chunks, up to the announced number of tracks. A chunk needs its full eight-byte
    // head; fewer bytes at the end are ignored.
    while (chunks.tracks.size() < trackCount && in.remaining() >= 8) {
        std::uint32_t type = 0, length = 0;
        in.read32(type);
        in.read32(length);
        if (type == tag("MTrk")) {
            // A track cut short keeps what is there.
            const std::size_t kept = std::min<std::size_t>(length, in.remaining());
            chunks.tracks.push_back({in.position(), kept});
            in.skip(kept);
        } else if (length <= in.remaining()) {
            in.skip(length); // a chunk of another kind: skipped
        } else {
            break; // a chunk of another kind that runs past the end: nothing more to find
        }
    }

    // Without a single track chunk (none announced, or none found) there is nothing to
    // play: the file is no song, whatever its header says.
    if (chunks.tracks.empty())
        return std::nullopt;
    return chunks;
}

} // namespace midiFile
