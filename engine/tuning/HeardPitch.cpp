#include "tuning/HeardPitch.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace tuner {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::size_t padding = 8;  // the window is zero-padded to at least this many times its length

// FFTW's planner keeps global state: every plan of the process is made under one lock.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct PitchListener::Transform {
    std::size_t size = 0;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;

    explicit Transform(std::size_t n) : size(n) {
        in = fftw_alloc_real(n);
        out = fftw_alloc_complex(n / 2 + 1);
        const std::lock_guard<std::mutex> planning(plannerLock());
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    }
    ~Transform() {
        {
            const std::lock_guard<std::mutex> planning(plannerLock());
            fftw_destroy_plan(plan);
        }
        fftw_free(out);
        fftw_free(in);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

namespace {

// (f_n / n)^2 = f0^2 + f0^2 B n^2: a straight line in n^2, whose value at 0 is f0^2.
// Fitted by least squares to the partials heard (at their rivals where asked); 0 with
// fewer than two.
template <typename Partials>
double seriesFit(const Partials& partials, bool rivals) {
    if (partials.size() < 2) return 0.0;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& p : partials) {
        const double hz = rivals && p.rivalHz > 0.0 ? p.rivalHz : p.hz;
        const double u = static_cast<double>(p.n * p.n);
        const double v = (hz / p.n) * (hz / p.n);
        sx += u, sy += v, sxx += u * u, sxy += u * v;
    }
    const double m = static_cast<double>(partials.size());
    const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    const double atZero = (sy - slope * sx) / m;
    return atZero > 0.0 ? std::sqrt(atZero) : 0.0;
}

}  // namespace

PitchListener::PitchListener() = default;
PitchListener::~PitchListener() = default;

double PitchListener::cents(double hz, double noteHz) {
    return hz > 0.0 && noteHz > 0.0 ? 1200.0 * std::log2(hz / noteHz) : std::numeric_limits<double>::quiet_NaN();
}

HeardPitch PitchListener::listen(const float* x, std::size_t count, double fs, double noteHz) {
    magnitude.clear();
    sampleRate = fs;
    if (x == nullptr || !(fs > 0.0) || !(noteHz > 0.0)) return {};
    const auto from = static_cast<std::size_t>(Listening::startSeconds * fs);
    if (count <= from) return {};
    const std::size_t length = std::min(static_cast<std::size_t>(Listening::lengthSeconds * fs), count - from);
    std::size_t n = 1;
    while (n < padding * length) n *= 2;
    if (!transform || transform->size != n) transform = std::make_unique<Transform>(n);
    size = n;
    if (window.size() != length) {
        window.resize(length);
        for (std::size_t j = 0; j < length; ++j)
            window[j] = 0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(j) + 0.5) / static_cast<double>(length));
    }
    for (std::size_t j = 0; j < length; ++j) transform->in[j] = window[j] * static_cast<double>(x[from + j]);
    std::fill(transform->in + length, transform->in + n, 0.0);
    fftw_execute(transform->plan);
    magnitude.resize(n / 2 + 1);
    for (std::size_t k = 0; k < magnitude.size(); ++k) {
        const double re = transform->out[k][0];
        const double im = transform->out[k][1];
        magnitude[k] = re * re + im * im + 1e-300;  // power: the decibels only where a peak is placed
    }

    HeardPitch heard;
    double loudestDb = 0.0, rivalDb = 0.0;
    heard.peakHz = peakNear(noteHz, Listening::peakCents, &loudestDb);
    if (const double rival = secondPeakNear(noteHz, Listening::peakCents, heard.peakHz, &rivalDb);
        rival > 0.0 && rivalDb >= loudestDb - Listening::rivalDb)
        heard.rivalHz = rival;
    // A peak just beyond the semitone, as loud: a listener's semitone has no sharp edge.
    double edgeDb = 0.0;
    if (const double edge = peakNear(noteHz, Listening::peakCents + Listening::edgeCents, &edgeDb);
        edge > 0.0 && std::abs(cents(edge, noteHz)) > Listening::peakCents && edgeDb >= loudestDb - Listening::rivalDb)
        heard.rivalHz = edge;

    // Partials 2..6, each the strongest peak near n times the note; the faint ones left out.
    struct Partial {
        int n;
        double hz;
        double db;
        double rivalHz;  // a peak nearly as loud near it, 0: none
    };
    std::vector<Partial> partials;
    double loudest = -std::numeric_limits<double>::infinity();
    for (int p = Listening::firstPartial; p <= Listening::lastPartial; ++p) {
        double db = 0.0, secondDb = 0.0;
        const double hz = peakNear(p * noteHz, Listening::partialCents, &db);
        if (hz > 0.0) {
            const double second = secondPeakNear(p * noteHz, Listening::partialCents, hz, &secondDb);
            partials.push_back({p, hz, db, second > 0.0 && secondDb >= db - Listening::rivalDb ? second : 0.0});
            loudest = std::max(loudest, db);
        }
    }
    std::erase_if(partials, [loudest](const Partial& p) { return p.db < loudest - Listening::partialFloorDb; });
    heard.seriesHz = seriesFit(partials, false);
    if (std::any_of(partials.begin(), partials.end(), [](const Partial& p) { return p.rivalHz > 0.0; }))
        heard.seriesRivalHz = seriesFit(partials, true);
    return heard;
}

double PitchListener::peakNear(double nearHz, double cents, double* level) const {
    return peakIn(nearHz, cents, 0.0, level);
}

double PitchListener::secondPeakNear(double nearHz, double cents, double exceptHz, double* level) const {
    return exceptHz > 0.0 ? peakIn(nearHz, cents, exceptHz, level) : 0.0;
}

double PitchListener::peakIn(double nearHz, double cents, double exceptHz, double* level) const {
    if (magnitude.size() < 3 || !(nearHz > 0.0)) return 0.0;
    const double binHz = sampleRate / static_cast<double>(size);
    const double lo = nearHz * std::exp2(-cents / 1200.0) / binHz;
    const double hi = nearHz * std::exp2(cents / 1200.0) / binHz;
    const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(lo)));
    const auto last = std::min(static_cast<std::size_t>(std::floor(hi)), magnitude.size() - 2);
    const double except = exceptHz / binHz;
    std::size_t best = 0;
    for (std::size_t k = first; k <= last; ++k)
        if (magnitude[k] >= magnitude[k - 1] && magnitude[k] > magnitude[k + 1] && (best == 0 || magnitude[k] > magnitude[best]) &&
            !(exceptHz > 0.0 && std::abs(static_cast<double>(k) - except) <= 1.5))
            best = k;
    if (best == 0) return 0.0;
    const double a = 10.0 * std::log10(magnitude[best - 1]);
    const double b = 10.0 * std::log10(magnitude[best]);
    const double c = 10.0 * std::log10(magnitude[best + 1]);
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator < 0.0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
    if (level != nullptr) *level = b - 0.25 * (a - c) * offset;
    return (static_cast<double>(best) + offset) * binHz;
}

}  // namespace tuner
