#include "DesignReport.h"

#include "instrument/Instrument.h"
#include "instrument/Materials.h"
#include "instrument/StringLayout.h"
#include "strings/Soundboard.h"
#include "strings/StringAnalysis.h"

#include <algorithm>
#include <cstdio>

namespace render {

bool designReport(std::string_view instrumentText, double sampleRate, std::string& report, std::string& error)
{
    cbx::Instrument instrument;
    if (!cbx::readInstrument(instrumentText, instrument, error))
        return false;
    // The same board the string bank builds for this rate.
    const double fmaxHz = 1.5 * std::min(20000.0, 0.49 * sampleRate);
    const cbx::Soundboard board = cbx::buildSoundboard(instrument.board, fmaxHz);
    const auto& wires = cbx::stringMaterials();

    char line[256];
    report = instrument.name + "\n";
    const int choirs = cbx::choirCount(instrument);
    for (int choir = 0; choir < choirs; ++choir) {
        if (choirs > 1) {
            const auto& c = instrument.choirs[static_cast<size_t>(choir)];
            std::snprintf(line, sizeof line, "Choir %d: %s (%d')\n", choir + 1, c.name.c_str(), c.footage);
            report += line;
        }
        report += "key  length mm  gauge mm  wire                   tension N  break  inharm.   pluck  deflect. mm  T60 s\n";
        const cbx::KeyRange range = cbx::choirCompass(instrument, choir);
        for (int key = range.first; key <= range.last; ++key) {
            const cbx::StringDesign design = cbx::designString(instrument, choir, key);
            const cbx::VoiceData data = cbx::analyseString(design, board, sampleRate);
            const int wire = std::clamp(design.stringMaterial, 0, static_cast<int>(wires.size()) - 1);
            const double t60 = data.partials.empty() ? 0.0 : data.partials.front().t60;
            std::snprintf(line, sizeof line, "%3d  %9.1f  %8.3f  %-22s %9.1f  %5.2f  %.2e  %5.3f  %11.2f  %5.1f\n", key,
                          design.lengthM * 1000.0, design.diameterM * 1000.0,
                          std::string(wires[static_cast<size_t>(wire)].name).c_str(), data.tension, data.breakRatio,
                          data.inharmonicity, design.pluckPosition, data.pluckDeflection * 1000.0, t60);
            report += line;
            for (const auto& warning : data.warnings)
                report += "     " + warning + "\n";
        }
    }
    return true;
}

}  // namespace render
