/*
 * Runs five kinds of driving mission and the trigger objects that help decide how they end. Start
 * finds a mission's destination or finish object where it has one, points that object's m3 back at
 * the mission, and hides it along with the opponents. StartMission reveals what the first stage
 * needs and calls BeginRunning. After that, control returns through collider triggers, hit and
 * death callbacks, and methods that re-Invoke themselves by name, until DoneMission or FailMission
 * ends the run. PreDoneMission holds each mission's own cleanup, and the trigger components ignore
 * a mission whose activeM is false.
 */
#include "game/missions/driving_missions.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/joint.h"
#include "game/combat/health_bar.h"
#include "game/core/mission_manager.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/enemy_cars.h"
#include "game/enemies/targets.h"
#include "game/missions/game_menu.h"
#include "game/missions/screen_marker.h"
#include "game/vehicle/car_camera.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(TimedDeliveryMission, MissionPoint) {
    t.Field("missionMoney", &TimedDeliveryMission::missionMoney);
    t.Field("pPosition", &TimedDeliveryMission::pPosition);
    t.Field("player", &TimedDeliveryMission::player);
    t.Field("missionTime", &TimedDeliveryMission::missionTime);
    t.Field("ais", &TimedDeliveryMission::ais);
    t.Field("pricepPrefab", &TimedDeliveryMission::pricepPrefab);
    t.Field("pricep", &TimedDeliveryMission::pricep);
    t.Field("ct", &TimedDeliveryMission::ct);
    t.Field("ct1", &TimedDeliveryMission::ct1);
    t.Field("timeLabel", &TimedDeliveryMission::timeLabel);
    t.Field("doneMission", &TimedDeliveryMission::doneMission);
    t.Field("dp", &TimedDeliveryMission::dp);
    // The op name is the same string that Invoke and CancelInvoke pass in this mission, so the
    // method, this entry and those calls have to be renamed together.
    t.Op("StartTimer", &TimedDeliveryMission::StartTimer);
}

WT_REGISTER(TimedDeliveryPoint, wt::Behaviour) {
    t.Field("m3", &TimedDeliveryPoint::m3);
    t.Field("activeM", &TimedDeliveryPoint::activeM);
    t.Field("screanM", &TimedDeliveryPoint::screanM);
}

WT_REGISTER(TrailerDeliveryMission, MissionPoint) {
    t.Field("missionMoney", &TrailerDeliveryMission::missionMoney);
    t.Field("ais1", &TrailerDeliveryMission::ais1);
    t.Field("ais2", &TrailerDeliveryMission::ais2);
    t.Field("ct", &TrailerDeliveryMission::ct);
    t.Field("dp", &TrailerDeliveryMission::dp);
    t.Field("player", &TrailerDeliveryMission::player);
    t.Field("pp", &TrailerDeliveryMission::pp);
    t.Field("pPosition", &TrailerDeliveryMission::pPosition);
    t.Field("pricep", &TrailerDeliveryMission::pricep);
    t.Field("pricepPrefab", &TrailerDeliveryMission::pricepPrefab);
    t.Op("SetPricep", &TrailerDeliveryMission::SetPricep);
}

WT_REGISTER(TrailerPickupPoint, wt::Behaviour) {
    t.Field("m3", &TrailerPickupPoint::m3);
    t.Field("activeM", &TrailerPickupPoint::activeM);
    t.Field("screanM", &TrailerPickupPoint::screanM);
}

WT_REGISTER(DeliveryPoint, wt::Behaviour) {
    t.Field("m3", &DeliveryPoint::m3);
    t.Field("activeM", &DeliveryPoint::activeM);
    t.Field("screanM", &DeliveryPoint::screanM);
}

WT_REGISTER(RaceMission, MissionPoint) {
    t.Field("missionMoney", &RaceMission::missionMoney);
    t.Field("ais", &RaceMission::ais);
    t.Field("finishObject", &RaceMission::finishObject);
    t.Op("FMission", &RaceMission::FMission);
}

WT_REGISTER(RaceFinish, wt::Behaviour) { t.Field("m3", &RaceFinish::m3); }

