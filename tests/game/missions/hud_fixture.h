// The shipped HUD template in a bare engine: scene changes, ads and the map recorded through
// stand-ins for the services, time advanced frame by frame (1/60 s, scaled by the time scale).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/core/game_data.h"
#include "game/missions/game_menu.h"
#include "tests/game/service_fakes.h"

namespace hud_test {

struct Calls {
    std::vector<std::string> loads;  // scenes loaded, "comic N" for the comic scene
    int interstitials = 0;
    int banners = 0;  // shown minus hidden
    int rewardedShown = 0;
    bool comicToGarage = false;  // where the latest comic leads
};

struct HudFixture : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    game::GameHud* hud = nullptr;
    Calls calls;
    bool rewardedReady = false;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        auto& flow = fakes::Install<fakes::FakeSceneFlow>();
        flow.loadLevel = [this](const std::string& s) { calls.loads.push_back(s); };
        flow.loadComicLevel = [this](int c) { calls.loads.push_back("comic " + std::to_string(c)); };
        flow.comicExit = [this](bool garage) { calls.comicToGarage = garage; };
        auto& ads = fakes::Install<fakes::FakeAds>();
        ads.showBanner = [this] { ++calls.banners; };
        ads.hideBanner = [this] { --calls.banners; };
        ads.rewardedReady = [this] { return rewardedReady; };
        ads.showRewarded = [this] { ++calls.rewardedShown; };
        ads.interstitial = [this] { ++calls.interstitials; };
        wt::GameObject* g = engine->Instantiate(wt::TemplateRef{"GameHud"});
        ASSERT_NE(g, nullptr) << log;
        hud = g->GetComponent<game::GameHud>();
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    wt::GameObject* Panel(const char* name) { return hud->FindPanel(name); }
    float Alpha(const char* name) { return Panel(name)->GetComponent<wt::UIPanel>()->alpha; }
    bool Active(const char* name) { return Panel(name)->activeSelf(); }
    // Frames covering `seconds` of unscaled time.
    void Real(float seconds) { engine->StepFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
    std::string Text(const wt::Ref<wt::UILabel>& l) { return l ? l->text : "<no label>"; }
};

}  // namespace hud_test
