/*
 * Synthesises the game's sound effects in code, with no recorded samples. A maker fills a buffer
 * with oscillators, filtered noise, bursts and thumps, normalises it and hands it to Finish under
 * its clip name. Those that need randomness seed their own Rng with a constant, so the order of
 * draws is part of the sound. The kClips table pairs names with makers: RegisterGameClips gives
 * them to a ClipCache to run on first use, while MakeGameClip and the public wrappers render anew
 * on each call. Looped clips are built so that their end runs into their start.
 */
#include "engine/audio/synth.h"
#include "engine/audio/synth_dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace wt::synth {

// This is SplitMix64: the state is a plain counter stepped by an odd constant, and the shifts and
// multiplications scramble a copy of it. The same seed therefore gives the same sequence.
uint64_t Rng::NextU64() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 24 bits, as many as a float holds exactly, so the result lies in [0, 1). With more
// bits the largest values could round up to 1.
float Rng::Uniform() { return static_cast<float>(NextU64() >> 40) / 16777216.0f; }

// Both ends can come up: Int(-40, 40) has a span of 81 and adds 0..80 to -40. An empty or reversed
// range returns lo without using up a draw. The difference of the bounds must fit in an int.
int Rng::Int(int lo, int hiInclusive) {
    if (hiInclusive <= lo) return lo;
    uint64_t span = static_cast<uint64_t>(hiInclusive - lo) + 1;
    return lo + static_cast<int>(NextU64() % span);
}

