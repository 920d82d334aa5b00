// Cost of the animators of a fight: 40 humanoid bodies (gunmen and brawlers) running, attacking
// and reacting to hits. Target: the animators' frame step well under 0.1 ms.
#include <benchmark/benchmark.h>

#include "engine/anim/anim_service.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"

using namespace wt;

namespace {

// Event receivers as the enemies have them.
class BenchRelay : public Behaviour {
    WT_COMPONENT(BenchRelay)
public:
    int calls = 0;
    void AAttack() { ++calls; }
    void ADamage() { ++calls; }
};
WT_REGISTER(BenchRelay, Behaviour) {
    t.Op("AAttack", &BenchRelay::AAttack);
    t.Op("ADamage", &BenchRelay::ADamage);
}

std::vector<Animator*> Fight(Engine& engine, int count) {
    std::vector<Animator*> out;
    for (int i = 0; i < count; ++i) {
        GameObject* g = engine.Instantiate(TemplateRef{"HumanoidRig"}, Vec3{static_cast<float>(i % 8) * 2, 0,
                                                                             static_cast<float>(i / 8) * 2});
        g->AddComponent<BenchRelay>();
        auto a = std::make_unique<Animator>();
        a->controller = {"anim", i % 4 == 0 ? "Gunman" : "Brawler"};
        auto* an = static_cast<Animator*>(g->AddComponentPtr(std::move(a)));
        an->SetInteger("a", 2 + i % 2);  // running or attacking
        out.push_back(an);
    }
    return out;
}

// Mixes in state changes and hit reactions, as a fight does.
void Stir(std::vector<Animator*>& anims, long frame) {
    Animator* a = anims[static_cast<size_t>(frame) % anims.size()];
    if (frame % 7 == 0) a->SetTrigger("d");
    else if (frame % 5 == 0) a->SetInteger("a", a->GetInteger("a") == 2 ? 3 : 2);
}

}  // namespace

// The animation service's frame step alone.
static void BM_Animators40(benchmark::State& state) {
    Engine engine;
    auto anims = Fight(engine, 40);
    engine.StepFrames(2);
    AnimService* svc = engine.GetService<AnimService>();
    long frame = 0;
    for (auto _ : state) {
        Stir(anims, ++frame);
        svc->FrameEnd(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_Animators40)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Whole headless frames of the 40 bodies (animators plus everything else the frame does with
// about 1,200 objects: visibility of their 600 meshes included).
static void BM_Animators40Frame(benchmark::State& state) {
    Engine engine;
    auto anims = Fight(engine, 40);
    engine.StepFrames(2);
    long frame = 0;
    for (auto _ : state) {
        Stir(anims, ++frame);
        engine.Step();
    }
}
BENCHMARK(BM_Animators40Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
