// Building blocks shared by the synthesiser's units (synth.cpp, synth_music.cpp): filters,
// envelopes and the wrap-around writes that make loops seamless. Internal to engine/audio.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/synth.h"

namespace wt::synth::detail {

using Buf = std::vector<float>;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = kSampleRate;

inline int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
inline double T(int i) { return i / kRate; }

// RBJ biquad, transposed direct form II.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    enum Kind { kLow, kHigh, kBand };
    static Biquad Make(Kind k, double f, double q) {
        Biquad b;
        b.Set(k, f, q);
        return b;
    }
    void Set(Kind k, double f, double q) {
        f = std::clamp(f, 10.0, kRate * 0.45);
        double w = kTwoPi * f / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
        double a0 = 1 + alpha, n0, n1, n2;
        if (k == kLow) {
            n0 = (1 - c) / 2, n1 = 1 - c, n2 = (1 - c) / 2;
        } else if (k == kHigh) {
            n0 = (1 + c) / 2, n1 = -(1 + c), n2 = (1 + c) / 2;
        } else {
            n0 = alpha, n1 = 0, n2 = -alpha;
        }
        b0 = float(n0 / a0), b1 = float(n1 / a0), b2 = float(n2 / a0);
        a1 = float(-2 * c / a0), a2 = float((1 - alpha) / a0);
    }
    float operator()(float x) {
        float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Filters a loop as if it had been playing for ever: the first pass only warms the filter up,
// the second (starting from the state the end left) is kept, so the end runs into the start.
template <class F>
inline void FilterLoop(Buf& b, F f) {
    for (float x : b) f(x);
    for (float& x : b) x = f(x);
}

inline Buf Zeros(int64_t n) { return Buf(static_cast<size_t>(std::max<int64_t>(n, 0))); }

inline Buf Noise(int n, Rng& rng) {
    Buf b(static_cast<size_t>(n));
    for (float& x : b) x = rng.Signed();
    return b;
}

inline void Normalize(Buf& b, float peak) {
    float m = 0;
    for (float x : b) m = std::max(m, std::fabs(x));
    if (m > 0)
        for (float& x : b) x *= peak / m;
}

// Short ramps at both ends of a one-shot, so it starts and ends without a click.
inline void FadeEdges(Buf& b, double in, double out) {
    int n = static_cast<int>(b.size());
    int ni = std::min(Samples(in), n), no = std::min(Samples(out), n);
    for (int i = 0; i < ni; ++i) b[size_t(i)] *= float(i) / float(ni);
    for (int i = 0; i < no; ++i) b[size_t(n - 1 - i)] *= float(i) / float(no);
}

inline void AddLoop(Buf& b, int64_t pos, float v) {
    int64_t n = static_cast<int64_t>(b.size());
    b[static_cast<size_t>(((pos % n) + n) % n)] += v;
}

inline void Add(Buf& b, int64_t pos, float v) {
    if (pos >= 0 && pos < static_cast<int64_t>(b.size())) b[static_cast<size_t>(pos)] += v;
}

inline ClipPtr Finish(const char* name, Buf b) { return AudioClip::FromFloat(name, std::move(b), kSampleRate); }

inline float Env(double t, double tau) { return static_cast<float>(std::exp(-t / tau)); }

// exp(-t / tau) sample by sample, by multiplication: the hot loops stay cheap.
struct Decay {
    explicit Decay(double tau) : k(std::exp(-1.0 / (tau * kRate))) {}
    double operator()() {
        double r = v;
        v *= k;
        return r;
    }
    double v = 1, k;
};

// A sine sweeping exponentially from f0 towards f1 with time constant tau, decaying with decay.
inline void AddThump(Buf& b, int64_t start, double f0, double f1, double tau, double decay, float amp,
              bool loop, double length) {
    double phase = 0;
    int n = Samples(length);
    Decay sweep(tau), env(decay);
    for (int i = 0; i < n; ++i) {
        double f = f1 + (f0 - f1) * sweep();
        phase += kTwoPi * f / kRate;
        float v = amp * static_cast<float>(std::sin(phase) * env());
        loop ? AddLoop(b, start + i, v) : Add(b, start + i, v);
    }
}

// A burst of band-passed noise.
inline void AddBurst(Buf& b, int64_t start, Rng& rng, double f, double q, double decay, float amp,
              bool loop, double length) {
    Biquad bp = Biquad::Make(Biquad::kBand, f, q);
    int n = Samples(length);
    Decay env(decay);
    for (int i = 0; i < n; ++i) {
        float v = amp * bp(rng.Signed()) * float(env());
        loop ? AddLoop(b, start + i, v) : Add(b, start + i, v);
    }
}

}  // namespace wt::synth::detail
