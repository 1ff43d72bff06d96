#pragma once
// The pitch of a note as a listener takes it, by two measures, from the sound of 0.05 ..
// 0.85 s after the pluck (past the pluck's noise, before the treble has died):
// - the loudest sound near the note: the strongest peak of the Hann-windowed spectrum
//   within a semitone of where the note should sound;
// - the pitch of its partial series: partials 2..6 found near n times that frequency and
//   fitted to a stiff string's series f_n = n f0 sqrt(1 + B n^2), whose f0 is what a
//   tuner follows when tuning octaves and fifths by their beats.
// They differ where the board pulls one component and not the others: near a board
// resonance the fundamental (often the loudest sound) moves while the upper partials stay.
//
// The spectrum is one zero-padded real transform (FFTW, double precision) with each peak
// placed by a parabola through the log magnitudes of its three highest bins; with the
// window padded eightfold that places a peak within a small fraction of a cent.
//
// Off the audio thread only: it allocates and plans a transform on first use of a size.

#include <cstddef>
#include <memory>
#include <vector>

namespace tuner {

/// How the ear listens: the stretch of the sound it takes the pitch from and how far from
/// the note it looks for the loudest sound.
struct Listening {
    static constexpr double startSeconds = 0.05;  // past the pluck's noise
    static constexpr double lengthSeconds = 0.8;
    static constexpr double renderSeconds = startSeconds + lengthSeconds + 0.05;
    static constexpr double peakCents = 100.0;      // a semitone either side
    static constexpr double partialCents = 50.0;    // where partial n is looked for, around n times the note
    static constexpr int firstPartial = 2;
    static constexpr int lastPartial = 6;
    static constexpr double partialFloorDb = 40.0;  // a partial this far below the strongest is not heard
    static constexpr double rivalDb = 1.0;          // peaks this close in level are heard as equals
    static constexpr double edgeCents = 5.0;        // beyond the semitone, a peak as loud is still a rival
};

/// The two measures, in Hz; 0 where nothing could be heard.
struct HeardPitch {
    double peakHz = 0.0;
    double seriesHz = 0.0;
    // Another peak within the semitone nearly as loud (within `rivalDb`), or one as loud
    // just beyond it: two components beating as equals, of which a listener may take
    // either; 0: none.
    double rivalHz = 0.0;
    // The series again with every partial that has such a rival taken at its rival; 0:
    // no partial has one.
    double seriesRivalHz = 0.0;
};

class PitchListener {
public:
    PitchListener();
    ~PitchListener();
    PitchListener(const PitchListener&) = delete;
    PitchListener& operator=(const PitchListener&) = delete;

    /// Both measures of `x` (`count` samples at `fs`, the pluck at sample 0) for a note
    /// that should sound at `noteHz`.
    HeardPitch listen(const float* x, std::size_t count, double fs, double noteHz);

    /// On the spectrum of the last `listen`: the strongest peak within +-`cents` of
    /// `nearHz`, in Hz (0 when none), and its magnitude.
    double peakNear(double nearHz, double cents, double* magnitude = nullptr) const;

    /// The strongest peak within +-`cents` of `nearHz` other than the one at `exceptHz`
    /// (a bin either side), in Hz; 0 when none.
    double secondPeakNear(double nearHz, double cents, double exceptHz, double* magnitude = nullptr) const;

    /// Cents of `hz` against `noteHz`; NaN where `hz` is 0.
    static double cents(double hz, double noteHz);

private:
    struct Transform;
    std::unique_ptr<Transform> transform;
    double sampleRate = 0.0;
    std::size_t size = 0;           // of the transform
    std::vector<double> window;     // Hann, of the last length
    std::vector<double> magnitude;  // power of each bin of the last spectrum

    double peakIn(double nearHz, double cents, double exceptHz, double* level) const;
};

}  // namespace tuner
