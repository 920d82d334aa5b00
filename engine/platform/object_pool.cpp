/*
 * Reuses instantiated objects instead of building and destroying them each time. Spawning hands
 * out a parked copy of the template or builds a new one; despawning deactivates the copy and
 * leaves it in the list. Each pooled object has one entry, whose flag and counter tell whether it
 * can be taken and whether a delayed return still applies. At frame end, effects that have gone
 * quiet are parked without being asked, and entries whose object is gone are dropped. The free
 * functions forward to the current engine's pool and have no effect when there is none.
 */
#include "engine/platform/object_pool.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"

namespace wt {
namespace {

// One engine's pool. It runs after the particles have been simulated, so an effect that has
// just played out goes back the same frame.
class PoolService : public Service {
private:
    // The generation rises on each park and each reuse: 0 when built, 1 when parked, 2 when handed
    // out again. It is therefore even while in use and odd while parked.
    struct Entry {
        Ref<GameObject> obj;
        std::string tmpl;
        bool parked = false;
        bool effect = false;  // has particle systems: returns once they have played out
        uint64_t generation = 0;
    };
public:
    int Order() const override { return 450; }

    GameObject* Spawn(const TemplateRef& t, Vec3 pos, Quat rot) {
        if (t.empty()) {
            Log::Error("object pool: spawn of an empty template");
            return nullptr;
        }
        for (Entry& e : entries_) {
            GameObject* obj = e.obj.get();
            // Entries are dropped only at frame end, so until then one may refer to an object that
            // is gone or marked destroyed.
            if (!obj || !e.parked || e.tmpl != t.name || obj->destroyed()) continue;
            e.parked = false;
            ++e.generation;
            // Placed before activation, so that code run on enabling sees the new position.
            obj->transform()->SetPositionAndRotation(pos, rot);
            obj->SetActive(true);
            // A reused body starts at rest, like a fresh copy.
            for (Rigidbody* rb : obj->GetComponentsInChildren<Rigidbody>())
                if (!rb->isKinematic) {
                    rb->SetVelocity({});
                    rb->SetAngularVelocity({});
                }
            return obj;
        }
        return Build(t, pos, rot);
    }

    GameObject* Build(const TemplateRef& t, Vec3 pos, Quat rot) {
        GameObject* obj = Engine::Get().Instantiate(t, pos, rot);
        if (!obj) return nullptr;
        Entry e;
        e.obj = obj;
        e.tmpl = t.name;
        // Inactive children are counted too, so an effect whose particle systems start switched
        // off is still recognised.
        e.effect = !obj->GetComponentsInChildren<ParticleSystem>(true).empty();
        entries_.push_back(std::move(e));
        return obj;
    }

    void Park(GameObject* obj) {
        // Objects the pool did not build are destroyed, so callers can despawn anything without
        // checking first.
        Entry* e = Find(obj);
        if (!e) {
            Destroy(obj);
            return;
        }
        // A second despawn is ignored and leaves the generation alone.
        if (e->parked) return;
        e->parked = true;
        ++e->generation;
        if (obj->transform()->parent()) obj->transform()->SetParent(nullptr, true);
        obj->SetActive(false);
    }

    void ParkLater(GameObject* obj, float delay) {
        Entry* e = Find(obj);
        if (!e) {
            Destroy(obj, delay);
            return;
        }
        if (e->parked) return;
        Ref<GameObject> ref = obj;
        uint64_t gen = e->generation;
        Engine::Get().After(delay, false, [this, ref, gen] {
            // The object may have been parked and reused while the timer ran. If the timer was set
            // at generation 0 and the object was parked (1) and respawned (2), 2 differs from 0
            // and the new user keeps it.
            Entry* cur = Find(ref.get());
            if (cur && !cur->parked && cur->generation == gen) Park(ref.get());
        }, obj);
    }


    bool IsPooled(const GameObject* obj) { return obj && Find(obj); }

    int ParkedCount(const TemplateRef& t) const {
        int n = 0;
        for (const Entry& e : entries_)
            if (e.parked && e.tmpl == t.name && e.obj) ++n;
        return n;
    }

    void Register(std::string_view name, const TemplateRef& t, int prewarm) {
        // Registering a name again replaces its template, and copies already pooled stay under the
        // old one.
        names_[std::string(name)] = t;
        if (t.empty()) return;
        for (int i = 0; i < prewarm; ++i) {
            // Every copy is built before the next is parked through the normal path, so prewarming
            // 3 adds three parked entries. The first failed build ends the loop.
            GameObject* obj = Build(t, {}, Quat::Identity());
            if (!obj) break;
            Park(obj);
        }
    }

    TemplateRef ByName(std::string_view name) const {
        auto it = names_.find(std::string(name));
        // An unregistered name is taken as the template's own name.
        return it != names_.end() ? it->second : TemplateRef{std::string(name)};
    }

    void FrameEnd(float) override {
        for (Entry& e : entries_) {
            GameObject* obj = e.obj.get();
            // Objects without particle systems are never returned here; their users must despawn
            // them.
            if (!obj || e.parked || !e.effect || !obj->activeInHierarchy()) continue;
            bool alive = false;
            for (ParticleSystem* ps : obj->GetComponentsInChildren<ParticleSystem>())
                alive = alive || ps->IsAlive();
            // Its sound is part of the effect too: a blast is not cut short.
            for (AudioSource* a : obj->GetComponentsInChildren<AudioSource>())
                alive = alive || a->isPlaying();
            if (!alive) Park(obj);
        }
        std::erase_if(entries_, [](const Entry& e) { return !e.obj; });
    }

    // Linear search. The pointer goes into a vector that Build may reallocate and the frame-end
    // sweep may shift, so look it up again instead of storing it.
    Entry* Find(const GameObject* obj) {
        if (!obj) return nullptr;
        for (Entry& e : entries_)
            if (e.obj.get() == obj) return &e;
        return nullptr;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, TemplateRef> names_;
};

[[maybe_unused]] const bool kRegistered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<PoolService>(); }, 450);
    return true;
}();

PoolService* Pool() {
    Engine* e = Engine::Current();
    return e ? e->GetService<PoolService>() : nullptr;
}

}  // namespace

namespace ObjectPool {

GameObject* Spawn(const TemplateRef& t, Vec3 position, Quat rotation) {
    PoolService* p = Pool();
    return p ? p->Spawn(t, position, rotation) : nullptr;
}

GameObject* Spawn(std::string_view name, Vec3 position, Quat rotation) {
    PoolService* p = Pool();
    return p ? p->Spawn(p->ByName(name), position, rotation) : nullptr;
}

void Register(std::string_view name, const TemplateRef& t, int prewarm) {
    if (PoolService* p = Pool()) p->Register(name, t, prewarm);
}

void Despawn(GameObject* obj) {
    PoolService* p = Pool();
    if (p && obj) p->Park(obj);
}

void Despawn(GameObject* obj, float delay) {
    PoolService* p = Pool();
    if (!p || !obj) return;
    // A zero or negative delay parks at once, without a timer.
    if (delay <= 0) p->Park(obj);
    else p->ParkLater(obj, delay);
}

bool IsPooled(const GameObject* obj) {
    PoolService* p = Pool();
    return p && p->IsPooled(obj);
}

int ParkedCount(const TemplateRef& t) {
    PoolService* p = Pool();
    return p ? p->ParkedCount(t) : 0;
}

}  // namespace ObjectPool
}  // namespace wt
