// The city's objects the car meets outside the missions: service stations that sell
// ammunition or repairs, health and ammunition pickups on the road, water that destroys the
// car, and sliding gates that open as the car drives up. All react only to the player's car.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"

namespace game {

enum class StationType : int { Ammo = 0, Health = 1 };

class ServiceStation : public wt::Behaviour {
    WT_COMPONENT(ServiceStation)
public:
    static constexpr float kHoldTime = 1;  // real seconds the car is held at the station
    StationType stationType = StationType::Ammo;
    int price = 100;

    void OnTriggerEnter(wt::Collider* other) override;
    void ShowRPoint();
    void AddA();
    void AddH();
    wt::Routine StopPlayer();

private:
    bool Pay();  // false (nothing taken) when the money does not reach the price
    void PlaySound();
    bool holding_ = false;
};

class HealthPickup : public wt::Behaviour {
    WT_COMPONENT(HealthPickup)
public:
    static constexpr float kEffectLife = 3;
    int addHealth = 20;
    bool a = true;  // not taken yet
    void OnTriggerEnter(wt::Collider* other) override;
    void TakeHealth();
};

class AmmoPickup : public wt::Behaviour {
    WT_COMPONENT(AmmoPickup)
public:
    static constexpr float kEffectLife = 3;
    int addBullets = 20;  // percent of a full load
    bool a = true;
    void OnTriggerEnter(wt::Collider* other) override;
    void TakeAmmo();
};

class WaterKillZone : public wt::Behaviour {
    WT_COMPONENT(WaterKillZone)
public:
    static constexpr int kDamage = 1000;
    void Awake() override;
    void OnTriggerEnter(wt::Collider* other) override;
};

class SlidingGate : public wt::Behaviour {
    WT_COMPONENT(SlidingGate)
public:
    bool a = false;   // opened at least once
    bool c = false;   // true opening, false closing
    float x = 10;     // travel (its absolute value)
    float speed = 10;
    float aaa = 0;    // how far the leaf is open
    wt::Ref<wt::AudioSource> asource;
    wt::Ref<wt::Transform> gTransform;  // the moving leaf

    void OnEnable() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void OnTriggerExit(wt::Collider* other) override;
    void Update() override;
    void OpenGate();
    void CloseGate();

private:
    void PlayGate(float pitch);
    int inside_ = 0;  // the car's colliders inside the trigger
};

}  // namespace game

WT_ENUM(game::StationType, "Ammo", "Health")
