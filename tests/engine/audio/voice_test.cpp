#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/audio/voice.h"

namespace wt {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A clip of exactly `seconds` at 1 kHz (the end tolerance is half a sample: 0.5 ms).
ClipPtr ClipOf(double seconds, const char* name = "test") {
    std::vector<float> s(static_cast<size_t>(std::lround(seconds * 1000)), 0.25f);
    return AudioClip::FromFloat(name, std::move(s), 1000);
}

// Frames of kFrame until the voice stops playing, or -1 within `limit`.
int FramesUntilStopped(Voice& v, int limit = 10000) {
    for (int f = 1; f <= limit; ++f) {
        v.Advance(kFrame);
        if (!v.isPlaying()) return f;
    }
    return -1;
}

TEST(Voice, NonLoopingClipEndsAfterLengthOverPitch) {
    struct Case { double length; float pitch; int frames; };
    const Case cases[] = {
        {0.5, 2.0f, 15},    // 0.25 s
        {0.5, 1.0f, 30},
        {1.0, 0.5f, 120},
        {0.5, -1.0f, 30},   // backwards from the end
        {0.5, -2.0f, 15},
        {2.0, 3.0f, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " pitch " << c.pitch);
        Voice v;
        v.SetClip(ClipOf(c.length));
        v.SetPitch(c.pitch);
        v.Play();
        ASSERT_TRUE(v.isPlaying());
        EXPECT_EQ(FramesUntilStopped(v), c.frames);
        EXPECT_FLOAT_EQ(v.time(), 0.0f);  // a finished clip rewinds
    }
}

TEST(Voice, LoopWrapsTimeInBothDirections) {
    Voice v;
    v.SetClip(ClipOf(0.5));
    v.SetLoop(true);
    v.Play();
    v.Advance(0.7);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.2, 1e-6);

    v.SetPitch(-1);
    v.Advance(0.3);  // 0.2 back past 0 to 0.4
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.4, 1e-6);

    // Hours of frames keep it going and inside the clip.
    for (int i = 0; i < 60 * 60 * 10; ++i) v.Advance(kFrame);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_GE(v.time(), 0.0f);
    EXPECT_LE(v.time(), 0.5f);
}

TEST(Voice, NegativePitchStartsAtTheEndAndRunsBack) {
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.SetPitch(-1);
    v.Play();
    EXPECT_FLOAT_EQ(v.time(), 1.0f);
    v.Advance(0.25);
    EXPECT_NEAR(v.time(), 0.75, 1e-6);
    // Turning the pitch round mid-clip reverses from where it is.
    v.SetPitch(2);
    v.Advance(0.05);
    EXPECT_NEAR(v.time(), 0.85, 1e-6);
}

TEST(Voice, PausedSourceHoldsAndPlayResumesIt) {
    // Reversing a playing sound by pause, pitch flip and play must continue from the same place.
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.Play();
    v.Advance(0.3);
    v.Pause();
    EXPECT_FALSE(v.isPlaying());
    EXPECT_TRUE(v.isPaused());
    v.Advance(5.0);
    EXPECT_NEAR(v.time(), 0.3, 1e-6);

    v.SetPitch(-1);
    v.Play();
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.3, 1e-6);
    v.Advance(0.1);
    EXPECT_NEAR(v.time(), 0.2, 1e-6);

    v.Pause();
    v.UnPause();
    EXPECT_TRUE(v.isPlaying());

    // Play on a playing source restarts it (at the end, for a negative pitch).
    v.Play();
    EXPECT_FLOAT_EQ(v.time(), 1.0f);
}

TEST(Voice, PauseOfAStoppedSourceDoesNothing) {
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.Pause();
    EXPECT_FALSE(v.isPaused());
    v.Play();
    EXPECT_TRUE(v.isPlaying());
    EXPECT_FLOAT_EQ(v.time(), 0.0f);
}

TEST(Voice, MutedSourceKeepsPlayingSilently) {
    AudioListenerState listener;
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.SetVolume(0.8f);
    v.Play();
    v.SetMute(true);
    v.Advance(0.4);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.4, 1e-6);
    EXPECT_EQ(v.Gain(listener), 0.0f);
    v.SetMute(false);
    EXPECT_FLOAT_EQ(v.Gain(listener), 0.8f);
    EXPECT_EQ(FramesUntilStopped(v), 36);  // the remaining 0.6 s
}