namespace {

using namespace detail;

// sum of sin(k x) / k for k = 1..count: a band-limited sawtooth. The sines come from the
// recurrence sin(kx) = 2 cos(x) sin((k-1)x) - sin((k-2)x) rather than a call per harmonic.
double Saw(double x, int count) {
    // Seeds the recurrence with sin(0) and sin(x), so the first step yields 2 cos(x) sin(x) =
    // sin(2x). The sum is not scaled to [-1, 1]; callers normalise the finished buffer. They also
    // pick count, which sets the highest harmonic and so guards against aliasing.
    double c2 = 2 * std::cos(x), prev = 0, cur = std::sin(x), sum = 0;
    for (int k = 1; k <= count; ++k) {
        sum += cur / k;
        double next = c2 * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum;
}

// ---- vehicle ----

ClipPtr MakeEngine() {
    // Every partial completes a whole number of cycles in the loop, so it is seamless.
    const int n = Samples(1.0);
    const double f0 = 30;  // firing rate of an idling four-cylinder
    // The partials and then the noise draw from this one sequence, so adding or moving a draw
    // changes everything after it.
    Rng rng(0xE1A61E);
    struct Partial { double f, amp, phase; };
    std::vector<Partial> partials;
    // A partial at half the firing rate, 15 Hz, which still fits the one-second loop in whole
    // cycles.
    partials.push_back({f0 / 2, 0.35, rng.Uniform() * kTwoPi});
    for (int k = 1; k <= 14; ++k) {
        // Higher partials are weaker and even ones weaker still: k = 2 gives about 0.54 × 0.7 =
        // 0.375 before the random factor.
        double amp = std::pow(1.0 / k, 0.9) * (k % 2 ? 1.0 : 0.7) * rng.Range(0.7f, 1.0f);
        partials.push_back({f0 * k, amp, rng.Uniform() * kTwoPi});
    }
    Buf noise = Noise(n, rng);
    FilterLoop(noise, Biquad::Make(Biquad::kLow, 700, 0.7));
    Buf b = Zeros(n);
    for (int i = 0; i < n; ++i) {
        double t = T(i), s = 0;
        for (const Partial& p : partials) s += p.amp * std::sin(kTwoPi * p.f * t + p.phase);
        // Opens the noise in puffs, one per firing. The raised cosine is 1 at the firing, and the
        // sixth power cuts it to 1/64 a quarter cycle later and to 0 halfway between.
        double pulse = std::pow(0.5 + 0.5 * std::cos(kTwoPi * f0 * t), 6);
        s += 2.0 * noise[size_t(i)] * pulse;
        // A slow wobble of 8 percent; 3 Hz is a whole number, so it closes with the loop too.
        s *= 1 + 0.08 * std::sin(kTwoPi * 3 * t);
        b[size_t(i)] = float(s);
    }
    // There is no FadeEdges call here or in the other looped clips, since fading the ends would be
    // heard as a dip at each repeat.
    Normalize(b, 0.8f);
    return Finish("engine", std::move(b));
}

ClipPtr MakeTurbo() {
    const int n = Samples(1.0);
    Rng rng(0x7B0);
    Buf air = Noise(n, rng);
    FilterLoop(air, Biquad::Make(Biquad::kBand, 3000, 2));
    Buf b = Zeros(n);
    const double f = 1500, depth = 15, rate = 5;  // vibrato: integer rate keeps the loop whole
    for (int i = 0; i < n; ++i) {
        double t = T(i);
        // Vibrato is written as the integral of the frequency, which is why depth is divided by
        // rate: the pitch swings between 1485 and 1515 Hz. Putting a varying frequency straight
        // into sin(2πft) would make the swing grow with t.
        double ph = kTwoPi * f * t - depth / rate * std::cos(kTwoPi * rate * t);
        double s = 0.6 * std::sin(ph) + 0.2 * std::sin(2 * ph) + 0.6 * air[size_t(i)];
        s *= 1 + 0.1 * std::sin(kTwoPi * 2 * t);
        b[size_t(i)] = float(s);
    }
    Normalize(b, 0.7f);
    return Finish("turbo", std::move(b));
}

ClipPtr MakeSkid() {
    const int n = Samples(1.0);
    Rng rng(0x5C1D);
    Buf hiss = Noise(n, rng);
    FilterLoop(hiss, Biquad::Make(Biquad::kBand, 1800, 1.2));
    Buf b = Zeros(n);
    for (int i = 0; i < n; ++i) {
        double t = T(i);
        // The same phase integral as in MakeTurbo, with a depth of 60 Hz at 3 Hz, so the squeal
        // slides between 790 and 910 Hz.
        double ph = kTwoPi * 850 * t - 60.0 / 3 * std::cos(kTwoPi * 3 * t);
        // The overtones are multiples of the one phase, so they glide along with the fundamental.
        double squeal = std::sin(ph) + 0.35 * std::sin(2 * ph + 0.5) + 0.15 * std::sin(3 * ph);
        squeal *= 0.75 + 0.25 * std::sin(kTwoPi * 7 * t);
        b[size_t(i)] = float(0.6 * squeal + 1.6 * hiss[size_t(i)]);
    }
    Normalize(b, 0.75f);
    return Finish("SkidClip", std::move(b));
}

// ---- weapons and impacts ----

ClipPtr MakeMachinegun() {
    // Six shots in 0.4 s (15 a second), rendered around the loop so each tail runs into the next.
    const int n = Samples(0.4);
    const int shots = 6;
    Rng rng(0x3A61);
    Buf b = Zeros(n);
    for (int k = 0; k < shots; ++k) {
        // Shots are evenly spaced, then shifted by up to 40 samples either way. The first may thus
        // start before sample 0, which only works because these layers are rendered around the
        // loop.
        int64_t at = int64_t(k) * n / shots + rng.Int(-40, 40);
        // One level is shared by the three layers, so a shot gets louder or softer as a whole.
        float amp = rng.Range(0.85f, 1.0f);
        AddBurst(b, at, rng, rng.Range(1000, 1500), 0.8, 0.012, 1.3f * amp, true, 0.1);
        AddBurst(b, at, rng, 4000, 0.7, 0.003, 0.6f * amp, true, 0.02);
        AddThump(b, at, 180, 60, 0.015, 0.03, 0.9f * amp, true, 0.12);
    }
    Normalize(b, 0.85f);
    return Finish("machinegun", std::move(b));
}

ClipPtr MakeShotgun() {
    Buf b = Zeros(Samples(0.8));
    Rng rng(0x5407);
    Biquad lp = Biquad::Make(Biquad::kLow, 2500, 0.7);
    // The filter carries state from sample to sample, so the noise must be fed through it in
    // order.
    for (size_t i = 0; i < b.size(); ++i) b[i] = 1.4f * lp(rng.Signed()) * Env(T(int(i)), 0.05);
    AddThump(b, 0, 90, 40, 0.05, 0.12, 1.0f, false, 0.6);
    for (double at : {0.42, 0.52}) {  // the pump
        AddBurst(b, Samples(at), rng, 3000, 1.5, 0.004, 0.35f, false, 0.03);
        AddThump(b, Samples(at), 2500, 1800, 0.01, 0.006, 0.15f, false, 0.03);
    }
    Normalize(b, 0.9f);
    FadeEdges(b, 0.0005, 0.02);
    return Finish("shotgun", std::move(b));
}

ClipPtr MakeCarabin() {
    Buf dry = Zeros(Samples(0.6));
    Rng rng(0xCA4B);
    Biquad hp = Biquad::Make(Biquad::kHigh, 800, 0.7);
    for (size_t i = 0; i < dry.size(); ++i) dry[i] = 1.5f * hp(rng.Signed()) * Env(T(int(i)), 0.006);
    AddBurst(dry, 0, rng, 900, 2, 0.04, 1.2f, false, 0.25);
    AddThump(dry, 0, 140, 70, 0.02, 0.05, 0.5f, false, 0.2);
    // Echoes are read from dry and added to this copy, so the first echo is not itself echoed by
    // the second.
    Buf b = dry;
    for (auto [delay, gain] : {std::pair{0.07, 0.35f}, std::pair{0.16, 0.18f}}) {
        // A new filter for each echo, so no state is left over from the one before.
        Biquad lp = Biquad::Make(Biquad::kLow, 1500, 0.7);
        int d = Samples(delay);
        // The bound cuts the echo off at the end of the buffer: at 0.16 s delay, only the first
        // 0.44 s of the 0.6 s shot is repeated.
        for (size_t i = 0; i + size_t(d) < b.size(); ++i) b[i + size_t(d)] += gain * lp(dry[i]);
    }
    Normalize(b, 0.9f);
    FadeEdges(b, 0.0005, 0.03);
    return Finish("carabin", std::move(b));
}

ClipPtr MakeRocketLaunch() {
    const double len = 1.1;
    Buf b = Zeros(Samples(len));
    Rng rng(0x40C7);
    Biquad bp;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(int(i));
        // Sweeps the band from 300 to 2500 Hz by equal ratios over 0.9 s, then holds; at 0.45 s it
        // is near 866 Hz. Retuning every 16 samples spares the cost of new coefficients per
        // sample, and i = 0 makes sure the filter is set before its first use.
        if (i % 16 == 0) bp.Set(Biquad::kBand, 300 * std::pow(2500.0 / 300.0, std::min(t / 0.9, 1.0)), 1.5);
        // Rises over 30 ms, holds until 0.6 s, then dies away. The exponential starts at 1, so
        // there is no step where the two parts meet.
        double env = std::min(t / 0.03, 1.0) * (t < 0.6 ? 1.0 : std::exp(-(t - 0.6) / 0.15));
        b[i] = float(1.5 * bp(rng.Signed()) * env);
    }
    AddThump(b, 0, 110, 60, 0.03, 0.05, 0.8f, false, 0.3);
    Normalize(b, 0.85f);
    FadeEdges(b, 0.001, 0.05);
    return Finish("rocket_launch", std::move(b));
}

ClipPtr MakeFlame() {
    const int n = Samples(1.0);
    Rng rng(0xF1A3);
    Buf roar = Noise(n, rng);
    FilterLoop(roar, Biquad::Make(Biquad::kLow, 450, 0.7));
    Buf mid = Noise(n, rng);
    FilterLoop(mid, Biquad::Make(Biquad::kBand, 1200, 1));
    Buf b = Zeros(n);
    for (int i = 0; i < n; ++i) {
        double t = T(i);
        // Stays between 0 and 1, and both rates are whole numbers of cycles per loop. Only the mid
        // band flutters; the low roar stays steady.
        double flutter = 0.5 + 0.3 * std::sin(kTwoPi * 9 * t) + 0.2 * std::sin(kTwoPi * 13 * t + 1);
        b[size_t(i)] = float(2.5 * roar[size_t(i)] + 0.8 * mid[size_t(i)] * flutter);
    }
    for (int k = 0; k < 25; ++k)
        AddBurst(b, rng.Int(0, n - 1), rng, 2500, 2, 0.002, rng.Range(0.3f, 0.9f), true, 0.012);
    Normalize(b, 0.7f);
    return Finish("flame", std::move(b));
}

ClipPtr MakeExplosion(int variant, const char* name) {
    const double len = variant == 0 ? 2.2 : 2.6;
    // The variant shifts the seed, so each one gets different noise as well as a different length
    // and decay.
    Rng rng(0xB00Bull + uint64_t(variant) * 7919);
    Buf b = Zeros(Samples(len));
    Biquad lp;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(int(i));
        // The cutoff falls from 2650 Hz towards 150 Hz, passing about 1070 Hz at 0.35 s, so the
        // blast grows duller as it fades.
        if (i % 16 == 0) lp.Set(Biquad::kLow, 2500 * std::exp(-t / 0.35) + 150, 0.8);
        double env = std::min(t / 0.004, 1.0) * std::exp(-t / (variant == 0 ? 0.6 : 0.8));
        float crack = rng.Signed() * Env(t, 0.015);
        // The crack has its own draw, taken before the one for the body, and skips the low-pass so
        // that the onset stays bright.
        b[i] = float(2.0 * lp(rng.Signed()) * env) + 0.8f * crack;
    }
    AddThump(b, 0, 65, 28, 0.3, 0.35, 1.1f, false, len);
    // Twelve small bursts, scattered from 0.2 to 1.5 s, sound over the tail like falling debris.
    for (int k = 0; k < 12; ++k)
        AddBurst(b, Samples(rng.Range(0.2f, 1.5f)), rng, rng.Range(1500, 4000), 2, 0.004,
                 rng.Range(0.05f, 0.2f), false, 0.02);
    Normalize(b, 0.95f);
    FadeEdges(b, 0.0005, 0.05);
    return Finish(name, std::move(b));
}

