/*
 * Each object here waits for IsPlayerCollider to accept what entered its trigger, then acts
 * through the global instances of PlayerHealth, CarWeapon, GameData and GameMenu, which are tested
 * for null where they come as pointers. A station opens a panel, hangs its purchase on the shared
 * buy button and holds the car still in a routine. Pickups give their amount once, leave their
 * effect behind and destroy themselves. A gate counts the colliders inside its trigger to choose a
 * direction, and Update moves the leaf a step per frame.
 */
#include "game/missions/stations.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_data.h"
#include "game/missions/game_menu.h"
#include "game/missions/mission_point.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER(ServiceStation, wt::Behaviour) {
    t.Field("stationType", &ServiceStation::stationType);
    t.Field("price", &ServiceStation::price);
    t.Op("ShowRPoint", &ServiceStation::ShowRPoint);
    t.Op("AddA", &ServiceStation::AddA);
    t.Op("AddH", &ServiceStation::AddH);
    // ShowRPoint starts the routine by this string, so the two names must stay the same.
    t.Routine("StopPlayer", &ServiceStation::StopPlayer);
}

WT_REGISTER(HealthPickup, wt::Behaviour) {
    t.Field("addHealth", &HealthPickup::addHealth);
    t.Field("a", &HealthPickup::a);
    t.Op("TakeHealth", &HealthPickup::TakeHealth);
}

WT_REGISTER(AmmoPickup, wt::Behaviour) {
    t.Field("addBullets", &AmmoPickup::addBullets);
    t.Field("a", &AmmoPickup::a);
    t.Op("TakeAmmo", &AmmoPickup::TakeAmmo);
}

WT_REGISTER(WaterKillZone, wt::Behaviour) {}

WT_REGISTER(SlidingGate, wt::Behaviour) {
    t.Field("a", &SlidingGate::a);
    t.Field("c", &SlidingGate::c);
    t.Field("x", &SlidingGate::x);
    t.Field("speed", &SlidingGate::speed);
    t.Field("aaa", &SlidingGate::aaa);
    t.Field("asource", &SlidingGate::asource);
    t.Field("gTransform", &SlidingGate::gTransform);
    t.Op("OpenGate", &SlidingGate::OpenGate);
    t.Op("CloseGate", &SlidingGate::CloseGate);
}

namespace {
// A negative balance counts as zero both on the panel and in the price test: at -50 the label gets
// 0, and a price of 100 is refused.
int Money() { return std::max(0, GameData::PlayerMoney()); }

// The pickup's first child is its effect: it stays behind, shown, for a few seconds.
void ReleaseEffect(wt::GameObject* pickup, float life) {
    wt::Transform* t = pickup->transform();
    if (t->childCount() == 0) return;
    wt::GameObject* fx = t->GetChild(0)->gameObject();
    // Detached before the caller destroys the pickup, since a child would be destroyed along with
    // its parent.
    fx->transform()->SetParent(nullptr, true);
    fx->SetActive(true);
    wt::Destroy(fx, life);
}
}  // namespace

// ---- ServiceStation --------------------------------------------------------------------------

void ServiceStation::OnTriggerEnter(wt::Collider* other) {
    if (IsPlayerCollider(other)) ShowRPoint();
}

// Also callable by name, without a collider. The hold is started before the HUD is looked up, so
// the car is stopped and the game paused even when there is no HUD to fill in.
void ServiceStation::ShowRPoint() {
    StartRoutine("StopPlayer");
    GameMenu::ShowPanel(panels::kStation);
    GameMenu::PauseGame(true);
    GameHud* hud = GameMenu::Hud();
    if (!hud) return;
    if (wt::UILabel* l = hud->textRMoney.get()) l->text = MoneyText(price);
    if (wt::UILabel* l = hud->textRPMoney.get()) l->text = MoneyText(Money());
    wt::UIButton* buy = hud->btnRpointBuy.get();
    // The button belongs to the HUD and serves every station. Without clearing, the handler of a
    // station visited earlier would stay on it and one click would buy there too.
    if (buy) buy->ClearClicks();
    if (stationType == StationType::Health) {
        GameMenu::ShowPanel(panels::kStationRepair);
        if (buy) buy->AddClick("AddH", this, &ServiceStation::AddH);
    } else {
        GameMenu::ShowPanel(panels::kStationAmmo);
        if (buy) buy->AddClick("AddA", this, &ServiceStation::AddA);
    }
    // A balance equal to the price is enough, the same limit Pay applies: 100 buys at 100, 99 does
    // not.
    if (buy) buy->isEnabled = Money() >= price;
}

bool ServiceStation::Pay() {
    // The button is disabled without the money; a call by name must not run the balance negative.
    if (Money() < price) return false;
    GameData::SetPlayerMoney(Money() - price);
    return true;
}

void ServiceStation::PlaySound() {
    if (auto* s = GetComponent<wt::AudioSource>()) s->Play();
}

// The refill and the sound depend on Pay, but BtnRpointCancel is called either way, so a refused
// purchase ends the visit as well.
void ServiceStation::AddA() {
    if (Pay()) {
        PlaySound();
        if (CarWeapon* w = CarWeapon::instance()) w->AddAmmo(CarWeapon::kFullRefill);
    }
    if (GameHud* hud = GameMenu::Hud()) hud->BtnRpointCancel();
}

void ServiceStation::AddH() {
    if (Pay()) {
        PlaySound();
        if (PlayerHealth* h = PlayerHealth::instance()) h->AddHealth(PlayerHealth::kRefill);
    }
    if (GameHud* hud = GameMenu::Hud()) hud->BtnRpointCancel();
}

