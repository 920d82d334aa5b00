/*
 * Checks mesh data and the built-in mesh builders on the CPU. A table of builders goes through one
 * shared test for size, centring, winding and normals, and further tests cover odd parameters,
 * names and the operations that change a mesh. Mesh::Validate returns an empty string for a sound
 * mesh, and most tests use it as their basic check. The last test covers the id and version
 * numbers that tell meshes and their edits apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render/mesh.h"

namespace wt {
namespace {

// One row of the table. The mesh is built inside the test, so a failure is reported under the
// row's name.
struct BuilderCase {
    const char* name;
    std::function<Mesh()> build;
    Vec3 size;  // expected bounds size
};

// The round shapes have 8 or 12 segments, multiples of four, so vertices fall on both the x and z
// axes and the width is the full diameter. The second capsule asks for height 1 with radius 1; the
// height is raised to the diameter, giving 2 on each axis.
std::vector<BuilderCase> Builders() {
    return {
        {"box", [] { return meshes::Box({2, 3, 4}); }, {2, 3, 4}},
        {"cylinder", [] { return meshes::Cylinder(0.5f, 2, 8); }, {1, 2, 1}},
        {"sphere", [] { return meshes::Sphere(1.5f, 12, 6); }, {3, 3, 3}},
        {"capsule", [] { return meshes::Capsule(0.5f, 3, 8, 3); }, {1, 3, 1}},
        {"capsule as sphere", [] { return meshes::Capsule(1, 1, 8, 3); }, {2, 2, 2}},
        {"plane", [] { return meshes::Plane({10, 6}, 3); }, {10, 0, 6}},
        {"quad", [] { return meshes::Quad({2, 1}); }, {2, 1, 0}},
    };
}

// The outward side of a builder's triangle: from the centre for solids, the
// fixed facing for the flat ones.
Vec3 Outward(const std::string& name, Vec3 centroid) {
    if (name == "plane") return Vec3::Up();
    if (name == "quad") return Vec3::Back();
    // The solids are convex and centred on the origin, so the direction from the origin to a
    // triangle's centre points outwards.
    return centroid;
}

TEST(MeshBuilders, AreConsistentClosedAndWoundOutwards) {
    for (const auto& c : Builders()) {
        SCOPED_TRACE(c.name);
        Mesh m = c.build();
        EXPECT_EQ(m.Validate(), "");
        ASSERT_EQ(m.subMeshes.size(), 1u);
        ASSERT_GT(m.IndexCount(), 0u);
        EXPECT_EQ(m.normals.size(), m.VertexCount());
        EXPECT_EQ(m.colors.size(), m.VertexCount());
        EXPECT_EQ(m.uv[0].size(), m.VertexCount());
        Vec3 size = m.bounds().size();
        EXPECT_NEAR(size.x, c.size.x, 1e-4f);
        EXPECT_NEAR(size.y, c.size.y, 1e-4f);
        EXPECT_NEAR(size.z, c.size.z, 1e-4f);
        EXPECT_NEAR(m.bounds().center.Length(), 0, 1e-4f);
        const auto& t = m.subMeshes[0];
        int wrong = 0, wrongNormals = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            Vec3 a = m.positions[t[i]], b = m.positions[t[i + 1]], cc = m.positions[t[i + 2]];
            // The cross product follows the index order, so swapping two indices of a triangle
            // flips its sign and the dot product below counts it as wrong.
            Vec3 face = Cross(b - a, cc - a);
            Vec3 out = Outward(c.name, (a + b + cc) / 3.0f);
            if (Dot(face, out) <= 0) ++wrong;
            for (int k = 0; k < 3; ++k)
                if (Dot(m.normals[t[i + k]], out) < -1e-4f) ++wrongNormals;
        }
        EXPECT_EQ(wrong, 0) << "triangles facing inwards";
        EXPECT_EQ(wrongNormals, 0) << "normals facing inwards";
        for (const Vec3& n : m.normals) EXPECT_NEAR(n.Length(), 1, 1e-4f);
    }
}

TEST(MeshBuilders, BoxFaceMatchesThe24VertexLayout) {
    Mesh box = meshes::Box();
    EXPECT_EQ(box.VertexCount(), 24u);
    EXPECT_EQ(box.IndexCount(), 36u);
}

TEST(MeshBuilders, DegenerateParametersStillGiveValidMeshes) {
    // Zero, negative and too small values must be raised to usable ones, not lead to an empty or
    // broken mesh.
    for (Mesh m : {meshes::Cylinder(0, -1, 0), meshes::Sphere(-1, 1, 1), meshes::Capsule(0.5f, 0.1f, 2, 0),
                   meshes::Plane({1, 1}, -5)}) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.Validate(), "");
        EXPECT_GT(m.IndexCount(), 0u);
    }
}

TEST(MeshBuilders, BuiltInNamesResolve) {
    for (const std::string& n : meshes::BuiltInNames()) {
        Mesh m;
        EXPECT_TRUE(meshes::BuiltIn(n, m)) << n;
        EXPECT_EQ(m.name, n);
    }
    Mesh m;
    EXPECT_FALSE(meshes::BuiltIn("teapot", m));
}

TEST(Mesh, MakeFlatGivesEveryTriangleItsFaceNormal) {
    Mesh m = meshes::Sphere(1, 6, 4, Color{1, 0, 0, 1});
    size_t tris = m.IndexCount() / 3;
    m.MakeFlat();
    EXPECT_EQ(m.Validate(), "");
    // A vertex holds one normal, so triangles with different face normals can't share it. Each
    // triangle gets three vertices of its own.
    EXPECT_EQ(m.VertexCount(), tris * 3);
    const auto& t = m.subMeshes[0];
    for (size_t i = 0; i < t.size(); i += 3) {
        Vec3 face = Cross(m.positions[t[i + 1]] - m.positions[t[i]], m.positions[t[i + 2]] - m.positions[t[i]]).Normalized();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(Dot(m.normals[t[i + k]], face), 1, 1e-4f);
            EXPECT_EQ(m.colors[t[i + k]], (Color{1, 0, 0, 1}));
        }
    }
}

TEST(Mesh, RecalculateNormalsPointsAwayFromTheSurface) {
    Mesh m = meshes::Box();
    m.normals.clear();
    m.RecalculateNormals();
    // The box is centred on the origin, so a corner's position points outwards and a correct
    // normal has a positive dot product with it.
    for (size_t i = 0; i < m.VertexCount(); ++i) EXPECT_GT(Dot(m.normals[i], m.positions[i]), 0);
}

TEST(Mesh, ValidateNamesWhatIsWrong) {
    Mesh m = meshes::Quad();
    // One extra index breaks two rules at once: the count is no longer a multiple of three, and 99
    // is beyond the last vertex. Both must be in the message.
    m.subMeshes[0].push_back(99);
    std::string e = m.Validate();
    EXPECT_NE(e.find("not whole triangles"), std::string::npos) << e;
    EXPECT_NE(e.find("index 99"), std::string::npos) << e;
    Mesh n = meshes::Quad();
    n.colors.pop_back();
    EXPECT_NE(n.Validate().find("colors"), std::string::npos);
}

TEST(Mesh, AppendTransformsAndKeepsSubMeshes) {
    Mesh a = meshes::Box();
    Mesh b = meshes::Box({1, 1, 1}, Color{0, 1, 0, 1});
    a.Append(b, Mat4::TRS({5, 0, 0}, Quat::Identity(), Vec3::One()), /*mergeSubMeshes=*/false);
    EXPECT_EQ(a.Validate(), "");
    EXPECT_EQ(a.subMeshes.size(), 2u);
    // The unit box moved to x = 5 ends at 5 + 0.5, while the first box still sets the lower bound
    // of -0.5.
    EXPECT_NEAR(a.bounds().max().x, 5.5f, 1e-5f);
    EXPECT_NEAR(a.bounds().min().x, -0.5f, 1e-5f);
    EXPECT_EQ(a.colors.back(), (Color{0, 1, 0, 1}));
}

TEST(Mesh, CopiesAreDistinctToTheRendererAndEditsBumpTheVersion) {
    Mesh a = meshes::Box();
    Mesh b = a;
    EXPECT_NE(a.id(), b.id());
    uint64_t v = a.version();
    a.MarkChanged();
    EXPECT_GT(a.version(), v);
    uint64_t id = b.id();
    Mesh c = std::move(b);
    EXPECT_EQ(c.id(), id);
    // The id moves with the data, so the emptied mesh needs a different one, or two meshes would
    // answer to the same id.
    EXPECT_NE(b.id(), id);  // NOLINT(bugprone-use-after-move): the moved-from mesh must not alias
}

}  // namespace
}  // namespace wt
