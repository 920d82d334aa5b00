// Frame cost of a fight in the Arena: the player's car, 30 foot enemies (15 gunmen, 15
// brawlers) and 10 shooter cars, all awake and chasing it over the city blocks' navigation mesh.
//
//   arena_fight_bench [--frames N] [--minutes M] [--cars N]
//
// Headless, on one core (the process is pinned to its first allowed CPU): the whole frame
// (logic, physics, crowd, animators, visibility), fixed 1/60 s frames. The car is moved along
// the avenue (and takes no damage) so that the enemies keep chasing instead of standing. Then
// the memory over M simulated minutes: the resident size after the first and after the last.
// Prints one line per measure. Not a test: it reads the clock.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/render/mesh_renderer.h"
#include "game/enemies/enemy_cars.h"
#include "game/vehicle/vehicle_controller.h"
#include "game/enemies/foot_enemies.h"
#include "game/vehicle/player_health.h"
#include "bench/fight_bench_util.h"

using namespace wt;
using namespace bench;

namespace {

struct Fight {
    Engine engine;
    GameObject* car = nullptr;
    double t = 0;
    std::vector<game::ShooterAI*> gunmen;
    std::vector<game::MeleeAI*> brawlers;
    std::vector<game::ShooterCarAI*> cars;

    explicit Fight(int carCount) {
        engine.LoadScene("Arena");
        engine.StepFrames(2);
        // The scene's own enemies and zones make way for the benchmark's 30.
        if (GameObject* e = engine.Find("Enemies")) Destroy(e);
        game::PlayerHealth* ph = game::PlayerHealth::instance();
        car = ph ? ph->gameObject() : nullptr;
        if (ph) ph->unlimHealth = true;
        engine.StepFrames(2);
        const Vec3 c = car ? car->transform()->position() : Vec3{};
        for (int i = 0; i < 30; ++i) {
            // A ring round the car, 18 to 42 m out, each put on the mesh.
            const float a = static_cast<float>(i) * 2.399963f;
            const float r = 18.0f + static_cast<float>(i % 5) * 6.0f;
            // On the streets near there, with a way to the car (not on a roof, not in a yard).
            NavMeshHit hit;
            NavMeshPath path;
            Vec3 p = c;
            for (float rr = r; rr > 2; rr -= 3) {
                const Vec3 q{c.x + std::cos(a) * rr, 0, c.z + std::sin(a) * rr};
                if (NavMesh::SamplePosition(q, hit, 2) && hit.position.y < 0.5f &&
                    NavMesh::CalculatePath(hit.position, c, path) && path.status == NavMeshPathStatus::PathComplete) {
                    p = hit.position;
                    break;
                }
            }
            GameObject* g = Instantiate(TemplateRef{i % 2 ? "Brawler" : "Gunman"}, p, Quat::Identity());
            if (!g) continue;
            if (auto* s = g->GetComponent<game::ShooterAI>()) {
                s->detectRange = 1000;
                gunmen.push_back(s);
            }
            if (auto* m = g->GetComponent<game::MeleeAI>()) brawlers.push_back(m);
        }
        // Shooter cars on the roads round the central blocks, 40 to 100 m out, hunting from the start.
        const Vec3 spots[] = {{32, 0.1f, -40}, {32, 0.1f, 20}, {-32, 0.1f, 60}, {32, 0.1f, 70},
                              {0, 0.1f, -32}, {60, 0.1f, -32}, {-60, 0.1f, 32}, {0, 0.1f, 32},
                              {96, 0.1f, 0}, {-96, 0.1f, -20}};
        for (int i = 0; i < carCount && i < 10; ++i) {
            GameObject* g = Instantiate(TemplateRef{"ShooterCar"}, spots[i], Quat::Euler(0, 36.0f * i, 0));
            if (auto* s = g ? g->GetComponent<game::ShooterCarAI>() : nullptr) cars.push_back(s);
        }
    }

    void Frame() {
        // Up and down the avenue at a jog: the enemies keep re-routing after it.
        t += 1.0 / 60;
        if (car) {
            const float z = -12.0f + 25.0f * static_cast<float>(std::sin(t * 0.2));
            car->transform()->SetPosition({-30.25f, 0.125f, z});
        }
        engine.Step();
    }

    int Awake() const {
        int n = 0;
        for (auto* g : gunmen) n += g->playerDetect && g->gameObject()->activeInHierarchy();
        for (auto* b : brawlers) n += b->setAI && !b->despawned && b->gameObject()->activeInHierarchy();
        for (auto* c : cars)
            if (auto* vc = c->GetComponent<game::VehicleController>()) n += vc->speed > 1;
        return n;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    double minutes = 10;
    int carCount = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--cars")) carCount = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes")) minutes = std::atof(argv[++i]);
    }
    PinToOneCore();
    const auto b0 = Clock::now();
    Fight f(carCount);
    const NavBakeStats nav = NavService::Current() ? NavService::Current()->lastBake() : NavBakeStats{};
    std::printf("scene start with 30 foot enemies and %d cars: %.1f ms; navigation %s in %.1f ms (%zu triangles, %d tiles, %d polygons)\n",
                carCount, Ms(Clock::now() - b0), nav.fromCache ? "read from the cache" : "baked", nav.seconds * 1000,
                nav.triangles, nav.tiles, nav.polygons);
    for (int i = 0; i < 300; ++i) f.Frame();  // everyone alert and under way
    std::printf("enemies awake and chasing: %d of %zu\n", f.Awake(), f.gunmen.size() + f.brawlers.size() + f.cars.size());

    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto a = Clock::now();
        f.Frame();
        ms.push_back(Ms(Clock::now() - a));
    }
    std::printf("%-44s p50 %7.3f ms   p95 %7.3f   max %7.3f   (%d frames)\n", "headless frame, 30 foot enemies + cars",
                Pct(ms, 0.5), Pct(ms, 0.95), Pct(ms, 1.0), frames);
    std::printf("enemies awake and chasing: %d\n", f.Awake());

    // Memory over the simulated minutes, from the end of the first one.
    const int perMinute = 60 * 60;
    for (int i = 0; i < perMinute; ++i) f.Frame();
    const long first = RssKb();
    const int rest = static_cast<int>((minutes - 1) * perMinute);
    for (int i = 0; i < rest; ++i) f.Frame();
    const long last = RssKb();
    std::printf("resident memory after minute 1: %ld kB, after minute %.0f: %ld kB (%+ld kB)\n", first, minutes, last,
                last - first);
    std::printf("enemies awake and chasing: %d; renderers in the scene: %zu\n", f.Awake(),
                f.engine.FindObjectsOfType<Renderer>(true).size());
    return 0;
}
