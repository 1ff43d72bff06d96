#include "voices/KeyLayout.h"

#include <algorithm>

namespace keyLayout {

namespace {

// The note a key names on the keyboard before the shift; -1 for a key it lacks.
int noteOf(int key, int bassOctave) noexcept {
    switch (bassOctave) {
        case shortOctaveCE:
            // E F# G# (40 42 44) read C D E; nothing below E.
            if (key < 40) return -1;
            if (key == 40 || key == 42 || key == 44) return key - 4;
            return key;
        case shortOctaveGB:
            // B C# D# (35 37 39) read G A B; nothing below B.
            if (key < 35) return -1;
            if (key == 35 || key == 37 || key == 39) return key - 4;
            return key;
        case brokenOctaveCE:
            // As C/E, and the split sharps' back halves F# G# on C# D# (37 39).
            if (key == 37 || key == 39) return key + 5;
            if (key < 40) return -1;
            if (key == 40 || key == 42 || key == 44) return key - 4;
            return key;
        default:
            return key;
    }
}

}  // namespace

int stringOf(int key, int shift, int bassOctave) noexcept {
    const int note = noteOf(key, bassOctave);
    if (note < 0) return -1;
    const int string = note + std::clamp(shift, -maxShift, maxShift);
    return string >= 0 && string < 128 ? string : -1;
}

}  // namespace keyLayout
