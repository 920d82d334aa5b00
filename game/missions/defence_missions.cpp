/*
 * Runs missions where something must outlast attackers: a set of targets, a gate, or a woman
 * before a clock runs out. They share one pattern: the children of a group are turned into enemies
 * one by one, Arm hangs a listener on each enemy's death, and the first death starts a chain of
 * SpawnAI calls that places one entry of spawnList per interval. The counter c starts at the
 * number of first attackers and goes on below zero as reinforcements die, so a win means c has
 * fallen to minus the length of the list. Enemies that cannot be made are counted off as well,
 * otherwise the win would wait for them. HelpCalls holds the woman's calling logic, used by
 * RescueMission and by the free-standing HelpCaller.
 */
#include "game/missions/defence_missions.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/audio/audio_service.h"
#include "game/combat/destructibles.h"
#include "game/core/mission_manager.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/targets.h"
#include "game/missions/game_menu.h"
#include "game/missions/screen_marker.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(DefendedTarget, wt::Behaviour) {
    t.Field("ais", &DefendedTarget::ais);
    t.Field("aiSpawner", &DefendedTarget::aiSpawner);
    t.Field("c", &DefendedTarget::c);
    t.Field("sc", &DefendedTarget::sc);
    t.Field("hb", &DefendedTarget::hb);
    t.Field("health", &DefendedTarget::health);
    t.Field("myTransform", &DefendedTarget::myTransform);
    t.Field("playerTransform", &DefendedTarget::playerTransform);
    t.Field("screanM", &DefendedTarget::screanM);
    t.Field("spawnc", &DefendedTarget::spawnc);
    t.Field("spawnInterval", &DefendedTarget::spawnInterval);
    t.Field("spawnList", &DefendedTarget::spawnList);
    t.Field("spawnV3List", &DefendedTarget::spawnV3List);
    t.Field("startGetDamage", &DefendedTarget::startGetDamage);
    t.Field("startGetDamageDistance", &DefendedTarget::startGetDamageDistance);
    t.Field("startSpawn", &DefendedTarget::startSpawn);
    // Invoke names CheckTargetDistance and SpawnAI by string further down, so renaming either
    // means changing those strings too.
    t.Op("CheckTargetDistance", &DefendedTarget::CheckTargetDistance);
    t.Op("SpawnAI", &DefendedTarget::SpawnAI);
    t.Op("DisableTarget", &DefendedTarget::DisableTarget);
    // Damage arrives as a message, so a sender needs only the name and not this type.
    t.Message("ApplyDamage", &DefendedTarget::ApplyDamage);
}

WT_REGISTER(DefendTargetsMission, MissionPoint) {
    t.Field("missionMoney", &DefendTargetsMission::missionMoney);
    t.Field("targetsObject", &DefendTargetsMission::targetsObject);
    t.Field("c", &DefendTargetsMission::c);
    t.Op("CheckMission", &DefendTargetsMission::CheckMission);
}

WT_REGISTER(GateDefenseMission, MissionPoint) {
    t.Field("missionMoney", &GateDefenseMission::missionMoney);
    t.Field("gateHealth", &GateDefenseMission::gateHealth);
    t.Field("gate", &GateDefenseMission::gate);
    t.Field("ais", &GateDefenseMission::ais);
    t.Field("c", &GateDefenseMission::c);
    t.Field("spawnInterval", &GateDefenseMission::spawnInterval);
    t.Field("spawnList", &GateDefenseMission::spawnList);
    t.Field("spawnc", &GateDefenseMission::spawnc);
    t.Field("aiSpawner", &GateDefenseMission::aiSpawner);
    t.Field("startSpawn", &GateDefenseMission::startSpawn);
    t.Op("SpawnAI", &GateDefenseMission::SpawnAI);
}

WT_REGISTER(RescueMission, MissionPoint) {
    t.Field("missionMoney", &RescueMission::missionMoney);
    t.Field("missionTime", &RescueMission::missionTime);
    t.Field("ais", &RescueMission::ais);
    t.Field("c", &RescueMission::c);
    t.Field("spawnc", &RescueMission::spawnc);
    t.Field("spawnInterval", &RescueMission::spawnInterval);
    t.Field("spawnList", &RescueMission::spawnList);
    t.Field("startSpawn", &RescueMission::startSpawn);
    t.Field("ct", &RescueMission::ct);
    t.Field("timeLabel", &RescueMission::timeLabel);
    t.Field("doneMission", &RescueMission::doneMission);
    t.Field("woman", &RescueMission::woman);
    t.Field("womanSounds", &RescueMission::womanSounds);
    t.Field("womanAnim", &RescueMission::womanAnim);
    t.Field("wa", &RescueMission::wa);
    t.Field("screanMW", &RescueMission::screanMW);
    t.Op("StartTimer", &RescueMission::StartTimer);
    t.Op("SpawnAI", &RescueMission::SpawnAI);
    t.Op("WAction", &RescueMission::WAction);
}

