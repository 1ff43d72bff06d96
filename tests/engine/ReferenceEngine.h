#pragma once
// A plain, scalar string engine for the tests: voice by voice, partial by partial, one
// branch per partial, written straight from the engine's rules with no regard for speed.
// The real engine must produce the same sound within floating-point reassociation.

#include "strings/BoardBank.h"
#include "voices/VoiceData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace reference {

struct Oscillator {
    double re = 0, im = 0, poleRe = 0, poleIm = 0, omega = 0, omegaCoupled = 0, radius = 0, radiusCoupled = 0;
    double forceGain = 0, driveGain = 0, directCos = 0, directSin = 0;
    bool coupled = false;
};

struct Biquad {
    double b0 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
};

struct Voice {
    bool active = false, keyHeld = false, damping = false;
    int key = 0;
    std::uint64_t startNumber = 0;
    std::shared_ptr<const cbx::VoiceData> data;
    std::vector<Oscillator> partials;
    std::array<double, 96> modeShape{}, boardRe{}, boardIm{};
    bool boardRinging = false, lastCoupling = false;
    double lastRatio = 0, damperFactor = 0, bridgeForce = 0, bridgeDisplacement = 0;
    std::int64_t samplesLeft = 0;
    int fadeLength = 0, fadeCount = 0;
    double noiseGain = 0, envSlow = 0, envFast = 0, envSlowStep = 0, envFastStep = 0, envNorm = 0;
    Biquad lp1, lp2;
    double pink[3] = {0, 0, 0};
    std::uint32_t noiseSeed = 0;
};

class Engine {
public:
    static constexpr double pi = 3.14159265358979323846;

    float damperMs = 80.0f;
    bool coupling = true;
    std::function<double(int)> keyFrequency;
    double sampleRate = 48000, invSampleRate = 1.0 / 48000;
    std::array<Voice, 16> voices;
    std::uint64_t startCounter = 0;
    bool sustainDown = false;
    std::shared_ptr<const cbx::BoardBank> board, pendingBoard;
    bool boardChanged = false;
    std::array<double, 96> boardPoleRe{}, boardPoleIm{};

    void prepare(double fs) {
        sampleRate = fs;
        invSampleRate = 1.0 / fs;
        allNotesOff();
        for (Voice& v : voices) {
            v.boardRe.fill(0);
            v.boardIm.fill(0);
            v.boardRinging = false;
        }
        board.reset();
        boardChanged = pendingBoard != nullptr;
    }

    void setBoardBank(std::shared_ptr<const cbx::BoardBank> b) {
        pendingBoard = std::move(b);
        boardChanged = true;
    }

    void allNotesOff() {
        for (Voice& v : voices) {
            v.active = false;
            v.bridgeForce = 0;
            v.data.reset();
        }
    }

    void noteOn(int q, std::shared_ptr<const cbx::VoiceData> d) {
        if (!d || d->partials.empty()) return;
        int chosen = -1;
        bool retrigger = false;
        for (int i = 0; i < 16 && chosen < 0; ++i)
            if (voices[i].active && voices[i].key == q) chosen = i, retrigger = true;
        for (int i = 0; i < 16 && chosen < 0; ++i)
            if (!voices[i].active && !voices[i].boardRinging) chosen = i;
        if (chosen < 0)
            for (int i = 0; i < 16; ++i)
                if (!voices[i].active && (chosen < 0 || voices[i].startNumber < voices[chosen].startNumber)) chosen = i;
        if (chosen < 0)
            for (int i = 0; i < 16; ++i)
                if (voices[i].damping && (chosen < 0 || voices[i].startNumber < voices[chosen].startNumber)) chosen = i;
        if (chosen < 0)
            for (int i = 0; i < 16; ++i)
                if (chosen < 0 || voices[i].startNumber < voices[chosen].startNumber) chosen = i;
        start(voices[chosen], q, std::move(d), retrigger);
    }

