/*
 * Wears mission targets down to a wreck and steers enemies between an objective and the player. On
 * a target, GetDamage starts reinforcements at the first hit and calls MakeBoo when health runs
 * out, which stops them, shows the explosion, lets the subclass wreck itself and reports to the
 * mission. The selectors run on Invoke timers and hand AIController a new target only when the
 * choice changes. GateAttacker waits for MyStart to give it a gate, while EscortAttacker sets
 * itself up in Start.
 */
#include "game/enemies/targets.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/object_pool.h"
#include "engine/render/mesh_renderer.h"
#include "game/core/mission_manager.h"
#include "game/core/scene_query.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/enemy_cars.h"
#include "game/enemies/enemy_services.h"
#include "game/enemies/foot_enemies.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(MissionTarget, HitTarget) {
    t.Field("health", &MissionTarget::health);
    t.Field("hb", &MissionTarget::hb);
    t.Field("booMaterial", &MissionTarget::booMaterial);
    t.Field("screanM", &MissionTarget::screanM);
    t.Field("spawnList", &MissionTarget::spawnList);
    t.Field("spawnInterval", &MissionTarget::spawnInterval);
    t.Field("spawnc", &MissionTarget::spawnc);
    t.Field("spawnAI", &MissionTarget::spawnAI);
    t.Field("explosionPrefab", &MissionTarget::explosionPrefab);
    t.Field("setHBOnStart", &MissionTarget::setHBOnStart);
    t.Field("hits", &MissionTarget::hits);
    t.Op("SetHB", &MissionTarget::SetHB);
    t.Op("SpawnAI", &MissionTarget::SpawnAI);
    t.Op("MakeBoo", &MissionTarget::MakeBoo);
}

WT_REGISTER(SatelliteDish, MissionTarget) {
    t.Field("aaaaa", &SatelliteDish::aaaaa);
}
WT_REGISTER(FuelTank, MissionTarget) {}
WT_REGISTER(Structure, MissionTarget) {}
WT_REGISTER(DestroyTarget, MissionTarget) {}

WT_REGISTER(GateAttacker, wt::Behaviour) {
    t.Field("ai", &GateAttacker::ai);
    t.Field("playerTransform", &GateAttacker::playerTransform);
    t.Field("gateTransform", &GateAttacker::gateTransform);
    t.Field("myTransform", &GateAttacker::myTransform);
    t.Field("setTarget", &GateAttacker::setTarget);
    t.Field("hit", &GateAttacker::hit);
    t.Field("d", &GateAttacker::d);
    t.Field("noSetTarget", &GateAttacker::noSetTarget);
    t.Op("SetHit", &GateAttacker::SetHit);
    t.Op("CheckTarget", &GateAttacker::CheckTarget);
    t.Op("NearTarget", &GateAttacker::NearTarget);
    t.Op("NoSetTarget", &GateAttacker::NoSetTarget);
}
WT_REGISTER(TargetAttacker, GateAttacker) {}

WT_REGISTER(EscortAttacker, wt::Behaviour) {
    t.Field("ai", &EscortAttacker::ai);
    t.Field("playerTransform", &EscortAttacker::playerTransform);
    t.Field("maiTransform", &EscortAttacker::maiTransform);
    t.Field("myTransform", &EscortAttacker::myTransform);
    t.Field("setTarget", &EscortAttacker::setTarget);
    t.Field("hit", &EscortAttacker::hit);
    t.Field("pDistance", &EscortAttacker::pDistance);
    t.Field("maiDistance", &EscortAttacker::maiDistance);
    t.Op("NearTarget", &EscortAttacker::NearTarget);
    t.Op("SetHit", &EscortAttacker::SetHit);
}

namespace {

constexpr float kExplosionRise = 1;

MissionManager* Session() { return MissionManager::instance.get().get(); }

wt::Transform* PlayerTransform() {
    PlayerHealth* ph = PlayerHealth::instance();
    return ph ? ph->transform() : nullptr;
}

void DestroyChild(wt::Transform* t, const char* name) {
    if (wt::Transform* c = t->Find(name)) wt::Destroy(c->gameObject());
}

}  // namespace

