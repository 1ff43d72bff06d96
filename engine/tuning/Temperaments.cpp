#include "tuning/Temperaments.h"

#include <cstddef>

// Cents of the pure fifth 3:2 and of the two commas, for the regular meantones below.
//   pure fifth        1200 log2(3/2)          = 701.955001
//   syntonic comma    1200 log2(81/80)        =  21.506290
// A meantone narrows every fifth by a fraction of the syntonic comma.

namespace temperaments {

namespace {

// The irregular (circulating and just) temperaments: each row, degrees 0 .. 11 in cents above
// the tonic, as the treatise it cites gives them.
enum Irregular : std::size_t {
    werckmeisterIII, kirnbergerIII, vallotti, young1799,
    kellner, neidhardtLargeCity, rameauOrdinaire, justFiveLimit,
    irregularCount
};

constexpr std::array<std::array<double, 12>, irregularCount> irregular{{
    // Werckmeister III: Andreas Werckmeister, Musicalische Temperatur (Quedlinburg, 1691), the
    // first of his "good" temperaments (III on his monochord). C-G, G-D, D-A and B-F# narrowed
    // by 1/4 Pythagorean comma, the other eight fifths pure.
    {0.0, 90.225, 192.180, 294.135, 390.225, 498.045,  // werckmeisterIII
     588.270, 696.090, 792.180, 888.270, 996.090, 1092.180},
    // Kirnberger III: Johann Philipp Kirnberger, communicated to J. N. Forkel (1779), as
    // tabulated by J. Murray Barbour, Tuning and Temperament: A Historical Survey (1951).
    // C-G-D-A-E narrowed by 1/4 syntonic comma (C-E a pure 5:4), F#-C# narrowed by a schisma,
    // the rest pure.
    {0.0, 90.2250, 193.1569, 294.1350, 386.3137, 498.0450,  // kirnbergerIII
     590.2237, 696.5784, 792.1800, 889.7353, 996.0900, 1088.2687},
    // Vallotti: Francesco Antonio Vallotti, Della scienza teorica e pratica della moderna
    // musica (Padua, 1779). F-C-G-D-A-E-B narrowed by 1/6 Pythagorean comma, B-F#-C#-G#-Eb-Bb-F
    // pure.
    {0.0, 94.135, 196.090, 298.045, 392.180, 501.955,  // vallotti
     592.180, 698.045, 796.090, 894.135, 1000.000, 1090.225},
    // Young (1799): Thomas Young, "Outlines of experiments and inquiries respecting sound and
    // light", Philosophical Transactions of the Royal Society 90 (1800; dated 1799), his
    // second temperament. C-G-D-A-E-B-F# narrowed by 1/6 Pythagorean comma, the rest pure
    // (Vallotti's layout a fifth higher).
    {0.0, 90.225, 196.090, 294.135, 392.180, 498.045,  // young1799
     588.270, 698.045, 792.180, 894.135, 996.090, 1090.225},
    // Kellner: Herbert Anton Kellner, "Eine Rekonstruktion der wohltemperierten Stimmung von
    // Johann Sebastian Bach", Das Musikinstrument 26 (1977). C-G-D-A-E and B-F# narrowed by
    // 1/5 Pythagorean comma, the other seven fifths pure.
    {0.0, 90.225, 194.526, 294.135, 389.052, 498.045,  // kellner
     588.270, 697.263, 792.180, 891.789, 996.090, 1091.007},
    // Neidhardt, "for a large city": Johann Georg Neidhardt, Sectio canonis harmonici
    // (Königsberg, 1724), read from the original print (the 20th-century tables after Barbour
    // put G a twelfth of a comma too low). Fifths narrowed by twelfths of the Pythagorean
    // comma: C-G 2, G-D 2, D-A 2, A-E 1, E-B 0, B-F# 1, F#-C# 1, C#-G# 1, G#-Eb 0, Eb-Bb 1,
    // Bb-F 1, F-C 0.
    {0.0, 96.090, 196.090, 298.045, 394.135, 498.045,  // neidhardtLargeCity
     596.090, 698.045, 796.090, 894.135, 998.045, 1096.090},
    // Rameau's tempérament ordinaire: Jean-Philippe Rameau, Nouveau système de musique
    // théorique (Paris, 1726), the partition begun on C. Rameau narrows the first seven fifths
    // C-G-D-A-E-B-F#-C# by 1/4 syntonic comma and makes the later ones "plus justes", the last
    // ones a little wide, without figures. This reading takes C#-G# pure and lets the four
    // fifths G#-Eb, Eb-Bb, Bb-F and F-C share what closes the circle equally (3.544 cents wide
    // each, close to 1/6 syntonic comma).
    {0.0, 76.0490, 193.1569, 283.5030, 386.3137, 494.5010,  // rameauOrdinaire
     579.4706, 696.5784, 778.0040, 889.7353, 989.0020, 1082.8921},
    // 5-limit just intonation on the tonic: the diatonic degrees are Ptolemy's syntonic
    // diatonic as Gioseffo Zarlino sets it out in Le istitutioni harmoniche (Venice, 1558),
    // 1 9/8 5/4 4/3 3/2 5/3 15/8; the chromatic degrees take the usual 5-limit ratios 16/15,
    // 6/5, 45/32, 8/5 and 9/5.
    {0.0, 111.7313, 203.9100, 315.6413, 386.3137, 498.0450,  // justFiveLimit
     590.2237, 701.9550, 813.6863, 884.3587, 1017.5963, 1088.2687},
}};

constexpr std::array<Temperament, count> table{{
    {"Equal", 700.0, nullptr},
    {"Quarter-comma meantone", 696.5784, nullptr},  // four fifths make a pure major third
    {"Pythagorean", 701.955, nullptr},              // pure 3:2 fifths
    // Francisco de Salinas, De musica libri septem (Salamanca, 1577): 1/3 syntonic comma,
    // pure minor thirds.
    {"Third-comma meantone", 694.786238, nullptr},
    // Gioseffo Zarlino, Le istitutioni harmoniche (Venice, 1558): 2/7 syntonic comma.
    {"Two-sevenths-comma meantone", 695.810347, nullptr},
    // 1/5 syntonic comma, Abraham Verheyen's division reported by Simon Stevin (c. 1600),
    // in Barbour, Tuning and Temperament (1951).
    {"Fifth-comma meantone", 697.653743, nullptr},
    // 1/6 syntonic comma, the organ builders' temperament Georg Andreas Sorge ascribes to
    // Gottfried Silbermann (Gespräch zwischen einem Musico theoretico und einem Studioso
    // musices, 1748); tabulated in Barbour (1951).
    {"Sixth-comma meantone", 698.370619, nullptr},
    {"Werckmeister III", 0.0, &irregular[werckmeisterIII]},
    {"Kirnberger III", 0.0, &irregular[kirnbergerIII]},
    {"Vallotti", 0.0, &irregular[vallotti]},
    {"Young (1799)", 0.0, &irregular[young1799]},
    {"Kellner (Bach)", 0.0, &irregular[kellner]},
    {"Neidhardt (large city, 1724)", 0.0, &irregular[neidhardtLargeCity]},
    {"Rameau ordinaire", 0.0, &irregular[rameauOrdinaire]},
    {"Just intonation (5-limit)", 0.0, &irregular[justFiveLimit]},
}};

}  // namespace

const std::array<Temperament, count>& all() noexcept
{
    return table;
}

const Temperament* find(int index) noexcept
{
    return index >= 0 && index < count ? &table[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace temperaments