ClipPtr MakeMetalHit(int variant, const char* name) {
    Rng rng(0x4E7A1ull + uint64_t(variant) * 104729);
    const double len = 0.7;
    Buf b = Zeros(Samples(len));
    // The base pitch comes from the seeded generator, so it is the variant number that fixes how
    // high a hit rings.
    double base = rng.Range(260, 620);
    // These ratios are mostly not whole numbers, which makes the ring sound like struck metal
    // rather than a musical note.
    const double ratios[] = {1.0, 1.5, 2.76, 5.40, 8.93, 13.34};
    for (int j = 0; j < 6; ++j) {
        double f = base * ratios[j] * (1 + rng.Signed() * 0.03);
        // Partials close to half the sample rate, or above it, are left out because they would
        // alias to false pitches.
        if (f > kRate * 0.45) continue;
        // Higher partials die sooner: the first gets 0.11 to 0.25 s, and the sixth a quarter of
        // what its own draw would give at j = 0.
        double decay = 1.0 / (rng.Range(4, 9) * (1 + 0.6 * j));
        float amp = float(std::pow(1.0 / (j + 1), 0.7));
        double ph = rng.Uniform() * kTwoPi;
        for (size_t i = 0; i < b.size(); ++i) {
            double t = T(int(i));
            b[i] += amp * float(std::sin(kTwoPi * f * t + ph)) * Env(t, decay);
        }
    }
    AddBurst(b, 0, rng, 5000, 0.7, 0.003, 1.5f, false, 0.02);
    AddThump(b, 0, 110, 80, 0.02, 0.04, 0.8f, false, 0.2);
    Normalize(b, 0.9f);
    FadeEdges(b, 0.0005, 0.02);
    return Finish(name, std::move(b));
}

