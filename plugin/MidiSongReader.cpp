// Reading a standard MIDI file into a song.
//
// The framework's reader parses the chunks and the events of every track. Two steps that
// it also offers are done here instead, with the same results, because the framework's
// versions cost time in proportion to the square of the file for some inputs, and a
// loaded file must never hang the application: completing notes that are struck again
// before being released (its `updateMatchedPairs` inserts into the middle of an array for
// each one), and converting ticks to seconds (its conversion walks the whole tempo map for
// every event). Here both are single passes. A time format that gives no finite time
// line (0 ticks per quarter note, SMPTE with 0 ticks per frame) is not a readable file,
// and a damaged event (a data byte with its top bit set, which the framework passes on
// as it stands) is left out, so that no key or controller number beyond 127 reaches the
// instrument. Of the system-exclusive events, only MIDI tuning messages are kept: they
// retune the instrument as the song plays.

#include "MidiFilePlayer.h"
#include "MidiTuning.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const char* const notReadable = "Not a readable MIDI file.";
const char* const noNotes = "The file contains no notes.";

/// The file's time line: tick -> seconds, as a piecewise linear function.
class TickClock {
public:
    /// False when the time format gives no usable time line.
    bool build(const juce::MidiFile& file)
    {
        const int format = file.getTimeFormat();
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
        for (int t = 0; t < file.getNumTracks(); ++t) {
            const juce::MidiMessageSequence& track = *file.getTrack(t);
            for (const auto* holder : track) {
                const juce::MidiMessage& m = holder->message;
                // A tempo event too short to hold its three bytes changes nothing.
                if (m.isTempoMetaEvent() && m.getMetaEventLength() >= 3)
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

bool isRelease(const juce::MidiMessage& m)
{
    return m.isNoteOff(true);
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
    juce::MidiFile file;
    TickClock clock;
    if (!file.readFrom(stream, false) || !clock.build(file)) {
        error = notReadable;
        return {};
    }

    auto song = std::make_shared<Song>();
    song->name = name;
    std::size_t total = 0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        total += static_cast<std::size_t>(file.getTrack(t)->getNumEvents());
    song->events.reserve(total);

    std::size_t played = 0;  // notes and pedal events: a song of tuning messages alone is no song
    for (int t = 0; t < file.getNumTracks(); ++t) {
        // Which keys of which channels are held down in this track: a key struck again
        // while held is released first, at the same time (the notes the file leaves open).
        std::array<bool, 16 * 128> held{};
        for (const auto* holder : *file.getTrack(t)) {
            const juce::MidiMessage& m = holder->message;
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
            if (note) {
                const int channel = m.getChannel();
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
