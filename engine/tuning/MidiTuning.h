#pragma once
// The MIDI Tuning Standard messages the instrument follows, and the retuning they leave.
// All are universal system-exclusive messages, sub-ID 08, for any device number:
//   F0 7F dev 08 02 prog n [key xx yy zz]*n F7       single-note tuning change (real time)
//   F0 7E dev 08 07 bank prog n [key xx yy zz]*n F7  single-note tuning change with bank
//   F0 7E|7F dev 08 08 ff gg hh ss*12 F7             scale/octave tuning, 1 byte per class
//   F0 7E|7F dev 08 09 ff gg hh [ss tt]*12 F7        scale/octave tuning, 2 bytes per class
// A single-note change gives the key an absolute pitch: semitone xx above C-1 in equal
// temperament at A = 440 Hz plus (yy zz) sixteen-thousand-three-hundred-eighty-fourths of
// a semitone; 7F 7F 7F leaves the key as it is. A scale/octave tuning sets each pitch
// class's deviation from equal temperament at the pitch standard (1 byte: 40h is 0, one
// cent a step, -64 .. +63; 2 bytes: 2000h is 0, 100/8192 cent a step, -100 .. +100) and
// replaces the temperament or tuning file for every key. Tuning programs, banks and
// channel masks are not used: the instrument has one tuning and ignores channels.
//
// Everything here runs on the audio thread: fixed-size state, no allocation. A message
// that is damaged, cut short or of another kind changes nothing.

#include <array>
#include <cstdint>

namespace cbx {

class MidiTuning {
public:
    /// Applies a system-exclusive message given with its F0 (the closing F7 may be there
    /// or not). Returns whether it was a tuning message the instrument follows.
    bool apply(const std::uint8_t* data, int size) noexcept;

    /// Forgets every retuning (a new temperament or tuning file).
    void clear() noexcept;

    /// Whether a message is one `apply` would take: for readers that keep only those.
    static bool isTuningMessage(const std::uint8_t* data, int size) noexcept;

    /// A key's frequency from a single-note change, 0 when it has none.
    double noteHz(int key) const noexcept { return key >= 0 && key < 128 ? keyHz[static_cast<std::size_t>(key)] : 0.0; }
    /// Whether a scale/octave tuning is in force, and its cents for a pitch class 0 (C) .. 11.
    bool hasOctaveTuning() const noexcept { return octaveActive; }
    double octaveCents(int pitchClass) const noexcept { return classCents[static_cast<std::size_t>(pitchClass)]; }
    /// Whether anything at all is retuned.
    bool isActive() const noexcept { return octaveActive || anyNote; }

private:
    std::array<double, 128> keyHz{};
    std::array<double, 12> classCents{};
    bool octaveActive = false;
    bool anyNote = false;
};

}  // namespace cbx
