#include "tuning/ScalaScale.h"

#include "tuning/TuningFileText.h"

#include <cmath>

namespace cbx {

using namespace tuningtext;

double ScalaScale::stepCents(long long n) const noexcept {
    const long long size = static_cast<long long>(cents.size());
    if (size == 0) return 0.0;
    long long periods = n / size;
    long long degree = n % size;
    if (degree < 0) {
        degree += size;
        --periods;
    }
    const double within = degree == 0 ? 0.0 : cents[static_cast<std::size_t>(degree - 1)];
    return within + static_cast<double>(periods) * period();
}

namespace {

// One note's value: cents when it holds a point, else a ratio a/b or a whole number.
bool readNote(std::string_view word, double& cents, std::string& problem) {
    if (word.find('.') != std::string_view::npos) {
        if (!parseDecimal(word, cents)) {
            problem = quoted(word) + " is not a number of cents";
            return false;
        }
        if (std::abs(cents) > maxNoteCents) {
            problem = quoted(word) + " lies more than " + std::to_string(static_cast<int>(maxNoteCents)) +
                      " cents from 1/1";
            return false;
        }
        return true;
    }
    const auto slash = word.find('/');
    const std::string_view top = word.substr(0, slash);
    const std::string_view bottom = slash == std::string_view::npos ? std::string_view("1") : word.substr(slash + 1);
    double a = 0.0, b = 0.0;
    const auto digitsOnly = [](std::string_view w) {
        if (!w.empty() && (w.front() == '-' || w.front() == '+')) w.remove_prefix(1);
        if (w.empty()) return false;
        for (char c : w)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!digitsOnly(top) || !digitsOnly(bottom) || !parseDecimal(top, a) || !parseDecimal(bottom, b)) {
        problem = quoted(word) + " is neither cents (a number with a point) nor a ratio";
        return false;
    }
    if (!(a > 0.0) || !(b > 0.0)) {
        problem = "the ratio " + quoted(word) + " is not positive";
        return false;
    }
    cents = 1200.0 * std::log2(a / b);
    if (!(std::abs(cents) <= maxNoteCents)) {
        problem = "the ratio " + quoted(word) + " lies more than " + std::to_string(static_cast<int>(maxNoteCents)) +
                  " cents from 1/1";
        return false;
    }
    return true;
}

}  // namespace

bool readScalaScale(std::string_view text, const std::string& fileName, ScalaScale& scale, std::string& error) {
    const auto lines = splitLines(text);
    std::size_t i = 0;
    const auto nextNonComment = [&]() -> const Line* {
        while (i < lines.size() && isComment(lines[i].text)) ++i;
        return i < lines.size() ? &lines[i++] : nullptr;
    };

    ScalaScale read;
    const Line* description = nextNonComment();
    if (description == nullptr) {
        error = fileName + ": the file is empty; a scale starts with a description line and the number of notes";
        return false;
    }
    read.description = std::string(trim(description->text));

    const Line* countLine = nextNonComment();
    if (countLine == nullptr) {
        error = at(fileName, lines.empty() ? 1 : lines.back().number) + "the number of notes is missing";
        return false;
    }
    int count = 0;
    const std::string_view countWord = firstWord(countLine->text);
    if (!parseInt(countWord, count) || count < 0) {
        error = at(fileName, countLine->number) + "the number of notes " + quoted(countWord) + " is not a whole number";
        return false;
    }
    if (count == 0 || count > maxScaleNotes) {
        error = at(fileName, countLine->number) + "a scale has from 1 to " + std::to_string(maxScaleNotes) +
                " notes, not " + std::to_string(count);
        return false;
    }

    // The format's page (scl_format.html) says "Lines beginning with an exclamation mark
    // are regarded as comments and are to be ignored", and of the count: "This number
    // indicates the number of lines with pitch values that follow", "each on a separate
    // line". Comments are the only lines it lets a reader pass over (the one blank line
    // it speaks of is an empty description, which is a line that counts), so a blank line
    // where a note should be is a pitch line without a pitch: it is refused, and the
    // message names that line, not the one where the count at last runs short. Blank
    // lines after the last note hold no note's place and are allowed.
    int lastLine = countLine->number;
    int blank = 0;  // the first blank line since the last note, 0 when none
    for (; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (isComment(line.text)) continue;
        if (trim(line.text).empty()) {
            if (blank == 0) blank = line.number;
            continue;
        }
        if (read.size() == count) {
            error = at(fileName, line.number) + "more notes than the " + std::to_string(count) + " the scale declares";
            return false;
        }
        if (blank != 0) {
            error = at(fileName, blank) + "a blank line stands in place of note " + std::to_string(read.size() + 1) +
                    " of " + std::to_string(count) + "; only comment lines, starting with \"!\", may lie between notes";
            return false;
        }
        double cents = 0.0;
        std::string problem;
        if (!readNote(firstWord(line.text), cents, problem)) {
            error = at(fileName, line.number) + problem;
            return false;
        }
        read.cents.push_back(cents);
        lastLine = line.number;
        blank = 0;
    }
    if (read.size() < count) {
        error = at(fileName, lastLine) + "the scale declares " + std::to_string(count) + " notes but gives " +
                std::to_string(read.size());
        return false;
    }
    if (!(read.period() > 0.0)) {
        error = at(fileName, lastLine) + "the last note, the scale's period, must lie above 1/1";
        return false;
    }
    scale = std::move(read);
    return true;
}

}  // namespace cbx
