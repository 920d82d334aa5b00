// One fixed step (0.02 s) of a play scene's physics: the player's car driving on a 1 km² static
// city-sized mesh among 40 other dynamic bodies (target: under 0.3 ms a step on one core).
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/driver_input.h"

using namespace wt;

namespace {
// A 1 km x 1 km ground with 400 city blocks of box buildings, as one triangle mesh.
void BuildCityMesh(std::vector<Vec3>& v, std::vector<uint32_t>& idx) {
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        uint32_t base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a, b, c, d});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    const int n = 40;  // ground tiles per side, 25 m each
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float x0 = -500 + i * 25.0f, z0 = -500 + j * 25.0f;
            quad({x0, 0, z0}, {x0, 0, z0 + 25}, {x0 + 25, 0, z0 + 25}, {x0 + 25, 0, z0});
        }
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            if ((i == 10 || j == 10)) continue;  // keep the car's avenue free
            float x0 = -490 + i * 50.0f, z0 = -490 + j * 50.0f, s = 30, h = 10.0f + ((i * 7 + j * 3) % 5) * 8;
            Vec3 p[8] = {{x0, 0, z0}, {x0 + s, 0, z0}, {x0 + s, 0, z0 + s}, {x0, 0, z0 + s},
                         {x0, h, z0}, {x0 + s, h, z0}, {x0 + s, h, z0 + s}, {x0, h, z0 + s}};
            quad(p[0], p[4], p[5], p[1]);
            quad(p[1], p[5], p[6], p[2]);
            quad(p[2], p[6], p[7], p[3]);
            quad(p[3], p[7], p[4], p[0]);
            quad(p[4], p[7], p[6], p[5]);
        }
}
}  // namespace

static void BM_FixedStepCarOnCity(benchmark::State& state) {
    Engine engine;
    GameObject* city = engine.CreateObject("City");
    auto* mc = city->AddComponent<MeshCollider>();
    std::vector<Vec3> verts;
    std::vector<uint32_t> idx;
    BuildCityMesh(verts, idx);
    mc->SetMesh(std::move(verts), std::move(idx));

    for (int i = 0; i < 40; ++i) {
        GameObject* b = engine.CreateObject("Crate" + std::to_string(i));
        b->transform()->SetPosition({-5.0f + (i % 8) * 1.5f, 0.5f + (i / 8) * 1.1f, 300.0f});
        b->AddComponent<BoxCollider>();
        b->AddComponent<Rigidbody>()->mass = 50;
    }
    GameObject* car = engine.Instantiate(TemplateRef{"Car0"}, Vec3{25, 0.6f, 10}, Quat::Identity());
    if (!car) {
        state.SkipWithError("Car0 template did not load");
        return;
    }
    engine.prefs().SetInt("cControls", 1);  // the joystick scheme reads the "Vertical" axis
    engine.CreateObject("DriverInput")->AddComponent<game::DriverInput>();
    // Full throttle with steering: the car circles on the plaza where the avenues cross.
    Input::State().SetAxisSource("Vertical", "bench", 0.6f);
    Input::State().SetAxisSource("Horizontal", "bench", 0.8f);
    engine.StepSeconds(3.0f);  // settle and get moving

    for (auto _ : state) engine.Step(0.02f);  // exactly one fixed step a frame
    auto* rb = car->GetComponent<Rigidbody>();
    state.counters["carSpeed"] = rb ? rb->velocity().Length() : 0;
    state.counters["carY"] = car->transform()->position().y;

}
BENCHMARK(BM_FixedStepCarOnCity)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
