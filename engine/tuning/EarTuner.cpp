#include "tuning/EarTuner.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

namespace tuner {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int blockSize = 512;
// A string is tuned by a semitone at most: beyond, the ear has strayed to another peak.
constexpr double widestCents = 100.0;
constexpr double maxStepCents = 50.0;
constexpr int secantMeasurements = 8;
constexpr double scanStepCents = 5.0;
constexpr int settleMeasurements = 14;
constexpr double acceptCents = 0.25;  // on the table, with room to spare
constexpr double unisonCents = 0.5;   // as close as an ear judges a unison
constexpr double besideCheckCents = 10.0;  // moved further than this, the string may ring outside the window
constexpr double besideSpanCents = 45.0;   // how far from where it was moved its own peak is looked for

}  // namespace

namespace {

// Magnitude at f Hz of the spectrum of the windowed samples `y`.
double magnitudeAt(const std::vector<double>& y, std::size_t length, double f, double fs) {
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * f / fs);
    std::complex<double> phasor = 1.0;
    for (std::size_t j = 0; j < length; ++j) {
        sum += y[j] * phasor;
        phasor *= step;
        if (j % 1024 == 1023) phasor /= std::abs(phasor);  // keeps it on the unit circle
    }
    return std::abs(sum);
}

}  // namespace

double spectralPeakHz(const float* x, std::size_t from, std::size_t length, double nearHz, double cents, double fs,
                      std::vector<double>& work) {
    if (length == 0 || !(nearHz > 0.0) || !(fs > 0.0)) return 0.0;
    // The window times the sound, once; each look at the spectrum is then one sum.
    work.resize(length);
    for (std::size_t j = 0; j < length; ++j) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(j) + 0.5) / static_cast<double>(length));
        work[j] = w * static_cast<double>(x[from + j]);
    }
    const auto magnitude = [&work, length, fs](double f) { return magnitudeAt(work, length, f, fs); };
    double lo = nearHz * std::exp2(-cents / 1200.0);
    double hi = nearHz * std::exp2(cents / 1200.0);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = hi - g * (hi - lo);
    double b = lo + g * (hi - lo);
    double fa = magnitude(a);
    double fb = magnitude(b);
    for (int i = 0; i < 50; ++i) {
        if (fa > fb) {
            hi = b, b = a, fb = fa;
            a = hi - g * (hi - lo);
            fa = magnitude(a);
        } else {
            lo = a, a = b, fa = fb;
            b = lo + g * (hi - lo);
            fb = magnitude(b);
        }
    }
    return !(fa > 0.0) && !(fb > 0.0) ? 0.0 : 0.5 * (lo + hi);
}

EarTuner::EarTuner() = default;

double EarTuner::soundingHz(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key,
                            double hz, double factor, bool* besideTheTable) {
    const double fs = strings.sampleRate;
    if (!data || data->partials.empty() || !(fs > 0.0) || !(hz > 0.0) || !(data->designFrequency > 0.0)) return 0.0;
    ++measured;
    if (engineBoard != strings.board.get()) {
        engine.setBoardBank(strings.board);
        engineBoard = strings.board.get();
    }
    engine.prepare(fs);  // every string, and every share of the board, silent
    engine.coupling = true;
    engine.buffStop = strings.buffOn;
    engine.tunerCorrection = true;
    // The key's table frequency that makes the string sound at `hz`, and the pitch ratio
    // the engine works out from it, as it does in play.
    const double keyHz = hz / data->pitchFactor;
    engine.keyFrequency = [keyHz](int) { return keyHz; };
    // The factor under trial reaches the string as the instrument's table would hand it.
    auto trial = std::make_shared<Table>();
    trial->entries.push_back({data, keyHz * data->pitchFactor / data->designFrequency, factor});
    trial->board = strings.board;
    trial->sampleRate = fs;
    trial->buffOn = strings.buffOn;
    engine.setTunerTable(std::move(trial));
    engine.render(nullptr, 0, 0, 1.0f);  // adopts the board
    engine.noteOn(key, data);

    sound.assign(static_cast<std::size_t>(Listening::renderSeconds * fs), 0.0f);
    for (std::size_t done = 0; done < sound.size(); done += blockSize) {
        float* channel[1] = {sound.data() + done};
        engine.render(channel, 1, static_cast<int>(std::min<std::size_t>(blockSize, sound.size() - done)), 1.0f);
    }
    engine.allNotesOff();
    const auto length = static_cast<std::size_t>(Listening::lengthSeconds * fs);
    const double heard = spectralPeakHz(sound.data(), static_cast<std::size_t>(Listening::startSeconds * fs), length,
                                        hz, Listening::searchCents, fs, work);
    if (!(std::isfinite(heard) && heard > 0.0)) return 0.0;
    if (besideTheTable != nullptr) {
        // A string moved far from its nominal pitch may ring loudest outside the window the
        // pitch is taken from, with only the board's resonance left in it: then the string
        // is heard beside the table, not on it. Its own peak lies within the board's pull
        // (tens of cents) of where it was moved to.
        *besideTheTable = false;
        const double movedCents = 1200.0 * std::log2(factor);
        if (std::abs(movedCents) > besideCheckCents) {
            const double onTable = magnitudeAt(work, length, heard, fs);
            for (double c = movedCents - besideSpanCents; c <= movedCents + besideSpanCents; c += 1.0)
                if (std::abs(c) > Listening::searchCents && magnitudeAt(work, length, hz * std::exp2(c / 1200.0), fs) > onTable) {
                    *besideTheTable = true;
                    break;
                }
        }
    }
    return heard;
}

