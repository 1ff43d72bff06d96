#include "tuning/KeyboardMapping.h"

#include "tuning/TuningFileText.h"

namespace cbx {

using namespace tuningtext;

bool KeyboardMapping::degreeOf(int key, long long& degree, long long& patterns) const noexcept {
    if (key < firstKey || key > lastKey) return false;
    const long long offset = static_cast<long long>(key) - middleKey;
    if (mapSize == 0) {
        degree = offset;
        patterns = 0;
        return true;
    }
    patterns = offset / mapSize;
    long long entry = offset % mapSize;
    if (entry < 0) {
        entry += mapSize;
        --patterns;
    }
    if (entry >= static_cast<long long>(degrees.size())) return false;
    const int d = degrees[static_cast<std::size_t>(entry)];
    if (d == unmapped) return false;
    degree = d;
    return true;
}

bool readKeyboardMapping(std::string_view text, const std::string& fileName, KeyboardMapping& mapping,
                         std::string& error) {
    // Scala's help on keyboard mappings (help.htm#mappings): the file "contains various
    // parameters on the first few lines and then the mapping defined by scale degrees for
    // consecutive keys"; "If a certain key is not to be tuned, an "x" must be placed
    // instead of a number", and its template adds "At the end, unmapped keys may be left
    // out." Lines starting with "!" are comments, as in a scale file; a blank line is
    // given no meaning. Passed over, a blank line among the entries would move every key
    // after it to the next entry; read as a silent key, it would not: the file does not
    // say which it means, so a blank line before a later value is refused, naming its
    // line. Blank lines after the last value move nothing and are allowed.
    const auto lines = splitLines(text);
    std::vector<Line> values;
    std::vector<int> blankBefore;  // per value: the first blank line since the previous one, or 0
    int blank = 0;
    for (const Line& line : lines) {
        if (isComment(line.text)) continue;
        if (trim(line.text).empty()) {
            if (blank == 0) blank = line.number;
            continue;
        }
        values.push_back(line);
        blankBefore.push_back(blank);
        blank = 0;
    }

    static const char* const headers[] = {"the map size", "the first key to tune", "the last key to tune",
                                          "the middle key", "the reference key", "the reference frequency",
                                          "the degree of the formal octave"};
    if (values.size() < 7) {
        const int last = lines.empty() ? 1 : lines.back().number;
        error = at(fileName, last) + headers[values.size()] + " is missing";
        return false;
    }

    const auto blankIn = [&](std::size_t v, const std::string& place) {
        if (blankBefore[v] == 0) return false;
        error = at(fileName, blankBefore[v]) + "a blank line stands " + place;
        return true;
    };
    const auto blankInHeader = [&](int h) {
        return blankIn(static_cast<std::size_t>(h), "where " + std::string(headers[h]) + " should be");
    };

    KeyboardMapping read;
    int* const integers[] = {&read.mapSize, &read.firstKey, &read.lastKey, &read.middleKey, &read.referenceKey};
    for (int h = 0; h < 5; ++h) {
        if (blankInHeader(h)) return false;
        const std::string_view word = firstWord(values[static_cast<std::size_t>(h)].text);
        const int line = values[static_cast<std::size_t>(h)].number;
        if (!parseInt(word, *integers[h])) {
            error = at(fileName, line) + std::string(headers[h]) + " " + quoted(word) + " is not a whole number";
            return false;
        }
        const bool isKey = h > 0;
        const int low = 0, high = isKey ? 127 : maxMapSize;
        if (*integers[h] < low || *integers[h] > high) {
            error = at(fileName, line) + std::string(headers[h]) + " must be from " + std::to_string(low) + " to " +
                    std::to_string(high) + (isKey ? " (a MIDI key)" : "") + ", not " + std::to_string(*integers[h]);
            return false;
        }
    }
    read.referenceKeyLine = values[4].number;
    if (read.lastKey < read.firstKey) {
        error = at(fileName, values[2].number) + "the last key to tune lies below the first";
        return false;
    }
    if (blankInHeader(5)) return false;
    {
        const std::string_view word = firstWord(values[5].text);
        if (!parseDecimal(word, read.referenceHz) || !(read.referenceHz > 0.0) || read.referenceHz > 1.0e6) {
            error = at(fileName, values[5].number) + "the reference frequency " + quoted(word) +
                    " is not a frequency in Hz above 0";
            return false;
        }
    }
    if (blankInHeader(6)) return false;
    {
        const std::string_view word = firstWord(values[6].text);
        // Any whole number, negative too (Scala's help: the degrees and the formal octave
        // "can be any number, also negative"); 0 means the scale's own period.
        if (!parseInt(word, read.octaveDegree)) {
            error = at(fileName, values[6].number) + "the degree of the formal octave " + quoted(word) +
                    " is not a whole number";
            return false;
        }
    }

    for (std::size_t v = 7; v < values.size(); ++v) {
        const std::string_view word = firstWord(values[v].text);
        if (static_cast<int>(read.degrees.size()) == read.mapSize) {
            error = at(fileName, values[v].number) + "more entries than the map size " + std::to_string(read.mapSize);
            return false;
        }
        if (blankIn(v, "in place of entry " + std::to_string(read.degrees.size() + 1) + " of " +
                           std::to_string(read.mapSize) + "; a key that stays silent is written x"))
            return false;
        int degree = 0;
        if (word == "x" || word == "X") {
            degree = KeyboardMapping::unmapped;
        } else if (!parseInt(word, degree) || degree == KeyboardMapping::unmapped) {
            error = at(fileName, values[v].number) + quoted(word) + " is neither a scale degree nor x";
            return false;
        }
        read.degrees.push_back(degree);
    }
    mapping = std::move(read);
    return true;
}

}  // namespace cbx