    void start(Voice& v, int q, std::shared_ptr<const cbx::VoiceData> d, bool retrigger) {
        const double fs = sampleRate;
        v.active = true, v.keyHeld = true, v.damping = false, v.key = q;
        startCounter += 1;
        v.startNumber = startCounter;
        v.data = std::move(d);
        v.lastRatio = 0, v.bridgeForce = 0, v.bridgeDisplacement = 0;
        v.fadeLength = v.fadeCount = std::max(1, static_cast<int>(0.004 * fs));
        v.boardRinging = board != nullptr;
        if (!retrigger) v.boardRe.fill(0), v.boardIm.fill(0);
        v.partials.clear();
        for (const cbx::PartialSpec& s : v.data->partials) {
            Oscillator o;
            o.re = 0;
            o.im = s.amplitude;
            o.omega = 2 * pi * s.frequencyHz / fs;
            o.radius = std::exp(-s.decayRate / fs);
            o.radiusCoupled = std::exp(-s.coupledDecayRate / fs);
            o.forceGain = s.polarizationWeight * s.bridgeForceGain;
            o.driveGain = s.polarizationWeight * s.driveGain;
            o.directCos = s.directCos;
            o.directSin = s.directSin;
            o.coupled = board && board->topFrequencyHz > s.frequencyHz;
            v.partials.push_back(o);
        }
        if (board) shapes(v);
        for (Oscillator& o : v.partials) solve(v, o);
        v.samplesLeft = static_cast<std::int64_t>(std::floor((v.data->longestT60 + 1) * fs));
        v.noiseGain = v.data->noiseGain;
        const double a = std::max(0.1, v.data->noiseDecay);
        const double b = 1 / std::max(0.0001, v.data->noiseAttack);
        const double tPeak = std::log(b / a) / (b - a);
        v.envNorm = 1 / (std::exp(-a * tPeak) - std::exp(-b * tPeak));
        v.envSlow = v.envFast = 1;
        v.envSlowStep = std::exp(-a / fs);
        v.envFastStep = std::exp(-b / fs);
        const double fc = std::min(0.4 * fs, v.data->noiseCutoffHz);
        const double w = 2 * pi * fc / fs, c = std::cos(w), s = std::sin(w);
        for (auto [f, q2] : {std::pair{&v.lp1, 1.0823922}, std::pair{&v.lp2, 2.613126}}) {
            const double alpha = s / q2;
            f->b0 = (1 - c) / 2 / (1 + alpha);
            f->a1 = -2 * c / (1 + alpha);
            f->a2 = (1 - alpha) / (1 + alpha);
            f->s1 = f->s2 = 0;
        }
        v.pink[0] = v.pink[1] = v.pink[2] = 0;
        v.noiseSeed = static_cast<std::uint32_t>(q) * 7919u + 22222u;
    }

    void shapes(Voice& v) {
        for (int k = 0; k < board->modeCount; ++k) {
            const cbx::BoardMode& m = board->soundboard->modes[k];
            v.modeShape[k] = std::sin(m.m * pi * v.data->bridgeX) * std::sin(m.n * pi * v.data->bridgeY);
        }
    }

    void solve(const Voice& v, Oscillator& o) {
        o.omegaCoupled = o.omega;
        if (!o.coupled || !board) return;
        const double omega0 = sampleRate * o.omega;
        double delta = 0;
        const double g0 = o.forceGain * o.driveGain;
        for (int it = 0; it < 8; ++it) {
            const double f = omega0 - delta;
            double s = 0;
            for (int k = 0; k < board->modeCount; ++k) {
                const double wk = board->omega[k];
                const double g = v.modeShape[k] * v.modeShape[k] * f * wk * board->invMassOmega[k];
                const double t = wk * wk - f * f;
                const double m = 2 * board->sigma[k] * wk;
                s += g * t / (t * t + m * m);
            }
            delta = 0.5 * delta + 0.5 * (-g0 * s / (2 * f));
        }
        o.omegaCoupled = (omega0 - delta) / sampleRate;
    }

    void damp(Voice& v) {
        const double n = std::max(1.0, static_cast<double>(damperMs) * 0.001 * sampleRate);
        v.damperFactor = std::exp(-std::log(1000.0) / n);
        v.damping = true;
        v.lastRatio = 0;
        v.samplesLeft = std::min(v.samplesLeft, static_cast<std::int64_t>(std::floor(1.3 * n)));
    }

    void noteOff(int q) {
        for (Voice& v : voices)
            if (v.active && v.key == q && v.keyHeld) {
                v.keyHeld = false;
                if (!sustainDown) damp(v);
            }
    }

    void setSustain(bool down) {
        sustainDown = down;
        if (!down)
            for (Voice& v : voices)
                if (v.active && !v.keyHeld && !v.damping) damp(v);
    }