WT_REGISTER(HelpCaller, wt::Behaviour) {
    t.Field("wTransform", &HelpCaller::wTransform);
    t.Field("pTransform", &HelpCaller::pTransform);
    t.Field("womanAnim", &HelpCaller::womanAnim);
    t.Field("womanSounds", &HelpCaller::womanSounds);
    t.Field("aSource", &HelpCaller::aSource);
    t.Field("wa", &HelpCaller::wa);
    t.Op("WAction", &HelpCaller::WAction);
}

namespace {

constexpr const char* kAisName = "Ais";
constexpr const char* kTargetsName = "Targets";
constexpr const char* kWomanName = "Woman";
constexpr float kTargetArrowBob = 0.55f;

MissionManager* Session() { return MissionManager::instance.get().get(); }

AISpawner* SceneSpawner() {
    // The registered instance is preferred; the scene search covers the case where none is
    // registered. Both may give null, which callers treat as no reinforcements.
    if (AISpawner* s = AISpawner::instance.get().get()) return s;
    return wt::Engine::Get().FindObjectOfType<AISpawner>();
}

wt::Transform* PlayerCarTransform() {
    wt::GameObject* car = PlayerCarObject();
    return car ? car->transform() : nullptr;
}

// A copy of one of the session's marker templates pointing at `target`.
wt::GameObject* MarkerAt(wt::TemplateRef MissionManager::*which, wt::Transform* target) {
    MissionManager* mm = Session();
    // The member pointer chooses which template of the session to copy. Without a session, a
    // template or a target the result is null, and the mission runs on without a marker.
    if (!mm || (mm->*which).empty() || !target) return nullptr;
    wt::GameObject* m = wt::Engine::Get().Instantiate(mm->*which);
    if (!m) return nullptr;
    if (auto* sm = m->GetComponent<ScreenMarker>()) sm->SetMarker(target);
    return m;
}

// Clearing the reference along with the object makes a second call do nothing, which matters
// because DisableTarget and OnDestroy both drop the same marker.
void DropObject(wt::Ref<wt::GameObject>& g) {
    if (wt::GameObject* o = g.get()) wt::Destroy(o);
    g = {};
}

void DestroyChild(wt::Transform* t, const char* name) {
    if (wt::Transform* c = t->Find(name)) wt::Destroy(c->gameObject());
}

// The group's own child of that name when the field is unset.
void DefaultChild(wt::Ref<wt::GameObject>& field, wt::Transform* owner, const char* name) {
    if (field) return;
    if (wt::Transform* t = owner->Find(name)) field = wt::Ref<wt::GameObject>(t->gameObject());
}

// Turns the first child of `group` into its enemy (the zone detaches and removes itself, so the
// next child comes first). Null, with a line in the log, when the child cannot.
wt::GameObject* WakeFirstChild(wt::GameObject* group, const std::string& owner) {
    wt::Transform* g = group->transform();
    if (g->childCount() == 0) return nullptr;
    wt::GameObject* child = g->GetChild(0)->gameObject();
    auto* zone = child->GetComponent<SpawnZone>();
    // A child with no SpawnZone and a zone that yields no enemy end the same way, as null, and the
    // caller takes one off its count.
    wt::GameObject* enemy = zone ? zone->ActivateZ() : nullptr;
    if (!enemy) {
        wt::Log::Error(owner + ": attacker \"" + child->name() + "\" in \"" + group->name() +
                       "\" is not a spawn zone that makes an enemy; it is left out");
        // Out of the group all the same, so the next child comes first.
        child->transform()->SetParent(nullptr, true);
        wt::Destroy(child);
    }
    return enemy;
}

// A reinforcement: the spawner places the zone template out of view and it turns into its enemy
// at once.
wt::GameObject* PlaceReinforcement(AISpawner* spawner, const wt::TemplateRef& zone,
                                   const std::vector<wt::Vec3>* points) {
    if (!spawner || zone.empty()) return nullptr;
    // DefendedTarget passes the places where its first attackers stood, so reinforcements come
    // from those; the gate and rescue missions pass null and leave the choice of place to the
    // spawner.
    wt::GameObject* placed = points ? spawner->SpawnAIV3List(zone, *points) : spawner->SpawnAI(zone);
    if (!placed) return nullptr;
    if (auto* z = placed->GetComponent<SpawnZone>()) return z->ActivateZ();
    // A template that is an enemy itself needs no zone.
    if (placed->GetComponent<AIController>()) return placed;
    // An object that is neither a zone nor an enemy could never die and be counted, so it is
    // removed and reported to the caller as not placed.
    wt::Destroy(placed);
    return nullptr;
}

// Looks on the object itself first and then among its children, inactive ones included, since the
// enemy component may sit below the root.
AIController* EnemyOf(wt::GameObject* enemy) {
    if (!enemy) return nullptr;
    if (auto* a = enemy->GetComponent<AIController>()) return a;
    return enemy->GetComponentInChildren<AIController>(true);
}

template <class Attacker>
void AimAt(wt::GameObject* enemy, wt::Transform* target) {
    // An attacker component already on the enemy is reused, so its settings are kept and no second
    // one is added. Attacker can be any component with a MyStart that takes the target.
    auto* att = enemy->GetComponent<Attacker>();
    if (!att) att = enemy->AddComponent<Attacker>();
    att->MyStart(target);
}

}  // namespace

