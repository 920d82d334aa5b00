/*
 * Judges the generated game sounds by measuring their samples, with no stored reference audio. A
 * table shared by the tests holds one copy of each listed clip, built on first use, and small
 * helpers reduce a clip to a number: its level, the sharpness of its loop seam or its share of
 * high frequencies. The tests hold those numbers to limits, then check that generation repeats
 * exactly, that variants differ, and that a cache builds a clip only when it is asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/audio/synth.h"

namespace wt {
namespace {

// Generated once for the whole file: the clips are immutable.
const std::map<std::string, ClipPtr>& AllClips() {
    static const std::map<std::string, ClipPtr> clips = [] {
        std::map<std::string, ClipPtr> m;
        for (const auto& c : synth::GameClips()) m[std::string(c.name)] = c.make();
        return m;
    }();
    return clips;
}

// Sums in double so that long clips don't lose small squares to rounding; an empty span gives 0
// instead of dividing by zero.
float Rms(std::span<const float> s) {
    double sum = 0;
    for (float x : s) sum += double(x) * x;
    return s.empty() ? 0.0f : float(std::sqrt(sum / double(s.size())));
}

// How sharp the join from the end of a loop back to its start is, against the rest of the clip:
// the second difference at the seam over the 99.9th percentile of second differences elsewhere.
// A click (a step or a kink the clip never has) scores well above 1.
double SeamScore(std::span<const float> s) {
    // Needs at least five samples: with fewer, `d2` stays empty and there is no percentile to
    // take.
    size_t n = s.size();
    // Wraps in both directions: with n = 1000, index -1 gives -1 % 1000 = -1, then 999, the last
    // sample. The signed casts matter, as an unsigned remainder would wrap wrongly.
    auto at = [&](int64_t i) { return s[size_t(((i % int64_t(n)) + int64_t(n)) % int64_t(n))]; };
    std::vector<float> d2;
    d2.reserve(n);
    // Stays clear of both ends, so a bad seam can't raise the yardstick it is measured against.
    for (int64_t i = 2; i + 2 < int64_t(n); ++i) d2.push_back(std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
    // With 10000 values the index is 9989, leaving ten at or above it. A few sharp attacks inside
    // the clip therefore don't set the scale, as a plain maximum would let them.
    auto nth = d2.begin() + std::ptrdiff_t(double(d2.size() - 1) * 0.999);
    std::nth_element(d2.begin(), nth, d2.end());
    double p = *nth;
    double seam = 0;
    for (int64_t i = -1; i <= 1; ++i) seam = std::max<double>(seam, std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
    // The floor keeps a constant clip, whose second differences are all 0, from dividing by zero;
    // it scores 0.
    return seam / std::max(p, 1e-9);
}

TEST(Synth, EveryGameClipIsAudibleAndSane) {
    for (const auto& info : synth::GameClips()) {
        SCOPED_TRACE(std::string(info.name));
        const ClipPtr& c = AllClips().at(std::string(info.name));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name(), info.name);
        EXPECT_EQ(c->sampleRate(), synth::kSampleRate);
        bool music = info.name.starts_with("music_");
        if (music) {
            EXPECT_GE(c->length(), 30.0f);
            EXPECT_LE(c->length(), 60.0f);
        } else {
            EXPECT_GE(c->length(), 0.03f);
            EXPECT_LE(c->length(), 3.0f);
        }
        // Peak and RMS are both needed: a single spike in a silent clip would pass the peak check
        // alone.
        float peak = 0;
        for (float x : c->samples()) peak = std::max(peak, std::fabs(x));
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.5f);
        EXPECT_GT(Rms(c->samples()), 0.02f);
        if (!info.loops) {
            // One-shots die away to nothing instead of ending with a click.
            auto tail = c->samples().last(size_t(synth::kSampleRate / 200));
            // The tail is the last 5 ms, judged relative to the clip's own level. The final sample
            // is checked separately because an average could hide a step there.
            EXPECT_LT(Rms(tail), 0.5f * Rms(c->samples()));
            EXPECT_LT(std::fabs(c->samples().back()), 0.01f);
        }
    }
}

TEST(Synth, LoopsJoinWithoutAClick) {
    int loops = 0;
    for (const auto& info : synth::GameClips()) {
        if (!info.loops) continue;
        ++loops;
        SCOPED_TRACE(std::string(info.name));
        const ClipPtr& c = AllClips().at(std::string(info.name));
        EXPECT_LT(SeamScore(c->samples()), 1.0);
    }
    // The measure does see a click: the smooth loops cut short of their period fail it.
    for (const char* name : {"engine", "turbo", "flame", "machinegun"}) {
        auto s = AllClips().at(name)->samples();
        EXPECT_GT(SeamScore(s.first(s.size() - 157)), 1.0) << name;
    }
    // Guards against an empty pass: if the clips lost their loop flags, the first loop would check
    // nothing.
    EXPECT_GE(loops, 6);
}

TEST(Synth, MusicHasNoSilentStretch) {
    for (const char* name : {"music_menu", "music_garage", "music_level", "music_level2", "music_mission",
                             "music_mission2", "music_comic"}) {
        SCOPED_TRACE(name);
        auto s = AllClips().at(name)->samples();
        size_t window = synth::kSampleRate;  // one second
        for (size_t at = 0; at + window <= s.size(); at += window)
            EXPECT_GT(Rms(s.subspan(at, window)), 0.05f) << "second " << at / window;
        // Whole windows miss a remainder shorter than a second. For 30.5 s they stop at 30 s, and
        // this one covers 29.5 to 30.5 s.
        EXPECT_GT(Rms(s.last(window)), 0.05f) << "the end";
    }
}

TEST(Synth, GenerationIsDeterministic) {
    for (const auto& info : synth::GameClips()) {
        SCOPED_TRACE(std::string(info.name));
        ClipPtr again = synth::MakeGameClip(info.name);
        ASSERT_TRUE(again);
        const ClipPtr& first = AllClips().at(std::string(info.name));
        // Must stop the test on a mismatch, since the three-iterator `std::equal` below reads as
        // many samples from `first` as `again` has.
        ASSERT_EQ(again->sampleCount(), first->sampleCount());
        EXPECT_TRUE(std::equal(again->samples().begin(), again->samples().end(), first->samples().begin()));
    }
    synth::Rng a(42), b(42), c(43);
    for (int i = 0; i < 100; ++i) {
        // Drawn once per round and reused, so the three generators stay in step.
        uint64_t x = a.NextU64();
        EXPECT_EQ(x, b.NextU64());
        EXPECT_NE(x, c.NextU64());
    }
}

TEST(Synth, VariantsDiffer) {
    auto differ = [](const ClipPtr& x, const ClipPtr& y) {
        // Compares only the shared length, so a variant that is merely a cut-off copy doesn't
        // count as different.
        size_t n = std::min(x->samples().size(), y->samples().size());
        return !std::equal(x->samples().begin(), x->samples().begin() + std::ptrdiff_t(n), y->samples().begin());
    };
    for (int i = 0; i < synth::kMetalHitVariants; ++i)
        for (int j = i + 1; j < synth::kMetalHitVariants; ++j)
            EXPECT_TRUE(differ(synth::MetalHit(i), synth::MetalHit(j))) << i << " vs " << j;
    EXPECT_TRUE(differ(synth::Explosion(0), synth::Explosion(1)));
    EXPECT_TRUE(differ(synth::Music(synth::Theme::Menu), synth::Music(synth::Theme::Level)));
    // Out-of-range variants wrap round: one past the count plus one is variant 1, and -1 is the
    // last.
    EXPECT_EQ(synth::MetalHit(synth::kMetalHitVariants + 1)->name(), synth::MetalHit(1)->name());
    EXPECT_EQ(synth::MetalHit(-1)->name(), synth::MetalHit(synth::kMetalHitVariants - 1)->name());
}

// Share of a clip's energy above about 1 kHz (a one-pole split).
double HighShare(std::span<const float> s) {
    // The filter's decay per sample. `low` follows the slow part of the signal and `high` is what
    // remains. A silent clip gives 0/0, a NaN that fails either comparison in the test below.
    const double a = std::exp(-6.283185307179586 * 1000.0 / synth::kSampleRate);
    double low = 0, eLow = 0, eHigh = 0;
    for (float x : s) {
        low = (1 - a) * x + a * low;
        double high = x - low;
        eLow += low * low;
        eHigh += high * high;
    }
    return eHigh / (eLow + eHigh);
}

TEST(Synth, EngineRumblesAndTurboWhines) {
    EXPECT_LT(HighShare(AllClips().at("engine")->samples()), 0.2);
    EXPECT_GT(HighShare(AllClips().at("turbo")->samples()), 0.6);
    EXPECT_GT(HighShare(AllClips().at("SkidClip")->samples()), 0.5);
}

TEST(Synth, RegistersEveryClipLazily) {
    ClipCache cache;
    synth::RegisterGameClips(cache);
    for (const char* name : {"engine", "turbo", "SkidClip", "hit1", "hit4", "machinegun", "shotgun", "carabin",
                             "rocket_launch", "flame", "explosion", "beep", "click", "swipe", "pickup",
                             "money", "music_menu", "music_level"}) {
        EXPECT_TRUE(cache.Has(name)) << name;
        EXPECT_FALSE(cache.IsGenerated(name)) << name;
    }
    // The list above names only some clips; the count covers the others.
    EXPECT_EQ(cache.Names().size(), synth::GameClips().size());
    // The first `Get` builds this clip alone, so "engine" must still be ungenerated afterwards.
    ClipPtr skid = cache.Get("SkidClip");
    ASSERT_TRUE(skid);
    EXPECT_EQ(skid->name(), "SkidClip");
    EXPECT_TRUE(cache.IsGenerated("SkidClip"));
    EXPECT_FALSE(cache.IsGenerated("engine"));
    EXPECT_FALSE(synth::MakeGameClip("no_such_clip"));
}

}  // namespace
}  // namespace wt
