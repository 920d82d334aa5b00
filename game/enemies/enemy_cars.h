// Cars driven by the computer: the route car, the shooter car and the escorted truck. Each has
// a child "NavAgentObject" whose navigation agent is set free at start and walks the mesh ahead;
// the car's AI driver (CarAIDriver) drives at it, and the agent waits whenever the car falls more
// than 7 m behind. Their logic runs ten times a second (CheckTarget).
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "game/enemies/ai_controller.h"

namespace game {

class CarAIDriver;

namespace cars {
inline constexpr float kCheckDelay = 0.5f;   // CheckTarget starts this long after Start
inline constexpr float kCheckRate = 0.1f;
inline constexpr float kLeadDistance = 7;    // the agent waits when the car is farther behind
inline constexpr float kAgentSpeed = 9;      // the agent's pace while the car keeps up
inline constexpr float kWaypointReach = 3;   // a waypoint this close to the agent is passed
inline constexpr float kDeathWait = 1.5f;
inline constexpr float kDestroyRetry = 1;
inline constexpr int kDeadLayer = 2;         // skipped by ray casts
inline constexpr const char* kCarTag = "CarAI";
inline constexpr const char* kBoo = "CarBoo";
}  // namespace cars

// What the three cars share: health and damage smoke, the free-running agent and its pace,
// the death and the wreck.
class EnemyCarAI : public AIController {
    WT_COMPONENT(EnemyCarAI)
public:
    wt::Ref<wt::Transform> aiTransform;
    int aiHealth = 25;
    float aiPHealth = 0;                   // percent per health point
    wt::TemplateRef booEffect;             // "CarBoo" at start
    wt::Ref<wt::GameObject> navAgentObject;
    wt::Ref<wt::NavMeshAgent> navMeshAgent;
    float setSpeed = 5;
    wt::Ref<wt::GameObject> smokeParticle;  // its first child is the fire
    bool startDestroy = false;
    wt::Ref<wt::Renderer> aiRenderer;

    void Start() override;
    void OnDestroy() override;

    // Ten times a second from half a second after start.
    virtual void CheckTarget() {}
    void GetDamage(int damage);
    void ApplyDamage(int damage) { GetDamage(damage); }
    void GetCollisinDamage(bool) {}  // ramming does not hurt cars
    wt::Routine StartDestroy();
    void DestroyAI();
    virtual void SetSpeed(float f);

    // The car's AI driver, if it has one.
    CarAIDriver* Driver() const;
    // Why the car's data cannot work; empty when it can.
    std::string Check() const;

protected:
    // Step 1 of the start (the name and tag), and the car's own part of step 6.
    virtual void Rename();
    virtual void AfterStart() {}
    virtual void OnDeathStart() {}
    // The agent's pace: waits while the car is more than 7 m behind, else `near`.
    void Pace(float near);
    // The agent's destination, moved to the mesh; logs once when there is no mesh to walk.
    void GoTo(wt::Vec3 p);
    float AgentDistanceTo(wt::Vec3 p) const;  // on the ground plane

    bool loggedNoMesh_ = false;
    bool started_ = false;
};

class RouteCarAI : public EnemyCarAI {
    WT_COMPONENT(RouteCarAI)
public:
    wt::Ref<wt::GameObject> wp;                 // its children are the route, in order
    std::vector<wt::Ref<wt::Transform>> wpList;
    int cwpItem = 19;
    float cwpDistance = 0;
    wt::Ref<wt::GameObject> screanM1;          // its off-screen marker

    void CheckTarget() override;

protected:
    void AfterStart() override;
    void OnDeathStart() override;
};

class ShooterCarAI : public EnemyCarAI {
    WT_COMPONENT(ShooterCarAI)
public:
    float aiDamage = 2;
    int tochnost = 75;
    float weaponSpeed = 0.5f;
    wt::Ref<wt::Transform> attackEffectTransform;
    wt::Ref<wt::ParticleSystem> attackEffect;
    wt::Ref<wt::AudioSource> shootSound;
    wt::Ref<wt::Transform> shootPoint;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::Transform> fallowTarget;
    int lMask = wt::kDefaultRaycastMask;
    wt::RaycastHit hit;
    float shootDirection = 0;
    wt::Vec3 shootDirectionV3;
    bool startAttack = false;
    int shots = 0;  // shot cycles started (read by tests and the debug overlay)

    static constexpr float kAimCos = 0.95f;  // about 18 degrees either side of the nose

    void SetTarget(wt::GameObject* a) override;
    void AAttack() override;
    void CheckTarget() override;
    void Attack();
    wt::Routine StartAttack();
    void SetSpeed(float f) override;
    // Follows a leader or patrol point (a point 1 m up and 5 m behind it), or the target again
    // with null.
    void SetFallowTarget(wt::Transform* t);

protected:
    void Rename() override;
    void AfterStart() override;
    void OnDeathStart() override;

private:
    wt::Ref<wt::Transform> fallowPoint_;  // the point behind fallowTarget that is followed
    bool loggedNoTarget_ = false;
    bool targetGiven_ = false;  // SetTarget chose the target
    bool hadTarget_ = false;    // it has had one: once gone, it is not replaced
};

class EscortTruckAI : public EnemyCarAI {
    WT_COMPONENT(EscortTruckAI)
public:
    float aiSpeed = 10;
    wt::Ref<wt::GameObject> wp;
    std::vector<wt::Ref<wt::Transform>> wpList;
    int wpListCount = 0;
    int cwpItem = 0;
    float cwpDistance = 0;
    bool wpMoveForward = true;
    wt::Ref<wt::Transform> navAgentObjectTransform;
    wt::Ref<wt::Transform> W, W1, W2;
    int waypointsPassed = 0;  // read by the escort mission's checks and by tests

    void CheckTarget() override;
    void LateUpdate() override;

protected:
    void Rename() override;
    void AfterStart() override;
};

// Fills `list` from the children of `holder`, in order.
void ReadWaypoints(wt::GameObject* holder, std::vector<wt::Ref<wt::Transform>>& list);
// The next index after stepping by `step`, wrapped: past the end goes to 0, below 0 to the last.
int StepWaypoint(int current, int step, int count);

}  // namespace game
