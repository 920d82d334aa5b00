#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wt {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// A pair starts touching at this separation; it stops touching only once the
// contact is gone entirely, so resting contacts do not flicker.
constexpr float kTouchSlop = 1e-3f;
constexpr float kMaxQueryDistance = 1e5f;
// Speeds past this are a fault somewhere, not physics.
constexpr float kMaxSpeed = 1e4f;

enum ObjectKind : int { kKindBody = 1, kKindCollider = 2, kKindQuery = 3 };

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q.Normalized()), ToBt(p)); }

bool IsFinite(float v) { return std::isfinite(v); }
bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-8f;
}
bool ValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

template <class T>
class Slots {
public:
    template <class H>
    H Add(T&& value) {
        uint32_t i;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            i = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slots_[i].value = std::move(value);
        slots_[i].alive = true;
        return H{i, slots_[i].generation};
    }
    template <class H>
    T* Get(H h) {
        if (h.index >= slots_.size()) return nullptr;
        Slot& s = slots_[h.index];
        return (s.alive && s.generation == h.generation) ? &s.value : nullptr;
    }
    template <class H>
    const T* Get(H h) const {
        return const_cast<Slots*>(this)->Get(h);
    }
    T& At(uint32_t i) { return slots_[i].value; }
    const T& At(uint32_t i) const { return slots_[i].value; }
    bool Alive(uint32_t i) const { return i < slots_.size() && slots_[i].alive; }
    uint32_t Generation(uint32_t i) const { return slots_[i].generation; }
    template <class H>
    H HandleOf(uint32_t i) const {
        return H{i, slots_[i].generation};
    }
    void Remove(uint32_t i) {
        slots_[i].alive = false;
        slots_[i].generation++;
        slots_[i].value = T{};
        free_.push_back(i);
    }
    uint32_t Size() const { return static_cast<uint32_t>(slots_.size()); }

private:
    struct Slot {
        T value{};
        uint32_t generation = 1;
        bool alive = false;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

struct MeshRec {
    std::vector<btScalar> vertices;  // x, y, z
    std::vector<int> indices;
    std::vector<Vec3> points;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
    int users = 0;
    bool released = false;
};

struct ColliderRec {
    ColliderDesc desc;
    uint32_t body = kNone;
    std::unique_ptr<btCollisionShape> shape;
    // Static colliders and triggers on bodies are objects of their own; solid
    // colliders on a body are children of the body's compound.
    std::unique_ptr<btCollisionObject> object;
    bool objectInWorld = false;
    int child = -1;
    float volume = 0.0f;
    bool concave = false;  // a triangle mesh, not a hull
    MeshHandle meshRef;    // the mesh this collider's shape holds a use of
};

struct BodyRec {
    BodyDesc desc;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    std::vector<uint32_t> colliders;  // attached, in attach order
    std::vector<uint32_t> children;   // compound child index -> collider
    std::vector<uint32_t> wheels;
    std::vector<uint32_t> joints;
    Vec3 com;
    Vec3 comSetting;
    bool comExplicit = false;
    Vec3 inertia{1, 1, 1};
    Vec3 prevPos;
    Quat prevRot;
    Vec3 preStepVelocity;
    bool enabled = true;
    bool inWorld = false;
    bool canSleep = true;
    bool hasTarget = false;
    Vec3 targetPos;
    Quat targetRot;
    uint32_t layerBits = 0;
    uint32_t collideBits = 0;
    float substepThreshold = 5.0f;
    int substepsBelow = 3;
    int substepsAbove = 1;
};

struct JointRec {
    JointDesc desc;
    uint32_t bodyA = kNone;
    uint32_t bodyB = kNone;
    btTransform frameA;  // in A's body frame
    btTransform frameB;  // in B's body frame, or the world
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    bool inWorld = false;
    bool broken = false;
};

struct WheelRec {
    WheelModel model;
    uint32_t body = kNone;
    Vec3 center;
    int layer = 0;
    void* user = nullptr;
};

struct PairEntry {
    uint64_t key;
    uint32_t manifold;
    uint32_t point;
    bool lowIsBody0;
    bool touching;
};

struct ActivePair {
    uint64_t key;
    bool trigger;
};

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t(a) << 32) | b;
}
uint32_t PairLow(uint64_t k) { return uint32_t(k >> 32); }
uint32_t PairHigh(uint64_t k) { return uint32_t(k & 0xFFFFFFFFu); }

// Children of one compound may sit on different layers; the broadphase sees
// the compound as a whole, so child pairs are filtered here. Shapes carry their
// world's layer matrix and their layer.
bool ChildShapePairFilter(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* m0 = static_cast<const uint32_t*>(s0->getUserPointer());
    auto* m1 = static_cast<const uint32_t*>(s1->getUserPointer());
    if (!m0 || !m1) return true;
    int l0 = s0->getUserIndex(), l1 = s1->getUserIndex();
    if (!ValidLayer(l0) || !ValidLayer(l1)) return true;
    return ((m0[l0] >> l1) & 1u) != 0;
}

}  // namespace

