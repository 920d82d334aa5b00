// Colliders: shapes, and where they hang (a body or the world).
#include "engine/physics/physics_world_impl.h"

namespace wt {

// Stamps the shape with the owning pointer, the collider's layer and its slot index. The stamps
// live on the shape and not on the record, so they must be written again after each BuildShape and
// after a layer change.
void PhysicsWorld::Impl::TagShape(ColliderRec& c, uint32_t index) {
    if (!c.shape) return;
    c.shape->setUserPointer(matrix);
    c.shape->setUserIndex(c.desc.layer);
    c.shape->setUserIndex2(int(index));
}

// Gives back one use taken by BuildShape. The mesh slot goes away only when it is both marked
// released and without users: with two colliders on a released mesh, the first call takes users
// from 2 to 1 and keeps it, the second reaches 0 and removes it.
void PhysicsWorld::Impl::ReleaseMeshUse(MeshHandle h) {
    MeshRec* m = meshes.Get(h);
    if (!m) return;
    m->users--;
    if (m->users <= 0 && m->released) meshes.Remove(h.index);
}

// Builds the library shape of a collider; falls back to a small box (and
// says why) when the description cannot be built.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::BuildShape(ColliderRec& c, bool onMovingBody) {
    // Besides returning the shape, this fills in c.volume and c.concave, and for meshes c.meshRef.
    // Callers clear an old meshRef first, because a fallback return leaves that field untouched.
    const ShapeDesc& s = c.desc.shape;
    c.concave = false;
    auto fallback = [&](const char* why) {
        Error(why);
        // Matches the box below: half extents of 0.05 give sides of 0.1, and 0.1 cubed is 0.001.
        c.volume = 0.001f;
        return std::unique_ptr<btCollisionShape>(new btBoxShape(btVector3(0.05f, 0.05f, 0.05f)));
    };
    switch (s.type) {
        case ShapeType::Box: {
            if (!IsFinite(s.halfExtents)) return fallback("box collider with a non-finite size");
            // Negative sizes lose their sign and zero becomes 0.001, so the box never has a flat
            // side or zero volume.
            Vec3 h{std::max(std::fabs(s.halfExtents.x), 1e-3f), std::max(std::fabs(s.halfExtents.y), 1e-3f),
                   std::max(std::fabs(s.halfExtents.z), 1e-3f)};
            auto* box = new btBoxShape(ToBt(h));
            float minHalf = std::min(h.x, std::min(h.y, h.z));
            // The collision margin lies inside the box, so it has to stay smaller than the
            // thinnest half extent. A half extent of 0.02 gets a margin of 0.01; from 0.08 upwards
            // it stays at 0.04.
            box->setMargin(std::min(0.04f, minHalf * 0.5f));
            c.volume = 8.0f * h.x * h.y * h.z;
            return std::unique_ptr<btCollisionShape>(box);
        }
        case ShapeType::Sphere: {
            if (!IsFinite(s.radius)) return fallback("sphere collider with a non-finite radius");
            float r = std::max(std::fabs(s.radius), 1e-3f);
            c.volume = 4.0f / 3.0f * kPi * r * r * r;
            return std::unique_ptr<btCollisionShape>(new btSphereShape(r));
        }
        case ShapeType::Capsule: {
            if (!IsFinite(s.radius) || !IsFinite(s.height))
                return fallback("capsule collider with a non-finite size");
            float r = std::max(std::fabs(s.radius), 1e-3f);
            // The description gives the full height with both caps, while Bullet wants only the
            // straight middle part. Radius 0.5 and height 2 give 1; height 0.8 would give -0.2 and
            // is clamped to 0, which leaves a sphere.
            float mid = std::max(std::fabs(s.height) - 2.0f * r, 0.0f);
            c.volume = kPi * r * r * mid + 4.0f / 3.0f * kPi * r * r * r;
            btCollisionShape* cap;
            // 0 selects X and 2 selects Z; any other value means Y.
            if (s.axis == 0) {
                cap = new btCapsuleShapeX(r, mid);
            } else if (s.axis == 2) {
                cap = new btCapsuleShapeZ(r, mid);
            } else {
                cap = new btCapsuleShape(r, mid);
            }
            return std::unique_ptr<btCollisionShape>(cap);
        }
        case ShapeType::Mesh: {
            MeshRec* m = meshes.Get(s.mesh);
            // A released mesh takes no new users, even while other colliders still keep it alive.
            if (!m || m->released) return fallback("mesh collider without a mesh");
            if (!IsFinite(s.meshScale)) return fallback("mesh collider with a non-finite scale");
            btVector3 scale = ToBt(s.meshScale);
            bool convex = s.convex;
            // Bullet's triangle mesh shapes are meant for objects that are not moved by the
            // simulation, so a dynamic body gets the hull instead. Callers pass false for static
            // colliders and kinematic bodies.
            if (!convex && onMovingBody) {
                Error("a non-convex mesh collider on a moving body uses its convex hull");
                convex = true;
            }
            // Counted only after the last early return, and always together with meshRef, so each
            // counted use has exactly one handle through which it is later given back.
            m->users++;
            c.meshRef = s.mesh;
            btVector3 mn(1e30f, 1e30f, 1e30f), mx(-1e30f, -1e30f, -1e30f);
            for (Vec3 p : m->points) {
                btVector3 q = ToBt(p) * scale;
                mn.setMin(q);
                mx.setMax(q);
            }
            btVector3 ext = mx - mn;
            // This is the volume of the scaled bounding box, not of the mesh itself. A flat mesh
            // would give 0, so 1e-6 is the lower limit.
            c.volume = std::max(std::fabs(ext.x() * ext.y() * ext.z()), 1e-6f);
            if (convex) {
                auto* hull = new btConvexHullShape();
                // Passing false skips the bounds update for each point; the single recalcLocalAabb
                // call after the loop does it once for all of them.
                for (Vec3 p : m->points) hull->addPoint(ToBt(p) * scale, false);
                hull->recalcLocalAabb();
                hull->optimizeConvexHull();
                return std::unique_ptr<btCollisionShape>(hull);
            }
            c.concave = true;
            if (scale == btVector3(1, 1, 1)) {
                // At unit scale the scaling layer only multiplies by one: use the mesh's tree
                // directly, in a shape of this collider's own (shapes carry its layer tags).
                auto* tri = new btBvhTriangleMeshShape(m->array.get(), m->bvh->usesQuantizedAabbCompression(),
                                                       false);
                // The tree is borrowed, not copied, and so is the triangle array. The mesh record
                // must therefore outlive this shape, which is what the use count ensures.
                tri->setOptimizedBvh(m->bvh->getOptimizedBvh());
                return std::unique_ptr<btCollisionShape>(tri);
            }
            return std::unique_ptr<btCollisionShape>(new btScaledBvhTriangleMeshShape(m->bvh.get(), scale));
        }
    }
    return fallback("collider with an unknown shape");
}