TEST(Voice, StopRewindsAndEndsOneShots) {
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.Play();
    v.PlayOneShot(ClipOf(2.0), 0.5f);
    v.Advance(0.5);
    v.Stop();
    EXPECT_FALSE(v.isPlaying());
    EXPECT_FLOAT_EQ(v.time(), 0.0f);
    EXPECT_TRUE(v.oneShots().empty());
}

TEST(Voice, ChangingTheClipStopsButTheSameClipDoesNot) {
    ClipPtr a = ClipOf(1.0, "a"), b = ClipOf(1.0, "b");
    Voice v;
    v.SetClip(a);
    v.Play();
    v.Advance(0.2);
    v.SetClip(a);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_NEAR(v.time(), 0.2, 1e-6);
    v.SetClip(b);
    EXPECT_FALSE(v.isPlaying());
    EXPECT_FLOAT_EQ(v.time(), 0.0f);
    v.SetClip(nullptr);
    v.Play();
    EXPECT_FALSE(v.isPlaying());
}

TEST(Voice, OneShotsPlayOnTopAndEndByThemselves) {
    AudioListenerState listener;
    Voice v;
    v.SetVolume(0.5f);
    v.SetPitch(2);
    v.PlayOneShot(ClipOf(0.5), 0.5f);
    EXPECT_TRUE(v.isPlaying());  // a one-shot alone counts as playing
    EXPECT_FALSE(v.mainActive());
    ASSERT_EQ(v.oneShots().size(), 1u);
    EXPECT_FLOAT_EQ(v.Gain(listener, v.oneShots()[0].volumeScale), 0.25f);
    v.PlayOneShot(ClipOf(1.0), 1.0f);
    // The source's pitch applies: 0.5 s and 1 s clips at pitch 2 end after 15 and 30 frames.
    for (int f = 0; f < 15; ++f) v.Advance(kFrame);
    EXPECT_EQ(v.oneShots().size(), 1u);
    EXPECT_EQ(FramesUntilStopped(v), 15);

    // Pausing holds one-shots too.
    v.PlayOneShot(ClipOf(0.1));
    v.Pause();
    v.Advance(1.0);
    EXPECT_EQ(v.oneShots().size(), 1u);
    v.UnPause();
    v.Advance(1.0);
    EXPECT_FALSE(v.isPlaying());
}

TEST(Voice, OneShotFloodKeepsOnlyTheNewest) {
    Voice v;
    ClipPtr c = ClipOf(5.0);
    for (int i = 0; i < Voice::kMaxOneShots * 3; ++i) v.PlayOneShot(c);
    ASSERT_EQ(static_cast<int>(v.oneShots().size()), Voice::kMaxOneShots);
    uint64_t newestId = v.oneShots().back().id;
    v.PlayOneShot(c);
    EXPECT_EQ(static_cast<int>(v.oneShots().size()), Voice::kMaxOneShots);
    EXPECT_GT(v.oneShots().back().id, newestId);
    v.PlayOneShot(nullptr);  // ignored
    EXPECT_EQ(static_cast<int>(v.oneShots().size()), Voice::kMaxOneShots);
}

