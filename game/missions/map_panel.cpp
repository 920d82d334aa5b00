#include "game/missions/map_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/core/scene_query.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(MapPanel, wt::Behaviour) {
    t.Field("mapCamera", &MapPanel::mapCamera);
    t.Field("r", &MapPanel::r);
    t.Field("closeButton", &MapPanel::closeButton);
    t.Field("mapView", &MapPanel::mapView);
    t.Field("fallbackMap", &MapPanel::fallbackMap);
    t.Field("viewHalf", &MapPanel::viewHalf);
    t.Op("ShowMap", &MapPanel::ShowMap);
    t.Op("BtnX", &MapPanel::BtnX);
}

WT_REGISTER(MapIcon, wt::Behaviour) { t.Field("followTarget", &MapIcon::followTarget); }

namespace {

// Heading of a camera about the vertical axis. A map camera looks straight down, where Euler
// angles are degenerate (yaw and roll mix), so the heading comes from where the top of its
// picture points; a tilted camera uses its forward direction.
float HeadingOf(const wt::Transform* t) {
    wt::Vec3 f = t->forward();
    if (f.x * f.x + f.z * f.z < 1e-6f) f = t->up() * (f.y < 0 ? 1.0f : -1.0f);
    if (f.x * f.x + f.z * f.z < 1e-12f) return 0;
    return wt::mathf::Repeat(std::atan2(f.x, f.z) * wt::kRad2Deg, 360.0f);
}

// A flat arrow pointing along +Z, `len` long, in the XZ plane, seen from above (both windings).
std::shared_ptr<wt::Mesh> ArrowMesh(float len, float width, float y, wt::Color c) {
    auto m = std::make_shared<wt::Mesh>();
    m->name = "MapArrow";
    const float h = len * 0.5f, w = width * 0.5f;
    const wt::Vec3 pts[] = {{0, y, h}, {w, y, -h}, {0, y, -h * 0.45f}, {-w, y, -h}};
    for (const wt::Vec3& p : pts) {
        m->positions.push_back(p);
        m->normals.push_back(wt::Vec3::Up());
        m->colors.push_back(c);
    }
    m->subMeshes = {{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}};
    m->RecalculateBounds();
    return m;
}

wt::GameObject* FirstChild(wt::GameObject* g) {
    if (!g || g->children().empty()) return nullptr;
    return g->children().front().get();
}

}  // namespace

MapPanel* MapPanel::Find() {
    wt::Engine* e = wt::Engine::Current();
    if (!e) return nullptr;
    for (MapPanel* m : e->FindObjectsOfType<MapPanel>(true))
        if (m->enabled() && !m->gameObject()->destroyed()) return m;
    return nullptr;
}

MapPanel* MapPanel::OpenPanel() {
    MapPanel* m = openPanel_.get().get();
    return m && m->open_ ? m : nullptr;
}

void MapPanel::Awake() {
    if (wt::UIButton* b = closeButton.get()) {
        b->RemoveClick("BtnX");
        b->AddClick("BtnX", this, &MapPanel::BtnX);
    }
}

void MapPanel::OnDestroy() {
    if (openPanel_.get().get() == this) openPanel_ = wt::Ref<MapPanel>();
}

bool MapPanel::FindCamera() {
    if (!mapCamera) {
        // Not found is not latched: a scene may bring its map in later.
        wt::GameObject* holder = FindSceneObject(kLevelMap);
        if (!holder && !fallbackMap.empty()) {
            holder = wt::Instantiate(fallbackMap, wt::Vec3{0, 0, 0});
            if (holder) holder->SetName(kLevelMap);
        }
        mapCamera = wt::Ref<wt::GameObject>(FirstChild(holder));
        cameraRead_ = false;
    }
    wt::GameObject* cam = mapCamera.get();
    if (cam && !cameraRead_) {
        r = HeadingOf(cam->transform());
        cameraRead_ = true;
    }
    return cam != nullptr;
}

void MapPanel::ShowIcons(bool shown) {
    wt::Engine* e = wt::Engine::Current();
    if (!e) return;
    for (MapIcon* icon : e->FindObjectsOfType<MapIcon>()) {
        if (shown) icon->FixMapSprite(r);
        icon->SetShown(shown);
    }
}

