#include "game/world/city_block.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace game {

using namespace wt;

WT_REGISTER(CityBlock, Behaviour) {
    t.Field("seed", &CityBlock::seed);
    t.Field("size", &CityBlock::size);
    t.Field("roadWidth", &CityBlock::roadWidth);
    t.Field("pavementWidth", &CityBlock::pavementWidth);
    t.Field("kerbHeight", &CityBlock::kerbHeight);
    t.Field("minFloors", &CityBlock::minFloors);
    t.Field("maxFloors", &CityBlock::maxFloors);
    t.Field("litWindows", &CityBlock::litWindows);
    t.Field("park", &CityBlock::park);
    t.Field("district", &CityBlock::district);
    t.Field("lot", &CityBlock::lot);
    t.Field("bridgeEast", &CityBlock::bridgeEast);
    t.Field("bridgeWest", &CityBlock::bridgeWest);
    t.Field("lampsPerSide", &CityBlock::lampsPerSide);
    t.Field("outerNorth", &CityBlock::outerNorth);
    t.Field("outerSouth", &CityBlock::outerSouth);
    t.Field("outerEast", &CityBlock::outerEast);
    t.Field("outerWest", &CityBlock::outerWest);
    t.Field("lampLights", &CityBlock::lampLights);
    t.Field("lampColor", &CityBlock::lampColor);
    t.Field("lampIntensity", &CityBlock::lampIntensity);
    t.Field("lampRange", &CityBlock::lampRange);
    t.Field("lampHalos", &CityBlock::lampHalos);
}

namespace {
constexpr const char* kGenerated = "Generated";

void AddMeshObject(GameObject* parent, const char* name, Mesh&& mesh, const char* material) {
    auto obj = std::make_unique<GameObject>(name);
    auto* filter = obj->AddComponent<MeshFilter>();
    filter->SetMesh(std::make_shared<Mesh>(std::move(mesh)));
    auto* renderer = obj->AddComponent<MeshRenderer>();
    if (material) renderer->materials = {AssetRef{"material", material}};
    parent->AdoptChild(std::move(obj));
}
}  // namespace

world::BlockParams CityBlock::Params() const {
    world::BlockParams p;
    p.seed = static_cast<uint64_t>(static_cast<uint32_t>(seed));
    p.size = size;
    p.roadWidth = roadWidth;
    p.pavementWidth = pavementWidth;
    p.kerbHeight = kerbHeight;
    p.minFloors = minFloors;
    p.maxFloors = maxFloors;
    p.litWindows = litWindows;
    p.park = park;
    p.district = district;
    p.lot = lot;
    p.bridgeEast = bridgeEast;
    p.bridgeWest = bridgeWest;
    p.lampsPerSide = lampsPerSide;
    p.outerNorth = outerNorth;
    p.outerSouth = outerSouth;
    p.outerEast = outerEast;
    p.outerWest = outerWest;
    return p;
}

void CityBlock::Awake() { Build(); }

wt::Bounds CityBlock::waterBounds() const {
    world::WaterRect w = world::WaterArea(Params());
    if (w.x0 >= w.x1) return {};
    const wt::Mat4 m = transform()->localToWorldMatrix();
    const wt::Vec3 a = m.MultiplyPoint({w.x0, world::kWaterBed, w.z0});
    wt::Bounds b = wt::Bounds::FromMinMax(a, a);
    b.Encapsulate(m.MultiplyPoint({w.x1, world::kWaterLevel, w.z1}));
    return b;
}

void CityBlock::OnEnable() { wt::NavMesh::AddGeometrySource(this); }
void CityBlock::OnDisable() { wt::NavMesh::RemoveGeometrySource(this); }

bool CityBlock::CoversCollider(const wt::Collider& c) const {
    return colliderObject_ && c.gameObject() == colliderObject_.get();
}

