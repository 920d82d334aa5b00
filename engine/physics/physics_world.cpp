// The world as a whole: set-up, layers, the fixed step, meshes.
#include "engine/physics/physics_world_impl.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <cstdio>

namespace wt {

// Sets up the Bullet world, advances it by one step at a time, and keeps the layer matrix and the
// triangle meshes that colliders share. A step saves the old poses, applies kinematic targets,
// drag and gravity, runs the vehicles, lets Bullet solve, and then corrects the result before
// contacts are scanned. The saved poses are what the later corrections fall back on, so the order
// of these phases matters. The public functions check their input and work on records inside Impl,
// reached by handle or index.
PhysicsWorld::Impl::Impl() {
    for (uint32_t& row : matrix) row = kAllLayers;
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                      solver.get(), config.get());
    // Gravity is integrated here, before the step, so that wheels can be
    // sub-stepped against it; the library sees none.
    world->setGravity(btVector3(0, 0, 0));
    // With this off, Bullet refreshes boxes only for active objects during a step, so code that
    // moves or restores an object calls updateSingleAabb itself.
    world->setForceUpdateAllAabbs(false);
    filter.impl = this;
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // These two callbacks are globals in Bullet, not members of a world, so each world constructed
    // assigns the same function again.
    gCompoundChildShapePairCallback = &ChildShapePairFilter;
    gCompoundCompoundChildShapePairCallback = &ChildShapePairFilter;

    querySphere = std::make_unique<btSphereShape>(1.0f);
    queryObject = std::make_unique<btCollisionObject>();
    queryObject->setCollisionShape(querySphere.get());
    // The kind tag lets filters such as the one in SweepBack skip this object, and index -1 refers
    // to no record.
    queryObject->setUserIndex(kKindQuery);
    queryObject->setUserIndex2(-1);
}

PhysicsWorld::Impl::~Impl() {
    // Joints leave first because a Bullet constraint refers to its rigid bodies. The last loop
    // catches colliders that stand without a body; RemoveObject does nothing for those already
    // taken out.
    for (uint32_t i = 0; i < joints.Size(); ++i)
        if (joints.Alive(i)) RemoveJointFromWorld(joints.At(i));
    for (uint32_t i = 0; i < bodies.Size(); ++i)
        if (bodies.Alive(i)) RemoveBodyFromWorld(i);
    for (uint32_t i = 0; i < colliders.Size(); ++i)
        if (colliders.Alive(i)) RemoveObject(colliders.At(i));
    // Library objects are torn down by member order: world before solver,
    // broadphase, dispatcher and configuration.
    world.reset();
}