struct PhysicsWorld::Impl {
    // Bullet world
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            return impl->PairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                     static_cast<const btCollisionObject*>(p1->m_clientObject));
        }
    } filter;

    Slots<BodyRec> bodies;
    Slots<ColliderRec> colliders;
    Slots<JointRec> joints;
    Slots<WheelRec> wheels;
    Slots<MeshRec> meshes;

    uint32_t matrix[kLayerCount];
    Vec3 gravity{0, -9.81f, 0};
    uint64_t steps = 0;
    float lastDt = 0.02f;
    bool aabbsDirty = true;

    std::vector<ContactEvent> events;
    std::vector<ContactSample> contacts;
    std::vector<PairEntry> entries;
    std::vector<ActivePair> active;
    std::vector<ActivePair> current;

    std::unique_ptr<btSphereShape> querySphere;
    std::unique_ptr<btCollisionObject> queryObject;

    std::function<void(std::string_view)> onError;

    Impl() {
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
        world->setForceUpdateAllAabbs(false);
        filter.impl = this;
        broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        gCompoundChildShapePairCallback = &ChildShapePairFilter;
        gCompoundCompoundChildShapePairCallback = &ChildShapePairFilter;

        querySphere = std::make_unique<btSphereShape>(1.0f);
        queryObject = std::make_unique<btCollisionObject>();
        queryObject->setCollisionShape(querySphere.get());
        queryObject->setUserIndex(kKindQuery);
        queryObject->setUserIndex2(-1);
    }

    ~Impl() {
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

    void Error(std::string_view msg) const {
        if (onError) {
            onError(msg);
        } else {
            std::fprintf(stderr, "physics: %.*s\n", int(msg.size()), msg.data());
        }
    }

    // ------------------------------------------------------------------ info

    struct ObjInfo {
        uint32_t body = kNone;
        bool dynamic = false;
        bool trigger = false;
        uint32_t layers = 0;
        uint32_t collides = 0;
    };

    ObjInfo Info(const btCollisionObject* o) const {
        ObjInfo info;
        const int kind = o->getUserIndex();
        const int idx = o->getUserIndex2();
        if (kind == kKindBody && idx >= 0 && bodies.Alive(uint32_t(idx))) {
            const BodyRec& b = bodies.At(uint32_t(idx));
            info.body = uint32_t(idx);
            info.dynamic = !b.desc.isKinematic;
            info.layers = b.layerBits;
            info.collides = b.collideBits;
        } else if (kind == kKindCollider && idx >= 0 && colliders.Alive(uint32_t(idx))) {
            const ColliderRec& c = colliders.At(uint32_t(idx));
            info.body = c.body;
            info.dynamic = c.body != kNone && !bodies.At(c.body).desc.isKinematic;
            info.trigger = c.desc.isTrigger;
            info.layers = 1u << c.desc.layer;
            info.collides = matrix[c.desc.layer];
        }
        return info;
    }

    bool PairAllowed(const btCollisionObject* o0, const btCollisionObject* o1) const {
        const ObjInfo a = Info(o0), b = Info(o1);
        if (a.body != kNone && a.body == b.body) return false;
        if (a.body == kNone && b.body == kNone) return false;
        // Solid contact needs something the solver can move.
        if (!a.trigger && !b.trigger && !a.dynamic && !b.dynamic) return false;
        return (a.collides & b.layers) != 0 && (b.collides & a.layers) != 0;
    }

    uint32_t MeshChild(const BodyRec& b) const {
        for (uint32_t c : b.children)
            if (colliders.At(c).concave) return c;
        return b.children.size() == 1 ? b.children[0] : kNone;
    }

    // The collider behind a hit on an object; for a compound, the child index
    // the library reports (a triangle mesh child reports triangles instead).
    uint32_t ColliderOf(const btCollisionObject* o, int partId, int index) const {
        const int kind = o->getUserIndex();
        const int idx = o->getUserIndex2();
        if (kind == kKindCollider) return (idx >= 0 && colliders.Alive(uint32_t(idx))) ? uint32_t(idx) : kNone;
        if (kind != kKindBody || idx < 0 || !bodies.Alive(uint32_t(idx))) return kNone;
        const BodyRec& b = bodies.At(uint32_t(idx));
        if (partId < 0 && index >= 0 && size_t(index) < b.children.size()) return b.children[size_t(index)];
        if (partId >= 0) return MeshChild(b);
        return b.children.size() == 1 ? b.children[0] : kNone;
    }

    uint32_t ColliderOfRay(const btCollisionObject* o,
                           const btCollisionWorld::LocalShapeInfo* info) const {
        if (!info) return ColliderOf(o, -1, -1);
        return ColliderOf(o, info->m_shapePart, info->m_triangleIndex);
    }

    struct QueryFilter {
        uint32_t mask = kAllLayers;
        QueryTriggers triggers = QueryTriggers::Ignore;
        uint32_t ignoreBody = kNone;
    };

    bool ObjectQueryable(const btCollisionObject* o, const QueryFilter& f) const {
        const int kind = o->getUserIndex();
        if (kind == kKindBody) {
            const int idx = o->getUserIndex2();
            if (idx < 0 || !bodies.Alive(uint32_t(idx))) return false;
            if (uint32_t(idx) == f.ignoreBody) return false;
            return (bodies.At(uint32_t(idx)).layerBits & f.mask) != 0;
        }
        if (kind == kKindCollider) {
            const int idx = o->getUserIndex2();
            return idx >= 0 && colliders.Alive(uint32_t(idx)) && ColliderQueryable(uint32_t(idx), f);
        }
        return false;
    }

    bool ColliderQueryable(uint32_t c, const QueryFilter& f) const {
        const ColliderRec& rec = colliders.At(c);
        if (f.ignoreBody != kNone && rec.body == f.ignoreBody) return false;
        if (rec.desc.isTrigger && f.triggers == QueryTriggers::Ignore) return false;
        return ((1u << rec.desc.layer) & f.mask) != 0;
    }

    // ----------------------------------------------------------------- shapes

    void TagShape(ColliderRec& c, uint32_t index) {
        if (!c.shape) return;
        c.shape->setUserPointer(matrix);
        c.shape->setUserIndex(c.desc.layer);
        c.shape->setUserIndex2(int(index));
    }

    void ReleaseMeshUse(MeshHandle h) {
        MeshRec* m = meshes.Get(h);
        if (!m) return;
        m->users--;
        if (m->users <= 0 && m->released) meshes.Remove(h.index);
    }

    // Builds the library shape of a collider; falls back to a small box (and
    // says why) when the description cannot be built.
    std::unique_ptr<btCollisionShape> BuildShape(ColliderRec& c, bool onMovingBody) {
        const ShapeDesc& s = c.desc.shape;
        c.concave = false;
        auto fallback = [&](const char* why) {
            Error(why);
            c.volume = 0.001f;
            return std::unique_ptr<btCollisionShape>(new btBoxShape(btVector3(0.05f, 0.05f, 0.05f)));
        };
        switch (s.type) {
            case ShapeType::Box: {
                if (!IsFinite(s.halfExtents)) return fallback("box collider with a non-finite size");
                Vec3 h{std::max(std::fabs(s.halfExtents.x), 1e-3f), std::max(std::fabs(s.halfExtents.y), 1e-3f),
                       std::max(std::fabs(s.halfExtents.z), 1e-3f)};
                auto* box = new btBoxShape(ToBt(h));
                float minHalf = std::min(h.x, std::min(h.y, h.z));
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
                float mid = std::max(std::fabs(s.height) - 2.0f * r, 0.0f);
                c.volume = kPi * r * r * mid + 4.0f / 3.0f * kPi * r * r * r;
                btCollisionShape* cap;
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
                if (!m || m->released) return fallback("mesh collider without a mesh");
                if (!IsFinite(s.meshScale)) return fallback("mesh collider with a non-finite scale");
                btVector3 scale = ToBt(s.meshScale);
                bool convex = s.convex;
                if (!convex && onMovingBody) {
                    Error("a non-convex mesh collider on a moving body uses its convex hull");
                    convex = true;
                }
                m->users++;
                c.meshRef = s.mesh;
                btVector3 mn(1e30f, 1e30f, 1e30f), mx(-1e30f, -1e30f, -1e30f);
                for (Vec3 p : m->points) {
                    btVector3 q = ToBt(p) * scale;
                    mn.setMin(q);
                    mx.setMax(q);
                }
                btVector3 ext = mx - mn;
                c.volume = std::max(std::fabs(ext.x() * ext.y() * ext.z()), 1e-6f);
                if (convex) {
                    auto* hull = new btConvexHullShape();
                    for (Vec3 p : m->points) hull->addPoint(ToBt(p) * scale, false);
                    hull->recalcLocalAabb();
                    hull->optimizeConvexHull();
                    return std::unique_ptr<btCollisionShape>(hull);
                }
                c.concave = true;
                return std::unique_ptr<btCollisionShape>(new btScaledBvhTriangleMeshShape(m->bvh.get(), scale));
            }
        }
        return fallback("collider with an unknown shape");
    }

    // Swaps in a freshly built shape. The old one must no longer be in use:
    // its object out of the world, its body's compound about to be rebuilt.
    void ReplaceShape(ColliderRec& c, uint32_t index, bool onMovingBody) {
        auto old = std::move(c.shape);
        MeshHandle oldRef = c.meshRef;
        c.meshRef = {};
        c.shape = BuildShape(c, onMovingBody);
        TagShape(c, index);
        if (c.object) c.object->setCollisionShape(c.shape.get());
        old.reset();
        if (oldRef) ReleaseMeshUse(oldRef);
    }

    // ------------------------------------------------------------ body state

    btTransform ObjToRb(const BodyRec& b, Vec3 pos, Quat rot) const {
        btTransform t = ToBt(pos, rot);
        t.setOrigin(t * ToBt(b.com));
        return t;
    }

    void BodyPose(const BodyRec& b, Vec3* pos, Quat* rot) const {
        if (!b.rb) {
            *pos = b.desc.position;
            *rot = b.desc.rotation;
            return;
        }
        const btTransform& t = b.rb->getWorldTransform();
        Quat r = FromBt(t.getRotation());
        *pos = FromBt(t.getOrigin()) - r * b.com;
        *rot = r;
    }

    btTransform BodyFrame(const BodyRec& b) const {
        Vec3 p;
        Quat q;
        BodyPose(b, &p, &q);
        return ToBt(p, q);
    }

    btTransform ColliderLocal(const ColliderRec& c) const { return ToBt(c.desc.position, c.desc.rotation); }

    btTransform ColliderWorld(const ColliderRec& c) const {
        if (c.body == kNone) return ColliderLocal(c);
        return BodyFrame(bodies.At(c.body)) * ColliderLocal(c);
    }

    void SyncTriggers(uint32_t bi) {
        BodyRec& b = bodies.At(bi);
        btTransform frame = BodyFrame(b);
        for (uint32_t ci : b.colliders) {
            ColliderRec& c = colliders.At(ci);
            if (c.object) c.object->setWorldTransform(frame * ColliderLocal(c));
        }
    }

    void ApplyFactors(BodyRec& b) {
        uint32_t k = b.desc.constraints;
        b.rb->setLinearFactor(btVector3((k & kFreezePositionX) ? 0.f : 1.f, (k & kFreezePositionY) ? 0.f : 1.f,
                                        (k & kFreezePositionZ) ? 0.f : 1.f));
        b.rb->setAngularFactor(btVector3((k & kFreezeRotationX) ? 0.f : 1.f, (k & kFreezeRotationY) ? 0.f : 1.f,
                                         (k & kFreezeRotationZ) ? 0.f : 1.f));
    }

    void ApplyMass(BodyRec& b) {
        if (b.desc.isKinematic) {
            b.rb->setMassProps(0.0f, btVector3(0, 0, 0));
            b.rb->setCollisionFlags((b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                    ~btCollisionObject::CF_STATIC_OBJECT);
            b.rb->setActivationState(DISABLE_DEACTIVATION);
        } else {
            b.rb->setMassProps(b.desc.mass, ToBt(b.inertia));
            b.rb->setCollisionFlags(b.rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                                  btCollisionObject::CF_STATIC_OBJECT));
            if (!b.canSleep) {
                b.rb->forceActivationState(DISABLE_DEACTIVATION);
            } else {
                if (b.rb->getActivationState() == DISABLE_DEACTIVATION) b.rb->forceActivationState(ACTIVE_TAG);
                b.rb->activate(true);
            }
        }
        ApplyFactors(b);
        b.rb->updateInertiaTensor();
    }

    void RemoveObject(ColliderRec& c) {
        if (c.object && c.objectInWorld) {
            world->removeCollisionObject(c.object.get());
            c.objectInWorld = false;
        }
    }

    void AddObject(ColliderRec& c) {
        if (!c.object || c.objectInWorld) return;
        world->addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        c.objectInWorld = true;
        world->updateSingleAabb(c.object.get());
    }

    void RemoveBodyFromWorld(uint32_t bi) {
        BodyRec& b = bodies.At(bi);
        for (uint32_t j : b.joints) RemoveJointFromWorld(joints.At(j));
        for (uint32_t ci : b.colliders) RemoveObject(colliders.At(ci));
        if (b.rb && b.inWorld) {
            world->removeRigidBody(b.rb.get());
            b.inWorld = false;
        }
    }

    void AddBodyToWorld(uint32_t bi) {
        BodyRec& b = bodies.At(bi);
        if (!b.enabled || !b.rb) return;
        if (!b.inWorld) {
            world->addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            b.inWorld = true;
            world->updateSingleAabb(b.rb.get());
        }
        SyncTriggers(bi);
        for (uint32_t ci : b.colliders) {
            ColliderRec& c = colliders.At(ci);
            if (c.desc.enabled && c.object) AddObject(c);
        }
        for (uint32_t j : b.joints) AddJointToWorld(j);
        aabbsDirty = true;
    }

    // Rebuilds a body's compound, centre of mass and inertia from its enabled
    // solid colliders, keeping the body's frame where it is.
    void RebuildBody(uint32_t bi) {
        BodyRec& b = bodies.At(bi);
        Vec3 pos;
        Quat rot;
        BodyPose(b, &pos, &rot);
        RemoveBodyFromWorld(bi);

        std::vector<uint32_t> solid;
        float volume = 0.0f;
        Vec3 weighted;
        for (uint32_t ci : b.colliders) {
            ColliderRec& c = colliders.At(ci);
            c.child = -1;
            if (!c.desc.enabled) continue;
            if (c.desc.isTrigger) continue;
            solid.push_back(ci);
            volume += c.volume;
            weighted += c.desc.position * c.volume;
        }
        Vec3 oldCom = b.com;
        b.com = b.comExplicit ? b.comSetting : (volume > 0.0f ? weighted / volume : Vec3{});

        auto compound = std::make_unique<btCompoundShape>(true, int(solid.size()));
        b.children.clear();
        Vec3 inertia;
        b.layerBits = 0;
        b.collideBits = 0;
        for (uint32_t ci : solid) {
            ColliderRec& c = colliders.At(ci);
            btTransform local = ColliderLocal(c);
            btTransform child = local;
            child.setOrigin(local.getOrigin() - ToBt(b.com));
            c.child = compound->getNumChildShapes();
            compound->addChildShape(child, c.shape.get());
            b.children.push_back(ci);
            b.layerBits |= 1u << c.desc.layer;
            b.collideBits |= matrix[c.desc.layer];

            // Inertia about the centre of mass, kept diagonal in body axes.
            float share = volume > 0.0f ? b.desc.mass * c.volume / volume : b.desc.mass / float(solid.size());
            btVector3 li(0, 0, 0);
            c.shape->calculateLocalInertia(share, li);
            btMatrix3x3 R = local.getBasis();
            btMatrix3x3 I = R.scaled(li) * R.transpose();
            Vec3 d = c.desc.position - b.com;
            float d2 = d.SqrLength();
            inertia += Vec3{I[0][0] + share * (d2 - d.x * d.x), I[1][1] + share * (d2 - d.y * d.y),
                            I[2][2] + share * (d2 - d.z * d.z)};
        }
        if (solid.empty()) inertia = Vec3{0.1f, 0.1f, 0.1f} * b.desc.mass;
        b.inertia = {std::max(inertia.x, 1e-6f), std::max(inertia.y, 1e-6f), std::max(inertia.z, 1e-6f)};

        if (!b.rb) {
            btRigidBody::btRigidBodyConstructionInfo info(b.desc.mass, nullptr, compound.get(), ToBt(b.inertia));
            info.m_friction = 0.775f;  // pairs multiply: 0.6 combined
            info.m_restitution = 0.0f;
            info.m_linearDamping = 0.0f;
            info.m_angularDamping = 0.0f;
            b.rb = std::make_unique<btRigidBody>(info);
            b.rb->setUserIndex(kKindBody);
            b.rb->setUserIndex2(int(bi));
            b.rb->setSleepingThresholds(0.05f, 0.05f);
            b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.rb->setGravity(btVector3(0, 0, 0));
            b.rb->setLinearVelocity(ToBt(b.desc.velocity));
            b.rb->setAngularVelocity(ToBt(b.desc.angularVelocity));
        } else {
            b.rb->setCollisionShape(compound.get());
        }
        b.compound = std::move(compound);
        ApplyMass(b);
        btTransform t = ObjToRb(b, pos, rot);
        b.rb->setWorldTransform(t);
        b.rb->setInterpolationWorldTransform(t);
        b.rb->updateInertiaTensor();
        if (!(oldCom == b.com)) RebuildJointFrames(bi);
        AddBodyToWorld(bi);
    }

    void PurgePairs(uint32_t ci) {
        std::erase_if(active, [ci](const ActivePair& p) { return PairLow(p.key) == ci || PairHigh(p.key) == ci; });
    }

    // Attaches a collider to its body (or the world) per its current state.
    void Attach(uint32_t ci) {
        ColliderRec& c = colliders.At(ci);
        if (c.body == kNone) {
            if (!c.object) {
                c.object = std::make_unique<btCollisionObject>();
                c.object->setUserIndex(kKindCollider);
                c.object->setUserIndex2(int(ci));
            }
            c.object->setCollisionShape(c.shape.get());
            int flags = btCollisionObject::CF_STATIC_OBJECT;
            if (c.desc.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            c.object->setCollisionFlags(flags);
            c.object->setWorldTransform(ColliderLocal(c));
            c.object->setFriction(0.775f);
            c.object->forceActivationState(ISLAND_SLEEPING);
            if (c.desc.enabled) AddObject(c);
            aabbsDirty = true;
            return;
        }
        if (c.desc.isTrigger) {
            if (!c.object) {
                c.object = std::make_unique<btCollisionObject>();
                c.object->setUserIndex(kKindCollider);
                c.object->setUserIndex2(int(ci));
            }
            c.object->setCollisionShape(c.shape.get());
            c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
            c.object->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            c.object.reset();
        }
        RebuildBody(c.body);
    }

    void Detach(uint32_t ci) {
        ColliderRec& c = colliders.At(ci);
        RemoveObject(c);
        if (c.body != kNone) {
            BodyRec& b = bodies.At(c.body);
            std::erase(b.colliders, ci);
            uint32_t bi = c.body;
            c.body = kNone;
            c.child = -1;
            RebuildBody(bi);
        }
    }

    // ---------------------------------------------------------------- joints

    void RemoveJointFromWorld(JointRec& j) {
        if (j.constraint && j.inWorld) {
            world->removeConstraint(j.constraint.get());
            j.inWorld = false;
        }
    }

    void BuildConstraint(uint32_t ji) {
        JointRec& j = joints.At(ji);
        RemoveJointFromWorld(j);
        j.constraint.reset();
        BodyRec& a = bodies.At(j.bodyA);
        btTransform comA(btQuaternion::getIdentity(), -ToBt(a.com));
        btRigidBody* rbB = &btTypedConstraint::getFixedBody();
        btTransform comB = btTransform::getIdentity();
        if (j.bodyB != kNone) {
            BodyRec& b = bodies.At(j.bodyB);
            rbB = b.rb.get();
            comB.setOrigin(-ToBt(b.com));
        }
        j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(*a.rb, *rbB, comA * j.frameA, comB * j.frameB,
                                                                        RO_XYZ);
        const JointDesc& d = j.desc;
        auto lin = [&](JointMotion m, float& lo, float& hi) {
            float l = std::fabs(IsFinite(d.linearLimit) ? d.linearLimit : 0.0f);
            if (m == JointMotion::Locked) {
                lo = hi = 0.0f;
            } else if (m == JointMotion::Limited) {
                lo = -l;
                hi = l;
            } else {
                lo = 1.0f;
                hi = -1.0f;
            }
        };
        btVector3 llo, lhi;
        for (int i = 0; i < 3; ++i) {
            JointMotion m = i == 0 ? d.xMotion : (i == 1 ? d.yMotion : d.zMotion);
            float lo, hi;
            lin(m, lo, hi);
            llo[i] = lo;
            lhi[i] = hi;
        }
        j.constraint->setLinearLowerLimit(llo);
        j.constraint->setLinearUpperLimit(lhi);
        auto ang = [](JointMotion m, float lo, float hi, float& outLo, float& outHi) {
            if (m == JointMotion::Locked) {
                outLo = outHi = 0.0f;
            } else if (m == JointMotion::Limited) {
                outLo = std::min(lo, hi) * kDeg2Rad;
                outHi = std::max(lo, hi) * kDeg2Rad;
            } else {
                outLo = 1.0f;
                outHi = -1.0f;
            }
        };
        auto fin = [](float v, float dflt) { return IsFinite(v) ? v : dflt; };
        float yl = std::min(std::fabs(fin(d.angularYLimit, 45.0f)), 89.0f);
        float zl = std::min(std::fabs(fin(d.angularZLimit, 45.0f)), 180.0f);
        float lo[3], hi[3];
        ang(d.angularXMotion, std::max(fin(d.lowAngularXLimit, -45.0f), -180.0f),
            std::min(fin(d.highAngularXLimit, 45.0f), 180.0f), lo[0], hi[0]);
        ang(d.angularYMotion, -yl, yl, lo[1], hi[1]);
        ang(d.angularZMotion, -zl, zl, lo[2], hi[2]);
        j.constraint->setAngularLowerLimit(btVector3(lo[0], lo[1], lo[2]));
        j.constraint->setAngularUpperLimit(btVector3(hi[0], hi[1], hi[2]));
        j.constraint->setUserConstraintPtr(nullptr);
        j.constraint->setUserConstraintId(int(ji));
        UpdateBreakThreshold(j);
        AddJointToWorld(ji);
    }

    void UpdateBreakThreshold(JointRec& j) {
        if (!j.constraint) return;
        float limit = std::min(j.desc.breakForce, j.desc.breakTorque);
        if (!(limit >= 0.0f) || std::isinf(limit)) {
            j.constraint->setBreakingImpulseThreshold(SIMD_INFINITY);
        } else {
            j.constraint->setBreakingImpulseThreshold(limit * lastDt);
        }
    }

    void AddJointToWorld(uint32_t ji) {
        JointRec& j = joints.At(ji);
        if (!j.constraint || j.inWorld || j.broken) return;
        const BodyRec& a = bodies.At(j.bodyA);
        if (!a.inWorld) return;
        if (j.bodyB != kNone && !bodies.At(j.bodyB).inWorld) return;
        world->addConstraint(j.constraint.get(), !j.desc.enableCollision);
        j.inWorld = true;
    }

    void RebuildJointFrames(uint32_t bi) {
        BodyRec& b = bodies.At(bi);
        for (uint32_t ji : b.joints)
            if (joints.At(ji).constraint) BuildConstraint(ji);
    }

    void DestroyJointAt(uint32_t ji) {
        JointRec& j = joints.At(ji);
        RemoveJointFromWorld(j);
        j.constraint.reset();
        if (j.bodyA != kNone && bodies.Alive(j.bodyA)) std::erase(bodies.At(j.bodyA).joints, ji);
        if (j.bodyB != kNone && bodies.Alive(j.bodyB)) std::erase(bodies.At(j.bodyB).joints, ji);
        joints.Remove(ji);
    }

    // --------------------------------------------------------------- queries

    void EnsureAabbs() {
        if (aabbsDirty) {
            world->updateAabbs();
            aabbsDirty = false;
        }
    }

    struct RayClosest : btCollisionWorld::RayResultCallback {
        const Impl* impl;
        QueryFilter filter;
        uint32_t collider = kNone;
        btVector3 normal{0, 1, 0};
        RayClosest(const Impl* i, const QueryFilter& f) : impl(i), filter(f) {
            // The default sub-simplex cast is off by millimetres on large boxes,
            // enough to make a wheel resting on one jitter.
            m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        }
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->ObjectQueryable(static_cast<const btCollisionObject*>(p->m_clientObject), filter);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            uint32_t c = impl->ColliderOfRay(r.m_collisionObject, r.m_localShapeInfo);
            if (c == kNone || !impl->ColliderQueryable(c, filter)) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            collider = c;
            normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    };

    struct RayAll : btCollisionWorld::RayResultCallback {
        struct Hit {
            float fraction;
            uint32_t collider;
            btVector3 normal;
        };
        const Impl* impl;
        QueryFilter filter;
        std::vector<Hit> hits;
        RayAll(const Impl* i, const QueryFilter& f) : impl(i), filter(f) {
            m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        }
        bool needsCollision(btBroadphaseProxy* p) const override {
            return impl->ObjectQueryable(static_cast<const btCollisionObject*>(p->m_clientObject), filter);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            uint32_t c = impl->ColliderOfRay(r.m_collisionObject, r.m_localShapeInfo);
            if (c == kNone || !impl->ColliderQueryable(c, filter)) return m_closestHitFraction;
            m_collisionObject = r.m_collisionObject;
            btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                             : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hits.push_back({float(r.m_hitFraction), c, n});
            return m_closestHitFraction;
        }
    };

    struct SweepClosest : btCollisionWorld::ConvexResultCallback {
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
            m_closestHitFraction = r.m_hitFraction;
            collider = c;
            normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            point = r.m_hitPointLocal;
            return r.m_hitFraction;
        }
    };

    struct OverlapCollect : btCollisionWorld::ContactResultCallback {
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
            if (cp.getDistance() > 0.0f) return 0;
            const bool selfFirst = w0->getCollisionObject() == self;
            const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
            uint32_t c = selfFirst ? impl->ColliderOf(other, part1, index1) : impl->ColliderOf(other, part0, index0);
            if (c == kNone || !impl->ColliderQueryable(c, filter)) return 0;
            out->push_back(impl->colliders.HandleOf<ColliderHandle>(c));
            return 0;
        }
    };

    void FillHit(uint32_t c, Vec3 point, btVector3 n, Vec3 dir, float distance, RayHit* hit) const {
        if (!hit) return;
        const ColliderRec& rec = colliders.At(c);
        Vec3 normal = FromBt(n).Normalized();
        // Two-sided meshes report the triangle's own normal; face the caster.
        if (Dot(normal, dir) > 0.0f) normal = -normal;
        hit->collider = colliders.HandleOf<ColliderHandle>(c);
        hit->body = rec.body != kNone ? bodies.HandleOf<BodyHandle>(rec.body) : BodyHandle{};
        hit->point = point;
        hit->normal = normal;
        hit->distance = distance;
        hit->userData = rec.desc.userData;
    }

    bool CastRay(Vec3 origin, Vec3 dir, float dist, const QueryFilter& f, RayHit* hit) {
        if (!IsFinite(origin) || !IsFinite(dir) || !(dist > 0.0f) || std::isnan(dist)) return false;
        Vec3 d = dir.Normalized();
        if (d.SqrLength() < 0.5f) return false;
        dist = std::min(dist, kMaxQueryDistance);
        EnsureAabbs();
        btVector3 from = ToBt(origin), to = ToBt(origin + d * dist);
        RayClosest cb(this, f);
        world->rayTest(from, to, cb);
        if (cb.collider == kNone) return false;
        float t = float(cb.m_closestHitFraction);
        FillHit(cb.collider, origin + d * (dist * t), cb.normal, d, dist * t, hit);
        return true;
    }

    // ------------------------------------------------------------------ step

    struct BodyAccess final : WheelBodyAccess {
        btRigidBody* rb = nullptr;
        bool movable = false;
        Vec3 PointVelocity(Vec3 p) const override {
            return FromBt(rb->getVelocityInLocalPoint(ToBt(p) - rb->getCenterOfMassPosition()));
        }
        float InverseEffectiveMass(Vec3 p, Vec3 d) const override {
            if (!movable) return 0.0f;
            btVector3 r = ToBt(p) - rb->getCenterOfMassPosition();
            btVector3 rxd = r.cross(ToBt(d));
            return float(rb->getInvMass() + rxd.dot(rb->getInvInertiaTensorWorld() * rxd));
        }
        void ApplyImpulse(Vec3 impulse, Vec3 p) override {
            if (!movable) return;
            rb->applyImpulse(ToBt(impulse), ToBt(p) - rb->getCenterOfMassPosition());
        }
    };
    std::vector<BodyAccess> grounds;  // per wheel of the vehicle being stepped

    int SubstepsFor(const BodyRec& b) const {
        float speed = b.rb ? float(b.rb->getLinearVelocity().length()) : 0.0f;
        return speed < b.substepThreshold ? b.substepsBelow : b.substepsAbove;
    }

    void CastWheel(uint32_t bi, WheelRec& w) {
        BodyRec& b = bodies.At(bi);
        btTransform frame = BodyFrame(b);
        Vec3 mount = FromBt(frame * ToBt(w.center));
        Quat rot = FromBt(frame.getRotation());
        Vec3 down = rot * Vec3::Down();
        WheelSettings s = w.model.settings;
        float reach = std::max(s.suspensionDistance, 0.0f) + std::max(s.radius, 0.01f);
        if (!IsFinite(reach)) reach = 0.8f;
        QueryFilter f;
        f.mask = ValidLayer(w.layer) ? matrix[w.layer] : kAllLayers;
        f.triggers = QueryTriggers::Ignore;
        f.ignoreBody = bi;
        WheelModel::Cast cast;
        btVector3 from = ToBt(mount), to = ToBt(mount + down * reach);
        RayClosest cb(this, f);
        world->rayTest(from, to, cb);
        if (cb.collider != kNone) {
            const ColliderRec& c = colliders.At(cb.collider);
            cast.hit = true;
            cast.distance = float(cb.m_closestHitFraction) * reach;
            cast.point = mount + down * cast.distance;
            Vec3 n = FromBt(cb.normal).Normalized();
            if (Dot(n, down) > 0.0f) n = -n;
            cast.normal = n;
            cast.collider = colliders.HandleOf<ColliderHandle>(cb.collider);
            if (c.body != kNone) cast.body = bodies.HandleOf<BodyHandle>(c.body);
        }
        w.model.BeginStep(mount, down, rot, cast);
    }

    void StepVehicle(uint32_t bi, float dt) {
        BodyRec& b = bodies.At(bi);
        bool driven = false;
        for (uint32_t wi : b.wheels) driven |= wheels.At(wi).model.motorTorque != 0.0f;
        if (driven && !b.desc.isKinematic) b.rb->activate(true);
        if (!b.desc.isKinematic && !b.rb->isActive()) return;  // asleep: nothing moves

        EnsureAabbs();
        for (uint32_t wi : b.wheels) CastWheel(bi, wheels.At(wi));
        if (b.desc.isKinematic) return;

        BodyAccess self;
        self.rb = b.rb.get();
        self.movable = true;
        const int n = std::max(SubstepsFor(b), 1);
        const float h = dt / float(n);
        const btVector3 g = b.desc.useGravity ? ToBt(gravity) * h : btVector3(0, 0, 0);
        // The ground under each wheel stays the same through the sub-steps.
        grounds.clear();
        for (uint32_t wi : b.wheels) {
            WheelRec& w = wheels.At(wi);
            BodyAccess ga;
            if (w.model.IsGrounded()) {
                if (BodyRec* gb = bodies.Get(w.model.GroundHit().body); gb && gb->rb && gb->inWorld) {
                    ga.rb = gb->rb.get();
                    ga.movable = !gb->desc.isKinematic;
                    if (ga.movable) gb->rb->activate(true);
                }
            }
            grounds.push_back(ga);
        }
        auto groundOf = [&](size_t i) -> BodyAccess* { return grounds[i].rb ? &grounds[i] : nullptr; };
        for (int k = 0; k < n; ++k) {
            for (size_t i = 0; i < b.wheels.size(); ++i) wheels.At(b.wheels[i]).model.Measure(self, groundOf(i));
            b.rb->setLinearVelocity(b.rb->getLinearVelocity() + g * b.rb->getLinearFactor());
            for (size_t i = 0; i < b.wheels.size(); ++i) wheels.At(b.wheels[i]).model.Suspend(self, groundOf(i), h);
            for (size_t i = 0; i < b.wheels.size(); ++i)
                wheels.At(b.wheels[i]).model.BeginGrip(self, groundOf(i), h);
            for (int pass = 0; pass < WheelModel::kGripPasses; ++pass)
                for (size_t i = 0; i < b.wheels.size(); ++i) wheels.At(b.wheels[i]).model.GripPass(self, groundOf(i));
            for (uint32_t wi : b.wheels) wheels.At(wi).model.EndGrip(h);
        }
    }

    void Step(float dt) {
        events.clear();
        contacts.clear();
        if (!(dt > 0.0f) || !std::isfinite(dt)) return;
        if (dt != lastDt) {
            lastDt = dt;
            for (uint32_t i = 0; i < joints.Size(); ++i)
                if (joints.Alive(i)) UpdateBreakThreshold(joints.At(i));
        }

        for (uint32_t i = 0; i < bodies.Size(); ++i) {
            if (!bodies.Alive(i)) continue;
            BodyRec& b = bodies.At(i);
            if (!b.inWorld) continue;
            BodyPose(b, &b.prevPos, &b.prevRot);
            btRigidBody* rb = b.rb.get();
            b.preStepVelocity = FromBt(rb->getLinearVelocity());
            if (b.desc.isKinematic) {
                if (b.hasTarget) {
                    rb->setWorldTransform(ObjToRb(b, b.targetPos, b.targetRot));
                    b.hasTarget = false;
                    SyncTriggers(i);
                }
                continue;
            }
            if (!rb->isActive()) continue;
            float ld = 1.0f / (1.0f + std::max(b.desc.drag, 0.0f) * dt);
            float ad = 1.0f / (1.0f + std::max(b.desc.angularDrag, 0.0f) * dt);
            rb->setLinearVelocity(rb->getLinearVelocity() * ld);
            rb->setAngularVelocity(rb->getAngularVelocity() * ad);
            if (b.desc.useGravity && b.wheels.empty())
                rb->setLinearVelocity(rb->getLinearVelocity() + ToBt(gravity * dt) * rb->getLinearFactor());
        }
        for (uint32_t i = 0; i < bodies.Size(); ++i) {
            if (!bodies.Alive(i)) continue;
            BodyRec& b = bodies.At(i);
            if (b.inWorld && !b.wheels.empty()) StepVehicle(i, dt);
        }

        world->stepSimulation(dt, 0);

        for (uint32_t i = 0; i < bodies.Size(); ++i) {
            if (!bodies.Alive(i)) continue;
            BodyRec& b = bodies.At(i);
            if (!b.inWorld) continue;
            btRigidBody* rb = b.rb.get();
            if (!b.desc.isKinematic && !StateSane(*rb)) {
                // One runaway body would poison every body it touches: put it
                // back where it was, at rest.
                Error("a body's motion ran away (non-finite or faster than 10 km/s); it was stopped");
                btTransform t = ObjToRb(b, b.prevPos, b.prevRot);
                rb->setWorldTransform(t);
                rb->setInterpolationWorldTransform(t);
                rb->setLinearVelocity(btVector3(0, 0, 0));
                rb->setAngularVelocity(btVector3(0, 0, 0));
                for (uint32_t wi : b.wheels) wheels.At(wi).model.Reset();
                rb->activate(true);
                world->updateSingleAabb(rb);
            }
            if (!b.desc.isKinematic && rb->isActive()) {
                float maxW = std::max(b.desc.maxAngularVelocity, 0.0f);
                btVector3 w = rb->getAngularVelocity();
                float len = float(w.length());
                if (len > maxW && len > 0.0f) rb->setAngularVelocity(w * (maxW / len));
            }
            if (rb->isActive()) SyncTriggers(i);
        }
        for (uint32_t i = 0; i < joints.Size(); ++i) {
            if (!joints.Alive(i)) continue;
            JointRec& j = joints.At(i);
            if (j.constraint && j.inWorld && !j.constraint->isEnabled()) {
                j.broken = true;
                RemoveJointFromWorld(j);
            }
        }
        aabbsDirty = true;
        ScanContacts();
        steps++;
    }

    static bool StateSane(const btRigidBody& rb) {
        const btVector3& p = rb.getWorldTransform().getOrigin();
        const btVector3 v = rb.getLinearVelocity(), w = rb.getAngularVelocity();
        const btQuaternion q = rb.getWorldTransform().getRotation();
        auto fin = [](const btVector3& x) {
            return std::isfinite(x.x()) && std::isfinite(x.y()) && std::isfinite(x.z());
        };
        return fin(p) && fin(v) && fin(w) && std::isfinite(q.w()) && v.length2() < kMaxSpeed * kMaxSpeed &&
               w.length2() < kMaxSpeed * kMaxSpeed;
    }

    Vec3 ColliderVelocity(uint32_t ci) const {
        const ColliderRec& c = colliders.At(ci);
        if (c.body == kNone) return {};
        return bodies.At(c.body).preStepVelocity;
    }

    void ScanContacts() {
        entries.clear();
        const int nm = dispatcher->getNumManifolds();
        for (int i = 0; i < nm; ++i) {
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const int np = m->getNumContacts();
            if (np == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                uint32_t c0 = ColliderOf(o0, pt.m_partId0, pt.m_index0);
                uint32_t c1 = ColliderOf(o1, pt.m_partId1, pt.m_index1);
                if (c0 == kNone || c1 == kNone || c0 == c1) continue;
                entries.push_back({PairKey(c0, c1), uint32_t(i), uint32_t(j), c0 < c1,
                                   pt.getDistance() <= kTouchSlop});
            }
        }
        std::sort(entries.begin(), entries.end(), [](const PairEntry& x, const PairEntry& y) {
            if (x.key != y.key) return x.key < y.key;
            if (x.manifold != y.manifold) return x.manifold < y.manifold;
            return x.point < y.point;
        });

        current.clear();
        size_t ai = 0;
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
        active.swap(current);
    }

    ContactEvent MakeEvent(uint64_t key, bool trigger, bool enter) const {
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
        e.firstContact = uint32_t(contacts.size());
        return e;
    }

    void EmitEnter(uint64_t key, bool trigger, size_t first, size_t end) {
        ContactEvent e = MakeEvent(key, trigger, true);
        if (!trigger) {
            for (size_t k = first; k < end; ++k) {
                const PairEntry& pe = entries[k];
                if (!pe.touching) continue;
                const btManifoldPoint& pt =
                    dispatcher->getManifoldByIndexInternal(int(pe.manifold))->getContactPoint(int(pe.point));
                ContactSample cp;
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

    void EmitExit(const ActivePair& p) {
        ContactEvent e = MakeEvent(p.key, p.trigger, false);
        events.push_back(e);
    }
};

// ====================================================================== API

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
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

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        impl_->Error("layer out of range 0..31");
        return;
    }
    uint32_t* m = impl_->matrix;
    bool was = (m[a] >> b) & 1u;
    if (was == collide) return;
    if (collide) {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    // Pairs were filtered with the old matrix: re-enter everything.
    for (uint32_t i = 0; i < impl_->bodies.Size(); ++i)
        if (impl_->bodies.Alive(i)) impl_->RebuildBody(i);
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
    if (vertices.size() > size_t(std::numeric_limits<int>::max()) / 3 ||
        indices.size() > size_t(std::numeric_limits<int>::max()))
        return fail("mesh too large");
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!IsFinite(vertices[i])) return fail("mesh vertex " + std::to_string(i) + " is not finite");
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
    m.array = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), m.indices.data(),
                                                           int(3 * sizeof(int)), int(vertices.size()),
                                                           m.vertices.data(), int(3 * sizeof(btScalar)));
    m.bvh = std::make_unique<btBvhTriangleMeshShape>(m.array.get(), true, true);
    return impl_->meshes.Add<MeshHandle>(std::move(m));
}