// ---- DefendedTarget --------------------------------------------------------------------------

bool DefendedTarget::Over() const {
    // A target is finished by its own end or by its mission's: once one target is lost the mission
    // has failed, and the others stop spawning and taking damage as well. Without a mission only
    // its own two flags count.
    if (cleared_ || lost_) return true;
    const DefendTargetsMission* m = mission.get();
    return m && (m->done() || m->failed());
}

// Called by DefendTargetsMission::StartMission, after it has set the mission reference and counted
// the targets. The counts c and sc must be in place before the first enemy is armed, because the
// death listeners work on them.
void DefendedTarget::MyStart() {
    const std::string who = "DefendedTarget \"" + gameObject()->name() + "\"";
    aiSpawner = wt::Ref<AISpawner>(SceneSpawner());
    spawnV3List.clear();
    myTransform = transform();
    playerTransform = PlayerCarTransform();
    if (!screanM) screanM = wt::Ref<wt::GameObject>(MarkerAt(&MissionManager::screanMPoint, transform()));
    DefaultChild(ais, transform(), kAisName);
    wt::GameObject* group = ais.get();
    c = group ? group->transform()->childCount() : 0;
    sc = static_cast<int>(spawnList.size());
    if (wt::Transform* a = transform()->Find(kArrowName)) {
        auto* bob = a->gameObject()->GetComponent<ArrowBob>();
        if (!bob) bob = a->gameObject()->AddComponent<ArrowBob>();
        bob->MyStart(kTargetArrowBob);
    }
    if (!hb) hb = wt::Ref<HealthBar>(GetComponentInChildren<HealthBar>(true));
    if (HealthBar* bar = hb.get()) {
        // The starting health is handed to the bar as its full value, so this has to come before
        // any damage is taken.
        bar->SetStartGreenHealth(health);
        bar->SetHBColorG();
    }
    if (!aiSpawner && sc > 0) wt::Log::Warn(who + ": no AISpawner in the scene; its reinforcements cannot come");
    // Holds the starting count, since c may drop inside the loop and would end it too early.
    const int first = c;
    for (int i = 0; i < first && group; ++i) {
        wt::Transform* child = group->transform()->childCount() > 0 ? group->transform()->GetChild(0) : nullptr;
        if (!child) break;
        // The position is noted before the child is woken, as waking takes it out of the group and
        // removes the zone. A child that turns out to make no enemy still leaves a usable spawn
        // place.
        spawnV3List.push_back(child->position());
        wt::GameObject* enemy = WakeFirstChild(group, who);
        if (enemy) Arm(enemy, true);
        else --c;  // it will never die: not waited for
    }
    if (c <= 0) {
        if (sc > 0) {
            // Nobody's death would call them: they come at once.
            wt::Log::Warn(who + ": no first attackers; the reinforcements come at once");
            c = 0;
            OnHitAI();
        } else {
            wt::Log::Warn(who + ": no attackers at all; it counts as cleared");
            c = 0;
            // Uses the normal path for a death to finish: c goes from 0 to -1, sc is 0, and the
            // sum is no longer above zero, so the target is cleared and the mission told. The
            // return then skips the distance check, which has nothing left to guard.
            OnDieAI();
            return;
        }
    }
    CheckTargetDistance();
}

