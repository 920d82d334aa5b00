// Missions won by killing: a group of enemies wakes around a place, reinforcements follow once
// the fight has begun, and the mission is won when every one of them is dead. KillAllMission is
// the main-mission kind, SideKillMission the same as a side mission, StandaloneKillMission a
// scene-local fight with its own trigger outside the mission list, TwoPointsMission two groups
// at two places.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "game/missions/mission_point.h"

namespace game {

class KillAllMission : public MissionPoint {
    WT_COMPONENT(KillAllMission)
public:
    int missionMoney = 1000;
    wt::Ref<wt::GameObject> ais;  // its children are the SpawnZones of the first enemies
    int c = 0;                    // first enemies minus deaths; negative while reinforcements die
    int spawnc = 0;
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;  // reinforcement SpawnZones, in order
    bool startSpawn = false;

    void Start() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void StartMission() override;
    void OnDieAI();
    void SpawnAI();

    bool playable() const { return playable_; }

protected:
    // A mission without enemies cannot be fought: logged, and its trigger offers nothing (it
    // would otherwise be won, paid and stored at its start).
    void CheckGroup();
    bool playable_ = true;
    // Binds the death of the enemy a zone (or a spawned zone) made.
    void Bind(wt::GameObject* enemy);
    // The enemies of the group come to life, one zone after another.
    void WakeGroup();
    int missing_ = 0;  // enemies that zones failed to make, counted as killed
};

class SideKillMission : public KillAllMission {
    WT_COMPONENT(SideKillMission)
public:
    int cmId = -1;
    void Start() override;
    void StartMission() override;
};

// A fight of the scene's own, outside the mission list: its trigger offers it, its enemies are
// objects placed in the scene (dormant until the start), and the last death pays. No snapshot,
// no stored progress, no reinforcements; a wrecked car leaves the fight running.
class StandaloneKillMission : public wt::Behaviour {
    WT_COMPONENT(StandaloneKillMission)
public:
    int missionMoney = 1000;
    std::vector<wt::Ref<wt::GameObject>> ais;  // the enemies, inactive in the scene
    bool activeM = false;
    float c = 0;

    void Start() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void StartMission();
    void OnDieAI();

    bool done() const { return done_; }
    bool playable() const { return playable_; }

private:
    bool done_ = false;
    bool playable_ = true;
};

// Two enemy groups at two places, each with its destination marker; the second place cleared
// wins, the first shows the hint `bp`.
class TwoPointsMission : public MissionPoint {
    WT_COMPONENT(TwoPointsMission)
public:
    static constexpr const char* kPoint1 = "DestinationPoint1Map";
    static constexpr const char* kPoint2 = "DestinationPoint2Map";

    int missionMoney = 1000;
    wt::Ref<wt::GameObject> ais1;  // SpawnZones and the destination of the first place
    wt::Ref<wt::GameObject> ais2;
    wt::TemplateRef bp;            // the hint shown when one place is cleared
    int c1 = 0;
    int c2 = 0;
    wt::Ref<wt::GameObject> dPoint1;
    wt::Ref<wt::GameObject> dPoint2;
    wt::Ref<wt::GameObject> screanM1;
    wt::Ref<wt::GameObject> screanM2;

    void Start() override;
    void OnTriggerEnter(wt::Collider* other) override;
    void StartMission() override;
    void SetBP();
    void OnDieAI1();
    void OnDieAI2();
    void ShowGUIBP();
    // The detached destinations, their markers and the hint go (a retry leaves none behind).
    void PreDoneMission() override;

    bool playable() const { return playable_; }

private:
    // One place: its zones come to life, each death reported to `onDie`; returns the count.
    int WakePlace(wt::GameObject* group, void (TwoPointsMission::*onDie)());
    // One place cleared: its destination and marker go, then the hint or the completion.
    void Cleared(wt::Ref<wt::GameObject>& point, wt::Ref<wt::GameObject>& marker, int other);
    bool playable_ = true;
    wt::Ref<wt::GameObject> hint_;
};

}  // namespace game
