// The game's music: each track is a small arrangement rendered once — a chord pad, a bass
// line, drums, a melody with an echo and, in the busier sections, an arpeggio — over a chord
// progression in a key, in sections of four bars. Every voice writes around the end of the
// buffer and the filters and the echo run as if the loop had always been playing, so the end
// flows into the start without a seam.
#include <array>
#include <map>
#include <string>
#include <tuple>

#include "engine/audio/synth.h"
#include "engine/audio/synth_dsp.h"

namespace wt::synth {
namespace {

using namespace detail;

constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kDorian[7] = {0, 2, 3, 5, 7, 9, 10};

enum class Lead { Pulse, Saw, Bell };

struct Track {
    const char* name;
    double bpm;
    int bars;                  // a multiple of 4
    int root;                  // MIDI tonic in the bass octave
    const int* scale;
    std::array<int, 8> chords;  // scale degree of each bar's chord, repeating every 8 bars
    const char* sections;       // one letter per four bars (I intro, A verse, B chorus, C break, D drive)
    uint16_t kick, snare, hat, openHat;  // sixteenth masks of one bar, bit i = step i
    uint16_t bass;                       // bass onsets in a bar
    double swing;              // delay of the off sixteenths, in steps
    Lead lead;
    bool sevenths;             // the pad plays four-note chords
    float padLevel;
    uint64_t seed;
};

constexpr Track kTracks[] = {
    // Menu: a slow, moody synth piece in A minor.
    {"music_menu", 96, 20, 45, kMinor, {0, 5, 2, 6, 0, 5, 3, 4}, "IABCB", 0x0101, 0x1010, 0x5555, 0x0000,
     0x4911, 0.0, Lead::Bell, true, 1.0f, 0x4D454E55},
    // Garage: a laid-back funk groove in E dorian with a swing.
    {"music_garage", 104, 20, 40, kDorian, {0, 3, 0, 3, 0, 3, 4, 3}, "IAABA", 0x0425, 0x1010, 0x5555, 0x8080,
     0x2A95, 0.22, Lead::Saw, true, 0.8f, 0x47415241},
    // Level, first track: driving D minor rock-synth.
    {"music_level", 124, 28, 38, kMinor, {0, 0, 5, 6, 0, 0, 3, 4}, "IAABDBA", 0x1111, 0x1010, 0x5555, 0x2020,
     0x5555, 0.0, Lead::Pulse, false, 0.8f, 0x4C45564C},
    // Level, second track: G minor, brighter and faster.
    {"music_level2", 132, 28, 43, kMinor, {0, 6, 5, 6, 3, 4, 0, 0}, "IABABCB", 0x0111, 0x1010, 0xDDDD, 0x0000,
     0x3333, 0.0, Lead::Saw, false, 0.7f, 0x4C564C32},
    // Mission, first track: urgent C minor at 148 bpm.
    {"music_mission", 148, 32, 36, kMinor, {0, 5, 6, 4, 0, 5, 6, 4}, "DABABDBB", 0x1115, 0x1010, 0xFFFF, 0x0000,
     0x7777, 0.0, Lead::Pulse, false, 0.6f, 0x4D495353},
    // Mission, second track: F sharp minor with a darker turn.
    {"music_mission2", 156, 32, 42, kMinor, {0, 1, 0, 6, 0, 1, 4, 4}, "DABCABDB", 0x1515, 0x1010, 0xEEEE, 0x0101,
     0x5757, 0.0, Lead::Saw, false, 0.6f, 0x4D495332},
    // Comic pages: a light F major tune, I - V - vi - IV.
    {"music_comic", 88, 16, 41, kMajor, {0, 4, 5, 3, 0, 4, 3, 4}, "IABA", 0x0101, 0x1010, 0x4444, 0x0000,
     0x0111, 0.12, Lead::Bell, false, 0.9f, 0x434F4D49},
};

int ScaleNote(const int* scale, int root, int degree) {
    int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    return root + 12 * oct + scale[degree - oct * 7];
}
double Freq(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Band-limited step correction for the naive oscillators.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}
double SawWave(double ph, double dt) { return 2 * ph - 1 - PolyBlep(ph, dt); }
double PulseWave(double ph, double dt, double width) {
    double v = ph < width ? 1.0 : -1.0;
    v += PolyBlep(ph, dt);
    double shifted = ph + 1 - width;
    v -= PolyBlep(shifted - std::floor(shifted), dt);
    return v;
}

// Two cascaded one-pole low-passes whose cutoff can move sample by sample.
struct OnePole2 {
    double a = 0, y1 = 0, y2 = 0;
    void Cutoff(double f) { a = std::min(1.0, kTwoPi * f / kRate); }
    double operator()(double x) {
        y1 += a * (x - y1);
        y2 += a * (y1 - y2);
        return y2;
    }
};

// Adds a rendered note into a loop at `at`, wrapping round the end.
void MixInto(Buf& dst, int64_t at, const Buf& src, float gain) {
    const int64_t n = static_cast<int64_t>(dst.size());
    if (n == 0) return;
    size_t i = static_cast<size_t>(((at % n) + n) % n);
    for (float x : src) {
        dst[i] += gain * x;
        if (++i == dst.size()) i = 0;
    }
}

// A filter over a loop, warmed up on the loop's last `warm` samples (enough for a filter that
// forgets quickly) so the start carries on from the end.
template <class F>
void FilterLoopWarm(Buf& b, F f, size_t warm) {
    warm = std::min(warm, b.size());
    for (size_t i = b.size() - warm; i < b.size(); ++i) f(b[i]);
    for (float& x : b) x = f(x);
}

// tanh-like soft saturation, cheap.
float SoftClip(float x) {
    x = std::clamp(x, -3.0f, 3.0f);
    return x * (27 + x * x) / (27 + 9 * x * x);
}

class Arranger {
public:
    explicit Arranger(const Track& t)
        : t_(t), step_(60.0 / t.bpm / 4 * kRate), bar_(16 * step_),
          n_(static_cast<int64_t>(std::llround(bar_ * t.bars))), rng_(t.seed),
          pad_(size_t(n_)), bass_(size_t(n_)), drums_(size_t(n_)), lead_(size_t(n_)) {}

