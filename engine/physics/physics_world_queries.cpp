// Ray, sweep and overlap queries.
#include "engine/physics/physics_world_impl.h"

namespace wt {

// Queries find their candidates through the world's bounding boxes, so boxes left stale after a
// move could make a query miss a collider or test the wrong one. Each query here calls this before
// its test. The flag makes a run of queries with no change between them pay for one update.
void PhysicsWorld::Impl::EnsureAabbs() {
    if (aabbsDirty) {
        world->updateAabbs();
        aabbsDirty = false;
    }
}

// Gathers hits along the whole ray. Bullet shortens a ray to the fraction a callback returns, so
// handing back m_closestHitFraction unchanged keeps the full length in play. A mesh can report
// several triangles, so one collider may appear more than once and in no order; RaycastAll sorts
// and thins the list.
struct PhysicsWorld::Impl::RayAll : btCollisionWorld::RayResultCallback {
    struct Hit {
        float fraction;
        uint32_t collider;
        btVector3 normal;
    };
    const Impl* impl;
    QueryFilter filter;
    std::vector<Hit> hits;
    RayAll(const Impl* i, const QueryFilter& f) : impl(i), filter(f) {
        // Selects Bullet's GJK ray test for convex shapes in place of its default approximate one.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // First of two filters: this one drops whole objects before their shapes are tested. Colliders
    // are filtered again in addSingleResult, where the shape info tells which collider of the
    // object was struck.
    bool needsCollision(btBroadphaseProxy* p) const override {
        return impl->ObjectQueryable(static_cast<const btCollisionObject*>(p->m_clientObject), filter);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        uint32_t c = impl->ColliderOfRay(r.m_collisionObject, r.m_localShapeInfo);
        // A rejected collider leaves the fraction alone, so it does not hide what lies behind it.
        if (c == kNone || !impl->ColliderQueryable(c, filter)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        // Bullet says through the flag which space the normal is in. A local one needs only the
        // object's rotation, since a direction has no position to move.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({float(r.m_hitFraction), c, n});
        return m_closestHitFraction;
    }
};

// Keeps the nearest accepted hit of a sweep. Unlike RayAll it lowers m_closestHitFraction, which
// lets Bullet skip whatever is farther. A collider still at kNone afterwards means the sweep met
// nothing.
struct PhysicsWorld::Impl::SweepClosest : btCollisionWorld::ConvexResultCallback {
    const Impl* impl;
    QueryFilter filter;
    uint32_t collider = kNone;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    SweepClosest(const Impl* i, const QueryFilter& f) : impl(i), filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return impl->ObjectQueryable(static_cast<const btCollisionObject*>(p->m_clientObject), filter);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Already overlapping at the start: not a hit of the cast.
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;
        uint32_t c = impl->ColliderOfRay(r.m_hitCollisionObject, r.m_localShapeInfo);
        if (c == kNone || !impl->ColliderQueryable(c, filter)) return m_closestHitFraction;
        // Shortened only after both filters have passed, so a filtered collider in front cannot
        // cut off a wanted one behind. Hits accepted at 0.6 and then 0.3 leave 0.3.
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Bullet gives this point in world space for sweeps despite the field's name, so it needs
        // no transform.
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Appends the handle of each accepted collider that touches the query object. It is called per
// contact point, so the same handle can be added repeatedly until OverlapSphere removes the
// repeats. The out and self pointers are borrowed and must outlive the test.
struct PhysicsWorld::Impl::OverlapCollect : btCollisionWorld::ContactResultCallback {
    const Impl* impl;
    QueryFilter filter;
    const btCollisionObject* self;
    std::vector<ColliderHandle>* out;
    OverlapCollect(const Impl* i, const QueryFilter& f, const btCollisionObject* s, std::vector<ColliderHandle>* o)
        : impl(i), filter(f), self(s), out(o) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return impl->ObjectQueryable(static_cast<const btCollisionObject*>(p->m_clientObject), filter);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                             const btCollisionObjectWrapper* w1, int part1, int index1) override {
        // Contact points may be reported while the shapes are still slightly apart. A distance of
        // 0.01 is skipped; 0 and -0.02 count as overlap.
        if (cp.getDistance() > 0.0f) return 0;
        // The query object can be on either side of the pair, and the part and index must come
        // from the same side as the other object, or the wrong collider would be looked up.
        const bool selfFirst = w0->getCollisionObject() == self;
        const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        uint32_t c = selfFirst ? impl->ColliderOf(other, part1, index1) : impl->ColliderOf(other, part0, index0);
        if (c == kNone || !impl->ColliderQueryable(c, filter)) return 0;
        out->push_back(impl->colliders.HandleOf<ColliderHandle>(c));
        return 0;
    }
};

// Turns a raw result into the public RayHit. A null hit is allowed and means the caller wants only
// the yes or no. The direction decides which way the normal faces, so it must be the direction of
// the cast.
void PhysicsWorld::Impl::FillHit(uint32_t c, Vec3 point, btVector3 n, Vec3 dir, float distance, RayHit* hit) const {
    if (!hit) return;
    const ColliderRec& rec = colliders.At(c);
    Vec3 normal = FromBt(n).Normalized();
    // Two-sided meshes report the triangle's own normal; face the caster.
    if (Dot(normal, dir) > 0.0f) normal = -normal;
    hit->collider = colliders.HandleOf<ColliderHandle>(c);
    // A collider that belongs to no body gives an empty body handle.
    hit->body = rec.body != kNone ? bodies.HandleOf<BodyHandle>(rec.body) : BodyHandle{};
    hit->point = point;
    hit->normal = normal;
    hit->distance = distance;
    hit->userData = rec.desc.userData;
}

// The direction need not be unit length; it is normalised here and distances come out in world
// units. Bad input counts as a miss, and hit is written only when the result is true.
bool PhysicsWorld::Impl::CastRay(Vec3 origin, Vec3 dir, float dist, const QueryFilter& f, RayHit* hit) {
    if (!IsFinite(origin) || !IsFinite(dir) || !(dist > 0.0f) || std::isnan(dist)) return false;
    Vec3 d = dir.Normalized();
    // A normalised direction has a squared length near 1, so a value under 0.5 means there was no
    // usable direction, as with a zero vector.
    if (d.SqrLength() < 0.5f) return false;
    // An infinite distance passes the check above and is cut here, before it could make the end
    // point infinite.
    dist = std::min(dist, kMaxQueryDistance);
    EnsureAabbs();
    btVector3 from = ToBt(origin), to = ToBt(origin + d * dist);
    RayClosest cb(this, f);
    world->rayTest(from, to, cb);
    if (cb.collider == kNone) return false;
    float t = float(cb.m_closestHitFraction);
    // The fraction is a share of the clamped length: with dist 20 and a fraction of 0.25 the hit
    // lies 5 units from the origin.
    FillHit(cb.collider, origin + d * (dist * t), cb.normal, d, dist * t, hit);
    return true;
}

// ------------------------------------------------------------------ queries

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RayHit* hit, uint32_t layerMask,
                           QueryTriggers triggers) {
    Impl::QueryFilter f;
    f.mask = layerMask;
    f.triggers = triggers;
    return impl_->CastRay(origin, direction, maxDistance, f, hit);
}

int PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RayHit>& hits,
                             uint32_t layerMask, QueryTriggers triggers) {
    // Cleared before the input checks, so a rejected call leaves an empty list and not the results
    // of an earlier one.
    hits.clear();
    if (!IsFinite(origin) || !IsFinite(direction) || !(maxDistance > 0.0f)) return 0;
    Vec3 d = direction.Normalized();
    if (d.SqrLength() < 0.5f) return 0;
    float dist = std::min(maxDistance, kMaxQueryDistance);
    impl_->EnsureAabbs();
    Impl::QueryFilter f;
    f.mask = layerMask;
    f.triggers = triggers;
    Impl::RayAll cb(impl_.get(), f);
    impl_->world->rayTest(ToBt(origin), ToBt(origin + d * dist), cb);
    // Nearest first, which the loop below relies on. Equal fractions fall back to the collider
    // index, so ties do not depend on the order Bullet reported them in.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& a, const auto& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider < b.collider;
    });
    // One hit per collider: its nearest.
    for (const auto& h : cb.hits) {
        // Fractions 0.2 on collider 4, 0.5 on collider 7 and 0.6 on collider 4 leave two hits, at
        // 0.2 and 0.5. The scan covers the results kept so far, so its cost grows with the square
        // of the number of colliders hit.
        bool seen = false;
        for (const RayHit& r : hits) seen |= r.collider.index == h.collider;
        if (seen) continue;
        RayHit r;
        impl_->FillHit(h.collider, origin + d * (dist * h.fraction), h.normal, d, dist * h.fraction, &r);
        hits.push_back(r);
    }
    return int(hits.size());
}

