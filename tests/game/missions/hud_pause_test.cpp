// Pausing: the time scale, the muting of what was playing, and the joystick.
#include "engine/audio/audio_service.h"
#include "engine/audio/audio_source.h"
#include "engine/input/input.h"
#include "hud_fixture.h"

namespace hud_test {
namespace {

using game::GameMenu;

// Adds a sound that keeps playing for as long as a test runs: 2000 samples at 1000 per second make
// a clip of 2 s, and the sources loop it.
struct PauseTest : HudFixture {
    void SetUp() override {
        HudFixture::SetUp();
        wt::Audio::AddClip("loop", wt::AudioClip::FromFloat("loop", std::vector<float>(2000, 0.2f), 1000));
    }
    // The source is configured before it joins its object, because playOnAwake has to be set by
    // the time the component wakes. The engine then owns it; the returned pointer is only for
    // looking at it.
    wt::AudioSource* Source(const char* name, bool playing) {
        auto detached = std::make_unique<wt::AudioSource>();
        detached->clip = {"clip", "loop"};
        detached->loop = true;
        detached->playOnAwake = playing;
        return static_cast<wt::AudioSource*>(
            engine->CreateObject(name)->AddComponentPtr(std::move(detached)));
    }
};

// What gets muted is decided at the moment of the pause: the playing source is muted and keeps
// running, the idle one is left alone even if it starts later. Resuming unmutes the remembered
// sources and empties the list.
TEST_F(PauseTest, PauseSlowsTimeAndMutesWhatPlaysResumeBringsItBack) {
    wt::AudioSource* music = Source("Music", true);
    wt::AudioSource* idle = Source("Idle", false);
    // The step lets sources with playOnAwake start; a pause before it would find nothing playing.
    engine->Step();
    ASSERT_TRUE(music->isPlaying());
    GameMenu::PauseGame(true);
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 0.001f);
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_TRUE(music->mute);
    EXPECT_TRUE(music->isPlaying());  // silent, not stopped
    EXPECT_FALSE(idle->mute);

    // A sound that starts during the pause is heard.
    idle->Play();
    Real(0.5f);
    EXPECT_FALSE(idle->mute);

    GameMenu::PauseGame(false);
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 1);
    EXPECT_FALSE(music->mute);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(GameMenu::aus.get().empty());
}

// The destroyed source was remembered by the pause, so resuming meets a dead reference. It has to
// pass over it and still reach the other source.
TEST_F(PauseTest, SourceDestroyedDuringThePauseIsSkipped) {
    wt::AudioSource* a = Source("A", true);
    wt::AudioSource* b = Source("B", true);
    engine->Step();
    GameMenu::PauseGame(true);
    ASSERT_EQ(GameMenu::aus.get().size(), 2u);
    wt::Destroy(a->gameObject());
    engine->Step();
    GameMenu::PauseGame(false);
    EXPECT_FALSE(b->mute);
}

// Resuming may unmute only what the pause itself muted. A source that was already silent must not
// enter the list, or it would come back audible.
TEST_F(PauseTest, SourcesMutedBeforeThePauseStayMuted) {
    wt::AudioSource* parked = Source("ParkedCar", true);
    parked->mute = true;
    engine->Step();
    GameMenu::PauseGame(true);
    GameMenu::PauseGame(false);
    EXPECT_TRUE(parked->mute);
}

// At the second pause the music is already muted. If that call built the list afresh, the music
// would drop out of it and stay silent after the single resume.
TEST_F(PauseTest, SecondPauseKeepsWhatTheFirstMuted) {
    wt::AudioSource* music = Source("Music", true);
    engine->Step();
    GameMenu::PauseGame(true);
    GameMenu::PauseGame(true);  // e.g. a panel that pauses over the pause
    GameMenu::PauseGame(false);
    EXPECT_FALSE(music->mute);
}

// The buttons do more than PauseGame: the banner comes up with the pause and goes with the resume,
// and both panels are hidden.
TEST_F(PauseTest, PauseButtonPausesAndResumeButtonResumes) {
    wt::AudioSource* music = Source("Music", true);
    engine->Step();
    EXPECT_EQ(wt::ui::Click("BtnPause"), wt::ui::ClickResult::Clicked);
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 0.001f);
    EXPECT_TRUE(music->mute);
    EXPECT_EQ(calls.banners, 1);
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("BtnResume"), wt::ui::ClickResult::Clicked);
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 1);
    EXPECT_FALSE(music->mute);
    EXPECT_EQ(calls.banners, 0);
    Real(0.3f);
    EXPECT_FALSE(Active("PanelPause"));
    EXPECT_FALSE(Active("PanelBgPause"));
}

struct SchemeCase {
    int scheme;
    // Whether the stick is expected to be inactive during the pause.
    bool joystickHiddenByPause;
};

class JoystickPause : public PauseTest, public ::testing::WithParamInterface<SchemeCase> {};

// JoyControllerGUI brings the stick up in every case, whatever scheme is stored. The stored number
// is thus the only difference: with 1 the pause hides the stick and the resume returns it, with 0
// or 2 it stays up throughout.
TEST_P(JoystickPause, PauseHidesTheJoystickOnlyInItsScheme) {
    game::GameData::SetCControls(GetParam().scheme);
    hud->JoyControllerGUI();
    wt::GameObject* stick = hud->transform()->Find("EasyTouchControlsCanvas/Joystick")->gameObject();
    ASSERT_NE(stick, nullptr);
    GameMenu::PauseGame(true);
    EXPECT_EQ(stick->activeSelf(), !GetParam().joystickHiddenByPause);
    GameMenu::PauseGame(false);
    EXPECT_TRUE(stick->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Schemes, JoystickPause,
                         ::testing::Values(SchemeCase{0, false}, SchemeCase{1, true},
                                           SchemeCase{2, false}));

TEST_F(PauseTest, EscapeTogglesThePauseWhereThePauseButtonIsReachable) {
    auto* in = engine->GetService<wt::InputState>();
    // The key is down for one step and up for the next, so that each call counts as a new press
    // and not as a key still held.
    auto press = [&](const char* key) {
        in->SetKey(key, true);
        engine->Step();
        in->SetKey(key, false);
        engine->Step();
    };
    press("Escape");
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_TRUE(Active("PanelPause"));
    Real(0.3f);
    press("Escape");
    EXPECT_FALSE(GameMenu::paused());

    // Under a mission offer (paused, no pause panel) Escape does nothing.
    Real(0.3f);
    GameMenu::ShowPanel("PanelMission");
    GameMenu::PauseGame(true);
    press("Escape");
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_FALSE(Active("PanelPause"));
}

}  // namespace
}  // namespace hud_test
