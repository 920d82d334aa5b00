// An engine on the shipped assets, for the level select ("S3") and the comic viewer ("S8").
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/system.h"
#include "engine/ui/button.h"
#include "game/core/game_data.h"
#include "game/frontend/scene_loader.h"

namespace frontend_test {

struct FrontScenesTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    std::function<void()> onSetUp = [] {};

    void SetUp() override {
        engine.reset();
        onSetUp();
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
        wt::Log::SetCapture(&log);
    }
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }
    // Loads a shipped scene and runs its first frames (scene start).
    void Open(const char* scene, int frames = 2) {
        engine->LoadScene(scene);
        for (int i = 0; i < frames; ++i) engine->Step();
    }
    static bool Shown(const wt::Ref<wt::UIButton>& b) { return b && b->gameObject()->activeInHierarchy(); }
    // The scene the loader was last asked for.
    static std::string Requested() {
        auto l = game::SceneLoader::levelLoader.get();
        return l ? l->s : std::string{};
    }
};

}  // namespace frontend_test
