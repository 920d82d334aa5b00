/*
 * Turns the asset references held by renderers and mesh filters into shared materials and meshes,
 * computes world bounds, and adds components to the render service or removes them as they are
 * enabled and disabled. Lookups are lazy: a getter compares the public reference field with a
 * private copy of what was last resolved, so a plain write to the field takes effect at the next
 * read. Materials and meshes set at run time stand in for the assets until that comparison fails.
 */
#include "engine/render/mesh_renderer.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_service.h"

namespace wt {

WT_REGISTER(Renderer, Behaviour) { t.Field("materials", &Renderer::materials, "material"); }

WT_REGISTER(MeshFilter, Component) { t.Field("mesh", &MeshFilter::mesh, "mesh"); }

WT_REGISTER(MeshRenderer, Renderer) {}

WT_REGISTER(Billboard, Renderer) {
    t.Field("size", &Billboard::size);
    t.Field("color", &Billboard::color);
    t.Field("faceCamera", &Billboard::faceCamera);
    t.Field("fillAmount", &Billboard::fillAmount);
}

WT_REGISTER(BlobShadow, Behaviour) {
    t.Field("size", &BlobShadow::size);
    t.Field("opacity", &BlobShadow::opacity);
    t.Field("offset", &BlobShadow::offset);
}

// ---- Renderer --------------------------------------------------------------------------------

void Renderer::Resolve() {
    // The flag is needed because an empty list equals the initial empty resolvedRefs_, yet must
    // still be given the default material.
    if (resolvedOnce_ && resolvedRefs_ == materials) return;
    // The asset list changed (a scene value, a query write): start over from it.
    resolvedOnce_ = true;
    resolvedRefs_ = materials;
    override0_.reset();
    shared_.clear();
    for (const AssetRef& r : materials) {
        std::shared_ptr<Material> m = render::GetMaterial(r);
        shared_.push_back(m ? m : render::GetMaterial(AssetRef{"material", "default"}));
    }
    // From here on slot 0 exists, which material() and SetMaterial rely on when they write
    // shared_[0].
    if (shared_.empty()) shared_.push_back(render::GetMaterial(AssetRef{"material", "default"}));
}

const std::vector<std::shared_ptr<Material>>& Renderer::sharedMaterials() {
    Resolve();
    if (override0_ && !shared_.empty()) shared_[0] = override0_;
    return shared_;
}

std::shared_ptr<Material> Renderer::sharedMaterial() {
    const auto& s = sharedMaterials();
    return s.empty() ? nullptr : s[0];
}

Material* Renderer::material() {
    Resolve();
    if (!override0_) {
        std::shared_ptr<Material> base = sharedMaterial();
        override0_ = std::make_shared<Material>(base ? *base : Material());
        override0_->name = (base ? base->name : std::string("default")) + " (Instance)";
        shared_[0] = override0_;
    }
    return override0_.get();
}

void Renderer::SetMaterial(const AssetRef& m) {
    if (materials.empty()) materials.resize(1);
    materials[0] = m;
    Resolve();
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    // Must come before the override is stored: a pending change to the list would otherwise be
    // noticed later and reset it.
    Resolve();
    override0_ = std::move(m);
    if (override0_) shared_[0] = override0_;
    else resolvedOnce_ = false;  // back to the asset
}

void Renderer::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
}

void Renderer::OnDisable() {
    visible_ = false;
    if (RenderService* s = render::Service()) s->Remove(this);
}

// ---- MeshFilter ------------------------------------------------------------------------------

void MeshFilter::Resolve() const {
    if (resolvedOnce_ && resolved_ == mesh) return;
    resolvedOnce_ = true;
    resolved_ = mesh;
    mesh_ = render::GetMesh(mesh);
}

std::shared_ptr<Mesh> MeshFilter::Current() const {
    // A run-time mesh holds only while the field equals the reference recorded by SetMesh.
    // Recorded with box and then set to sphere, they differ, so the flag drops and sphere is
    // loaded.
    if (runtime_ && resolved_ == mesh) return mesh_;
    runtime_ = false;
    Resolve();
    return mesh_;
}

std::shared_ptr<Mesh> MeshFilter::sharedMesh() { return Current(); }
std::shared_ptr<const Mesh> MeshFilter::sharedMesh() const { return Current(); }

void MeshFilter::SetMesh(std::shared_ptr<Mesh> m) {
    runtime_ = true;
    resolvedOnce_ = true;
    resolved_ = mesh;
    mesh_ = std::move(m);
}

// ---- MeshRenderer ----------------------------------------------------------------------------

MeshFilter* MeshRenderer::filter() const { return GetComponent<MeshFilter>(); }

Bounds MeshRenderer::bounds() const {
    const MeshFilter* f = filter();
    std::shared_ptr<const Mesh> m = f ? f->sharedMesh() : nullptr;
    if (!m) return Bounds(transform()->position(), Vec3{});
    return m->bounds().Transformed(transform()->localToWorldMatrix());
}

// ---- Billboard -------------------------------------------------------------------------------

Bounds Billboard::bounds() const {
    Vec3 s = transform()->lossyScale();
    // One r serves all three axes because the quad may turn to any camera. Size 2 by 1 under scale
    // (3, 1) gives max(6, 1) = 6, and fabs keeps mirrored scales positive.
    float r = std::max(std::fabs(size.x * s.x), std::fabs(size.y * s.y));
    return Bounds(transform()->position(), Vec3::One() * r);
}

// ---- BlobShadow ------------------------------------------------------------------------------

void BlobShadow::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
}

void BlobShadow::OnDisable() {
    if (RenderService* s = render::Service()) s->Remove(this);
}

}  // namespace wt