// Swaps in a freshly built shape. The old one must no longer be in use:
// its object out of the world, its body's compound about to be rebuilt.
void PhysicsWorld::Impl::ReplaceShape(ColliderRec& c, uint32_t index, bool onMovingBody) {
    // The old shape stays alive until the object points at the new one. Its mesh use is given back
    // last, since the shape may refer to the mesh's data until it is destroyed.
    auto old = std::move(c.shape);
    MeshHandle oldRef = c.meshRef;
    c.meshRef = {};
    c.shape = BuildShape(c, onMovingBody);
    TagShape(c, index);
    if (c.object) c.object->setCollisionShape(c.shape.get());
    old.reset();
    if (oldRef) ReleaseMeshUse(oldRef);
}

// ---------------------------------------------------------------- colliders

ColliderHandle PhysicsWorld::CreateCollider(const ColliderDesc& desc, BodyHandle body) {
    // Bad input is reported and repaired here, not refused, so the caller gets a handle even when
    // the body is gone or the layer or pose is invalid.
    BodyRec* b = nullptr;
    if (body) {
        b = impl_->bodies.Get(body);
        if (!b) {
            impl_->Error("collider attached to a body that no longer exists; made static");
        }
    }
    ColliderRec rec;
    rec.desc = desc;
    if (!ValidLayer(desc.layer)) {
        impl_->Error("collider layer out of range 0..31; using 0");
        rec.desc.layer = 0;
    }
    if (!IsFinite(desc.position) || !IsFinite(desc.rotation)) {
        impl_->Error("collider pose must be finite; using the identity");
        rec.desc.position = {};
        rec.desc.rotation = {};
    }
    rec.desc.rotation = rec.desc.rotation.Normalized();
    rec.body = b ? body.index : kNone;
    // The record is stored before its shape is built because the shape's tags need the slot index.
    // From here on, work on the stored record; rec has been moved from.
    ColliderHandle h = impl_->colliders.Add<ColliderHandle>(std::move(rec));
    ColliderRec& c = impl_->colliders.At(h.index);
    c.shape = impl_->BuildShape(c, b && !b->desc.isKinematic);
    impl_->TagShape(c, h.index);
    if (b) b->colliders.push_back(h.index);
    impl_->Attach(h.index);
    return h;
}

