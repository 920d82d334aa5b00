// Missions in which the player protects something while he kills its attackers: objects under
// siege (DefendTargetsMission, one DefendedTarget per object), a gate (GateDefenseMission) and a
// woman calling for help who must be saved before the countdown ends (RescueMission). HelpCaller
// is the woman's calling on its own, for a scene without a mission.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/combat/health_bar.h"
#include "game/missions/mission_point.h"

namespace game {

class AISpawner;
class AIController;
class DefendTargetsMission;
class GateHealth;

// One protected object: its first attackers come from the spawn zones under `ais`, its
// reinforcements from `spawnList` once the first of them dies. It takes no damage before the
// player has come within `startGetDamageDistance`; it is cleared when every attacker is dead and
// fails the mission when its health runs out.
class DefendedTarget : public wt::Behaviour {
    WT_COMPONENT(DefendedTarget)
public:
    wt::Ref<wt::GameObject> ais;  // the first attackers' zones; the child "Ais" when unset
    wt::Ref<AISpawner> aiSpawner;
    int c = 0;   // attackers alive or to come, counted down per death
    int sc = 0;  // reinforcements
    wt::Ref<HealthBar> hb;
    int health = 100;
    wt::Ref<wt::Transform> myTransform;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::GameObject> screanM;
    int spawnc = 0;
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;
    std::vector<wt::Vec3> spawnV3List;
    bool startGetDamage = false;
    float startGetDamageDistance = 25;
    bool startSpawn = false;
    wt::Ref<DefendTargetsMission> mission;  // set by the mission's start

    void MyStart();
    void ApplyDamage(int damage);
    void CheckTargetDistance();
    void SpawnAI();
    void OnHitAI();
    void OnDieAI();
    void DisableTarget();
    void OnDisable() override;
    void OnEnable() override;
    void OnDestroy() override;

    bool cleared() const { return cleared_; }
    bool lost() const { return lost_; }

private:
    // Sends a created enemy at this object and counts its death.
    void Arm(wt::GameObject* enemy, bool first);
    bool Over() const;
    bool cleared_ = false;
    bool lost_ = false;
};

class DefendTargetsMission : public MissionPoint {
    WT_COMPONENT(DefendTargetsMission)
public:
    int missionMoney = 1000;
    wt::Ref<wt::GameObject> targetsObject;  // the child "Targets" when unset
    int c = 0;  // protected objects not yet cleared

    void Start() override;
    void StartMission() override;
    void CheckMission();
    void PreDoneMission() override;
    // A protected object ran out of health.
    void TargetLost(DefendedTarget* t);
};

class GateDefenseMission : public MissionPoint {
    WT_COMPONENT(GateDefenseMission)
public:
    int missionMoney = 1000;
    int gateHealth = 200;
    wt::Ref<wt::Transform> gate;
    wt::Ref<wt::GameObject> ais;
    int c = 0;
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;
    int spawnc = 0;
    wt::Ref<AISpawner> aiSpawner;
    bool startSpawn = false;

    void Start() override;
    void Update() override;
    void StartMission() override;
    void SpawnAI();
    void OnDieAI();
    void PreDoneMission() override;

    // The gate's health in play, or null before the start.
    GateHealth* gateHealthComponent() const;

private:
    void Arm(wt::GameObject* enemy);
    void CheckWon();
    wt::Ref<GateHealth> gh_;
};

// The woman's calls for help: an animation chosen at random and a voice clip, while the player
// is within kCallDistance.
struct HelpCalls {
    static constexpr float kCallDistance = 45;
    static constexpr float kPause = 5;    // after a call
    static constexpr float kRetry = 3;    // while the player is far
    // One call (or none when the player is far); returns the seconds to the next one.
    static float Call(wt::Transform* woman, wt::Transform* player, wt::Animator* anim, wt::AudioSource* source,
                      const std::vector<wt::AssetRef>& sounds, bool& wa, int animChoices);
};

class RescueMission : public MissionPoint {
    WT_COMPONENT(RescueMission)
public:
    int missionMoney = 1000;
    int missionTime = 50;
    wt::Ref<wt::GameObject> ais;
    int c = 0;
    int spawnc = 0;
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;
    bool startSpawn = false;
    wt::TemplateRef ct;
    wt::Ref<wt::UILabel> timeLabel;
    bool doneMission = false;
    wt::Ref<wt::GameObject> woman;  // the child "Woman" when unset
    std::vector<wt::AssetRef> womanSounds;
    wt::Ref<wt::Animator> womanAnim;
    bool wa = false;
    wt::Ref<wt::GameObject> screanMW;

    void Start() override;
    void StartMission() override;
    void StartTimer();
    void SpawnAI();
    void OnDieAI();
    void FMission();
    void WAction();
    void PreDoneMission() override;

private:
    void Arm(wt::GameObject* enemy);
    MissionCountdown countdown_;
};

class HelpCaller : public wt::Behaviour {
    WT_COMPONENT(HelpCaller)
public:
    wt::Ref<wt::Transform> wTransform;
    wt::Ref<wt::Transform> pTransform;
    wt::Ref<wt::Animator> womanAnim;
    std::vector<wt::AssetRef> womanSounds;
    wt::Ref<wt::AudioSource> aSource;
    bool wa = false;

    void Start() override;
    void WAction();
};

}  // namespace game
