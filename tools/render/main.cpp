// dulvane-render: renders notes or a song offline through the instrument into a WAV file, for
// musicians and for measurements. Prints one summary line at the end; shows progress on
// a terminal for longer renders (and a second line with --check). Exit status 0 on
// success, 1 when the render or the check fails, 2 for a bad command line; a failed
// render leaves no file behind.

#include "instrument/InstrumentLibrary.h"
#include "processor/DulvaneSingleProcessor.h"
#include "Renderer.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Progress on a terminal, at most a few times a second, for renders of more than a few
// seconds of audio.
class ProgressLine {
public:
    explicit ProgressLine(double audioSeconds) : shown(audioSeconds > 5.0 && isatty(STDERR_FILENO) != 0) {}

    void update(double fraction)
    {
        if (!shown)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - lastMs < 200.0 && fraction < 1.0)
            return;
        lastMs = now;
        std::fprintf(stderr, "\rRendering: %3d %%", static_cast<int>(fraction * 100.0));
        std::fflush(stderr);
    }

    void finish()
    {
        if (shown)
            std::fprintf(stderr, "\r                \r");
    }

private:
    bool shown;
    double lastMs = 0.0;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = render::parseArguments(args, error);
    if (!options) {
        std::fprintf(stderr, "dulvane-render: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(render::usage().c_str(), stdout);
        return 0;
    }
    if (options->listInstruments) {
        for (const auto& entry : cbx::instrumentLibrary())
            std::printf("%s\n", entry.name.c_str());
        return 0;
    }
    if (options->listPieces) {
        std::fputs(render::pieceList().c_str(), stdout);
        return 0;
    }
    if (options->listParams) {
        const juce::ScopedJuceInitialiser_GUI juce;
        DulvaneSingleProcessor processor;
        std::fputs(render::parameterList(processor).c_str(), stdout);
        return 0;
    }
    if (options->analysis) {
        std::string report;
        if (!render::analysisReport(*options, report, error)) {
            std::fprintf(stderr, "dulvane-render: %s\n", error.c_str());
            return 1;
        }
        std::fputs(report.c_str(), stdout);
        return 0;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    // A song's length is known only once it is read: songs always count as long renders.
    ProgressLine progress(render::playsSong(*options) ? 60.0 : render::renderLength(*options));
    render::RenderSummary summary;
    const bool ok = render::renderToFile(*options, summary, error, [&](double f) { progress.update(f); });
    progress.finish();
    for (const auto& warning : summary.warnings)
        std::fprintf(stderr, "dulvane-render: warning: %s\n", warning.c_str());
    if (!ok) {
        std::fprintf(stderr, "dulvane-render: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s\n", options->outFile.c_str(), render::formatSummary(summary).c_str());
    if (options->check) {
        std::printf("%s: %s\n", options->outFile.c_str(), render::formatCheck(summary.check).c_str());
        if (const std::string failed = summary.check.failures(); !failed.empty()) {
            std::fprintf(stderr, "dulvane-render: check failed: %s\n", failed.c_str());
            return 1;
        }
    }
    return 0;
}
