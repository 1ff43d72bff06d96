#pragma once
// Offline rendering through the instrument's own processor, exactly as a host drives it:
// construction, the instrument and the parameters, prepareToPlay, then processBlock in
// blocks with the notes and pedal as MIDI events at their sample positions. The first
// note is fed only after the string bank has published its first build, so two renders
// of the same options give the same samples. The WAV file is written to a temporary file
// beside the target and renamed over it at the end: a failed render leaves nothing.
// For soak tests it can also move random parameters between blocks, as a host's
// automation would, and check what comes out.

#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DulvaneSingleProcessor;

namespace render {

struct TimedEvent {
    std::int64_t sample = 0;  // position from the start of the render
    int order = 0;            // at equal positions: offs, pedal up, pedal down, ons
    juce::MidiMessage message;
};

/// The notes and pedal spans as MIDI events in playing order, for a sample rate.
std::vector<TimedEvent> scheduleEvents(const RenderOptions& options, double sampleRate);

/// Sets one parameter from its text. Floats take a number within their range (or a
/// percentage, "70%", where the editor shows percent), choices an index, their text or an
/// unambiguous part of it ("Young", "440"), bools 0/1, on/off or true/false. Returns false
/// with a message when the identifier is unknown or the value does not fit or could name
/// several choices (which it lists).
bool applyParameter(DulvaneSingleProcessor& processor, const ParameterSetting& setting, std::string& error);

/// --list-params: one line per parameter in the host's order: its identifier, its name,
/// its range (with the percentage that the editor's percent takes) or its choices by
/// index, and its default, as --param takes them.
std::string parameterList(DulvaneSingleProcessor& processor);

/// --list-pieces: one line per built-in piece, "1:4  Two-Part Inventions (...): No. 4 in
/// D minor  (...)", SET:INDEX as --piece takes it.
std::string pieceList();

/// What --check measures: the output samples that are not finite, subnormal or beyond
/// -1 .. 1, and the processor's CPU time per block in the tail, from one second after the
/// music ends (when the strings have been damped and only the reverbs ring), where
/// subnormal numbers would show as blocks many times slower than the rest.
struct OutputCheck {
    std::int64_t nans = 0;
    std::int64_t infinities = 0;
    std::int64_t subnormals = 0;  // non-zero samples below the smallest normal float
    std::int64_t overRange = 0;   // samples with a magnitude above 1
    int tailBlocks = 0;           // blocks measured in the tail
    int tailWindows = 0;          // whole windows of blocks among them
    double tailMedianCpu = 0.0;   // seconds per window
    double tailMaxCpu = 0.0;

    static constexpr double settleSeconds = 1.0;  // from the music's end to the measured tail
    static constexpr double maxSpike = 3.0;      // costliest tail window over the median window
    static constexpr int minTailWindows = 8;     // fewer: the tail is too short to judge

    /// Adds a block's samples to the counts.
    void scan(const juce::AudioBuffer<float>& block, int length);
    /// The tail's figures from its blocks' CPU times, summed over windows of
    /// `blocksPerWindow` consecutive blocks. A window spans the processor's longest work
    /// cycle (the room's late part runs once per cycle), so that only a sustained slowdown
    /// (subnormal numbers as the sound decays) stands out, not the cycle's own rhythm.
    void measureTail(const std::vector<double>& blockCpuSeconds, int blocksPerWindow);
    double tailRatio() const { return tailMedianCpu > 0.0 ? tailMaxCpu / tailMedianCpu : 0.0; }
    /// Empty when the output passes; otherwise what failed, in one line.
    std::string failures() const;
};

/// "check: 0 NaN, 0 Inf, 0 subnormal, 0 beyond -1..1; tail CPU per window max/median 1.4 (...)"
std::string formatCheck(const OutputCheck& check);

struct RenderSummary {
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;       // processor CPU time of the render loop
    double peak = 0.0;             // largest absolute output sample
    double stringingSeconds = 0.0; // from start to the first published build
    double tuningSeconds = 0.0;    // then until the strings were tuned by ear (0: the tuner's correction off)
    OutputCheck check;             // filled when the options ask for the check
    std::vector<std::string> warnings;  // what renders but is likely not what was meant
};

/// Whether `name` is the name of a library instrument (InstrumentLibrary.h).
bool isLibraryName(const std::string& name);

/// The text of the instrument the options play: the built-in one, a library one by name
/// or a file. False with a message when the file does not exist or is a folder.
bool instrumentText(const RenderOptions& options, std::string& text, std::string& error);

/// The design analysis (--analysis) of the instrument the options play. False with a
/// message when it cannot be read; for a file the message names it.
bool analysisReport(const RenderOptions& options, std::string& report, std::string& error);

/// "12.0 s of audio in 0.84 s CPU (14.3x real time), peak -6.2 dBFS, ..."
std::string formatSummary(const RenderSummary& summary);

/// Renders the options into their output file. `progress`, when set, is called now and
/// then with the fraction done. Returns false with a message on any failure, leaving no
/// output file behind.
bool renderToFile(const RenderOptions& options, RenderSummary& summary, std::string& error,
                  const std::function<void(double)>& progress = {});

}  // namespace render
