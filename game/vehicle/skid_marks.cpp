/*
 * Turns the wheels' skid reports into quads in a single mesh and puffs from a single emitter.
 * Leave compares each contact point with the last one kept for that track and, once the wheel has
 * gone far enough, stores a segment in a ring shared by all tracks. LateUpdate then rebuilds the
 * whole mesh from that ring, since opacity depends on age. Track indices come from NewTrack of the
 * same object; Leave and Lift ignore one that is out of range.
 */
#include "game/vehicle/skid_marks.h"

#include <algorithm>
#include <cmath>

#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"

namespace game {

using namespace wt;

WT_REGISTER(SkidMarks, Behaviour) {
    t.Field("maxSegments", &SkidMarks::maxSegments);
    t.Field("fadeTime", &SkidMarks::fadeTime);
    t.Field("width", &SkidMarks::width);
    t.Field("segmentLength", &SkidMarks::segmentLength);
    t.Field("smokeInterval", &SkidMarks::smokeInterval);
}

namespace {
constexpr Color kRubber{0.015f, 0.015f, 0.018f, 1};
constexpr float kMaxAlpha = 0.9f;  // dark rubber on dark asphalt at night needs most of it
}  // namespace

// An instance whose object is inactive is passed over and a new one made; Awake, not this method,
// records it in `instance`.
SkidMarks* SkidMarks::Scene() {
    if (SkidMarks* s = instance.get().get(); s && s->gameObject()->activeInHierarchy()) return s;
    GameObject* obj = Engine::Get().CreateObject("SkidMarks");
    return obj->AddComponent<SkidMarks>();
}

void SkidMarks::Awake() {
    instance = Ref<SkidMarks>(this);
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "SkidMarks";
    mesh_->subMeshes.resize(1);
    auto* filter = gameObject()->AddComponent<MeshFilter>();
    filter->SetMesh(mesh_);
    auto* renderer = gameObject()->AddComponent<MeshRenderer>();
    renderer->materials = {AssetRef{"material", "unlit_transparent"}};

    GameObject* puff = Engine::Get().CreateObject("TyreSmoke", transform());
    auto* ps = puff->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->loop = false;
    ps->rate = 0;
    ps->startSpeed = 0.9f;
    ps->startSize = 0.8f;
    ps->endSize = 2.4f;
    ps->startLifetime = 1.6f;
    ps->startRotation = 180;
    ps->startColor = Color{0.72f, 0.72f, 0.74f, 0.22f};
    ps->endColor = Color{1, 1, 1, 0};
    ps->gravityModifier = -0.04f;
    ps->shapeAngle = 70;
    ps->shapeRadius = 0.2f;
    ps->maxParticles = 400;
    // One emitter serves every wheel and is moved for each puff; world space keeps earlier puffs
    // where they were let go.
    ps->simulationSpace = ParticleSpace::World;
    puff->transform()->SetRotation(Quat::Euler(-90, 0, 0));  // +Z up: the puffs rise
    smoke_ = Ref<ParticleSystem>(ps);
}

int SkidMarks::NewTrack() {
    tracks_.emplace_back();
    return static_cast<int>(tracks_.size() - 1);
}

void SkidMarks::Leave(int track, Vec3 point, Vec3 side, float strength) {
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
    Track& t = tracks_[static_cast<size_t>(track)];
    side.y = 0;
    if (side.Length() < 1e-3f) side = Vec3::Right();
    side = side.Normalized();
    const float now = Time::time();
    // Timed per track and done before the distance tests, so a wheel spinning on the spot still
    // smokes.
    if (ParticleSystem* ps = smoke_.get(); ps && now - t.lastPuff >= smokeInterval) {
        t.lastPuff = now;
        ps->transform()->SetPosition(point + Vec3{0, 0.25f, 0});
        ps->Emit(1);
    }
    const float moved = Distance(point, t.last);
    // With segmentLength at 0.3 the limit is 4 * 0.5 = 2 m: a longer jump starts afresh instead of
    // drawing a strip across the gap.
    if (!t.down || moved > 4 * std::max(segmentLength, 0.5f)) {
        // A fresh strip (or the car was put somewhere else).
        t.down = true;
        t.last = point;
        t.lastSide = side;
        return;
    }
    // `last` stays put here, so short steps add up until they reach segmentLength.
    if (moved < segmentLength) return;
    if (maxSegments <= 0) return;
    // The lift climbs 0.5 mm a segment from about 15 mm to 25 mm, then starts over.
    layer_ = layer_ >= 0.01f ? 0 : layer_ + 0.0005f;
    const float lift = 0.015f + layer_;
    const float h = width * 0.5f;
    Segment s;
    // Starting from the previous point and side joins this segment to the end of the one before.
    s.a0 = t.last - t.lastSide * h + Vec3{0, lift, 0};
    s.a1 = t.last + t.lastSide * h + Vec3{0, lift, 0};
    s.b0 = point - side * h + Vec3{0, lift, 0};
    s.b1 = point + side * h + Vec3{0, lift, 0};
    s.born = now;
    s.strength = std::clamp(strength, 0.3f, 1.0f);
    if (segments_.size() < static_cast<size_t>(maxSegments)) {
        segments_.push_back(s);
    } else {
        // While the ring fills, next_ stays at 0, where the oldest segment lies; the modulo wraps
        // it after the last slot.
        next_ %= segments_.size();
        segments_[next_++] = s;  // the oldest gives way
    }
    t.last = point;
    t.lastSide = side;
    dirty_ = true;
}

void SkidMarks::Lift(int track) {
    if (track >= 0 && track < static_cast<int>(tracks_.size())) tracks_[static_cast<size_t>(track)].down = false;
}

int SkidMarks::segmentCount() const {
    const float now = Time::time();
    return static_cast<int>(std::count_if(segments_.begin(), segments_.end(),
                                          [&](const Segment& s) { return now - s.born < fadeTime; }));
}

void SkidMarks::LateUpdate() {
    if (dirty_ || !segments_.empty()) Rebuild();
}

void SkidMarks::Rebuild() {
    dirty_ = false;
    Mesh& m = *mesh_;
    m.positions.clear();
    m.normals.clear();
    m.colors.clear();
    auto& idx = m.subMeshes[0];
    idx.clear();
    const float now = Time::time();
    bool any = false;
    for (const Segment& s : segments_) {
        const float age = now - s.born;
        if (age >= fadeTime || age < 0) continue;
        any = true;
        Color c = kRubber;
        // Fades linearly: at full strength and half of fadeTime, 0.9 * 1 * 0.5 = 0.45.
        c.a = kMaxAlpha * s.strength * (1 - age / fadeTime);
        const auto base = static_cast<uint32_t>(m.positions.size());
        for (Vec3 p : {s.a0, s.a1, s.b1, s.b0}) {
            m.positions.push_back(p);
            m.normals.push_back(Vec3::Up());
            m.colors.push_back(c);
        }
        // Both windings: seen from above whichever way the car went.
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    // The emptied mesh is still marked changed below; LateUpdate then rests until the next
    // segment.
    if (!any) {
        segments_.clear();  // all faded: start again from an empty ring
        next_ = 0;
    }
    m.RecalculateBounds();
    m.MarkChanged();
}

}  // namespace game
