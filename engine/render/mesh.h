// Triangle meshes held on the CPU; the renderer uploads each once and keeps
// the GPU copy until the mesh changes (tracked by id and version).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/geometry.h"

namespace wt {

class Mesh {
public:
    static constexpr int kMaxUvSets = 4;

    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&&) noexcept;
    Mesh& operator=(Mesh&&) noexcept;
    ~Mesh() = default;

    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;   // empty or one per position
    std::vector<Color> colors;   // empty (white) or one per position
    std::array<std::vector<Vec2>, kMaxUvSets> uv;  // each empty or one per position
    // Triangle lists, one per sub-mesh; each material of a renderer draws one.
    std::vector<std::vector<uint32_t>> subMeshes;

    size_t VertexCount() const { return positions.size(); }
    size_t IndexCount() const;
    const Bounds& bounds() const { return bounds_; }

    void RecalculateBounds();
    // Smooth normals: area-weighted average over the triangles sharing a vertex.
    void RecalculateNormals();
    // Gives every triangle its own three vertices so normals are per face:
    // the faceted low-poly look, independent of how the builder shared vertices.
    void MakeFlat();
    // Appends another mesh's geometry as new sub-meshes, transformed by m.
    void Append(const Mesh& other, const Mat4& m = Mat4::Identity(), bool mergeSubMeshes = true);
    void SetColor(Color c);
    // Empty string when consistent; otherwise what is wrong (attribute sizes,
    // indices out of range, a triangle list not a multiple of three).
    std::string Validate() const;

    // Call after editing the arrays so the renderer uploads again.
    void MarkChanged() { ++version_; }
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }

private:
    uint64_t id_;
    uint64_t version_ = 1;
    Bounds bounds_;
};

// Builders for the game's low-poly art. Every mesh is centred on its origin,
// has normals, a white colour set and uv set 0. Triangles are clockwise seen
// from outside (front faces in the left-handed frame).
namespace meshes {
Mesh Box(Vec3 size = {1, 1, 1}, Color color = Color::White());
// Axis along Y; height is the full height.
Mesh Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 12, Color color = Color::White());
Mesh Sphere(float radius = 0.5f, int segments = 12, int rings = 8, Color color = Color::White());
// Axis along Y; height includes both caps (as a capsule collider measures it).
Mesh Capsule(float radius = 0.5f, float height = 2.0f, int segments = 12, int capRings = 4,
             Color color = Color::White());
// Lies in XZ facing up (+Y); cells per side subdivide it.
Mesh Plane(Vec2 size = {10, 10}, int cells = 1, Color color = Color::White());
// Lies in XY facing -Z (towards a camera that looks along +Z).
Mesh Quad(Vec2 size = {1, 1}, Color color = Color::White());
// Built-in mesh by name ("box", "cylinder", "sphere", "capsule", "plane", "quad").
// Returns false when the name is unknown.
bool BuiltIn(const std::string& name, Mesh& out);
const std::vector<std::string>& BuiltInNames();
}  // namespace meshes

}  // namespace wt