// ---- interface ----

// A tone of a few odd harmonics: a soft square.
double Square(double phase, double f) {
    // Uses harmonics 1, 3, 5, 7 and 9 at most, and fewer for high notes, where the upper ones
    // would alias.
    double s = 0;
    for (int k = 1; k <= 9 && k * f < kRate * 0.45; k += 2) s += std::sin(k * phase) / k;
    return s;
}

// Mixes a note into the buffer on top of what is there, so notes may overlap or sound together as
// a chord. Times are in seconds, and square picks the soft square over a sine with two weak
// overtones.
void AddNote(Buf& b, double at, double f, double dur, double decay, float amp, bool square) {
    int start = Samples(at), n = Samples(dur);
    for (int i = 0; i < n; ++i) {
        double t = T(i), ph = kTwoPi * f * t;
        double s = square ? Square(ph, f) : std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph);
        // A 3 ms rise and a linear ramp over the last 10 ms bring both ends to zero and prevent
        // clicks. In a 0.1 s note the ramp is at one half at 0.095 s.
        double env = std::min(t / 0.003, 1.0) * std::exp(-t / decay) * std::min((dur - t) / 0.01, 1.0);
        Add(b, start + i, amp * float(s * env));
    }
}

ClipPtr MakeBeep() {
    Buf b = Zeros(Samples(0.15));
    // With a decay of 1 s over 0.15 s the tone falls only to about 86 percent before the closing
    // ramp, so it sounds level.
    AddNote(b, 0, 880, 0.15, 1.0, 1.0f, true);
    Normalize(b, 0.6f);
    return Finish("beep", std::move(b));
}

ClipPtr MakeClick() {
    Buf b = Zeros(Samples(0.05));
    Rng rng(0xC11C);
    AddThump(b, 0, 2200, 2200, 1, 0.006, 1.0f, false, 0.05);
    AddBurst(b, 0, rng, 6000, 0.7, 0.002, 1.0f, false, 0.01);
    Normalize(b, 0.6f);
    FadeEdges(b, 0.0003, 0.005);
    return Finish("click", std::move(b));
}

