#include "game/garage/car_upgrade_visuals.h"

#include <cctype>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_data.h"
#include "game/vehicle/car_collision_damage.h"
#include "game/vehicle/car_loadout.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/skid_audio.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(UpgradesType) { r.Field("upgLevel", &UpgradesType::upgLevel); }

WT_REGISTER(CarUpgradeVisuals, wt::Behaviour) {
    t.Field("upgradesList", &CarUpgradeVisuals::upgradesList);
    t.Field("normalShader", &CarUpgradeVisuals::normalShader);
    t.Field("glowShader", &CarUpgradeVisuals::glowShader);
    t.Field("glowColor", &CarUpgradeVisuals::glowColor);
    t.Field("glowPulse", &CarUpgradeVisuals::glowPulse);
    t.Op("DisablePreviewUpgrade", &CarUpgradeVisuals::DisablePreviewUpgrade);
}

WT_REGISTER(DualWeaponMount, wt::Behaviour) {
    t.Op("MyStart", &DualWeaponMount::MyStart);
    t.Op("Set2W", &DualWeaponMount::Set2W);
}

// ---- CarUpgradeVisuals ----------------------------------------------------------------------

namespace {
template <class T>
void SleepAll(wt::GameObject* root) {
    for (T* c : root->GetComponentsInChildren<T>(true)) c->SetEnabled(false);
}
}  // namespace

void CarUpgradeVisuals::Awake() { SleepGameplay(); }

// The car's root components woke before this one; its children (weapons, wheels, sounds)
// have not, and with their components off they never do.
void CarUpgradeVisuals::SleepGameplay() {
    wt::GameObject* car = gameObject();
    SleepAll<CarWeapon>(car);
    SleepAll<WeaponFx>(car);
    SleepAll<BarrelSpinner>(car);
    SleepAll<CarLoadout>(car);
    SleepAll<VehicleController>(car);
    SleepAll<PlayerHealth>(car);
    SleepAll<CarCollisionDamage>(car);
    SleepAll<SkidAudio>(car);
    SleepAll<WheelSkid>(car);
    SleepAll<wt::AudioSource>(car);
    for (wt::Rigidbody* rb : car->GetComponentsInChildren<wt::Rigidbody>(true)) {
        rb->isKinematic = true;
        rb->useGravity = false;
    }
}

void CarUpgradeVisuals::OnEnable() {
    md = normalShader;
    g = glowShader;
}

void CarUpgradeVisuals::SetUpgradesList() {
    setUpgradesList = true;
    upgradesList.assign(5, UpgradesType{});
    CarLoadout* loadout = GetComponentInChildren<CarLoadout>(true);
    if (!loadout) {
        wt::Log::Error("CarUpgradeVisuals on " + name() + ": no CarLoadout among the car's children; no parts to show");
        return;
    }
    upgradesList[0].upgLevel = loadout->weaponList;
    upgradesList[1].upgLevel = loadout->engineList;
    upgradesList[2].upgLevel = loadout->armorList;
    upgradesList[3].upgLevel = loadout->bumperList;
    upgradesList[4].upgLevel = loadout->spikesList;
    // Each weapon model gets its twin mount here: the templates are the play cars, where the
    // loadout mirrors the weapon itself.
    for (auto& w : loadout->weaponList)
        if (w && !w->GetComponent<DualWeaponMount>()) w->AddComponent<DualWeaponMount>();
}

wt::GameObject* CarUpgradeVisuals::Item(int t, int l) const {
    if (t < 0 || t >= static_cast<int>(upgradesList.size())) return nullptr;
    const auto& list = upgradesList[static_cast<size_t>(t)].upgLevel;
    if (l < 0 || l >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(l)].get();
}

void CarUpgradeVisuals::SetUpgredeLevel(int t, int l) {
    DisablePreviewUpgrade();
    if (!setUpgradesList) SetUpgradesList();
    if (t < 0 || t >= static_cast<int>(upgradesList.size())) return;
    for (auto& o : upgradesList[static_cast<size_t>(t)].upgLevel)
        if (o) o->SetActive(false);
    if (wt::GameObject* o = Item(t, l)) o->SetActive(true);
}

void CarUpgradeVisuals::SetUpgredeLevelPreview(int t, int l) {
    DisablePreviewUpgrade();
    if (!setUpgradesList) SetUpgradesList();
    if (t < 0 || t >= static_cast<int>(upgradesList.size())) return;
    for (auto& o : upgradesList[static_cast<size_t>(t)].upgLevel)
        if (o) o->SetActive(false);
    go = wt::Ref<wt::GameObject>(Item(t, l));
    if (go) PreviewUpgrade(go.get(), true);
}

void CarUpgradeVisuals::DisablePreviewUpgrade() {
    if (!go) return;
    PreviewUpgrade(go.get(), false);
    go.reset();
}