void PhysicsWorld::DestroyMesh(MeshHandle mesh) {
    MeshRec* m = impl_->meshes.Get(mesh);
    if (!m) return;
    m->released = true;
    if (m->users <= 0) impl_->meshes.Remove(mesh.index);
}

bool PhysicsWorld::IsAlive(MeshHandle mesh) const {
    const MeshRec* m = impl_->meshes.Get(mesh);
    return m && !m->released;
}

// ------------------------------------------------------------------- bodies

BodyHandle PhysicsWorld::CreateBody(const BodyDesc& desc) {
    BodyRec rec;
    rec.desc = desc;
    if (!IsFinite(desc.position) || !IsFinite(desc.rotation)) {
        impl_->Error("body created with a non-finite pose; placed at the origin");
        rec.desc.position = {};
        rec.desc.rotation = {};
    }
    rec.desc.rotation = rec.desc.rotation.Normalized();
    if (!(desc.mass > 0.0f) || !std::isfinite(desc.mass)) {
        impl_->Error("body mass must be positive and finite; using 1");
        rec.desc.mass = 1.0f;
    }
    if (!IsFinite(desc.velocity)) rec.desc.velocity = {};
    if (!IsFinite(desc.angularVelocity)) rec.desc.angularVelocity = {};
    rec.prevPos = rec.desc.position;
    rec.prevRot = rec.desc.rotation;
    BodyHandle h = impl_->bodies.Add<BodyHandle>(std::move(rec));
    impl_->RebuildBody(h.index);
    return h;
}

