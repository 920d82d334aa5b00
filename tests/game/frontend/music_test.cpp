// Menu and level music: the surviving menu player and its clip per scene, the volume from the
// music setting, the playlists' order and the switch to mission music and back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "game/core/game_data.h"
#include "game/frontend/music.h"
#include "game/missions/music_service.h"

using game::GameData;
using game::LevelMusic;
using game::MenuMusic;

namespace {

// Runs a real engine on small test scenes and checks the music through the state of the audio
// sources: volume, clip, playing or not. The fixture builds a fresh engine for each test and
// captures the log into its own string, so the capture is dropped in teardown before that string
// goes away. Tests set the music setting, load a scene with one step so its components have
// started, then advance engine time and look again. The menu player is reached through its static
// survivor, which outlives scene changes, while the level player is looked up anew in the current
// scene.
struct MusicTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;

    void SetUp() override {
        wt::EngineOptions o;
        o.assetsDir = std::string(WT_TEST_DATA_DIR) + "/music";
        engine = std::make_unique<wt::Engine>(o);
        wt::Log::SetCapture(&log);
    }
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }
    void Load(const char* scene) {
        engine->LoadScene(scene);
        engine->Step();  // Start
    }
    wt::AudioSource* MenuSource() {
        MenuMusic* m = MenuMusic::Survivor();
        return m ? m->GetComponent<wt::AudioSource>() : nullptr;
    }
    LevelMusic* Level() { return engine->FindObjectOfType<LevelMusic>(); }
    wt::AudioSource* LevelSource() { return Level()->GetComponent<wt::AudioSource>(); }
};

TEST_F(MusicTest, VolumeIsTheSettingTimesATenth) {
    // Covers both ends of the setting and a middle step: 7 must give 0.7, 0 silence and 10 full
    // volume.
    struct Case {
        int step;
        float volume;
    } cases[] = {{7, 0.7f}, {0, 0.0f}, {10, 1.0f}};
    // Set before the load, because the player reads the setting when it starts: 5 must already
    // show as 0.5 without a refresh.
    GameData::SetCMusic(5);
    Load("Menu");
    ASSERT_NE(MenuSource(), nullptr);
    EXPECT_FLOAT_EQ(MenuSource()->volume, 0.5f) << "taken at start";
    for (const Case& c : cases) {
        GameData::SetCMusic(c.step);
        MenuMusic::Survivor()->RefreshVolume();
        EXPECT_FLOAT_EQ(MenuSource()->volume, c.volume) << c.step;
    }
    GameData::SetCMusic(3);
    Load("Play");
    EXPECT_FLOAT_EQ(LevelSource()->volume, 0.3f);
    GameData::SetCMusic(9);
    Level()->RefreshVolume();
    EXPECT_FLOAT_EQ(LevelSource()->volume, 0.9f);
}

TEST_F(MusicTest, OneMenuPlayerSurvivesTheMenuScenesAndStopsInPlay) {
    Load("Menu");
    MenuMusic* first = MenuMusic::Survivor();
    ASSERT_NE(first, nullptr);
    // The Ref turns false once its object is destroyed, so it can still be tested after the play
    // scene loads, when the raw pointer must no longer be followed.
    wt::Ref<wt::GameObject> survivor(first->gameObject());
    EXPECT_TRUE(MenuSource()->isPlaying());
    EXPECT_EQ(MenuSource()->clip.name, "SkidClip");

    Load("Garage");  // the garage's own player gives way; the survivor takes the garage clip
    engine->Step();
    EXPECT_EQ(MenuMusic::Survivor(), first);
    EXPECT_EQ(engine->FindObjectsOfType<MenuMusic>().size(), 1u);
    EXPECT_EQ(MenuSource()->clip.name, "turbo");
    EXPECT_TRUE(MenuSource()->isPlaying());
    engine->StepSeconds(0.5f);
    float into = MenuSource()->time();

    Load("Select");  // level select keeps the garage clip going
    EXPECT_EQ(MenuSource()->clip.name, "turbo");
    // A restarted clip would be back near zero, below the position noted before the load. The fmod
    // brings that position within one clip length in case it had run past the end, and the 0.001
    // absorbs rounding.
    EXPECT_GE(MenuSource()->time() + 0.001f, std::fmod(into, MenuSource()->clipData()->length()));

    Load("Play");
    engine->Step();
    EXPECT_FALSE(survivor) << "a play scene ends the menu music";
    EXPECT_EQ(MenuMusic::Survivor(), nullptr);
    EXPECT_TRUE(Level());

    Load("Menu");  // back from play: a fresh player
    ASSERT_NE(MenuMusic::Survivor(), nullptr);
    EXPECT_EQ(MenuSource()->clip.name, "SkidClip");
    EXPECT_TRUE(MenuSource()->isPlaying());
}