ClipPtr MakeSwipe() {
    const double len = 0.3;
    Buf b = Zeros(Samples(len));
    Rng rng(0x5E1BE);
    Biquad bp;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(int(i));
        // The band climbs from 600 to 5000 Hz by equal ratios over the whole clip, passing about
        // 1730 Hz at the middle.
        if (i % 16 == 0) bp.Set(Biquad::kBand, 600 * std::pow(5000.0 / 600.0, t / len), 1.2);
        // Half a sine cycle, squared below, is zero at both ends and full in the middle, so no
        // edge fade is needed.
        double s = std::sin(kTwoPi * 0.5 * t / len);
        b[i] = float(bp(rng.Signed()) * s * s);
    }
    Normalize(b, 0.6f);
    return Finish("swipe", std::move(b));
}

ClipPtr MakePickup() {
    Buf b = Zeros(Samples(0.42));
    const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
    // A rising major arpeggio. Notes last 0.1 s but start 0.08 s apart, so each overlaps the next
    // by 20 ms; the last ends at 0.34 s, inside the buffer.
    for (int k = 0; k < 4; ++k) AddNote(b, 0.08 * k, notes[k], 0.1, 0.08, 1.0f, true);
    Normalize(b, 0.6f);
    return Finish("pickup", std::move(b));
}

ClipPtr MakeMoney() {
    Buf b = Zeros(Samples(0.6));
    AddNote(b, 0.0, 987.8, 0.5, 0.15, 0.8f, false);
    // Starts while the first note still rings and ends at 0.6 s, exactly where the buffer does.
    AddNote(b, 0.08, 1318.5, 0.52, 0.15, 1.0f, false);
    Normalize(b, 0.65f);
    return Finish("money", std::move(b));
}

ClipPtr MakeBuy() {
    Buf b = Zeros(Samples(0.7));
    Rng rng(0xB07);
    AddBurst(b, 0, rng, 3500, 2, 0.004, 0.8f, false, 0.03);
    // All three notes start together as a chord, just after the opening burst, and end with the
    // buffer at 0.7 s.
    for (double f : {1046.5, 1318.5, 1568.0}) AddNote(b, 0.05, f, 0.65, 0.2, 0.6f, false);
    Normalize(b, 0.65f);
    return Finish("buy", std::move(b));
}

ClipPtr MakeInstall() {
    Buf b = Zeros(Samples(0.6));
    Rng rng(0x1257);
    // Five light ticks 50 ms apart, followed by a pause before the heavy impact at 0.3 s.
    for (int k = 0; k < 5; ++k) AddBurst(b, Samples(0.05 * k), rng, 3000, 3, 0.004, 0.6f, false, 0.03);
    AddThump(b, Samples(0.3), 140, 90, 0.03, 0.06, 1.0f, false, 0.25);
    AddBurst(b, Samples(0.3), rng, 600, 1, 0.03, 0.8f, false, 0.2);
    Normalize(b, 0.7f);
    FadeEdges(b, 0.0005, 0.02);
    return Finish("install", std::move(b));
}

ClipPtr MakeGate() {
    const double len = 1.6;
    Buf b = Zeros(Samples(len));
    Rng rng(0x6A7E);
    Biquad lp = Biquad::Make(Biquad::kLow, 900, 0.7);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(int(i));
        // The phase is accumulated because the hum's pitch drifts between 91 and 99 Hz; each
        // sample adds only the step for the current frequency, so the wave stays continuous.
        phase += kTwoPi * (95 + 4 * std::sin(kTwoPi * 1.3 * t)) / kRate;
        b[i] = 0.5f * lp(float(Saw(phase, 12)));
    }
    // About 18 clanks a second, each shifted by up to 4 ms. Starting at 0.05 s keeps the shifted
    // times positive, and stopping 0.1 s early leaves the end to the closing thump.
    for (double t = 0.05; t < len - 0.1; t += 1.0 / 18) {  // the chain
        AddBurst(b, Samples(t + rng.Range(-0.004f, 0.004f)), rng, 2200, 3, 0.005, rng.Range(0.2f, 0.4f),
                 false, 0.03);
    }
    for (double at : {0.0, 1.5}) AddThump(b, Samples(at), 160, 70, 0.03, 0.06, 0.9f, false, 0.1);
    Normalize(b, 0.7f);
    FadeEdges(b, 0.01, 0.01);
    return Finish("gate", std::move(b));
}

// A voice: a buzzing source through two formant filters, its pitch and formants gliding.
struct VowelSpan {
    double start, end;   // seconds
    double f0a, f0b;     // pitch from, to
    // First and second formant in Hz, each as a from and to pair.
    double f1a, f1b, f2a, f2b;
};