void DefendedTarget::Arm(wt::GameObject* enemy, bool first) {
    AimAt<TargetAttacker>(enemy, transform());
    AIController* ai = EnemyOf(enemy);
    if (!ai) {
        wt::Log::Error("DefendedTarget \"" + gameObject()->name() + "\": \"" + enemy->name() +
                       "\" has no enemy component; it is not counted");
        // Takes back the place this enemy had in the count, since no death will ever be reported
        // for it.
        --c;
        return;
    }
    // Only first attackers get this extra listener. In spite of its name OnHitAI is run here by a
    // death, and it is what brings the reinforcements; those carry the counting listener alone.
    if (first) ai->onDie.Add([this] { OnHitAI(); }, this);
    ai->onDie.Add([this] { OnDieAI(); }, this);
}

// Checks once a second until the player's car has come within startGetDamageDistance, then stops
// for good: the flag is never taken back, so driving away again does not protect the target.
void DefendedTarget::CheckTargetDistance() {
    if (startGetDamage || Over()) return;
    // Looked up again on each check as long as it is unset, so a car that appears after the
    // mission started is still found.
    if (!playerTransform) playerTransform = PlayerCarTransform();
    wt::Transform* p = playerTransform.get();
    if (p && wt::Distance(p->position(), transform()->position()) < startGetDamageDistance) {
        startGetDamage = true;
        return;
    }
    Invoke("CheckTargetDistance", 1);
}

void DefendedTarget::ApplyDamage(int damage) {
    // Attackers may reach the target long before the player does; until he has been near, their
    // hits cost nothing.
    if (!startGetDamage || Over()) return;
    // Health may pass below zero: with 30 left a hit of 40 gives -10, which loses the target just
    // as 0 would.
    health -= damage;
    if (HealthBar* bar = hb.get()) bar->SetHealth(health);
    if (health > 0) return;
    // Set before anyone is told, so that Over is already true for whatever the failure sets off.
    // Cancelling then stops the pending reinforcement and distance calls.
    lost_ = true;
    CancelInvoke();
    if (DefendTargetsMission* m = mission.get()) {
        m->TargetLost(this);
    } else {
        // A target placed without a mission has nobody to report to, so it shows the failed panel
        // and pauses the game itself.
        GameMenu::ShowPanel(panels::kMissionFailed);
        GameMenu::PauseGame(true);
    }
}

void DefendedTarget::OnHitAI() {
    // Several first attackers can die, and each death calls this. Without the guard each would
    // start its own chain of SpawnAI calls and the list would run out too quickly.
    if (startSpawn) return;
    startSpawn = true;
    SpawnAI();
}

void DefendedTarget::SpawnAI() {
    // After the last entry one more call is still scheduled; it ends here because spawnc has
    // reached sc.
    if (Over() || spawnc >= sc) return;
    const wt::TemplateRef& entry = spawnList[static_cast<size_t>(spawnc)];
    // Advanced before the attempt, so an entry that cannot be placed is passed over and not tried
    // again.
    ++spawnc;
    wt::GameObject* enemy = PlaceReinforcement(aiSpawner.get(), entry, &spawnV3List);
    if (enemy) {
        Arm(enemy, false);
    } else {
        wt::Log::Error("DefendedTarget \"" + gameObject()->name() + "\": reinforcement " +
                       std::to_string(spawnc - 1) + " (\"" + entry.name + "\") could not be placed");
        // Never coming, so never waited for.
        OnDieAI();
        // Counting off the missing enemy may have cleared the target, and scheduling another call
        // after that would undo the CancelInvoke made there.
        if (Over()) return;
    }
    Invoke("SpawnAI", spawnInterval);
}

void DefendedTarget::OnDieAI() {
    if (Over()) return;
    --c;
    // The count c runs on below zero. With 2 first attackers and 3 reinforcements it starts at 2
    // and sc is 3; after five deaths c is -3, the sum is 0 and the target is cleared. While
    // reinforcements are still to come the sum stays above zero, even if nobody is alive at the
    // moment.
    if (sc + c > 0) return;
    cleared_ = true;
    CancelInvoke();
    DisableTarget();
    if (DefendTargetsMission* m = mission.get()) m->CheckMission();
}

// Removes what points the player to the target, but leaves the target itself standing in the
// scene.
void DefendedTarget::DisableTarget() {
    DropObject(screanM);
    if (HealthBar* bar = hb.get()) bar->DestroyHealth();
    DestroyChild(transform(), kArrowName);
    DestroyChild(transform(), kMapObjects);
}