TEST_F(MusicTest, PlaylistPlaysTheTrackAfterTheRandomPickThenStepsOn) {
    Load("Play");
    LevelMusic* m = Level();
    wt::AudioSource* a = LevelSource();
    // The pick is random, so it is read before the first check moves on from it, and the
    // expectations are worked out from it. A pick of 2 gives (2 + 1) % 3 = 0, so "beep" comes
    // first.
    int pick = m->current();
    EXPECT_FALSE(a->isPlaying());
    engine->StepSeconds(0.12f);
    const char* names[] = {"beep", "click", "swipe"};
    int expected = (pick + 1) % 3;
    EXPECT_EQ(m->current(), expected);
    EXPECT_EQ(a->clip.name, names[expected]);
    EXPECT_TRUE(a->isPlaying());
    // Each later check, every 2 s, moves on once the short track has ended, wrapping round.
    for (int k = 0; k < 4; ++k) {
        engine->StepSeconds(2.0f);
        // Four moves through three tracks wrap at least once, whichever track came first.
        expected = (expected + 1) % 3;
        EXPECT_EQ(a->clip.name, names[expected]) << k;
    }
}

TEST_F(MusicTest, MissionMusicCutsInAndLevelMusicReturns) {
    Load("Play");
    LevelMusic* m = Level();
    wt::AudioSource* a = LevelSource();
    engine->StepSeconds(0.12f);
    ASSERT_TRUE(a->isPlaying());
    game::Call(&game::IMusic::StartMissionMusic);  // as a mission asks for it
    EXPECT_FALSE(a->isPlaying()) << "the level track stops at once";
    EXPECT_TRUE(m->missionList());
    engine->StepSeconds(0.05f);
    EXPECT_FALSE(a->isPlaying());
    // Together with the 0.05 s above this makes 0.12 s, so the silent gap is pinned between the
    // two waits.
    engine->StepSeconds(0.07f);
    EXPECT_TRUE(a->isPlaying());
    // Either mission clip is right, since the starting pick is random.
    EXPECT_TRUE(a->clip.name == "pickup" || a->clip.name == "money") << a->clip.name;
    // The level check must be cancelled, or it would go on choosing tracks alongside the mission
    // check. The switch back is held to the same rule below.
    EXPECT_FALSE(m->IsInvoking("LevelMusicCheck"));

    game::Call(&game::IMusic::StartLevelMusic);
    engine->StepSeconds(0.12f);
    EXPECT_FALSE(m->missionList());
    EXPECT_TRUE(a->clip.name == "beep" || a->clip.name == "click" || a->clip.name == "swipe") << a->clip.name;
    EXPECT_FALSE(m->IsInvoking("MissionMusicCheck"));
}

TEST_F(MusicTest, APlaylistOfOneRepeatsAndAnEmptyOneRefusesTheScene) {
    Load("PlayOne");
    wt::AudioSource* a = LevelSource();
    for (int k = 0; k < 3; ++k) {
        // The first pass only waits for the opening check; the later ones wait for the 2 s check
        // to find the track ended. With one track the next index is (0 + 1) % 1 = 0, so it starts
        // again.
        engine->StepSeconds(k == 0 ? 0.12f : 2.0f);
        EXPECT_EQ(a->clip.name, "beep");
        EXPECT_TRUE(a->isPlaying()) << "repeat " << k;
        EXPECT_EQ(Level()->current(), 0);
    }
    // Caught by hand so that the message can be examined: it must name the empty field.
    try {
        engine->LoadScene("EmptyList");
        ADD_FAILURE() << "a scene with an empty playlist loaded";
    } catch (const wt::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("missionMusicClips is empty"), std::string::npos) << e.what();
    }
}

}  // namespace
