// Navigation: the bake of a 500 m x 500 m city (box buildings on a ground
// plane) cold and from the cache (target: ready under 0.5 s), and one crowd
// update of 40 agents chasing a moving target (target: under 0.2 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/collider.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {

// Blocks of four buildings of different heights between 12 m streets.
int BuildCity(Engine& e) {
    GameObject* ground = e.CreateObject("Ground");
    // The box is 1 m thick and centred at -0.5, so its top face lies at y = 0, the height the
    // buildings stand on.
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {500, 1, 500};
    int n = 0;
    const float block = 40, street = 12, pitch = block + street;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 4; ++k) {
                // The low bit of k picks the half of the block along x and k / 2, an integer
                // division, the half along z. For i = 0 the centres fall at -224 and -204.
                const float x = -234 + i * pitch + (k % 2) * block / 2 + block / 4;
                const float z = -234 + j * pitch + (k / 2) * block / 2 + block / 4;
                // Heights run from 8 to 38 m in steps of 6 and are the same on every run: i = 1, j
                // = 2, k = 3 gives 28 % 6 = 4, so 32 m.
                const float h = 8.0f + float((i * 7 + j * 3 + k * 5) % 6) * 6.0f;
                GameObject* b = e.CreateObject("Building");
                b->transform()->SetPosition({x, h / 2, z});
                // Each building is 18 m wide in its 20 m quarter, which leaves a 2 m gap between
                // neighbours in a block.
                b->AddComponent<BoxCollider>()->size = {block / 2 - 2, h, block / 2 - 2};
                ++n;
            }
    return n;
}

// Owns one engine with the city built but not yet baked, so callers can set bake options before
// EnsureBaked. The nav pointer belongs to the engine and dangles once that is reset.
struct City {
    std::unique_ptr<Engine> engine;
    NavService* nav = nullptr;
    explicit City(const std::string& cacheDir) {
        engine = std::make_unique<Engine>();
        nav = engine->GetService<NavService>();
        nav->SetCacheDir(cacheDir);
        BuildCity(*engine);
    }
};

// Times EnsureBaked alone: each iteration builds a new city with the clock paused. With warm set,
// a throwaway city is baked first to fill the cache; the benchmark's argument is the number of
// bake threads.
void Bake(benchmark::State& state, bool warm, bool onDisk) {
    Log::SetConsoleLevel(Log::Level::Error);
    const fs::path dir = fs::temp_directory_path() / "wt_nav_bench_cache";
    fs::remove_all(dir);
    const std::string cache = onDisk ? dir.string() : std::string();
    NavService::ClearMemoryCache();
    if (warm) {
        City c(cache);
        c.nav->EnsureBaked();
    }
    NavBakeStats last;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration's bake would otherwise be found in the cache, so a cold run
        // empties both memory and disk each time.
        if (!warm) {
            NavService::ClearMemoryCache();
            fs::remove_all(dir);
        }
        City c(cache);
        c.nav->SetBakeThreads(int(state.range(0)));
        state.ResumeTiming();
        c.nav->EnsureBaked();
        state.PauseTiming();
        last = c.nav->lastBake();
        // Guards the measurement: a cold run must not have come from the cache, a warm one must
        // have.
        if (!last.hasSurface || last.fromCache != warm) state.SkipWithError("the bake did not go as expected");
        // Tears the engine down while the clock is stopped; the destructor of c then has only a
        // null pointer left to handle.
        c.engine.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = last.tiles;
    state.counters["polys"] = last.polygons;
    state.counters["tris"] = double(last.triangles);
    fs::remove_all(dir);
}

}  // namespace

static void BM_NavBakeCity500Cold(benchmark::State& state) { Bake(state, false, false); }
// The fixed iteration count also bounds the untimed work, since each iteration builds the whole
// city again.
BENCHMARK(BM_NavBakeCity500Cold)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_NavBakeCity500FromDiskCache(benchmark::State& state) { Bake(state, true, true); }
BENCHMARK(BM_NavBakeCity500FromDiskCache)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10);

