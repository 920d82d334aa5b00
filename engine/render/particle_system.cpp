/*
 * Simulates particle emitters and turns their live particles into world-space billboards. Play
 * starts a cycle with its burst, Simulate moves the particles and then emits new ones from the
 * rate, and RenderParticles converts the result for drawing. The state decides what a step does:
 * Paused freezes everything, while Stopped ends emission but lets living particles finish.
 * Particles are stored in the simulation space, so Emit, gravity and drawing must agree on which
 * space that is.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_service.h"

namespace wt {

WT_REGISTER(ParticleSystem, Behaviour) {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    t.Field("loop", &ParticleSystem::loop);
    t.Field("duration", &ParticleSystem::duration);
    t.Field("rate", &ParticleSystem::rate);
    t.Field("burstCount", &ParticleSystem::burstCount);
    t.Field("startSpeed", &ParticleSystem::startSpeed);
    t.Field("startColor", &ParticleSystem::startColor);
    t.Field("startSize", &ParticleSystem::startSize);
    t.Field("startLifetime", &ParticleSystem::startLifetime);
    t.Field("startRotation", &ParticleSystem::startRotation);
    t.Field("scaleFactor", &ParticleSystem::scaleFactor);
    t.Field("gravityModifier", &ParticleSystem::gravityModifier);
    t.Field("maxParticles", &ParticleSystem::maxParticles);
    t.Field("shapeAngle", &ParticleSystem::shapeAngle);
    t.Field("shapeRadius", &ParticleSystem::shapeRadius);
    t.Field("simulationSpace", &ParticleSystem::simulationSpace);
    t.Field("endColor", &ParticleSystem::endColor);
    t.Field("endSize", &ParticleSystem::endSize);
    t.Field("material", &ParticleSystem::material, "material");
    t.Op("Play", &ParticleSystem::PlayTree);
    t.Op("Stop", &ParticleSystem::StopTree);
}

namespace {
constexpr int kParticleCap = 100000;
const Vec3 kGravity{0, -9.81f, 0};
}  // namespace

void ParticleSystem::Awake() {
    if (RenderService* s = render::Service()) rng_.Seed(s->NextSeed());
}

void ParticleSystem::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    if (RenderService* s = render::Service()) s->Remove(this);
    state_ = State::Stopped;
    particles_.clear();
}

std::vector<ParticleSystem*> ParticleSystem::Tree(bool withChildren) {
    if (!withChildren) return {this};
    std::vector<ParticleSystem*> all = GetComponentsInChildren<ParticleSystem>(true);
    // The system itself goes in front when the search does not begin with it, so it is acted on
    // even if the search leaves it out.
    if (all.empty() || all.front() != this) all.insert(all.begin(), this);
    return all;
}

void ParticleSystem::StartCycle() {
    time_ = 0;
    emitAccumulator_ = 0;
    state_ = State::Playing;
    if (burstCount > 0) Emit(burstCount);
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* p : Tree(withChildren)) {
        // A paused system resumes with its time and particles intact, a stopped one starts a new
        // cycle, and a playing one is left alone, so calling Play twice does not burst twice.
        if (p->state_ == State::Paused) p->state_ = State::Playing;
        else if (p->state_ == State::Stopped) p->StartCycle();
    }
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    for (ParticleSystem* p : Tree(withChildren)) {
        p->state_ = State::Stopped;
        p->emitAccumulator_ = 0;
        if (clear) p->particles_.clear();
    }
}

void ParticleSystem::Pause(bool withChildren) {
    for (ParticleSystem* p : Tree(withChildren))
        if (p->state_ == State::Playing) p->state_ = State::Paused;
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* p : Tree(withChildren)) p->particles_.clear();
}

bool ParticleSystem::isEmitting() const { return state_ == State::Playing && (loop || time_ < duration); }

void ParticleSystem::Emit(int count) {
    // Never loop past the room that is left: a burst of two billion is a few particles' work.
    int room = std::clamp(maxParticles, 0, kParticleCap) - static_cast<int>(particles_.size());
    // Room is negative when maxParticles was lowered below the live count: 1000 alive under a cap
    // of 400 gives -600, and the next test returns.
    count = std::min(count, room);
    if (count <= 0) return;
    Transform* t = transform();
    // The scale is left at one on purpose: the transform's scale does not reach the particles,
    // only scaleFactor does.
    Mat4 toWorld = Mat4::TRS(t->position(), t->rotation(), Vec3::One());
    Quat rot = t->rotation();
    for (int i = 0; i < count; ++i) EmitOne(toWorld, rot);
}

void ParticleSystem::EmitOne(const Mat4& toWorld, const Quat& worldRot) {
    int cap = std::clamp(maxParticles, 0, kParticleCap);
    if (static_cast<int>(particles_.size()) >= cap) return;
    float scale = std::max(scaleFactor, 0.0f);
    // Theta is drawn evenly in angle, not in area, so directions crowd towards the axis.
    float theta = rng_.Range(0.0f, mathf::Clamp(shapeAngle, 0.0f, 180.0f)) * kDeg2Rad;
    float phi = rng_.Range(0.0f, 2 * kPi);
    Vec3 dir{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    Vec2 disc = rng_.InsideUnitCircle() * (std::max(shapeRadius, 0.0f) * scale);
    Live p;
    p.position = {disc.x, disc.y, 0};
    p.velocity = dir * (startSpeed * scale);
    // World particles are converted once, at birth, so later movement of the object does not carry
    // them along.
    if (simulationSpace == ParticleSpace::World) {
        p.position = toWorld.MultiplyPoint(p.position);
        p.velocity = worldRot * p.velocity;
    }
    p.age = 0;
    // The floor keeps the lifetime above zero, since RenderParticles divides by it.
    p.lifetime = std::max(startLifetime, 1e-3f);
    p.size = std::max(startSize, 0.0f) * scale;
    p.rotation = startRotation != 0 ? rng_.Range(-startRotation, startRotation) : 0.0f;
    p.color = startColor;
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (state_ == State::Paused || dt <= 0) return;

    // Age and move what is alive.
    Vec3 g = kGravity * gravityModifier;
    // Gravity is a world direction, so for local particles it is turned back into the object's
    // frame.
    if (simulationSpace == ParticleSpace::Local) g = transform()->rotation().Inverse() * g;
    for (size_t i = 0; i < particles_.size();) {
        Live& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, which is cheap but does not keep order. The index
            // stays put so that the moved particle is also aged in this step.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        ++i;
    }

    if (state_ != State::Playing) return;
    float cycle = std::max(duration, 1e-3f);
    // For a single cycle of 5 s, a step of 0.3 s from 4.9 emits for min(5.2, 5) - 4.9 = 0.1 s;
    // later steps come out negative and are clamped to 0.
    float before = time_;
    time_ += dt;
    // Emission covers the part of this step that lies inside the cycle.
    float emitting = loop ? dt : std::max(0.0f, std::min(time_, cycle) - before);
    if (emitting > 0 && rate > 0) {
        // Bounded before the integer conversion: a huge rate fills the system, nothing more.
        emitAccumulator_ = std::min(emitAccumulator_ + rate * emitting, static_cast<float>(kParticleCap));
        int n = static_cast<int>(std::floor(emitAccumulator_));
        // The fraction carries over, so low rates still emit: at 10 per second and 60 steps per
        // second each step adds about 0.17, giving a particle roughly every sixth step.
        emitAccumulator_ -= static_cast<float>(n);
        Emit(std::min(n, kParticleCap));
    }
    if (loop) {
        // A long step can cross several cycle ends, and each fires its burst: with a cycle of 1,
        // time 0.5 plus a step of 2 gives two bursts and leaves 0.5.
        while (time_ >= cycle) {
            time_ -= cycle;
            if (burstCount > 0) Emit(burstCount);
        }
    } else if (time_ >= cycle && particles_.empty()) {
        // A system that does not loop stays Playing until its last particle dies, so isPlaying can
        // outlast isEmitting.
        state_ = State::Stopped;
    }
}

const std::vector<Particle>& ParticleSystem::RenderParticles() {
    render_.resize(particles_.size());
    bool local = simulationSpace == ParticleSpace::Local;
    Vec3 origin = transform()->position();
    Quat rot = transform()->rotation();
    bool fade = !(endColor == Color::White());
    for (size_t i = 0; i < particles_.size(); ++i) {
        const Live& p = particles_[i];
        float t = p.age / p.lifetime;
        Particle& r = render_[i];
        r.position = local ? origin + rot * p.position : p.position;
        // With size 2, endSize 0.5 and half the life gone, this gives 2 * (1 - 0.25) = 1.5.
        r.size = p.size * (1.0f + (endSize - 1.0f) * t);
        r.rotation = p.rotation;
        if (fade) {
            Color target{p.color.r * endColor.r, p.color.g * endColor.g, p.color.b * endColor.b,
                         p.color.a * endColor.a};
            r.color = Lerp(p.color, target, t);
        } else {
            r.color = p.color;
        }
    }
    return render_;
}

}  // namespace wt
