// The rocket launcher's projectile (template "Rocket"): on its first contact it either blasts
// everything around it or, in direct-hit mode, hurts only what it touched; then it is gone.
// CarWeapon launches it with a force along its forward axis from a point inside the car, so the
// shipped rocket is a trigger and passes through the player's own car (and other triggers);
// a solid rocket collider works the same way through OnCollisionEnter.
#pragma once

#include "engine/core/engine.h"

namespace game {

class Rocket : public wt::Behaviour {
    WT_COMPONENT(Rocket)
public:
    bool makeHit = false;           // direct-hit mode instead of a blast
    wt::TemplateRef fxPrefab;       // explosion; also the carbine's enemy impact
    wt::TemplateRef fxMetalPrefab;  // impact on non-enemies; also the carbine's metal impact
    float damageRadius = 10;
    int minAiDamage = 25;
    int maxAiDamage = 125;
    int minPlayerDamage = 25;
    int maxPlayerDamage = 90;
    // A rocket that meets nothing (fired into the sky) is removed after this many seconds, so
    // misses do not pile up; 0 keeps it forever.
    float lifetime = 10;

    void OnEnable() override;
    void Update() override;
    void OnCollisionEnter(const wt::Collision& c) override;
    void OnTriggerEnter(wt::Collider* other) override;

    void MakeHit(const wt::Collision& c);
    void MakeBoo();
    // Damage of a direct hit: the mean of the enemy figures, rounded down.
    int HitDamage() const { return (minAiDamage + maxAiDamage) / 2; }

private:
    bool spent_ = false;  // the first contact has been dealt with
    float age_ = 0;
    void Touch(const wt::Collision& c);
    void Finish();
};

// The flame thrower's projectile (template "FlameBullet"): a trigger that hurts enemies and
// barrels it passes through, once per entry. CarWeapon removes it 0.7 s after launch.
class FireDamage : public wt::Behaviour {
    WT_COMPONENT(FireDamage)
public:
    int damage = 2;
    void OnTriggerEnter(wt::Collider* other) override;
};

}  // namespace game
