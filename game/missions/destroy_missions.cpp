/*
 * Runs the missions won by blowing up a group of targets or bombs. Start hides the group and marks
 * the mission unplayable if nothing in it can count; StartMission wakes the group, sets the count
 * c from what is really there and wakes the defenders last. Targets report through a service that
 * looks up their mission, bombs through a static hook on Bomb, and each accepted report lowers c
 * until the last one completes the mission. A wrecked car blocks that completion, and doneMission
 * shuts out late reports, reinforcements and timer ticks.
 */
#include "game/missions/destroy_missions.h"

#include "engine/core/log.h"
#include "game/combat/destructibles.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/enemies/ai_spawner.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(DestroyMission, MissionPoint) {
    t.Field("missionMoney", &DestroyMission::missionMoney);
    t.Field("ais", &DestroyMission::ais);
    t.Field("doneMission", &DestroyMission::doneMission);
    t.Field("explosionPrefab", &DestroyMission::explosionPrefab);
    t.Field("c", &DestroyMission::c);
}

WT_REGISTER(TargetDestroyMission, DestroyMission) {
    t.Field("targets", &TargetDestroyMission::targets);
    t.Op("CheckMissionTarget", &TargetDestroyMission::CheckMissionTarget);
}

// Nothing of its own to register: it differs from its parent only in the kind it answers to and
// the component it counts.
WT_REGISTER(StructureDestroyMission, TargetDestroyMission) {}

WT_REGISTER(TankDestroyMission, DestroyMission) {
    t.Field("aaaaa", &TankDestroyMission::aaaaa);
    t.Field("bak", &TankDestroyMission::bak);
    t.Field("booMaterial", &TankDestroyMission::booMaterial);
    t.Field("spawnc", &TankDestroyMission::spawnc);
    t.Field("spawnInterval", &TankDestroyMission::spawnInterval);
    t.Field("spawnList", &TankDestroyMission::spawnList);
    t.Field("startSpawn", &TankDestroyMission::startSpawn);
    t.Op("CheckMissionBak", &TankDestroyMission::CheckMissionBak);
    // The same string is passed to Invoke and CancelInvoke below, so a rename has to change all of
    // them together.
    t.Op("SpawnAI", &TankDestroyMission::SpawnAI);
}

WT_REGISTER(SatelliteMission, DestroyMission) {
    t.Field("satelite", &SatelliteMission::satelite);
    t.Op("CheckMissionSatelite", &SatelliteMission::CheckMissionSatelite);
}

WT_REGISTER(BombMission, MissionPoint) {
    t.Field("missionMoney", &BombMission::missionMoney);
    t.Field("missionTime", &BombMission::missionTime);
    t.Field("ais", &BombMission::ais);
    t.Field("ct", &BombMission::ct);
    t.Field("timeLabel", &BombMission::timeLabel);
    t.Field("doneMission", &BombMission::doneMission);
    t.Field("bombs", &BombMission::bombs);
    t.Field("c", &BombMission::c);
    // StartTimer re-arms itself through Invoke under this name; keep the two strings equal.
    t.Op("StartTimer", &BombMission::StartTimer);
    t.Op("CheckMissionBomb", &BombMission::CheckMissionBomb);
}

