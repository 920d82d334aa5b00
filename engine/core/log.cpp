#include "engine/core/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace wt::Log {

namespace {
std::mutex g_mutex;
FILE* g_file = nullptr;
Level g_console = Level::Info;
std::string* g_capture = nullptr;

const char* Name(Level l) {
    switch (l) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warning";
        case Level::Error: return "error";
    }
    return "";
}
}  // namespace

void Write(Level level, std::string_view msg) {
    std::lock_guard lock(g_mutex);
    if (level >= g_console)
        std::fprintf(stderr, "[%s] %.*s\n", Name(level), static_cast<int>(msg.size()), msg.data());
    if (g_file) {
        std::fprintf(g_file, "[%s] %.*s\n", Name(level), static_cast<int>(msg.size()), msg.data());
        std::fflush(g_file);
    }
    if (g_capture) {
        g_capture->append("[").append(Name(level)).append("] ").append(msg).append("\n");
    }
}

bool OpenFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    if (path.empty()) return true;
    g_file = std::fopen(path.c_str(), "a");
    return g_file != nullptr;
}

void SetConsoleLevel(Level level) { g_console = level; }
void SetCapture(std::string* sink) { g_capture = sink; }

}  // namespace wt::Log