WT_REGISTER(EscortMission, MissionPoint) {
    t.Field("missionMoney", &EscortMission::missionMoney);
    t.Field("mainAI", &EscortMission::mainAI);
    t.Field("ais", &EscortMission::ais);
    t.Field("mainAIController", &EscortMission::mainAIController);
    t.Field("mainAIHB", &EscortMission::mainAIHB);
    t.Field("setAITarget", &EscortMission::setAITarget);
    t.Field("finishObject", &EscortMission::finishObject);
    t.Op("SetMainAI", &EscortMission::SetMainAI);
    t.Op("SetAITarget", &EscortMission::SetAITarget);
    t.Op("FMission", &EscortMission::FMission);
}

WT_REGISTER(EscortFinish, wt::Behaviour) { t.Field("m3", &EscortFinish::m3); }

WT_REGISTER(SpeedBombMission, MissionPoint) {
    t.Field("missionMoney", &SpeedBombMission::missionMoney);
    t.Field("player", &SpeedBombMission::player);
    t.Field("missionTime", &SpeedBombMission::missionTime);
    t.Field("minSpeed", &SpeedBombMission::minSpeed);
    t.Field("ais", &SpeedBombMission::ais);
    t.Field("carSpeed", &SpeedBombMission::carSpeed);
    t.Field("speedBoo", &SpeedBombMission::speedBoo);
    t.Field("bpv", &SpeedBombMission::bpv);
    t.Field("bpvNew", &SpeedBombMission::bpvNew);
    t.Field("pbUpdate", &SpeedBombMission::pbUpdate);
    t.Field("booParticle", &SpeedBombMission::booParticle);
    t.Field("ct", &SpeedBombMission::ct);
    t.Field("ct1", &SpeedBombMission::ct1);
    t.Field("timeLabel", &SpeedBombMission::timeLabel);
    t.Field("booPB", &SpeedBombMission::booPB);
    t.Field("doneMission", &SpeedBombMission::doneMission);
    t.Field("playerRigid", &SpeedBombMission::playerRigid);
    t.Field("playerRigidTransform", &SpeedBombMission::playerRigidTransform);
    t.Field("aSource", &SpeedBombMission::aSource);
    t.Op("StartTimer", &SpeedBombMission::StartTimer);
    t.Op("SetSpeedBoo", &SpeedBombMission::SetSpeedBoo);
    t.Op("SoundPlay", &SpeedBombMission::SoundPlay);
    // StartRoutine in Update asks for this routine by the same string.
    t.Routine("Explode", &SpeedBombMission::Explode);
}

namespace {

// Null when there is no mission manager, so each caller tests the result before using it.
MissionManager* Session() { return MissionManager::instance.get().get(); }

void SetActive(const wt::Ref<wt::GameObject>& g, bool active) {
    if (wt::GameObject* o = g.get()) o->SetActive(active);
}

// The mission's own companion (a child, so a restarted copy finds its own), else the scene's.
template <class T>
T* FindCompanion(wt::GameObject* mission) {
    // Looking inside the mission first matters when several missions of one kind exist: a
    // scene-wide search could return another mission's point and link it to the wrong owner.
    if (T* own = mission->GetComponentInChildren<T>(true)) return own;
    return wt::Engine::Get().FindObjectOfType<T>(true);
}

// A destination's trigger and marker, shared by the two destination components.
void SizeTrigger(wt::GameObject* g, float size) {
    // The box is a cube with the given edge, so a size of 4 gives 4 by 4 by 4 in the object's
    // local space. It must be a trigger, because arrival is detected in OnTriggerEnter and the car
    // has to drive through it.
    if (auto* box = g->GetComponent<wt::BoxCollider>()) {
        box->size = {size, size, size};
        box->isTrigger = true;
    } else {
        wt::Log::Error("mission destination \"" + g->name() + "\" has no box trigger: it cannot be reached");
    }
}

// Creates at most one marker per reference: a marker that is still alive is kept, so enabling a
// point twice does not stack two. The member pointer selects which of the manager's templates to
// use. The new object is stored even if it has no ScreenMarker, so that DropMarker can still
// remove it.
void MarkWith(wt::Ref<wt::GameObject>& marker, wt::TemplateRef MissionManager::*which, wt::Transform* target) {
    if (marker) return;
    MissionManager* mm = Session();
    if (!mm || (mm->*which).empty()) return;
    wt::GameObject* m = wt::Engine::Get().Instantiate(mm->*which);
    if (!m) return;
    if (auto* sm = m->GetComponent<ScreenMarker>()) sm->SetMarker(target);
    marker = wt::Ref<wt::GameObject>(m);
}

void DropMarker(wt::Ref<wt::GameObject>& marker) {
    if (wt::GameObject* m = marker.get()) wt::Destroy(m);
    // Clearing the reference lets MarkWith build a new marker the next time the point is enabled.
    marker = {};
}

void BobArrow(wt::Transform* root, std::string_view path) {
    if (wt::Transform* a = root->Find(path))
        if (auto* bob = a->gameObject()->GetComponent<ArrowBob>()) bob->MyStart();
}

}  // namespace