    ClipPtr Render() {
        for (int bar = 0; bar < t_.bars; ++bar) {
            const char sec = Section(bar);
            Pad(bar, sec);
            if (sec != 'C') Bass(bar, sec);
            Drums(bar, sec);
            if (sec == 'B' || sec == 'D') Arpeggio(bar, sec == 'D' ? 0.6f : 1.0f);
        }
        Melody();
        Echo(lead_, 3, 0.38f, 0.3f);
        Buf mix(static_cast<size_t>(n_));
        for (size_t i = 0; i < mix.size(); ++i)
            mix[i] = 0.55f * t_.padLevel * pad_[i] + 0.8f * bass_[i] + 0.75f * drums_[i] + 0.6f * lead_[i];
        FilterLoopWarm(mix, Biquad::Make(Biquad::kHigh, 28, 0.7), size_t(kRate));
        // A gentle saturation glues the parts together; the level is set after it.
        for (float& x : mix) x = SoftClip(1.3f * x);
        Normalize(mix, 0.85f);
        return Finish(t_.name, std::move(mix));
    }

private:
    char Section(int bar) const {
        int count = static_cast<int>(std::char_traits<char>::length(t_.sections));
        return t_.sections[(bar / 4) % count];
    }
    int Chord(int bar) const { return t_.chords[size_t(bar % 8)]; }
    int64_t At(int bar, double step) const { return static_cast<int64_t>(std::llround(bar * bar_ + step * step_)); }
    double Swung(int s) const { return s + ((s & 1) ? t_.swing : 0.0); }

