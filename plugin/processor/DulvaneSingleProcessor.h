#pragma once
// The instrument as a host sees it: a JUCE audio processor with MIDI in, one stereo (or
// mono) output and no audio input. It owns everything that sounds: the parameter tree,
// the keyboard state, the string bank thread that builds playable string sets off the
// audio thread, the 16-voice string engine, the tuning table, the tone filter, the two
// reverbs and the output stage (3 x volume^2 gain, then a tanh limiter, so the output
// never leaves -1 .. 1 and is never anything but a finite number; the stages that a
// blow-up of the strings, a NaN or an infinity reached are cleared, see
// clearPoisonedStages).
//
// processBlock picks up the latest string build, reads the parameters once, renders the
// engine in stretches between MIDI events, then runs the tone filter, sends copies of the
// toned signal through the ambient reverb and (pre-delayed) through the convolution, and
// mixes the three into the output stage. Construction, the editor's operations, the
// convolution's loader and the state run on the message thread;
// prepareToPlay before the audio callback starts; processBlock on the audio thread, where
// nothing locks a lock of ours, waits, allocates or frees (except when a block is longer
// than the prepared size). What the audio thread lets go of goes to the string bank's
// retire queue and is freed on the bank's thread. When the host renders offline, a block
// first waits for the strings and the room it was asked for, so that offline renders do
// not depend on timing; and before the first note, the block after a restore and the
// first offline block start afresh (BounceStart.cpp). Frequencies in Hz, times in seconds
// unless named otherwise.