TEST(Voice, PitchZeroHoldsAndOutOfRangeValuesAreTamed) {
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.SetPitch(0);
    v.Play();
    v.Advance(10.0);
    EXPECT_TRUE(v.isPlaying());
    EXPECT_FLOAT_EQ(v.time(), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    v.SetPitch(10);
    EXPECT_FLOAT_EQ(v.pitch(), Voice::kMaxPitch);
    v.SetPitch(-inf);
    EXPECT_FLOAT_EQ(v.pitch(), Voice::kMinPitch);
    v.SetPitch(nan);
    EXPECT_FLOAT_EQ(v.pitch(), Voice::kMinPitch);  // keeps the last good value
    v.SetVolume(2);
    EXPECT_FLOAT_EQ(v.volume(), 1.0f);
    v.SetVolume(nan);
    EXPECT_FLOAT_EQ(v.volume(), 1.0f);
    v.SetSpatialBlend(-1);
    EXPECT_FLOAT_EQ(v.spatialBlend(), 0.0f);
    v.SetMinDistance(-5);
    EXPECT_FLOAT_EQ(v.minDistance(), 0.0f);
    v.SetTime(nan);
    EXPECT_FLOAT_EQ(v.time(), 0.0f);
    v.SetTime(7);
    EXPECT_FLOAT_EQ(v.time(), 1.0f);
    v.Advance(nan);  // ignored
    v.Advance(-1);
    EXPECT_FLOAT_EQ(v.time(), 1.0f);
}

TEST(Voice, EmptyClipNeverPlays) {
    Voice v;
    v.SetClip(AudioClip::FromFloat("empty", {}, 22050));
    v.Play();
    EXPECT_FALSE(v.isPlaying());
    v.PlayOneShot(v.clip());
    EXPECT_FALSE(v.isPlaying());
    v.Advance(kFrame);  // no division by a zero length
    EXPECT_FALSE(v.isPlaying());
}

TEST(Voice, SetTimeSeeksAndMarksTheJump) {
    Voice v;
    v.SetClip(ClipOf(1.0));
    v.Play();
    uint32_t seek = v.main().seek;
    uint64_t id = v.main().id;
    v.SetTime(0.6f);
    EXPECT_NE(v.main().seek, seek);
    EXPECT_EQ(v.main().id, id);  // the same playback
    EXPECT_EQ(FramesUntilStopped(v), 24);
    v.Play();
    EXPECT_NE(v.main().id, id);  // a new playback
}

TEST(Rolloff, LinearAndLogarithmicCurves) {
    struct Case { RolloffMode mode; float d, min, max, gain; };
    const Case cases[] = {
        {RolloffMode::Linear, 0, 1, 11, 1},
        {RolloffMode::Linear, 1, 1, 11, 1},
        {RolloffMode::Linear, 6, 1, 11, 0.5f},
        {RolloffMode::Linear, 8.5f, 1, 11, 0.25f},
        {RolloffMode::Linear, 11, 1, 11, 0},
        {RolloffMode::Linear, 500, 1, 11, 0},
        {RolloffMode::Linear, 25, 0, 50, 0.5f},
        {RolloffMode::Linear, 3, 5, 5, 1},      // min == max: a step at min
        {RolloffMode::Linear, 6, 5, 5, 0},
        {RolloffMode::Linear, 6, 5, 2, 0},      // max below min silences beyond min
        {RolloffMode::Logarithmic, 0.5f, 1, 500, 1},
        {RolloffMode::Logarithmic, 4, 1, 500, 0.25f},
        {RolloffMode::Logarithmic, 10, 2, 500, 0.2f},
        {RolloffMode::Logarithmic, 1000, 1, 100, 0.01f},  // held at its max-distance value
        {RolloffMode::Logarithmic, 4, 0, 500, 0.25f},     // a zero min hears as 1 m
        {RolloffMode::Linear, -3, 1, 10, 1},              // a negative distance is 0
        {RolloffMode::Linear, std::numeric_limits<float>::quiet_NaN(), 1, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode == RolloffMode::Linear ? "linear" : "log") << " d=" << c.d
                                        << " min=" << c.min << " max=" << c.max);
        EXPECT_NEAR(RolloffGain(c.mode, c.d, c.min, c.max), c.gain, 1e-6);
    }
}

TEST(Voice, GainBlendsTwoDAndThreeD) {
    AudioListenerState listener;
    listener.position = {10, 0, 0};
    Voice v;
    v.SetVolume(0.8f);
    v.SetRolloffMode(RolloffMode::Linear);
    v.SetMinDistance(0);
    v.SetMaxDistance(50);
    v.SetPosition({10, 0, 25});  // 25 m away: linear attenuation 0.5
    struct Case { float blend, gain; };
    for (Case c : {Case{0, 0.8f}, Case{0.25f, 0.7f}, Case{0.5f, 0.6f}, Case{1, 0.4f}}) {
        v.SetSpatialBlend(c.blend);
        EXPECT_NEAR(v.Gain(listener), c.gain, 1e-6) << "blend " << c.blend;
    }
    listener.volume = 0.5f;
    EXPECT_NEAR(v.Gain(listener), 0.2f, 1e-6);
    v.SetPosition({10, 0, 80});  // beyond the maximum distance
    EXPECT_EQ(v.Gain(listener), 0.0f);
    v.SetSpatialBlend(0);        // a 2D sound does not care
    EXPECT_NEAR(v.Gain(listener), 0.4f, 1e-6);
}

}  // namespace
}  // namespace wt