void DefendedTarget::OnDisable() {
    // The marker is an object of its own, not parented to the target here, so it has to be hidden
    // and shown again by hand along with it. For the same reason OnDestroy has to remove it.
    if (wt::GameObject* m = screanM.get()) m->SetActive(false);
}

void DefendedTarget::OnEnable() {
    if (wt::GameObject* m = screanM.get()) m->SetActive(true);
}

void DefendedTarget::OnDestroy() { DropObject(screanM); }

// ---- DefendTargetsMission --------------------------------------------------------------------

void DefendTargetsMission::Start() {
    SetUpPoint(missionMoney);
    DefaultChild(targetsObject, transform(), kTargetsName);
    // The targets stay inactive until StartMission wakes them, so nothing under them runs before
    // the player takes the mission.
    if (wt::GameObject* t = targetsObject.get()) t->SetActive(false);
    else
        wt::Log::Error("DefendTargetsMission \"" + gameObject()->name() +
                       "\" has no \"Targets\" object: it cannot be won");
}

void DefendTargetsMission::StartMission() {
    if (wt::GameObject* g = MapObjects()) g->SetActive(false);
    wt::GameObject* targets = targetsObject.get();
    c = 0;
    std::vector<DefendedTarget*> found;
    if (targets) {
        targets->SetActive(true);
        found = targets->GetComponentsInChildren<DefendedTarget>(true);
    }
    // Comes before the targets are started, because a target without attackers reports at once and
    // may win the mission inside the loop below.
    BeginRunning();
    if (found.empty()) {
        wt::Log::Error("DefendTargetsMission \"" + gameObject()->name() +
                       "\": no DefendedTarget under its targets; it cannot be won");
        return;
    }
    c = static_cast<int>(found.size());
    // Counted first, started after: an object without attackers is cleared in its start.
    std::vector<wt::Ref<DefendedTarget>> refs;
    for (DefendedTarget* t : found) {
        // Set before MyStart runs, or a target cleared during its own start would have no mission
        // to tell and the count would never reach zero.
        t->mission = wt::Ref<DefendTargetsMission>(this);
        refs.emplace_back(t);
    }
    // Each target is resolved again just before its turn, so one that went away during an earlier
    // MyStart is skipped.
    for (auto& r : refs)
        if (DefendedTarget* t = r.get()) t->MyStart();
}

void DefendTargetsMission::CheckMission() {
    if (done() || failed()) return;
    // The value before the decrement decides, so the win comes on the step from 1 to 0 alone: with
    // three targets the calls see 3, 2 and 1.
    const int was = c--;
    if (was == 1) DoneMission();
}

void DefendTargetsMission::TargetLost(DefendedTarget* t) {
    // Losing a single target fails the mission, however many have been cleared.
    if (done() || failed()) return;
    wt::Log::Info("DefendTargetsMission \"" + gameObject()->name() + "\": \"" + t->gameObject()->name() + "\" is lost");
    // The start snapshot back, as after every other failure: the kills paid during the fight
    // are not kept.
    FailMission(true);
}

void DefendTargetsMission::PreDoneMission() {
    wt::Engine& e = wt::Engine::Get();
    // Removes the attackers that are left, inactive ones included. The search covers the whole
    // scene and is not limited to this mission's targets, so TargetAttacker must not be used for
    // enemies that should stay.
    for (TargetAttacker* a : e.FindObjectsOfType<TargetAttacker>(true))
        if (a && !a->gameObject()->destroyed()) wt::Destroy(a->gameObject());
    if (wt::GameObject* t = targetsObject.get()) t->SetActive(false);
}

// ---- GateDefenseMission ----------------------------------------------------------------------

void GateDefenseMission::Start() {
    SetUpPoint(missionMoney);
    DefaultChild(ais, transform(), kAisName);
    if (wt::GameObject* a = ais.get()) a->SetActive(false);
    else wt::Log::Error("GateDefenseMission \"" + gameObject()->name() + "\" has no attackers (ais)");
    // The gate's health is the only thing that ever sets this mission to failed here; without a
    // gate it can still be won by killing everyone.
    if (!gate) wt::Log::Error("GateDefenseMission \"" + gameObject()->name() + "\" has no gate: it cannot be lost");
}

// Null until StartMission has run, and after it too when there is no gate.
GateHealth* GateDefenseMission::gateHealthComponent() const { return gh_.get(); }

