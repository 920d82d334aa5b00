/*
 * Holds the plain-data side of navigation: the settings with their checks, the builders that
 * append triangles to a NavGeometry, and the free functions game code calls. The builders append
 * to what is there and offset their indices by the current vertex count, so several sources can
 * share one geometry. The free functions look up the current NavService on each call and do
 * nothing, or report no result, when there is none.
 */
#include "engine/nav/nav_mesh.h"

#include <cmath>

#include "engine/nav/nav_service.h"

namespace wt {

WT_REGISTER(NavMeshSettings, Component) {
    t.Field("agentRadius", &NavMeshSettings::agentRadius);
    t.Field("agentHeight", &NavMeshSettings::agentHeight);
    t.Field("maxSlope", &NavMeshSettings::maxSlope);
    t.Field("stepHeight", &NavMeshSettings::stepHeight);
    t.Field("cellSize", &NavMeshSettings::cellSize);
    t.Field("cellHeight", &NavMeshSettings::cellHeight);
    t.Field("tileSize", &NavMeshSettings::tileSize);
    t.Field("minRegionArea", &NavMeshSettings::minRegionArea);
    t.Validate(&NavMeshSettings::Check);
}

// Reports the first rule that fails. The tests for non-finite values come first because NaN would
// pass a plain comparison such as agentRadius < 0.
std::string NavMeshSettings::Check() const {
    auto bad = [](float v) { return !std::isfinite(v); };
    if (bad(agentRadius) || agentRadius < 0) return "agentRadius must be 0 or more";
    if (bad(agentHeight) || agentHeight <= 0) return "agentHeight must be more than 0";
    if (bad(maxSlope) || maxSlope < 0 || maxSlope >= 90) return "maxSlope must be from 0 to under 90 degrees";
    if (bad(stepHeight) || stepHeight < 0) return "stepHeight must be 0 or more";
    if (bad(cellSize) || cellSize < 0.01f) return "cellSize must be at least 0.01";
    if (bad(cellHeight) || cellHeight < 0.01f) return "cellHeight must be at least 0.01";
    // The same range that Bake clamps to, so a value that passes here is used unchanged as the
    // starting tile size.
    if (tileSize < 16 || tileSize > 1024) return "tileSize must be from 16 to 1024 cells";
    if (bad(minRegionArea) || minRegionArea < 0) return "minRegionArea must be 0 or more";
    return "";
}

// Field by field: a new setting has to be added here, in the registration above and in
// navbake::Hash, or a change to it would not cause a new bake.
NavBuildSettings NavBuildSettings::From(const NavMeshSettings& s) {
    NavBuildSettings b;
    b.agentRadius = s.agentRadius;
    b.agentHeight = s.agentHeight;
    b.maxSlope = s.maxSlope;
    b.stepHeight = s.stepHeight;
    b.cellSize = s.cellSize;
    b.cellHeight = s.cellHeight;
    b.tileSize = s.tileSize;
    b.minRegionArea = s.minRegionArea;
    return b;
}

NavGeometrySource::~NavGeometrySource() {
    // A source that forgot to unregister must not be called after it is gone.
    if (NavService* s = NavService::Current()) s->RemoveSource(this);
}

// Corners are not shared with earlier triangles; each call adds three vertices of its own.
void NavGeometry::AddTriangle(Vec3 a, Vec3 b, Vec3 c) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
}

// Takes half extents, and turns the box about its center.
void NavGeometry::AddBox(Vec3 center, Vec3 h, Quat rotation) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner's signs: i = 5 has bits 0 and 2 set and gives (+x, -y,
        // +z).
        Vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        vertices.push_back(center + rotation * local);
    }
    // Faces as quads of corner indices (bit 0: +x, bit 1: +y, bit 2: +z).
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    // Each quad is split along its first diagonal, so {0, 2, 6, 4} becomes 0-2-6 and 0-6-4, and
    // six faces make 12 triangles.
    for (const auto& f : kFaces) {
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
        indices.insert(indices.end(), {base + f[0], base + f[2], base + f[3]});
    }
}

// Adds all the vertices, even those of skipped triangles, so that base + idx[i] stays right.
// Indices are checked against this mesh's own count, not the whole geometry's.
void NavGeometry::AddMesh(const std::vector<Vec3>& verts, const std::vector<uint32_t>& idx, const Mat4& toWorld) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (Vec3 v : verts) vertices.push_back(toWorld.MultiplyPoint(v));
    const uint32_t n = static_cast<uint32_t>(verts.size());
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] >= n || idx[i + 1] >= n || idx[i + 2] >= n) continue;  // a broken triangle is skipped
        indices.insert(indices.end(), {base + idx[i], base + idx[i + 1], base + idx[i + 2]});
    }
}

// Sum of the legs between corners; a path with no corner or one has length 0.
float NavMeshPath::length() const {
    float l = 0;
    for (size_t i = 1; i < corners.size(); ++i) l += Distance(corners[i - 1], corners[i]);
    return l;
}

namespace NavMesh {

// The hit is cleared before the service is looked up, so a failed call leaves no earlier result in
// it.
bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance) {
    hit = {};
    NavService* s = NavService::Current();
    return s && s->SamplePosition(source, hit, maxDistance);
}

// Clearing first leaves the path invalid and without corners when there is no service.
bool CalculatePath(Vec3 source, Vec3 target, NavMeshPath& path) {
    path.Clear();
    NavService* s = NavService::Current();
    return s && s->CalculatePath(source, target, path);
}

bool Raycast(Vec3 source, Vec3 target, NavMeshHit& hit) {
    hit = {};
    NavService* s = NavService::Current();
    return s && s->Raycast(source, target, hit);
}

bool HasSurface() {
    NavService* s = NavService::Current();
    return s && s->hasSurface();
}

void AddGeometrySource(NavGeometrySource* source) {
    if (NavService* s = NavService::Current()) s->AddSource(source);
}

void RemoveGeometrySource(NavGeometrySource* source) {
    if (NavService* s = NavService::Current()) s->RemoveSource(source);
}

void MarkDirty() {
    if (NavService* s = NavService::Current()) s->MarkDirty();
}

}  // namespace NavMesh

}  // namespace wt
