// Reading a standard MIDI file into a song.
//
// The chunk structure is read here (MidiFileChunks), leniently: real files from other
// programs carry chunks of other kinds, stray bytes after the last track, a last track
// cut short, or several tracks in a format-0 file, and the framework's whole-file reader
// refuses all of them. Inside a track the framework's message parser reads each event
// (delta time, running status, system exclusive and meta lengths), as its own reader
// would; a track ends at its end or at the first event that cannot be read, so a damaged
// track plays up to the damage.
//
// Two steps that the framework also offers are done here instead, with the same results,
// because its versions cost time in proportion to the square of the file for some
// inputs, and a loaded file must never hang the application: completing notes that are
// struck again before being released, and converting ticks to seconds (its conversion
// walks the whole tempo map for every event). Here both are single passes. A time format
// that gives no finite time line (0 ticks per quarter note, SMPTE with 0 ticks per frame)
// is not a readable file. A note's velocity byte with its top bit set (notation programs
// write 0xFF for full strength) is taken as full velocity, 127; any other damaged event
// (a key, controller number or value with its top bit set, which the framework passes on
// as it stands) is left out, so that no key or controller number beyond 127 reaches the
// instrument. Of the system-exclusive events, only MIDI tuning messages are kept: they
// retune the instrument as the song plays.

#include "midi/MidiFileChunks.h"
#include "midi/MidiFilePlayer.h"
#include "tuning/MidiTuning.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

const char* const notReadable = "Not a readable MIDI file.";
const char* const noNotes = "The file contains no notes.";

// MIDI files are small: as with the framework's reader, at most this many bytes of a
// stream are read, and a larger file is read up to there (a track cut short).
constexpr int largestFile = 200 * 1024 * 1024;

/// One track's events with their time stamps in ticks, in track order.
using TrackEvents = std::vector<juce::MidiMessage>;

bool isRelease(const juce::MidiMessage& m)
{
    return m.isNoteOff(true);
}

/// A note-on or note-off whose velocity byte has its top bit set, with full velocity
/// instead; every other message as it stands.
juce::MidiMessage withReadableVelocity(const juce::MidiMessage& m)
{
    const juce::uint8* bytes = m.getRawData();
    const int kind = bytes[0] & 0xf0;
    if (m.getRawDataSize() != 3 || (kind != 0x80 && kind != 0x90) || (bytes[2] & 0x80) == 0)
        return m;
    return juce::MidiMessage(bytes[0], bytes[1], 127, m.getTimeStamp());
}

/// The events of one track chunk, read as the framework reads them: delta times, then
/// one message each (running status applies), until the bytes end or an event cannot be
/// read whole. At equal ticks, releases come first, as the framework's reader orders them.
TrackEvents readTrack(const midiFile::TrackBytes& track)
{
    TrackEvents events;
    const juce::uint8* data = track.data;
    // The file is at most `largestFile` bytes, so every count fits an int.
    int left = static_cast<int>(std::min<std::size_t>(track.size, INT_MAX));
    double tick = 0.0;
    juce::uint8 runningStatus = 0;
    while (left > 0) {
        const auto delta = juce::MidiMessage::readVariableLengthValue(data, left);
        if (!delta.isValid())
            break;
        data += delta.bytesUsed;
        left -= delta.bytesUsed;
        tick += delta.value;
        if (left <= 0)
            break;

        const bool running = data[0] < 0x80;
        int used = 0;
        const juce::MidiMessage m(data, left, used, runningStatus, tick);
        if (used <= 0 || used > left)
            break;
        // A channel message that the end of the track cuts short is the damage: the
        // parser would fill its missing bytes with zeros.
        const juce::uint8 status = m.getRawData()[0];
        if (status < 0xf0 && used < m.getRawDataSize() - (running ? 1 : 0))
            break;
        data += used;
        left -= used;
        events.push_back(withReadableVelocity(m));
        if (status < 0xf0)
            runningStatus = status;
    }
    std::stable_sort(events.begin(), events.end(), [](const juce::MidiMessage& a, const juce::MidiMessage& b) {
        if (a.getTimeStamp() != b.getTimeStamp())
            return a.getTimeStamp() < b.getTimeStamp();
        return isRelease(a) && !isRelease(b);
    });
    return events;
}