void PhysicsWorld::DestroyBody(BodyHandle body) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    const uint32_t bi = body.index;
    while (!b->joints.empty()) impl_->DestroyJointAt(b->joints.back());
    while (!b->wheels.empty()) {
        uint32_t wi = b->wheels.back();
        b->wheels.pop_back();
        impl_->wheels.Remove(wi);
    }
    impl_->RemoveBodyFromWorld(bi);
    btTransform frame = impl_->BodyFrame(*b);
    std::vector<uint32_t> attached = b->colliders;
    b->colliders.clear();
    for (uint32_t ci : attached) {
        ColliderRec& c = impl_->colliders.At(ci);
        btTransform wt = frame * impl_->ColliderLocal(c);
        c.desc.position = FromBt(wt.getOrigin());
        c.desc.rotation = FromBt(wt.getRotation());
        c.body = kNone;
        c.child = -1;
        impl_->RemoveObject(c);
        if (c.desc.shape.type == ShapeType::Mesh && !c.desc.shape.convex) impl_->ReplaceShape(c, ci, false);
        impl_->Attach(ci);
    }
    if (b->rb && b->inWorld) impl_->world->removeRigidBody(b->rb.get());
    impl_->bodies.Remove(bi);
}

bool PhysicsWorld::IsAlive(BodyHandle body) const { return impl_->bodies.Get(body) != nullptr; }

