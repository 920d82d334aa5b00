/*
 * A SkidAudio on the wheels' parent object makes a looping audio source for itself and puts a
 * WheelSkid sensor on the direct children, and these tests check that slip reported to a sensor
 * starts, sustains and ends the sound. Slip figures are passed to one sensor by hand, so no
 * driving is involved. The fixture steps the engine once before a test runs, because sensors and
 * source are set up at start. Results are read from both the source and the playingAudio flag.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/vehicle/skid_audio.h"
#include "health_fixture.h"

using game::SkidAudio;
using game::WheelSkid;

namespace {

struct SkidTest : health_test::PlayFixture {
    wt::GameObject* wheels = nullptr;
    SkidAudio* skid = nullptr;
    WheelSkid* sensor = nullptr;

    void SetUp() override {
        PlayFixture::SetUp();
        wheels = engine->CreateObject("Wheels");
        for (const char* n : {"FL", "FR", "RL", "RR"}) engine->CreateObject(n, wheels->transform());
        engine->CreateObject("Hub", wheels->transform()->GetChild(0));  // not a direct child
        skid = wheels->AddComponent<SkidAudio>();
        engine->Step();
        sensor = wheels->transform()->GetChild(2)->gameObject()->GetComponent<WheelSkid>();
    }
    bool Playing() { return skid->m_AudioSource->isPlaying(); }
};

TEST_F(SkidTest, StartGivesEveryWheelASensorAndItselfAQuietSource) {
    for (int i = 0; i < 4; ++i) {
        auto* s = wheels->transform()->GetChild(i)->gameObject()->GetComponent<WheelSkid>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->skidAudio.get(), skid);
        EXPECT_FLOAT_EQ(s->m_SlipLimit, 0.7f);
    }
    EXPECT_EQ(wheels->transform()->Find("FL/Hub")->gameObject()->GetComponent<WheelSkid>(), nullptr);
    ASSERT_TRUE(skid->m_AudioSource);
    EXPECT_EQ(skid->m_AudioSource->gameObject(), wheels);
    EXPECT_FLOAT_EQ(skid->m_AudioSource->volume, 0.5f);
    EXPECT_FALSE(skid->m_AudioSource->playOnAwake);
    EXPECT_TRUE(skid->m_AudioSource->loop);
    EXPECT_EQ(skid->m_AudioSource->clip, (wt::AssetRef{"clip", "SkidClip"}));
    ASSERT_NE(skid->m_AudioSource->clipData(), nullptr) << "the skid clip exists";
    EXPECT_FALSE(Playing());
}

TEST_F(SkidTest, EitherSlipAtTheLimitReportsASkid) {
    struct Case {
        float forward, sideways;
        bool skids;
    };
    // The first row has both slips just under 0.7, though together they come to about 0.98, so
    // each slip is judged by itself. Its size counts, not its sign, and 0.7 itself is already a
    // skid.
    const Case cases[] = {{0.69f, 0.69f, false}, {0.7f, 0, true},   {0, -0.7f, true},
                          {-2, 0, true},        {0, 0, false},       {-0.5f, 0.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << "," << c.sideways);
        // Silences what the previous row started; otherwise a row that expects no skid would still
        // hear it.
        skid->StopAudio();
        sensor->CheckSlip(c.forward, c.sideways);
        EXPECT_EQ(Playing(), c.skids);
        EXPECT_EQ(skid->playingAudio, c.skids);
    }
}

TEST_F(SkidTest, SoundLastsWhileReportsKeepComingAndStopsSoonAfter) {
    sensor->CheckSlip(1, 0);
    ASSERT_TRUE(Playing());
    // A report every 0.05 s for a second: the sound never drops.
    for (int i = 0; i < 20; ++i) {
        engine->StepSeconds(0.05f);
        EXPECT_TRUE(Playing()) << i;
        sensor->CheckSlip(0, 1);
    }
    // After the last report it stops within 0.1 to 0.2 s.
    engine->StepSeconds(0.08f);
    EXPECT_TRUE(Playing());
    // With the 0.08 s above, 0.22 s have now passed since the last report, just beyond the 0.2 s
    // bound.
    engine->StepSeconds(0.14f);
    EXPECT_FALSE(Playing());
    EXPECT_FALSE(skid->playingAudio);
}

TEST_F(SkidTest, RepeatedReportsStartTheClipOnce) {
    sensor->CheckSlip(1, 0);
    // Playback has to move off zero first, or a restart could not be told from a sound that kept
    // running.
    engine->StepFrames(2);
    const float t = skid->m_AudioSource->time();
    ASSERT_GT(t, 0);
    sensor->CheckSlip(1, 0);
    EXPECT_GE(skid->m_AudioSource->time(), t) << "not restarted from the beginning";
}

TEST_F(SkidTest, DeactivatedWhileSkiddingTheSoundCanStartAgain) {
    sensor->CheckSlip(1, 0);
    wheels->SetActive(false);
    wheels->SetActive(true);
    EXPECT_FALSE(skid->playingAudio);
    sensor->CheckSlip(1, 0);
    EXPECT_TRUE(Playing());
}

}  // namespace