// ---- trailer and camera ----------------------------------------------------------------------

wt::GameObject* HitchTrailer(wt::GameObject* car, const wt::TemplateRef& prefab, wt::Vec3 localPos) {
    // Both inputs are needed, and the log names the one that is absent; with neither present it
    // reports the car.
    if (!car || prefab.empty()) {
        wt::Log::Error(std::string("trailer: ") + (car ? "no trailer template" : "no player car") + " to hitch");
        return nullptr;
    }
    auto* body = car->GetComponent<wt::Rigidbody>();
    // The constraints are saved so that exactly the same ones return at the end, even if
    // Instantiate yields nothing. Restoring a fixed value instead would lose any axis the car
    // normally keeps frozen.
    const int constraints = body ? body->constraints : 0;
    if (body) body->constraints = wt::RigidbodyConstraints::FreezeAll;
    wt::Transform* ct = car->transform();
    // localPos is an offset in the car's own frame. For an unrotated, unscaled car at (10, 0, 0),
    // an offset of (0, 0, -5) puts the trailer at (10, 0, -5); if the car turns, the spot turns
    // with it.
    wt::GameObject* trailer = wt::Engine::Get().Instantiate(prefab, ct->TransformPoint(localPos), ct->rotation());
    if (trailer) {
        // The joint is given its body before the trailer is activated, so a trailer made from an
        // inactive template comes alive already connected. Without a joint the trailer is still
        // returned, just not attached, so the caller can remove it later.
        if (auto* joint = trailer->GetComponent<wt::Joint>()) {
            joint->connectedBody = wt::Ref<wt::Rigidbody>(body);
            joint->autoConfigureConnectedAnchor = true;
        } else {
            wt::Log::Error("trailer template \"" + prefab.name + "\" has no joint to hitch");
        }
        trailer->SetActive(true);
    }
    if (body) body->constraints = constraints;
    return trailer;
}

// A null car or an empty trailer reference is accepted. The reference is cleared on the way out,
// so a second call finds nothing to destroy.
void UnhitchTrailer(wt::GameObject* car, wt::Ref<wt::GameObject>& trailer) {
    auto* body = car ? car->GetComponent<wt::Rigidbody>() : nullptr;
    const int constraints = body ? body->constraints : 0;
    if (body) body->constraints = wt::RigidbodyConstraints::FreezeAll;
    if (wt::GameObject* t = trailer.get()) wt::Destroy(t);
    trailer = {};
    if (body) body->constraints = constraints;
}

void TowingCamera(bool towing) {
    CarCamera* cam = CarCamera::instance.get().get();
    // The scene search covers the case where no instance is registered; with no camera at all the
    // call does nothing.
    if (!cam) cam = wt::Engine::Get().FindObjectOfType<CarCamera>();
    if (!cam) return;
    if (towing) cam->PCamera();
    else cam->CCamera();
}

// ---- TimedDeliveryMission --------------------------------------------------------------------

void TimedDeliveryMission::Start() {
    SetUpPoint(missionMoney);
    player = wt::Ref<wt::GameObject>(PlayerCarObject());
    if (auto* point = FindCompanion<TimedDeliveryPoint>(gameObject())) {
        // m3 has to be set before the point is enabled again in StartMission, because its OnEnable
        // creates the marker only when m3 is present.
        point->m3 = wt::Ref<TimedDeliveryMission>(this);
        dp = wt::Ref<wt::GameObject>(point->gameObject());
        dp->SetActive(false);
    } else {
        wt::Log::Error("TimedDeliveryMission \"" + gameObject()->name() +
                       "\" has no TimedDeliveryPoint: it cannot be completed");
    }
    SetActive(ais, false);
}

