// Frame cost of a running defence mission: the gate defence of the MissionYardDefence scene
// started, its three attackers at the gate and 17 more brawlers round the car, 20 enemies in all,
// with the mission's countdown-free bookkeeping, markers and bars live.
//
//   defence_fight_bench [--frames N]
//
// Headless, on one core (pinned to the first allowed CPU), fixed 1/60 s frames; the car takes no
// damage and jogs before the gate so the brawlers keep re-routing. Prints one line per measure.
// Not a test: it reads the clock.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "game/combat/destructibles.h"
#include "game/enemies/foot_enemies.h"
#include "game/missions/defence_missions.h"
#include "game/vehicle/player_health.h"

using namespace wt;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void PinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &set)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        sched_setaffinity(0, sizeof(one), &one);
        std::printf("pinned to cpu %d\n", c);
        return;
    }
}

int Alive(Engine& e) {
    int n = 0;
    for (game::MeleeAI* m : e.FindObjectsOfType<game::MeleeAI>()) n += !m->startDestroy && m->setAI;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[++i]);
    PinToOneCore();
    Engine engine;
    engine.prefs().SetInt("cMission", 2);
    engine.LoadScene("MissionYardDefence");
    engine.StepFrames(2);
    auto* mission = engine.FindObjectOfType<game::GateDefenseMission>();
    game::PlayerHealth* ph = game::PlayerHealth::instance();
    if (!mission || !ph) {
        std::printf("the scene has no gate defence or no car\n");
        return 1;
    }
    ph->unlimHealth = true;
    GameObject* car = ph->gameObject();
    mission->PreStartMission();
    // The gate holds for the whole measure: a fallen gate would pause the game.
    if (game::GateHealth* gh = mission->gateHealthComponent()) gh->health = 1 << 30;
    engine.StepFrames(2);
    const Vec3 gate = mission->gate ? mission->gate->position() : Vec3{};
    for (int i = 0; i < 17; ++i) {
        const float a = static_cast<float>(i) * 2.399963f;
        const float r = 12.0f + static_cast<float>(i % 4) * 5.0f;
        Instantiate(TemplateRef{"Brawler"}, Vec3{gate.x + std::cos(a) * r, 0, gate.z - 12 + std::sin(a) * r},
                    Quat::Identity());
    }
    double t = 0;
    auto frame = [&] {
        t += 1.0 / 60;
        car->transform()->SetPosition({8.0f * static_cast<float>(std::sin(t * 0.3)), 0.125f, gate.z - 14});
        engine.Step();
    };
    for (int i = 0; i < 300; ++i) frame();
    std::printf("enemies alive and awake: %d\n", Alive(engine));
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto a = Clock::now();
        frame();
        ms.push_back(Ms(Clock::now() - a));
    }
    std::printf("%-44s p50 %7.3f ms   p95 %7.3f   max %7.3f   (%d frames)\n", "headless frame, gate defence, 20 enemies",
                Pct(ms, 0.5), Pct(ms, 0.95), Pct(ms, 1.0), frames);
    std::printf("enemies alive and awake: %d; time scale %.3f; mission running: %s\n", Alive(engine),
                engine.time().timeScale,
                mission->activeM && !mission->done() && !mission->failed() ? "yes" : "no");
    return 0;
}
