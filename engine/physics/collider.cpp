/*
 * Turns each collider's plain fields into a shape in the object's own space and answers
 * nearest-point and bounds queries. The enable, disable and destroy hooks hand the collider to the
 * physics service, which calls LocalShape while syncing and applies the object's scale itself.
 * ClosestPoint works from the same unscaled shape, so it repeats those scaling rules. Mesh
 * colliders keep the handles they have built or looked up in mutable fields, because LocalShape is
 * const and runs again and again.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_service.h"
#include "engine/physics/rigidbody.h"

namespace wt {

WT_REGISTER(Collider, Behaviour) { t.Field("isTrigger", &Collider::isTrigger); }

WT_REGISTER(BoxCollider, Collider) {
    t.Field("center", &BoxCollider::center);
    t.Field("size", &BoxCollider::size);
    // NaN compares false against 0, so this check does not catch it; the finite test in
    // BoxCollider::LocalShape does.
    t.Check([](const BoxCollider& c) -> std::string {
        return c.size.x < 0 || c.size.y < 0 || c.size.z < 0 ? "size must not be negative" : "";
    });
}

WT_REGISTER(SphereCollider, Collider) {
    t.Field("center", &SphereCollider::center);
    t.Field("radius", &SphereCollider::radius);
    t.Check([](const SphereCollider& c) -> std::string { return c.radius < 0 ? "radius must not be negative" : ""; });
}

WT_REGISTER(CapsuleCollider, Collider) {
    t.Field("center", &CapsuleCollider::center);
    t.Field("radius", &CapsuleCollider::radius);
    t.Field("height", &CapsuleCollider::height);
    t.Field("direction", &CapsuleCollider::direction);
    t.Check([](const CapsuleCollider& c) -> std::string {
        return c.radius < 0 || c.height < 0 ? "radius and height must not be negative" : "";
    });
}

WT_REGISTER(MeshCollider, Collider) {
    t.Field("sharedMesh", &MeshCollider::sharedMesh, "mesh");
    t.Field("convex", &MeshCollider::convex);
}

namespace {

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---------------------------------------------------------------- Collider

Collider::~Collider() {
    // Remove clears service_, so this does nothing when OnDestroy has already run.
    if (service_) service_->Remove(this);
}

void Collider::OnEnable() {
    // The service is kept across a disable, so enabling again goes back to the world that still
    // holds this collider's handle.
    if (!service_) service_ = PhysicsService::Current();
    if (service_) service_->Enable(this);
}

void Collider::OnDisable() {
    if (service_) service_->Disable(this);
}

void Collider::OnDestroy() {
    if (service_) service_->Remove(this);
}

PhysicsService* Collider::Service() const { return service_; }

Rigidbody* Collider::attachedRigidbody() const {
    // The component can still exist while its body is gone from the world, so the handle is
    // checked too.
    Rigidbody* rb = body_.get();
    return rb && service_ && service_->world().IsAlive(rb->handle()) ? rb : nullptr;
}

bool Collider::GetBounds(Vec3* min, Vec3* max) const {
    return service_ && service_->world().ColliderBounds(handle_, min, max);
}

Vec3 Collider::ClosestPointOnBounds(Vec3 p) const {
    Vec3 mn, mx;
    if (!GetBounds(&mn, &mx)) return transform()->position();
    return {mathf::Clamp(p.x, mn.x, mx.x), mathf::Clamp(p.y, mn.y, mx.y), mathf::Clamp(p.z, mn.z, mx.z)};
}

Vec3 Collider::ClosestPoint(Vec3 p) const {
    ShapeDesc shape;
    Vec3 center;
    std::string error;
    // Without a usable shape or point the bounds answer instead, and they in turn fall back to the
    // object's position.
    if (!Finite(p) || !LocalShape(&shape, &center, &error)) return ClosestPointOnBounds(p);
    const Transform* t = transform();
    // A mirrored object has negative scale; without Abs the clamp ranges below would be upside
    // down.
    const Vec3 s = Abs(t->lossyScale());
    const Vec3 c = t->TransformPoint(center);
    const Quat r = t->rotation();
    const Vec3 d = r.Inverse() * (p - c);  // in the collider's axes, world units
    switch (shape.type) {
        case ShapeType::Box: {
            // With half extents 0.5 and scale 2, h is 1 on each axis, so d = (3, 0.2, 0) clamps to
            // (1, 0.2, 0). A point inside is not moved by the clamp.
            const Vec3 h = Scale(Abs(shape.halfExtents), s);
            Vec3 q{mathf::Clamp(d.x, -h.x, h.x), mathf::Clamp(d.y, -h.y, h.y), mathf::Clamp(d.z, -h.z, h.z)};
            return c + r * q;
        }
        case ShapeType::Sphere: {
            // The largest scale axis counts, as in PhysicsService::CreateShape, so the answer fits
            // the sphere the world holds.
            const float radius = std::fabs(shape.radius) * std::max(s.x, std::max(s.y, s.z));
            const float len = d.Length();
            // A point at the very centre, with len 0, leaves here before the division.
            if (len <= radius) return p;
            return c + r * (d * (radius / len));
        }
        case ShapeType::Capsule: {
            const int a = std::clamp(shape.axis, 0, 2);
            const float radius = std::fabs(shape.radius) * std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
            // Half the length of the core segment, without the round caps: height 2 and radius 0.5
            // at scale 1 give 0.5. A capsule shorter than its caps gets 0 and acts as a sphere.
            const float half = std::max(std::fabs(shape.height) * s[a] * 0.5f - radius, 0.0f);
            Vec3 seg;
            // Nearest point of the core segment. With half 0.5 and radius 0.5, d = (2, 0.2, 0)
            // gives seg (0, 0.2, 0) and off (2, 0, 0), and so the result (0.5, 0.2, 0).
            seg[a] = mathf::Clamp(d[a], -half, half);
            const Vec3 off = d - seg;
            const float len = off.Length();
            if (len <= radius) return p;
            return c + r * (seg + off * (radius / len));
        }
        case ShapeType::Mesh:
            // Triangles are not searched; the bounds answer for a mesh.
            break;
    }
    return ClosestPointOnBounds(p);
}

// ------------------------------------------------------------------ shapes

bool BoxCollider::LocalShape(ShapeDesc* shape, Vec3* c, std::string* error) const {
    // On failure shape and c stay unwritten. A negative size is folded to positive below: (-2, 1,
    // 1) gives half extents (1, 0.5, 0.5).
    if (!Finite(size) || !Finite(center)) {
        if (error) *error = "box collider size and center must be finite";
        return false;
    }
    *shape = ShapeDesc::Box(Abs(size) * 0.5f);
    *c = center;
    return true;
}

bool SphereCollider::LocalShape(ShapeDesc* shape, Vec3* c, std::string* error) const {
    if (!std::isfinite(radius) || !Finite(center)) {
        if (error) *error = "sphere collider radius and center must be finite";
        return false;
    }
    *shape = ShapeDesc::Sphere(std::fabs(radius));
    *c = center;
    return true;
}

bool CapsuleCollider::LocalShape(ShapeDesc* shape, Vec3* c, std::string* error) const {
    // Direction needs no test here, since it is clamped to an axis below; 7 becomes 2.
    if (!std::isfinite(radius) || !std::isfinite(height) || !Finite(center)) {
        if (error) *error = "capsule collider size and center must be finite";
        return false;
    }
    *shape = ShapeDesc::Capsule(std::fabs(radius), std::fabs(height), std::clamp(direction, 0, 2));
    *c = center;
    return true;
}

// ------------------------------------------------------------- MeshCollider

MeshCollider::~MeshCollider() {
    if (service_ && codeMesh_) service_->world().DestroyMesh(codeMesh_);
}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    codeVertices_ = std::move(vertices);
    codeIndices_ = std::move(indices);
    hasCodeMesh_ = true;
    // Nothing is built here. LocalShape sees that the versions differ and makes the mesh the next
    // time it is asked.
    ++codeMeshVersion_;
}

void MeshCollider::ClearMesh() {
    codeVertices_.clear();
    codeIndices_.clear();
    hasCodeMesh_ = false;
    ++codeMeshVersion_;
}

bool MeshCollider::GetTriangles(std::vector<Vec3>* vertices, std::vector<uint32_t>* indices,
                                std::string* error) const {
    if (hasCodeMesh_) {
        *vertices = codeVertices_;
        *indices = codeIndices_;
        return true;
    }
    PhysicsService::MeshData data;
    // Goes straight to the mesh source, so it also works before the collider has a service.
    if (!PhysicsService::ReadMesh(sharedMesh, data, error)) return false;
    *vertices = std::move(data.vertices);
    *indices = std::move(data.indices);
    return true;
}

bool MeshCollider::LocalShape(ShapeDesc* shape, Vec3* c, std::string* error) const {
    *c = {};
    PhysicsService* s = service_;
    // Mesh handles belong to a world, so there can be none before OnEnable has found the service.
    if (!s) {
        if (error) *error = "mesh collider outside a running engine";
        return false;
    }
    MeshHandle mesh;
    if (hasCodeMesh_) {
        if (builtCodeVersion_ != codeMeshVersion_) {
            // The world keeps the old mesh while colliders still use it.
            if (codeMesh_) s->world().DestroyMesh(codeMesh_);
            std::string why;
            codeMesh_ = s->world().CreateMesh(codeVertices_, codeIndices_, &why);
            // Recorded even when the build failed: a bad mesh is not tried again until SetMesh or
            // ClearMesh raises the version, and codeError_ repeats the reason meanwhile.
            builtCodeVersion_ = codeMeshVersion_;
            codeError_ = codeMesh_ ? std::string() : "mesh collider: " + why;
        }
        if (!codeMesh_) {
            if (error) *error = codeError_;
            return false;
        }
        mesh = codeMesh_;
    } else {
        // Looked up again only when the reference changes (or its mesh went).
        const bool stale = resolvedMesh_ && !s->world().IsAlive(resolvedMesh_);
        // resolvedTried_ tells "never looked up" from a lookup of an empty reference, which would
        // otherwise equal the default resolvedRef_ and leave no error text.
        if (!resolvedTried_ || !(resolvedRef_ == sharedMesh) || stale) {
            resolvedTried_ = true;
            resolvedRef_ = sharedMesh;
            resolvedMesh_ = s->MeshFor(sharedMesh, &resolvedError_);
        }
        if (!resolvedMesh_) {
            if (error) *error = resolvedError_;
            return false;
        }
        // This handle comes from the service's cache by kind and name, so other colliders may
        // share it.
        mesh = resolvedMesh_;
    }
    *shape = ShapeDesc::Mesh(mesh, convex);
    return true;
}

}  // namespace wt
