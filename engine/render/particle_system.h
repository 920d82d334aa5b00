// Particle emitters, simulated by the render service every frame (also
// headless, in scaled time) and drawn as camera-facing billboards.
#pragma once

#include <vector>

#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/render/frame.h"

namespace wt {
enum class ParticleSpace : int { Local, World };
}
WT_ENUM(wt::ParticleSpace, "Local", "World")

namespace wt {

// Particles leave a cone around the object's +Z axis (shapeAngle 0: a beam,
// 90: a half sphere) from a disc of shapeRadius. scaleFactor scales size,
// speed and the emitting disc together: the effect's overall scale.
class ParticleSystem : public Behaviour {
    WT_COMPONENT(ParticleSystem)
public:
    bool playOnAwake = true;  // plays whenever the object becomes active
    bool loop = true;
    float duration = 5;       // seconds of emission per cycle
    float rate = 10;          // particles per second
    int burstCount = 0;       // emitted at once when a cycle starts
    float startSpeed = 5;
    Color startColor = Color::White();
    float startSize = 1;
    float startLifetime = 5;
    float startRotation = 0;  // degrees; randomised up to this either way
    float scaleFactor = 1;
    float gravityModifier = 0;
    int maxParticles = 1000;
    float shapeAngle = 25;
    float shapeRadius = 0.5f;
    ParticleSpace simulationSpace = ParticleSpace::Local;
    // Over each particle's life the colour goes from startColor to startColor
    // times endColor, and the size to startSize times endSize.
    Color endColor = Color::White();
    float endSize = 1;
    AssetRef material;  // "asset:material/NAME"; empty: a soft alpha-blended spot

    // Play and Stop act on this system and, by default, every system below it.
    void Play(bool withChildren = true);
    // Emission ends; live particles fade out unless clear is set.
    void Stop(bool withChildren = true, bool clear = false);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    void Emit(int count);
    void PlayTree() { Play(true); }
    void StopTree() { Stop(true); }

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    bool isEmitting() const;
    // Playing, or stopped with particles still alive.
    bool IsAlive() const { return isPlaying() || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }

    struct Live {
        Vec3 position;  // in the simulation space
        Vec3 velocity;
        float age;
        float lifetime;
        float size;
        float rotation;
        Color color;
    };
    const std::vector<Live>& particles() const { return particles_; }

    // Advances by dt seconds (the render service calls this each frame).
    void Simulate(float dt);
    // World-space billboards of the live particles; valid until the next call.
    const std::vector<Particle>& RenderParticles();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    enum class State { Stopped, Playing, Paused };
    void StartCycle();
    void EmitOne(const Mat4& toWorld, const Quat& worldRot);
    std::vector<ParticleSystem*> Tree(bool withChildren);

    State state_ = State::Stopped;
    float time_ = 0;
    float emitAccumulator_ = 0;
    std::vector<Live> particles_;
    std::vector<Particle> render_;
    Rng rng_;
};

}  // namespace wt