void PhysicsWorld::Impl::Error(std::string_view msg) const {
    if (onError) {
        onError(msg);
    } else {
        // A string_view need not end in a zero, so its length is passed as the precision.
        std::fprintf(stderr, "physics: %.*s\n", int(msg.size()), msg.data());
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    events.clear();
    contacts.clear();
    // Written as a negation so that NaN is refused as well. The lists are already cleared, so a
    // refused step leaves no events and is not counted.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // Break thresholds depend on the step length, so they are worked out again only when it
    // changes.
    if (dt != lastDt) {
        lastDt = dt;
        for (uint32_t i = 0; i < joints.Size(); ++i)
            if (joints.Alive(i)) UpdateBreakThreshold(joints.At(i));
    }

    for (uint32_t i = 0; i < bodies.Size(); ++i) {
        if (!bodies.Alive(i)) continue;
        BodyRec& b = bodies.At(i);
        if (!b.inWorld) continue;
        // Taken before a kinematic target is applied. The sweep and the runaway repair below both
        // return to this pose.
        BodyPose(b, &b.prevPos, &b.prevRot);
        btRigidBody* rb = b.rb.get();
        b.preStepVelocity = FromBt(rb->getLinearVelocity());
        if (b.desc.isKinematic) {
            if (b.hasTarget) {
                // Only the world transform is written. The interpolation transform keeps the old
                // pose, and Bullet derives the kinematic body's velocity from the difference,
                // which is what pushes things.
                rb->setWorldTransform(ObjToRb(b, b.targetPos, b.targetRot));
                b.hasTarget = false;
                SyncTriggers(i);
            }
            continue;
        }
        if (!rb->isActive()) continue;
        // Dividing keeps the factor between 0 and 1 however large the drag is, so drag can't
        // reverse a motion. Drag 1 with dt 0.02 gives 1 / 1.02, about 0.98.
        float ld = 1.0f / (1.0f + std::max(b.desc.drag, 0.0f) * dt);
        float ad = 1.0f / (1.0f + std::max(b.desc.angularDrag, 0.0f) * dt);
        rb->setLinearVelocity(rb->getLinearVelocity() * ld);
        rb->setAngularVelocity(rb->getAngularVelocity() * ad);
        // Bodies with wheels are left out because their gravity belongs to the sub-steps. The
        // linear factor keeps a frozen axis from gaining speed.
        if (b.desc.useGravity && b.wheels.empty())
            rb->setLinearVelocity(rb->getLinearVelocity() + ToBt(gravity * dt) * rb->getLinearFactor());
    }
    for (uint32_t i = 0; i < bodies.Size(); ++i) {
        if (!bodies.Alive(i)) continue;
        BodyRec& b = bodies.At(i);
        if (b.inWorld && !b.wheels.empty()) StepVehicle(i, dt);
    }

    // Zero sub-steps makes Bullet advance once by exactly dt, with no time carried over to the
    // next call.
    world->stepSimulation(dt, 0);

    for (uint32_t i = 0; i < bodies.Size(); ++i) {
        if (!bodies.Alive(i)) continue;
        BodyRec& b = bodies.At(i);
        if (!b.inWorld) continue;
        btRigidBody* rb = b.rb.get();
        // The sweep starts at the old centre of mass, not at the body frame's origin, and is
        // skipped for a state that is not finite.
        if (!b.desc.isKinematic && b.ccdRadius > 0.0f && StateSane(*rb))
            SweepBack(b, ObjToRb(b, b.prevPos, b.prevRot).getOrigin());
        if (!b.desc.isKinematic && !StateSane(*rb)) {
            // One runaway body would poison every body it touches: put it
            // back where it was, at rest.
            Error("a body's motion ran away (non-finite or faster than 10 km/s); it was stopped");
            btTransform t = ObjToRb(b, b.prevPos, b.prevRot);
            rb->setWorldTransform(t);
            rb->setInterpolationWorldTransform(t);
            rb->setLinearVelocity(btVector3(0, 0, 0));
            rb->setAngularVelocity(btVector3(0, 0, 0));
            // The wheel models carry state of their own, which must not outlive the motion that
            // was just cancelled.
            for (uint32_t wi : b.wheels) wheels.At(wi).model.Reset();
            rb->activate(true);
            world->updateSingleAabb(rb);
        }
        if (!b.desc.isKinematic && rb->getWorldTransform().getOrigin().y() < killFloor) CatchFallen(i);
        // CatchFallen may have taken the body out of the world.
        if (!b.inWorld) continue;
        if (!b.desc.isKinematic && rb->isActive()) {
            float maxW = std::max(b.desc.maxAngularVelocity, 0.0f);
            btVector3 w = rb->getAngularVelocity();
            float len = float(w.length());
            // Scales the vector and keeps its axis: a spin of 20 with a limit of 7 is multiplied
            // by 0.35. An infinite limit never triggers this.
            if (len > maxW && len > 0.0f) rb->setAngularVelocity(w * (maxW / len));
        }
        if (rb->isActive()) SyncTriggers(i);
    }
    for (uint32_t i = 0; i < joints.Size(); ++i) {
        if (!joints.Alive(i)) continue;
        JointRec& j = joints.At(i);
        // Bullet disables a constraint whose impulse passed its breaking threshold; that is how a
        // break is noticed here.
        if (j.constraint && j.inWorld && !j.constraint->isEnabled()) {
            j.broken = true;
            RemoveJointFromWorld(j);
        }
    }
    aabbsDirty = true;
    ScanContacts();
    steps++;
}

// Tells whether a body's state can be kept after a step. Speeds are compared squared, which saves
// the roots, and NaN fails the comparison too.
bool PhysicsWorld::Impl::StateSane(const btRigidBody& rb) {
    const btVector3& p = rb.getWorldTransform().getOrigin();
    const btVector3 v = rb.getLinearVelocity(), w = rb.getAngularVelocity();
    const btQuaternion q = rb.getWorldTransform().getRotation();
    auto fin = [](const btVector3& x) {
        return std::isfinite(x.x()) && std::isfinite(x.y()) && std::isfinite(x.z());
    };
    return fin(p) && fin(v) && fin(w) && std::isfinite(q.w()) && v.length2() < kMaxSpeed * kMaxSpeed &&
           w.length2() < kMaxSpeed * kMaxSpeed;
}

// ====================================================================== API

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetErrorHandler(std::function<void(std::string_view)> handler) {
    impl_->onError = std::move(handler);
}

void PhysicsWorld::SetGravity(Vec3 g) {
    if (!IsFinite(g)) {
        impl_->Error("gravity must be finite");
        return;
    }
    impl_->gravity = g;
}
Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }

