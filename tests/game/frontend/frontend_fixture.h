// Shared fixture of the front-end tests: an engine on the small scenes of tests/data/frontend,
// each of which (but "Bare" and "Extra") holds the loader template with its loading panel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "engine/platform/system.h"

namespace frontend_test {

struct FrontendTest : ::testing::Test {
    static wt::EngineOptions Options() {
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        o.assetsDir = std::string(WT_TEST_DATA_DIR) + "/frontend";
        return o;
    }

    std::unique_ptr<wt::Engine> engine;
    std::string log;
    std::vector<std::string> loaded;  // scene names, in the order the engine brought them in

    void SetUp() override {
        Fresh();
        wt::Log::SetCapture(&log);
    }
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }
    // A new engine: a clean store and clean statics.
    void Fresh(const char* device = "English") {
        engine.reset();
        engine = std::make_unique<wt::Engine>(Options());
        wt::platform::SetSystemLanguage(device);
        loaded.clear();
        engine->sceneLoaded().Add([this](wt::Scene* s, int) { loaded.push_back(s->name); });
    }

    std::string Scene() const { return engine->activeScene() ? engine->activeScene()->name : ""; }
    float TimeScale() const { return engine->time().timeScale; }
    double RealTime() const { return engine->time().unscaledTime; }

    // Steps until the active scene is `name`; false after `maxFrames`.
    bool StepUntilScene(const std::string& name, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (Scene() == name) return true;
            engine->Step();
        }
        return Scene() == name;
    }
};

}  // namespace frontend_test
