// Automation scripts: the reader, then the runner over every step against an engine without a
// scene. Steps that leave the process's sandbox (loading scenes, screenshots, quitting) are
// dropped, and waits are cut to a few frames so that one input stays a fraction of a second.
#include <algorithm>
#include <ostream>
#include <streambuf>

#include "app/script.h"
#include "engine/core/errors.h"
#include "tests/fuzz/fuzz_common.h"

namespace {
struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wt::Engine& engine = fuzz::TheEngine();
    const std::string& path = fuzz::Scratch(data, size);
    nlohmann::json steps;
    try {
        steps = app::LoadScript(path);
    } catch (const wt::DataError&) {
        return 0;
    }
    for (auto& s : steps) {
        for (const char* k : {"load", "scene", "screenshot", "quit"}) s.erase(k);
        for (const char* k : {"wait", "timeout"})
            if (s.contains(k) && s[k].is_number()) s[k] = std::clamp(s[k].get<double>(), -1.0, 0.05);
        if (s.contains("waitUntil") && !s.contains("timeout")) s["timeout"] = 0.05;
    }
    static NullBuf nb;
    static std::ostream null(&nb);
    app::ScriptRunner runner(engine, [] {}, null, null);
    runner.Run(steps, "fuzz.json");
    return 0;
}
