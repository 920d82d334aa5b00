// Seeded random numbers; the engine owns one generator so runs are reproducible.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace wt {

class Rng {
public:
    explicit Rng(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t Next();
    float Value();                       // [0, 1]
    float Range(float min, float max);   // [min, max]
    int Range(int min, int maxExclusive);  // [min, max) ; min when max <= min
    Vec3 InsideUnitSphere();
    Vec2 InsideUnitCircle();
    Vec3 OnUnitSphere();

private:
    uint64_t s_[4];
};

// Facade over the current engine's generator.
namespace Random {
float value();
float Range(float min, float max);
int Range(int min, int maxExclusive);
Vec3 insideUnitSphere();
Vec2 insideUnitCircle();
void InitState(uint64_t seed);
}  // namespace Random

}  // namespace wt
