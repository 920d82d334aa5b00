/*
 * Turns the car's physics contacts into messages to the thing hit, a hit sound and sparks. Start
 * finds the body and makes the audio source that the later calls use. OnCollisionEnter and
 * OnCollisionExit keep a count of contacts, and the last contact point is stored in the car's axes
 * so that FixedUpdate can go on throwing sparks from it during a scrape. The damage figure is not
 * sent with a contact: it is worked out from the body's velocity whenever GetCollisionDamage is
 * asked.
 */
#include "game/vehicle/car_collision_damage.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/platform/object_pool.h"
#include "game/core/mission_manager.h"

namespace game {

WT_REGISTER(CarCollisionDamage, wt::Behaviour) {
    t.Field("collisionDamage", &CarCollisionDamage::collisionDamage);
    t.Field("playerRigid", &CarCollisionDamage::playerRigid);
    t.Field("playerRigidTransform", &CarCollisionDamage::playerRigidTransform);
    t.Field("aSource", &CarCollisionDamage::aSource);
    t.Field("startPlaySound", &CarCollisionDamage::startPlaySound);
    t.Field("carHitSound", &CarCollisionDamage::carHitSound);
    t.Field("damageVolume", &CarCollisionDamage::damageVolume);
    t.Field("sparks", &CarCollisionDamage::sparks);
    // HitSound starts the routine by this name, so the two strings must match.
    t.Routine("StartPlaySound", &CarCollisionDamage::StartPlaySound);
}

void CarCollisionDamage::Start() {
    if (MissionManager* mm = MissionManager::instance.get().get()) damageVolume = mm->collisionDamadeVolume;
    wt::Rigidbody* body = GetComponentInParent<wt::Rigidbody>();  // its own object's first
    playerRigid = wt::Ref<wt::Rigidbody>(body);
    playerRigidTransform = wt::Ref<wt::Transform>(body ? body->transform() : transform());
    wt::GameObject* holder = wt::Engine::Get().CreateObject("CarHitSound", transform());
    holder->transform()->SetLocalPosition({0, 0, 0});
    auto* source = holder->AddComponent<wt::AudioSource>();
    source->playOnAwake = false;
    source->clip = carHitSound;
    aSource = wt::Ref<wt::AudioSource>(source);
}

// The body's velocity is in world axes; turning it into the car's own makes z the forward part,
// the only one that counts.
int CarCollisionDamage::GetCollisionDamage() const {
    if (!playerRigid) return 0;  // a car without a body does not move
    const wt::Transform* frame = playerRigidTransform ? playerRigidTransform.get() : playerRigid->transform();
    return DamageAtLocalVelocity(frame->InverseTransformDirection(playerRigid->velocity()));
}

int CarCollisionDamage::DamageAtLocalVelocity(wt::Vec3 localVelocity) const {
    float s = std::fabs(localVelocity.z);
    // Written as a negation so that a NaN speed also ends here. Exactly 3 m/s still deals nothing;
    // 3.5 m/s at 1.5 per m/s makes 5.25, so 5.
    if (!(s > kMinRamSpeed)) return 0;
    float d = s * collisionDamage;
    // Truncated toward zero; absurd figures stop at the int range instead of overflowing.
    if (!(d < static_cast<float>(INT_MAX))) return d > 0 ? INT_MAX : 0;
    if (d <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
}

// An enemy is told only that contact has begun, while a barrel takes a fixed 50 points whatever
// the speed. With no object the sound still plays.
void CarCollisionDamage::ContactBegan(wt::GameObject* other, float relativeSpeed) {
    if (other) {
        if (other->CompareTag(kTagEnemy)) other->SendMessage(kMsgCollisionDamage, true);
        // The message may have destroyed it; a destroyed object ignores the next one.
        if (other->CompareTag(kTagBarrel)) other->SendMessage(kMsgGetDamage, kBarrelDamage);
    }
    HitSound(relativeSpeed);
}

void CarCollisionDamage::OnCollisionEnter(const wt::Collision& c) {
    ++touching_;
    if (!c.contacts.empty()) {
        const wt::Transform* frame = playerRigidTransform ? playerRigidTransform.get() : transform();
        const wt::ContactPoint& p = c.contacts.front();
        contactLocal_ = frame->InverseTransformPoint(p.point);
        contactNormalLocal_ = frame->InverseTransformDirection(p.normal);
        if (c.relativeVelocity.Length() >= kSparkSpeed) Sparks(p.point, p.normal);
    }
    ContactBegan(c.gameObject, c.relativeVelocity.Length());
}

void CarCollisionDamage::OnCollisionExit(const wt::Collision& c) {
    // Held at 0 so that an exit without its enter cannot leave -1, which would make the next real
    // contact count as none.
    touching_ = std::max(0, touching_ - 1);
    ContactEnded(c.gameObject);
}

void CarCollisionDamage::FixedUpdate() {
    // A scrape: still touching and still moving, so the sparks keep coming off the last contact.
    if (touching_ <= 0 || !playerRigid) return;
    const wt::Vec3 v = playerRigid->velocity();
    // Height is left out, so a car merely falling or bouncing throws no scrape sparks.
    if (std::sqrt(v.x * v.x + v.z * v.z) < kScrapeSpeed) return;
    // lastSpark_ is also set by impact sparks, so a scrape waits 0.12 s after the first hit too.
    if (wt::Time::time() - lastSpark_ < kScrapeInterval) return;
    const wt::Transform* frame = playerRigidTransform ? playerRigidTransform.get() : transform();
    Sparks(frame->TransformPoint(contactLocal_), frame->TransformDirection(contactNormalLocal_));
}

void CarCollisionDamage::Sparks(wt::Vec3 point, wt::Vec3 normal) {
    lastSpark_ = wt::Time::time();
    ++sparksShown_;
    if (sparks.empty()) return;
    // A normal too short to normalize is replaced by straight up.
    const wt::Vec3 n = normal.Length() > 1e-3f ? normal.Normalized() : wt::Vec3::Up();
    wt::ObjectPool::Spawn(sparks, point, wt::Quat::LookRotation(n));
}

void CarCollisionDamage::ContactEnded(wt::GameObject* other) {
    if (other && other->CompareTag(kTagEnemy)) other->SendMessage(kMsgCollisionDamage, false);
}

void CarCollisionDamage::HitSound(float a) {
    if (startPlaySound) return;
    float loud = std::fabs(a);
    if (!std::isfinite(loud)) loud = kLoudestImpact;
    // With the default damageVolume of 10, an impact of 4 m/s is raised to 10 and plays at 0.5; 15
    // plays at 0.75, and 30 is cut to 20 and plays at 1.
    loud = loud < damageVolume ? damageVolume : (loud > kLoudestImpact ? kLoudestImpact : loud);
    if (aSource) aSource->volume = loud / kLoudestImpact;
    StartRoutine("StartPlaySound");
}

wt::Routine CarCollisionDamage::StartPlaySound() {
    startPlaySound = true;
    // Cleared however the routine ends, also when the car is deactivated halfway.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{startPlaySound};
    if (aSource) aSource->Play();
    // The hold is fixed and does not depend on the clip's length; until it ends HitSound drops
    // further hits.
    co_await wt::Wait(kHitSoundHold);
}

}  // namespace game