void PhysicsWorld::DestroyCollider(ColliderHandle collider) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c) return;
    // Teardown runs from user to used: pairs and attachment first, then the object leaves the
    // world and is freed, then the shape it points to, and finally the mesh use behind that shape.
    impl_->PurgePairs(collider.index);
    impl_->Detach(collider.index);
    c = &impl_->colliders.At(collider.index);
    impl_->RemoveObject(*c);
    c->object.reset();
    c->shape.reset();
    // Copied out because the record is gone after Remove.
    MeshHandle mesh = c->meshRef;
    impl_->colliders.Remove(collider.index);
    if (mesh) impl_->ReleaseMeshUse(mesh);
}

bool PhysicsWorld::IsAlive(ColliderHandle collider) const { return impl_->colliders.Get(collider) != nullptr; }

// All checks come before Detach, so a refused call leaves the collider where it was. An empty body
// handle is valid and makes it static.
void PhysicsWorld::SetColliderBody(ColliderHandle collider, BodyHandle body, Vec3 position, Quat rotation) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c) return;
    BodyRec* b = body ? impl_->bodies.Get(body) : nullptr;
    if (body && !b) {
        impl_->Error("collider moved to a body that no longer exists");
        return;
    }
    if (!IsFinite(position) || !IsFinite(rotation)) {
        impl_->Error("collider pose must be finite");
        return;
    }
    impl_->Detach(collider.index);
    c = &impl_->colliders.At(collider.index);
    c->desc.position = position;
    c->desc.rotation = rotation.Normalized();
    c->body = b ? body.index : kNone;
    // Only a non-convex mesh depends on what it hangs on: a triangle tree when static or
    // kinematic, a hull on a dynamic body. Other shapes are kept as they are.
    if (c->desc.shape.type == ShapeType::Mesh && !c->desc.shape.convex)
        impl_->ReplaceShape(*c, collider.index, b && !b->desc.isKinematic);
    if (b) b->colliders.push_back(collider.index);
    impl_->Attach(collider.index);
}

// An empty handle can mean either a static collider or one that no longer exists; IsAlive tells
// them apart.
BodyHandle PhysicsWorld::ColliderBody(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    if (!c || c->body == kNone) return {};
    return impl_->bodies.HandleOf<BodyHandle>(c->body);
}

// A static collider moves its own object in place, a trigger is synced from its body, and a solid
// collider on a body needs the whole body rebuilt because its pose is part of the compound.
void PhysicsWorld::SetColliderPose(ColliderHandle collider, Vec3 position, Quat rotation) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c) return;
    if (!IsFinite(position) || !IsFinite(rotation)) {
        impl_->Error("collider pose must be finite");
        return;
    }
    c->desc.position = position;
    c->desc.rotation = rotation.Normalized();
    if (c->body == kNone) {
        if (c->object) {
            c->object->setWorldTransform(impl_->ColliderLocal(*c));
            // Setting the transform does not update the broadphase box, so queries would still
            // find the object at its old place.
            if (c->objectInWorld) impl_->world->updateSingleAabb(c->object.get());
        }
        impl_->aabbsDirty = true;
    } else if (c->desc.isTrigger) {
        impl_->SyncTriggers(c->body);
        if (c->objectInWorld) impl_->world->updateSingleAabb(c->object.get());
    } else {
        impl_->RebuildBody(c->body);
    }
}

Vec3 PhysicsWorld::ColliderWorldPosition(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c ? FromBt(impl_->ColliderWorld(*c).getOrigin()) : Vec3{};
}

Quat PhysicsWorld::ColliderWorldRotation(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c ? FromBt(impl_->ColliderWorld(*c).getRotation()) : Quat{};
}

