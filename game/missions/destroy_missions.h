// Missions won by blowing things up: crates and posts (TargetDestroyMission), buildings
// (StructureDestroyMission), fuel tanks (TankDestroyMission), satellite dishes (SatelliteMission)
// and bombs against the clock (BombMission). The targets themselves (their health, bar, marker,
// reinforcements and wreck) live with the enemies; a mission wakes them, counts them down as they
// go up and completes with the last one. Its defenders (`ais`) never count.
//
// The targets report through ITargetMissions: the service below hands each report to the mission
// the target belongs to (its ancestor), else to the scene's running mission of that kind.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "game/enemies/targets.h"
#include "game/missions/mission_point.h"

namespace game {

// What the four target missions share: the reward, the defenders, the target group, the count.
class DestroyMission : public MissionPoint {
    WT_COMPONENT(DestroyMission)
public:
    int missionMoney = 1000;
    wt::Ref<wt::GameObject> ais;      // defenders; their positions become spawn points
    bool doneMission = false;         // set by PreDoneMission: later reports are ignored
    wt::TemplateRef explosionPrefab;  // what the targets leave where they blow up
    int c = 0;                        // targets not yet destroyed

    void Start() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void StartMission() override;
    void PreDoneMission() override;

    virtual TargetKind Kind() const { return TargetKind::Target; }
    virtual wt::AssetRef BooMaterial() const { return {}; }
    // One of its targets has blown up.
    void TargetDestroyed();
    // The group's children that are targets of this mission's kind.
    std::vector<wt::GameObject*> Targets() const;
    // False when the template lacks its targets: the point offers nothing then.
    bool playable() const { return playable_; }

protected:
    virtual wt::GameObject* Group() const { return nullptr; }
    virtual const char* GroupField() const { return "targets"; }
    virtual bool IsTarget(wt::GameObject* g) const;
    // Readies one target as the mission starts (bar, marker, arrow).
    virtual void ReadyTarget(wt::GameObject* target);
    // Runs between the count-down and the completion (a comic to store).
    virtual void BeforeDone() {}
    void RegisterSpawnPoints();

    bool playable_ = true;
};

class TargetDestroyMission : public DestroyMission {
    WT_COMPONENT(TargetDestroyMission)
public:
    wt::Ref<wt::GameObject> targets;  // its children are the DestroyTarget objects

    void CheckMissionTarget() { TargetDestroyed(); }

protected:
    wt::GameObject* Group() const override { return targets.get(); }
    bool IsTarget(wt::GameObject* g) const override;
};

// The same with Structure objects, whose bars start in the normal style.
class StructureDestroyMission : public TargetDestroyMission {
    WT_COMPONENT(StructureDestroyMission)
public:
    TargetKind Kind() const override { return TargetKind::Structure; }

protected:
    bool IsTarget(wt::GameObject* g) const override;
};

class TankDestroyMission : public DestroyMission {
    WT_COMPONENT(TankDestroyMission)
public:
    wt::Ref<wt::GameObject> aaaaa;  // the map icon one tank places
    wt::Ref<wt::GameObject> bak;    // its children are the FuelTank objects
    wt::AssetRef booMaterial;       // the wrecked tanks' material
    int spawnc = 0;
    float spawnInterval = 2;
    std::vector<wt::TemplateRef> spawnList;
    bool startSpawn = false;  // the reinforcements have been called

    TargetKind Kind() const override { return TargetKind::FuelTank; }
    wt::AssetRef BooMaterial() const override { return booMaterial; }
    void PreDoneMission() override;
    void CheckMissionBak() { TargetDestroyed(); }
    // The first hit on any tank starts this chain; each call places one reinforcement.
    void SpawnAI();
    void StartSpawnAI();

protected:
    wt::GameObject* Group() const override { return bak.get(); }
    const char* GroupField() const override { return "bak"; }
    bool IsTarget(wt::GameObject* g) const override;
    void ReadyTarget(wt::GameObject* target) override;
};

class SatelliteMission : public DestroyMission {
    WT_COMPONENT(SatelliteMission)
public:
    static constexpr int kComic = 1;  // the story goes on after the dishes
    wt::Ref<wt::GameObject> satelite;  // its children are the SatelliteDish objects

    TargetKind Kind() const override { return TargetKind::Satellite; }
    void Start() override;
    void StartMission() override;
    void PreDoneMission() override;
    void CheckMissionSatelite() { TargetDestroyed(); }

protected:
    wt::GameObject* Group() const override { return satelite.get(); }
    const char* GroupField() const override { return "satelite"; }
    bool IsTarget(wt::GameObject* g) const override;
    void ReadyTarget(wt::GameObject* target) override;
    void BeforeDone() override;

private:
    wt::Ref<wt::GameObject> firstChild_;  // the point's own map objects
};

// Bombs to shoot before the countdown runs out. Each child of `bombs` holds a "Bomb Prefab"
// (the Bomb, tagged "Bochka") with its arrow "arrow_2".
class BombMission : public MissionPoint {
    WT_COMPONENT(BombMission)
public:
    static constexpr const char* kBombPath = "Bomb Prefab";
    static constexpr const char* kArrowPath = "Bomb Prefab/arrow_2";

    int missionMoney = 1000;
    int missionTime = 50;
    wt::Ref<wt::GameObject> ais;
    wt::TemplateRef ct;
    wt::Ref<wt::UILabel> timeLabel;
    bool doneMission = false;
    wt::Ref<wt::GameObject> bombs;
    int c = 0;

    void Start() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void StartMission() override;
    void StartTimer();
    void CheckMissionBomb();
    void PreDoneMission() override;
    bool playable() const { return playable_; }
    int Bombs() const;

private:
    MissionCountdown countdown_;
    wt::Ref<wt::GameObject> firstChild_;
    bool playable_ = true;
};

}  // namespace game