/// The file's time line: tick -> seconds, as a piecewise linear function.
class TickClock {
public:
    /// False when the time format gives no usable time line.
    bool build(int format, const std::vector<TrackEvents>& tracks)
    {
        if (format < 0) {
            // SMPTE: frames per second times ticks per frame; tempo events do not apply.
            const double ticksPerSecond = static_cast<double>(-(format >> 8)) * (format & 0xff);
            if (!(ticksPerSecond > 0.0))
                return false;
            smpteSecondsPerTick = 1.0 / ticksPerSecond;
            return true;
        }
        if (format == 0)
            return false;

        struct Change {
            double tick;
            double secondsPerQuarter;
        };
        std::vector<Change> changes;
        for (const TrackEvents& track : tracks) {
            for (const juce::MidiMessage& m : track) {
                // A tempo event too short to hold its three bytes changes nothing.
                if (m.getMetaEventLength() >= 3 && m.isTempoMetaEvent())
                    changes.push_back({m.getTimeStamp(), m.getTempoSecondsPerQuarterNote()});
            }
        }
        // Tracks in file order, events in track order; at equal ticks the last one rules.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.tick < b.tick; });

        const double ticksPerQuarter = format & 0x7fff;
        segments.push_back({0.0, 0.0, 0.5 / ticksPerQuarter}); // 120 quarter notes per minute
        for (const Change& c : changes) {
            const Segment& last = segments.back();
            const double seconds = last.seconds + (c.tick - last.tick) * last.secondsPerTick;
            segments.push_back({c.tick, seconds, c.secondsPerQuarter / ticksPerQuarter});
        }
        return true;
    }

    double seconds(double tick) const
    {
        if (segments.empty())
            return tick * smpteSecondsPerTick;
        // The last segment starting at or before the tick.
        const auto after = std::upper_bound(segments.begin(), segments.end(), tick,
                                            [](double t, const Segment& s) { return t < s.tick; });
        const Segment& s = after == segments.begin() ? segments.front() : *(after - 1);
        return s.seconds + (tick - s.tick) * s.secondsPerTick;
    }

private:
    struct Segment {
        double tick;
        double seconds;
        double secondsPerTick;
    };
    std::vector<Segment> segments;
    double smpteSecondsPerTick = 0.0;
};

bool hasValidDataBytes(const juce::MidiMessage& m)
{
    const juce::uint8* bytes = m.getRawData();
    for (int i = 1; i < m.getRawDataSize(); ++i)
        if (bytes[i] & 0x80)
            return false;
    return true;
}

bool isTuning(const juce::MidiMessage& m)
{
    return m.isSysEx() && cbx::MidiTuning::isTuningMessage(m.getRawData(), m.getRawDataSize());
}

} // namespace

std::shared_ptr<const MidiFilePlayer::Song> MidiFilePlayer::readSong(juce::InputStream& stream,
                                                                     const juce::String& name,
                                                                     juce::String& error)
{
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock(bytes, largestFile);
    const auto chunks = midiFile::readChunks(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize());
    if (!chunks) {
        error = notReadable;
        return {};
    }

    std::vector<TrackEvents> tracks;
    tracks.reserve(chunks->tracks.size());
    for (const midiFile::TrackBytes& t : chunks->tracks)
        tracks.push_back(readTrack(t));

    TickClock clock;
    if (!clock.build(chunks->timeFormat, tracks)) {
        error = notReadable;
        return {};
    }

    auto song = std::make_shared<Song>();
    song->name = name;
    std::size_t total = 0;
    for (const TrackEvents& track : tracks)
        total += track.size();
    song->events.reserve(total);

    std::size_t played = 0;  // notes and pedal events: a song of tuning messages alone is no song
    for (const TrackEvents& track : tracks) {
        // Which keys of which channels are held down in this track: a key struck again
        // while held is released first, at the same time (the notes the file leaves open).
        std::array<bool, 16 * 128> held{};
        for (const juce::MidiMessage& m : track) {
            const bool note = m.isNoteOnOrOff();
            const bool tuning = !note && isTuning(m); // checked whole, its closing F7 included
            if (!note && !tuning && !m.isControllerOfType(64))
                continue;
            if (!tuning && !hasValidDataBytes(m))
                continue; // a damaged event: a data byte with its top bit set is no MIDI
            if (!tuning)
                ++played;
            const double time = clock.seconds(m.getTimeStamp());
            if (!std::isfinite(time) || time < 0.0) {
                error = notReadable;
                return {};
            }
            const int channel = m.getChannel(); // 0 for a tuning message: it has no channel
            if (channel >= 1)
                song->channels = static_cast<std::uint16_t>(song->channels | (1u << (channel - 1)));
            if (note) {
                const std::size_t key = static_cast<std::size_t>((channel - 1) * 128 + m.getNoteNumber());
                if (m.isNoteOn()) {
                    if (held[key])
                        song->events.push_back({time, juce::MidiMessage::noteOff(channel, m.getNoteNumber())});
                    held[key] = true;
                } else {
                    held[key] = false;
                }
            }
            song->events.push_back({time, m});
        }
    }

    if (played == 0) {
        error = noNotes;
        return {};
    }

    // By time; at equal times releases before everything else, so that a key released and
    // struck again at the same instant is released first. Otherwise file order stays.
    std::stable_sort(song->events.begin(), song->events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        if (a.timeSeconds != b.timeSeconds)
            return a.timeSeconds < b.timeSeconds;
        return isRelease(a.message) && !isRelease(b.message);
    });
    song->length = song->events.back().timeSeconds + 1.0;
    return song;
}
