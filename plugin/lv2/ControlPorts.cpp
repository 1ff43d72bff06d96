#include "lv2/ControlPorts.h"

namespace lv2plugin {

bool isValidSymbol(const juce::String& symbol)
{
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit(symbol[0]))
        return false;
    return symbol.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

std::vector<ControlPort> controlPortsOf(const juce::AudioProcessor& processor)
{
    std::vector<ControlPort> ports;
    for (auto* parameter : processor.getParameters()) {
        ControlPort port;
        port.name = parameter->getName(1024);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr) {
            port.symbol = "parameter" + juce::String(parameter->getParameterIndex());
            port.defaultValue = parameter->getDefaultValue();
            ports.push_back(port);
            continue;
        }
        const auto& range = ranged->getNormalisableRange();
        port.symbol = ranged->getParameterID();
        port.minimum = range.start;
        port.maximum = range.end;
        port.defaultValue = ranged->convertFrom0to1(ranged->getDefaultValue());
        if (dynamic_cast<juce::AudioParameterBool*>(ranged) != nullptr) {
            port.kind = ControlPort::Kind::toggle;
        } else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged)) {
            port.kind = ControlPort::Kind::choice;
            port.labels = choice->choices;
        } else if (dynamic_cast<juce::AudioParameterInt*>(ranged) != nullptr) {
            port.kind = ControlPort::Kind::integer;
        }
        ports.push_back(port);
    }
    return ports;
}

}  // namespace lv2plugin