namespace {

constexpr float kTargetArrowRise = 0.55f;

// Accepts an unset or dead reference and does nothing, so optional fields such as ais can stay
// empty in a template.
void SetActive(const wt::Ref<wt::GameObject>& g, bool active) {
    if (wt::GameObject* o = g.get()) o->SetActive(active);
}

// The arrow over a target, given a bobber if it has none yet.
ArrowBob* ArrowOf(wt::Transform* root, std::string_view path) {
    // Only the bobber is ever created. If the arrow object itself is absent the result is null,
    // and every caller skips the arrow.
    wt::Transform* a = root ? root->Find(path) : nullptr;
    if (!a) return nullptr;
    ArrowBob* bob = a->gameObject()->GetComponent<ArrowBob>();
    return bob ? bob : a->gameObject()->AddComponent<ArrowBob>();
}

// A report that arrives while the car is a wreck must not complete the mission: the car's
// failure is already under way and would take the reward back with the snapshot.
bool CarWrecked() {
    // With no PlayerHealth in the scene the car counts as intact, so a mission can still be
    // completed there.
    PlayerHealth* h = PlayerHealth::instance();
    return h && h->currentHealth <= 0;
}

// The mission a target belongs to: the nearest ancestor of that kind, else the scene's running
// one. Null when there is none.
DestroyMission* MissionFor(TargetKind kind, wt::GameObject* target) {
    // The walk starts at the parent, so a mission component on the target itself is not
    // considered. A null target skips the walk and goes straight to the scene search.
    for (wt::Transform* t = target ? target->transform()->parent() : nullptr; t; t = t->parent())
        for (DestroyMission* m : t->gameObject()->GetComponents<DestroyMission>())
            if (m->Kind() == kind) return m;
    wt::Engine* e = wt::Engine::Current();
    if (!e) return nullptr;
    // Fallback: the first live mission of this kind, used when none is running, so its prefab or
    // material can still be read. A report sent to it is dropped later by the activeM check in
    // TargetDestroyed.
    DestroyMission* any = nullptr;
    for (DestroyMission* m : e->FindObjectsOfType<DestroyMission>(true)) {
        if (m->Kind() != kind || m->gameObject()->destroyed()) continue;
        if (m->activeM && !m->done() && !m->failed()) return m;
        if (!any) any = m;
    }
    return any;
}

// Holds no state: the mission is looked up again on each call, so there is no stored pointer that
// could outlive its scene.
class DestroyMissionsService : public ITargetMissions {
public:
    // Asked without a target, so with two missions of one kind the running one supplies the
    // prefab, not necessarily the one the target sits under.
    wt::TemplateRef ExplosionPrefab(TargetKind kind) override {
        DestroyMission* m = MissionFor(kind, nullptr);
        return m ? m->explosionPrefab : wt::TemplateRef{};
    }
    wt::AssetRef BooMaterial(TargetKind kind) override {
        DestroyMission* m = MissionFor(kind, nullptr);
        return m ? m->BooMaterial() : wt::AssetRef{};
    }
    void TargetDestroyed(TargetKind kind, wt::GameObject* target) override {
        if (DestroyMission* m = MissionFor(kind, target)) m->TargetDestroyed();
    }
    void FuelTankSpawnAI() override {
        // dynamic_cast of a null pointer gives null, so a scene without such a mission needs no
        // check of its own.
        if (auto* m = dynamic_cast<TankDestroyMission*>(MissionFor(TargetKind::FuelTank, nullptr)))
            m->StartSpawnAI();
    }
};

// The value is never read; initialising it is what registers the service factory, before any scene
// code asks for the service.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<ITargetMissions>(std::make_shared<DestroyMissionsService>()); });
    return true;
}();

}  // namespace

// ---- DestroyMission --------------------------------------------------------------------------

bool DestroyMission::IsTarget(wt::GameObject* g) const { return g->GetComponent<MissionTarget>() != nullptr; }

// Scans direct children afresh on each call and leaves out destroyed ones. IsTarget is virtual, so
// Start's check and StartMission's count both follow the subclass's idea of a target.
std::vector<wt::GameObject*> DestroyMission::Targets() const {
    std::vector<wt::GameObject*> out;
    if (wt::GameObject* group = Group()) {
        wt::Transform* t = group->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            wt::GameObject* child = t->GetChild(i)->gameObject();
            if (!child->destroyed() && IsTarget(child)) out.push_back(child);
        }
    }
    return out;
}

