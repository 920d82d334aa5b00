// Simple destructible objects: explosive barrels, the bomb mission's bombs, the defended gate
// and a target enemies attack forever.
#pragma once

#include <functional>

#include "engine/core/engine.h"

namespace game {

class HealthBar;

// Template "ExplosiveBarrel", tagged "Bochka". Explodes once when its health runs out, hurting
// everything within 10 units (other barrels too, so they go off in a chain).
class ExplosiveBarrel : public wt::Behaviour {
    WT_COMPONENT(ExplosiveBarrel)
public:
    static constexpr float kSearchRadius = 10;
    static constexpr float kRemoveDelay = 3;

    int health = 10;
    float damageRadius = 10;
    int minAiDamage = 25;
    int maxAiDamage = 125;
    int minPlayerDamage = 10;
    int maxPlayerDamage = 50;
    wt::Ref<wt::GameObject> booParticle;  // explosion effect, shown on explosion
    wt::Ref<wt::GameObject> booModel;     // the intact model, hidden on explosion
    bool isBoo = false;

    void GetDamage(int d);
    void MakeBoo();
};

// A bomb of the bomb mission, tagged "Bochka". Its blast kills a player closer than 5 units and
// hurts enemies more the farther they are (20 per whole unit).
class Bomb : public wt::Behaviour {
    WT_COMPONENT(Bomb)
public:
    static constexpr float kSearchRadius = 10;
    static constexpr float kPlayerRadius = 5;
    static constexpr int kPlayerDamage = 300;
    static constexpr int kEnemyDamagePerUnit = 20;
    static constexpr float kRemoveDelay = 3;

    int health = 10;
    wt::Ref<wt::GameObject> booParticle;
    wt::Ref<wt::GameObject> booModel;
    bool isBoo = false;

    // The bomb mission plugs its CheckMissionBomb in here; unset, a bomb notifies nobody.
    static inline wt::StaticField<std::function<void()>> missionCheck;

    void GetDamage(int d);
    void MakeBoo();
};

// The defended gate's health: fails the mission each time a hit finds it at or below 0.
class GateHealth : public wt::Behaviour {
    WT_COMPONENT(GateHealth)
public:
    int health = 100;
    wt::Ref<HealthBar> hb;

    void SetHealth(int h);
    void ApplyDamage(int damage);
};

// Something the enemies below it fight forever: it takes no damage.
class DummyTarget : public wt::Behaviour {
    WT_COMPONENT(DummyTarget)
public:
    // The enemies plug in how a child's enemy component is told its target; a child without
    // one is skipped (the function returns false for it).
    static inline wt::StaticField<std::function<bool(wt::GameObject* enemy, wt::Transform* target)>>
        assignTarget;

    void Start() override;
    void ApplyDamage(int damage) {}
};

}  // namespace game
