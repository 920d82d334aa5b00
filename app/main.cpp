// wrecktown: the game. Desktop window by default; --headless for tests and automation.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "app/desktop.h"
#include "app/script.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    bool headless = false;
    bool fullscreen = false;
    int width = 1280, height = 720;
    std::string scene;
    std::string screenshot;
    std::string prefs;
    std::string script;
    uint64_t seed = 1;
    std::optional<double> seconds;
    std::optional<long> frames;
};

const char* kUsage =
    "usage: wrecktown [options]\n"
    "  --headless              no window, no GL, no sound device; fixed 1/60 s frames\n"
    "  --scene NAME|FILE.json  start in that scene (a name from the scene index, or a scene file)\n"
    "  --window WxH            window size (desktop mode), e.g. 1280x720\n"
    "  --fullscreen            start fullscreen (desktop mode)\n"
    "  --screenshot FILE.png   write the last rendered frame when the run ends (desktop mode)\n"
    "  --prefs PATH            preferences database (default: $XDG_DATA_HOME/wrecktown/prefs.sqlite3)\n"
    "  --seed N                random seed\n"
    "  --seconds S | --frames N  run that long, then exit\n"
    "  --script FILE           run automation steps, then exit: 0 when every expectation held\n";

[[noreturn]] void UsageError(const std::string& msg) {
    std::cerr << "wrecktown: " << msg << "\n" << kUsage;
    std::exit(2);
}

// Longest run the command line may ask for (a week of frames); more is a typo that never ends.
constexpr double kMaxRunSeconds = 7 * 86400.0;

// Whole decimal numbers only: no sign games, no hex, no trailing text, no wrap-around.
unsigned long long WholeNumber(const std::string& flag, const std::string& v, unsigned long long max) {
    if (v.empty() || v.size() > 20 || v.find_first_not_of("0123456789") != std::string::npos)
        UsageError(flag + " takes a whole number from 0 to " + std::to_string(max) + ", not \"" + v + "\"");
    errno = 0;
    unsigned long long x = std::strtoull(v.c_str(), nullptr, 10);
    if (errno == ERANGE || x > max)
        UsageError(flag + " takes a whole number from 0 to " + std::to_string(max) + ", not \"" + v + "\"");
    return x;
}

double Seconds(const std::string& flag, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    double x = v.empty() ? NAN : std::strtod(v.c_str(), &end);
    bool plain = !v.empty() && v.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || *end || errno == ERANGE || !(x >= 0 && x <= kMaxRunSeconds))
        UsageError(flag + " takes a number of seconds from 0 to " + std::to_string(static_cast<long>(kMaxRunSeconds)) +
                   ", not \"" + v + "\"");
    return x;
}

Options Parse(int argc, char** argv) {
    Options o;
    auto need = [&](int& i) -> std::string {
        if (i + 1 >= argc) UsageError(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        try {
            if (a == "--headless") o.headless = true;
            else if (a == "--fullscreen") o.fullscreen = true;
            else if (a == "--scene") o.scene = need(i);
            else if (a == "--screenshot") o.screenshot = need(i);
            else if (a == "--prefs") o.prefs = need(i);
            else if (a == "--script") o.script = need(i);
            else if (a == "--seed") o.seed = WholeNumber(a, need(i), std::numeric_limits<uint64_t>::max());
            else if (a == "--seconds") o.seconds = Seconds(a, need(i));
            else if (a == "--frames") o.frames = static_cast<long>(WholeNumber(a, need(i), static_cast<unsigned long long>(kMaxRunSeconds * 60)));
            else if (a == "--window") {
                std::string v = need(i);
                auto x = v.find('x');
                if (x == std::string::npos) UsageError("--window takes WxH, e.g. 1280x720");
                o.width = static_cast<int>(WholeNumber(a, v.substr(0, x), 16384));
                o.height = static_cast<int>(WholeNumber(a, v.substr(x + 1), 16384));
                if (o.width < 64 || o.height < 64) UsageError("--window is too small");
            } else if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                std::exit(0);
            } else {
                UsageError("unknown option " + a);
            }
        } catch (const std::logic_error&) {
            UsageError("bad value for " + a);
        }
    }
    if (o.seconds && o.frames) UsageError("give --seconds or --frames, not both");
    return o;
}