bool PhysicsWorld::Linecast(Vec3 start, Vec3 end, RayHit* hit, uint32_t layerMask, QueryTriggers triggers) {
    Vec3 d = end - start;
    float len = d.Length();
    // Written as a negation so that a NaN length fails as well as a zero one, before the division
    // below. Raycast still applies its own length limit, so a very long line is tested only up to
    // kMaxQueryDistance.
    if (!(len > 0.0f)) return false;
    return Raycast(start, d / len, len, hit, layerMask, triggers);
}

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RayHit* hit,
                              uint32_t layerMask, QueryTriggers triggers) {
    // The negated comparisons reject NaN too. An infinite radius is refused, while an infinite
    // maxDistance is allowed and clamped below.
    if (!IsFinite(origin) || !IsFinite(direction) || !(radius > 0.0f) || !std::isfinite(radius) ||
        !(maxDistance > 0.0f))
        return false;
    Vec3 d = direction.Normalized();
    if (d.SqrLength() < 0.5f) return false;
    float dist = std::min(maxDistance, kMaxQueryDistance);
    impl_->EnsureAabbs();
    Impl::QueryFilter f;
    f.mask = layerMask;
    f.triggers = triggers;
    btSphereShape sphere(radius);
    Impl::SweepClosest cb(impl_.get(), f);
    // Both ends use the identity rotation, so the sphere only slides from one centre to the other.
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + d * dist));
    impl_->world->convexSweepTest(&sphere, from, to, cb, 0.0f);
    if (cb.collider == kNone) return false;
    float t = float(cb.m_closestHitFraction);
    // The distance is how far the centre travelled, while the point is where the surfaces met.
    // They differ by the radius, so the point is not origin plus direction times distance.
    impl_->FillHit(cb.collider, FromBt(cb.point), cb.normal, d, dist * t, hit);
    return true;
}

int PhysicsWorld::OverlapSphere(Vec3 center, float radius, std::vector<ColliderHandle>& out, uint32_t layerMask,
                                QueryTriggers triggers) {
    out.clear();
    if (!IsFinite(center) || !(radius > 0.0f) || !std::isfinite(radius)) return 0;
    impl_->EnsureAabbs();
    Impl::QueryFilter f;
    f.mask = layerMask;
    f.triggers = triggers;
    // The sphere and its object belong to the world and are reused by each call, so radius and
    // position must both be set before the test, and two overlap queries on one world must not run
    // at the same time.
    impl_->querySphere->setUnscaledRadius(radius);
    impl_->queryObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Impl::OverlapCollect cb(impl_.get(), f, impl_->queryObject.get(), &out);
    impl_->world->contactTest(impl_->queryObject.get(), cb);
    // Sorting brings equal handles together, which std::unique needs, and gives a steady order by
    // index. A mesh touched on three triangles arrives three times and leaves once.
    std::sort(out.begin(), out.end(), [](ColliderHandle a, ColliderHandle b) { return a.index < b.index; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return int(out.size());
}

}  // namespace wt