// Renders each span on its own, with fresh filters and phase, and adds it to the buffer. A span
// must end within len, because its samples are written without a bounds check.
ClipPtr MakeVoice(const char* name, double len, std::initializer_list<VowelSpan> spans, float peak) {
    Buf b = Zeros(Samples(len));
    for (const VowelSpan& s : spans) {
        Biquad f1, f2;
        double phase = 0;
        int a = Samples(s.start), e = Samples(s.end);
        for (int i = a; i < e; ++i) {
            double u = double(i - a) / double(std::max(e - a, 1)), t = T(i - a), dur = s.end - s.start;
            double f0 = s.f0a + (s.f0b - s.f0a) * u;
            // Formants glide slowly, so retuning every 32 samples is enough; the first pass sets
            // both filters before they are used.
            if ((i - a) % 32 == 0) {
                f1.Set(Biquad::kBand, s.f1a + (s.f1b - s.f1a) * u, 5);
                f2.Set(Biquad::kBand, s.f2a + (s.f2b - s.f2a) * u, 6);
            }
            phase += kTwoPi * f0 * (1 + 0.01 * std::sin(kTwoPi * 5.5 * t)) / kRate;
            // Limits the buzz to harmonics up to about 4000 Hz: 20 of them at a pitch of 200 Hz,
            // 40 at 100 Hz. The pitch must stay above zero.
            double src = Saw(phase, int(4000 / f0));
            // Fades in over 20 ms and out over 60 ms, which hides the restart of phase and filters
            // between spans.
            double env = std::min(t / 0.02, 1.0) * std::min((dur - t) / 0.06, 1.0);
            b[size_t(i)] += float((f1(float(src)) + 0.6 * f2(float(src))) * env);
        }
    }
    Normalize(b, peak);
    return Finish(name, std::move(b));
}

ClipPtr MakeHurt() { return MakeVoice("hurt", 0.35, {{0.0, 0.35, 180, 120, 700, 650, 1150, 1100}}, 0.7f); }
ClipPtr MakeDeath() { return MakeVoice("death", 0.9, {{0.0, 0.9, 220, 90, 800, 500, 1250, 1000}}, 0.7f); }
ClipPtr MakeHelp() {
    // Two syllables with 0.1 s of silence between them; the second is longer and falls in pitch
    // where the first rises.
    return MakeVoice("help", 1.2,
                     {{0.0, 0.35, 260, 300, 550, 600, 1800, 1750}, {0.45, 1.15, 330, 250, 750, 700, 1200, 1150}},
                     0.7f);
}

// The short call of someone waiting for rescue, between the longer cries.
ClipPtr MakeHelpShort() {
    return MakeVoice("help_short", 0.55, {{0.0, 0.5, 300, 360, 600, 650, 1700, 1800}}, 0.7f);
}

// ---- people on foot ----

// A pistol: a short dry crack with a little room behind it.
ClipPtr MakePistol() {
    Buf dry = Zeros(Samples(0.45));
    Rng rng(0x9157);
    Biquad hp = Biquad::Make(Biquad::kHigh, 1200, 0.7);
    for (size_t i = 0; i < dry.size(); ++i) dry[i] = 1.2f * hp(rng.Signed()) * Env(T(int(i)), 0.004);
    AddBurst(dry, 0, rng, 1400, 2, 0.025, 0.9f, false, 0.15);
    AddThump(dry, 0, 220, 110, 0.01, 0.03, 0.35f, false, 0.12);
    Buf b = dry;
    Biquad lp = Biquad::Make(Biquad::kLow, 1800, 0.7);
    const int d = Samples(0.06);
    // One echo at 60 ms and a quarter of the level, taken from dry so that it does not feed back
    // into itself.
    for (size_t i = 0; i + size_t(d) < b.size(); ++i) b[i + size_t(d)] += 0.25f * lp(dry[i]);
    Normalize(b, 0.85f);
    FadeEdges(b, 0.0005, 0.03);
    return Finish("pistol", std::move(b));
}

// A blow landing on sheet metal: a dull thud and a short clank.
ClipPtr MakePunch() {
    Buf b = Zeros(Samples(0.35));
    Rng rng(0x9C47);
    AddThump(b, 0, 130, 60, 0.005, 0.06, 1.0f, false, 0.2);
    // The clank comes 4 ms after the thud, so the low impact leads.
    AddBurst(b, Samples(0.004), rng, 2600, 4, 0.03, 0.35f, false, 0.1);
    Normalize(b, 0.8f);
    FadeEdges(b, 0.0005, 0.02);
    return Finish("punch", std::move(b));
}