void PhysicsWorld::SetBodyEnabled(BodyHandle body, bool enabled) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->enabled == enabled) return;
    b->enabled = enabled;
    if (enabled) {
        impl_->AddBodyToWorld(body.index);
        b->rb->activate(true);
    } else {
        impl_->RemoveBodyFromWorld(body.index);
        for (uint32_t ci : b->colliders) impl_->PurgePairs(ci);
    }
}

bool PhysicsWorld::BodyEnabled(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b && b->enabled;
}

void PhysicsWorld::SetBodyPose(BodyHandle body, Vec3 position, Quat rotation) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    if (!IsFinite(position) || !IsFinite(rotation)) {
        impl_->Error("body pose must be finite");
        return;
    }
    rotation = rotation.Normalized();
    btTransform t = impl_->ObjToRb(*b, position, rotation);
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    b->rb->updateInertiaTensor();
    b->prevPos = position;
    b->prevRot = rotation;
    b->hasTarget = false;
    if (!b->desc.isKinematic) b->rb->activate(true);
    impl_->SyncTriggers(body.index);
    if (b->inWorld) impl_->world->updateSingleAabb(b->rb.get());
    for (uint32_t ci : b->colliders) {
        ColliderRec& c = impl_->colliders.At(ci);
        if (c.objectInWorld) impl_->world->updateSingleAabb(c.object.get());
    }
}