void CarUpgradeVisuals::PreviewUpgrade(wt::GameObject* cgo, bool p) {
    if (!cgo) return;
    if (p) {
        for (wt::Renderer* r : cgo->GetComponentsInChildren<wt::Renderer>(true)) {
            wt::Material* m = r->material();
            if (!m) continue;
            glowing_.push_back({wt::Ref<wt::Renderer>(r), m->shader(), m->emission});
            if (!m->SetShader(g.empty() ? glowShader : g))
                wt::Log::Warn("CarUpgradeVisuals on " + name() + ": no glow shader \"" + g + "\"");
            m->emission = glowColor;
        }
    } else {
        // Each renderer gets back the shader it had, so a part made of another shader than
        // the normal one keeps its look.
        for (auto& o : glowing_) {
            if (wt::Renderer* r = o.renderer.get()) {
                wt::Material* m = r->material();
                if (!m) continue;
                if (!m->SetShader(o.shader)) m->SetShader(md.empty() ? normalShader : md);
                m->emission = o.emission;
            }
        }
        glowing_.clear();
    }
    cgo->SetActive(p);
}

void CarUpgradeVisuals::Update() {
    if (glowing_.empty()) return;
    // Unscaled: the preview breathes also while a notice holds the game.
    const float k = 0.55f + 0.45f * std::sin(wt::Time::unscaledTime() * glowPulse * 6.2831853f);
    const wt::Color c{glowColor.r * k, glowColor.g * k, glowColor.b * k, 1};
    for (auto& o : glowing_)
        if (wt::Renderer* r = o.renderer.get())
            if (wt::Material* m = r->material()) m->emission = c;
}

// ---- DualWeaponMount -------------------------------------------------------------------------

namespace {
// The whole number left after taking `prefix` out of `name` ("car3" -> 3), or -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
    std::string rest = name;
    if (auto at = rest.find(prefix); at != std::string::npos) rest.erase(at, prefix.size());
    if (rest.empty() || rest.size() > 6) return -1;
    for (char c : rest)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stoi(rest);
}

wt::Transform* Up(wt::Transform* t, int levels) {
    for (int i = 0; i < levels && t; ++i) t = t->parent();
    return t;
}
}  // namespace

void DualWeaponMount::Start() { MyStart(); }

int DualWeaponMount::CarIndex() const {
    wt::Transform* c = Up(transform(), 3);
    if (!c || c->gameObject()->name().find("car") == std::string::npos) return -1;
    const int n = NumberAfter(c->gameObject()->name(), "car");
    return n >= 1 && n <= 4 ? n - 1 : -1;
}

int DualWeaponMount::WeaponIndex() const {
    // The car's loadout lists its weapons by index; a model outside it may say it by its
    // mount's name, "W" + number from 1.
    if (wt::Transform* c = Up(transform(), 3))
        if (CarLoadout* l = c->gameObject()->GetComponentInChildren<CarLoadout>(true))
            for (size_t i = 0; i < l->weaponList.size(); ++i)
                if (l->weaponList[i].get() == gameObject()) return static_cast<int>(i);
    wt::Transform* w = transform()->parent();
    if (!w) return -1;
    const int k = NumberAfter(w->gameObject()->name(), "W");
    return k >= 1 && k <= 5 ? k - 1 : -1;
}

void DualWeaponMount::MyStart() {
    if (!enabled() || destroying()) return;  // a twin's copy, or already mounted
    wt::Transform* c = Up(transform(), 3);
    if (!c || c->gameObject()->name().find("car") == std::string::npos) return;
    const int car = CarIndex(), weapon = WeaponIndex();
    if (car < 0 || weapon < 0) {
        wt::Log::Warn("DualWeaponMount on " + name() + ": cannot tell the car or weapon from the names (" +
                      c->gameObject()->name() + ")");
        return;
    }
    if (GameData::LoadWeaponUpgrade(car, weapon) > 1) Set2W();
}

void DualWeaponMount::Set2W() {
    wt::Transform* o = transform()->parent();
    if (!o || !o->parent()) return;
    wt::Transform* side = o->parent();
    // Give the mount a neutral local pose without moving the weapon in the world.
    transform()->SetParent(side, true);
    o->SetLocalPosition({0, 0, 0});
    o->SetLocalRotation(wt::Quat::Identity());
    o->SetLocalScale({1, 1, 1});
    transform()->SetParent(o, true);

    // Off before the copy: the twin carries an inert one, so the mount happens once.
    SetEnabled(false);
    wt::GameObject* copy = wt::Engine::Get().Instantiate(o->gameObject(), o->position(), o->rotation(), side);
    if (copy) {
        // The mirror image across the car's centre plane (x -> -x), hung under the weapon so it
        // shows and hides with it. The local pose under the weapon is worked out here rather
        // than by re-parenting, which cannot carry a reflection through a decomposition.
        const wt::Quat mirrorRot = wt::Quat::Euler(0, 0, 180);
        const wt::Vec3 mirrorScale{1, -1, 1};
        const wt::Quat wr = transform()->localRotation();
        const wt::Vec3 wp = transform()->localPosition();
        copy->transform()->SetParent(transform(), false);
        copy->transform()->SetLocalPosition(wr.Inverse() * (wp * -1.0f));
        copy->transform()->SetLocalRotation(wr.Inverse() * mirrorRot);
        copy->transform()->SetLocalScale(mirrorScale);
        copy->SetName(o->gameObject()->name() + "Twin");
    }
    wt::Engine::Get().Destroy(this);
}

}  // namespace game