void TimedDeliveryMission::StartMission() {
    if (!player) player = wt::Ref<wt::GameObject>(PlayerCarObject());
    if (wt::GameObject* d = dp.get()) {
        // The point is moved to the scene root with its world placement kept. From then on it no
        // longer depends on the mission object's transform or active state, which is why
        // PreDoneMission destroys it explicitly.
        d->SetActive(true);
        d->transform()->SetParent(nullptr, true);
    }
    // countdown_ works on its own copy of the time. The display and label it creates are mirrored
    // into the registered fields, and later calls copy those fields back before using the
    // countdown.
    countdown_.missionTime = missionTime;
    countdown_.Create(ct, gameObject()->name());
    ct1 = countdown_.display;
    timeLabel = countdown_.timeLabel;
    BeginRunning();
    pricep = wt::Ref<wt::GameObject>(HitchTrailer(player.get(), pricepPrefab, pPosition));
    StartTimer();
    SetActive(ais, true);
    TowingCamera(true);
}

// A chain that schedules itself: the first tick runs inside StartMission and later ones follow a
// second apart. Returning without a new Invoke ends the chain, which is what happens once the
// mission is done or failed. Running out of time loses this mission, whereas in SpeedBombMission
// it wins.
void TimedDeliveryMission::StartTimer() {
    if (doneMission || done() || failed()) return;
    countdown_.timeLabel = timeLabel;
    const bool out = countdown_.Tick();
    missionTime = countdown_.missionTime;
    if (out) {
        FailMission(true);
        return;
    }
    Invoke("StartTimer", 1);
}

void TimedDeliveryMission::PreDoneMission() {
    // Set before anything is torn down, so a tick that still gets through returns at once instead
    // of failing a finished delivery.
    doneMission = true;
    CancelInvoke("StartTimer");
    TowingCamera(false);
    if (wt::GameObject* d = dp.get()) wt::Destroy(d);
    countdown_.display = ct1;
    countdown_.Destroy();
    if (wt::GameObject* first = MapObjects()) wt::Destroy(first);
    UnhitchTrailer(player.get(), pricep);
}

// ---- TimedDeliveryPoint ----------------------------------------------------------------------

void TimedDeliveryPoint::Awake() { SizeTrigger(gameObject(), kTriggerSize); }

void TimedDeliveryPoint::OnEnable() {
    // Its mission hides it at scene start and shows it when it starts: it marks itself then.
    if (m3) MarkWith(screanM, &MissionManager::screanMDP, transform());
}

// Ties the marker's life to the point being enabled, so a hidden destination leaves no marker on
// screen.
void TimedDeliveryPoint::OnDisable() { DropMarker(screanM); }

// An entry while the mission is not running returns before activeM is set, so it does not use the
// point up. Once the entry counts, activeM is set ahead of DoneMission, so a second collider of
// the same car cannot complete the mission again.
void TimedDeliveryPoint::OnTriggerEnter(wt::Collider* other) {
    if (activeM || !IsPlayerCollider(other)) return;
    TimedDeliveryMission* m = m3.get();
    if (!m || !m->activeM || m->failed()) return;
    activeM = true;
    m->DoneMission();
}

// ---- TrailerDeliveryMission ------------------------------------------------------------------

void TrailerDeliveryMission::Start() {
    SetUpPoint(missionMoney);
    player = wt::Ref<wt::GameObject>(PlayerCarObject());
    if (auto* d = FindCompanion<DeliveryPoint>(gameObject())) {
        // As with the timed delivery, the back link comes before hiding, since both points test m3
        // in OnEnable when they are shown later.
        d->m3 = wt::Ref<TrailerDeliveryMission>(this);
        dp = wt::Ref<wt::GameObject>(d->gameObject());
        dp->SetActive(false);
    } else {
        wt::Log::Error("TrailerDeliveryMission \"" + gameObject()->name() +
                       "\" has no DeliveryPoint: it cannot be completed");
    }
    if (auto* p = FindCompanion<TrailerPickupPoint>(gameObject())) {
        p->m3 = wt::Ref<TrailerDeliveryMission>(this);
        pp = wt::Ref<wt::GameObject>(p->gameObject());
        pp->SetActive(false);
    } else {
        wt::Log::Error("TrailerDeliveryMission \"" + gameObject()->name() +
                       "\" has no TrailerPickupPoint: the trailer cannot be fetched");
    }
    SetActive(ais1, false);
    SetActive(ais2, false);
}

// Opens the first of two stages: the pickup point and the ais1 group appear, while the destination
// and ais2 stay hidden until SetPricep.
void TrailerDeliveryMission::StartMission() {
    if (!player) player = wt::Ref<wt::GameObject>(PlayerCarObject());
    BeginRunning();
    SetActive(ais1, true);
    SetActive(pp, true);
}