// Both rows are changed together so that the matrix stays symmetric. An unchanged setting returns
// early, because a change rebuilds every body.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        impl_->Error("layer out of range 0..31");
        return;
    }
    uint32_t* m = impl_->matrix;
    bool was = (m[a] >> b) & 1u;
    if (was == collide) return;
    if (collide) {
        // For layers 3 and 5 this sets bit 5 in row 3 and bit 3 in row 5.
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    // Pairs were filtered with the old matrix: re-enter everything.
    for (uint32_t i = 0; i < impl_->bodies.Size(); ++i)
        if (impl_->bodies.Alive(i)) impl_->RebuildBody(i);
    // Colliders on a body were handled by RebuildBody; only those standing alone and currently in
    // the world are left.
    for (uint32_t i = 0; i < impl_->colliders.Size(); ++i) {
        if (!impl_->colliders.Alive(i)) continue;
        ColliderRec& c = impl_->colliders.At(i);
        if (c.body == kNone && c.objectInWorld) {
            impl_->RemoveObject(c);
            impl_->AddObject(c);
        }
    }
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (impl_->matrix[a] >> b) & 1u;
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    return ValidLayer(layer) ? impl_->matrix[layer] : 0u;
}

void PhysicsWorld::Step(float dt) { impl_->Step(dt); }
std::span<const ContactEvent> PhysicsWorld::Events() const { return impl_->events; }
std::span<const ContactSample> PhysicsWorld::Contacts(const ContactEvent& e) const {
    const auto& c = impl_->contacts;
    // The subtraction can't wrap because the first test has passed. With 8 samples, first 6 and
    // count 3, 3 > 2 gives an empty span, as for a stale event whose range no longer fits.
    if (e.firstContact > c.size() || e.contactCount > c.size() - e.firstContact) return {};
    return std::span<const ContactSample>(c.data() + e.firstContact, e.contactCount);
}
uint64_t PhysicsWorld::StepCount() const { return impl_->steps; }

// ------------------------------------------------------------------- meshes

MeshHandle PhysicsWorld::CreateMesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices,
                                    std::string* error) {
    auto fail = [&](std::string msg) {
        impl_->Error(msg);
        if (error) *error = std::move(msg);
        return MeshHandle{};
    };
    if (vertices.empty() || indices.empty()) return fail("mesh without triangles");
    if (indices.size() % 3 != 0) return fail("mesh index count is not a multiple of 3");
    // Bullet takes its counts as int, and each vertex becomes three scalars, hence the division by
    // 3.
    if (vertices.size() > size_t(std::numeric_limits<int>::max()) / 3 ||
        indices.size() > size_t(std::numeric_limits<int>::max()))
        return fail("mesh too large");
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!IsFinite(vertices[i])) return fail("mesh vertex " + std::to_string(i) + " is not finite");
    // Bullet follows the indices without checking them, so a bad one has to be stopped before the
    // tree is built.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            return fail("mesh index " + std::to_string(i) + " is out of range (" + std::to_string(indices[i]) +
                        " >= " + std::to_string(vertices.size()) + ")");
    MeshRec m;
    m.vertices.reserve(vertices.size() * 3);
    for (Vec3 v : vertices) {
        m.vertices.push_back(v.x);
        m.vertices.push_back(v.y);
        m.vertices.push_back(v.z);
    }
    m.indices.assign(indices.begin(), indices.end());
    m.points.assign(vertices.begin(), vertices.end());
    // The array keeps raw pointers into the two vectors. Moving the record keeps their buffers in
    // place, but growing or reassigning either vector afterwards would leave Bullet with dangling
    // pointers.
    m.array = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), m.indices.data(),
                                                           int(3 * sizeof(int)), int(vertices.size()),
                                                           m.vertices.data(), int(3 * sizeof(btScalar)));
    m.bvh = std::make_unique<btBvhTriangleMeshShape>(m.array.get(), true, true);
    // Unit-scale colliders get a shape of their own over this tree; with the bounds kept on
    // the array they need not walk every triangle again to find them.
    m.array->setPremadeAabb(m.bvh->getLocalAabbMin(), m.bvh->getLocalAabbMax());
    return impl_->meshes.Add<MeshHandle>(std::move(m));
}

// With users left, the record stays and is only marked as released, so shapes built over its tree
// remain valid.
void PhysicsWorld::DestroyMesh(MeshHandle mesh) {
    MeshRec* m = impl_->meshes.Get(mesh);
    if (!m) return;
    m->released = true;
    if (m->users <= 0) impl_->meshes.Remove(mesh.index);
}

// A released mesh counts as dead here even while colliders still hold its record.
bool PhysicsWorld::IsAlive(MeshHandle mesh) const {
    const MeshRec* m = impl_->meshes.Get(mesh);
    return m && !m->released;
}

}  // namespace wt
