/*
 * Runs the objects that take damage until they explode or lose the mission. Hits arrive as
 * messages and lower a health count; at zero or below, barrels and bombs go off through MakeBoo,
 * while the gate brings up a panel and pauses the game. Barrels leave their blast to
 * damage::Explode, whereas bombs search for colliders themselves and apply rules of their own. A
 * flag set ahead of either blast keeps an object from going off twice.
 */
#include "game/combat/destructibles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/combat/damage.h"
#include "game/combat/health_bar.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/player_services.h"

namespace game {

WT_REGISTER(ExplosiveBarrel, wt::Behaviour) {
    t.Field("health", &ExplosiveBarrel::health);
    t.Field("damageRadius", &ExplosiveBarrel::damageRadius);
    t.Field("minAiDamage", &ExplosiveBarrel::minAiDamage);
    t.Field("maxAiDamage", &ExplosiveBarrel::maxAiDamage);
    t.Field("minPlayerDamage", &ExplosiveBarrel::minPlayerDamage);
    t.Field("maxPlayerDamage", &ExplosiveBarrel::maxPlayerDamage);
    t.Field("booParticle", &ExplosiveBarrel::booParticle);
    t.Field("booModel", &ExplosiveBarrel::booModel);
    t.Field("isBoo", &ExplosiveBarrel::isBoo);
    t.Op("MakeBoo", &ExplosiveBarrel::MakeBoo);
    // The string must equal damage::kMsgGetDamage, because blasts reach a barrel by that name.
    t.Message("GetDamage", &ExplosiveBarrel::GetDamage);
}

WT_REGISTER(Bomb, wt::Behaviour) {
    t.Field("health", &Bomb::health);
    t.Field("booParticle", &Bomb::booParticle);
    t.Field("booModel", &Bomb::booModel);
    t.Field("isBoo", &Bomb::isBoo);
    t.Op("MakeBoo", &Bomb::MakeBoo);
    t.Message("GetDamage", &Bomb::GetDamage);
}

WT_REGISTER(GateHealth, wt::Behaviour) {
    t.Field("health", &GateHealth::health);
    t.Field("hb", &GateHealth::hb);
    t.Message("ApplyDamage", &GateHealth::ApplyDamage);
}

WT_REGISTER(DummyTarget, wt::Behaviour) {
    t.Message("ApplyDamage", &DummyTarget::ApplyDamage);
}

namespace {

// Steps shared by barrels and bombs as they go off: the blast must not find the object itself,
// the intact model gives way to the explosion effect.
void GoOff(wt::Component* self, const wt::Ref<wt::GameObject>& model,
           const wt::Ref<wt::GameObject>& particle) {
    wt::GameObject* go = self->gameObject();
    if (auto* box = go->GetComponent<wt::BoxCollider>()) box->SetEnabled(false);
    if (auto* cap = go->GetComponent<wt::CapsuleCollider>()) cap->SetEnabled(false);
    // Without its colliders a falling body would sink through the ground with its effect.
    if (auto* rb = go->GetComponent<wt::Rigidbody>()) rb->isKinematic = true;
    if (model) model->SetActive(false);
    if (particle) particle->SetActive(true);
}

}  // namespace

// Damage arrives by message with any int (INT_MIN included): saturate instead of overflowing.
static int Damaged(int health, int d) {
    // The wider type holds the exact difference before clamping: health 10 with d = INT_MIN gives
    // 2147483658, which is stored as INT_MAX. A negative d raises health.
    long long h = static_cast<long long>(health) - d;
    return static_cast<int>(std::clamp<long long>(h, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void ExplosiveBarrel::GetDamage(int d) {
    if (isBoo) return;
    health = Damaged(health, d);
    if (health <= 0) MakeBoo();
}

void ExplosiveBarrel::MakeBoo() {
    if (isBoo) return;
    // Set before the blast, since a neighbouring barrel set off by it can send damage back while
    // Explode is still running; GetDamage then returns at once and the two do not recurse.
    isBoo = true;
    GoOff(this, booModel, booParticle);
    damage::Blast b;
    b.center = transform()->position();
    b.searchRadius = kSearchRadius;
    b.falloffRadius = damageRadius;
    b.maxAiDamage = maxAiDamage;
    b.minAiDamage = minAiDamage;
    b.maxPlayerDamage = maxPlayerDamage;
    b.minPlayerDamage = minPlayerDamage;
    damage::Explode(b);
    wt::Destroy(gameObject(), kRemoveDelay);
}

void Bomb::GetDamage(int d) {
    if (isBoo) return;
    health = Damaged(health, d);
    if (health <= 0) MakeBoo();
}

void Bomb::MakeBoo() {
    if (isBoo) return;
    isBoo = true;
    GoOff(this, booModel, booParticle);
    wt::Vec3 c = transform()->position();
    std::vector<wt::Ref<wt::Collider>> found;
    for (wt::Collider* col : wt::Physics::OverlapSphere(c, kSearchRadius)) found.emplace_back(col);
    // Only the player and enemies are handled here, so a bomb damages no barrels and, unlike
    // damage::Explode, pushes no bodies.
    for (auto& ref : found) {
        wt::Collider* col = ref.get();
        if (!col) continue;
        wt::GameObject* obj = col->gameObject();
        float d = Distance(obj->transform()->position(), c);
        if (obj->CompareTag(damage::kTagPlayer)) {
            PlayerHealth* ph = PlayerHealth::instance();
            // Full damage inside the radius and none from its edge outward, with no fall-off; it
            // is applied for each player collider found.
            if (ph && d < kPlayerRadius) ph->ApplyDamage(kPlayerDamage);
        } else if (obj->CompareTag(damage::kTagEnemy)) {
            // The farther, the more: 20 per whole unit of distance.
            int dmg = static_cast<int>(std::trunc(d)) * kEnemyDamagePerUnit;
            if (dmg > 0) obj->SendMessage(damage::kMsgGetDamage, dmg);
        }
    }
    // Called after the loop, once this bomb's hits have been sent, and even when nothing was in
    // range.
    if (const auto& check = missionCheck.get()) check();
    wt::Destroy(gameObject(), kRemoveDelay);
}

// Hands each direct child, paired with this object's transform, to the assignTarget hook; deeper
// descendants are not visited, and an unset hook means nothing happens.
void DummyTarget::Start() {
    const auto& assign = assignTarget.get();
    if (!assign) return;
    for (int i = 0; i < transform()->childCount(); ++i)
        assign(transform()->GetChild(i)->gameObject(), transform());
}

// Finds the bar and gives it the starting value, which also sets hb for ApplyDamage to use. With
// no bar among the children, health is still set and hb stays as it was.
void GateHealth::SetHealth(int h) {
    health = h;
    if (auto* bar = GetComponentInChildren<HealthBar>(true)) {
        hb = bar;
        bar->SetStartHealth(health);
    }
}

void GateHealth::ApplyDamage(int damage) {
    health = Damaged(health, damage);
    // The bar gets the new value before the check below, so it shows the last hit too before
    // DestroyHealth is called on it.
    if (hb) hb->SetHealth(health);
    if (health > 0) return;
    if (PlayerHealth* ph = PlayerHealth::instance()) ph->LoadC();
    if (hb) hb->DestroyHealth();
    Call(&IHudPanels::ShowPanel, "PanelMissionF");
    Call(&IHudPanels::PauseGame, true);
}

}  // namespace game
