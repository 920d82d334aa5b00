// Mission targets the player blows up (satellite dish, fuel tank, structure, destroy target)
// and the target selectors that decide what a melee or shooter enemy attacks (gate, defended
// object, escorted truck or the player).
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/combat/health_bar.h"
#include "game/combat/hit_relay.h"
#include "game/core/services.h"

namespace game {

class AIController;
class MeleeAI;

enum class TargetKind : int { Satellite = 0, FuelTank = 1, Structure = 2, Target = 3 };

// The destroy missions as their targets see them (registered by the missions once they exist;
// until then a target explodes with its own effect and reports to nobody).
class ITargetMissions {
public:
    virtual ~ITargetMissions() = default;
    // The mission's explosion and wreck material; empty to use the target's own.
    virtual wt::TemplateRef ExplosionPrefab(TargetKind kind) = 0;
    virtual wt::AssetRef BooMaterial(TargetKind kind) = 0;
    // One target of that kind is destroyed (called once per target).
    virtual void TargetDestroyed(TargetKind kind, wt::GameObject* target) = 0;
    // The fuel-tank mission's shared reinforcements.
    virtual void FuelTankSpawnAI() = 0;
};

// What the four targets share: health and bar, marker, reinforcements on the first hit, the
// wreck and the single report to the mission.
class MissionTarget : public HitTarget {
    WT_COMPONENT(MissionTarget)
public:
    int health = 100;
    wt::Ref<HealthBar> hb;
    wt::AssetRef booMaterial{"material", "wreck"};
    wt::Ref<wt::GameObject> screanM;
    std::vector<wt::TemplateRef> spawnList;
    float spawnInterval = 5;
    int spawnc = 0;
    bool spawnAI = false;
    wt::TemplateRef explosionPrefab{"CarBoo"};  // used when no mission gives its own
    // A target standing without a mission (a test scene) starts its bar itself.
    bool setHBOnStart = false;
    int hits = 0;  // hits taken while intact (read by tests and the debug overlay)

    void Start() override;
    virtual void SetHB() {}
    void GetDamage(int d) override;
    void SpawnAI();
    void MakeBoo();
    virtual TargetKind Kind() const = 0;

protected:
    virtual void FirstHit() { SpawnAI(); }
    virtual void Wreck() = 0;  // step 3 of the blow-up
    virtual void AtStart() {}
    // Every renderer under `root` takes the wreck material.
    void WreckRenderers(wt::Transform* root, const wt::AssetRef& material);
    wt::AssetRef WreckMaterial() const;
    void MarkerFrom(const wt::TemplateRef& templ);
    bool reported_ = false;
};

class SatelliteDish : public MissionTarget {
    WT_COMPONENT(SatelliteDish)
public:
    wt::Ref<wt::GameObject> aaaaa;  // its map icon
    void SetHB() override;
    TargetKind Kind() const override { return TargetKind::Satellite; }

protected:
    void Wreck() override;
};

class FuelTank : public MissionTarget {
    WT_COMPONENT(FuelTank)
public:
    // Shared by every tank of the scene: the mission's reinforcements are called once.
    static inline wt::StaticField<bool> sharedSpawnAI{false};
    void SetHB() override;
    TargetKind Kind() const override { return TargetKind::FuelTank; }

protected:
    void AtStart() override { sharedSpawnAI = false; }
    void FirstHit() override;
    void Wreck() override;
};

class Structure : public MissionTarget {
    WT_COMPONENT(Structure)
public:
    void SetHB() override;
    TargetKind Kind() const override { return TargetKind::Structure; }

protected:
    void AtStart() override;
    void Wreck() override;
};

class DestroyTarget : public MissionTarget {
    WT_COMPONENT(DestroyTarget)
public:
    void SetHB() override;
    TargetKind Kind() const override { return TargetKind::Target; }

protected:
    void AtStart() override;
    void Wreck() override;
};

// ---- target selectors ------------------------------------------------------------------------

// Sends a melee enemy at a gate (or a defended object) and turns it on the player when provoked.
class GateAttacker : public wt::Behaviour {
    WT_COMPONENT(GateAttacker)
public:
    wt::Ref<AIController> ai;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::Transform> gateTransform;
    wt::Ref<wt::Transform> myTransform;
    int setTarget = -1;    // 0 the gate, 1 the player
    bool hit = false;
    float d = 20;          // provoked chase distance
    bool noSetTarget = false;

    static constexpr float kNearPlayer = 5;

    void MyStart(wt::Transform* gate);
    void SetTarget(int a);
    void SetHit();
    void CheckTarget();
    void NearTarget();
    void NoSetTarget();

protected:
    float PlayerDistance() const;
};

class TargetAttacker : public GateAttacker {
    WT_COMPONENT(TargetAttacker)
};

// Attacks whichever is nearer, the player or the escorted truck, re-chosen every second.
class EscortAttacker : public wt::Behaviour {
    WT_COMPONENT(EscortAttacker)
public:
    wt::Ref<AIController> ai;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::Transform> maiTransform;
    wt::Ref<wt::Transform> myTransform;
    int setTarget = -1;  // 0 the truck, 1 the player
    bool hit = false;
    float pDistance = 0;
    float maiDistance = 0;

    void Start() override;
    void SetTarget(int a);
    void SetHit() { hit = true; }
    void NearTarget();
};

}  // namespace game

WT_ENUM(game::TargetKind, "Satellite", "FuelTank", "Structure", "Target");
