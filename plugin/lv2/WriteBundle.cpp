// The LV2 bundle's description generator, run by the build after the plug-in's binary:
// creates the processor as the plug-in does, reads its parameters and writes manifest.ttl,
// dsp.ttl and ui.ttl into the bundle folder given. A file whose text is already right is
// left alone. Fails (exit 1, with the reason) when a parameter's identifier cannot be a
// port symbol or two ports would share one.
//
//   dulvane-lv2-description BUNDLE_DIR

#include "lv2/ControlPorts.h"
#include "lv2/Ports.h"
#include "lv2/Turtle.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>
#include <set>

namespace {

bool write(const juce::File& file, const std::string& text)
{
    if (file.existsAsFile() && file.loadFileAsString().toStdString() == text)
        return true;
    if (file.replaceWithText(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), false, false, "\n"))
        return true;
    std::cerr << "dulvane-lv2-description: could not write " << file.getFullPathName() << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: dulvane-lv2-description BUNDLE_DIR\n";
        return 1;
    }
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!bundle.isDirectory() && !bundle.createDirectory()) {
        std::cerr << "dulvane-lv2-description: no folder " << bundle.getFullPathName() << "\n";
        return 1;
    }

    std::vector<lv2plugin::ControlPort> ports;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        const auto processor = juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_LV2);
        ports = lv2plugin::controlPortsOf(*processor);
    }

    std::set<juce::String> symbols(std::begin(lv2plugin::fixedPortSymbols), std::end(lv2plugin::fixedPortSymbols));
    for (const auto& port : ports) {
        if (!lv2plugin::isValidSymbol(port.symbol) || !symbols.insert(port.symbol).second) {
            std::cerr << "dulvane-lv2-description: the parameter \"" << port.symbol
                      << "\" cannot be a port: its identifier is no LV2 symbol or is taken\n";
            return 1;
        }
    }

    const bool ok = write(bundle.getChildFile("manifest.ttl"), lv2plugin::manifestTtl()) &&
                    write(bundle.getChildFile("dsp.ttl"),
                          lv2plugin::dspTtl(ports, JucePlugin_Name, JucePlugin_Desc, JucePlugin_Manufacturer,
                                            JucePlugin_VersionCode >> 8 & 0xff, JucePlugin_VersionCode & 0xff)) &&
                    write(bundle.getChildFile("ui.ttl"), lv2plugin::uiTtl());
    return ok ? 0 : 1;
}
