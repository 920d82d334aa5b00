/*
 * Stores, edits and generates triangle meshes on the CPU. A process-wide counter gives each mesh
 * an id, and edits made through most methods raise its version, so a cache keyed on both can tell
 * when its copy is stale. The editing methods work on parallel vertex arrays that share one index
 * space, with triangles kept as index lists per sub-mesh. The shape builders feed vertices and
 * triangles into a Builder, which fixes winding and drops degenerate triangles; Finish then fills
 * in colours and bounds and moves the mesh out.
 */
#include "engine/render/mesh.h"

#include <atomic>
#include <cmath>
#include <sstream>

namespace wt {

namespace {
std::atomic<uint64_t> g_nextMeshId{1};
// Relaxed ordering is enough because ids need to be unique, not to order other memory accesses
// between threads. Counting starts at 1, so 0 is not handed out at the start.
uint64_t NewMeshId() { return g_nextMeshId.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

Mesh::Mesh() : id_(NewMeshId()) {}

// A copy is a separate mesh that can be edited on its own, so it takes a new id, and its version
// starts again at 1.
Mesh::Mesh(const Mesh& o)
    : name(o.name), positions(o.positions), normals(o.normals), colors(o.colors), uv(o.uv),
      subMeshes(o.subMeshes), id_(NewMeshId()), bounds_(o.bounds_) {}

// Keeps this mesh's id and raises the version instead: to a cache, this is the same mesh with new
// contents.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    name = o.name;
    positions = o.positions;
    normals = o.normals;
    colors = o.colors;
    uv = o.uv;
    subMeshes = o.subMeshes;
    bounds_ = o.bounds_;
    ++version_;
    return *this;
}

// The id and version travel with the data, so a copy cached under that id still matches the new
// object.
Mesh::Mesh(Mesh&& o) noexcept
    : name(std::move(o.name)), positions(std::move(o.positions)), normals(std::move(o.normals)),
      colors(std::move(o.colors)), uv(std::move(o.uv)), subMeshes(std::move(o.subMeshes)),
      id_(o.id_), version_(o.version_), bounds_(o.bounds_) {
    // The emptied source needs a new id, or two live meshes would answer to the same one.
    o.id_ = NewMeshId();
}

Mesh& Mesh::operator=(Mesh&& o) noexcept {
    if (this == &o) return *this;
    name = std::move(o.name);
    positions = std::move(o.positions);
    normals = std::move(o.normals);
    colors = std::move(o.colors);
    uv = std::move(o.uv);
    subMeshes = std::move(o.subMeshes);
    bounds_ = o.bounds_;
    // Keep our own id: a renderer may hold this id's GPU copy, the version
    // bump tells it the contents changed.
    version_ = std::max(version_, o.version_) + 1;
    o.id_ = NewMeshId();
    return *this;
}

size_t Mesh::IndexCount() const {
    size_t n = 0;
    for (const auto& s : subMeshes) n += s.size();
    return n;
}

// Must be run after positions are edited by hand, as bounds() just returns the stored box. It
// leaves the version alone.
void Mesh::RecalculateBounds() {
    if (positions.empty()) {
        bounds_ = Bounds{};
        return;
    }
    // Starting from the first point rather than zero keeps the origin out of the box: points at x
    // = 5 and x = 8 give 5 to 8, not 0 to 8.
    Vec3 mn = positions[0], mx = positions[0];
    for (const Vec3& p : positions) {
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    bounds_.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vec3{});
    for (const auto& s : subMeshes) {
        // Writing the test as i + 2 < size avoids unsigned wrap-around on short lists and ignores
        // leftover indices: with 7 indices, i takes 0 and 3, and the last index is unused.
        for (size_t i = 0; i + 2 < s.size(); i += 3) {
            uint32_t a = s[i], b = s[i + 1], c = s[i + 2];
            if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
            // Clockwise front faces in a left-handed frame: this cross points outwards.
            Vec3 n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
            // The cross product is as long as twice the triangle's area, so summing it
            // unnormalised gives the area weighting: a triangle of area 2 pulls four times as hard
            // as one of area 0.5.
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (Vec3& n : normals) n = n.Normalized();
    ++version_;
}

// Builds the unshared arrays in a temporary mesh, since the old ones are read until the end, then
// moves them over. The name and id stay. A mesh of 8 shared corners and 36 valid indices ends up
// with 36 vertices.
void Mesh::MakeFlat() {
    Mesh flat;
    // An attribute whose length doesn't match the positions can't be indexed safely by vertex, so
    // it is left out and ends up empty.
    bool hasColors = colors.size() == positions.size();
    std::array<bool, kMaxUvSets> hasUv{};
    for (int k = 0; k < kMaxUvSets; ++k) hasUv[k] = uv[k].size() == positions.size();
    size_t total = IndexCount();
    flat.positions.reserve(total);
    flat.normals.reserve(total);
    for (const auto& s : subMeshes) {
        std::vector<uint32_t> idx;
        idx.reserve(s.size());
        for (size_t i = 0; i + 2 < s.size(); i += 3) {
            uint32_t t[3] = {s[i], s[i + 1], s[i + 2]};
            if (t[0] >= positions.size() || t[1] >= positions.size() || t[2] >= positions.size()) continue;
            Vec3 n = Cross(positions[t[1]] - positions[t[0]], positions[t[2]] - positions[t[0]]).Normalized();
            for (uint32_t v : t) {
                idx.push_back(static_cast<uint32_t>(flat.positions.size()));
                flat.positions.push_back(positions[v]);
                flat.normals.push_back(n);
                if (hasColors) flat.colors.push_back(colors[v]);
                for (int k = 0; k < kMaxUvSets; ++k)
                    if (hasUv[k]) flat.uv[k].push_back(uv[k][v]);
            }
        }
        // Pushed even when no triangle survived, so later sub-meshes keep their position and still
        // pair with the same material.
        flat.subMeshes.push_back(std::move(idx));
    }
    positions = std::move(flat.positions);
    normals = std::move(flat.normals);
    colors = std::move(flat.colors);
    uv = std::move(flat.uv);
    subMeshes = std::move(flat.subMeshes);
    RecalculateBounds();
    ++version_;
}

// Works in two passes: vertices are transformed and added at the end, then the other mesh's
// indices are shifted to point at them.
void Mesh::Append(const Mesh& o, const Mat4& m, bool mergeSubMeshes) {
    uint32_t base = static_cast<uint32_t>(positions.size());
    size_t oldCount = positions.size();
    size_t add = o.positions.size();
    // Attributes present on either side are kept; the other side is filled with defaults.
    bool wantNormals = !normals.empty() || !o.normals.empty();
    bool wantColors = !colors.empty() || !o.colors.empty();
    // Comparing sizes, not just emptiness, also brings a wrong-length array to oldCount, so the
    // values pushed below line up with their positions.
    if (wantNormals && normals.size() != oldCount) normals.resize(oldCount, Vec3::Up());
    if (wantColors && colors.size() != oldCount) colors.resize(oldCount, Color::White());
    for (int k = 0; k < kMaxUvSets; ++k)
        if ((!uv[k].empty() || !o.uv[k].empty()) && uv[k].size() != oldCount) uv[k].resize(oldCount);
    for (size_t i = 0; i < add; ++i) {
        positions.push_back(m.MultiplyPoint(o.positions[i]));
        if (wantNormals)
            normals.push_back(i < o.normals.size() ? m.MultiplyVector(o.normals[i]).Normalized() : Vec3::Up());
        if (wantColors) colors.push_back(i < o.colors.size() ? o.colors[i] : Color::White());
        for (int k = 0; k < kMaxUvSets; ++k)
            if (!uv[k].empty() || !o.uv[k].empty()) uv[k].push_back(i < o.uv[k].size() ? o.uv[k][i] : Vec2{});
    }
    for (size_t s = 0; s < o.subMeshes.size(); ++s) {
        std::vector<uint32_t>* dst;
        // Merging joins sub-meshes of equal number, so they share a material. Sub-meshes beyond
        // the existing ones, or all of them when merging is off, are added as new.
        if (mergeSubMeshes && s < subMeshes.size()) {
            dst = &subMeshes[s];
        } else {
            subMeshes.emplace_back();
            dst = &subMeshes.back();
        }
        // With 24 vertices already present, index 5 of the appended mesh becomes 29.
        for (uint32_t i : o.subMeshes[s]) dst->push_back(i + base);
    }
    RecalculateBounds();
    ++version_;
}

void Mesh::SetColor(Color c) {
    colors.assign(positions.size(), c);
    ++version_;
}

std::string Mesh::Validate() const {
    std::ostringstream err;
    size_t n = positions.size();
    if (!normals.empty() && normals.size() != n)
        err << "normals: " << normals.size() << " for " << n << " positions; ";
    if (!colors.empty() && colors.size() != n)
        err << "colors: " << colors.size() << " for " << n << " positions; ";
    for (int k = 0; k < kMaxUvSets; ++k)
        if (!uv[k].empty() && uv[k].size() != n)
            err << "uv" << k << ": " << uv[k].size() << " for " << n << " positions; ";
    for (size_t s = 0; s < subMeshes.size(); ++s) {
        if (subMeshes[s].size() % 3 != 0)
            err << "sub-mesh " << s << ": " << subMeshes[s].size() << " indices is not whole triangles; ";
        // Stops at the first bad index of each sub-mesh to keep the message short. With 3
        // vertices, the list 0, 1, 3 reports index 3 at 2.
        for (size_t i = 0; i < subMeshes[s].size(); ++i)
            if (subMeshes[s][i] >= n) {
                err << "sub-mesh " << s << ": index " << subMeshes[s][i] << " at " << i
                    << " is out of range (" << n << " vertices); ";
                break;
            }
    }
    std::string r = err.str();
    // Each message ends in "; ", so the last two characters are cut off.
    if (r.size() >= 2) r.resize(r.size() - 2);
    return r;
}

// ---------------------------------------------------------------------------
// Builders

namespace meshes {
namespace {

struct Builder {
    Mesh mesh;
    // Creates the single sub-mesh on first use. Tri calls this after its degenerate test, so a
    // shape with no real triangles ends up with no sub-mesh.
    std::vector<uint32_t>& tris() {
        if (mesh.subMeshes.empty()) mesh.subMeshes.emplace_back();
        return mesh.subMeshes[0];
    }
    uint32_t Vertex(Vec3 p, Vec3 n, Vec2 t) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(n);
        mesh.uv[0].push_back(t);
        return static_cast<uint32_t>(mesh.positions.size() - 1);
    }
    // Adds a triangle wound so that its front faces `outward`.
    void Tri(uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
        const auto& p = mesh.positions;
        Vec3 n = Cross(p[b] - p[a], p[c] - p[a]);
        if (n.SqrLength() < 1e-30f) return;  // degenerate (a pole)
        // Callers may therefore list corners in either order. For corners (0,0,0), (1,0,0),
        // (0,0,1) and an upward direction, the cross product is (0,-1,0), so the last two are
        // swapped.
        if (Dot(n, outward) < 0) std::swap(b, c);
        auto& t = tris();
        t.push_back(a);
        t.push_back(b);
        t.push_back(c);
    }
    // A rectangle facing n; v is its up direction, u = n x v its right seen from outside.
    void Quad(Vec3 center, Vec3 n, Vec3 v, float halfU, float halfV) {
        // For n = (0,0,-1) and v = (0,1,0) this gives u = (1,0,0). Both n and v must be unit
        // length and perpendicular, or halfU and halfV would not be true half sizes.
        Vec3 u = Cross(n, v);
        uint32_t bl = Vertex(center - u * halfU - v * halfV, n, {0, 0});
        uint32_t tl = Vertex(center - u * halfU + v * halfV, n, {0, 1});
        uint32_t tr = Vertex(center + u * halfU + v * halfV, n, {1, 1});
        uint32_t br = Vertex(center + u * halfU - v * halfV, n, {1, 0});
        Tri(bl, tl, tr, n);
        Tri(bl, tr, br, n);
    }
    // Moves the mesh out, so a Builder serves for one shape.
    Mesh Finish(const char* name, Color color) {
        mesh.name = name;
        mesh.colors.assign(mesh.positions.size(), color);
        mesh.RecalculateBounds();
        return std::move(mesh);
    }
};

Vec3 Around(float angleDeg, float radius, float y) {
    // Angle 0 is +Z; positive angles turn towards +X (the left-handed turn about Y).
    float a = angleDeg * kDeg2Rad;
    return {std::sin(a) * radius, y, std::cos(a) * radius};
}

// A surface of revolution about Y through the profile (radius, y, normal in the
// radial plane as (nr, ny)).
struct ProfilePoint {
    float r, y, nr, ny, v;
};

// Lays one ring of vertices per profile point and joins each ring to the previous one with two
// triangles per segment. Neighbouring bands share ring vertices, which gives smooth shading along
// the profile.
void Revolve(Builder& b, const std::vector<ProfilePoint>& prof, int segments) {
    std::vector<uint32_t> prev, cur;
    float maxR = 0;
    for (const auto& p : prof) maxR = std::max(maxR, std::fabs(p.r));
    for (size_t k = 0; k < prof.size(); ++k) {
        cur.clear();
        // Poles collapse exactly, so their sliver triangles are dropped as degenerate.
        float ringR = std::fabs(prof[k].r) < 1e-5f * maxR ? 0.0f : prof[k].r;
        // Runs to segments inclusive: the last vertex repeats the first position but has u = 1
        // instead of 0, so the texture doesn't run backwards across the seam. 12 segments make 13
        // vertices per ring.
        for (int s = 0; s <= segments; ++s) {
            float ang = 360.0f * s / segments;
            Vec3 p = Around(ang, ringR, prof[k].y);
            Vec3 radial = Around(ang, 1.0f, 0.0f);
            Vec3 n = (radial * prof[k].nr + Vec3::Up() * prof[k].ny).Normalized();
            cur.push_back(b.Vertex(p, n, {static_cast<float>(s) / segments, prof[k].v}));
        }
        if (k > 0) {
            for (int s = 0; s < segments; ++s) {
                // Tri needs just a rough outward direction, so the middle of the segment and the
                // mean of the two profile normals will do. For segment 0 of 12 the angle is 15
                // degrees.
                float mid = 360.0f * (s + 0.5f) / segments;
                float nrm = (prof[k].nr + prof[k - 1].nr) * 0.5f, nym = (prof[k].ny + prof[k - 1].ny) * 0.5f;
                Vec3 out = Around(mid, 1.0f, 0.0f) * nrm + Vec3::Up() * nym;
                b.Tri(prev[s], cur[s], cur[s + 1], out);
                b.Tri(prev[s], cur[s + 1], prev[s + 1], out);
            }
        }
        // The finished ring becomes the previous one, and the old buffer is cleared and reused.
        std::swap(prev, cur);
    }
}

// Uses its own rim vertices rather than the side's, because the flat normal differs and the edge
// must stay sharp.
void Cap(Builder& b, float radius, float y, bool up, int segments) {
    Vec3 n = up ? Vec3::Up() : Vec3::Down();
    uint32_t c = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    std::vector<uint32_t> ring;
    for (int s = 0; s <= segments; ++s) {
        float ang = 360.0f * s / segments;
        Vec3 p = Around(ang, radius, y);
        // Maps the disc into the unit square: x = -radius gives u = 0 and x = radius gives 1. The
        // radius must not be zero, which Cylinder ensures through Positive.
        ring.push_back(b.Vertex(p, n, {0.5f + p.x / (2 * radius), 0.5f + p.z / (2 * radius)}));
    }
    for (int s = 0; s < segments; ++s) b.Tri(c, ring[s], ring[s + 1], n);
}

int AtLeast(int v, int lo) { return v < lo ? lo : v; }
// Zero and negative sizes become 0.001. NaN does too, because its comparison is false.
float Positive(float v) { return v > 1e-3f ? v : 1e-3f; }

}  // namespace

// Each face has its own four corners, 24 vertices in all, so normals and texture coordinates are
// not shared across edges.
Mesh Box(Vec3 size, Color color) {
    Builder b;
    Vec3 h = size * 0.5f;
    b.Quad({0, 0, -h.z}, Vec3::Back(), Vec3::Up(), h.x, h.y);
    b.Quad({0, 0, h.z}, Vec3::Forward(), Vec3::Up(), h.x, h.y);
    b.Quad({h.x, 0, 0}, Vec3::Right(), Vec3::Up(), h.z, h.y);
    b.Quad({-h.x, 0, 0}, Vec3::Left(), Vec3::Up(), h.z, h.y);
    b.Quad({0, h.y, 0}, Vec3::Up(), Vec3::Forward(), h.x, h.z);
    b.Quad({0, -h.y, 0}, Vec3::Down(), Vec3::Back(), h.x, h.z);
    return b.Finish("box", color);
}

Mesh Cylinder(float radius, float height, int segments, Color color) {
    radius = Positive(radius);
    height = Positive(height);
    segments = AtLeast(segments, 3);
    Builder b;
    float hy = height * 0.5f;
    Revolve(b, {{radius, -hy, 1, 0, 0}, {radius, hy, 1, 0, 1}}, segments);
    Cap(b, radius, hy, true, segments);
    Cap(b, radius, -hy, false, segments);
    return b.Finish("cylinder", color);
}

Mesh Sphere(float radius, int segments, int rings, Color color) {
    radius = Positive(radius);
    segments = AtLeast(segments, 3);
    rings = AtLeast(rings, 2);
    Builder b;
    std::vector<ProfilePoint> prof;
    for (int k = 0; k <= rings; ++k) {
        // Goes from the south pole to the north; with 8 rings the steps are 22.5 degrees, giving 9
        // profile points.
        float lat = -90.0f + 180.0f * k / rings;
        float c = std::cos(lat * kDeg2Rad), s = std::sin(lat * kDeg2Rad);
        prof.push_back({radius * c, radius * s, c, s, static_cast<float>(k) / rings});
    }
    Revolve(b, prof, segments);
    return b.Finish("sphere", color);
}

Mesh Capsule(float radius, float height, int segments, int capRings, Color color) {
    radius = Positive(radius);
    // A height below the diameter is raised to it, so the straight part can't be negative. At
    // exactly the diameter the two equator rings coincide, and the triangles between them are
    // dropped as degenerate.
    height = std::max(height, 2 * radius);
    segments = AtLeast(segments, 3);
    capRings = AtLeast(capRings, 1);
    Builder b;
    float half = height * 0.5f - radius;  // half length of the straight part
    std::vector<ProfilePoint> prof;
    for (int k = 0; k <= capRings; ++k) {
        float lat = -90.0f + 90.0f * k / capRings;
        float c = std::cos(lat * kDeg2Rad), s = std::sin(lat * kDeg2Rad);
        prof.push_back({radius * c, -half + radius * s, c, s, 0});
    }
    // Both loops include latitude 0, and the band between those two rings forms the straight side.
    for (int k = 0; k <= capRings; ++k) {
        float lat = 90.0f * k / capRings;
        float c = std::cos(lat * kDeg2Rad), s = std::sin(lat * kDeg2Rad);
        prof.push_back({radius * c, half + radius * s, c, s, 0});
    }
    // Spreads v by height rather than by ring: with radius 0.5 and height 2, the straight part
    // covers v from 0.25 to 0.75.
    for (auto& p : prof) p.v = (p.y + height * 0.5f) / height;
    Revolve(b, prof, segments);
    return b.Finish("capsule", color);
}

Mesh Plane(Vec2 size, int cells, Color color) {
    // The upper limit bounds the size at 257 x 257 = 66049 vertices.
    cells = std::clamp(cells, 1, 256);
    Builder b;
    float w = size.x, d = size.y;
    std::vector<uint32_t> grid;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
            grid.push_back(b.Vertex({(u - 0.5f) * w, 0, (v - 0.5f) * d}, Vec3::Up(), {u, v}));
        }
    // Vertices are stored row by row with cells + 1 per row: for 2 cells, at(1, 2) reads entry 2 *
    // 3 + 1 = 7.
    auto at = [&](int i, int j) { return grid[static_cast<size_t>(j * (cells + 1) + i)]; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            b.Tri(at(i, j), at(i, j + 1), at(i + 1, j + 1), Vec3::Up());
            b.Tri(at(i, j), at(i + 1, j + 1), at(i + 1, j), Vec3::Up());
        }
    return b.Finish("plane", color);
}

Mesh Quad(Vec2 size, Color color) {
    Builder b;
    b.Quad({0, 0, 0}, Vec3::Back(), Vec3::Up(), size.x * 0.5f, size.y * 0.5f);
    return b.Finish("quad", color);
}

const std::vector<std::string>& BuiltInNames() {
    static const std::vector<std::string> names = {"box", "cylinder", "sphere", "capsule", "plane", "quad"};
    return names;
}

// On success the move assignment keeps out's id and raises its version; for an unknown name out is
// untouched. A new shape must be added both here and in BuiltInNames.
bool BuiltIn(const std::string& name, Mesh& out) {
    if (name == "box") out = Box();
    else if (name == "cylinder") out = Cylinder();
    else if (name == "sphere") out = Sphere();
    else if (name == "capsule") out = Capsule();
    else if (name == "plane") out = Plane();
    else if (name == "quad") out = Quad();
    else return false;
    return true;
}

}  // namespace meshes
}  // namespace wt
