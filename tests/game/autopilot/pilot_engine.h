// The engine the pilot's tests play on: headless, an in-memory store, English, the log captured.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/system.h"

inline std::unique_ptr<wt::Engine> MakePilotEngine(std::string& log) {
    wt::EngineOptions o;
    o.prefsPath = ":memory:";
    o.assetsDir = WT_ASSETS_DIR;
    auto engine = std::make_unique<wt::Engine>(o);
    wt::platform::SetSystemLanguage("English");
    wt::Log::SetCapture(&log);
    return engine;
}