// ---- targets ---------------------------------------------------------------------------------

void MissionTarget::Start() {
    AtStart();
    if (setHBOnStart) SetHB();
}

void MissionTarget::MarkerFrom(const wt::TemplateRef& templ) {
    if (templ.empty()) return;
    if (wt::GameObject* m = wt::Instantiate(templ)) {
        screanM = m;
        Call(&IEnemyMarkers::SetMarker, m, transform());
    }
}

void MissionTarget::GetDamage(int d) {
    // Hits on a wreck change neither health nor the bar. With health 100 and hits of 30 the target
    // goes 70, 40, 10, -20, and the fourth hit blows it up.
    if (isBoo) return;
    // Tested before ++hits, so 0 means the first hit. If SpawnAI has already run, a second call
    // would start another timer chain and use up the list twice as fast.
    if (!spawnAI && hits == 0) FirstHit();
    ++hits;
    health -= d;
    if (HealthBar* bar = hb.get()) bar->SetHealth(health);
    if (health <= 0) {
        if (HealthBar* bar = hb.get()) bar->DestroyHealth();
        MakeBoo();
    }
}

// Starts one zone per call and then books the next. With three entries and an interval of 5, zones
// start at 0, 5 and 10 seconds, and the call at 15 finds spawnc at 3 and ends the chain.
void MissionTarget::SpawnAI() {
    spawnAI = true;
    if (spawnc >= static_cast<int>(spawnList.size())) return;
    if (AISpawner* s = AISpawner::instance.get().get()) {
        if (wt::GameObject* zone = s->SpawnAI(spawnList[static_cast<size_t>(spawnc)]))
            if (auto* z = zone->GetComponent<SpawnZone>()) z->ActivateZ();
    } else {
        wt::Log::Warn("Target \"" + name() + "\": no AISpawner in the scene; no reinforcements");
    }
    // Advances even when no zone came up, so a failed entry is skipped and the chain still ends.
    ++spawnc;
    Invoke("SpawnAI", spawnInterval);
}

wt::AssetRef MissionTarget::WreckMaterial() const {
    if (auto* m = Services::Get<ITargetMissions>()) {
        wt::AssetRef a = m->BooMaterial(Kind());
        if (!a.empty()) return a;
    }
    return booMaterial;
}

void MissionTarget::WreckRenderers(wt::Transform* root, const wt::AssetRef& material) {
    if (!root || material.empty()) return;
    for (wt::Renderer* r : root->gameObject()->GetComponentsInChildren<wt::Renderer>(true))
        if (auto* mr = dynamic_cast<wt::MeshRenderer*>(r)) mr->SetMaterial(material);
}

void MissionTarget::MakeBoo() {
    if (isBoo) return;
    // Set before anything else, so damage dealt back by the blast finds a wreck and returns, and a
    // second MakeBoo does nothing.
    isBoo = true;
    // A first hit that also kills may have just started the first zone; that one stays, the later
    // ones are cancelled.
    CancelInvoke("SpawnAI");
    wt::TemplateRef fx = explosionPrefab;
    if (auto* m = Services::Get<ITargetMissions>()) {
        wt::TemplateRef own = m->ExplosionPrefab(Kind());
        if (!own.empty()) fx = own;
    }
    if (!fx.empty()) wt::ObjectPool::Spawn(fx, transform()->position() + wt::Vec3::Up() * kExplosionRise);
    Wreck();
    // Wreck has already run, so the mission meets a finished wreck. The flag is separate from
    // isBoo, so clearing isBoo would not make the target count twice.
    if (!reported_) {
        reported_ = true;
        Call(&ITargetMissions::TargetDestroyed, Kind(), gameObject());
    }
}