// Second stage, entered from TrailerPickupPoint when the player's car reaches it. It reveals the
// destination, so the delivery cannot be completed before the pickup. The trailer is placed
// relative to where the car is at this moment, not where the mission began.
void TrailerDeliveryMission::SetPricep() {
    if (done() || failed()) return;
    // The notice is optional: without an interface root or a template it is skipped and the stage
    // goes on. PreDoneMission removes it.
    if (wt::Transform* root = InterfaceRoot(); root && !ct.empty())
        notice_ = wt::Ref<wt::GameObject>(wt::Engine::Get().Instantiate(ct, {}, {}, root));
    if (wt::GameObject* d = dp.get()) {
        d->SetActive(true);
        d->transform()->SetParent(nullptr, true);
    }
    pricep = wt::Ref<wt::GameObject>(HitchTrailer(player.get(), pricepPrefab, pPosition));
    TowingCamera(true);
    SetActive(ais2, true);
}

void TrailerDeliveryMission::PreDoneMission() {
    TowingCamera(false);
    UnhitchTrailer(player.get(), pricep);
    if (wt::GameObject* d = dp.get()) wt::Destroy(d);
    if (wt::GameObject* n = notice_.get()) wt::Destroy(n);
}

// ---- TrailerPickupPoint ----------------------------------------------------------------------

void TrailerPickupPoint::Awake() { SizeTrigger(gameObject(), kTriggerSize); }

// The m3 test skips an enable that happens before the mission has linked this point, and activeM
// skips one after the trailer has been taken.
void TrailerPickupPoint::OnEnable() {
    if (!m3 || activeM) return;
    BobArrow(transform(), "Trailer/arrow_2");
    MarkWith(screanM, &MissionManager::screanMPoint, transform());
}

void TrailerPickupPoint::OnTriggerEnter(wt::Collider* other) {
    if (activeM || !IsPlayerCollider(other)) return;
    TrailerDeliveryMission* m = m3.get();
    if (!m || !m->activeM) return;
    activeM = true;
    m->SetPricep();
    // This component has no OnDisable to drop the marker, unlike the two destination points, so it
    // must be removed here before the object goes.
    DropMarker(screanM);
    wt::Destroy(gameObject());  // the parked trailer goes with it
}

// ---- DeliveryPoint ---------------------------------------------------------------------------

void DeliveryPoint::Awake() { SizeTrigger(gameObject(), kTriggerSize); }

void DeliveryPoint::OnEnable() {
    if (!m3) return;
    MarkWith(screanM, &MissionManager::screanMDP, transform());
    BobArrow(transform(), kArrowName);
}

void DeliveryPoint::OnDisable() { DropMarker(screanM); }

// The test is on the player's car, not on the trailer. This works as an end condition because the
// point stays hidden until SetPricep has run.
void DeliveryPoint::OnTriggerEnter(wt::Collider* other) {
    if (activeM || !IsPlayerCollider(other)) return;
    TrailerDeliveryMission* m = m3.get();
    if (!m || !m->activeM || m->failed()) return;
    activeM = true;
    m->DoneMission();
}

// ---- RaceMission -----------------------------------------------------------------------------

void RaceMission::Start() {
    SetUpPoint(missionMoney);
    // A finish assigned in the data wins; the child lookup is the fallback.
    if (!finishObject)
        if (wt::Transform* f = transform()->Find("FinishObject")) finishObject = wt::Ref<wt::GameObject>(f->gameObject());
    if (wt::GameObject* f = finishObject.get()) {
        auto* finish = f->GetComponentInChildren<RaceFinish>(true);
        if (finish) finish->m3 = wt::Ref<RaceMission>(this);
        else wt::Log::Error("RaceMission \"" + gameObject()->name() + "\": its finish has no RaceFinish");
        // Hidden until the start so that a car passing the line beforehand triggers nothing.
        f->SetActive(false);
    } else {
        wt::Log::Error("RaceMission \"" + gameObject()->name() + "\" has no FinishObject: it cannot be won");
    }
    if (ais.empty()) wt::Log::Warn("RaceMission \"" + gameObject()->name() + "\" has no opponents");
    for (auto& car : ais) SetActive(car, false);
}

