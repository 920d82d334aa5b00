// Procedural sound: the game's clips are made here, deterministically (seeded noise, no files),
// mono at kSampleRate. Looping clips are made periodic so that their seam is inaudible.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/audio/clip.h"

namespace wt::synth {

constexpr int kSampleRate = 22050;

// A small deterministic generator (splitmix64): same seed, same sequence, on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t NextU64();
    float Uniform();                // [0, 1)
    float Signed() { return Uniform() * 2.0f - 1.0f; }  // [-1, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hiInclusive);

private:
    uint64_t state_;
};

enum class Gun { Machinegun, Shotgun, Carabin, RocketLaunch, Flame };
// The music tracks: menu, garage, two level tracks, two mission tracks, the comic pages.
enum class Theme { Menu, Garage, Level, Level2, Mission, Mission2, Comic };

constexpr int kMetalHitVariants = 4;
constexpr int kExplosionVariants = 2;

// Looping vehicle sounds, at the pitch of an idling engine (the game raises the pitch with rpm).
ClipPtr EngineLoop();
ClipPtr TurboWhine();
ClipPtr SkidLoop();
// Loops for the machine gun and the flame thrower; single shots for the others.
ClipPtr Gunshot(Gun gun);
ClipPtr MetalHit(int variant);   // 0 .. kMetalHitVariants-1 (wraps)
ClipPtr Explosion(int variant);  // 0 .. kExplosionVariants-1 (wraps)
ClipPtr UiBeep();
ClipPtr UiClick();
ClipPtr Swipe();
ClipPtr Pickup();
ClipPtr Money();
ClipPtr Buy();
ClipPtr Install();
ClipPtr Gate();                  // a motor and chain; the game plays it backwards to close
ClipPtr Hurt();
ClipPtr Death();
ClipPtr HelpCall();
// A seamless loop of 30..60 s with chords, bass, drums and a melody (synth_music.cpp). Made
// anew at each call: the game reaches it through the clip cache, which makes it once.
ClipPtr Music(Theme theme);

struct GameClip {
    std::string_view name;  // as in "asset:clip/NAME"
    bool loops;             // made to be played with loop on
    ClipPtr (*make)();
};
// Every clip the game can name.
std::span<const GameClip> GameClips();
// The named game clip, made now; null for an unknown name.
ClipPtr MakeGameClip(std::string_view name);
// Registers every game clip in the cache; each is made on its first use.
void RegisterGameClips(ClipCache& cache);

}  // namespace wt::synth
