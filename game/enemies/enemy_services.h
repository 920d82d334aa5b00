// What the enemies ask of the parts above them (the HUD's kill tally and money, the screen
// markers, the missions), through the service registry (game/core/services.h); and the
// difficulty factors every enemy applies when it starts.
#pragma once

#include "engine/core/engine.h"
#include "game/core/services.h"

namespace game {

// The HUD side of a kill: one more enemy down, money paid (shown as "+ N$").
class IEnemyRewards {
public:
    virtual ~IEnemyRewards() = default;
    virtual void AddKill() = 0;
    virtual void AddScores(int amount) = 0;
};

// Screen markers: points the marker object's ScreenMarker at a transform.
class IEnemyMarkers {
public:
    virtual ~IEnemyMarkers() = default;
    virtual void SetMarker(wt::GameObject* marker, wt::Transform* at) = 0;
};

// The scene's spawner-clear mission, told when one of its marked gunmen dies.
class ISpawnerClearMission {
public:
    virtual ~ISpawnerClearMission() = default;
    virtual void CheckDoneMission() = 0;
};

namespace difficulty {
// The factor of the stored difficulty (0 easy, 1 normal, 2 hard; anything else counts as
// normal) from the session's figures; 1 without a session.
float HealthFactor();
float DamageFactor();
// A figure scaled by the factor, rounded, and never below 1 for a positive figure.
int Scale(int value, float factor);
}  // namespace difficulty

}  // namespace game
