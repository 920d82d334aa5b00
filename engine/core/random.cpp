/*
 * Turns a 64-bit seed into a repeatable stream of numbers and shapes it into floats, ints and
 * points. Each draw goes through Next(), which advances the four state words, so a result depends
 * on the seed and on how many draws came before. The functions in Random forward to the engine's
 * generator, so their callers share and advance one stream.
 */
#include "engine/core/random.h"

#include <cmath>

#include "engine/core/engine.h"

namespace wt {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Rng::Seed(uint64_t seed) {
    // SplitMix advances the local seed and yields four different words, so the state cannot be all
    // zero, a state in which Next() would return 0 forever.
    for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Rng::Next() {  // xoshiro256**
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

float Rng::Value() { return static_cast<float>((Next() >> 40) * (1.0 / 16777215.0)); }
float Rng::Range(float min, float max) { return min + (max - min) * Value(); }
int Rng::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Widened to 64 bits because the difference can overflow an int. Range(2, 5) has span 3 and
    // gives 2, 3 or 4.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<int64_t>(Next() % span));
}
Vec3 Rng::InsideUnitSphere() {
    for (;;) {
        Vec3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.SqrLength() <= 1.0f) return v;
    }
}
Vec2 Rng::InsideUnitCircle() {
    for (;;) {
        Vec2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.x * v.x + v.y * v.y <= 1.0f) return v;
    }
}
Vec3 Rng::OnUnitSphere() {
    for (;;) {
        Vec3 v = InsideUnitSphere();
        // Points within 0.01 of the centre are redrawn, as their direction is poorly defined.
        if (v.SqrLength() > 1e-4f) return v.Normalized();
    }
}

namespace Random {
float value() { return Engine::Get().rng().Value(); }
float Range(float min, float max) { return Engine::Get().rng().Range(min, max); }
int Range(int min, int maxExclusive) { return Engine::Get().rng().Range(min, maxExclusive); }
Vec3 insideUnitSphere() { return Engine::Get().rng().InsideUnitSphere(); }
Vec2 insideUnitCircle() { return Engine::Get().rng().InsideUnitCircle(); }
void InitState(uint64_t seed) { Engine::Get().rng().Seed(seed); }
}  // namespace Random

}  // namespace wt
