/*
 * Turns each sub-mesh of a render or collision mesh into a child object with its own compact mesh.
 * Split takes the requests from the two flags, puts the source in the shared member mesh and hands
 * over to SplitInto, which creates the children and has CreateMesh copy the vertices each part
 * uses. Update polls the flags every frame, so setting one in the scene is enough; Split can also
 * be called directly and returns the new objects.
 */
#include "game/missions/sub_mesh_splitter.h"

#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_service.h"

namespace game {

WT_REGISTER(SubMeshSplitter, wt::Behaviour) {
    t.Field("activateRenderMesh", &SubMeshSplitter::activateRenderMesh);
    t.Field("activateColliderMesh", &SubMeshSplitter::activateColliderMesh);
    t.Op("Split", &SubMeshSplitter::RunSplit);
}

namespace {
// The collision mesh as a mesh: the collider's asset with its sub-meshes, or its code-built
// triangles as one.
std::shared_ptr<wt::Mesh> ColliderMesh(const wt::MeshCollider& c) {
    // The asset comes first because it still has its sub-meshes. With no asset name, or one that
    // does not load, the triangles are used instead; they carry positions only, so the parts get
    // no colours or UV sets.
    if (!c.sharedMesh.empty())
        if (std::shared_ptr<wt::Mesh> m = wt::render::GetMesh(c.sharedMesh)) return m;
    auto m = std::make_shared<wt::Mesh>();
    std::vector<uint32_t> indices;
    std::string why;
    if (!c.GetTriangles(&m->positions, &indices, &why)) return nullptr;
    // A single index list means a single child, numbered 0.
    m->subMeshes.push_back(std::move(indices));
    m->name = c.gameObject()->name();
    return m;
}
}  // namespace

void SubMeshSplitter::Update() {
    if (activateRenderMesh || activateColliderMesh) Split();
}

std::vector<wt::GameObject*> SubMeshSplitter::Split() {
    std::vector<wt::GameObject*> made;
    if (activateRenderMesh) {
        // Cleared before the work, so an object without a mesh warns once instead of on every
        // Update.
        activateRenderMesh = false;
        auto* filter = GetComponent<wt::MeshFilter>();
        mesh = filter ? filter->sharedMesh() : nullptr;
        if (!mesh) wt::Log::Warn("SubMeshSplitter on \"" + name() + "\": no render mesh to split");
        else for (wt::GameObject* g : SplitInto(kRenderPart, true)) made.push_back(g);
    }
    if (activateColliderMesh) {
        activateColliderMesh = false;
        auto* collider = GetComponent<wt::MeshCollider>();
        mesh = collider ? ColliderMesh(*collider) : nullptr;
        if (!mesh) wt::Log::Warn("SubMeshSplitter on \"" + name() + "\": no collision mesh to split");
        else for (wt::GameObject* g : SplitInto(kColliderPart, false)) made.push_back(g);
    }
    return made;
}

// Needs mesh to be set, which Split checks first. The part string and index make the name:
// sub-mesh 0 of "car" with kRenderPart becomes "car_SubMesh_0".
std::vector<wt::GameObject*> SubMeshSplitter::SplitInto(std::string_view part, bool renderMaterials) {
    std::vector<wt::GameObject*> made;
    // Null for collision parts, which therefore take no materials from this object.
    const auto* renderer = renderMaterials ? GetComponent<wt::MeshRenderer>() : nullptr;
    for (size_t i = 0; i < mesh->subMeshes.size(); ++i) {
        subMeshTris = mesh->subMeshes[i];
        wt::GameObject* child =
            wt::Engine::Get().CreateObject(mesh->name + std::string(part) + std::to_string(i), transform());
        // Vertices are copied without being moved, so the child must sit exactly on its parent for
        // the part to appear where it was.
        child->transform()->SetLocalPosition({0, 0, 0});
        child->transform()->SetLocalRotation(wt::Quat{});
        child->AddComponent<wt::MeshFilter>()->SetMesh(CreateMesh(subMeshTris));
        // A sub-mesh beyond the end of the material list leaves the new renderer's materials as
        // they were created.
        auto* r = child->AddComponent<wt::MeshRenderer>();
        // The part keeps the look its sub-mesh had.
        if (renderer && i < renderer->materials.size()) r->materials = {renderer->materials[i]};
        made.push_back(child);
    }
    return made;
}

// Gives an empty mesh, not null, when no source has been set.
std::shared_ptr<wt::Mesh> SubMeshSplitter::CreateMesh(const std::vector<uint32_t>& triangles) const {
    return mesh ? CreateMesh(*mesh, triangles) : std::make_shared<wt::Mesh>();
}

std::shared_ptr<wt::Mesh> SubMeshSplitter::CreateMesh(const wt::Mesh& src, const std::vector<uint32_t>& triangles) {
    auto out = std::make_shared<wt::Mesh>();
    out->name = src.name;
    const size_t n = src.positions.size();
    // A set is copied only when the source holds it for every vertex; a partial one would leave
    // the new mesh's sets out of step with its vertices.
    const bool colors = src.colors.size() == n && n > 0;
    bool uv[wt::Mesh::kMaxUvSets];
    for (int k = 0; k < wt::Mesh::kMaxUvSets; ++k) uv[k] = src.uv[k].size() == n && n > 0;

    // Maps old vertex numbers to new ones in order of first use. Indices 5 2 9, 9 2 4 become 0 1
    // 2, 2 1 3, and the new mesh has four vertices.
    std::unordered_map<uint32_t, uint32_t> renumber;
    std::vector<uint32_t> tris;
    tris.reserve(triangles.size());
    size_t dropped = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        if (t + 3 > triangles.size()) {
            ++dropped;  // a trailing part of a triangle
            break;
        }
        // All three corners are checked before any is renumbered, so a dropped triangle leaves no
        // unused vertices behind.
        if (triangles[t] >= n || triangles[t + 1] >= n || triangles[t + 2] >= n) {
            ++dropped;  // refers to a vertex the mesh does not have
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t old = triangles[t + c];
            // The size before the push is the index the new vertex will get; a vertex already in
            // the map keeps its number.
            auto [it, fresh] = renumber.try_emplace(old, static_cast<uint32_t>(out->positions.size()));
            if (fresh) {
                out->positions.push_back(src.positions[old]);
                if (colors) out->colors.push_back(src.colors[old]);
                for (int k = 0; k < wt::Mesh::kMaxUvSets; ++k)
                    if (uv[k]) out->uv[k].push_back(src.uv[k][old]);
            }
            tris.push_back(it->second);
        }
    }
    if (dropped)
        wt::Log::Warn("SubMeshSplitter: " + std::to_string(dropped) + " broken triangle(s) of mesh \"" + src.name +
                      "\" left out");
    out->subMeshes.push_back(std::move(tris));
    out->RecalculateBounds();
    // Normals are computed afresh, not copied, so along a border between parts they come from this
    // part's triangles alone.
    out->RecalculateNormals();
    return out;
}

}  // namespace game
