// Frame cost of a city scene (City unless --scene names another, e.g. S5 or S7) with the player's
// car driving from its start, and what loading the scene costs (the navigation read from the cache;
// the first run of a changed scene bakes it, and the bake's time is printed too).
//
//   city_frame_bench [--frames N] [--window WxH] [--scene NAME]
//
// 1. Headless: the frame's own CPU work (logic, physics, visibility), fixed 1/60 s frames; then
//    again with 20 pieces of street furniture knocked loose round the car (and, after that, four
//    parked cars shoved as well), all kept loose for the whole run.
// 2. In a window (needs a display; under Xvfb this is software GL): frames per second with real
//    frame times, then the split of one frame into the part spent drawing (building the draw
//    list, GL calls, swap) and the rest, so the CPU work outside GL can be read off.
// Prints one line per measure. Not a test: it reads the clock and needs a display for part 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/nav/nav_service.h"
#include "engine/render/frame.h"
#include "engine/render/render_service.h"
#include "game/world/breakable_prop.h"

using namespace wt;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    std::vector<double> v;
    void Add(double x) { v.push_back(x); }
    double Mean() const {
        double s = 0;
        for (double x : v) s += x;
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    }
    double Pct(double p) const {
        if (v.empty()) return 0;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, static_cast<size_t>(p * static_cast<double>(s.size())))];
    }
};

void Print(const char* what, const Stats& s) {
    std::printf("%-44s mean %7.3f ms   p50 %7.3f   p95 %7.3f   (%zu frames)\n", what, s.Mean(), s.Pct(0.5),
                s.Pct(0.95), s.v.size());
}

std::string g_scene = "City";

// The car drives with full throttle through the joystick scheme, as a player would.
void StartDriving(Engine& engine, bool report = false) {
    engine.prefs().SetInt("cControls", 1);
    auto t0 = Clock::now();
    engine.LoadScene(g_scene);
    engine.Step();  // the scene starts: the navigation mesh is baked or read at the end of this frame
    if (report) {
        std::printf("scene %s: load and first frame %7.1f ms\n", g_scene.c_str(), Ms(Clock::now() - t0));
        if (NavService* nav = NavService::Current())
            std::printf("  navigation: %s in %.1f ms (%d tiles, %d polygons)\n",
                        nav->lastBake().fromCache ? "read from the cache" : "baked", nav->lastBake().seconds * 1000,
                        nav->lastBake().tiles, nav->lastBake().polygons);
    }
    engine.GetService<InputState>()->SetAxisSource("Vertical", "bench", 1);
    engine.StepFrames(10);  // settle: first uploads, first physics steps
}

// Knocks the `count` props of that kind nearest the car loose (parked cars or the rest), kept
// loose for good; returns how many it found.
int KnockNearest(Engine& engine, int count, bool parkedCars) {
    std::vector<game::BreakableProp*> props;
    for (auto* p : engine.FindObjectsOfType<game::BreakableProp>())
        if (!p->loose() && (p->gameObject()->name() == std::string("ParkedCar")) == parkedCars) props.push_back(p);
    // Round the scene's start (each city has its own), the car sets off from there.
    Vec3 start{-30, 0, -12};
    if (GameObject* sp = engine.Find("StartPoint")) start = sp->transform()->position();
    std::sort(props.begin(), props.end(), [&](auto* a, auto* b) {
        return Distance(a->transform()->position(), start) < Distance(b->transform()->position(), start);
    });
    int n = 0;
    for (auto* p : props) {
        if (n == count) break;
        p->tidyDelay = 0;
        p->Knock({static_cast<float>(n % 5) - 2.0f, 0, 3});
        ++n;
    }
    return n;
}

Stats Run(Engine& engine, int frames) {
    Stats step;
    for (int i = 0; i < frames; ++i) {
        auto t0 = Clock::now();
        engine.Step();
        step.Add(Ms(Clock::now() - t0));
    }
    return step;
}

void Headless(int frames) {
    EngineOptions o;
    o.headless = true;
    {
        Engine engine(o);
        StartDriving(engine, true);
        Print("headless frame (logic, physics, visibility)", Run(engine, frames));
    }
    Engine engine(o);
    StartDriving(engine);
    int loose = KnockNearest(engine, 20, false);
    engine.StepFrames(30);  // in the air, toppling, landing
    char what[64];
    std::snprintf(what, sizeof what, "headless frame, %d props loose", loose);
    Print(what, Run(engine, frames));
    int cars = KnockNearest(engine, 4, true);
    std::snprintf(what, sizeof what, "headless frame, %d props + %d parked cars", loose, cars);
    Print(what, Run(engine, frames));
}

bool Windowed(int frames, int w, int h) {
    EngineOptions o;
    o.headless = false;
    Engine engine(o);
    RenderService* render = engine.GetService<RenderService>();
    WindowConfig cfg;
    cfg.width = w;
    cfg.height = h;
    std::string why;
    if (!render || !render->OpenWindow(cfg, &why)) {
        std::printf("window: not measured (%s)\n", why.c_str());
        return false;
    }
    std::printf("window: %dx%d on %s\n", render->screenWidth(), render->screenHeight(),
                render->glRenderer() ? "GL" : "?");
    StartDriving(engine);

    // Frames per second with real frame times, as the desktop host runs them.
    Stats frame;
    auto start = Clock::now(), last = start;
    for (int i = 0; i < frames; ++i) {
        auto now = Clock::now();
        float dt = std::clamp(static_cast<float>(std::chrono::duration<double>(now - last).count()), 0.0f, 0.1f);
        if (i == 0) dt = 1.0f / 60.0f;
        last = now;
        engine.Step(dt);
        frame.Add(Ms(Clock::now() - now));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("window frames per second                     %7.1f\n", frames / seconds);
    Print("window frame (everything)", frame);

    // The split: a fixed-time frame, then the draw again on its own, then the draw list alone.
    Stats step, draw, build, outside;
    FrameDesc desc;
    for (int i = 0; i < frames / 2; ++i) {
        auto t0 = Clock::now();
        engine.Step(1.0f / 60.0f);
        auto t1 = Clock::now();
        render->Render();
        auto t2 = Clock::now();
        render->BuildFrame(desc);
        auto t3 = Clock::now();
        step.Add(Ms(t1 - t0));
        draw.Add(Ms(t2 - t1));
        build.Add(Ms(t3 - t2));
        // The frame minus its drawing, plus the draw list (CPU work of ours inside the draw).
        outside.Add(std::max(0.0, Ms(t1 - t0) - Ms(t2 - t1)) + Ms(t3 - t2));
    }
    Print("  of it: drawing (draw list, GL, swap)", draw);
    Print("  of it: building the draw list", build);
    Print("frame CPU work outside GL", outside);
    std::printf("draw list: %zu mesh items, %zu point lights, %zu quads\n", desc.items.size(),
                desc.pointLights.size(), desc.quads.size());
    render->CloseWindow();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600, w = 1280, h = 720;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--window") && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &w, &h) == 2) {
        } else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc) {
            g_scene = argv[++i];
        } else {
            std::fprintf(stderr, "usage: city_frame_bench [--frames N] [--window WxH] [--scene NAME]\n");
            return 2;
        }
    }
    Headless(frames);
    Windowed(frames, w, h);
    return 0;
}