void SatelliteDish::SetHB() {
    hb = GetComponentInChildren<HealthBar>(true);
    if (HealthBar* bar = hb.get()) bar->SetStartHealth(health);
    MissionManager* mm = Session();
    if (mm && !mm->mapGameObject.empty() && !aaaaa) {
        if (wt::GameObject* icon = wt::Instantiate(mm->mapGameObject)) {
            icon->transform()->SetParent(transform(), false);
            icon->transform()->SetLocalPosition({0, 0, 0});
            aaaaa = icon;
        }
    }
    if (mm && !screanM) MarkerFrom(mm->screanMDP);
}

void SatelliteDish::Wreck() {
    // Goes by child order, not by name, so putting another child first would hide that one
    // instead.
    if (transform()->childCount() > 0) transform()->GetChild(0)->gameObject()->SetActive(false);
    if (auto* r = GetComponent<wt::MeshRenderer>()) r->SetMaterial(WreckMaterial());
    if (aaaaa) aaaaa->SetActive(false);
    if (screanM) wt::Destroy(screanM.get());
}

void FuelTank::SetHB() {
    hb = GetComponentInChildren<HealthBar>(true);
    if (HealthBar* bar = hb.get()) bar->SetStartHealth(health);
    MissionManager* mm = Session();
    if (mm && !screanM) MarkerFrom(mm->screanMDP);
}

void FuelTank::FirstHit() {
    // The tanks share the mission's one stream of reinforcements.
    if (!sharedSpawnAI) {
        // Claimed for all tanks before any zone starts. A tank hit later finds it true and adds no
        // zones, though its own spawnAI stays false.
        sharedSpawnAI = true;
        spawnAI = true;
        if (auto* m = Services::Get<ITargetMissions>()) m->FuelTankSpawnAI();
        else SpawnAI();  // no mission: the tank's own list
    }
}

void FuelTank::Wreck() {
    if (wt::Transform* arrow = transform()->Find("arrow_2")) arrow->gameObject()->SetActive(false);
    if (screanM) wt::Destroy(screanM.get());
    WreckRenderers(transform(), WreckMaterial());
}

void Structure::AtStart() {
    if (MissionManager* mm = Session()) MarkerFrom(mm->screanMPoint);
}

void Structure::SetHB() {
    hb = GetComponentInChildren<HealthBar>(true);
    if (HealthBar* bar = hb.get()) bar->SetStartHealth(health);
}

void Structure::Wreck() {
    DestroyChild(transform(), "arrow_2");
    DestroyChild(transform(), "MapObjects");
    if (screanM) wt::Destroy(screanM.get());
    WreckRenderers(transform()->Find("model"), WreckMaterial());
}

void DestroyTarget::AtStart() {
    if (MissionManager* mm = Session()) MarkerFrom(mm->screanMPoint);
}

void DestroyTarget::SetHB() {
    hb = GetComponentInChildren<HealthBar>(true);
    // This kind uses SetStartTargetHealth where the other three use SetStartHealth, so their SetHB
    // cannot simply be copied here.
    if (HealthBar* bar = hb.get()) bar->SetStartTargetHealth(health);
}

void DestroyTarget::Wreck() {
    DestroyChild(transform(), "arrow_2");
    DestroyChild(transform(), "MapObjects");
    if (screanM) wt::Destroy(screanM.get());
    WreckRenderers(transform()->Find("model"), WreckMaterial());
}

// ---- selectors ---------------------------------------------------------------------------------

float GateAttacker::PlayerDistance() const {
    const wt::Transform* p = playerTransform.get();
    const wt::Transform* me = myTransform ? myTransform.get() : transform();
    // A missing player counts as infinitely far, so the range tests fail and the enemy stays on
    // the gate.
    return p ? wt::Distance(p->position(), me->position()) : wt::kInfinity;
}