void GateDefenseMission::StartMission() {
    const std::string who = "GateDefenseMission \"" + gameObject()->name() + "\"";
    aiSpawner = wt::Ref<AISpawner>(SceneSpawner());
    wt::GameObject* group = ais.get();
    if (group) group->SetActive(true);
    if (AISpawner* s = aiSpawner.get()) s->AddSpawnPoint(group);
    else if (!spawnList.empty()) wt::Log::Warn(who + ": no AISpawner in the scene; its reinforcements cannot come");
    c = group ? group->transform()->childCount() : 0;
    if (wt::Transform* g = gate.get()) {
        auto* h = g->gameObject()->GetComponent<GateHealth>();
        // A gate that already has the component keeps it, but its health is set from gateHealth in
        // either case. The reference kept below is what Update and OnDieAI read.
        if (!h) h = g->gameObject()->AddComponent<GateHealth>();
        h->SetHealth(gateHealth);
        gh_ = wt::Ref<GateHealth>(h);
    }
    const int first = c;
    for (int i = 0; i < first && group; ++i) {
        wt::GameObject* enemy = WakeFirstChild(group, who);
        if (enemy) Arm(enemy);
        else --c;
    }
    // Has to precede SpawnAI: if placing the reinforcement fails, that call can already win the
    // mission.
    BeginRunning();
    if (first == 0) wt::Log::Warn(who + ": no first attackers");
    // With nobody to die first, no death would start the reinforcements, so the chain is started
    // here. With c at 0 and three entries the mission is won when c reaches -3.
    if (c <= 0 && !spawnList.empty()) {
        startSpawn = true;
        SpawnAI();
    } else if (c <= 0) {
        wt::Log::Error(who + ": no attackers at all; it cannot be won");
    }
}

void GateDefenseMission::Arm(wt::GameObject* enemy) {
    // Without a gate there is nothing to aim at, so the enemy is only detached from its parent.
    if (gate) AimAt<GateAttacker>(enemy, gate.get());
    else enemy->transform()->SetParent(nullptr, true);
    AIController* ai = EnemyOf(enemy);
    if (!ai) {
        --c;
        return;
    }
    ai->onDie.Add([this] { OnDieAI(); }, this);
}

void GateDefenseMission::Update() {
    // The gate fails the mission itself (the snapshot back, the failed panel); from then on no
    // late kill may win it.
    if (!activeM || done() || failed()) return;
    // The health is read each frame, as GateHealth does not notify this object. Only the flag is
    // set and FailMission is not called, since that would run the failure a second time.
    if (GateHealth* h = gh_.get(); h && h->health <= 0) {
        failed_ = true;
        CancelInvoke();
    }
}

void GateDefenseMission::SpawnAI() {
    if (done() || failed() || spawnc >= static_cast<int>(spawnList.size())) return;
    const wt::TemplateRef& entry = spawnList[static_cast<size_t>(spawnc)];
    ++spawnc;
    if (wt::GameObject* enemy = PlaceReinforcement(aiSpawner.get(), entry, nullptr)) {
        Arm(enemy);
    } else {
        wt::Log::Error("GateDefenseMission \"" + gameObject()->name() + "\": reinforcement " +
                       std::to_string(spawnc - 1) + " (\"" + entry.name + "\") could not be placed");
        // An enemy that never came counts like one that died, and the win is checked at once
        // because it may have been the last one missing.
        --c;
        CheckWon();
        if (done()) return;
    }
    Invoke("SpawnAI", spawnInterval);
}

void GateDefenseMission::CheckWon() {
    if (done() || failed()) return;
    // Four first attackers and three entries take c from 4 to -3, so the win comes with the
    // seventh death. Comparing with zero would end the mission while reinforcements were still
    // due.
    if (c <= -static_cast<int>(spawnList.size())) DoneMission();
}

void GateDefenseMission::OnDieAI() {
    if (done() || failed()) return;
    // Reads the gate directly, as Update may not yet have seen it fall: a kill in that same frame
    // must not win.
    if (GateHealth* h = gh_.get(); h && h->health <= 0) return;
    if (!startSpawn) {
        startSpawn = true;
        // If c is 1 and the single entry cannot be placed, SpawnAI takes c to 0 and the death
        // itself to -1, so the check below wins although no reinforcement ever appeared.
        SpawnAI();
    }
    --c;
    CheckWon();
}