// Running feet on asphalt, one loop of eight steps.
ClipPtr MakeFootsteps() {
    const double len = 2.0;
    Buf b = Zeros(Samples(len));
    Rng rng(0xF007);
    for (int k = 0; k < 8; ++k) {
        // Steps fall every 0.25 s, give or take 10 ms, so the run does not sound mechanical. The
        // first may land before 0, hence the wrapped rendering in the two calls below.
        const double at = k * len / 8 + rng.Range(-0.01f, 0.01f);
        AddThump(b, Samples(at), 90, 50, 0.004, 0.03, rng.Range(0.6f, 0.8f), true, 0.08);
        AddBurst(b, Samples(at + 0.01), rng, 1800, 2, 0.02, rng.Range(0.15f, 0.25f), true, 0.06);
    }
    Normalize(b, 0.6f);
    return Finish("footsteps", std::move(b));
}

// Shouts of the gunmen and brawlers: alert calls, pain and death.
ClipPtr MakeEnemyAlert1() {
    return MakeVoice("enemy_alert1", 0.7,
                     {{0.0, 0.22, 150, 190, 600, 700, 1700, 1800}, {0.28, 0.65, 190, 140, 750, 650, 1150, 1050}},
                     0.75f);
}
ClipPtr MakeEnemyAlert2() {
    return MakeVoice("enemy_alert2", 0.6, {{0.0, 0.55, 130, 175, 700, 800, 1200, 1300}}, 0.75f);
}
ClipPtr MakeEnemyHurt1() { return MakeVoice("enemy_hurt1", 0.3, {{0.0, 0.3, 160, 110, 650, 600, 1100, 1050}}, 0.7f); }
ClipPtr MakeEnemyHurt2() { return MakeVoice("enemy_hurt2", 0.28, {{0.0, 0.28, 190, 140, 500, 450, 1900, 1800}}, 0.7f); }
ClipPtr MakeEnemyDie1() { return MakeVoice("enemy_die1", 0.9, {{0.0, 0.9, 170, 70, 750, 450, 1200, 950}}, 0.7f); }
ClipPtr MakeEnemyDie2() {
    // A cry, a 50 ms gap, then a long groan sinking from 160 to 60 Hz.
    return MakeVoice("enemy_die2", 1.0,
                     {{0.0, 0.3, 200, 180, 700, 650, 1100, 1050}, {0.35, 1.0, 160, 60, 600, 400, 1000, 900}},
                     0.7f);
}

// The enemy car's roof gun: a short burst of three heavy rounds.
ClipPtr MakeCarGun() {
    Buf b = Zeros(Samples(0.42));
    Rng rng(0xCA96);
    for (int shot = 0; shot < 3; ++shot) {
        const int at = Samples(0.09 * shot);
        AddBurst(b, at, rng, 900, 1.5, 0.03, 0.9f, false, 0.12);
        AddThump(b, at, 160, 70, 0.006, 0.05, 0.6f, false, 0.1);
    }
    Normalize(b, 0.85f);
    FadeEdges(b, 0.0005, 0.03);
    return Finish("car_gun", std::move(b));
}

// A car going up: the blast, with a second, lower thump of the tank behind it.
ClipPtr MakeCarBoo() {
    ClipPtr blast = MakeExplosion(1, "car_boo");
    // Finished clips are immutable, so the blast is copied. It has already been normalised, and
    // adding to it raises the level, which is why the sum is normalised again.
    Buf b(blast->samples().begin(), blast->samples().end());
    Rng rng(0xB00C);
    AddThump(b, Samples(0.12), 70, 35, 0.01, 0.4, 0.7f, false, 0.5);
    AddBurst(b, Samples(0.15), rng, 400, 1.2, 0.5, 0.35f, false, 0.4);
    Normalize(b, 0.9f);
    FadeEdges(b, 0.0005, 0.1);
    return Finish("car_boo", std::move(b));
}

ClipPtr MakeHit1() { return MakeMetalHit(0, "hit1"); }
ClipPtr MakeHit2() { return MakeMetalHit(1, "hit2"); }
ClipPtr MakeHit3() { return MakeMetalHit(2, "hit3"); }
ClipPtr MakeHit4() { return MakeMetalHit(3, "hit4"); }
ClipPtr MakeExplosion1() { return MakeExplosion(0, "explosion"); }
ClipPtr MakeExplosion2() { return MakeExplosion(1, "explosion2"); }