void PhysicsWorld::SetColliderShape(ColliderHandle collider, const ShapeDesc& shape) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c) return;
    const uint32_t ci = collider.index;
    const bool moving = c->body != kNone && !impl_->bodies.At(c->body).desc.isKinematic;
    // The old shape may be a child of the compound: take the body out first.
    if (c->body != kNone) impl_->RemoveBodyFromWorld(c->body);
    impl_->RemoveObject(*c);
    MeshHandle oldMesh = c->meshRef;
    c->meshRef = {};
    c->desc.shape = shape;
    auto old = std::move(c->shape);
    c->shape = impl_->BuildShape(*c, moving);
    impl_->TagShape(*c, ci);
    if (c->object) c->object->setCollisionShape(c->shape.get());
    if (c->body != kNone) {
        // The compound still points at the old shape until it is rebuilt.
        impl_->RebuildBody(c->body);
    } else if (c->desc.enabled) {
        impl_->AddObject(*c);
    }
    // Freed only now that neither the object nor the rebuilt body uses it, and before its mesh use
    // is given back.
    old.reset();
    if (oldMesh) impl_->ReleaseMeshUse(oldMesh);
}

void PhysicsWorld::SetColliderEnabled(ColliderHandle collider, bool enabled) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c || c->desc.enabled == enabled) return;
    c->desc.enabled = enabled;
    if (!enabled) impl_->PurgePairs(collider.index);
    if (c->body != kNone) {
        impl_->RebuildBody(c->body);
    } else if (enabled) {
        impl_->AddObject(*c);
    } else {
        impl_->RemoveObject(*c);
    }
    impl_->aabbsDirty = true;
}

bool PhysicsWorld::ColliderEnabled(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c && c->desc.enabled;
}

void PhysicsWorld::SetColliderTrigger(ColliderHandle collider, bool trigger) {
    ColliderRec* c = impl_->colliders.Get(collider);
    // Setting the current state again returns early, which avoids a needless rebuild.
    if (!c || c->desc.isTrigger == trigger) return;
    // The flag decides whether the collider is a separate object or part of the body, so both are
    // taken out before it changes and Attach then puts it back in its new role.
    impl_->RemoveObject(*c);
    if (c->body != kNone) impl_->RemoveBodyFromWorld(c->body);
    c->desc.isTrigger = trigger;
    impl_->Attach(collider.index);
}

bool PhysicsWorld::ColliderIsTrigger(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c && c->desc.isTrigger;
}

void PhysicsWorld::SetColliderLayer(ColliderHandle collider, int layer) {
    ColliderRec* c = impl_->colliders.Get(collider);
    if (!c) return;
    if (!ValidLayer(layer)) {
        impl_->Error("collider layer out of range 0..31");
        return;
    }
    if (c->desc.layer == layer) return;
    c->desc.layer = layer;
    impl_->TagShape(*c, collider.index);
    if (c->body != kNone && !c->desc.isTrigger) {
        impl_->RebuildBody(c->body);
    } else if (c->objectInWorld) {
        // Bullet takes an object's collision filter when it is added, so a new layer calls for
        // removing and adding it again.
        impl_->RemoveObject(*c);
        impl_->AddObject(*c);
    }
}

// A dead handle also gives 0, which is a valid layer.
int PhysicsWorld::ColliderLayer(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c ? c->desc.layer : 0;
}

void PhysicsWorld::SetColliderUserData(ColliderHandle collider, void* user) {
    if (ColliderRec* c = impl_->colliders.Get(collider)) c->desc.userData = user;
}

void* PhysicsWorld::ColliderUserData(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    return c ? c->desc.userData : nullptr;
}

// Computes the box from the current pose rather than reading a stored one. On false, for a dead or
// disabled collider or a body outside the world, min and max are left untouched; either may be
// null.
bool PhysicsWorld::ColliderBounds(ColliderHandle collider, Vec3* min, Vec3* max) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    if (!c || !c->shape || !c->desc.enabled) return false;
    if (c->body != kNone && !impl_->bodies.At(c->body).inWorld) return false;
    btVector3 mn, mx;
    c->shape->getAabb(impl_->ColliderWorld(*c), mn, mx);
    if (min) *min = FromBt(mn);
    if (max) *max = FromBt(mx);
    return true;
}

}  // namespace wt