    // Held chords: two detuned saws per note, swelling in and ringing a little past the bar,
    // through a soft low-pass. One rendering per chord, reused wherever it comes back.
    void Pad(int bar, char sec) {
        int degree = Chord(bar);
        float level = sec == 'I' || sec == 'C' ? 1.0f : 0.75f;
        const Buf& chord = Memo(0, degree, 0, [&] {
            int voices = t_.sevenths ? 4 : 3;
            int64_t len = static_cast<int64_t>(bar_ + 0.25 * kRate);
            Buf out(size_t(len), 0.0f);
            const double kAttack = 1.0 / (0.25 * kRate), kRelease = 1.0 / (0.3 * kRate);
            for (int v = 0; v < voices; ++v) {
                int midi = ScaleNote(t_.scale, t_.root + 12, degree + 2 * v);
                for (double detune : {-0.06, 0.06}) {
                    double f = Freq(midi + detune), dt = f / kRate, ph = 0.31 * v + (detune > 0 ? 0.5 : 0);
                    for (int64_t i = 0; i < len; ++i) {
                        double env = std::min(double(i) * kAttack, 1.0) * std::min(double(len - i) * kRelease, 1.0);
                        out[size_t(i)] += float(0.05 * env * SawWave(ph, dt));
                        ph += dt;
                        if (ph >= 1) ph -= 1;
                    }
                }
            }
            Biquad lp = Biquad::Make(Biquad::kLow, 1600, 0.6);
            for (float& x : out) x = lp(x);
            return out;
        });
        MixInto(pad_, At(bar, 0), chord, level);
    }

    // Renders a note once per (kind, pitch, length) and hands the same samples back after.
    template <class F>
    const Buf& Memo(int kind, int pitch, int64_t len, F make) {
        auto key = std::make_tuple(kind, pitch, len);
        auto it = memo_.find(key);
        if (it == memo_.end()) it = memo_.emplace(key, make()).first;
        return it->second;
    }

    // The bass: the chord's root on the pattern's onsets, the octave on the off-beats, and a
    // step towards the next chord on the last onset of the bar.
    void Bass(int bar, char sec) {
        int degree = Chord(bar), next = Chord(bar + 1);
        std::vector<int> onsets;
        for (int s = 0; s < 16; ++s)
            if (t_.bass >> s & 1) onsets.push_back(s);
        if (sec == 'I') onsets = {0, 8};
        for (size_t k = 0; k < onsets.size(); ++k) {
            int s = onsets[k];
            int end = k + 1 < onsets.size() ? onsets[k + 1] : 16;
            int deg = degree;
            int octave = (s % 4 == 2) ? 12 : 0;
            if (k + 1 == onsets.size() && k > 0 && next != degree) deg = next + (next > degree ? -1 : 1);
            int midi = ScaleNote(t_.scale, t_.root, deg) + octave;
            int64_t len = static_cast<int64_t>((end - s) * step_ * 0.9);
            const Buf& note = Memo(1, midi, len, [&] {
                double f = Freq(midi), dt = f / kRate, ph = 0;
                Buf out(static_cast<size_t>(len));
                OnePole2 lp;
                Decay sweep(0.07);
                for (int64_t i = 0; i < len; ++i) {
                    double t = i / kRate, rest = (len - i) / kRate;
                    lp.Cutoff(180 + 1400 * sweep());
                    double raw = 0.6 * SawWave(ph, dt) + 0.4 * PulseWave(ph, dt, 0.5);
                    double env = std::min(t / 0.004, 1.0) * std::min(rest / 0.015, 1.0);
                    out[size_t(i)] = float(0.5 * env * lp(raw));
                    ph += dt;
                    if (ph >= 1) ph -= 1;
                }
                return out;
            });
            MixInto(bass_, At(bar, Swung(s)), note, 1.0f);
        }
    }

    // Drum sounds are made once: the kick and the snare's body are fixed, the noisy ones come
    // in a few takes used in turn so repeats do not sound machine-copied.
    struct Kit {
        Buf kick, snareBody;
        std::array<Buf, 4> snare, hat, openHat;
        Buf crash;
    };
    static Kit MakeKit(uint64_t seed) {
        Kit k;
        Rng r(seed);
        k.kick = Zeros(Samples(0.35));
        AddThump(k.kick, 0, 140, 44, 0.035, 0.16, 0.8f, false, 0.35);
        k.snareBody = Zeros(Samples(0.12));
        AddThump(k.snareBody, 0, 220, 180, 0.04, 0.05, 0.3f, false, 0.12);
        for (int i = 0; i < 4; ++i) {
            k.snare[size_t(i)] = Zeros(Samples(0.22));
            AddBurst(k.snare[size_t(i)], 0, r, 2200, 0.7, 0.07, 0.55f, false, 0.22);
            k.hat[size_t(i)] = Zeros(Samples(0.06));
            AddBurst(k.hat[size_t(i)], 0, r, 8500, 1.2, 0.018, 1.0f, false, 0.06);
            k.openHat[size_t(i)] = Zeros(Samples(0.3));
            AddBurst(k.openHat[size_t(i)], 0, r, 7000, 1.0, 0.12, 0.12f, false, 0.3);
        }
        k.crash = Zeros(Samples(1.5));
        AddBurst(k.crash, 0, r, 5000, 0.4, 0.6, 0.18f, false, 1.5);
        for (Buf* b : {&k.kick, &k.snareBody, &k.crash}) FadeEdges(*b, 0, 0.005);
        for (auto* set : {&k.snare, &k.hat, &k.openHat})
            for (Buf& b : *set) FadeEdges(b, 0, 0.005);
        return k;
    }