// The flag marks the clips made to loop. The order matters: MetalHit picks its maker by position,
// so hit1 to hit4 must stay together at indices 3 to 6.
constexpr GameClip kClips[] = {
    {"engine", true, MakeEngine},
    {"turbo", true, MakeTurbo},
    {"SkidClip", true, MakeSkid},
    {"hit1", false, MakeHit1},
    {"hit2", false, MakeHit2},
    {"hit3", false, MakeHit3},
    {"hit4", false, MakeHit4},
    {"machinegun", true, MakeMachinegun},
    {"shotgun", false, MakeShotgun},
    {"carabin", false, MakeCarabin},
    {"rocket_launch", false, MakeRocketLaunch},
    {"flame", true, MakeFlame},
    {"explosion", false, MakeExplosion1},
    {"explosion2", false, MakeExplosion2},
    {"beep", false, MakeBeep},
    {"click", false, MakeClick},
    {"swipe", false, MakeSwipe},
    {"pickup", false, MakePickup},
    {"money", false, MakeMoney},
    {"buy", false, MakeBuy},
    {"install", false, MakeInstall},
    {"gate", false, MakeGate},
    {"hurt", false, MakeHurt},
    {"death", false, MakeDeath},
    {"help", false, MakeHelp},
    {"help_short", false, MakeHelpShort},
    {"pistol", false, MakePistol},
    {"punch", false, MakePunch},
    {"footsteps", true, MakeFootsteps},
    {"enemy_alert1", false, MakeEnemyAlert1},
    {"enemy_alert2", false, MakeEnemyAlert2},
    {"enemy_hurt1", false, MakeEnemyHurt1},
    {"enemy_hurt2", false, MakeEnemyHurt2},
    {"enemy_die1", false, MakeEnemyDie1},
    {"enemy_die2", false, MakeEnemyDie2},
    {"car_gun", false, MakeCarGun},
    {"car_boo", false, MakeCarBoo},
    {"music_menu", true, [] { return Music(Theme::Menu); }},
    {"music_garage", true, [] { return Music(Theme::Garage); }},
    {"music_level", true, [] { return Music(Theme::Level); }},
    {"music_level2", true, [] { return Music(Theme::Level2); }},
    {"music_mission", true, [] { return Music(Theme::Mission); }},
    {"music_mission2", true, [] { return Music(Theme::Mission2); }},
    {"music_comic", true, [] { return Music(Theme::Comic); }},
};

}  // namespace

ClipPtr EngineLoop() { return MakeEngine(); }
ClipPtr TurboWhine() { return MakeTurbo(); }
ClipPtr SkidLoop() { return MakeSkid(); }

ClipPtr Gunshot(Gun gun) {
    switch (gun) {
        case Gun::Machinegun: return MakeMachinegun();
        case Gun::Shotgun: return MakeShotgun();
        case Gun::Carabin: return MakeCarabin();
        case Gun::RocketLaunch: return MakeRocketLaunch();
        case Gun::Flame: return MakeFlame();
    }
    // Reached only for a value that is none of the enumerators.
    return nullptr;
}

ClipPtr MetalHit(int variant) {
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. With four variants, -1 becomes 3, the last one.
    int v = ((variant % kMetalHitVariants) + kMetalHitVariants) % kMetalHitVariants;
    return kClips[3 + v].make();
}

ClipPtr Explosion(int variant) {
    int v = ((variant % kExplosionVariants) + kExplosionVariants) % kExplosionVariants;
    return v == 0 ? MakeExplosion1() : MakeExplosion2();
}

ClipPtr UiBeep() { return MakeBeep(); }
ClipPtr UiClick() { return MakeClick(); }
ClipPtr Swipe() { return MakeSwipe(); }
ClipPtr Pickup() { return MakePickup(); }
ClipPtr Money() { return MakeMoney(); }
ClipPtr Buy() { return MakeBuy(); }
ClipPtr Install() { return MakeInstall(); }
ClipPtr Gate() { return MakeGate(); }
ClipPtr Hurt() { return MakeHurt(); }
ClipPtr Death() { return MakeDeath(); }
ClipPtr HelpCall() { return MakeHelp(); }

// The table is static, so the span stays valid for the whole run.
std::span<const GameClip> GameClips() { return kClips; }

// Searches the table and renders at once, without caching; an unknown name gives null.
ClipPtr MakeGameClip(std::string_view name) {
    for (const GameClip& c : kClips)
        if (c.name == name) return c.make();
    return nullptr;
}

// Renders nothing yet. Registering again discards clips the cache already made under these names,
// and they are generated anew on the next Get.
void RegisterGameClips(ClipCache& cache) {
    for (const GameClip& c : kClips) cache.AddGenerator(std::string(c.name), c.make);
}

}  // namespace wt::synth