void GateDefenseMission::PreDoneMission() {
    CancelInvoke();
    // The gate's bar stands detached in the scene: it goes with the mission.
    if (GateHealth* h = gh_.get())
        if (HealthBar* bar = h->hb.get()) wt::Destroy(bar->gameObject());
}

// ---- HelpCalls -------------------------------------------------------------------------------

float HelpCalls::Call(wt::Transform* woman, wt::Transform* player, wt::Animator* anim, wt::AudioSource* source,
                      const std::vector<wt::AssetRef>& sounds, bool& wa, int animChoices) {
    // Returns the seconds until the caller should call again. Out of range, or with the woman or
    // the car missing, nothing is played, wa stays as it was and the caller is told to retry after
    // kRetry.
    if (!woman || !player || wt::Distance(woman->position(), player->position()) >= kCallDistance) return kRetry;
    if (anim) {
        // The number that picks the animation is set before the trigger, so it is in place when
        // the transition happens. The lower limit of 1 keeps the range from being empty when there
        // are no choices.
        anim->SetInteger("a", wt::Random::Range(0, std::max(1, animChoices)));
        anim->SetTrigger("h");
    }
    if (!wa) {
        // The flag belongs to the caller and is passed by reference, which is how the first cry is
        // remembered from one call to the next.
        wa = true;
        // The long cry first, then the short one.
        const wt::AssetRef* cry = sounds.size() > 1 ? &sounds[1] : (sounds.empty() ? nullptr : &sounds[0]);
        float len = 0;
        if (cry) {
            if (source) source->PlayOneShot(*cry);
            // The clip's length is added to the pause so that the next cry does not start over
            // this one: a clip of 4 seconds gives 4 plus kPause. If the clip cannot be had, the
            // pause alone is used.
            if (wt::ClipPtr clip = wt::Audio::GetClip(*cry)) len = clip->length();
        }
        return len + kPause;
    }
    if (source && !sounds.empty()) source->PlayOneShot(sounds[0]);
    return kPause;
}

// ---- RescueMission ---------------------------------------------------------------------------

void RescueMission::Start() {
    SetUpPoint(missionMoney);
    DefaultChild(ais, transform(), kAisName);
    DefaultChild(woman, transform(), kWomanName);
    if (wt::GameObject* a = ais.get()) a->SetActive(false);
    else wt::Log::Error("RescueMission \"" + gameObject()->name() + "\" has no attackers (ais): it cannot be won");
    // The woman is hidden until the mission starts, and so is the attackers' group above.
    if (wt::GameObject* w = woman.get()) w->SetActive(false);
    else wt::Log::Error("RescueMission \"" + gameObject()->name() + "\" has no woman to rescue");
    if (womanSounds.size() < 2)
        wt::Log::Warn("RescueMission \"" + gameObject()->name() + "\": fewer than two voice clips for the woman");
}

void RescueMission::StartMission() {
    const std::string who = "RescueMission \"" + gameObject()->name() + "\"";
    wt::GameObject* group = ais.get();
    if (group) group->SetActive(true);
    if (AISpawner* s = SceneSpawner()) s->AddSpawnPoint(group);
    else if (!spawnList.empty()) wt::Log::Warn(who + ": no AISpawner in the scene; its reinforcements cannot come");
    c = group ? group->transform()->childCount() : 0;
    // Kept apart from c, which falls for each child that makes no enemy while the loop still has
    // to visit all of them.
    const int first = c;
    for (int i = 0; i < first && group; ++i) {
        wt::GameObject* enemy = WakeFirstChild(group, who);
        if (enemy) Arm(enemy);
        else --c;
    }
    BeginRunning();
    // The time has to be handed over before the first tick. StartTimer then counts at once and
    // calls itself again each second.
    countdown_.missionTime = missionTime;
    countdown_.Create(ct, gameObject()->name());
    timeLabel = countdown_.timeLabel;
    StartTimer();
    if (wt::GameObject* w = woman.get()) {
        w->SetActive(true);
        // Found before WAction runs, because that call already uses the animator if the player is
        // near enough.
        womanAnim = wt::Ref<wt::Animator>(w->GetComponentInChildren<wt::Animator>(true));
        if (wt::Transform* a = w->transform()->Find(kArrowName)) {
            auto* bob = a->gameObject()->GetComponent<ArrowBob>();
            if (!bob) bob = a->gameObject()->AddComponent<ArrowBob>();
            bob->MyStart();
        }
        WAction();
        screanMW = wt::Ref<wt::GameObject>(MarkerAt(&MissionManager::screanMPoint, w->transform()));
    }
    if (c <= 0 && !spawnList.empty()) {
        startSpawn = true;
        SpawnAI();
    } else if (c <= 0) {
        wt::Log::Error(who + ": no attackers at all; it cannot be won");
    }
}

