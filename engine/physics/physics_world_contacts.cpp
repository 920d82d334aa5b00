// Contacts: touching pairs found after a step, turned into enter and exit events.
#include "engine/physics/physics_world_impl.h"

namespace wt {

// Takes the velocity saved on the body, not the rigid body's current one, which the solver has
// already changed by the time contacts are scanned. A collider without a body counts as standing
// still.
Vec3 PhysicsWorld::Impl::ColliderVelocity(uint32_t ci) const {
    const ColliderRec& c = colliders.At(ci);
    if (c.body == kNone) return {};
    return bodies.At(c.body).preStepVelocity;
}

// Merges two lists in ascending key order: this step's contact points and the pairs active after
// the last scan. Keys only in the old list exit; keys only in the new one may enter.
void PhysicsWorld::Impl::ScanContacts() {
    entries.clear();
    const int nm = dispatcher->getNumManifolds();
    for (int i = 0; i < nm; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        // A manifold can outlive its points. Without points it adds no entry, so a pair that was
        // active will exit below.
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            uint32_t c0 = ColliderOf(o0, pt.m_partId0, pt.m_index0);
            uint32_t c1 = ColliderOf(o1, pt.m_partId1, pt.m_index1);
            if (c0 == kNone || c1 == kNone || c0 == c1) continue;
            // The key ignores body order, so lowIsBody0 keeps it for the normal's sign: c0 = 7 and
            // c1 = 3 give the same key as 3 and 7, with the flag false.
            entries.push_back({PairKey(c0, c1), uint32_t(i), uint32_t(j), c0 < c1,
                               pt.getDistance() <= kTouchSlop});
        }
    }
    // Grouping needs equal keys side by side; manifold and point only fix the order of samples
    // within a pair.
    std::sort(entries.begin(), entries.end(), [](const PairEntry& x, const PairEntry& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.manifold != y.manifold) return x.manifold < y.manifold;
        return x.point < y.point;
    });

    current.clear();
    size_t ai = 0;
    // With active keys 2, 5, 9 and new keys 5, 7, key 2 exits before 5 is handled, 5 carries on, 7
    // may enter, and 9 exits in the loop after the merge.
    auto exitUpTo = [&](uint64_t key) {
        while (ai < active.size() && active[ai].key < key) {
            EmitExit(active[ai]);
            ++ai;
        }
    };
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        bool touching = false;
        while (end < entries.size() && entries[end].key == entries[i].key) {
            touching |= entries[end].touching;
            ++end;
        }
        const uint64_t key = entries[i].key;
        exitUpTo(key);
        const uint32_t lo = PairLow(key), hi = PairHigh(key);
        const bool trigger = colliders.At(lo).desc.isTrigger || colliders.At(hi).desc.isTrigger;
        const bool had = ai < active.size() && active[ai].key == key;
        const ActivePair old = had ? active[ai] : ActivePair{key, trigger};
        if (had) ++ai;
        // An active pair stays on any remaining contact point, even one at 0.002 separation, which
        // is too far apart to enter.
        if (had && old.trigger == trigger) {
            current.push_back(old);
        } else {
            if (had) EmitExit(old);  // turned from trigger to solid or back
            if (touching) {
                current.push_back({key, trigger});
                EmitEnter(key, trigger, i, end);
            }
        }
        i = end;
    }
    while (ai < active.size()) EmitExit(active[ai++]);
    // Pairs were pushed in ascending key order, so the list is already sorted for the next scan's
    // merge.
    active.swap(current);
}

ContactEvent PhysicsWorld::Impl::MakeEvent(uint64_t key, bool trigger, bool enter) const {
    ContactEvent e;
    const uint32_t lo = PairLow(key), hi = PairHigh(key);
    e.type = trigger ? (enter ? ContactEventType::TriggerEnter : ContactEventType::TriggerExit)
                     : (enter ? ContactEventType::CollisionEnter : ContactEventType::CollisionExit);
    e.a = colliders.HandleOf<ColliderHandle>(lo);
    e.b = colliders.HandleOf<ColliderHandle>(hi);
    const ColliderRec& ca = colliders.At(lo);
    const ColliderRec& cb = colliders.At(hi);
    if (ca.body != kNone) e.bodyA = bodies.HandleOf<BodyHandle>(ca.body);
    if (cb.body != kNone) e.bodyB = bodies.HandleOf<BodyHandle>(cb.body);
    e.relativeVelocity = ColliderVelocity(lo) - ColliderVelocity(hi);
    // Marks where this event's samples will begin, so they must be appended after this call and
    // before another event adds its own.
    e.firstContact = uint32_t(contacts.size());
    return e;
}

void PhysicsWorld::Impl::EmitEnter(uint64_t key, bool trigger, size_t first, size_t end) {
    ContactEvent e = MakeEvent(key, trigger, true);
    if (!trigger) {
        // Points are looked up again by manifold and point index, so the dispatcher's manifolds
        // must not change between the scan and this loop.
        for (size_t k = first; k < end; ++k) {
            const PairEntry& pe = entries[k];
            if (!pe.touching) continue;
            const btManifoldPoint& pt =
                dispatcher->getManifoldByIndexInternal(int(pe.manifold))->getContactPoint(int(pe.point));
            ContactSample cp;
            // The midpoint between the two surface points favours neither collider. The normal is
            // then flipped where needed to point from e.b towards e.a.
            cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            // The library's normal points from body1 to body0.
            cp.normal = FromBt(pe.lowIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
            cp.separation = float(pt.getDistance());
            contacts.push_back(cp);
        }
        e.contactCount = uint32_t(contacts.size()) - e.firstContact;
    }
    events.push_back(e);
}

void PhysicsWorld::Impl::EmitExit(const ActivePair& p) {
    ContactEvent e = MakeEvent(p.key, p.trigger, false);
    events.push_back(e);
}

}  // namespace wt