// A missing or empty group makes the mission unplayable, while a stray child is only logged. A
// group of five children with one stray still plays and counts four.
void DestroyMission::Start() {
    SetUpPoint(missionMoney);
    SetActive(ais, false);
    const std::string who = Type().name + " \"" + gameObject()->name() + "\"";
    wt::GameObject* group = Group();
    if (!group) {
        wt::Log::Error(who + ": no target group (" + GroupField() + "): it cannot be won and is not offered");
        playable_ = false;
        return;
    }
    group->SetActive(false);
    wt::Transform* t = group->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        wt::GameObject* child = t->GetChild(i)->gameObject();
        if (!IsTarget(child))
            wt::Log::Error(who + ": \"" + child->name() + "\" in " + GroupField() +
                           " is no target of this mission; it does not count");
    }
    if (Targets().empty()) {
        wt::Log::Error(who + ": " + GroupField() + " holds no targets: it cannot be won and is not offered");
        playable_ = false;
    }
}

// Swallowing the trigger here keeps an unwinnable mission from being offered at all.
void DestroyMission::OnTriggerEnter(wt::Collider* other) {
    if (!playable_) return;
    MissionPoint::OnTriggerEnter(other);
}

// Having no defenders or no spawner is tolerated: the mission can still be won, only without these
// extra spawn points.
void DestroyMission::RegisterSpawnPoints() {
    wt::GameObject* group = ais.get();
    if (!group) return;
    if (AISpawner* s = AISpawner::instance.get().get()) s->AddSpawnPoint(group);
    else wt::Log::Warn(Type().name + " \"" + gameObject()->name() + "\": no AISpawner; no reinforcement points");
}

void DestroyMission::ReadyTarget(wt::GameObject* target) {
    if (auto* mt = target->GetComponent<MissionTarget>()) mt->SetHB();
    if (ArrowBob* bob = ArrowOf(target->transform(), kArrowName)) bob->MyStartR(kTargetArrowRise);
}

void DestroyMission::StartMission() {
    RegisterSpawnPoints();
    BeginRunning();
    if (wt::GameObject* group = Group()) group->SetActive(true);
    // Only what can report counts, or the mission could never be won.
    const std::vector<wt::GameObject*> targets = Targets();
    // Overwrites whatever the template or an earlier run left in c, so the count always matches
    // the targets found now.
    c = static_cast<int>(targets.size());
    for (wt::GameObject* target : targets) ReadyTarget(target);
    SetActive(ais, true);
}

// Reports before the start or after the end are dropped without touching c. With three targets c
// goes 3, 2, 1, 0, and only the third report gets past the check to completion.
void DestroyMission::TargetDestroyed() {
    if (!activeM || doneMission || done() || failed()) return;
    c -= 1;
    if (c > 0) return;
    if (CarWrecked()) {
        wt::Log::Info(Type().name + " \"" + gameObject()->name() + "\": the last target went with the car; not won");
        return;
    }
    // Must come before DoneMission, so that what a subclass stores here is already in place when
    // the completion runs.
    BeforeDone();
    DoneMission();  // a side mission completes as one
}

void DestroyMission::PreDoneMission() { doneMission = true; }

// ---- TargetDestroyMission, StructureDestroyMission -------------------------------------------

bool TargetDestroyMission::IsTarget(wt::GameObject* g) const { return g->GetComponent<DestroyTarget>() != nullptr; }

bool StructureDestroyMission::IsTarget(wt::GameObject* g) const { return g->GetComponent<Structure>() != nullptr; }

// ---- TankDestroyMission ----------------------------------------------------------------------

bool TankDestroyMission::IsTarget(wt::GameObject* g) const { return g->GetComponent<FuelTank>() != nullptr; }

