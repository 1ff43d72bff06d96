#include "Figures.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace compose {

BeatRhythm rhythmNamed(const std::string& name)
{
    BeatRhythm r;
    r.name = name;
    int total = 0;
    for (char c : name) {
        if (c == 'r') {
            ++r.rest;
            ++total;
        } else if (c >= '1' && c <= '4') {
            r.lengths.push_back(c - '0');
            total += c - '0';
        } else {
            throw std::invalid_argument("bad rhythm " + name);
        }
    }
    if (total != 4)
        throw std::invalid_argument("rhythm does not fill a beat: " + name);
    return r;
}

std::vector<BeatRhythm> rhythmLine(const std::string& names)
{
    std::vector<BeatRhythm> out;
    std::istringstream in(names);
    std::string word;
    while (in >> word)
        out.push_back(rhythmNamed(word));
    return out;
}

const std::vector<RhythmOption>& rhythmOptions(Character character)
{
    static const std::vector<RhythmOption> running = {{"1111", 0.0}, {"211", 0.3}, {"112", 0.4}, {"22", 0.4},
                                                      {"4", 1.2},    {"31", 1.5}};
    static const std::vector<RhythmOption> cantabile = {{"22", 0.0},   {"211", 0.3}, {"112", 0.4},
                                                        {"4", 0.5},    {"1111", 0.6}, {"31", 0.7}};
    return character == Character::Running ? running : cantabile;
}

int attackMask(const BeatRhythm& rhythm)
{
    int mask = 0, at = rhythm.rest;
    for (int l : rhythm.lengths) {
        mask |= 1 << at;
        at += l;
    }
    return mask;
}

namespace {

int bitCount(int mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

double rhythmCost(Character character, int mask, int others)
{
    const int coverage = bitCount(mask | others);
    const int shared = std::max(0, bitCount(mask & others) - 1);
    if (character == Character::Running)
        return 0.9 * (4 - coverage) + 0.5 * shared;
    return 0.6 * std::abs(coverage - 3) + 0.35 * shared;
}

std::vector<int> realiseSteps(const Harmony& h, const std::vector<int>& steps, int nextStep)
{
    std::vector<int> pitches(steps.size());
    int next = nextStep;
    bool nextRaised = false;
    for (int i = static_cast<int>(steps.size()) - 1; i >= 0; --i) {
        const int alteration = alterationOf(h, steps[i], next, nextRaised);
        pitches[i] = h.key.pitchOf(steps[i], alteration);
        next = steps[i];
        nextRaised = alteration > 0;
    }
    return pitches;
}

} // namespace compose