Vec3 PhysicsWorld::BodyPosition(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    if (!b) return {};
    Vec3 p;
    Quat q;
    impl_->BodyPose(*b, &p, &q);
    return p;
}

Quat PhysicsWorld::BodyRotation(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    if (!b) return {};
    Vec3 p;
    Quat q;
    impl_->BodyPose(*b, &p, &q);
    return q;
}

Vec3 PhysicsWorld::BodyPreviousPosition(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->prevPos : Vec3{};
}

Quat PhysicsWorld::BodyPreviousRotation(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->prevRot : Quat{};
}

void PhysicsWorld::MoveKinematic(BodyHandle body, Vec3 position, Quat rotation) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    if (!IsFinite(position) || !IsFinite(rotation)) {
        impl_->Error("kinematic target must be finite");
        return;
    }
    if (!b->desc.isKinematic) {
        SetBodyPose(body, position, rotation);
        return;
    }
    b->hasTarget = true;
    b->targetPos = position;
    b->targetRot = rotation.Normalized();
}

void PhysicsWorld::SetVelocity(BodyHandle body, Vec3 v) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic) return;
    if (!IsFinite(v) || v.SqrLength() > kMaxSpeed * kMaxSpeed) {
        impl_->Error("velocity must be finite and below 10 km/s");
        return;
    }
    b->rb->setLinearVelocity(ToBt(v));
    b->rb->activate(true);
}

Vec3 PhysicsWorld::Velocity(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? FromBt(b->rb->getLinearVelocity()) : Vec3{};
}

void PhysicsWorld::SetAngularVelocity(BodyHandle body, Vec3 w) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic) return;
    if (!IsFinite(w) || w.SqrLength() > kMaxSpeed * kMaxSpeed) {
        impl_->Error("angular velocity must be finite and below 10000 rad/s");
        return;
    }
    b->rb->setAngularVelocity(ToBt(w));
    b->rb->activate(true);
}

Vec3 PhysicsWorld::AngularVelocity(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? FromBt(b->rb->getAngularVelocity()) : Vec3{};
}

