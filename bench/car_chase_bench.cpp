// Frame cost of a car chase in the CarChase scene: the player's car and 10 shooter cars hunting
// it over the city's navigation mesh on the wheel physics, each with its AI driver and agent.
//
//   car_chase_bench [--frames N] [--minutes M]
//
// Headless, on one core (the process is pinned to its first allowed CPU), fixed 1/60 s frames:
// first the scene with the player's car alone (the baseline), then with the 10 cars. The car is
// moved up and down the avenue (and takes no damage) so that the chase goes on. Then the memory
// over M simulated minutes. Prints one line per measure. Not a test: it reads the clock.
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
#include "game/enemies/enemy_cars.h"
#include "game/vehicle/car_ai_driver.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"
#include "bench/fight_bench_util.h"

using namespace wt;
using namespace bench;

namespace {

struct Chase {
    Engine engine;
    GameObject* car = nullptr;
    double t = 0;
    std::vector<game::ShooterCarAI*> cars;

    Chase() {
        engine.LoadScene("CarChase");
        engine.StepFrames(2);
        // The scene's own cars, targets and barrels make way for the benchmark's 10.
        for (const char* n : {"EnemyCars", "Targets", "Barrels"})
            if (GameObject* e = engine.Find(n)) Destroy(e);
        game::PlayerHealth* ph = game::PlayerHealth::instance();
        car = ph ? ph->gameObject() : nullptr;
        if (ph) ph->unlimHealth = true;
        engine.StepFrames(2);
    }

    void AddCars(int n) {
        // On the roads round the central blocks, 40 to 100 m from the car.
        const Vec3 spots[] = {{32, 0.1f, -40}, {32, 0.1f, 20}, {-32, 0.1f, 60}, {32, 0.1f, 70},
                              {0, 0.1f, -32}, {60, 0.1f, -32}, {-60, 0.1f, 32}, {0, 0.1f, 32},
                              {96, 0.1f, 0}, {-96, 0.1f, -20}};
        for (int i = 0; i < n && i < 10; ++i) {
            GameObject* g = Instantiate(TemplateRef{"ShooterCar"}, spots[i], Quat::Euler(0, 36.0f * i, 0));
            if (auto* s = g ? g->GetComponent<game::ShooterCarAI>() : nullptr) cars.push_back(s);
        }
    }

    void Frame() {
        t += 1.0 / 60;
        if (car) {
            const float z = -12.0f + 25.0f * static_cast<float>(std::sin(t * 0.2));
            car->transform()->SetPosition({-30.25f, 0.125f, z});
        }
        engine.Step();
    }

    int Moving() const {
        int n = 0;
        for (auto* c : cars)
            if (auto* vc = c->GetComponent<game::VehicleController>()) n += vc->speed > 1;
        return n;
    }
    int Shots() const {
        int n = 0;
        for (auto* c : cars) n += c->shots;
        return n;
    }
};

std::vector<double> Measure(Chase& c, int frames) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto a = Clock::now();
        c.Frame();
        ms.push_back(Ms(Clock::now() - a));
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    double minutes = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes")) minutes = std::atof(argv[++i]);
    }
    PinToOneCore();
    Chase c;
    for (int i = 0; i < 120; ++i) c.Frame();
    const std::vector<double> alone = Measure(c, frames);
    std::printf("%-44s p50 %7.3f ms   p95 %7.3f   max %7.3f   (%d frames)\n", "headless frame, the player's car alone",
                Pct(alone, 0.5), Pct(alone, 0.95), Pct(alone, 1.0), frames);

    c.AddCars(10);
    for (int i = 0; i < 300; ++i) c.Frame();  // under way
    const int shots0 = c.Shots();
    const std::vector<double> chase = Measure(c, frames);
    std::printf("%-44s p50 %7.3f ms   p95 %7.3f   max %7.3f   (%d frames)\n", "headless frame, 10 enemy cars chasing",
                Pct(chase, 0.5), Pct(chase, 0.95), Pct(chase, 1.0), frames);
    std::printf("enemy cars: %zu, moving at the end: %d, shot cycles while measured: %d\n", c.cars.size(), c.Moving(),
                c.Shots() - shots0);

    const int perMinute = 60 * 60;
    for (int i = 0; i < perMinute; ++i) c.Frame();
    const long first = RssKb();
    const int rest = static_cast<int>((minutes - 1) * perMinute);
    for (int i = 0; i < rest; ++i) c.Frame();
    const long last = RssKb();
    std::printf("resident memory after minute 1: %ld kB, after minute %.0f: %ld kB (%+ld kB)\n", first, minutes, last,
                last - first);
    return 0;
}
