// A bare play scene for the player car's health and ramming: an engine with a memory store, the
// HUD and ad services recorded, and a session object that is registered but kept asleep (so it does not
// try to spawn a car of its own).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/mission_manager.h"
#include "tests/game/service_fakes.h"

namespace health_test {

struct Recorded {
    std::vector<int> hud;             // every health the HUD was told
    std::vector<std::string> panels;  // panels shown, in order
    std::vector<bool> pauses;         // pause requests, in order
    int rewardedContinues = 0;
    int rewardedLoads = 0;
};

struct PlayFixture : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    Recorded rec;
    fakes::FakeHud* hudFake = nullptr;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        auto& l = fakes::Install<fakes::FakeHud>();
        hudFake = &l;
        l.health = [this](int h) { rec.hud.push_back(h); };
        l.panel = [this](std::string_view p) { rec.panels.emplace_back(p); };
        l.pause = [this](bool p) { rec.pauses.push_back(p); };
        l.rewardedContinue = [this] { ++rec.rewardedContinues; };
        fakes::Install<fakes::FakeAds>().loadRewarded = [this] { ++rec.rewardedLoads; };
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // The scene's session, registered without waking it.
    game::MissionManager* Session() {
        if (auto* mm = game::MissionManager::instance.get().get()) return mm;
        wt::GameObject* g = engine->CreateObject("Session");
        g->SetActive(false);
        auto* mm = g->AddComponent<game::MissionManager>();
        game::MissionManager::instance = wt::Ref<game::MissionManager>(mm);
        return mm;
    }

    // One-shots and plays heard from a source so far.
    static size_t OneShots(wt::AudioSource* s) { return s->voice().oneShots().size(); }
};

}  // namespace health_test