#include "AmbientReverb.h"
#include "AmbientSettings.h"
#include "midi/MidiFilePlayer.h"
#include "PreDelay.h"
#include "processor/Parameters.h"
#include "rooms/ImpulseResponseHandoff.h"
#include "rooms/RoomConvolution.h"
#include "tuning/Tuning.h"
#include "voices/Manuals.h"
#include "voices/VoiceEngine.h"
#include "workers/StringBank.h"
#include "workers/TunerWorker.h"
#include "workers/TuningFileHandoff.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DulvaneSingleProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::AsyncUpdater {
public:
    DulvaneSingleProcessor();
    ~DulvaneSingleProcessor() override;

    using AudioProcessor::processBlock;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    /// For a plug-in format that stores a parameter's value on the audio thread and calls
    /// its listeners later on the message thread: notes at once what the change asks of
    /// the loader (a new room), so that an offline block rendered before the listeners are
    /// called already serves it. Audio thread; never allocates, locks or waits.
    void parameterChangedBeforeListeners(const juce::String& parameterID) noexcept;
    void handleAsyncUpdate() override;

    // Operations of the editor (message thread).
    /// Plays an instrument file. On failure the message names the file, then what is wrong
    /// ("instrument file /x/y.json: JSON error at line 3, column 12: expected ':'"), and the
    /// instrument that plays stays.
    bool loadInstrumentFile(const juce::File& file, juce::String& error);
    void loadBuiltInInstrument();
    /// Plays the library instrument of that name (InstrumentLibrary.h). An unknown name
    /// fails with a message and the instrument in use stays.
    bool loadLibraryInstrument(const juce::String& name, juce::String& error);
    /// The library instrument that plays, by name; empty for the built-in one or a file.
    juce::String libraryInstrumentName() const;
    /// Whether the built-in instrument plays (neither a file nor a library instrument).
    bool builtInInstrumentPlays() const;
    void setImpulseResponseFile(const juce::File& file);
    /// The chosen impulse-response file's path (empty: none), read under the loader's lock:
    /// a host may restore the state on a thread of its own while the editor asks.
    juce::String impulseResponsePath() const;
    /// Why the chosen impulse-response file gave no response at its last reading, e.g.
    /// "church.wav cannot be read as audio (WAV, AIFF or FLAC). The room that was playing
    /// stays."; empty when it loaded or was reported already. Taking it clears it, so that
    /// the editor reports each failed reading once.
    juce::String takeImpulseResponseProblem();
    bool loadMidiFile(const juce::File& file, juce::String& error);

    /// Loads a Scala scale and, when `mapping` is not File(), a keyboard mapping; it plays
    /// when the temperament choice is "Tuning file...". A file that cannot be read or used
    /// gives a message naming the file and line, and the tuning that plays stays.
    bool loadTuningFile(const juce::File& scale, const juce::File& mapping, juce::String& error);
    /// The same from the files' texts, with the paths they came from (a restored state).
    bool setTuningFileText(const juce::String& scalePath, const juce::String& scaleText, const juce::String& mappingPath,
                           const juce::String& mappingText, juce::String& error);
    /// Maps the loaded scale's keys with a keyboard mapping (replacing any earlier one).
    /// Fails with a message when no scale is loaded or the mapping does not fit it.
    bool loadTuningMapping(const juce::File& mapping, juce::String& error);
    /// Forgets the tuning file: the tuning-file choice plays equal temperament again.
    void clearTuningFile();
    /// The loaded files' names, "young.scl" or "young.scl + concert.kbm"; empty: none.
    juce::String tuningFileName() const;
    /// Whether the loaded tuning file comes with a keyboard mapping.
    bool tuningFileIsMapped() const;
    bool loadBuiltInPiece(int set, int index, juce::String& error);

    /// For offline rendering, with no audio callback running (message thread, after
    /// prepareToPlay): serves a pending impulse-response request at once and has the
    /// convolution use that response from the next block on, without a cross-fade, with
    /// both reverbs and the pre-delay silent. Renders thus start the same way every time.
    void takeUpImpulseResponseNow();

    /// For offline rendering, with no audio callback running (message thread, after
    /// prepareToPlay and the first build): takes up the tuning the parameters ask for and,
    /// with the tuner's correction on, waits for the strings to be tuned by ear to it, so
    /// that renders start alike. Returns false when no table came within two minutes.
    bool takeUpTunerTableNow();

    // Members in construction order; destruction runs in reverse.
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    MidiFilePlayer player;
    StringBank bank;
    VoiceEngine engine;
    Manuals manuals;  // which strings the keys hold, on which manual; audio thread
    TunerWorker tunerWorker{bank};  // tunes the strings by ear, off the audio thread
    std::shared_ptr<const StringBank::Built> currentBuild;  // the build in use (audio thread)
    std::shared_ptr<const cbx::BoardBank> boardBank;  // the board bank last handed to the engine
    Tuning tuning;                                    // noteFrequency with its change markers
    float toneState[2][2] = {};                       // per channel: first, second stage
    AmbientSettings ambientSettings;                  // written once per block, read by `ambient`
    AmbientReverb ambient{ambientSettings};
    RoomConvolution convolution;  // no added latency: a 512-sample head, then longer partitions
    ImpulseResponseHandoff pendingResponse;  // the loader's response, on its way to `convolution`
    juce::AudioBuffer<float> dryBuffer, ambientBuffer, convBuffer;
    PreDelay preDelay;  // the convolution's input: the dry signal, `convPre` later
    std::uint64_t safetyStopsSeen = 0;  // the engine's safety stops the render loop has answered
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ambientGain, convGain;
    double currentSampleRate = 0.0;
    int convolutionBlockSize = 0;  // the block size the convolution was prepared for
    std::atomic<bool> irDirty{false};
    juce::String irFilePath;
    int loadedRoom = -1;  // 0 .. 3 a generated room, 4 the file, -1 none or out of date
    int responsesLoaded = 0;  // responses the loader has sent to the convolution (message thread)
    juce::String instrumentPath;  // empty: the built-in instrument or a library one
    juce::String instrumentName;  // the library instrument that plays; empty: none
    TuningFileHandoff pendingTuningFile;  // a loaded tuning file on its way to `tuning`
    juce::MidiBuffer keyboardEvents;      // a block's events without its system-exclusive ones
    // The loaded tuning file, its texts kept for the saved state (empty paths: none).
    juce::String tuningScalePath, tuningScaleText, tuningMappingPath, tuningMappingText;

    /// The editor's manual lever: asks that a keyboard without a channel of its own play
    /// `manual` (cbx::lowerManual or cbx::upperManual) from the next block on, as the
    /// keyswitches C1 and C#1 choose it. Any thread; the audio thread takes it up.
    void requestManual(int manual) noexcept { manualRequest.store(manual); }
    /// The manual the keyswitches or the lever chose last, as of the last block.
    int selectedManual() const noexcept { return manualSelected.load(); }

    /// Room, in bytes, that prepareToPlay reserves for the host's MIDI buffer under the
    /// standalone application (see takeOverHostMidiStorage).
    static constexpr int standaloneMidiBytes = 8192;