Vec3 PhysicsWorld::PointVelocity(BodyHandle body, Vec3 worldPoint) const {
    const BodyRec* b = impl_->bodies.Get(body);
    if (!b || !IsFinite(worldPoint)) return {};
    return FromBt(b->rb->getVelocityInLocalPoint(ToBt(worldPoint) - b->rb->getCenterOfMassPosition()));
}

void PhysicsWorld::SetMass(BodyHandle body, float mass) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        impl_->Error("body mass must be positive and finite");
        return;
    }
    b->desc.mass = mass;
    impl_->RebuildBody(body.index);
}

float PhysicsWorld::Mass(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.mass : 0.0f;
}

void PhysicsWorld::SetCenterOfMass(BodyHandle body, Vec3 local) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || !IsFinite(local)) return;
    b->comExplicit = true;
    b->comSetting = local;
    impl_->RebuildBody(body.index);
}

void PhysicsWorld::ResetCenterOfMass(BodyHandle body) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    b->comExplicit = false;
    impl_->RebuildBody(body.index);
}

Vec3 PhysicsWorld::CenterOfMass(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->com : Vec3{};
}

Vec3 PhysicsWorld::WorldCenterOfMass(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? FromBt(b->rb->getCenterOfMassPosition()) : Vec3{};
}

Vec3 PhysicsWorld::InertiaTensor(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->inertia : Vec3{};
}

void PhysicsWorld::SetKinematic(BodyHandle body, bool kinematic) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic == kinematic) return;
    b->desc.isKinematic = kinematic;
    if (kinematic) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    b->hasTarget = false;
    // Mesh colliders turn into hulls on a moving body and back.
    for (uint32_t ci : b->colliders) {
        ColliderRec& c = impl_->colliders.At(ci);
        if (c.desc.shape.type == ShapeType::Mesh && !c.desc.shape.convex) {
            impl_->RemoveBodyFromWorld(body.index);
            impl_->ReplaceShape(c, ci, !kinematic);
        }
    }
    impl_->RebuildBody(body.index);
}

bool PhysicsWorld::IsKinematic(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b && b->desc.isKinematic;
}

void PhysicsWorld::SetUseGravity(BodyHandle body, bool use) {
    if (BodyRec* b = impl_->bodies.Get(body)) {
        b->desc.useGravity = use;
        if (use) b->rb->activate(true);
    }
}
bool PhysicsWorld::UseGravity(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b && b->desc.useGravity;
}

void PhysicsWorld::SetDrag(BodyHandle body, float drag) {
    if (BodyRec* b = impl_->bodies.Get(body); b && std::isfinite(drag)) b->desc.drag = std::max(drag, 0.0f);
}
float PhysicsWorld::Drag(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.drag : 0.0f;
}
void PhysicsWorld::SetAngularDrag(BodyHandle body, float drag) {
    if (BodyRec* b = impl_->bodies.Get(body); b && std::isfinite(drag)) b->desc.angularDrag = std::max(drag, 0.0f);
}
float PhysicsWorld::AngularDrag(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.angularDrag : 0.0f;
}
void PhysicsWorld::SetMaxAngularVelocity(BodyHandle body, float w) {
    if (BodyRec* b = impl_->bodies.Get(body); b && !std::isnan(w)) b->desc.maxAngularVelocity = std::max(w, 0.0f);
}
float PhysicsWorld::MaxAngularVelocity(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.maxAngularVelocity : 0.0f;
}

void PhysicsWorld::SetConstraints(BodyHandle body, uint32_t constraints) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    b->desc.constraints = constraints & kFreezeAll;
    impl_->ApplyFactors(*b);
    // Frozen axes also stop moving at once.
    btVector3 v = b->rb->getLinearVelocity() * b->rb->getLinearFactor();
    btVector3 w = b->rb->getAngularVelocity() * b->rb->getAngularFactor();
    b->rb->setLinearVelocity(v);
    b->rb->setAngularVelocity(w);
}
uint32_t PhysicsWorld::Constraints(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.constraints : 0u;
}

void PhysicsWorld::SetBodyUserData(BodyHandle body, void* user) {
    if (BodyRec* b = impl_->bodies.Get(body)) b->desc.userData = user;
}
void* PhysicsWorld::BodyUserData(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? b->desc.userData : nullptr;
}

namespace {
// Turns a force of a mode into either a force (for the step) or an impulse.
bool ModeIsImpulse(ForceMode m) { return m == ForceMode::Impulse || m == ForceMode::VelocityChange; }
}  // namespace

void PhysicsWorld::AddForce(BodyHandle body, Vec3 force, ForceMode mode) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic || !IsFinite(force)) return;
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) force *= b->desc.mass;
    b->rb->activate(true);
    if (ModeIsImpulse(mode)) {
        b->rb->applyCentralImpulse(ToBt(force));
    } else {
        b->rb->applyCentralForce(ToBt(force));
    }
}

void PhysicsWorld::AddRelativeForce(BodyHandle body, Vec3 localForce, ForceMode mode) {
    AddForce(body, BodyRotation(body) * localForce, mode);
}

void PhysicsWorld::AddForceAtPosition(BodyHandle body, Vec3 force, Vec3 worldPoint, ForceMode mode) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic || !IsFinite(force) || !IsFinite(worldPoint)) return;
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) force *= b->desc.mass;
    b->rb->activate(true);
    btVector3 rel = ToBt(worldPoint) - b->rb->getCenterOfMassPosition();
    if (ModeIsImpulse(mode)) {
        b->rb->applyImpulse(ToBt(force), rel);
    } else {
        b->rb->applyForce(ToBt(force), rel);
    }
}

void PhysicsWorld::AddTorque(BodyHandle body, Vec3 torque, ForceMode mode) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic || !IsFinite(torque)) return;
    b->rb->activate(true);
    btVector3 t = ToBt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // Mass-independent: scale by the inertia the torque meets.
        btMatrix3x3 inv = b->rb->getInvInertiaTensorWorld();
        btVector3 dir = t.length2() > 0 ? t.normalized() : btVector3(0, 0, 0);
        btScalar k = dir.dot(inv * dir);
        t = k > 0 ? t / k : btVector3(0, 0, 0);
    }
    if (ModeIsImpulse(mode)) {
        b->rb->applyTorqueImpulse(t);
    } else {
        b->rb->applyTorque(t);
    }
}

void PhysicsWorld::AddRelativeTorque(BodyHandle body, Vec3 localTorque, ForceMode mode) {
    AddTorque(body, BodyRotation(body) * localTorque, mode);
}

void PhysicsWorld::SetCanSleep(BodyHandle body, bool canSleep) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->canSleep == canSleep) return;
    b->canSleep = canSleep;
    if (!b->desc.isKinematic) impl_->ApplyMass(*b);
}

bool PhysicsWorld::IsSleeping(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b && !b->desc.isKinematic && !b->rb->isActive();
}

void PhysicsWorld::WakeUp(BodyHandle body) {
    if (BodyRec* b = impl_->bodies.Get(body); b && !b->desc.isKinematic) b->rb->activate(true);
}

void PhysicsWorld::Sleep(BodyHandle body) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b || b->desc.isKinematic) return;
    if (!b->canSleep) return;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::ConfigureVehicleSubsteps(BodyHandle body, float speedThreshold, int stepsBelow, int stepsAbove) {
    BodyRec* b = impl_->bodies.Get(body);
    if (!b) return;
    b->substepThreshold = std::isfinite(speedThreshold) ? std::max(speedThreshold, 0.0f) : 5.0f;
    b->substepsBelow = std::clamp(stepsBelow, 1, 64);
    b->substepsAbove = std::clamp(stepsAbove, 1, 64);
}

int PhysicsWorld::VehicleSubsteps(BodyHandle body) const {
    const BodyRec* b = impl_->bodies.Get(body);
    return b ? impl_->SubstepsFor(*b) : 0;
}

// ---------------------------------------------------------------- colliders

ColliderHandle PhysicsWorld::CreateCollider(const ColliderDesc& desc, BodyHandle body) {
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
    impl_->PurgePairs(collider.index);
    impl_->Detach(collider.index);
    c = &impl_->colliders.At(collider.index);
    impl_->RemoveObject(*c);
    c->object.reset();
    c->shape.reset();
    MeshHandle mesh = c->meshRef;
    impl_->colliders.Remove(collider.index);
    if (mesh) impl_->ReleaseMeshUse(mesh);
}

bool PhysicsWorld::IsAlive(ColliderHandle collider) const { return impl_->colliders.Get(collider) != nullptr; }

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
    if (c->desc.shape.type == ShapeType::Mesh && !c->desc.shape.convex)
        impl_->ReplaceShape(*c, collider.index, b && !b->desc.isKinematic);
    if (b) b->colliders.push_back(collider.index);
    impl_->Attach(collider.index);
}

