// A bare play session for the mission tests: the shipped HUD, a session, a "Missions" root and
// a stand-in car (a "Player" object with health and a box collider) whose collider the tests
// push into triggers by hand. Time runs frame by frame (1/60 s, scaled by the time scale).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/missions/game_menu.h"
#include "game/missions/mission_point.h"
#include "game/vehicle/player_health.h"
#include "tests/game/service_fakes.h"

namespace mission_test {

struct MissionFixture : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    game::GameHud* hud = nullptr;
    wt::GameObject* missions = nullptr;
    wt::GameObject* car = nullptr;
    wt::BoxCollider* carCollider = nullptr;
    game::PlayerHealth* health = nullptr;
    int interstitials = 0;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        o.prefsPath = ":memory:";
        engine = std::make_unique<wt::Engine>(o);
        auto& ads = fakes::Install<fakes::FakeAds>();
        ads.interstitial = [this] { ++interstitials; };
        wt::GameObject* h = engine->Instantiate(wt::TemplateRef{"GameHud"});
        ASSERT_NE(h, nullptr) << log;
        hud = h->GetComponent<game::GameHud>();
        missions = engine->CreateObject("Missions");
        car = engine->CreateObject("Car");
        car->SetTag("Player");
        carCollider = car->AddComponent<wt::BoxCollider>();
        health = car->AddComponent<game::PlayerHealth>();
        health->health = 100;
        health->currentHealth = 100;
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // A mission object under "Missions" with a box trigger and the component T.
    template <class T>
    T* AddMission(const std::string& name) {
        wt::GameObject* g = engine->CreateObject(name, missions->transform());
        g->AddComponent<wt::BoxCollider>()->isTrigger = true;
        return g->AddComponent<T>();
    }
    // The session; it hides every mission and shows the open ones as it wakes.
    game::MissionManager* StartSession() {
        wt::GameObject* s = engine->CreateObject("Session");
        auto* mm = s->AddComponent<game::MissionManager>();
        mm->screanM = wt::TemplateRef{"ScreenMarker"};
        mm->screanMDP = wt::TemplateRef{"ScreenMarkerDP"};
        mm->screanMPoint = wt::TemplateRef{"ScreenMarkerPoint"};
        mm->RefreshMissionList();
        mm->ShowAllMissions();
        return mm;
    }
    void Seconds(float s) { engine->StepSeconds(s); }
    void Frames(int n) { engine->StepFrames(n); }
    bool PanelActive(const char* name) { return hud->FindPanel(name)->activeSelf(); }
    std::string Text(const wt::Ref<wt::UILabel>& l) { return l ? l->text : "<no label>"; }
    int Savings() { return static_cast<int>(engine->FindObjectsOfType<game::SavingPanel>(true).size()); }
    int Count(std::string_view name) {
        int n = 0;
        for (wt::GameObject* g : engine->FindAllByName(name, true))
            if (!g->destroyed()) ++n;
        return n;
    }
};

}  // namespace mission_test
