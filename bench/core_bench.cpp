// Frame overhead of the object model and the cost of a preferences write.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/core/reflect.h"

using namespace wt;

namespace {
class Spin : public Behaviour {
    WT_COMPONENT(Spin)
public:
    float angle = 0;
    void Update() override { angle += 90.0f * Time::deltaTime(); }
};
WT_REGISTER(Spin, Behaviour) { t.Field("angle", &Spin::angle); }

class Bob : public Behaviour {
    WT_COMPONENT(Bob)
public:
    float phase = 0;
    void FixedUpdate() override { phase += Time::fixedDeltaTime(); }
    void LateUpdate() override { phase *= 0.999f; }
};
WT_REGISTER(Bob, Behaviour) { t.Field("phase", &Bob::phase); }
}  // namespace

// 1,000 objects with two behaviours each, headless frames (target: under 0.1 ms a frame).
static void BM_Frame1000Objects(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 1000; ++i) {
        GameObject* g = engine.CreateObject("obj" + std::to_string(i));
        g->AddComponent<Spin>();
        g->AddComponent<Bob>();
    }
    engine.Step();
    for (auto _ : state) engine.Step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame1000Objects)->Unit(benchmark::kMicrosecond);

// Durable preferences write on a real file (target: median under 50 us).
static void BM_PrefsSetInt(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "wt_bench_prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PrefsStore store((dir / "prefs.sqlite3").string());
    int i = 0;
    for (auto _ : state) store.SetInt("playerMoney", ++i);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefsSetInt)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
