/*
 * Talks to the operating system and SDL for the game. A link goes through IsOpenableUrl first;
 * after that it is only remembered (no engine, or a headless one) or handed to xdg-open by way of
 * two forks. Both accepted routes store it in lastUrl, which LastOpenedUrl reads back. Screen and
 * display sizes are asked of the render service, with fixed numbers when there is none.
 */
#include "engine/platform/platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_service.h"

extern char** environ;

namespace wt::platform {

namespace {

StaticField<std::string> lastUrl;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The browser launcher on PATH, or empty.
std::string FindLauncher() {
    const char* path = std::getenv("PATH");
    std::string_view p = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!p.empty()) {
        size_t colon = p.find(':');
        std::string_view dir = p.substr(0, colon);
        // An empty PATH entry traditionally means the current directory; skipping it keeps a file
        // that happens to lie there from being started.
        if (!dir.empty()) {
            std::string candidate = std::string(dir) + "/xdg-open";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        p.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace

void Quit() {
    if (Engine* e = Engine::Current()) e->Quit();
}

bool IsOpenableUrl(std::string_view url) {
    if (url.size() > 4096) return false;
    size_t rest;
    if (StartsWithNoCase(url, "https://")) rest = 8;
    else if (StartsWithNoCase(url, "http://")) rest = 7;
    else return false;
    if (url.size() == rest || url[rest] == '/') return false;  // no host
    for (char c : url) {
        // The cast keeps UTF-8 bytes, negative where char is signed, from counting as control
        // characters.
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool OpenURL(std::string_view url, std::string* why) {
    auto fail = [&](const std::string& reason) {
        Log::Warn("platform: not opening link: " + reason);
        if (why) *why = reason;
        return false;
    };
    if (!IsOpenableUrl(url)) {
        std::string quoted = "\"";
        quoted.append(url.substr(0, 200));
        quoted += "\" is not an http(s) link";
        return fail(quoted);
    }
    Engine* e = Engine::Current();
    if (!e || e->headless()) {
        lastUrl = std::string(url);
        Log::Info("platform: link (not opened headless): " + std::string(url));
        return true;
    }
    std::string launcher = FindLauncher();
    if (launcher.empty()) return fail("xdg-open is not installed");
    // Everything the children use is made before fork: between fork and exec only
    // async-signal-safe calls are allowed (the renderer and sound run threads).
    std::string arg(url);
    // The pointers lead into `launcher` and `arg`, so both strings must stay alive and unchanged
    // until the fork.
    std::vector<char*> argv = {launcher.data(), arg.data(), nullptr};
    pid_t child = fork();
    if (child < 0) return fail(std::string("cannot start the browser: ") + std::strerror(errno));
    if (child == 0) {
        // The middle process exits at once so the browser is nobody's zombie.
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
            execve(argv[0], argv.data(), environ);
            // _exit and not exit: the forked copy must not run the parent's exit handlers or flush
            // its buffered output a second time.
            _exit(127);
        }
        // The exit code reports only whether the second fork worked.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait. Without the retry, `status` would still hold 0 and read as
    // success.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("cannot start the browser");
    lastUrl = std::string(url);
    Log::Info("platform: opened link " + std::string(url));
    return true;
}

std::string LastOpenedUrl() { return lastUrl.get(); }

std::string PlatformName() { return "Linux"; }

Size ScreenSize() {
    RenderService* r = render::Service();
    if (!r) return {1280, 720};
    return {r->screenWidth(), r->screenHeight()};
}

Size DisplaySize() {
    RenderService* r = render::Service();
    if (r && r->window()) {
        Size s;
        r->window()->DisplaySize(s.width, s.height);
        return s;
    }
    return ScreenSize();
}

double RealSeconds() {
    // The counter's frequency does not change while the system runs, so it is asked for once.
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

}  // namespace wt::platform