    void Drums(int bar, char sec) {
        bool fill = bar % 4 == 3 && sec != 'I';
        for (int s = 0; s < 16; ++s) {
            int64_t at = At(bar, Swung(s));
            size_t take = size_t(take_++ % 4);
            bool kick = (t_.kick >> s & 1) && sec != 'C';
            if (sec == 'I') kick = s == 0 || s == 8;
            if (kick) MixInto(drums_, at, kit_.kick, 1.0f);
            bool snare = ((t_.snare >> s & 1) && sec != 'I') || (fill && s >= 12 && (s & 1) == 0) || (fill && s == 15);
            if (snare) {
                MixInto(drums_, at, kit_.snare[take], 1.0f);
                MixInto(drums_, at, kit_.snareBody, 1.0f);
            }
            if (t_.hat >> s & 1) {
                float accent = (s % 4 == 2) ? 0.2f : 0.12f;
                MixInto(drums_, at, kit_.hat[take], sec == 'C' ? accent * 0.6f : accent);
            }
            if ((t_.openHat >> s & 1) && sec != 'I') MixInto(drums_, at, kit_.openHat[take], 1.0f);
        }
        if (bar % 8 == 0 && sec != 'I') MixInto(drums_, At(bar, 0), kit_.crash, 1.0f);
    }

    void Arpeggio(int bar, float level) {
        int degree = Chord(bar);
        static constexpr int kPattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int s = 0; s < 16; ++s) {
            int midi = ScaleNote(t_.scale, t_.root + 24, degree + 2 * kPattern[s % 8]);
            int64_t len = static_cast<int64_t>(step_ * 0.8);
            const Buf& note = Memo(2, midi, len, [&] {
                double f = Freq(midi), dt = f / kRate, ph = 0;
                Buf out(static_cast<size_t>(len));
                Decay d(0.05);
                for (int64_t i = 0; i < len; ++i) {
                    double rest = (len - i) / kRate;
                    out[size_t(i)] = float(0.07 * d() * std::min(rest / 0.005, 1.0) * PulseWave(ph, dt, 0.25));
                    ph += dt;
                    if (ph >= 1) ph -= 1;
                }
                return out;
            });
            MixInto(lead_, At(bar, Swung(s)), note, level);
        }
    }

    // One phrase of two bars per section letter, drawn once and reused, so choruses come back
    // recognisably; notes move by steps and land on chord tones on the beats.
    struct Note {
        int step, length, offset;  // offset: scale steps from the phrase's running pitch
    };
    std::vector<Note> Phrase(uint64_t seed) const {
        Rng r(seed);
        std::vector<Note> notes;
        int step = 0;
        while (step < 32) {
            bool onBeat = step % 4 == 0;
            if (!onBeat && r.Uniform() < 0.3f) {
                step += 1;
                continue;
            }
            int len = onBeat ? (r.Uniform() < 0.5f ? 2 : 3) : (r.Uniform() < 0.7f ? 1 : 2);
            if (step >= 28) len = 32 - step;  // the phrase ends on a long note
            len = std::min(len, 32 - step);
            int move = r.Int(-2, 2);
            if (r.Uniform() < 0.15f) move = r.Uniform() < 0.5f ? -4 : 4;
            notes.push_back({step, len, move});
            step += len;
        }
        return notes;
    }

