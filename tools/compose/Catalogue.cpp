#include "Catalogue.h"

namespace compose {

namespace {

struct KeyName {
    const char* name;
    int pc;
    int letter;
    bool minor;
};

constexpr KeyName kKeys[15] = {
    {"C major", 0, 0, false},  {"C minor", 0, 0, true},   {"D major", 2, 1, false},  {"D minor", 2, 1, true},
    {"E-flat major", 3, 2, false}, {"E major", 4, 2, false}, {"E minor", 4, 2, true}, {"F major", 5, 3, false},
    {"F minor", 5, 3, true},   {"G major", 7, 4, false},  {"G minor", 7, 4, true},   {"A major", 9, 5, false},
    {"A minor", 9, 5, true},   {"B-flat major", 10, 6, false}, {"B minor", 11, 6, true}};

struct Setting {
    int beatsPerBar;
    Character character;
    double tempoLow, tempoHigh;
};

constexpr Character R = Character::Running;
constexpr Character C = Character::Cantabile;

constexpr Setting kTwoVoices[15] = {
    {4, R, 76, 88}, {4, R, 72, 84}, {3, R, 100, 116}, {3, R, 96, 110}, {4, C, 66, 76},
    {3, R, 96, 108}, {4, C, 60, 70}, {3, R, 104, 120}, {4, C, 58, 66}, {3, R, 100, 112},
    {4, R, 72, 84}, {4, R, 76, 88}, {4, R, 76, 88}, {4, R, 72, 84}, {4, R, 72, 84}};

constexpr Setting kThreeVoices[15] = {
    {4, R, 72, 84}, {4, C, 60, 68}, {4, R, 76, 88}, {3, R, 92, 104}, {4, C, 60, 68},
    {3, R, 92, 104}, {4, C, 58, 66}, {4, R, 72, 84}, {4, C, 54, 62}, {3, R, 96, 108},
    {4, C, 60, 70}, {4, R, 72, 84}, {4, R, 72, 84}, {4, R, 72, 84}, {3, C, 80, 92}};

} // namespace

std::vector<CatalogueEntry> catalogue()
{
    std::vector<CatalogueEntry> out;
    for (int set = 0; set < 2; ++set) {
        for (int index = 1; index <= 15; ++index) {
            const KeyName& k = kKeys[index - 1];
            const Setting& s = (set == 0 ? kTwoVoices : kThreeVoices)[index - 1];
            CatalogueEntry p;
            p.set = set;
            p.index = index;
            const int catalogueNumber = (set == 0 ? 772 : 787) + index - 1;
            p.fileName = set == 0 ? "invent" + std::to_string(index) + ".mid" : "kqz" + std::to_string(catalogueNumber) + ".mid";
            p.title = "No. " + std::to_string(index) + " in " + k.name + "  (KQZ " + std::to_string(catalogueNumber) + ")";
            p.key = Key{k.pc, k.letter, k.minor};
            p.voices = set == 0 ? 2 : 3;
            p.beatsPerBar = s.beatsPerBar;
            p.character = s.character;
            p.tempoLow = s.tempoLow;
            p.tempoHigh = s.tempoHigh;
            p.ticksPerQuarter = set == 0 ? 384 : 240;
            out.push_back(p);
        }
    }
    return out;
}

} // namespace compose