void MapPanel::FitCamera() {
    wt::UIRect* view = mapView.get();
    wt::Camera* cam = mapCamera ? mapCamera->GetComponent<wt::Camera>() : nullptr;
    wt::UICanvas* canvas = view ? wt::CanvasOf(view->gameObject()) : nullptr;
    if (!cam || !canvas) return;
    const wt::Vec2 size = canvas->size();
    if (!(size.x > 0 && size.y > 0)) return;
    // Canvas units have their origin at the centre; the viewport runs 0..1 from the bottom left.
    const wt::Rect r = wt::NodeOf(view->gameObject()).canvasRect();
    using wt::mathf::Clamp01;
    const float x0 = Clamp01(r.x / size.x + 0.5f), x1 = Clamp01(r.xMax() / size.x + 0.5f);
    const float y0 = Clamp01(r.y / size.y + 0.5f), y1 = Clamp01(r.yMax() / size.y + 0.5f);
    if (x1 <= x0 || y1 <= y0) return;
    cam->rect = {x0, y0, x1 - x0, y1 - y0};
    // The whole square fits the hole: a tall hole (4:3, 5:4 windows) widens the view to fit.
    if (!(viewHalf > 0)) viewHalf = cam->orthographicSize;
    const float aspect = cam->aspect();
    if (viewHalf > 0 && aspect > 0) cam->orthographicSize = viewHalf * std::max(1.0f, 1.0f / aspect);
    // The car's arrow keeps its size on screen however far the view widened.
    if (PlayerHealth* player = PlayerHealth::instance(); player && viewHalf > 0)
        if (wt::Transform* icon = player->transform()->Find(kPlayerIcon)) {
            const float k = cam->orthographicSize / viewHalf;
            icon->SetLocalScale({k, 1, k});
        }
}

void MapPanel::EnsurePlayerIcon() {
    PlayerHealth* player = PlayerHealth::instance();
    if (!player) return;
    wt::Transform* car = player->transform();
    if (car->Find(kPlayerIcon)) return;
    wt::Engine& e = wt::Engine::Get();
    wt::GameObject* icon = e.CreateObject(kPlayerIcon, car);
    // Above the other icons (40 m) so the car reads on top; a dark rim round a bright arrow.
    const float size = std::max(6.0f, (viewHalf > 0 ? viewHalf : 110.0f) * 0.12f);
    auto add = [&](const char* name, std::shared_ptr<wt::Mesh> mesh) {
        wt::GameObject* g = e.CreateObject(name, icon->transform());
        g->AddComponent<wt::MeshFilter>()->SetMesh(std::move(mesh));
        g->AddComponent<wt::MeshRenderer>()->materials = {wt::AssetRef{"material", "unlit"}};
    };
    add("Rim", ArrowMesh(size * 1.3f, size * 1.05f, 44.9f, {0.02f, 0.02f, 0.03f, 1}));
    add("Arrow", ArrowMesh(size, size * 0.75f, 45.0f, {1.0f, 0.86f, 0.1f, 1}));
    icon->AddComponent<MapIcon>()->followTarget = true;  // hidden at once unless the map is open
}

void MapPanel::ShowMap() {
    EnsurePlayerIcon();
    if (FindCamera()) {
        FitCamera();
        mapCamera->SetActive(true);
    }
    if (wt::GameObject* frame = FirstChild(gameObject())) frame->SetActive(true);
    open_ = true;
    openPanel_ = wt::Ref<MapPanel>(this);
    ShowIcons(true);
}

void MapPanel::BtnX() {
    if (wt::GameObject* frame = FirstChild(gameObject())) frame->SetActive(false);
    if (wt::GameObject* cam = mapCamera.get()) cam->SetActive(false);
    open_ = false;
    ShowIcons(false);
    GameMenu::HidePanel(panels::kMap);
    GameMenu::PauseGame(false);
}

void MapIcon::FixMapSprite(float a) {
    if (followTarget && transform()->parent()) {
        wt::Vec3 f = transform()->parent()->forward();
        if (f.x * f.x + f.z * f.z > 1e-8f) a = std::atan2(f.x, f.z) * wt::kRad2Deg;
    }
    transform()->SetRotation(wt::Quat::Euler(0.0f, a, 0.0f));
}

void MapIcon::LateUpdate() {
    if (!followTarget) return;
    if (MapPanel* open = MapPanel::OpenPanel()) FixMapSprite(open->r);
}

void MapIcon::SetShown(bool shown) {
    for (wt::Renderer* rend : GetComponentsInChildren<wt::Renderer>(true)) rend->SetEnabled(shown);
}

void MapIcon::OnEnable() {
    MapPanel* open = MapPanel::OpenPanel();
    if (open) FixMapSprite(open->r);
    SetShown(open != nullptr);
}

}  // namespace game