// Replaces the base version, using the tank's own bar and the plain arrow start. It also places
// one map icon, at the first target with a '2' in its name: for "Tank 1", "Tank 2", "Tank 12" that
// is "Tank 2". Once aaaaa is set, by this or by the template, no further icon is made.
void TankDestroyMission::ReadyTarget(wt::GameObject* target) {
    if (auto* tank = target->GetComponent<FuelTank>()) tank->SetHB();
    MissionManager* mm = MissionManager::instance.get().get();
    if (!aaaaa && mm && !mm->mapGameObject.empty() && target->name().find('2') != std::string::npos) {
        if (wt::GameObject* icon = wt::Instantiate(mm->mapGameObject)) {
            // The icon becomes the tank's sibling, not its child, so it is not tied to the tank
            // object. The position is set after the parenting, so the new parent cannot shift it.
            icon->transform()->SetParent(target->transform()->parent(), false);
            icon->transform()->SetPosition(target->transform()->position());
            aaaaa = icon;
        }
    }
    if (ArrowBob* bob = ArrowOf(target->transform(), kArrowName)) bob->MyStart();
}

// startSpawn works as a latch: further hits on tanks cannot start a second chain running beside
// the first.
void TankDestroyMission::StartSpawnAI() {
    if (startSpawn || !activeM || doneMission) return;
    startSpawn = true;
    SpawnAI();
}

// Places one entry per call, then schedules itself. With three entries and an interval of 2, they
// come at 0, 2 and 4 seconds after the first hit; the call at 6 finds spawnc at 3 and ends the
// chain.
void TankDestroyMission::SpawnAI() {
    if (doneMission || done() || failed()) return;
    if (spawnc >= static_cast<int>(spawnList.size())) return;
    if (AISpawner* s = AISpawner::instance.get().get()) {
        if (wt::GameObject* zone = s->SpawnAI(spawnList[static_cast<size_t>(spawnc)]))
            if (auto* z = zone->GetComponent<SpawnZone>()) z->ActivateZ();
    } else {
        wt::Log::Warn("TankDestroyMission \"" + gameObject()->name() + "\": no AISpawner; no reinforcements");
    }
    // Advances even when nothing was placed, so a missing spawner or a failed entry cannot keep
    // the chain going forever.
    ++spawnc;
    Invoke("SpawnAI", spawnInterval);
}

// Does not call the base version, so it has to set doneMission itself. Cancelling the pending call
// stops reinforcements from arriving after the win.
void TankDestroyMission::PreDoneMission() {
    doneMission = true;
    CancelInvoke("SpawnAI");
    SetActive(aaaaa, false);
    if (wt::Transform* m = transform()->Find(kMapObjects)) wt::Destroy(m->gameObject());
}

// ---- SatelliteMission ------------------------------------------------------------------------

bool SatelliteMission::IsTarget(wt::GameObject* g) const { return g->GetComponent<SatelliteDish>() != nullptr; }

void SatelliteMission::Start() {
    // Its own map objects are its first child; kept by reference, so a second clean-up (a restart
    // after the completion) cannot take whatever has become the first child since.
    if (transform()->childCount() > 0) firstChild_ = transform()->GetChild(0)->gameObject();
    DestroyMission::Start();
}

void SatelliteMission::StartMission() {
    DestroyMission::StartMission();
    SetActive(firstChild_, false);
}

void SatelliteMission::ReadyTarget(wt::GameObject* target) {
    if (auto* dish = target->GetComponent<SatelliteDish>()) dish->SetHB();
    if (ArrowBob* bob = ArrowOf(target->transform(), kArrowName)) bob->MyStart();
}

// Reached only when the last dish falls with the car intact, so a win that is refused stores no
// comic.
void SatelliteMission::BeforeDone() { GameData::SetComixShow(kComic); }

void SatelliteMission::PreDoneMission() {
    doneMission = true;
    if (wt::GameObject* g = firstChild_.get()) wt::Destroy(g);
    // Cleared so that a second call finds nothing left to destroy.
    firstChild_ = {};
}

// ---- BombMission -----------------------------------------------------------------------------

int BombMission::Bombs() const {
    int n = 0;
    if (wt::GameObject* group = bombs.get()) {
        wt::Transform* t = group->transform();
        for (int i = 0; i < t->childCount(); ++i)
            if (wt::Transform* b = t->GetChild(i)->Find(kBombPath); b && b->gameObject()->GetComponent<Bomb>()) ++n;
    }
    return n;
}

