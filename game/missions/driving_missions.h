// Missions won by driving: towing a trailer to a destination against the clock
// (TimedDeliveryMission), fetching a trailer and bringing it somewhere (TrailerDeliveryMission)
// and keeping the car above a minimum speed until the countdown ends (SpeedBombMission), with
// the small components on their destination objects.
#pragma once

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/rigidbody.h"
#include "game/missions/mission_point.h"

namespace game {

class AIController;

// Hitches a trailer made from `prefab` to the car at `localPos` in the car's frame, turned like
// the car; the car's body is held still while the joint is made. Null when it cannot.
wt::GameObject* HitchTrailer(wt::GameObject* car, const wt::TemplateRef& prefab, wt::Vec3 localPos);
// Removes the trailer with the car held still, so the joint does not yank it.
void UnhitchTrailer(wt::GameObject* car, wt::Ref<wt::GameObject>& trailer);
// The chase camera's towing (true) or normal preset.
void TowingCamera(bool towing);

class TimedDeliveryMission : public MissionPoint {
    WT_COMPONENT(TimedDeliveryMission)
public:
    int missionMoney = 1000;
    wt::Vec3 pPosition;
    wt::Ref<wt::GameObject> player;
    int missionTime = 50;
    wt::Ref<wt::GameObject> ais;
    wt::TemplateRef pricepPrefab;
    wt::Ref<wt::GameObject> pricep;
    wt::TemplateRef ct;
    wt::Ref<wt::GameObject> ct1;
    wt::Ref<wt::UILabel> timeLabel;
    bool doneMission = false;
    wt::Ref<wt::GameObject> dp;

    void Start() override;
    void StartMission() override;
    void StartTimer();
    void PreDoneMission() override;

private:
    MissionCountdown countdown_;
};

// The destination of a timed delivery.
class TimedDeliveryPoint : public wt::Behaviour {
    WT_COMPONENT(TimedDeliveryPoint)
public:
    static constexpr float kTriggerSize = 4;
    wt::Ref<TimedDeliveryMission> m3;
    bool activeM = false;
    wt::Ref<wt::GameObject> screanM;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(wt::Collider* other) override;
};

class TrailerDeliveryMission : public MissionPoint {
    WT_COMPONENT(TrailerDeliveryMission)
public:
    int missionMoney = 1000;
    wt::Ref<wt::GameObject> ais1;
    wt::Ref<wt::GameObject> ais2;
    wt::TemplateRef ct;  // shown when the trailer is hitched
    wt::Ref<wt::GameObject> dp;
    wt::Ref<wt::GameObject> player;
    wt::Ref<wt::GameObject> pp;
    wt::Vec3 pPosition;
    wt::Ref<wt::GameObject> pricep;
    wt::TemplateRef pricepPrefab;

    void Start() override;
    void StartMission() override;
    void SetPricep();
    void PreDoneMission() override;

private:
    wt::Ref<wt::GameObject> notice_;
};

// Where the trailer of a TrailerDeliveryMission waits.
class TrailerPickupPoint : public wt::Behaviour {
    WT_COMPONENT(TrailerPickupPoint)
public:
    static constexpr float kTriggerSize = 4;
    wt::Ref<TrailerDeliveryMission> m3;
    bool activeM = false;
    wt::Ref<wt::GameObject> screanM;

    void Awake() override;
    void OnEnable() override;
    void OnTriggerEnter(wt::Collider* other) override;
};

// The destination of a TrailerDeliveryMission.
class DeliveryPoint : public wt::Behaviour {
    WT_COMPONENT(DeliveryPoint)
public:
    static constexpr float kTriggerSize = 4;
    wt::Ref<TrailerDeliveryMission> m3;
    bool activeM = false;
    wt::Ref<wt::GameObject> screanM;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(wt::Collider* other) override;
};

// A race to a finish line against cars that drive there on their own.
class RaceMission : public MissionPoint {
    WT_COMPONENT(RaceMission)
public:
    int missionMoney = 1000;
    std::vector<wt::Ref<wt::GameObject>> ais;  // the opponents; the first one's heading is the grid's
    wt::Ref<wt::GameObject> finishObject;      // the child "FinishObject" when unset

    void Start() override;
    void StartMission() override;
    // Lost: an opponent crossed the line first.
    void FMission();
    void PreDoneMission() override;
};

// The finish line of a race: the player's car wins it, anything else crossing it loses it.
class RaceFinish : public wt::Behaviour {
    WT_COMPONENT(RaceFinish)
public:
    wt::Ref<RaceMission> m3;  // set by its race; the scene's race when unset
    void OnTriggerEnter(wt::Collider* other) override;
};

class EscortTruckAI;
class HealthBar;
class SpawnZone;

// Escorting a friendly truck to its destination through attacker cars.
class EscortMission : public MissionPoint {
    WT_COMPONENT(EscortMission)
public:
    static constexpr float kArrowLift = 0.55f;
    int missionMoney = 1000;
    wt::Ref<EscortTruckAI> mainAI;               // the escorted truck
    std::vector<wt::Ref<SpawnZone>> ais;         // the attackers' zones: the children of "Enemy"
    wt::Ref<AIController> mainAIController;
    wt::Ref<HealthBar> mainAIHB;
    bool setAITarget = false;
    wt::Ref<wt::GameObject> finishObject;        // the child "FinishObject" when unset

    void Start() override;
    void StartMission() override;
    void SetMainAI();
    void MainAIHB();
    void SetAITarget();
    // Lost: the escorted truck was destroyed.
    void FMission();
    void PreDoneMission() override;

private:
    std::vector<wt::Ref<wt::GameObject>> attackers_;  // the cars the zones made at the start
};

// The escort's destination: the escorted truck ("CMain") arriving completes the mission.
class EscortFinish : public wt::Behaviour {
    WT_COMPONENT(EscortFinish)
public:
    static constexpr const char* kEscortedName = "CMain";
    wt::Ref<EscortMission> m3;  // set by its mission; the scene's escort when unset
    void OnTriggerEnter(wt::Collider* other) override;
};

class SpeedBombMission : public MissionPoint {
    WT_COMPONENT(SpeedBombMission)
public:
    static constexpr float kMeterStep = 0.1f;  // game seconds between meter updates
    int missionMoney = 1000;
    wt::Ref<wt::GameObject> player;
    int missionTime = 50;
    float minSpeed = 9;
    wt::Ref<wt::GameObject> ais;
    float carSpeed = 0;
    float speedBoo = 100;
    float bpv = 1;
    float bpvNew = 1;
    bool pbUpdate = false;
    wt::TemplateRef booParticle;
    wt::TemplateRef ct;
    wt::Ref<wt::GameObject> ct1;
    wt::Ref<wt::UILabel> timeLabel;
    wt::Ref<wt::UIProgressBar> booPB;
    bool doneMission = false;
    wt::Ref<wt::Rigidbody> playerRigid;
    wt::Ref<wt::Transform> playerRigidTransform;
    wt::Ref<wt::AudioSource> aSource;

    void Start() override;
    void Update() override;
    void StartMission() override;
    void StartTimer();
    void SetSpeedBoo();
    void SoundPlay();
    wt::Routine Explode();
    void PreDoneMission() override;

    // One meter update for a forward speed: the new meter value (0..100).
    static float NextMeter(float meter, float speed, float minSpeed);

private:
    MissionCountdown countdown_;
};

}  // namespace game
