#include "game/world/breakable_prop.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace game {

using namespace wt;

WT_REGISTER(BreakableProp, Behaviour) {
    t.Field("mass", &BreakableProp::mass);
    t.Field("breakSpeed", &BreakableProp::breakSpeed);
    t.Field("minHitterMass", &BreakableProp::minHitterMass);
    t.Field("tidyDelay", &BreakableProp::tidyDelay);
    t.Field("sinkTime", &BreakableProp::sinkTime);
    t.Field("topple", &BreakableProp::topple);
}

void BreakableProp::OnCollisionEnter(const Collision& c) {
    if (loose_) return;
    Rigidbody* hitter = c.rigidbody;
    if (!hitter || hitter->isKinematic || hitter->mass < minHitterMass) return;
    // The hitter's velocity as they met, before the step stopped it against the static box.
    const Vec3 v = c.relativeVelocity;
    const Vec3 flat{v.x, 0, v.z};
    if (flat.Length() < breakSpeed) return;
    // A plastic collision: both move on with the shared momentum, so a car through a lamp post
    // loses a tenth of its speed, not all of it.
    const float keep = hitter->mass / (hitter->mass + std::max(mass, 0.0f));
    const Vec3 after = flat * keep;
    const Vec3 now = hitter->velocity();
    hitter->SetVelocity({after.x, now.y, after.z});
    // The prop leaves a touch faster than the hitter so the two part.
    Knock(topple ? after * 1.25f : after);
}

void BreakableProp::Knock(Vec3 velocity) {
    if (loose_) return;
    loose_ = true;
    BlankBatches();
    if (looseMesh) {
        auto* filter = gameObject()->AddComponent<MeshFilter>();
        filter->SetMesh(looseMesh);
        auto* renderer = gameObject()->AddComponent<MeshRenderer>();
        renderer->materials = {AssetRef{"material", "default"}, AssetRef{"material", "unlit"}};
    }
    if (Light* l = lamp.get()) l->SetEnabled(false);
    if (Billboard* h = halo.get()) h->SetEnabled(false);

    auto* body = gameObject()->AddComponent<Rigidbody>();
    body->mass = std::max(mass, 1.0f);
    body->angularDrag = 0.4f;
    body->drag = topple ? 0.05f : 0.3f;  // a parked car's brakes are on
    Vec3 v = velocity;
    const Vec3 flat{v.x, 0, v.z};
    const float speed = flat.Length();
    if (topple && speed > 1e-3f) {
        v.y += std::min(1.5f, 0.15f * speed);
        body->SetAngularVelocity(Cross(Vec3::Up(), flat / speed) * std::min(10.0f, 0.9f * speed));
    }
    body->SetVelocity(v);
}

void BreakableProp::BlankBatches() {
    auto blank = [](MeshFilter* f, uint32_t first, uint32_t count) {
        if (!f || count == 0) return;
        std::shared_ptr<Mesh> m = f->sharedMesh();
        if (!m || m->subMeshes.empty()) return;
        auto& idx = m->subMeshes[0];
        if (first >= idx.size()) return;
        const size_t end = std::min<size_t>(idx.size(), size_t(first) + count);
        // Degenerate triangles draw nothing; the batch keeps its layout and its neighbours.
        std::fill(idx.begin() + first, idx.begin() + static_cast<std::ptrdiff_t>(end), idx[first]);
        m->MarkChanged();
    };
    blank(solids.get(), solidsFirst, solidsCount);
    blank(glow.get(), glowFirst, glowCount);
}

void BreakableProp::Update() {
    if (!loose_ || !(tidyDelay > 0)) return;
    const float dt = Time::deltaTime();
    if (!sinking_) {
        looseFor_ += dt;
        if (looseFor_ < tidyDelay) return;
        // Tidied away: it stops taking part and slides down out of sight.
        sinking_ = true;
        if (auto* body = GetComponent<Rigidbody>()) body->isKinematic = true;
        for (Collider* c : gameObject()->GetComponents<Collider>()) c->SetEnabled(false);
    }
    const float depth = 2.0f;
    const float step = sinkTime > 0 ? depth * dt / sinkTime : depth;
    sunk_ += step;
    transform()->SetPosition(transform()->position() - Vec3{0, step, 0});
    if (sunk_ >= depth) Engine::Get().Destroy(gameObject());
}

}  // namespace game
