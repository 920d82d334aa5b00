// Missions whose goal is one or a few marked enemies rather than everyone: a boss on foot with
// his guards (BossMission), a boss car with its escort (CarBossMission), bosses placed among
// spawner groups (BossHuntMission, each boss carrying a HuntedBoss), spawner groups whose marked
// gunmen must die (SpawnerClearMission) and patrolling cars to destroy (CarHuntMission, each car
// led round its route by a PatrolRoute). Guards, escorts and the foot enemies around the hunted
// cars are obstacles: they do not count.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/enemy_services.h"
#include "game/missions/mission_point.h"

namespace game {

class MeleeAI;
class EnemyCarAI;
class ShooterCarAI;

class BossMission : public MissionPoint {
    WT_COMPONENT(BossMission)
public:
    static constexpr float kArrowBob = 0.55f;
    int missionMoney = 1000;
    int mainAIHealth = 100;
    wt::Ref<wt::GameObject> mainAI;  // the boss (a MeleeAI)
    wt::Ref<wt::GameObject> ais;     // its children are the guards' SpawnZones
    int c = 0;                       // guards at the start
    int spawnc = 0;
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;
    bool startSpawn = false;
    wt::Ref<MeleeAI> mainAIController;
    wt::Ref<HealthBar> mainAIHB;
    wt::Ref<wt::GameObject> aaaaa;     // the map icon on the boss
    wt::Ref<wt::GameObject> screanM1;  // the boss's off-screen marker

    void Start() override;
    void StartMission() override;
    void SetMainAI();
    void MainAIHB();
    void StartSpawnAI();
    void SpawnAI();
    void PreDoneMission() override;

    int guardsAlive() const { return guardsAlive_; }

private:
    int guardsAlive_ = 0;
};

class CarBossMission : public MissionPoint {
    WT_COMPONENT(CarBossMission)
public:
    static constexpr float kArrowBob = 0.55f;
    int missionMoney = 1000;
    int mainAIHealth = 100;
    wt::Ref<wt::GameObject> mainAI;         // the boss car (a RouteCarAI)
    std::vector<wt::Ref<wt::GameObject>> ais;  // the escort cars (ShooterCarAI)
    wt::Ref<EnemyCarAI> mainAIController;
    wt::Ref<HealthBar> mainAIHB;
    bool setAITarget = false;

    void Start() override;
    void StartMission() override;
    void SetMainAI();
    void MainAIHB();
    void SetAITarget();
    void PreDoneMission() override;
};

class BossHuntMission : public MissionPoint {
    WT_COMPONENT(BossHuntMission)
public:
    int missionMoney = 1000;
    std::vector<wt::Ref<wt::GameObject>> ais;  // BossSpawnerGroups
    int c = 3;                                  // bosses to kill

    void Start() override;
    void StartMission() override;
    void CheckDoneMission();
};

// Added at run time to each boss of a BossHuntMission's groups.
class HuntedBoss : public wt::Behaviour {
    WT_COMPONENT(HuntedBoss)
public:
    wt::Ref<wt::GameObject> mainAI;
    wt::Ref<AIController> mainAIController;
    wt::Ref<HealthBar> mainAIHB;
    wt::Ref<wt::GameObject> screanM;

    void SetMainAI();
    void Start() override;
    void MainAIHB();
    void DieAI();

private:
    bool set_ = false;
};

class SpawnerClearMission : public MissionPoint, public ISpawnerClearMission {
    WT_COMPONENT(SpawnerClearMission)
public:
    static constexpr int kComic = 4;
    int missionMoney = 1000;
    std::vector<wt::Ref<wt::GameObject>> ais;  // SpawnerGroups, one marked gunman in each
    int c = 0;                                  // groups left

    void Start() override;
    void StartMission() override;
    void CheckDoneMission() override;
    void OnDestroy() override;
};

class CarHuntMission : public MissionPoint {
    WT_COMPONENT(CarHuntMission)
public:
    static constexpr int kComic = 3;
    int missionMoney = 1000;
    float carAIDetectDistance = 20;
    wt::Ref<wt::GameObject> cais;  // child "Cars"
    wt::Ref<wt::GameObject> ais;   // child "Enemy"
    int c = 0;                     // cars left

    void Start() override;
    void StartMission() override;
    void CheckMission();
    void PreDoneMission() override;
};

// The moving point a hunted car follows round its closed route until it notices the player.
class PatrolRoute : public wt::Behaviour {
    WT_COMPONENT(PatrolRoute)
public:
    static constexpr float kCheckRate = 0.15f;
    static constexpr float kReach = 5.5f;
    static constexpr float kFollowDelay = 1;
    static constexpr float kCautious = 8;
    static constexpr float kArrowBob = 0.45f;
    static constexpr float kOverCar = 2.5f;

    wt::Ref<ShooterCarAI> aicController;
    wt::Ref<wt::GameObject> cai;
    float cwpDistance = 0;
    int cwpItem = 0;
    float detectDistance = 20;
    wt::Ref<wt::Transform> myTransform;
    wt::Ref<wt::GameObject> navAgentObject;
    float pDistance = 0;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::GameObject> screanM;
    bool setAITarget = false;
    wt::Ref<wt::GameObject> wp;  // its children are the route
    std::vector<wt::Ref<wt::Transform>> wpList;
    bool wpMoveForward = true;
    wt::Ref<wt::GameObject> arrowGameObject;
    wt::Ref<wt::GameObject> hbGameObject;
    wt::Ref<HealthBar> hb;

    void Start() override;
    void CheckTarget();
    void Follow();
    void SetAITarget();
    void SetAiHB();
    void OnDieAI();

private:
    void MoveToWaypoint();
    wt::ListenerId hitListener_ = 0;
};

}  // namespace game
