// A navigation agent: walks its object over the baked mesh towards a
// destination, steering round walls and other agents. Settings are plain
// fields, read every frame; the agent moves its object's transform at the end
// of the frame (NavService). While switched off or inactive it is out of the
// crowd and keeps no path.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/nav/nav_mesh.h"

namespace wt {

class NavService;

class NavMeshAgent : public Behaviour {
    WT_COMPONENT(NavMeshAgent)
public:
    float speed = 3.5f;            // m/s, top speed
    float acceleration = 8.0f;     // m/s^2
    float angularSpeed = 120.0f;   // degrees/s, turning of the object
    float stoppingDistance = 0.0f; // stops this far from the destination
    float radius = 0.4f;
    float height = 1.8f;
    bool updatePosition = true;    // moves the object
    bool updateRotation = true;    // turns the object to where it walks
    bool isStopped = false;        // holds still, keeping its path

    ~NavMeshAgent() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Asks for a path to `target` (moved to the nearest point of the mesh). False
    // when there is no mesh near it (or no mesh at all); the agent then waits.
    bool SetDestination(Vec3 target);
    Vec3 destination() const { return hasDestination_ ? destination_ : transform()->position(); }
    // Drops the path; the agent slows to a halt where it is.
    void ResetPath();
    // Moves the agent (and its object) to the point of the mesh nearest to pos,
    // keeping its destination. False when no mesh is near.
    bool Warp(Vec3 pos);

    // Distance along the path still to go (0 without a path).
    float remainingDistance() const;
    bool hasPath() const;
    bool pathPending() const;
    NavMeshPathStatus pathStatus() const;
    bool isOnNavMesh() const { return crowdIndex_ >= 0; }
    Vec3 velocity() const { return velocity_; }
    Vec3 nextPosition() const { return position_; }
    // Where the path goes next (the destination when it is in sight).
    Vec3 steeringTarget() const { return steeringTarget_; }

    std::string Check() const;

private:
    friend class NavService;
    NavService* Service();

    NavService* service_ = nullptr;
    int crowdIndex_ = -1;          // slot in the crowd, -1 while out
    bool registered_ = false;
    bool hasDestination_ = false;
    Vec3 destination_;             // as asked
    Vec3 target_;                  // on the mesh
    bool targetSent_ = false;      // the crowd has a move request for target_
    bool arrived_ = false;         // within stoppingDistance: held still
    bool partial_ = false;         // the path ends short of the target
    bool loggedUnreachable_ = false;
    bool loggedOffMesh_ = false;
    bool loggedNoTarget_ = false;
    Vec3 position_;                // last position the crowd gave
    Vec3 velocity_;
    Vec3 steeringTarget_;
    Vec3 written_;                 // last position written to the transform
    bool hasWritten_ = false;
    float remaining_ = 0.0f;
    bool pending_ = false;
    uint64_t meshVersion_ = 0;     // mesh the agent joined on
};

}  // namespace wt