// Unlike the other missions no attacker component is added: these enemies keep whatever target
// they choose, and only their deaths matter.
void RescueMission::Arm(wt::GameObject* enemy) {
    AIController* ai = EnemyOf(enemy);
    if (!ai) {
        --c;
        return;
    }
    ai->onDie.Add([this] { OnDieAI(); }, this);
}

void RescueMission::StartTimer() {
    if (doneMission || done() || failed()) return;
    // The label and the remaining time live both in this component and in the countdown, so the
    // label is copied in before the tick and the time copied back after it. The component's fields
    // therefore show the current state.
    countdown_.timeLabel = timeLabel;
    const bool out = countdown_.Tick();
    missionTime = countdown_.missionTime;
    // Running out of time is this mission's only way to fail, and the return keeps the timer from
    // being scheduled again.
    if (out) {
        FMission();
        return;
    }
    Invoke("StartTimer", 1);
}

void RescueMission::SpawnAI() {
    if (doneMission || done() || failed() || spawnc >= static_cast<int>(spawnList.size())) return;
    const wt::TemplateRef& entry = spawnList[static_cast<size_t>(spawnc)];
    ++spawnc;
    if (wt::GameObject* enemy = PlaceReinforcement(SceneSpawner(), entry, nullptr)) {
        Arm(enemy);
    } else {
        wt::Log::Error("RescueMission \"" + gameObject()->name() + "\": reinforcement " +
                       std::to_string(spawnc - 1) + " (\"" + entry.name + "\") could not be placed");
        --c;
        // The same test as in OnDieAI, needed here because a missing last enemy brings no death
        // that would run it. The return keeps a won mission from scheduling another call.
        if (c <= -static_cast<int>(spawnList.size())) {
            DoneMission();
            return;
        }
    }
    Invoke("SpawnAI", spawnInterval);
}

void RescueMission::OnDieAI() {
    if (doneMission || done() || failed()) return;
    if (!startSpawn) {
        startSpawn = true;
        SpawnAI();
    }
    --c;
    if (c <= -static_cast<int>(spawnList.size())) DoneMission();
}

void RescueMission::FMission() {
    if (done() || failed()) return;
    countdown_.Destroy();
    // One call stops all that this component has pending: the timer, the reinforcements and the
    // woman's calls. It comes before FailMission, so none of them runs into the failed state.
    CancelInvoke();
    FailMission(true);
}

void RescueMission::WAction() {
    if (doneMission || done()) return;
    wt::GameObject* w = woman.get();
    if (!w) return;
    wt::Transform* player = PlayerCarTransform();
    // The number of voice clips also serves as the number of animations to choose from, so adding
    // a clip widens the range given to the animator.
    const float next = HelpCalls::Call(w->transform(), player, womanAnim.get(), w->GetComponent<wt::AudioSource>(),
                                       womanSounds, wa, static_cast<int>(womanSounds.size()));
    Invoke("WAction", next);
}

void RescueMission::PreDoneMission() {
    countdown_.Destroy();
    CancelInvoke();
    DropObject(screanMW);
    // Closes StartTimer, SpawnAI, OnDieAI and WAction, each of which tests this flag first. The
    // marker is dropped before the woman it points at.
    doneMission = true;
    DropObject(woman);
}

// ---- HelpCaller ------------------------------------------------------------------------------

void HelpCaller::Start() {
    wTransform = transform();
    pTransform = PlayerCarTransform();
    womanAnim = wt::Ref<wt::Animator>(GetComponentInChildren<wt::Animator>(true));
    aSource = wt::Ref<wt::AudioSource>(GetComponent<wt::AudioSource>());
    // Makes the first call, and WAction keeps itself going from then on.
    WAction();
}

void HelpCaller::WAction() {
    // Tried again on each call while unset. Until the car exists HelpCalls::Call just returns its
    // retry time, so the loop waits without a sound.
    if (!pTransform) pTransform = PlayerCarTransform();
    const float next = HelpCalls::Call(wTransform.get(), pTransform.get(), womanAnim.get(), aSource.get(),
                                       womanSounds, wa, 2);
    // There is no end condition: the calls go on as long as this component runs, at the rate
    // HelpCalls::Call returns.
    Invoke("WAction", next);
}

}  // namespace game
