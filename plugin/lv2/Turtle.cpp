#include "lv2/Turtle.h"

#include "lv2/Ports.h"

#include <charconv>
#include <sstream>

namespace lv2plugin {
namespace {

const char* const prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The shortest text that reads back as the same float ("0.12", not "0.119999997").
std::string number(float value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    return std::string(text, end);
}

std::string quoted(const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeControl(std::ostringstream& out, const ControlPort& port, uint32_t index)
{
    out << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(port.symbol) << " ;\n"
        << "\t\tlv2:name " << quoted(port.name) << " ;\n"
        << "\t\tlv2:default " << number(port.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number(port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number(port.maximum) << " ;\n";
    switch (port.kind) {
    case ControlPort::Kind::continuous:
        break;
    case ControlPort::Kind::toggle:
        out << "\t\tlv2:portProperty lv2:toggled ;\n";
        break;
    case ControlPort::Kind::integer:
        out << "\t\tlv2:portProperty lv2:integer ;\n";
        break;
    case ControlPort::Kind::choice:
        out << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
        for (int i = 0; i < port.labels.size(); ++i)
            out << (i == 0 ? "\t\tlv2:scalePoint [ " : "\t\t] , [ ") << "rdfs:label " << quoted(port.labels[i])
                << " ; rdf:value " << i << " ;\n";
        out << "\t\t] ;\n";
        break;
    }
}

}  // namespace

std::string manifestTtl()
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
        << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    return out.str();
}

std::string dspTtl(const std::vector<ControlPort>& parameters, const juce::String& name,
                   const juce::String& description, const juce::String& maker, int minorVersion, int microVersion)
{
    std::ostringstream out;
    out << prefixes << "<" << uri << ">\n"
        << "\ta lv2:InstrumentPlugin , doap:Project ;\n"
        << "\tdoap:name " << quoted(name) << " ;\n"
        << "\tdoap:shortdesc " << quoted(description) << " ;\n"
        << "\tdoap:maintainer [ a foaf:Person ; foaf:name " << quoted(maker) << " ] ;\n"
        << "\tlv2:minorVersion " << minorVersion << " ;\n"
        << "\tlv2:microVersion " << microVersion << " ;\n"
        << "\tlv2:requiredFeature urid:map ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , bufs:boundedBlockLength , opts:options , state:mapPath ,\n"
        << "\t\tstate:freePath ;\n"
        << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tui:ui <" << uiUri << "> ;\n"
        << "\tlv2:port [\n"
        << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n"
        << "\t\tatom:supports midi:MidiEvent ;\n"
        << "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:index " << midiInPort << " ;\n"
        << "\t\tlv2:symbol \"in\" ;\n"
        << "\t\tlv2:name \"MIDI in\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << leftOutPort << " ;\n"
        << "\t\tlv2:symbol \"audio_out_1\" ;\n"
        << "\t\tlv2:name \"Left\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << rightOutPort << " ;\n"
        << "\t\tlv2:symbol \"audio_out_2\" ;\n"
        << "\t\tlv2:name \"Right\" ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << freeWheelingPort << " ;\n"
        << "\t\tlv2:symbol \"freeWheeling\" ;\n"
        << "\t\tlv2:name \"Free wheeling\" ;\n"
        << "\t\tlv2:designation lv2:freeWheeling ;\n"
        << "\t\tlv2:default 0 ;\n"
        << "\t\tlv2:minimum 0 ;\n"
        << "\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
    for (size_t i = 0; i < parameters.size(); ++i)
        writeControl(out, parameters[i], firstParameterPort + static_cast<uint32_t>(i));
    out << "\t] .\n";
    return out.str();
}

std::string uiTtl()
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << uiUri << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch , urid:map ;\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return out.str();
}

}  // namespace lv2plugin
