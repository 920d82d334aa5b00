// Colliders: the shapes of bodies and of static geometry. A collider belongs
// to the nearest Rigidbody on its object or above it; without one it is
// static. Its layer is its object's layer. Settings are plain fields, applied
// at the next physics step; sizes are in the object's space (scaled by it).
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics_types.h"

namespace wt {

class PhysicsService;
class Rigidbody;

class Collider : public Behaviour {
    WT_COMPONENT(Collider)
public:
    bool isTrigger = false;

    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The body this collider moves with, if any.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider; false while it is not in the world.
    bool GetBounds(Vec3* min, Vec3* max) const;
    // The point of the collider nearest to p (p itself when inside).
    Vec3 ClosestPoint(Vec3 p) const;
    // The point of the bounds nearest to p.
    Vec3 ClosestPointOnBounds(Vec3 p) const;

    // --- engine internals ---
    // The shape in the object's space (unscaled), and where it sits there.
    // False: no shape (wheels, or a mesh that is missing).
    virtual bool LocalShape(ShapeDesc* shape, Vec3* center, std::string* error) const = 0;
    ColliderHandle handle() const { return handle_; }

protected:
    friend class PhysicsService;
    PhysicsService* Service() const;

    PhysicsService* service_ = nullptr;
    ColliderHandle handle_;
    Ref<Rigidbody> body_;
    // What the world holds now, to notice changes of the fields.
    ShapeDesc appliedShape_;  // scaled, as the world has it
    ShapeDesc appliedLocal_;  // as the fields gave it
    Vec3 appliedCenter_;
    Vec3 appliedPos_;
    Quat appliedRot_;
    bool appliedTrigger_ = false;
    int appliedLayer_ = 0;
    uint64_t seenVersion_ = 0;
    // On a body: the newest change between this collider and its body's object, and the scale
    // the shape was built at; while both hold, the body's own moves leave the shape as it is.
    uint64_t seenRelative_ = 0;
    Vec3 builtScale_{};
    int hotSteps_ = 0;
    bool inHot_ = false;
    static constexpr size_t kNoSlot = ~size_t(0);
    size_t slot_ = kNoSlot;  // place in the service's list
    size_t hotSlot_ = 0;
    std::string shapeError_;  // the last reason the shape could not be built
};

class BoxCollider : public Collider {
    WT_COMPONENT(BoxCollider)
public:
    Vec3 center;
    Vec3 size{1, 1, 1};
    bool LocalShape(ShapeDesc* shape, Vec3* center, std::string* error) const override;
};

class SphereCollider : public Collider {
    WT_COMPONENT(SphereCollider)
public:
    Vec3 center;
    float radius = 0.5f;
    bool LocalShape(ShapeDesc* shape, Vec3* center, std::string* error) const override;
};

class CapsuleCollider : public Collider {
    WT_COMPONENT(CapsuleCollider)
public:
    Vec3 center;
    float radius = 0.5f;
    float height = 2.0f;  // end to end
    int direction = 1;    // axis: 0 = x, 1 = y, 2 = z
    bool LocalShape(ShapeDesc* shape, Vec3* center, std::string* error) const override;
};

// A triangle mesh: static geometry (or a kinematic body) uses it as it is; on
// a moving body, or with `convex`, it is its convex hull.
class MeshCollider : public Collider {
    WT_COMPONENT(MeshCollider)
public:
    AssetRef sharedMesh;  // "asset:mesh/NAME"
    bool convex = false;

    // A mesh built in code; replaces sharedMesh until cleared.
    void SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    void ClearMesh();
    // The triangles in the object's space (the code mesh, or sharedMesh read
    // through the mesh source): what the navigation bake walks on.
    bool GetTriangles(std::vector<Vec3>* vertices, std::vector<uint32_t>* indices,
                      std::string* error) const;
    bool LocalShape(ShapeDesc* shape, Vec3* center, std::string* error) const override;
    ~MeshCollider() override;

private:
    friend class PhysicsService;
    std::vector<Vec3> codeVertices_;
    std::vector<uint32_t> codeIndices_;
    bool hasCodeMesh_ = false;
    uint64_t codeMeshVersion_ = 0;
    mutable MeshHandle codeMesh_;
    mutable uint64_t builtCodeVersion_ = 0;
    mutable std::string codeError_;
    mutable bool resolvedTried_ = false;
    mutable AssetRef resolvedRef_;
    mutable MeshHandle resolvedMesh_;
    mutable std::string resolvedError_;
};

}  // namespace wt