// Each opponent is activated and then moved to the scene root with its world placement kept, so it
// drives independently of the mission object. Empty entries in the list are skipped.
void RaceMission::StartMission() {
    SetActive(finishObject, true);
    for (auto& ref : ais) {
        if (wt::GameObject* car = ref.get()) {
            car->SetActive(true);
            car->transform()->SetParent(nullptr, true);
        }
    }
    // Lines the player up with the first opponent by copying its rotation; the player's position
    // is left alone. If that opponent faces 90 degrees, the player faces 90 degrees too. With no
    // opponents, or an empty first entry, the player keeps its heading.
    if (wt::GameObject* player = PlayerCarObject(); player && !ais.empty() && ais.front())
        player->transform()->SetRotation(ais.front()->transform()->rotation());
    BeginRunning();
    if (wt::GameObject* f = finishObject.get())
        for (ArrowBob* bob : f->GetComponentsInChildren<ArrowBob>(true)) bob->MyStart();
}

// The guard makes a repeated call harmless once the race has been decided. PreDoneMission is
// called directly so that the opponents and the finish are hidden before the failure is reported.
void RaceMission::FMission() {
    if (done() || failed()) return;
    PreDoneMission();
    if (PlayerHealth* h = PlayerHealth::instance()) h->LoadC();
    if (MissionManager* mm = Session()) mm->ShowAllMissions();
    FailMission(false);
}

void RaceMission::PreDoneMission() {
    for (auto& car : ais) SetActive(car, false);
    SetActive(finishObject, false);
}

// Crossings are ignored unless the race is active and undecided, so opponents arriving after the
// winner change nothing.
void RaceFinish::OnTriggerEnter(wt::Collider* other) {
    if (!other) return;
    RaceMission* race = m3 ? m3.get() : wt::Engine::Get().FindObjectOfType<RaceMission>();
    if (!race || !race->activeM || race->done() || race->failed()) return;
    if (IsPlayerCollider(other)) race->DoneMission();
    else race->FMission();
}

// ---- EscortMission ---------------------------------------------------------------------------

void EscortMission::Start() {
    SetUpPoint(missionMoney);
    // The zones are collected from the direct children of "Enemy" when none were assigned, in
    // child order. Children without a SpawnZone are passed over.
    if (ais.empty())
        if (wt::Transform* group = transform()->Find("Enemy"))
            for (int i = 0; i < group->childCount(); ++i)
                if (auto* z = group->GetChild(i)->gameObject()->GetComponent<SpawnZone>()) ais.emplace_back(z);
    for (auto& z : ais)
        if (z) z->gameObject()->SetActive(false);
    if (!mainAI) mainAI = wt::Ref<EscortTruckAI>(gameObject()->GetComponentInChildren<EscortTruckAI>(true));
    if (EscortTruckAI* truck = mainAI.get()) truck->gameObject()->SetActive(false);
    else wt::Log::Error("EscortMission \"" + gameObject()->name() + "\" has no EscortTruckAI to escort");
    if (!finishObject)
        if (wt::Transform* f = transform()->Find("FinishObject")) finishObject = wt::Ref<wt::GameObject>(f->gameObject());
    if (wt::GameObject* f = finishObject.get()) {
        if (auto* finish = f->GetComponentInChildren<EscortFinish>(true)) finish->m3 = wt::Ref<EscortMission>(this);
        else wt::Log::Error("EscortMission \"" + gameObject()->name() + "\": its finish has no EscortFinish");
        f->SetActive(false);
    } else {
        wt::Log::Error("EscortMission \"" + gameObject()->name() + "\" has no FinishObject: it cannot be won");
    }
}

// The truck is set up first, so it is active and detached before any attacker is created. Each
// zone then makes its car, and a zone that yields none is skipped.
void EscortMission::StartMission() {
    SetMainAI();
    attackers_.clear();
    for (auto& ref : ais) {
        SpawnZone* zone = ref.get();
        if (!zone) continue;
        zone->gameObject()->SetActive(true);
        wt::GameObject* car = zone->ActivateZ();
        if (!car) continue;
        car->transform()->SetParent(nullptr, true);
        // This component is how PreDoneMission finds the attackers again with a scene search, so
        // it is added whenever the car does not already carry it.
        if (!car->GetComponent<EscortAttacker>()) car->AddComponent<EscortAttacker>();
        // Every attacker reports to the same handler, so a hit on one of them affects the whole
        // group.
        if (auto* ai = car->GetComponent<AIController>()) ai->onHit.Add([this] { SetAITarget(); }, this);
        attackers_.emplace_back(car);
    }
    BeginRunning();
    SetActive(finishObject, true);
}