void CityBlock::AppendNavGeometry(wt::NavGeometry& out) const {
    if (!colliderObject_ || !colliderObject_->activeInHierarchy()) return;
    const wt::Mat4 m = transform()->localToWorldMatrix();
    std::vector<wt::Vec3> verts;
    std::vector<uint32_t> idx;
    for (const world::CollisionBox& b : navBoxes_) {
        if (b.kind == world::ShapeKind::Water) continue;  // nobody walks the canal bed
        const wt::Vec3 h = b.size * 0.5f;
        if (b.kind == world::ShapeKind::Ground || b.kind == world::ShapeKind::Pavement) {
            // Only the top is walked on: two triangles instead of a box's twelve.
            const float y = b.center.y + h.y;
            const uint32_t base = static_cast<uint32_t>(verts.size());
            verts.push_back({b.center.x - h.x, y, b.center.z - h.z});
            verts.push_back({b.center.x + h.x, y, b.center.z - h.z});
            verts.push_back({b.center.x + h.x, y, b.center.z + h.z});
            verts.push_back({b.center.x - h.x, y, b.center.z + h.z});
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
        } else {
            wt::NavGeometry box;
            box.AddBox(b.center, h);
            const uint32_t base = static_cast<uint32_t>(verts.size());
            verts.insert(verts.end(), box.vertices.begin(), box.vertices.end());
            for (uint32_t i : box.indices) idx.push_back(base + i);
        }
    }
    out.AddMesh(verts, idx, m);
}

void CityBlock::Build() {
    // A clone carries the original's generated objects without their run-time meshes.
    for (int i = transform()->childCount() - 1; i >= 0; --i) {
        GameObject* child = transform()->GetChild(i)->gameObject();
        if (child->name() == kGenerated) Engine::Get().Destroy(child);
    }
    world::BlockParams p = Params();
    if (std::string why = world::Validate(p); !why.empty())
        Log::Warn("CityBlock on \"" + gameObject()->name() + "\": " + why + "; using the nearest usable values");
    world::Block block = world::BuildBlock(p);
    bounds_ = block.bounds;

    auto root = std::make_unique<GameObject>(kGenerated);
    root->SetLayer(gameObject()->layer());
    AddMeshObject(root.get(), "Ground", std::move(block.ground), nullptr);
    AddMeshObject(root.get(), "Solids", std::move(block.solids), nullptr);
    AddMeshObject(root.get(), "Glow", std::move(block.glow), "unlit");

    auto lamps = std::make_unique<GameObject>("Lamps");
    for (const world::Lamp& l : block.lamps) {
        auto lamp = std::make_unique<GameObject>("Lamp");
        lamp->transform()->SetLocalPosition(l.position);
        if (lampLights) {
            auto* light = lamp->AddComponent<Light>();
            light->type = LightType::Point;
            light->color = lampColor;
            light->intensity = lampIntensity;
            light->range = lampRange;
        }
        if (lampHalos) {
            auto* halo = lamp->AddComponent<Billboard>();
            halo->size = {2.4f, 2.4f};
            halo->color = Color{lampColor.r, lampColor.g, lampColor.b, 0.55f};
            halo->materials = {AssetRef{"material", "particle_additive"}};
        }
        lamps->AdoptChild(std::move(lamp));
    }
    lamps_ = static_cast<int>(block.lamps.size());
    root->AdoptChild(std::move(lamps));

    // Static colliders: no rigid body anywhere up the tree.
    auto colliders = std::make_unique<GameObject>("Colliders");
    for (const world::CollisionBox& b : block.colliders) {
        auto* box = colliders->AddComponent<BoxCollider>();
        box->center = b.center;
        box->size = b.size;
    }
    colliders_ = static_cast<int>(block.colliders.size());
    colliderObject_ = colliders.get();
    navBoxes_ = block.colliders;
    root->AdoptChild(std::move(colliders));

    for (auto& child : root->childrenOwned()) child->SetLayer(gameObject()->layer());
    Engine::Get().Adopt(std::move(root), transform());
    wt::NavMesh::MarkDirty();
}

}  // namespace game