wt::Routine ServiceStation::StopPlayer() {
    // One hold at a time: a second collider of the car entering during the hold starts another
    // routine, which ends here without touching the controller.
    if (holding_) co_return;
    PlayerHealth* h = PlayerHealth::instance();
    if (!h) co_return;
    // Held as Refs because the routine sleeps between frames and the car may be destroyed
    // meanwhile; the loop tests the car again on each pass.
    wt::Ref<wt::GameObject> car(h->gameObject());
    wt::Ref<wt::Rigidbody> body(car->GetComponent<wt::Rigidbody>());
    wt::Ref<VehicleController> vc(car->GetComponent<VehicleController>());
    holding_ = true;
    if (vc) vc->Active(false);
    float held = 0;
    while (held < kHoldTime && car) {
        // Zeroed every frame, not once, so speed gained from gravity or a push between frames does
        // not build up. Time is counted unscaled, so the pause does not stretch the hold: at 0.02
        // s a frame it lasts about 50 passes.
        if (body) body->SetVelocity({});
        held += wt::Time::unscaledDeltaTime();
        co_await wt::NextFrame();
    }
    if (vc) vc->Active(true);
    holding_ = false;
}

// ---- pickups ---------------------------------------------------------------------------------

void HealthPickup::OnTriggerEnter(wt::Collider* other) {
    if (a && IsPlayerCollider(other)) TakeHealth();
}

void HealthPickup::TakeHealth() {
    if (!a) return;
    // Cleared before anything is given, so another of the car's colliders, or a call by name,
    // finds the pickup already taken and adds nothing.
    a = false;
    if (PlayerHealth* h = PlayerHealth::instance()) h->AddHealth(addHealth);
    ReleaseEffect(gameObject(), kEffectLife);
    wt::Destroy(gameObject());
}

void AmmoPickup::OnTriggerEnter(wt::Collider* other) {
    if (a && IsPlayerCollider(other)) TakeAmmo();
}

// Works as HealthPickup::TakeHealth does, flag first and effect released before the destroy, but
// the amount goes to the weapon as a percentage.
void AmmoPickup::TakeAmmo() {
    if (!a) return;
    a = false;
    if (CarWeapon* w = CarWeapon::instance()) w->AddAmmo(addBullets);
    ReleaseEffect(gameObject(), kEffectLife);
    wt::Destroy(gameObject());
}

// ---- WaterKillZone ---------------------------------------------------------------------------

void WaterKillZone::Awake() {
    auto* box = GetComponent<wt::BoxCollider>();
    // A zone placed without a box gets one here. Either way it is made a trigger, so the car
    // passes into the water and OnTriggerEnter fires instead of a collision.
    if (!box) box = gameObject()->AddComponent<wt::BoxCollider>();
    box->isTrigger = true;
}

void WaterKillZone::OnTriggerEnter(wt::Collider* other) {
    if (!IsPlayerCollider(other)) return;
    if (PlayerHealth* h = PlayerHealth::instance()) h->ApplyDamage(kDamage);
}

// ---- SlidingGate -----------------------------------------------------------------------------

void SlidingGate::OnEnable() {
    if (!asource) asource = wt::Ref<wt::AudioSource>(GetComponent<wt::AudioSource>());
    // Detaching twice would go wrong: after the first time the parent is whatever held the leaf,
    // and taking that as the leaf would slide the wrong object.
    if (gTransform) return;  // already detached from its leaf
    gTransform = wt::Ref<wt::Transform>(transform()->parent());
    if (!gTransform) {
        wt::Log::Error("SlidingGate on \"" + gameObject()->name() + "\" has no gate leaf above it");
        return;
    }
    // The trigger stays where it is while the leaf moves.
    transform()->SetParent(gTransform->parent(), true);
}

void SlidingGate::OnTriggerEnter(wt::Collider* other) {
    if (!IsPlayerCollider(other)) return;
    // The car has several colliders, so only the first one in opens the gate and only the last one
    // out closes it. With two: in 0 to 1 opens, 1 to 2 does nothing; out 2 to 1 does nothing, 1 to
    // 0 closes.
    if (inside_++ == 0) OpenGate();
}

void SlidingGate::OnTriggerExit(wt::Collider* other) {
    // An exit with no counted entry is ignored; a count of -1 would make the next entry fail the
    // test for zero and leave the gate shut.
    if (!IsPlayerCollider(other) || inside_ == 0) return;
    if (--inside_ == 0) CloseGate();
}

void SlidingGate::PlayGate(float pitch) {
    wt::AudioSource* s = asource.get();
    if (!s) return;
    if (s->isPlaying()) {
        s->Pause();
    }
    s->pitch = pitch;
    s->Play();
}

void SlidingGate::OpenGate() {
    // CloseGate clears only c. This flag stays set so that Update keeps running and can bring the
    // leaf back.
    a = true;
    c = true;
    PlayGate(1);
}

void SlidingGate::CloseGate() {
    c = false;
    PlayGate(-1);
}

void SlidingGate::Update() {
    wt::Transform* leaf = gTransform.get();
    if (!a || !leaf) return;
    const float step = wt::Time::deltaTime() * speed;
    // The leaf and aaa change by the same step, so aaa stays the leaf's offset and a gate reversed
    // half-way carries on from where it is. At speed 10 a 0.02 s frame moves 0.2, so a travel of
    // 10 takes about 50 frames.
    if (c && aaa < std::fabs(x)) {
        aaa += step;
        leaf->Translate({step, 0, 0});
    } else if (!c && aaa > 0) {
        aaa -= step;
        leaf->Translate({-step, 0, 0});
    }
}

}  // namespace game
