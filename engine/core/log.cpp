/*
 * Sends each message to standard error, to a log file when one is open, and to a capture string
 * when one is set. Write, WarnOnce, OnceCount and OpenFile take g_mutex, and the file helpers in
 * the unnamed namespace rely on their caller holding it. File lines pass through FileLine, which
 * tracks the size and rotates before a line would exceed the limit. While g_file is null, file
 * output is skipped.
 */
#include "engine/core/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace wt::Log {

namespace {
// Not recursive, so code already holding it must not call Write.
std::mutex g_mutex;
FILE* g_file = nullptr;
std::string g_path;
size_t g_max = kDefaultMaxFileBytes;
// Running byte count of the open file, seeded by OpenLocked so that FileLine needs no stat per
// line.
size_t g_size = 0;
Level g_console = Level::Info;
// Borrowed, not owned: the string must stay alive until the capture is replaced or cleared.
std::string* g_capture = nullptr;
// The transparent comparator lets find() take a string_view without building a string.
std::map<std::string, size_t, std::less<>> g_once;

const char* Name(Level l) {
    switch (l) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warning";
        case Level::Error: return "error";
    }
    return "";
}

// Local wall-clock time for log lines: "2026-12-24 16:40:01.123". Only the log reads the clock.
std::string Stamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

void Rotate() {
    std::error_code ec;
    namespace fs = std::filesystem;
    // PATH.1 has to move away first, or the next rename would overwrite it. Errors are ignored
    // because PATH.1 does not exist yet at the first rotation.
    fs::rename(g_path + ".1", g_path + ".2", ec);
    fs::rename(g_path, g_path + ".1", ec);
}

// Opens g_path for appending, rotating it first when it is already too big. Lock held.
bool OpenLocked() {
    struct stat st {};
    if (::stat(g_path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;  // never append to a device or a FIFO
        if (static_cast<size_t>(st.st_size) >= g_max) Rotate();
    }
    g_file = std::fopen(g_path.c_str(), "a");
    if (!g_file) return false;
    g_size = ::stat(g_path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    return true;
}

void FileLine(const std::string& line) {
    if (!g_file) return;
    // With a limit of 256, a 60-byte line at size 200 rotates first. An empty file takes even an
    // oversized line, since rotating could not make it fit.
    if (g_size + line.size() > g_max && g_size > 0) {
        std::fclose(g_file);
        g_file = nullptr;
        Rotate();
        // If reopening fails, g_file stays null and later lines skip the file until OpenFile is
        // called again.
        if (!OpenLocked()) return;
    }
    std::fputs(line.c_str(), g_file);
    std::fflush(g_file);
    g_size += line.size();
}
}  // namespace

void Write(Level level, std::string_view msg) {
    std::lock_guard lock(g_mutex);
    // The precision argument is needed because a string_view may lack a terminating null.
    if (level >= g_console)
        std::fprintf(stderr, "[%s] %.*s\n", Name(level), static_cast<int>(msg.size()), msg.data());
    if (g_file) FileLine(Stamp() + " [" + Name(level) + "] " + std::string(msg) + "\n");
    if (g_capture) {
        g_capture->append("[").append(Name(level)).append("] ").append(msg).append("\n");
    }
}

bool WarnOnce(std::string_view cause, std::string_view msg) {
    {
        // This scope must end before Write, which locks the same mutex and would otherwise
        // deadlock.
        std::lock_guard lock(g_mutex);
        auto it = g_once.find(cause);
        if (it != g_once.end()) {
            ++it->second;
            return false;
        }
        g_once.emplace(std::string(cause), 1);
    }
    Write(Level::Warn, std::string(msg) + " (said once)");
    return true;
}

size_t OnceCount(std::string_view cause) {
    std::lock_guard lock(g_mutex);
    auto it = g_once.find(cause);
    return it == g_once.end() ? 0 : it->second;
}

bool OpenFile(const std::string& path, size_t maxBytes) {
    std::lock_guard lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_path = path;
    g_max = std::max<size_t>(maxBytes, 256);
    if (path.empty()) return true;
    if (!OpenLocked()) return false;
    FileLine(Stamp() + " ==== wrecktown run started (process " + std::to_string(::getpid()) + ") ====\n");
    return true;
}

void SetConsoleLevel(Level level) { g_console = level; }
void SetCapture(std::string* sink) { g_capture = sink; }

}  // namespace wt::Log