// Activates and detaches the truck, then subscribes to its events: onDie loses the mission through
// FMission, and onHit refreshes the bar through MainAIHB. A missing truck ends the method early,
// leaving the rest of StartMission to continue.
void EscortMission::SetMainAI() {
    EscortTruckAI* truck = mainAI.get();
    if (!truck) return;
    wt::GameObject* g = truck->gameObject();
    g->SetActive(true);
    g->transform()->SetParent(nullptr, true);
    mainAIController = wt::Ref<AIController>(truck);
    truck->onDie.Add([this] { FMission(); }, this);
    if (MissionManager* mm = Session(); mm && !mm->healthBarGameObject.empty()) {
        if (wt::GameObject* bar = wt::Engine::Get().Instantiate(mm->healthBarGameObject, {}, {}, g->transform())) {
            // The bar is a child of the truck, so it travels with it, 4 units above its origin in
            // local space. Its starting value is the truck's current aiHealth.
            bar->transform()->SetLocalPosition({0, 4, 0});
            mainAIHB = wt::Ref<HealthBar>(bar->GetComponent<HealthBar>());
            if (HealthBar* hb = mainAIHB.get()) {
                hb->SetStartAIHealth(truck->aiHealth);
                hb->SetHBColorG();
            }
        }
    }
    truck->onHit.Add([this] { MainAIHB(); }, this);
    if (wt::Transform* a = g->transform()->Find(kArrowName))
        if (auto* bob = a->gameObject()->GetComponent<ArrowBob>()) bob->MyStart(kArrowLift);
}

void EscortMission::MainAIHB() {
    if (HealthBar* hb = mainAIHB.get())
        if (EscortTruckAI* truck = mainAI.get()) hb->SetHealth(truck->aiHealth);
}

// Runs once per mission: the first hit sets setAITarget and later hits return immediately. It
// clears the follow target of each surviving car in attackers_ that has a ShooterCarAI.
void EscortMission::SetAITarget() {
    if (setAITarget) return;
    setAITarget = true;
    for (auto& ref : attackers_)
        if (wt::GameObject* car = ref.get())
            if (auto* shooter = car->GetComponent<ShooterCarAI>()) shooter->SetFallowTarget(nullptr);
}

void EscortMission::FMission() {
    if (done() || failed()) return;
    PreDoneMission();
    FailMission(false);  // the snapshot stays as it is: only the truck was lost
}

// Serves both a win and the loss in FMission. The attackers are retargeted before their
// EscortAttacker is destroyed, because the AI is reached through that component.
void EscortMission::PreDoneMission() {
    SetActive(finishObject, false);
    wt::GameObject* player = PlayerCarObject();
    for (EscortAttacker* at : wt::Engine::Get().FindObjectsOfType<EscortAttacker>(true)) {
        if (AIController* enemy = at->ai.get()) enemy->SetTarget(player);
        wt::Destroy(at);  // the attacker cars stay in the world, after the player now
    }
    if (EscortTruckAI* truck = mainAI.get()) wt::Destroy(truck->gameObject());
}

void EscortFinish::OnTriggerEnter(wt::Collider* other) {
    wt::GameObject* owner = ColliderOwner(other);
    // Arrival is recognised by object name, so the truck's object must be called exactly "CMain";
    // the player's car and the attackers pass through without effect.
    if (!owner || owner->name() != kEscortedName) return;
    EscortMission* m = m3 ? m3.get() : wt::Engine::Get().FindObjectOfType<EscortMission>();
    if (!m || !m->activeM || m->done() || m->failed()) return;
    m->DoneMission();
}

// ---- SpeedBombMission ------------------------------------------------------------------------

float SpeedBombMission::NextMeter(float meter, float speed, float minSpeed) {
    if (speed < minSpeed) meter -= minSpeed - speed;
    else meter += speed / 3;
    return std::clamp(meter, 0.0f, 100.0f);
}

void SpeedBombMission::Start() {
    SetUpPoint(missionMoney);
    SetActive(ais, false);
}

