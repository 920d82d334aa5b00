// Scene changes that fail, as a player meets them in the shipped play scenes: the load is asked
// for from a paused game (the pause panel, the wasted panel) and the scene cannot come in. The
// player must be left where they were: cover gone, panel still up, the game still paused (a
// wrecked car does not drive), the reason in the log, and the panel's buttons still working.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/settings.h"
#include "engine/platform/system.h"
#include "engine/ui/automation.h"
#include "game/core/game_data.h"
#include "game/core/services.h"
#include "game/frontend/scene_loader.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/driver_input.h"
#include "game/vehicle/player_health.h"

using game::GameMenu;
using game::SceneLoader;

namespace {

struct SceneFlowTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
        // No ads on screen: a full-screen ad would hold the game on its own.
        wt::platform::OverrideSetting("adsNoFill", "all");
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    void Start(const char* scene) {
        engine->LoadScene(scene);
        engine->StepFrames(30);
        ASSERT_TRUE(SceneLoader::levelLoader.get()) << log;
        ASSERT_NE(GameMenu::Hud(), nullptr);
    }
    std::string Scene() const { return engine->activeScene() ? engine->activeScene()->name : ""; }
    float TimeScale() const { return engine->time().timeScale; }
    bool PanelUp(const char* name) {
        wt::GameObject* p = GameMenu::Hud()->FindPanel(name);
        return p && p->activeSelf();
    }
    bool CoverUp() { return SceneLoader::levelLoader->loadingPanel->activeSelf(); }
};

// A scene that is not there and a scene file that is refused (an unknown field).
const std::string kBrokenScene = std::string(WT_TEST_DATA_DIR) + "/bad_field_scene.json";
const char* const kUnloadable[] = {"NoSuchScene", kBrokenScene.c_str()};

TEST_F(SceneFlowTest, AFailedLoadFromThePausePanelLeavesTheGamePausedUnderIt) {
    for (const char* target : kUnloadable) {
        SCOPED_TRACE(target);
        Start("TestPlay");
        ASSERT_EQ(wt::ui::Click("BtnPause"), wt::ui::ClickResult::Clicked);
        engine->StepFrames(20);
        ASSERT_TRUE(PanelUp("PanelPause"));
        log.clear();
        // What the pause panel's Garage button asks for, with a scene that cannot come in.
        game::Call(&game::ISceneFlow::LoadLevel, std::string(target));
        EXPECT_TRUE(CoverUp());
        engine->StepFrames(60);
        EXPECT_EQ(Scene(), "TestPlay");
        EXPECT_FALSE(CoverUp()) << "the cover goes";
        EXPECT_NEAR(TimeScale(), GameMenu::kPauseTimeScale, 1e-6) << "still paused, not running behind the panel";
        EXPECT_TRUE(GameMenu::paused());
        EXPECT_TRUE(PanelUp("PanelPause"));
        EXPECT_TRUE(PanelUp("PanelBgPause"));
        EXPECT_NE(log.find("did not load"), std::string::npos) << log;
        EXPECT_NE(log.find("staying in the current scene"), std::string::npos) << log;
        // The panel still works: Resume gives the game back.
        ASSERT_EQ(wt::ui::Click("BtnResume"), wt::ui::ClickResult::Clicked);
        EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
        engine->StepFrames(30);
        EXPECT_FALSE(PanelUp("PanelPause"));
    }
}

TEST_F(SceneFlowTest, AFailedLoadFromTheWastedPanelDoesNotLetTheWreckDrive) {
    Start("S4");
    game::PlayerHealth* health = game::PlayerHealth::instance();
    ASSERT_NE(health, nullptr);
    health->ApplyDamage(100000);
    engine->StepFrames(60);
    ASSERT_TRUE(PanelUp("PanelWasted")) << log;
    ASSERT_TRUE(GameMenu::paused());
    wt::Transform* car = health->transform();
    game::Call(&game::ISceneFlow::LoadLevel, std::string("NoSuchScene"));
    engine->StepFrames(60);
    EXPECT_EQ(Scene(), "S4");
    EXPECT_FALSE(CoverUp());
    EXPECT_TRUE(PanelUp("PanelWasted"));
    EXPECT_NEAR(TimeScale(), GameMenu::kPauseTimeScale, 1e-6);
    // Full throttle for two seconds: the wreck stays where it is.
    const wt::Vec3 at = car->position();
    game::DriverInput::y = 1.0f;
    for (int i = 0; i < 120; ++i) {
        game::DriverInput::y = 1.0f;
        engine->Step();
    }
    EXPECT_LT((car->position() - at).Length(), 0.05f);
    // Start over still works from the same panel.
    ASSERT_EQ(wt::ui::Click("BtnWStart"), wt::ui::ClickResult::Clicked);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
}

// Behind the cover the panels take no keys: Escape there would resume a game the failed load then
// freezes again without its panel (or pause one it then sets running).
TEST_F(SceneFlowTest, EscapeBehindTheLoadingCoverDoesNothing) {
    Start("TestPlay");
    auto* in = engine->GetService<wt::InputState>();
    auto press = [&](const char* key) {
        in->SetKey(key, true);
        engine->Step();
        in->SetKey(key, false);
        engine->Step();
    };
    ASSERT_EQ(wt::ui::Click("BtnPause"), wt::ui::ClickResult::Clicked);
    engine->StepFrames(20);
    game::Call(&game::ISceneFlow::LoadLevel, std::string("NoSuchScene"));
    EXPECT_TRUE(game::Services::Get<game::ISceneFlow>()->Loading());
    press("Escape");
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_TRUE(PanelUp("PanelPause"));
    engine->StepFrames(60);
    EXPECT_FALSE(game::Services::Get<game::ISceneFlow>()->Loading());
    EXPECT_NEAR(TimeScale(), GameMenu::kPauseTimeScale, 1e-6);
    // Once the cover is gone the keys work again.
    press("Escape");
    EXPECT_FALSE(GameMenu::paused());
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
}

TEST_F(SceneFlowTest, AFailedLoadFromARunningGameLetsItRunOn) {
    Start("TestPlay");
    SceneLoader::LoadLevel("NoSuchScene");
    EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
    // A second request in the same quarter second keeps the state of the first one.
    SceneLoader::LoadLevel("AlsoMissing");
    engine->StepFrames(60);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(CoverUp());
    EXPECT_FALSE(GameMenu::paused());
    EXPECT_NE(log.find("AlsoMissing"), std::string::npos) << log;
}

TEST_F(SceneFlowTest, TheMissionCompleteContinueToTheLevelSelectKeepsThePauseUntilTheSceneChanges) {
    Start("TestPlay");
    game::GameData::SetCMission(11);
    GameMenu::ShowPanel("PanelMissionC");
    GameMenu::PauseGame(true);
    engine->StepFrames(20);
    ASSERT_EQ(wt::ui::Click("BtnMCContinue"), wt::ui::ClickResult::Clicked);
    EXPECT_EQ(SceneLoader::levelLoader->s, "S3");
    EXPECT_TRUE(GameMenu::paused()) << "a load that fails comes back to the paused panel";
    EXPECT_TRUE(PanelUp("PanelMissionC"));
}

}  // namespace
