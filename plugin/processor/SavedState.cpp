#include "processor/SavedState.h"

#include "processor/Parameters.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace savedState {

namespace {

constexpr size_t notFound = static_cast<size_t>(-1);

bool startsWith(const char* text, size_t at, size_t length, const char* prefix) noexcept
{
    const size_t n = std::strlen(prefix);
    return at + n <= length && std::memcmp(text + at, prefix, n) == 0;
}

// The index just past the first `terminator` at or after `from`, or notFound.
size_t skipPast(const char* text, size_t from, size_t length, const char* terminator) noexcept
{
    const size_t n = std::strlen(terminator);
    for (size_t i = from; i + n <= length; ++i)
        if (std::memcmp(text + i, terminator, n) == 0)
            return i + n;
    return notFound;
}

// The index of the '>' that ends the start tag opened at `from`, stepping over quoted
// attribute values (which may hold '>' or "/>" themselves), or notFound.
size_t endOfStartTag(const char* text, size_t from, size_t length) noexcept
{
    char quote = 0;
    for (size_t j = from + 1; j < length; ++j) {
        const char c = text[j];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j;
        }
    }
    return notFound;
}

// Whether `text`, read as a number the way the framework reads a property's value
// (blanks, a sign, digits and a point, then an exponent), has an exponent of more digits
// than any float needs. The framework adds up those digits in an int without a bound.
bool hasOverlongExponent(const juce::String& text) noexcept
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    if (*c == '-' || *c == '+')
        ++c;
    bool digits = false, point = false;
    for (; c.isDigit() || (*c == '.' && !point); ++c) {
        digits = digits || c.isDigit();
        point = point || *c == '.';
    }
    if (!digits || (*c != 'e' && *c != 'E'))
        return false;
    ++c;
    if (*c == '-' || *c == '+')
        ++c;
    int exponentDigits = 0;
    while (c.isDigit() && exponentDigits <= longestExponent) {
        ++c;
        ++exponentDigits;
    }
    return exponentDigits > longestExponent;
}

// Whether the "value" of the tree or of any element in it, the one property read as a
// number, holds such a number; a path is never read as one. The values are checked as
// the XML reader decoded them, since a character reference may spell a digit.
bool holdsOverlongExponent(const juce::ValueTree& tree)
{
    static const juce::Identifier value("value");
    if (const auto* v = tree.getPropertyPointer(value); v != nullptr && hasOverlongExponent(v->toString()))
        return true;
    for (const auto& child : tree)
        if (holdsOverlongExponent(child))
            return true;
    return false;
}

}  // namespace

bool isRefusedText(const char* text, size_t length) noexcept
{
    // The reader stops at a zero byte; so does this scan.
    length = static_cast<size_t>(std::find(text, text + length, '\0') - text);
    // Written states are UTF-8. In a damaged byte the reader's counting of characters and
    // its stepping over them disagree, and it reads past the end of the text.
    if (!juce::CharPointer_UTF8::isValidString(text, static_cast<int>(std::min<size_t>(length, INT_MAX))))
        return true;

    int depth = 0;
    bool rootClosed = false;
    size_t rootStart = notFound;
    for (size_t i = 0; i < length;) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (startsWith(text, i, length, "<!--")) {
            i = skipPast(text, i + 4, length, "-->");
        } else if (startsWith(text, i, length, "<![CDATA[")) {
            i = skipPast(text, i + 9, length, "]]>");
        } else if (startsWith(text, i, length, "<!")) {
            return true;  // a document type and its entities: never part of a saved state
        } else if (startsWith(text, i, length, "<?")) {
            i = skipPast(text, i + 2, length, "?>");
        } else if (startsWith(text, i, length, "</")) {
            if (depth == 0)
                return true;  // closes what never opened
            if (--depth == 0)
                rootClosed = true;
            i = skipPast(text, i + 2, length, ">");
        } else {
            if (rootClosed || ++depth > deepestNesting)
                return true;  // a second root, or too deep
            if (rootStart == notFound)
                rootStart = i;
            const size_t end = endOfStartTag(text, i, length);
            if (end != notFound && text[end - 1] == '/' && --depth == 0)
                rootClosed = true;  // an empty element closes itself
            i = end == notFound ? notFound : end + 1;
        }
        if (i == notFound)
            return true;  // cut off inside a tag, comment or declaration
    }
    if (!rootClosed)
        return true;
    // A processing instruction from the root on, even where this scan sees the inside of
    // a quoted value (the reader may not, in a damaged tag): the framework's reader loops
    // forever on one inside an element that text follows. Written states escape every
    // '<' after the declaration.
    if (skipPast(text, rootStart, length, "<?") != notFound)
        return true;
    // A numeric character reference longer than any character needs (U+10FFFF is seven
    // decimal digits): the reader adds up its digits in an int without a bound.
    for (size_t at = skipPast(text, 0, length, "&#"); at != notFound; at = skipPast(text, at, length, "&#")) {
        const bool hex = at < length && (text[at] == 'x' || text[at] == 'X');
        size_t digits = 0;
        for (size_t i = at + (hex ? 1 : 0); i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
                break;
            ++digits;
        }
        if (digits > (hex ? 6u : 7u))
            return true;
    }
    return false;
}

juce::ValueTree read(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    const auto declared = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (declared > 0 && isRefusedText(bytes + 8, static_cast<size_t>(std::min(declared, sizeInBytes - 8))))
        return {};

    // The framework's UTF-8 decoding may look up to three bytes past a text that ends
    // inside a multi-byte character: it reads from a copy followed by zeros.
    juce::MemoryBlock copy(data, static_cast<size_t>(sizeInBytes));
    copy.setSize(static_cast<size_t>(sizeInBytes) + 4, true);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(copy.getData(), sizeInBytes);
    if (xml == nullptr)
        return {};
    auto tree = juce::ValueTree::fromXml(*xml);
    if (holdsOverlongExponent(tree))
        return {};
    return tree;
}

void keepPresentValuesForNonNumbers(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier id("id"), value("value");
    for (auto child : state) {
        if (!child.hasProperty(value) || std::isfinite(static_cast<float>(child.getProperty(value))))
            continue;
        if (const auto* present = parameters.getRawParameterValue(child.getProperty(id).toString()))
            child.setProperty(value, present->load(), nullptr);
        else
            child.removeProperty(value, nullptr);  // names no parameter: nothing reads it
    }
}

void addDefaultsOfLaterParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier param("PARAM"), id("id"), value("value");
    for (const char* later : {ParameterIds::fineTune}) {
        if (state.getChildWithProperty(id, juce::String(later)).isValid())
            continue;
        auto* parameter = parameters.getParameter(later);
        if (parameter == nullptr)
            continue;
        juce::ValueTree child(param);
        child.setProperty(id, juce::String(later), nullptr);
        child.setProperty(value, parameter->convertFrom0to1(parameter->getDefaultValue()), nullptr);
        state.appendChild(child, nullptr);
    }
}

}  // namespace savedState
