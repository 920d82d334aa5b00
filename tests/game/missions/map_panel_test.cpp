// The full-screen map in the shipped HUD: M opens it (camera, frame, icons turned to the map
// camera's heading, the game paused), its close button takes it all down and resumes, and icons
// ride on their targets but are drawn only while the map is open.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui.h"
#include "game/missions/game_menu.h"
#include "game/missions/map_panel.h"

namespace {

using game::GameMenu;
using game::MapIcon;
using game::MapPanel;

struct Map : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    game::GameHud* hud = nullptr;
    wt::GameObject* mapCam = nullptr;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::GameObject* chase = engine->CreateObject("Main Camera");
        chase->SetTag("MainCamera");
        chase->AddComponent<wt::Camera>();
        wt::GameObject* g = engine->Instantiate(wt::TemplateRef{"GameHud"});
        ASSERT_NE(g, nullptr) << log;
        hud = g->GetComponent<game::GameHud>();
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // The shipped map holder, its camera turned to `heading`.
    void AddLevelMap(float heading) {
        wt::GameObject* lm = engine->Instantiate(wt::TemplateRef{"LevelMap"});
        ASSERT_NE(lm, nullptr) << log;
        lm->SetName(MapPanel::kLevelMap);
        ASSERT_FALSE(lm->children().empty());
        mapCam = lm->children().front().get();
        mapCam->transform()->SetLocalEulerAngles({90, heading, 0});
    }
    wt::GameObject* PanelMap() { return hud->FindPanel("PanelMap"); }
    wt::GameObject* Under(const char* path) {
        wt::Transform* t = PanelMap()->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    // A target carrying a map icon from the session's template.
    MapIcon* IconOn(wt::GameObject* target) {
        wt::GameObject* g = engine->Instantiate(wt::TemplateRef{"MapIcon"}, std::nullopt,
                                                std::nullopt, target->transform());
        EXPECT_NE(g, nullptr) << log;
        return g ? g->GetComponent<MapIcon>() : nullptr;
    }
    static bool Drawn(const MapIcon* icon) {
        auto rs = icon->GetComponentsInChildren<wt::Renderer>(true);
        EXPECT_FALSE(rs.empty());
        for (auto* r : rs)
            if (!r->enabled()) return false;
        return true;
    }
    static float Yaw(const wt::Transform* t) {
        wt::Vec3 f = t->forward();
        return wt::mathf::Repeat(std::atan2(f.x, f.z) * wt::kRad2Deg, 360.0f);
    }
    void Frames(int n) { engine->StepFrames(n); }
};

TEST_F(Map, OpensWithTheHudAndClosesWithItsButton) {
    AddLevelMap(30);
    wt::GameObject* frame = Under("MapFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(mapCam->activeSelf());
    EXPECT_FALSE(PanelMap()->activeSelf());

    hud->M();
    Frames(1);
    EXPECT_TRUE(PanelMap()->activeSelf());
    EXPECT_TRUE(frame->activeInHierarchy());
    EXPECT_TRUE(mapCam->activeInHierarchy());
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_FLOAT_EQ(engine->time().timeScale, GameMenu::kPauseTimeScale);
    // The chase view stays the main camera; the map camera draws over it.
    EXPECT_NE(wt::Camera::main(), mapCam->GetComponent<wt::Camera>());
    auto* panel = PanelMap()->GetComponent<MapPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_NEAR(panel->r, 30, 1e-3f);
    // The camera draws into the frame's hole, inside the strips that cover the HUD's widgets
    // (at 1280 x 720: 350 units on the left, 360 on the right, 70 on top, 16 below).
    const wt::Vec4 rect = mapCam->GetComponent<wt::Camera>()->rect;
    EXPECT_NEAR(rect.x, 350.0f / 1280, 1e-4f);
    EXPECT_NEAR(rect.x + rect.z, 920.0f / 1280, 1e-4f);
    EXPECT_NEAR(rect.y, 16.0f / 720, 1e-4f);
    EXPECT_NEAR(rect.y + rect.w, 650.0f / 720, 1e-4f);

    wt::GameObject* btnX = Under("MapFrame/BtnX");
    ASSERT_NE(btnX, nullptr);
    ASSERT_TRUE(btnX->GetComponent<wt::UIButton>()->Click());
    EXPECT_FALSE(frame->activeSelf());
    EXPECT_FALSE(mapCam->activeSelf());
    EXPECT_FALSE(panel->isOpen());
    EXPECT_FALSE(GameMenu::paused());
    EXPECT_FLOAT_EQ(engine->time().timeScale, 1);
    Frames(20);  // the panel goes 0.25 s of game time after the hide
    EXPECT_FALSE(PanelMap()->activeSelf());

    // A second round works the same and the close button runs once per click.
    hud->M();
    Frames(1);
    EXPECT_TRUE(frame->activeInHierarchy());
    EXPECT_TRUE(mapCam->activeInHierarchy());
    ASSERT_TRUE(btnX->GetComponent<wt::UIButton>()->Click());
    EXPECT_FALSE(mapCam->activeSelf());
    EXPECT_FALSE(GameMenu::paused());
}

TEST_F(Map, TheHudsMapButtonOpensIt) {
    AddLevelMap(0);
    wt::Transform* t = hud->transform()->Find("M");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->gameObject()->GetComponent<wt::UIButton>()->Click());
    EXPECT_TRUE(PanelMap()->activeSelf());
    EXPECT_TRUE(mapCam->activeInHierarchy());
    EXPECT_TRUE(GameMenu::paused());
}

TEST_F(Map, KeysOpenAndCloseItOnTheDesktop) {
    AddLevelMap(0);
    auto* in = engine->GetService<wt::InputState>();
    auto press = [&](const char* key) {
        in->SetKey(key, true);
        engine->Step();
        in->SetKey(key, false);
        engine->Step();
    };
    press("M");
    EXPECT_TRUE(mapCam->activeInHierarchy());
    EXPECT_TRUE(GameMenu::paused());
    EXPECT_FALSE(hud->FindPanel("PanelPause")->activeSelf());  // Escape closes the map, no pause
    press("Escape");
    EXPECT_FALSE(mapCam->activeSelf());
    EXPECT_FALSE(GameMenu::paused());
    EXPECT_FALSE(hud->FindPanel("PanelPause")->activeSelf());

    // Paused for something else (a mission offer), M does not open the map over it.
    GameMenu::PauseGame(true);
    press("M");
    EXPECT_FALSE(mapCam->activeSelf());
}

TEST_F(Map, IconsRideOnTheirTargetsAndTurnToTheMapWhenItOpens) {
    AddLevelMap(30);
    wt::GameObject* a = engine->CreateObject("EnemyA");
    wt::GameObject* b = engine->CreateObject("EnemyB");
    b->transform()->SetEulerAngles({0, 200, 0});
    MapIcon* ia = IconOn(a);
    MapIcon* ib = IconOn(b);
    ASSERT_TRUE(ia && ib);
    EXPECT_FALSE(Drawn(ia));  // not in the chase camera's picture
    EXPECT_FALSE(Drawn(ib));

    a->transform()->SetPosition({40, 0, -25});
    a->transform()->SetEulerAngles({0, 123, 0});
    Frames(1);
    EXPECT_NEAR(wt::Distance(ia->transform()->position(), {40, 0, -25}), 0, 1e-4f);

    hud->M();
    for (MapIcon* i : {ia, ib}) {
        EXPECT_TRUE(Drawn(i));
        EXPECT_NEAR(Yaw(i->transform()), 30, 1e-2f);
        EXPECT_NEAR(i->transform()->up().y, 1, 1e-4f);  // level whatever the target's tilt
    }
    // An icon that appears while the map is open is turned and drawn at once.
    wt::GameObject* c = engine->CreateObject("EnemyC");
    c->transform()->SetEulerAngles({0, 77, 0});
    MapIcon* ic = IconOn(c);
    ASSERT_TRUE(ic);
    EXPECT_TRUE(Drawn(ic));
    EXPECT_NEAR(Yaw(ic->transform()), 30, 1e-2f);

    ASSERT_TRUE(Under("MapFrame/BtnX")->GetComponent<wt::UIButton>()->Click());
    for (MapIcon* i : {ia, ib, ic}) EXPECT_FALSE(Drawn(i));
}

TEST_F(Map, HeadingIsReadFromAStraightDownCameraForAnyTurn) {
    for (float heading : {0.0f, 90.0f, 180.0f, 271.5f}) {
        engine = nullptr;
        SetUp();
        AddLevelMap(heading);
        hud->M();
        auto* panel = PanelMap()->GetComponent<MapPanel>();
        ASSERT_NE(panel, nullptr);
        float diff = wt::mathf::Repeat(panel->r - heading + 180.0f, 360.0f) - 180.0f;
        EXPECT_NEAR(diff, 0, 1e-2f) << heading;
    }
}

TEST_F(Map, ASceneWithoutALevelMapGetsTheShippedOneAtTheOrigin) {
    hud->M();
    Frames(1);
    auto found = engine->FindAllByName(MapPanel::kLevelMap, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(wt::Distance(found[0]->transform()->position(), {0, 0, 0}), 0, 1e-5f);
    ASSERT_FALSE(found[0]->children().empty());
    EXPECT_TRUE(found[0]->children().front()->activeInHierarchy());
    ASSERT_TRUE(Under("MapFrame/BtnX")->GetComponent<wt::UIButton>()->Click());
    Frames(20);
    hud->M();  // the same one again
    EXPECT_EQ(engine->FindAllByName(MapPanel::kLevelMap, true).size(), 1u);
}

TEST_F(Map, TheScenesOwnLevelMapWins) {
    AddLevelMap(45);
    hud->M();
    EXPECT_EQ(engine->FindAllByName(MapPanel::kLevelMap, true).size(), 1u);
    EXPECT_TRUE(mapCam->activeInHierarchy());
    EXPECT_NEAR(PanelMap()->GetComponent<MapPanel>()->r, 45, 1e-2f);
}

TEST_F(Map, WithoutAnyMapCameraThePanelStillOpensAndCloses) {
    auto* panel = PanelMap()->GetComponent<MapPanel>();
    ASSERT_NE(panel, nullptr);
    panel->fallbackMap = {};
    hud->M();
    Frames(1);
    EXPECT_TRUE(PanelMap()->activeSelf());
    EXPECT_TRUE(Under("MapFrame")->activeInHierarchy());
    EXPECT_TRUE(GameMenu::paused());
    ASSERT_TRUE(Under("MapFrame/BtnX")->GetComponent<wt::UIButton>()->Click());
    EXPECT_FALSE(GameMenu::paused());
    // A map brought in later is found on the next opening.
    Frames(20);
    AddLevelMap(45);
    hud->M();
    EXPECT_TRUE(mapCam->activeInHierarchy());
    EXPECT_NEAR(panel->r, 45, 1e-2f);
}

}  // namespace