void SpeedBombMission::StartMission() {
    player = wt::Ref<wt::GameObject>(PlayerCarObject());
    if (wt::GameObject* p = player.get()) {
        playerRigid = wt::Ref<wt::Rigidbody>(p->GetComponent<wt::Rigidbody>());
        if (playerRigid) playerRigidTransform = wt::Ref<wt::Transform>(playerRigid->transform());
    }
    // The mission still runs in this case, but SetSpeedBoo then reads a speed of 0 and the meter
    // drains.
    if (!playerRigid) wt::Log::Error("SpeedBombMission \"" + gameObject()->name() + "\": the player car has no body to measure");
    countdown_.missionTime = missionTime;
    countdown_.Create(ct, gameObject()->name());
    ct1 = countdown_.display;
    timeLabel = countdown_.timeLabel;
    booPB = countdown_.bar;
    BeginRunning();
    StartTimer();
    // The clock starts at once, but the meter first changes a second later, which leaves the
    // player a moment to pick up speed.
    Invoke("SetSpeedBoo", 1);
    // aSource has to be assigned before SoundPlay, or the first beep would be silent.
    aSource = wt::Ref<wt::AudioSource>(GetComponent<wt::AudioSource>());
    SoundPlay();
    SetActive(ais, true);
}

void SpeedBombMission::StartTimer() {
    if (doneMission || done() || failed()) return;
    countdown_.timeLabel = timeLabel;
    const bool out = countdown_.Tick();
    missionTime = countdown_.missionTime;
    if (out) {
        DoneMission();  // the car held its speed to the end
        return;
    }
    Invoke("StartTimer", 1);
}

void SpeedBombMission::SetSpeedBoo() {
    if (doneMission) return;
    if (wt::Rigidbody* rb = playerRigid.get()) {
        // The velocity is turned into the car's frame so that just the part along its length
        // counts. A local velocity of (3, 0, -10) gives 10: sideways sliding adds nothing, and
        // reversing is as good as driving forward.
        const wt::Vec3 local = rb->transform()->InverseTransformDirection(rb->velocity());
        carSpeed = std::fabs(local.z);
    } else {
        carSpeed = 0;
    }
    speedBoo = NextMeter(speedBoo, carSpeed, minSpeed);
    // bpv is the meter as a fraction, so 97 becomes 0.97. It is the target that Update moves the
    // bar towards, and it also sets the beep interval in SoundPlay.
    bpv = speedBoo / 100;
    pbUpdate = true;
    Invoke("SetSpeedBoo", kMeterStep);
}

void SpeedBombMission::Update() {
    if (!pbUpdate) return;
    // Closes a share of the gap each frame: at 0.02 seconds per frame the share is 0.1, so a bar
    // at 1 with a target of 0.5 moves to 0.95. The cap at 1 keeps a long frame from overshooting
    // the target.
    bpvNew += (bpv - bpvNew) * std::min(1.0f, 5 * wt::Time::deltaTime());
    if (wt::UIProgressBar* b = booPB.get()) b->value = std::clamp(bpvNew, 0.0f, 1.0f);
    // The explosion depends on the smoothed value, so a short dip of the real meter can still be
    // recovered. The threshold sits above zero because this smoothing approaches zero without
    // quite reaching it. Setting both flags here starts Explode once and stops the clock, meter
    // and beep chains, so the countdown cannot award a win while the explosion plays.
    if (bpvNew <= 0.01f) {
        pbUpdate = false;
        doneMission = true;
        StartRoutine("Explode");
    }
}

// Removes the countdown display first, then places the effect one unit above the car. The failure
// is reported half a second later, so the effect is seen before the mission ends.
wt::Routine SpeedBombMission::Explode() {
    countdown_.display = ct1;
    countdown_.Destroy();
    if (wt::Transform* car = playerRigidTransform.get(); car && !booParticle.empty())
        wt::Engine::Get().Instantiate(booParticle, car->position() + wt::Vec3{0, 1, 0}, car->rotation());
    co_await wt::Wait(0.5f);
    doneMission = true;
    pbUpdate = false;
    FailMission(true);
}

void SpeedBombMission::SoundPlay() {
    if (doneMission || done() || failed()) return;
    if (wt::AudioSource* s = aSource.get()) s->Play();
    // The beeps speed up as the meter falls: a full meter waits 1 second, 0.4 waits 0.4, and 0.05
    // is held at 0.15. The lower limit keeps an almost empty meter from replaying the sound nearly
    // every frame.
    Invoke("SoundPlay", std::clamp(bpv, 0.15f, 1.0f));
}

// Setting doneMission is enough to end the three Invoke chains, since each tests it on entry. The
// map objects are hidden here, not destroyed as in the timed delivery.
void SpeedBombMission::PreDoneMission() {
    pbUpdate = false;
    doneMission = true;
    countdown_.display = ct1;
    countdown_.Destroy();
    if (wt::GameObject* m = MapObjects()) m->SetActive(false);
}

}  // namespace game
