// Navigation for game code: the walkable surface of a scene, baked from its
// static geometry, and the queries on it. Agents are in nav_agent.h.
//
// What is baked: static BoxColliders, MeshColliders, SphereColliders and
// CapsuleColliders (enabled, not triggers, with no Rigidbody on their object
// or above it), plus the triangles of every registered NavGeometrySource. The
// scene's NavMeshSettings (or the defaults) say what is walkable.
//
// The bake happens when it is first needed after a scene load or a geometry
// change: the first query, or the end of the first frame. A baked mesh is
// cached by the hash of its input, so the next load of the same scene only
// reads it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace wt {

// What a bake walks on. Plain world-space triangles.
struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;  // three per triangle

    void AddTriangle(Vec3 a, Vec3 b, Vec3 c);
    // A box posed in the world (the 12 triangles of its faces).
    void AddBox(Vec3 center, Vec3 halfExtents, Quat rotation = {});
    // Triangles in an object's space, placed by its matrix.
    void AddMesh(const std::vector<Vec3>& verts, const std::vector<uint32_t>& idx, const Mat4& toWorld);
    size_t triangleCount() const { return indices.size() / 3; }
};

class Collider;

// Anything that hands geometry to the bake (generated city blocks, terrain).
// A component implements it and registers itself while it is enabled:
//   void OnEnable() override  { NavMesh::AddGeometrySource(this); }
//   void OnDisable() override { NavMesh::RemoveGeometrySource(this); }
// and calls NavMesh::MarkDirty() when its geometry changes.
class NavGeometrySource {
public:
    virtual ~NavGeometrySource();
    // Appends this source's static, world-space triangles.
    virtual void AppendNavGeometry(NavGeometry& out) const = 0;
    // A source that hands the bake what its own static colliders stand for (a generator that
    // knows which faces are walkable) says so here, and the bake leaves those colliders out.
    virtual bool CoversCollider(const Collider& c) const {
        (void)c;
        return false;
    }
};

// Bake settings; one in a scene (the first found is used).
class NavMeshSettings : public Component {
    WT_COMPONENT(NavMeshSettings)
public:
    float agentRadius = 0.4f;   // walls are kept this far away
    float agentHeight = 1.8f;   // clearance needed under ceilings
    float maxSlope = 45.0f;     // degrees
    float stepHeight = 0.4f;    // ledges an agent can step up
    float cellSize = 0.25f;     // horizontal voxel size
    float cellHeight = 0.1f;    // vertical voxel size
    int tileSize = 128;         // cells along a tile's side
    float minRegionArea = 4.0f; // m^2: smaller islands are dropped

    std::string Check() const;
};

// The settings as plain data (the component's fields, or defaults).
struct NavBuildSettings {
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float maxSlope = 45.0f;
    float stepHeight = 0.4f;
    float cellSize = 0.25f;
    float cellHeight = 0.1f;
    int tileSize = 128;
    float minRegionArea = 4.0f;
    static NavBuildSettings From(const NavMeshSettings& s);
};

struct NavMeshHit {
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
    bool hit = false;
};

enum class NavMeshPathStatus : int { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    std::vector<Vec3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    float length() const;
    void Clear() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
};

// The current engine's navigation; with no engine or no walkable surface every
// query finds nothing.
namespace NavMesh {
// The point of the mesh nearest to `source`, within maxDistance.
bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance);
// A path over the mesh. True with a complete or a partial path (the partial one
// ends at the reachable point nearest to `target`).
bool CalculatePath(Vec3 source, Vec3 target, NavMeshPath& path);
// Walks the mesh in a straight line from source towards target. True when an
// edge of the mesh stops it first (hit: where, and the edge's normal); false
// when target is reached (hit.position = target on the mesh).
bool Raycast(Vec3 source, Vec3 target, NavMeshHit& hit);
// True once a bake with walkable polygons is in place (bakes if one is due).
bool HasSurface();

void AddGeometrySource(NavGeometrySource* source);
void RemoveGeometrySource(NavGeometrySource* source);
// The input changed: the next need bakes (or reads the cache) again.
void MarkDirty();
}  // namespace NavMesh

}  // namespace wt
