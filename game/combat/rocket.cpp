/*
 * Turns a rocket's first real contact into damage and returns the rocket to the pool. Solid and
 * trigger contacts both go through PassesThrough and meet in Touch, which deals the damage at once
 * but leaves the removal to a later Update. The spent_ flag links these steps, and OnEnable must
 * clear it before a pooled rocket can hit again. FireDamage is independent of this and only
 * forwards damage on trigger entry.
 */
#include "game/combat/rocket.h"

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/platform/object_pool.h"
#include "engine/physics/rigidbody.h"
#include "game/combat/damage.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(Rocket, wt::Behaviour) {
    t.Field("makeHit", &Rocket::makeHit);
    t.Field("fxPrefab", &Rocket::fxPrefab);
    t.Field("fxMetalPrefab", &Rocket::fxMetalPrefab);
    t.Field("damageRadius", &Rocket::damageRadius);
    t.Field("minAiDamage", &Rocket::minAiDamage);
    t.Field("maxAiDamage", &Rocket::maxAiDamage);
    t.Field("minPlayerDamage", &Rocket::minPlayerDamage);
    t.Field("maxPlayerDamage", &Rocket::maxPlayerDamage);
    t.Field("lifetime", &Rocket::lifetime);
    t.Op("MakeBoo", &Rocket::MakeBoo);
}

WT_REGISTER(FireDamage, wt::Behaviour) {
    t.Field("damage", &FireDamage::damage);
}

namespace {
void SpawnFx(const wt::TemplateRef& fx, wt::Vec3 pos, wt::Quat rot) {
    if (!fx.empty()) wt::ObjectPool::Spawn(fx, pos, rot);
}
}  // namespace

void Rocket::OnEnable() {
    // A pooled rocket comes back fresh.
    spent_ = false;
    age_ = 0;
}

void Rocket::Update() {
    if (spent_) {
        // Removed here rather than inside the contact callback, so the physics never loses a
        // body while it is delivering contacts.
        Finish();
        return;
    }
    age_ += wt::Time::deltaTime();
    if (lifetime > 0 && age_ >= lifetime) Finish();
}

namespace {
// What a rocket flies through: triggers (mission zones, flames) and the player's own car, which
// it leaves from inside.
bool PassesThrough(const wt::Collider* other) {
    if (!other || other->isTrigger) return true;
    wt::GameObject* obj = other->gameObject();
    if (obj->CompareTag(damage::kTagPlayer) || obj->GetComponentInParent<PlayerHealth>()) return true;
    // The collider may sit outside the branch that holds PlayerHealth, so the body it is attached
    // to is checked as well.
    wt::Rigidbody* rb = other->attachedRigidbody();
    return rb && rb->gameObject()->GetComponentInParent<PlayerHealth>();
}
}  // namespace

void Rocket::OnCollisionEnter(const wt::Collision& c) {
    if (!PassesThrough(c.collider)) Touch(c);
}

void Rocket::OnTriggerEnter(wt::Collider* other) {
    // This also filters out a null collider, which the lines below dereference.
    if (PassesThrough(other)) return;
    wt::Collision c;
    c.collider = other;
    c.rigidbody = other->attachedRigidbody();
    c.gameObject = other->gameObject();
    c.transform = other->gameObject()->transform();
    Touch(c);
}

void Rocket::Touch(const wt::Collision& c) {
    if (spent_) return;  // only the first contact counts
    // Set before any damage goes out, so a contact reported while the hit is being dealt is
    // ignored.
    spent_ = true;
    if (makeHit) {
        MakeHit(c);
    } else {
        SpawnFx(fxPrefab, transform()->position(), transform()->rotation());
        MakeBoo();
    }
}

// Enemies and barrels both take HitDamage, with the default figures (25 + 125) / 2 = 75. A barrel
// still shows the metal effect, as does everything else that is not an enemy.
void Rocket::MakeHit(const wt::Collision& c) {
    wt::GameObject* other = c.gameObject;
    wt::Vec3 pos = transform()->position();
    if (other && other->CompareTag(damage::kTagEnemy)) {
        other->SendMessage(damage::kMsgGetDamage, HitDamage());
        SpawnFx(fxPrefab, pos, transform()->rotation());
        return;
    }
    if (other && other->CompareTag(damage::kTagBarrel)) other->SendMessage(damage::kMsgGetDamage, HitDamage());
    SpawnFx(fxMetalPrefab, pos, wt::Quat::Euler(transform()->eulerAngles() + wt::Vec3{0, 90, 0}));
}

// Search and falloff share damageRadius, so changing that one field moves both.
void Rocket::MakeBoo() {
    damage::Blast b;
    b.center = transform()->position();
    b.searchRadius = damageRadius;
    b.falloffRadius = damageRadius;
    b.maxAiDamage = maxAiDamage;
    b.minAiDamage = minAiDamage;
    b.maxPlayerDamage = maxPlayerDamage;
    b.minPlayerDamage = minPlayerDamage;
    b.barrelsTakeMax = true;
    damage::Explode(b);
}

void Rocket::Finish() {
    // A rocket that ran out of lifetime has not been marked yet; marking it here makes Touch
    // ignore contacts until OnEnable runs again.
    spent_ = true;
    wt::ObjectPool::Despawn(gameObject());
}

void FireDamage::OnTriggerEnter(wt::Collider* other) {
    if (!other) return;
    wt::GameObject* obj = other->gameObject();
    if (obj->CompareTag(damage::kTagEnemy) || obj->CompareTag(damage::kTagBarrel))
        obj->SendMessage(damage::kMsgGetDamage, damage);
}

}  // namespace game
