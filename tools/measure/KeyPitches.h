#pragma once
// Where every key of an instrument sounds, as a listener hears it: each key played alone
// through the instrument's own processor (board coupling on, both reverbs muted, one
// choir's register on, as a tuner tunes one choir at a time), 1.0 s every 2.0 s, and
// its sound taken by the ear's two measures (tuning/HeardPitch.h): the loudest sound
// within a semitone of the table, and the pitch of partials 2..6.
//
// The tuning report (tuning-report.cpp) sweeps instruments, pitch standards and
// temperaments with it, with the tuner's correction off and on; the plug-in tests check
// a few of those settings.

#include <string>
#include <vector>

namespace measure {

struct Setting {
    std::string instrument;   // a library instrument's name; empty: the built-in one
    std::string pitch = "415";          // as --param pitch= takes it
    std::string temperament = "Equal";  // as --param temperament= takes it
    int choir = 0;            // 0 .. 2: the register that is on (the first three registers pluck the choirs in order)
    bool correction = false;  // the tuner's correction
    double sampleRate = 48000.0;
};

struct KeyPitch {
    int key = 0;
    double tableHz = 0.0;      // where the choir's string should sound (a 4' an octave above its key)
    double peakCents = 0.0;    // the loudest sound within a semitone, against the table; NaN: none
    double seriesCents = 0.0;  // partials 2..6, against the table; NaN: too few heard
};

/// The pitches of `keys` (empty: every key the choir has). False with a message when the
/// setting cannot be played.
bool keyPitches(const Setting& setting, const std::vector<int>& keys, std::vector<KeyPitch>& pitches,
                std::string& error);

/// How many choirs the instrument has (0 when it cannot be read).
int choirCount(const std::string& instrument);

}  // namespace measure