// Applies the same playability rules as DestroyMission::Start, repeated here because this class is
// not a DestroyMission; MissionFor therefore never finds it either.
void BombMission::Start() {
    SetUpPoint(missionMoney);
    if (transform()->childCount() > 0) firstChild_ = transform()->GetChild(0)->gameObject();
    SetActive(ais, false);
    const std::string who = "BombMission \"" + gameObject()->name() + "\"";
    if (!bombs) {
        wt::Log::Error(who + ": no bomb group (bombs): it cannot be won and is not offered");
        playable_ = false;
        return;
    }
    bombs->SetActive(false);
    wt::Transform* t = bombs->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        wt::Transform* b = t->GetChild(i)->Find(kBombPath);
        if (!b || !b->gameObject()->GetComponent<Bomb>())
            wt::Log::Error(who + ": \"" + t->GetChild(i)->gameObject()->name() + "\" in bombs holds no \"" +
                           kBombPath + "\" with a Bomb; it does not count");
    }
    if (Bombs() == 0) {
        wt::Log::Error(who + ": bombs holds no bombs: it cannot be won and is not offered");
        playable_ = false;
    }
}

void BombMission::OnTriggerEnter(wt::Collider* other) {
    if (!playable_) return;
    MissionPoint::OnTriggerEnter(other);
}

// The order matters: missionTime goes into the countdown before Create, and the label is taken
// from it afterwards, because StartTimer copies timeLabel back into the countdown. The count and
// the hook are ready before the defenders wake.
void BombMission::StartMission() {
    countdown_.missionTime = missionTime;
    countdown_.Create(ct, gameObject()->name());
    timeLabel = countdown_.timeLabel;
    BeginRunning();
    SetActive(firstChild_, false);
    if (wt::GameObject* group = bombs.get()) group->SetActive(true);
    c = Bombs();
    if (wt::GameObject* group = bombs.get()) {
        wt::Transform* t = group->transform();
        for (int i = 0; i < t->childCount(); ++i)
            if (ArrowBob* bob = ArrowOf(t->GetChild(i), kArrowPath)) bob->MyStart();
    }
    wt::Ref<BombMission> self(this);
    // The hook is static, so the mission started last receives the reports of every bomb. It holds
    // a reference that is checked on each call, not a bare this, because the hook can outlast the
    // mission.
    Bomb::missionCheck = std::function<void()>([self] {
        if (BombMission* m = self.get()) m->CheckMissionBomb();
    });
    StartTimer();
    SetActive(ais, true);
}

// Runs its first tick at once from StartMission, then one per second until Tick returns true. The
// guard ends the chain without rescheduling once the mission is over.
void BombMission::StartTimer() {
    if (doneMission || done() || failed()) return;
    countdown_.timeLabel = timeLabel;
    const bool out = countdown_.Tick();
    // Copies the remaining time back, so the public field follows the countdown. A restart that
    // does not reset it would begin from this value.
    missionTime = countdown_.missionTime;
    if (!out) {
        Invoke("StartTimer", 1);
        return;
    }
    // A wrecked car has failed the mission already; its own ending restores the snapshot.
    if (CarWrecked()) return;
    FailMission(true);
}

// Counts like DestroyMission::TargetDestroyed, on this class's own c: with two bombs the first
// report leaves 1 and returns, the second completes the mission.
void BombMission::CheckMissionBomb() {
    if (!activeM || doneMission || done() || failed()) return;
    c -= 1;
    if (c > 0) return;
    if (CarWrecked()) {
        wt::Log::Info("BombMission \"" + gameObject()->name() + "\": the last bomb took the car with it; not won");
        return;
    }
    DoneMission();
}

void BombMission::PreDoneMission() {
    doneMission = true;
    // Stops the pending tick before the countdown is destroyed, so no tick is left to work on it.
    CancelInvoke("StartTimer");
    countdown_.Destroy();
    if (wt::GameObject* g = firstChild_.get()) wt::Destroy(g);
    firstChild_ = {};
}

}  // namespace game