private:
    // The parameters' raw values: atomic floats in their own units, looked up once.
    struct RawParameters {
        std::atomic<float>* volume;
        std::atomic<float>* tone;
        std::atomic<float>* damper;
        std::atomic<float>* coupled;
        std::atomic<float>* pitch;
        std::atomic<float>* temperament;
        std::atomic<float>* tonic;
        std::atomic<float>* ambSpace;
        std::atomic<float>* ambMute;
        std::atomic<float>* ambMix;
        std::atomic<float>* ambDecay;
        std::atomic<float>* ambDamp;
        std::atomic<float>* convRoom;
        std::atomic<float>* convMute;
        std::atomic<float>* convMix;
        std::atomic<float>* convPre;
        std::atomic<float>* fineTune;
        // Registers and touch.
        std::atomic<float>* release;
        std::atomic<float>* buff;
        std::atomic<float>* tunerCorrection;
        std::array<std::atomic<float>*, cbx::maxRegisters> registers;
        // Manuals and keyboard.
        std::atomic<float>* upperChannel;
        std::atomic<float>* coupler;
        std::atomic<float>* manualKeyswitches;
        std::atomic<float>* keyboardShift;
        std::atomic<float>* bassOctave;
        // Heard and touched.
        std::atomic<float>* listening;
        std::atomic<float>* touch;
    };
    static RawParameters findRawParameters(juce::AudioProcessorValueTreeState& tree);

    /// A stored path that may be opened: absolute and naming a regular file (not a
    /// folder, nor a device or pipe that would never end or never answer).
    static bool isUsableFile(const juce::String& path);

    /// The text of a tuning file, or a message naming it: missing, unreadable or larger
    /// than any tuning file.
    static bool readTuningText(const juce::File& file, juce::String& text, juce::String& error);

    /// The tuning file of a state being restored (under the loader's lock): its texts, or
    /// none when the state has none.
    void restoreTuningFile(const juce::ValueTree& state);

    float ambientGainTarget() const noexcept;
    float convGainTarget() const noexcept;
    /// Lets the keyboard state follow the block's notes (and add the on-screen keyboard's).
    void followKeyboard(juce::MidiBuffer& midi, int numSamples) noexcept;
    void renderEngine(juce::AudioBuffer<float>& buffer, int channels, int from, int to, float gain) noexcept;
    /// Renders the strings over [from, to) of the block, stopping at every regulated pluck
    /// that falls due on the way to play it at its sample.
    void renderStrings(juce::AudioBuffer<float>& buffer, int channels, int from, int to, float gain) noexcept;
    /// One MIDI event at `time`, a sample of the render clock.
    void dispatch(const juce::uint8* data, int numBytes, const StringBank::Built* build, std::int64_t time) noexcept;
    /// The registers of `build` with their switches, and the manuals' settings, for this block.
    void readManuals(const StringBank::Built* build) noexcept;
    std::array<Manuals::Register, cbx::maxRegisters> blockRegisters{};
    int blockRegisterCount = 0;
    Manuals::Settings manualSettings;
    std::atomic<int> manualRequest{0};  // the lever's manual, until the audio thread takes it; 0: none
    std::atomic<int> manualSelected{cbx::lowerManual};  // what the audio thread's manuals chose
    std::int64_t renderClock = 0;  // samples rendered since prepareToPlay: when regulated plucks fall due
    void takeUpLatestBuild() noexcept;
    /// Tells the tuner's worker what plays and hands its latest table to the engine;
    /// with `wait`, first waits for the table of the strings and tuning in play.
    bool takeUpTunerTable(bool wait);
    void takeOverHostMidiStorage(juce::MidiBuffer& midi) noexcept;
    void finishPendingWorkForOfflineBlock();
    /// At a bounce's start (BounceStart.cpp): whether this block starts afresh, and if so
    /// the work pending is finished and every stage that runs on in silence starts over.
    bool startBounceIfDue(bool offline);
    void startStagesAfresh() noexcept;
    std::atomic<bool> restoredStateWaiting{false};  // set by a restore, taken by the next block
    bool previousBlockOffline = false;  // audio thread
    bool notePlayedSincePrepare = false;  // audio thread
    void applyToneFilter(juce::AudioBuffer<float>& buffer, int channels) noexcept;
    void fillWorkBuffers(const juce::AudioBuffer<float>& buffer, int channels, int numSamples);
    void runAmbient(int numSamples) noexcept;
    void runConvolution(int numSamples) noexcept;
    /// Returns false when a mixed sample was not a finite number (the limiter made it
    /// silence, or -1 or 1).
    bool writeOutput(juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;
    void clearPoisonedStages(int numSamples, bool blownUp) noexcept;

    /// The block's line in the diagnostic block log (BlockLog.h), and the parameters that
    /// changed since the last block; called only in the diagnostic build.
    void logBlock(const juce::MidiBuffer& midi, int numSamples);
    std::uint64_t blocksLogged = 0;
    std::array<float, 64> loggedParameterValues = [] {
        std::array<float, 64> values{};
        values.fill(-1.0f);  // no value yet: the first block logs every parameter
        return values;
    }();

    const RawParameters rawParameters;

    juce::String responseProblem;  // the last file reading's failure, not yet reported
    // Under the standalone application: storage reserved in prepareToPlay and handed to
    // the host's MIDI buffer in the next block.
    juce::MidiBuffer reservedMidi;
    bool reservedMidiReady = false;


    // Guards `currentSampleRate` against the loader, and `loadedRoom`, `responsesLoaded`,
    // `irFilePath`, `instrumentPath`, `instrumentName`, `responseProblem` and the tuning file's paths and texts: a plug-in host may save or restore the state, or
    // prepare, on a thread of its own while the message thread runs the loader. The audio
    // thread takes it only when the host renders offline, to run the loader itself.
    juce::CriticalSection loaderLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DulvaneSingleProcessor)
};