double EarTuner::findFactor(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key,
                            double hz, const std::function<bool()>& stop) {
    residualCents = std::numeric_limits<double>::quiet_NaN();
    struct Point {
        double x = 0.0;  // cents the nominal frequency is moved by
        double e = std::numeric_limits<double>::quiet_NaN();  // cents the sound is off the table
    };
    Point best;   // nearest the table of all heard
    Point local;  // nearest the table on the present way to it
    Point nearest;  // within `unisonCents` of the table with the least turn of the pin
    int heardCount = 0;
    const auto hear = [&](double x) {
        ++heardCount;
        Point p{std::clamp(x, -widestCents, widestCents), 0.0};
        bool beside = false;
        const double heard = soundingHz(strings, data, key, hz, std::exp2(p.x / 1200.0), &beside);
        p.e = heard > 0.0 ? 1200.0 * std::log2(heard / hz) : std::numeric_limits<double>::quiet_NaN();
        // Followed, but never chosen: the string itself sounds elsewhere.
        if (beside) return p;
        if (std::isfinite(p.e) && !(std::abs(p.e) >= std::abs(best.e))) best = p;
        if (std::isfinite(p.e) && !(std::abs(p.e) >= std::abs(local.e))) local = p;
        if (std::abs(p.e) <= unisonCents && !(std::abs(p.x) >= std::abs(nearest.x) && std::isfinite(nearest.e)))
            nearest = p;
        return p;
    };
    const auto done = [&] { return std::abs(local.e) <= goalCents; };
    const auto choose = [&](const Point& p) {
        residualCents = p.e;
        return std::exp2(p.x / 1200.0);
    };
    const auto stopped = [&] { return stop && stop(); };

    // Within a bracket (the sound flat at one end, sharp at the other): false position,
    // halving where it stalls. Where the sound leaps across the table rather than
    // crossing it (two peaks trading places), this closes in on the leap, and the nearer
    // side of it is kept if nothing better is found.
    const auto settle = [&](Point lo, Point hi, int budget) {
        int sameSide = 0;
        for (int n = 0; n < budget && !done() && !stopped() && std::abs(hi.x - lo.x) > 1e-4; ++n) {
            double x = lo.x - lo.e * (hi.x - lo.x) / (hi.e - lo.e);
            if (sameSide >= 2 || !(x > std::min(lo.x, hi.x) && x < std::max(lo.x, hi.x))) x = 0.5 * (lo.x + hi.x);
            const Point p = hear(x);
            if (!std::isfinite(p.e)) return;
            if ((p.e < 0.0) == (lo.e < 0.0)) {
                lo = p;
                ++sameSide;
            } else {
                hi = p;
                sameSide = 0;
                std::swap(lo, hi);  // `lo` is always the newest end
            }
        }
    };

    // From the nominal pitch by secant steps: away from the board's resonances the sound
    // moves with the string, and three or four measurements settle it.
    Point previous = hear(0.0);
    if (!std::isfinite(previous.e)) return 0.0;
    double next = previous.x - previous.e;
    for (int n = 1; n < secantMeasurements && !done(); ++n) {
        if (stopped()) return 0.0;
        const Point now = hear(next);
        if (!std::isfinite(now.e)) break;
        if ((now.e < 0.0) != (previous.e < 0.0)) {
            settle(now, previous, maxMeasurements - heardCount);
            break;
        }
        const double slope = (now.e - previous.e) / (now.x - previous.x);
        next = now.x - now.e / slope;
        if (!std::isfinite(next) || !(slope > 0.01))
            next = now.x - now.e;  // the sound moves as the string does
        else  // a string on a board resonance hardly moves its sound: a long way, in steps
            next = std::clamp(next, now.x - maxStepCents, now.x + maxStepCents);
        previous = now;
    }

    if (std::abs(local.e) <= acceptCents) return choose(local);

    // Where the table lies beyond a leap of the sound (the string's and the board's peaks
    // trading places on a resonance), the secant steps toward the board's peak and never
    // cross it: listen across the whole range for where the sound crosses the table, and
    // settle the crossing nearest the nominal pitch first.
    if (!done()) {
        std::vector<Point> heard;
        for (double x = -widestCents; x <= widestCents + 1e-9 && !stopped(); x += scanStepCents) heard.push_back(hear(x));
        std::vector<std::pair<Point, Point>> crossings;
        for (std::size_t i = 1; i < heard.size(); ++i)
            if (std::isfinite(heard[i - 1].e) && std::isfinite(heard[i].e) && (heard[i - 1].e < 0.0) != (heard[i].e < 0.0))
                crossings.emplace_back(heard[i - 1], heard[i]);
        std::sort(crossings.begin(), crossings.end(), [](const auto& a, const auto& b) {
            return std::min(std::abs(a.first.x), std::abs(a.second.x)) < std::min(std::abs(b.first.x), std::abs(b.second.x));
        });
        // Of the crossings, the one the string reaches with the least turn of its pin.
        for (const auto& [lo, hi] : crossings) {
            if (stopped()) return 0.0;
            local = std::abs(lo.e) < std::abs(hi.e) ? lo : hi;
            settle(lo, hi, settleMeasurements);
            if (std::abs(local.e) <= acceptCents) return choose(local);
        }
    }
    if (stopped()) return 0.0;
    // No crossing: the sound leaps across the table. What the ear takes for a unison, with
    // the least turn of the pin; failing that, the nearest it came.
    return choose(std::isfinite(nearest.e) ? nearest : best);
}