void GateAttacker::MyStart(wt::Transform* gate) {
    ai = GetComponent<MeleeAI>();
    if (!ai) ai = GetComponent<AIController>();
    gateTransform = gate;
    myTransform = transform();
    playerTransform = PlayerTransform();
    if (AIController* a = ai.get()) a->onHit.Add([this] { SetHit(); }, this);
    // Detached first, so the enemy no longer depends on its parent being active, then given a
    // target before it is switched on. SetTarget(0) gets through because setTarget starts at -1.
    transform()->SetParent(nullptr, true);
    SetTarget(0);
    gameObject()->SetActive(true);
    Invoke("NearTarget", 3);
    NoSetTarget();
}

void GateAttacker::NoSetTarget() {
    // About half of the attackers ignore a player who merely comes near. They still answer a hit,
    // because SetHit goes to CheckTarget without reading this flag.
    if (wt::Random::Range(0, 100) < 50) {
        noSetTarget = true;
        wt::Log::Info("noSetTarget");
    }
}

void GateAttacker::SetTarget(int a) {
    if (a == setTarget) return;
    AIController* enemy = ai.get();
    wt::Transform* t = a == 1 ? playerTransform.get() : gateTransform.get();
    if (enemy) enemy->SetTarget(t ? t->gameObject() : nullptr);
    setTarget = a;
}

void GateAttacker::SetHit() {
    // The flag stays true during the chase, so further hits do not start more one-second
    // CheckTarget loops.
    if (hit) return;
    hit = true;
    CheckTarget();
}

void GateAttacker::CheckTarget() {
    if (!playerTransform) playerTransform = PlayerTransform();
    // With d at 20, a hit with the player at 15 starts a chase that is rechecked each second. Once
    // the player is at 20 or more the enemy returns to the gate, and clearing hit lets a new hit
    // provoke it.
    if (PlayerDistance() < d) {
        SetTarget(1);
        Invoke("CheckTarget", 1);
    } else {
        SetTarget(0);
        hit = false;
    }
}

void GateAttacker::NearTarget() {
    if (noSetTarget) return;
    if (!playerTransform) playerTransform = PlayerTransform();
    // A chase starts under 5 but lets go only at d, 20 by default, so the enemy does not flicker
    // between targets at one border. Polling ends here; after that chase only a hit brings the
    // enemy back.
    if (PlayerDistance() < kNearPlayer) {
        CheckTarget();
        return;
    }
    Invoke("NearTarget", 1);
}

void EscortAttacker::Start() {
    ai = GetComponent<AIController>();
    // Looked up once, unlike the player. With no truck the enemy first gets a null target, and
    // after 3 seconds NearTarget turns it on the player if there is one.
    if (EscortTruckAI* truck = FindSceneComponent<EscortTruckAI>()) maiTransform = truck->transform();
    myTransform = transform();
    playerTransform = PlayerTransform();
    if (AIController* a = ai.get()) a->onHit.Add([this] { SetHit(); }, this);
    transform()->SetParent(nullptr, true);
    SetTarget(0);
    gameObject()->SetActive(true);
    Invoke("NearTarget", 3);
}

void EscortAttacker::SetTarget(int a) {
    if (a == setTarget) return;
    wt::Transform* t = a == 1 ? playerTransform.get() : maiTransform.get();
    if (AIController* enemy = ai.get()) enemy->SetTarget(t ? t->gameObject() : nullptr);
    setTarget = a;
}

void EscortAttacker::NearTarget() {
    if (!playerTransform) playerTransform = PlayerTransform();
    const wt::Vec3 me = transform()->position();
    pDistance = playerTransform ? wt::Distance(playerTransform->position(), me) : wt::kInfinity;
    // Whatever is missing counts as infinitely far: a player at 8 with no truck gives 1, and with
    // both missing the distances tie and give 0.
    maiDistance = maiTransform ? wt::Distance(maiTransform->position(), me) : wt::kInfinity;
    // Ties go to the truck.
    SetTarget(pDistance < maiDistance ? 1 : 0);
    Invoke("NearTarget", 1);
}

}  // namespace game