    void render(float* const* channels, int numChannels, int n, float gain) {
        if (boardChanged) {
            boardChanged = false;
            board = pendingBoard;
            for (Voice& v : voices) v.boardRe.fill(0), v.boardIm.fill(0), v.boardRinging = false;
            if (board)
                for (int k = 0; k < board->modeCount; ++k) {
                    const double a = std::exp(-board->sigma[k] / sampleRate);
                    boardPoleRe[k] = a * std::cos(board->omega[k] / sampleRate);
                    boardPoleIm[k] = a * std::sin(board->omega[k] / sampleRate);
                }
            for (Voice& v : voices) {
                if (!v.active) continue;
                v.boardRinging = board != nullptr;
                for (Oscillator& o : v.partials)
                    o.coupled = board && board->topFrequencyHz > o.omega * sampleRate / (2 * pi);
                if (board) shapes(v);
                for (Oscillator& o : v.partials) solve(v, o);
                v.lastRatio = 0;
            }
        }
        const int K = board ? board->modeCount : 0;
        const bool c = coupling;
        std::vector<Voice*> A, B;
        for (Voice& v : voices) {
            if (v.active) {
                A.push_back(&v);
                const double r = keyFrequency ? keyFrequency(v.key) / v.data->designFrequency : 1.0;
                if (!(std::abs(r - v.lastRatio) < 1e-9 && c == v.lastCoupling)) {
                    v.lastRatio = r;
                    v.lastCoupling = c;
                    const double t = v.damping ? v.damperFactor : 1.0;
                    for (Oscillator& o : v.partials) {
                        const bool viaBoard = o.coupled && c;
                        const double w = viaBoard ? o.omegaCoupled : o.omega;
                        const double R = viaBoard ? o.radiusCoupled : o.radius;
                        const double theta = w * r;
                        if (theta >= pi) {
                            o.poleRe = o.poleIm = 0;
                        } else {
                            o.poleRe = R * t * std::cos(theta);
                            o.poleIm = R * t * std::sin(theta);
                        }
                    }
                }
            }
            if (K > 0 && (v.active || v.boardRinging)) B.push_back(&v);
        }
        if (A.empty() && B.empty()) return;
        const double vs = A.size() <= 8 ? 1.0 : 8.0 / static_cast<double>(A.size());
        for (int j = 0; j < n; ++j) {
            double out = 0;
            for (Voice* v : A) {
                const double e0 = c ? invSampleRate * v->bridgeDisplacement * vs : 0.0;
                double bridge = 0, direct = 0;
                for (Oscillator& o : v->partials) {
                    double e;
                    if (o.coupled) {
                        e = e0 * o.driveGain;
                        bridge += o.im * o.forceGain;
                    } else {
                        e = 0;
                        direct += o.im * o.directCos + o.re * o.directSin;
                    }
                    const double re = o.poleRe * o.re - o.poleIm * o.im + e;
                    const double im = o.poleRe * o.im + o.poleIm * o.re;
                    o.re = re, o.im = im;
                }
                double d;
                if (v->fadeCount < 1) {
                    d = 1;
                } else {
                    d = 0.5 - 0.5 * std::cos(pi * (1 - static_cast<double>(v->fadeCount) / v->fadeLength));
                    v->fadeCount -= 1;
                }
                v->bridgeForce = d * bridge;
                out += d * direct;
                if (v->envSlow > 1e-6) {
                    v->noiseSeed = v->noiseSeed * 1664525u + 1013904223u;
                    const double w = static_cast<double>(v->noiseSeed >> 8) * std::ldexp(1.0, -23) - 1;
                    v->pink[0] = 0.99765 * v->pink[0] + 0.099046 * w;
                    v->pink[1] = 0.963 * v->pink[1] + 0.2965164 * w;
                    v->pink[2] = 0.57 * v->pink[2] + 1.0526913 * w;
                    double x = v->pink[0] + v->pink[1] + v->pink[2] + 0.1848 * w;
                    for (Biquad* f : {&v->lp1, &v->lp2}) {
                        const double y = f->b0 * x + f->s1;
                        f->s1 = 2 * f->b0 * x - f->a1 * y + f->s2;
                        f->s2 = f->b0 * x - f->a2 * y;
                        x = y;
                    }
                    out += (v->envSlow - v->envFast) * x * v->noiseGain * v->envNorm;
                    v->envSlow *= v->envSlowStep;
                    v->envFast *= v->envFastStep;
                }
            }
            if (K > 0) {
                std::array<double, 96> M{};
                for (Voice* v : B) {
                    const double F = v->bridgeForce;
                    double total = 0;
                    for (int k = 0; k < K; ++k) {
                        const double u = boardPoleRe[k] * v->boardRe[k] - boardPoleIm[k] * v->boardIm[k] +
                                         v->modeShape[k] * F * board->invMassOmega[k] / sampleRate;
                        const double w = boardPoleRe[k] * v->boardIm[k] + boardPoleIm[k] * v->boardRe[k];
                        v->boardRe[k] = u;
                        v->boardIm[k] = w;
                        M[k] += w;
                        total += board->radiation[k] * board->omega[k] * u * v->modeShape[k];
                    }
                    out += 30 * total;
                }
                for (Voice* v : A) {
                    double s = 0;
                    for (int k = 0; k < K; ++k) s += M[k] * v->modeShape[k];
                    v->bridgeDisplacement = s;
                }
            }
            const float sample = static_cast<float>(out) * gain;
            for (int ch = 0; ch < numChannels; ++ch) channels[ch][j] += sample;
        }
        double E = 0;
        for (Voice* v : B) {
            double e = 0;
            for (int k = 0; k < K; ++k) e += v->boardRe[k] * v->boardRe[k] + v->boardIm[k] * v->boardIm[k];
            E += e;
            if (!v->active && e <= 1e-24) v->boardRe.fill(0), v->boardIm.fill(0), v->boardRinging = false;
        }
        for (Voice* v : A) E += v->bridgeDisplacement * v->bridgeDisplacement;
        if (E < 1e6) {
            for (Voice* v : A) {
                v->samplesLeft -= n;
                if (v->samplesLeft <= 0) v->active = false, v->bridgeForce = 0, v->data.reset();
            }
        } else {
            allNotesOff();
            for (Voice& v : voices) v.boardRe.fill(0), v.boardIm.fill(0), v.boardRinging = false;
        }
    }
};

}  // namespace reference
