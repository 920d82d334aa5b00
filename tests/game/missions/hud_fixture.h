// The shipped HUD template in a bare engine: scene changes, ads and the map recorded through
// the HUD's links, time advanced frame by frame (1/60 s, scaled by the time scale).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/core/game_data.h"
#include "game/core/session_links.h"
#include "game/missions/game_menu.h"
#include "game/missions/hud_links.h"

namespace hud_test {

struct Calls {
    std::vector<std::string> loads;  // scenes loaded, "comic N" for the comic scene
    int interstitials = 0;
    int banners = 0;  // shown minus hidden
    int rewardedShown = 0;
    int maps = 0;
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
        auto& l = game::hud::Links();
        l.loadLevel = [this](const std::string& s) { calls.loads.push_back(s); };
        l.loadComixLevel = [this](int c) { calls.loads.push_back("comic " + std::to_string(c)); };
        l.showBanner = [this] { ++calls.banners; };
        l.hideBanner = [this] { --calls.banners; };
        l.checkRewarded = [this] { return rewardedReady; };
        l.showRewarded = [this] { ++calls.rewardedShown; };
        l.showMap = [this] { ++calls.maps; };
        game::session::Links().showInterstitial = [this] { ++calls.interstitials; };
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
