// Missions won by killing: a group of enemies wakes around a place, reinforcements follow once
// the fight has begun, and the mission is won when every one of them is dead. KillAllMission is
// the main-mission kind, SideKillMission the same as a side mission.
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
    void StartMission() override;
    void OnDieAI();
    void SpawnAI();

protected:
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

}  // namespace game
