#include "tuning/EarTuner.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

namespace tuner {

namespace {

constexpr int blockSize = 512;
// A string is tuned by a semitone at most: beyond, the ear has strayed to another peak.
constexpr double widestCents = 100.0;
constexpr double maxStepCents = 50.0;
constexpr int seriesMeasurements = 6;
constexpr int secantMeasurements = 8;
constexpr double scanStepCents = 5.0;
// The series is moved less: its partials are looked for within Listening::partialCents of
// where they belong, and a series moved further would be judged by whatever rings there.
constexpr double widestSeriesCents = 25.0;
constexpr double seriesScanStepCents = 2.5;
constexpr int settleMeasurements = 14;
constexpr double acceptCents = 0.25;  // on the table, with room to spare
constexpr double unisonCents = 0.5;   // as close as an ear judges a unison
constexpr double besideCheckCents = 10.0;  // moved further than this, the string may ring outside the semitone
constexpr double besideSpanCents = 45.0;   // how far from where it was moved its own peak is looked for
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

EarTuner::EarTuner() = default;

EarTuner::Heard EarTuner::hear(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data, int key,
                               double hz, double factor, double fundamentalFactor, bool* besideTheTable) {
    const double fs = strings.sampleRate;
    if (besideTheTable != nullptr) *besideTheTable = false;
    if (!data || data->partials.empty() || !(fs > 0.0) || !(hz > 0.0) || !(data->designFrequency > 0.0))
        return {nan, nan, nan};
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
    // The factors under trial reach the string as the instrument's table would hand them.
    auto trial = std::make_shared<Table>();
    trial->entries.push_back({data, keyHz * data->pitchFactor / data->designFrequency, factor, fundamentalFactor});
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
    const HeardPitch heard = listener.listen(sound.data(), sound.size(), fs, hz);
    const Heard result{PitchListener::cents(heard.peakHz, hz), PitchListener::cents(heard.seriesHz, hz),
                       heard.rivalHz > 0.0 ? PitchListener::cents(heard.rivalHz, hz) : nan,
                       heard.seriesRivalHz > 0.0 ? PitchListener::cents(heard.seriesRivalHz, hz) : nan};
    if (besideTheTable != nullptr && heard.peakHz > 0.0) {
        // A fundamental moved far from its nominal pitch may ring loudest outside the
        // semitone the pitch is taken from, with only the board's resonance left in it:
        // then the string is heard beside the table, not on it. Its own peak lies within
        // the board's pull (tens of cents) of where it was moved to.
        const double movedCents = 1200.0 * std::log2(fundamentalFactor);
        if (std::abs(movedCents) > besideCheckCents) {
            double onTable = 0.0, own = 0.0;
            listener.peakNear(heard.peakHz, 1.0, &onTable);
            const double ownHz = listener.peakNear(hz * std::exp2(movedCents / 1200.0), besideSpanCents, &own);
            *besideTheTable = ownHz > 0.0 && std::abs(PitchListener::cents(ownHz, hz)) > Listening::peakCents && own > onTable;
        }
    }
    return result;
}

EarTuner::Factors EarTuner::findFactors(const Strings& strings, const std::shared_ptr<const cbx::VoiceData>& data,
                                       int key, double hz, const std::function<bool()>& stop) {
    const auto stopped = [&] { return stop && stop(); };

    // The series first, the fundamental left untuned: partials 2..6 move with the string,
    // so a secant search settles it in two or three measurements.
    struct SeriesPoint {
        double x = 0.0;  // cents the partial series is moved by
        Heard heard{nan, nan, nan};
    };
    SeriesPoint series;  // nearest the table of all heard
    // Where a partial has a rival nearly as loud, a listener may take either: the series
    // is judged by the fit further off.
    const auto seriesOff = [](const Heard& h) {
        return std::isfinite(h.seriesRivalCents) && std::abs(h.seriesRivalCents) > std::abs(h.seriesCents)
                   ? h.seriesRivalCents
                   : h.seriesCents;
    };
    SeriesPoint untunedSeries;
    {
        SeriesPoint previous{0.0, hear(strings, data, key, hz, 1.0, 1.0)};
        if (!std::isfinite(previous.heard.peakCents)) return {};
        series = untunedSeries = previous;
        double next = -previous.heard.seriesCents;
        for (int n = 1; n < seriesMeasurements && std::isfinite(next) && std::abs(seriesOff(series.heard)) > goalCents;
             ++n) {
            if (stopped()) return {};
            next = std::clamp(next, -widestSeriesCents, widestSeriesCents);
            const SeriesPoint now{next, hear(strings, data, key, hz, std::exp2(next / 1200.0), 1.0)};
            if (!std::isfinite(now.heard.seriesCents)) break;
            if (std::abs(seriesOff(now.heard)) < std::abs(seriesOff(series.heard))) series = now;
            const double slope = (now.heard.seriesCents - previous.heard.seriesCents) / (now.x - previous.x);
            next = slope > 0.1 && std::isfinite(slope) ? now.x - now.heard.seriesCents / slope : now.x - now.heard.seriesCents;
            previous = now;
        }
        // Where a partial leaps across a board resonance the series jumps with it and the
        // secant strays: listen across the semitone for where the series crosses the
        // table, and settle the crossing nearest the untuned string by halving.
        if (!(std::abs(seriesOff(series.heard)) <= acceptCents)) {
            std::vector<SeriesPoint> heard;
            for (double x = -widestSeriesCents; x <= widestSeriesCents + 1e-9; x += seriesScanStepCents) {
                if (stopped()) return {};
                heard.push_back({x, hear(strings, data, key, hz, std::exp2(x / 1200.0), 1.0)});
                if (std::abs(seriesOff(heard.back().heard)) < std::abs(seriesOff(series.heard))) series = heard.back();
            }
            std::vector<std::pair<SeriesPoint, SeriesPoint>> crossings;
            for (std::size_t i = 1; i < heard.size(); ++i) {
                const double a = heard[i - 1].heard.seriesCents, b = heard[i].heard.seriesCents;
                if (std::isfinite(a) && std::isfinite(b) && (a < 0.0) != (b < 0.0)) crossings.emplace_back(heard[i - 1], heard[i]);
            }
            std::sort(crossings.begin(), crossings.end(), [](const auto& a, const auto& b) {
                return std::min(std::abs(a.first.x), std::abs(a.second.x)) < std::min(std::abs(b.first.x), std::abs(b.second.x));
            });
            for (auto [lo, hi] : crossings) {
                for (int n = 0; n < settleMeasurements && std::abs(seriesOff(series.heard)) > goalCents; ++n) {
                    if (stopped()) return {};
                    const SeriesPoint mid{0.5 * (lo.x + hi.x), hear(strings, data, key, hz, std::exp2(0.5 * (lo.x + hi.x) / 1200.0), 1.0)};
                    if (!std::isfinite(mid.heard.seriesCents)) break;
                    if (std::abs(seriesOff(mid.heard)) < std::abs(seriesOff(series.heard))) series = mid;
                    ((mid.heard.seriesCents < 0.0) == (lo.heard.seriesCents < 0.0) ? lo : hi) = mid;
                }
                if (std::abs(seriesOff(series.heard)) <= acceptCents) break;
            }
        }
    }
    // Never further off than untuned, whichever of its readings a listener takes there.
    if (const Heard& h = untunedSeries.heard;
        !(std::abs(seriesOff(series.heard)) <=
          (std::isfinite(h.seriesRivalCents) ? std::min(std::abs(h.seriesCents), std::abs(h.seriesRivalCents))
                                             : std::abs(h.seriesCents)) +
              unisonCents / 2.0) &&
        std::isfinite(h.seriesCents))
        series = untunedSeries;
    const double seriesFactor = std::exp2(series.x / 1200.0);

    // Then the fundamental apart, from where it is untuned, until the loudest sound within
    // a semitone lies on the table. Where two peaks ring nearly as loud, a listener may
    // take either: the point is judged by the one further off.
    const auto worst = [](const Heard& h) {
        return std::isfinite(h.rivalCents) && std::abs(h.rivalCents) > std::abs(h.peakCents) ? h.rivalCents : h.peakCents;
    };
    // Never further off than untuned, whichever of its equals a listener takes there.
    const double untuned = std::isfinite(series.heard.rivalCents)
                               ? std::min(std::abs(series.heard.peakCents), std::abs(series.heard.rivalCents))
                               : std::abs(series.heard.peakCents);
    struct Point {
        double x = 0.0;  // cents the fundamental is moved by
        double e = std::numeric_limits<double>::quiet_NaN();  // cents the sound is off the table
    };
    Point best;   // nearest the table of all heard
    Point local;  // nearest the table on the present way to it
    Point nearest;  // within `unisonCents` of the table with the least turn of the pin
    int heardCount = 0;
    const auto listen = [&](double x) {
        ++heardCount;
        Point p{std::clamp(x, -widestCents, widestCents), 0.0};
        bool beside = false;
        p.e = worst(x == 0.0 && heardCount == 1 ? series.heard
                                                 : hear(strings, data, key, hz, seriesFactor, std::exp2(p.x / 1200.0), &beside));
        // Followed, but never chosen: the string itself sounds elsewhere.
        if (beside) return p;
        if (std::isfinite(p.e) && !(std::abs(p.e) >= std::abs(best.e))) best = p;
        if (std::isfinite(p.e) && !(std::abs(p.e) >= std::abs(local.e))) local = p;
        if (std::abs(p.e) <= unisonCents && !(std::abs(p.x) >= std::abs(nearest.x) && std::isfinite(nearest.e)))
            nearest = p;
        return p;
    };
    const auto done = [&] { return std::abs(local.e) <= goalCents; };
    const auto choose = [&](Point p) {
        if (!(std::abs(p.e) <= untuned + unisonCents / 2.0)) p = Point{0.0, series.heard.peakCents};
        return Factors{seriesFactor, std::exp2(p.x / 1200.0)};
    };

    // Within a bracket (the sound flat at one end, sharp at the other): false position,
    // halving where it stalls. Where the sound leaps across the table rather than
    // crossing it (two peaks trading places), this closes in on the leap, and the nearer
    // side of it is kept if nothing better is found.
    const auto settle = [&](Point lo, Point hi, int budget) {
        int sameSide = 0;
        for (int n = 0; n < budget && !done() && !stopped() && std::abs(hi.x - lo.x) > 1e-4; ++n) {
            double x = lo.x - lo.e * (hi.x - lo.x) / (hi.e - lo.e);
            if (sameSide >= 2 || !(x > std::min(lo.x, hi.x) && x < std::max(lo.x, hi.x))) x = 0.5 * (lo.x + hi.x);
            const Point p = listen(x);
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
    Point previous = listen(0.0);
    if (!std::isfinite(previous.e)) return {};
    double next = previous.x - previous.e;
    for (int n = 1; n < secantMeasurements && !done(); ++n) {
        if (stopped()) return {};
        const Point now = listen(next);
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
        for (double x = -widestCents; x <= widestCents + 1e-9 && !stopped(); x += scanStepCents) heard.push_back(listen(x));
        std::vector<std::pair<Point, Point>> crossings;
        for (std::size_t i = 1; i < heard.size(); ++i)
            if (std::isfinite(heard[i - 1].e) && std::isfinite(heard[i].e) && (heard[i - 1].e < 0.0) != (heard[i].e < 0.0))
                crossings.emplace_back(heard[i - 1], heard[i]);
        std::sort(crossings.begin(), crossings.end(), [](const auto& a, const auto& b) {
            return std::min(std::abs(a.first.x), std::abs(a.second.x)) < std::min(std::abs(b.first.x), std::abs(b.second.x));
        });
        // Of the crossings, the one the string reaches with the least turn of its pin.
        for (const auto& [lo, hi] : crossings) {
            if (stopped()) return {};
            local = std::abs(lo.e) < std::abs(hi.e) ? lo : hi;
            settle(lo, hi, settleMeasurements);
            if (std::abs(local.e) <= acceptCents) return choose(local);
        }
    }
    if (stopped()) return {};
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
            if (const Factors factors = findFactors(strings, data, key, hz, stop); factors.series > 0.0)
                table->entries.push_back({data, ratio, factors.series, factors.fundamental});
            else if (stop && stop())
                return nullptr;
        }
    }
    return table;
}

}  // namespace tuner
