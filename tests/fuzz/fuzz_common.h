// Shared by the harnesses: one headless engine on the shipped assets, quiet logs, and a scratch
// file for readers that take a path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace fuzz {

inline wt::Engine& TheEngine() {
    static wt::Engine* e = [] {
        wt::Log::SetConsoleLevel(wt::Log::Level::Error);
        wt::EngineOptions o;
        o.headless = true;
        o.assetsDir = WT_ASSETS_DIR;
        return new wt::Engine(o);  // lives for the whole process
    }();
    return *e;
}

// Writes the input to a per-process file in memory-backed storage and returns its path.
inline const std::string& Scratch(const uint8_t* data, size_t size, const char* ext = ".json") {
    static const std::string path = [&] {
        std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return dir + "/wt_fuzz_" + std::to_string(getpid()) + ext;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

}  // namespace fuzz