BodyHandle PhysicsWorld::ColliderBody(ColliderHandle collider) const {
    const ColliderRec* c = impl_->colliders.Get(collider);
    if (!c || c->body == kNone) return {};
    return impl_->bodies.HandleOf<BodyHandle>(c->body);
}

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
    if (!c || c->desc.isTrigger == trigger) return;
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
        impl_->RemoveObject(*c);
        impl_->AddObject(*c);
    }
}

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
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& a, const auto& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider < b.collider;
    });
    // One hit per collider: its nearest.
    for (const auto& h : cb.hits) {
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
    if (!(len > 0.0f)) return false;
    return Raycast(start, d / len, len, hit, layerMask, triggers);
}

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RayHit* hit,
                              uint32_t layerMask, QueryTriggers triggers) {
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
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + d * dist));
    impl_->world->convexSweepTest(&sphere, from, to, cb, 0.0f);
    if (cb.collider == kNone) return false;
    float t = float(cb.m_closestHitFraction);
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
    impl_->querySphere->setUnscaledRadius(radius);
    impl_->queryObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Impl::OverlapCollect cb(impl_.get(), f, impl_->queryObject.get(), &out);
    impl_->world->contactTest(impl_->queryObject.get(), cb);
    std::sort(out.begin(), out.end(), [](ColliderHandle a, ColliderHandle b) { return a.index < b.index; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return int(out.size());
}

// ------------------------------------------------------------------- joints

JointHandle PhysicsWorld::CreateJoint(const JointDesc& desc) {
    BodyRec* a = impl_->bodies.Get(desc.body);
    if (!a) {
        impl_->Error("joint needs a live body");
        return {};
    }
    BodyRec* b = nullptr;
    if (desc.connectedBody) {
        b = impl_->bodies.Get(desc.connectedBody);
        if (!b) {
            impl_->Error("joint connected to a body that no longer exists");
            return {};
        }
        if (b == a) {
            impl_->Error("joint connects a body to itself");
            return {};
        }
    }
    if (!IsFinite(desc.anchor) || !IsFinite(desc.axis) || !IsFinite(desc.secondaryAxis) ||
        !IsFinite(desc.connectedAnchor)) {
        impl_->Error("joint anchors and axes must be finite");
        return {};
    }
    JointRec rec;
    rec.desc = desc;
    rec.bodyA = desc.body.index;
    rec.bodyB = b ? desc.connectedBody.index : kNone;

    // Joint frame in A: x along axis, y along the secondary axis.
    Vec3 x = desc.axis.Normalized();
    if (x.SqrLength() < 0.5f) x = Vec3::Right();
    Vec3 z = Cross(x, desc.secondaryAxis).Normalized();
    if (z.SqrLength() < 0.5f) z = Cross(x, std::fabs(x.y) < 0.9f ? Vec3::Up() : Vec3::Forward()).Normalized();
    Vec3 y = Cross(z, x);
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    rec.frameA = btTransform(basis, ToBt(desc.anchor));

    btTransform frameAWorld = impl_->BodyFrame(*a) * rec.frameA;
    btTransform bFrame = b ? impl_->BodyFrame(*b) : btTransform::getIdentity();
    btTransform rel = bFrame.inverse() * frameAWorld;  // A's joint frame seen from B now
    if (desc.autoConfigureConnectedAnchor) {
        rec.desc.connectedAnchor = FromBt(rel.getOrigin());
    }
    rec.frameB = btTransform(rel.getBasis(), ToBt(rec.desc.connectedAnchor));

    JointHandle h = impl_->joints.Add<JointHandle>(std::move(rec));
    a->joints.push_back(h.index);
    if (b) b->joints.push_back(h.index);
    impl_->BuildConstraint(h.index);
    return h;
}

void PhysicsWorld::DestroyJoint(JointHandle joint) {
    if (!impl_->joints.Get(joint)) return;
    impl_->DestroyJointAt(joint.index);
}

bool PhysicsWorld::IsAlive(JointHandle joint) const { return impl_->joints.Get(joint) != nullptr; }

Vec3 PhysicsWorld::JointConnectedAnchor(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    return j ? j->desc.connectedAnchor : Vec3{};
}

bool PhysicsWorld::JointBroken(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    return j && j->broken;
}

void* PhysicsWorld::JointUserData(JointHandle joint) const {
    const JointRec* j = impl_->joints.Get(joint);
    return j ? j->desc.userData : nullptr;
}

// ------------------------------------------------------------------- wheels

WheelHandle PhysicsWorld::CreateWheel(const WheelDesc& desc) {
    BodyRec* b = impl_->bodies.Get(desc.body);
    if (!b) {
        impl_->Error("wheel needs a live body");
        return {};
    }
    WheelRec rec;
    rec.body = desc.body.index;
    rec.center = IsFinite(desc.center) ? desc.center : Vec3{};
    rec.layer = ValidLayer(desc.layer) ? desc.layer : 0;
    rec.user = desc.userData;
    rec.model.settings = desc.settings;
    WheelHandle h = impl_->wheels.Add<WheelHandle>(std::move(rec));
    b->wheels.push_back(h.index);
    return h;
}

void PhysicsWorld::DestroyWheel(WheelHandle wheel) {
    WheelRec* w = impl_->wheels.Get(wheel);
    if (!w) return;
    if (w->body != kNone && impl_->bodies.Alive(w->body)) std::erase(impl_->bodies.At(w->body).wheels, wheel.index);
    impl_->wheels.Remove(wheel.index);
}

bool PhysicsWorld::IsAlive(WheelHandle wheel) const { return impl_->wheels.Get(wheel) != nullptr; }

void PhysicsWorld::SetWheelSettings(WheelHandle wheel, const WheelSettings& settings) {
    if (WheelRec* w = impl_->wheels.Get(wheel)) w->model.settings = settings;
}

const WheelSettings* PhysicsWorld::GetWheelSettings(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? &w->model.settings : nullptr;
}

void PhysicsWorld::SetWheelCenter(WheelHandle wheel, Vec3 center) {
    if (WheelRec* w = impl_->wheels.Get(wheel); w && IsFinite(center)) w->center = center;
}

void PhysicsWorld::SetWheelLayer(WheelHandle wheel, int layer) {
    if (WheelRec* w = impl_->wheels.Get(wheel); w && ValidLayer(layer)) w->layer = layer;
}

void PhysicsWorld::SetWheelInputs(WheelHandle wheel, float motorTorque, float brakeTorque, float steerAngle) {
    SetMotorTorque(wheel, motorTorque);
    SetBrakeTorque(wheel, brakeTorque);
    SetSteerAngle(wheel, steerAngle);
}

void PhysicsWorld::SetMotorTorque(WheelHandle wheel, float torque) {
    if (WheelRec* w = impl_->wheels.Get(wheel)) w->model.motorTorque = std::isfinite(torque) ? torque : 0.0f;
}
void PhysicsWorld::SetBrakeTorque(WheelHandle wheel, float torque) {
    if (WheelRec* w = impl_->wheels.Get(wheel))
        w->model.brakeTorque = std::isfinite(torque) ? std::max(torque, 0.0f) : 0.0f;
}
void PhysicsWorld::SetSteerAngle(WheelHandle wheel, float degrees) {
    if (WheelRec* w = impl_->wheels.Get(wheel)) w->model.steerAngle = std::isfinite(degrees) ? degrees : 0.0f;
}
float PhysicsWorld::MotorTorque(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->model.motorTorque : 0.0f;
}
float PhysicsWorld::BrakeTorque(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->model.brakeTorque : 0.0f;
}
float PhysicsWorld::SteerAngle(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->model.steerAngle : 0.0f;
}
float PhysicsWorld::WheelRpm(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->model.Rpm() : 0.0f;
}
bool PhysicsWorld::WheelGrounded(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w && w->model.IsGrounded();
}
float PhysicsWorld::WheelCompression(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->model.Compression() : 0.0f;
}
bool PhysicsWorld::GetWheelGroundHit(WheelHandle wheel, WheelGroundHit* hit) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    if (!w || !w->model.IsGrounded()) return false;
    if (hit) *hit = w->model.GroundHit();
    return true;
}

void PhysicsWorld::WheelWorldPose(WheelHandle wheel, Vec3* position, Quat* rotation) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    if (!w || !impl_->bodies.Alive(w->body)) {
        if (position) *position = {};
        if (rotation) *rotation = {};
        return;
    }
    btTransform frame = impl_->BodyFrame(impl_->bodies.At(w->body));
    Quat rot = FromBt(frame.getRotation());
    w->model.Pose(FromBt(frame * ToBt(w->center)), rot * Vec3::Down(), rot, position, rotation);
}

void* PhysicsWorld::WheelUserData(WheelHandle wheel) const {
    const WheelRec* w = impl_->wheels.Get(wheel);
    return w ? w->user : nullptr;
}

}  // namespace wt
