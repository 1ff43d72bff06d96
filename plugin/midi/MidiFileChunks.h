#pragma once
// The chunk structure of a standard MIDI file, read as leniently as the files that other
// programs write ask for: the header ("MThd": format, number of tracks, time format) and
// the track chunks ("MTrk"), as byte ranges into the file for the event reader.
//
// What a strict reader refuses and this one takes:
// - chunks of other types beside the tracks are skipped, as the file format allows;
// - bytes after the last track (a stray byte, padding, a cut-off chunk) are ignored;
// - a track whose chunk runs past the end of the file (the file was cut short) keeps the
//   bytes that are there; the event reader plays it up to the damage. Declared tracks
//   that never start are simply missing;
// - a format-0 file that holds more than one track keeps all of them;
// - a header longer than its six bytes is skipped to its declared end.
// A file is refused only when it has no usable header (not a MIDI file, an unknown
// format) or holds no track chunk at all (it announces none, or not one can be found).
//
// Every read is checked against the end of the data: no input, however damaged, makes
// the reader look outside it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace midiFile {

struct TrackBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct Chunks {
    int format = 0;         // 0, 1 or 2
    int timeFormat = 0;     // the header's division as a signed 16-bit value: ticks per
                            // quarter note, or (negative) an SMPTE frame rate and resolution
    std::vector<TrackBytes> tracks; // in file order, at most as many as the header announces
};

/// The header and the track chunks of `size` bytes at `data` (which must stay alive while
/// the result is used), or nothing when the bytes hold no readable MIDI file.
std::optional<Chunks> readChunks(const std::uint8_t* data, std::size_t size);

} // namespace midiFile