std::shared_ptr<Table> EarTuner::tune(const Strings& strings, const Table* previous, const std::function<bool()>& stop) {
    auto table = std::make_shared<Table>();
    table->board = strings.board;
    table->sampleRate = strings.sampleRate;
    table->buffOn = strings.buffOn;
    if (strings.voices == nullptr || strings.keyHz == nullptr || !strings.board) return table;
    const bool reuse = previous != nullptr && previous->board == strings.board &&
                       previous->sampleRate == strings.sampleRate && previous->buffOn == strings.buffOn;
    std::vector<const std::vector<std::shared_ptr<const cbx::VoiceData>>*> choirs{strings.voices};
    if (strings.laterChoirs != nullptr)
        for (const auto& later : *strings.laterChoirs) choirs.push_back(&later);
    for (const auto* choir : choirs) {
        for (int key = 0; key < std::min(static_cast<int>(choir->size()), 128); ++key) {
            const auto& data = (*choir)[static_cast<std::size_t>(key)];
            const double keyHz = (*strings.keyHz)[static_cast<std::size_t>(key)];
            if (!data || !(data->designFrequency > 0.0) || !(keyHz > 0.0) || !std::isfinite(keyHz)) continue;
            const double ratio = keyHz * data->pitchFactor / data->designFrequency;  // as the engine works it out
            const double hz = keyHz * data->pitchFactor;  // where the string should sound
            if (reuse)
                if (const Table::Entry* known = previous->find(data.get(), ratio)) {
                    table->entries.push_back(*known);
                    continue;
                }
            if (stop && stop()) return nullptr;
            if (const double factor = findFactor(strings, data, key, hz, stop); factor > 0.0)
                table->entries.push_back({data, ratio, factor});
            else if (stop && stop())
                return nullptr;
        }
    }
    return table;
}

}  // namespace tuner
