// Small helpers that keep auxiliary objects lined up with the player's car or spinning: a map
// camera rig that follows the car's yaw, objects that copy another's rotation, spinning pickups.
#pragma once

#include "engine/core/engine.h"

namespace game {

// Copies the rotation of another transform every frame.
class RotationFollower : public wt::Behaviour {
    WT_COMPONENT(RotationFollower)
public:
    wt::Ref<wt::Transform> wTransform;

    void Update() override;
};

// Follows the player's car: its position, and its yaw only (pitch and roll stay level).
class PlayerYawFollower : public wt::Behaviour {
    WT_COMPONENT(PlayerYawFollower)
public:
    void Start() override;
    void Update() override;

    // The car followed (the player health component's object), null until there is one.
    wt::Transform* target() const { return target_.get(); }

private:
    void FindPlayer();
    wt::Ref<wt::Transform> target_;
};

// Turns its object about its own up axis at rSpeed degrees per second of game time.
class Spinner : public wt::Behaviour {
    WT_COMPONENT(Spinner)
public:
    int rSpeed = 100;

    void Update() override;
};

}  // namespace game