static void BM_NavBakeCity500FromMemoryCache(benchmark::State& state) { Bake(state, true, false); }
BENCHMARK(BM_NavBakeCity500FromMemoryCache)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10);

// 40 agents on the city chasing a target that drives round a block; each is
// re-targeted ten times a second, as the enemies' logic does.
static void BM_NavCrowdUpdate40(benchmark::State& state) {
    Log::SetConsoleLevel(Log::Level::Error);
    NavService::ClearMemoryCache();
    City c("");
    c.nav->EnsureBaked();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i) {
        GameObject* g = c.engine->CreateObject("Enemy");
        // Spaces the agents 9 degrees apart on a 24 m circle; agent 10, a quarter turn on, starts
        // at x = -20, z = 4.
        const float a = float(i) / 40.0f * 6.2831853f;
        g->transform()->SetPosition({-20 + 24 * std::cos(a), 0, -20 + 24 * std::sin(a)});
        NavMeshAgent* ag = g->AddComponent<NavMeshAgent>();
        ag->speed = i < 30 ? 3.5f : 9.0f;  // 30 on foot, 10 leading cars
        ag->radius = i < 30 ? 0.4f : 1.2f;
        ag->stoppingDistance = i < 30 ? 2.0f : 0.0f;
        agents.push_back(ag);
    }
    const float dt = 1.0f / 60.0f;
    long frame = 0;
    auto target = [&](long f) {
        // The angle grows by 0.2 rad/s on a 26 m radius, so the target moves at about 5.2 m/s:
        // faster than the 3.5 m/s agents, slower than the 9 m/s ones.
        const float t = float(f) * dt * 0.2f;
        return Vec3{-20 + 26 * std::cos(t), 0, -20 + 26 * std::sin(t)};
    };
    // Settle: everyone on its way.
    for (auto* a : agents) a->SetDestination(target(0));
    // Two simulated seconds, untimed. The crowd is updated directly and the engine is never
    // stepped, so no other frame work enters the figure.
    for (; frame < 120; ++frame) c.nav->UpdateCrowd(dt);
    for (auto _ : state) {
        // Every sixth frame at 60 Hz makes ten times a second. The count carries on from 120, so
        // the first measured iteration sets new destinations too, off the clock.
        if (frame % 6 == 0) {
            state.PauseTiming();
            for (auto* a : agents) a->SetDestination(target(frame));
            state.ResumeTiming();
        }
        c.nav->UpdateCrowd(dt);
        ++frame;
    }
    state.counters["agents"] = c.nav->crowdSize();
}
BENCHMARK(BM_NavCrowdUpdate40)->Unit(benchmark::kMicrosecond);

// The same with the re-targeting inside the timing (what a frame really pays).
static void BM_NavCrowdUpdate40WithRetarget(benchmark::State& state) {
    Log::SetConsoleLevel(Log::Level::Error);
    NavService::ClearMemoryCache();
    City c("");
    c.nav->EnsureBaked();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i) {
        GameObject* g = c.engine->CreateObject("Enemy");
        const float a = float(i) / 40.0f * 6.2831853f;
        g->transform()->SetPosition({-20 + 24 * std::cos(a), 0, -20 + 24 * std::sin(a)});
        NavMeshAgent* ag = g->AddComponent<NavMeshAgent>();
        // Only the stopping distance is set here; speed and radius keep the component's defaults.
        ag->stoppingDistance = 2.0f;
        agents.push_back(ag);
    }
    const float dt = 1.0f / 60.0f;
    long frame = 0;
    for (auto _ : state) {
        // With no settling run, frame 0 gives the agents their first destination inside the
        // timing. One iteration in six carries all 40 SetDestination calls, so the reported mean
        // spreads that cost over the frames between.
        if (frame % 6 == 0) {
            const float t = float(frame) * dt * 0.2f;
            const Vec3 goal{-20 + 26 * std::cos(t), 0, -20 + 26 * std::sin(t)};
            for (auto* a : agents) a->SetDestination(goal);
        }
        c.nav->UpdateCrowd(dt);
        ++frame;
    }
}
BENCHMARK(BM_NavCrowdUpdate40WithRetarget)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
