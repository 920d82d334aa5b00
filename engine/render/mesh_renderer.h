// Renderers: components that put something on screen. Each knows its world
// bounds, and the render service marks it visible while any enabled camera
// sees those bounds (computed every frame, also headless).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/render/geometry.h"

namespace wt {

class Mesh;
class Material;
class MeshFilter;

class Renderer : public Behaviour {
    WT_COMPONENT(Renderer)
public:
    // "asset:material/NAME" per sub-mesh; an empty list draws with "default".
    std::vector<AssetRef> materials;

    bool isVisible() const { return visible_; }
    virtual Bounds bounds() const = 0;  // world space

    // The first material, copied for this renderer on first use so that
    // changing it changes only this renderer.
    Material* material();
    // The material of slot 0 as shared with other renderers.
    std::shared_ptr<Material> sharedMaterial();
    // One per slot, resolved from `materials` (and any runtime materials).
    const std::vector<std::shared_ptr<Material>>& sharedMaterials();
    void SetMaterial(const AssetRef& m);           // slot 0 takes an asset
    void SetMaterial(std::shared_ptr<Material> m);  // slot 0 takes a runtime material

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderService;
    void Resolve();
    std::vector<AssetRef> resolvedRefs_;
    std::vector<std::shared_ptr<Material>> shared_;
    std::shared_ptr<Material> override0_;
    bool resolvedOnce_ = false;
    bool visible_ = false;
    // This frame's culling, kept so that building the frame need not cull again. It holds only
    // while the renderer is where, on the layer and with the mesh (id and version) it was culled with.
    uint32_t seenBy_ = 0;
    unsigned long long cullFrame_ = 0;  // 0: not culled yet
    uint64_t cullVersion_ = 0;
    uint64_t cullMeshId_ = 0, cullMeshVersion_ = 0;  // version 0: no mesh
    int cullLayer_ = -1;
};

// Holds the mesh an object shows: a built-in or file asset ("asset:mesh/box")
// or a mesh made at run time.
class MeshFilter : public Component {
    WT_COMPONENT(MeshFilter)
public:
    AssetRef mesh;

    // The mesh in use (null when none or unknown).
    std::shared_ptr<Mesh> sharedMesh();
    std::shared_ptr<const Mesh> sharedMesh() const;
    // A run-time mesh replaces the asset until `mesh` is set to another asset.
    void SetMesh(std::shared_ptr<Mesh> m);

private:
    void Resolve() const;
    std::shared_ptr<Mesh> Current() const;
    mutable AssetRef resolved_;
    mutable std::shared_ptr<Mesh> mesh_;
    mutable bool resolvedOnce_ = false;
    mutable bool runtime_ = false;
};

// Draws the MeshFilter's mesh on the same object: sub-mesh i with material i
// (the last material when there are fewer).
class MeshRenderer : public Renderer {
    WT_COMPONENT(MeshRenderer)
public:
    Bounds bounds() const override;
    MeshFilter* filter() const;
};

// A textured rectangle in the world facing the camera (or the transform's -Z
// when faceCamera is off): health bars, icons, glows. Its size is scaled by the
// transform; fillAmount cuts it from the right (0..1), as for a bar.
class Billboard : public Renderer {
    WT_COMPONENT(Billboard)
public:
    Vec2 size{1, 1};
    Color color = Color::White();
    bool faceCamera = true;
    float fillAmount = 1;
    Bounds bounds() const override;
};

// A soft dark ellipse on the ground under its object (cars, walkers): cheap
// shadows that software GL can afford. It lies at the object's position plus
// offset, turned with the object's yaw.
class BlobShadow : public Behaviour {
    WT_COMPONENT(BlobShadow)
public:
    Vec2 size{2, 4};  // across, along
    float opacity = 0.5f;
    Vec3 offset{0, 0, 0};

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace wt
