// An authoring aid: splits an object's mesh into one child object per sub-mesh, each holding
// only the vertices its triangles use, so a designer can move, hide or give colliders to the
// parts of an imported model. A split is requested by setting a flag in the scene (or calling
// Split); nothing runs otherwise.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/mesh.h"

namespace game {

class SubMeshSplitter : public wt::Behaviour {
    WT_COMPONENT(SubMeshSplitter)
public:
    std::shared_ptr<wt::Mesh> mesh;    // the mesh being split
    std::vector<uint32_t> subMeshTris; // triangle indices of the current sub-mesh
    bool activateRenderMesh = false;   // split the render mesh (cleared once done)
    bool activateColliderMesh = false; // split the collision mesh (cleared once done)

    static constexpr const char* kRenderPart = "_SubMesh_";
    static constexpr const char* kColliderPart = "_Collider_";

    void Update() override;
    // Runs the requested splits now; the children made.
    std::vector<wt::GameObject*> Split();
    void RunSplit() { Split(); }  // the same as an operation (scripts)
    // A new mesh with only the vertices `triangles` use (of `mesh`), numbered in first use.
    std::shared_ptr<wt::Mesh> CreateMesh(const std::vector<uint32_t>& triangles) const;
    // The same from any source mesh.
    static std::shared_ptr<wt::Mesh> CreateMesh(const wt::Mesh& source, const std::vector<uint32_t>& triangles);

private:
    std::vector<wt::GameObject*> SplitInto(std::string_view part, bool renderMaterials);
};

}  // namespace game