    void Melody() {
        int pitch = 7;  // in scale steps above the lead's tonic
        for (int bar = 0; bar < t_.bars; bar += 2) {
            char sec = Section(bar);
            if (sec == 'I' || sec == 'D') continue;
            auto notes = Phrase(t_.seed * 31 + uint64_t(sec) + (bar % 4 == 2 ? 7 : 0));
            int lift = sec == 'B' ? 2 : 0;
            for (size_t k = 0; k < notes.size(); ++k) {
                const Note& n = notes[k];
                int b = bar + n.step / 16;
                int degree = Chord(b);
                pitch = std::clamp(pitch + n.offset, 2, 12);
                int p = pitch + lift;
                if (n.step % 4 == 0) p = NearestChordTone(p, degree);
                if (k + 1 == notes.size() && bar % 4 == 2) p = NearestChordTone(p, 0);  // home at the end
                int midi = ScaleNote(t_.scale, t_.root + 24, p);
                int64_t len = static_cast<int64_t>(n.length * step_);
                MixInto(lead_, At(bar, Swung(n.step)), Memo(3, midi, len, [&] { return LeadNote(len, Freq(midi)); }),
                        sec == 'C' ? 0.7f : 1.0f);
            }
        }
    }
    int NearestChordTone(int p, int degree) const {
        int best = p, dist = 99;
        for (int k = -7; k <= 14; k += 2) {
            int tone = degree + k;
            if (((tone - degree) % 2 + 2) % 2) continue;
            int d = std::abs(tone - p);
            if (d < dist) dist = d, best = tone;
        }
        return best;
    }

    Buf LeadNote(int64_t len, double f) const {
        int64_t n = std::max<int64_t>(len - Samples(0.012), 0);
        Buf out(static_cast<size_t>(n));
        double ph = 0;
        Decay pluck(t_.lead == Lead::Bell ? 0.35 : 0.12);
        for (int64_t i = 0; i < n; ++i) {
            double t = i / kRate;
            double vib = t > 0.15 ? 1 + 0.005 * std::sin(kTwoPi * 5.5 * (t - 0.15)) : 1.0;
            double dt = f * vib / kRate;
            double v;
            switch (t_.lead) {
                case Lead::Pulse: v = PulseWave(ph, dt, 0.3); break;
                case Lead::Saw: v = SawWave(ph, dt); break;
                case Lead::Bell:
                default: v = std::sin(kTwoPi * ph) + 0.35 * std::sin(kTwoPi * 2 * ph) * pluck.v; break;
            }
            double env = std::min(t / 0.006, 1.0) * (0.55 + 0.45 * pluck()) * std::min(double(n - i) / 200.0, 1.0);
            out[size_t(i)] = float(0.2 * env * v);
            ph += dt;
            if (ph >= 1) ph -= 1;
        }
        return out;
    }

    // A feedback echo of `steps` sixteenths, run twice round the loop so its tail wraps.
    void Echo(Buf& b, int steps, float feedback, float wet) {
        size_t d = static_cast<size_t>(std::llround(steps * step_));
        if (d == 0 || d >= b.size()) return;
        Buf line(d);
        Buf out(b.size());
        Biquad tone = Biquad::Make(Biquad::kLow, 2500, 0.7);
        size_t w = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < b.size(); ++i) {
                float delayed = line[w];
                line[w] = b[i] + feedback * tone(delayed);
                w = w + 1 == d ? 0 : w + 1;
                if (pass == 1) out[i] = b[i] + wet * delayed;
            }
        }
        b.swap(out);
    }

    const Track& t_;
    double step_, bar_;
    int64_t n_;
    Rng rng_;
    Buf pad_, bass_, drums_, lead_;
    Kit kit_ = MakeKit(t_.seed ^ 0x6B6974);
    uint64_t take_ = 0;
    std::map<std::tuple<int, int, int64_t>, Buf> memo_;
};

}  // namespace

ClipPtr Music(Theme theme) {
    size_t i = static_cast<size_t>(theme);
    if (i >= std::size(kTracks)) return nullptr;
    return Arranger(kTracks[i]).Render();
}

}  // namespace wt::synth