std::string DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/wrecktown";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/wrecktown";
    return ".";
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = Parse(argc, argv);
    if (!opt.headless && !app::Desktop::Available()) {
        std::cerr << "wrecktown: this build has no game window yet; running headless instead"
                  << (opt.scene.empty() ? " in the test play scene" : "") << " for "
                  << (opt.seconds ? *opt.seconds : 5.0) << " seconds\n";
        opt.headless = true;
        if (opt.scene.empty()) opt.scene = "TestPlay";
        if (!opt.seconds && !opt.frames) opt.seconds = 5.0;
    }

    std::string prefs = opt.prefs;
    if (prefs.empty()) prefs = DefaultDataDir() + "/prefs.sqlite3";
    if (prefs != ":memory:") {
        // The log lives beside the store, unless the store path is something other than a file
        // (a device such as /dev/null, a directory): nothing is created next to those.
        std::error_code ec;
        fs::file_status st = fs::status(prefs, ec);
        if (!fs::exists(st) || fs::is_regular_file(st)) {
            fs::path dir = fs::path(prefs).parent_path();
            if (!dir.empty()) fs::create_directories(dir, ec);
            wt::Log::OpenFile((dir.empty() ? fs::path(".") : dir).string() + "/wrecktown.log");
        }
    }

    wt::EngineOptions eo;
    eo.headless = opt.headless;
    eo.seed = opt.seed;
    eo.prefsPath = prefs;
    wt::Engine engine(eo);

    app::Desktop desktop;
    if (!opt.headless) {
        std::string why;
        if (!desktop.Open(engine, opt.width, opt.height, opt.fullscreen, &why)) {
            std::cerr << "wrecktown: cannot open the game window: " << why << "\n";
            return 3;
        }
    }

    // Start scene: the one asked for, else the first of the build order.
    std::string scene = opt.scene;
    try {
        if (scene.empty()) {
            const auto& idx = wt::data::Index();
            if (idx.names.empty()) {
                std::cerr << "wrecktown: " << engine.assetsDir() << "/scenes/index.json lists no scenes\n";
                return 2;
            }
            scene = idx.names.front();
        }
        engine.LoadScene(scene);
    } catch (const wt::DataError& e) {
        std::cerr << "wrecktown: " << e.what() << "\n";
        return 2;
    }

    auto advance = [&] {
        if (opt.headless) engine.Step();
        else desktop.Frame(engine);
    };

    int failures = 0;
    if (!opt.script.empty()) {
        nlohmann::json steps;
        try {
            steps = app::LoadScript(opt.script);
        } catch (const wt::DataError& e) {
            std::cerr << "wrecktown: " << e.what() << "\n";
            return 2;
        }
        app::ScriptRunner runner(engine, advance, std::cout, std::cerr);
        failures = runner.Run(steps, opt.script);
    }

    long frames = -1;
    if (opt.frames) frames = *opt.frames;
    else if (opt.seconds) frames = static_cast<long>(*opt.seconds * 60.0 + 0.5);
    else if (!opt.script.empty()) frames = 0;  // a script ends the run
    else if (opt.headless) frames = 300;       // headless without limits: 5 s
    if (!opt.headless && opt.seconds) {
        // Desktop frames take real time: run for that long rather than a count of frames.
        const double end = engine.time().unscaledTime + *opt.seconds;
        while (engine.time().unscaledTime < end && !engine.quitRequested())
            if (!desktop.Frame(engine)) break;
        frames = 0;
    }
    for (long i = 0; (frames < 0 || i < frames) && !engine.quitRequested(); ++i) {
        if (!opt.headless && !desktop.Frame(engine)) break;
        if (opt.headless) engine.Step();
    }

    if (!opt.screenshot.empty()) {
        std::string why;
        if (!desktop.Screenshot(opt.screenshot, &why)) {
            std::cerr << "wrecktown: screenshot not written: " << why << "\n";
            if (failures == 0) failures = 1;
        }
    }
    desktop.Close();
    return failures == 0 ? 0 : 1;
}
