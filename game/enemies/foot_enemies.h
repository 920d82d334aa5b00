// Enemies on foot: the gunman (ShooterAI), the gunman marked as a mission goal
// (MarkedShooterAI) and the brawler (MeleeAI). They walk to their target over the navigation
// mesh, attack at the moments their animations call AAttack, react to hits, die once (kill,
// money, onDie) and leave their bodies until the camera looks away.
#pragma once

#include <string>

#include "engine/anim/animator.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "game/combat/health_bar.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_sounds.h"
#include "game/vehicle/car_collision_damage.h"

namespace game {

// Animation values of every foot enemy's animator (int "a", trigger "d").
enum class EnemyAnim : int { Idle = 1, Run = 2, Attack = 3, Hit = 4, Death = 5 };

namespace foot {
inline constexpr const char* kParamA = "a";
inline constexpr const char* kTriggerD = "d";
inline constexpr float kBodyMass = 75;
inline constexpr float kAnimDistance = 50;  // animators and brawlers wake within this
inline constexpr float kMoveRate = 0.1f;    // re-targeting
inline constexpr float kParkedMoveRate = 1;
inline constexpr float kRamRate = 0.15f;
inline constexpr float kDeathWait = 2.5f;
inline constexpr float kDestroyRetry = 1;
inline constexpr int kDeadLayer = 2;        // skipped by ray casts
inline constexpr float kAimRaise = 1;       // shots and looks aim this far above the target's feet
}  // namespace foot

// Base of both gunmen. MarkedShooterAI changes it through the members declared virtual here, so a
// new difference belongs in such a hook rather than in a copied method.
class ShooterAI : public AIController {
    WT_COMPONENT(ShooterAI)
public:
    int aiDamage = 1;
    int aiHealth = 100;
    int aiScores = 50;
    float aiSpeed = 2.5f;
    int tochnost = 70;  // hit chance in percent
    float attackRange = 2;
    float detectRange = 20;
    float distance = 0;
    wt::Ref<wt::GameObject> aiTarget;
    wt::Ref<wt::Transform> targetTransform;
    wt::Ref<wt::Transform> aiTransform;
    wt::Ref<AISounds> aiSounds;
    wt::Ref<wt::Animator> anim;
    wt::Ref<wt::Transform> animTransform;
    wt::Ref<wt::GameObject> attackEffect;
    wt::Ref<wt::Transform> attackEffectTransform;
    wt::TemplateRef particleHit;  // "ImpactMetalH" unless the scene sets one (marked gunmen)
    int lMask = wt::kDefaultRaycastMask;
    wt::RaycastHit hit;
    wt::Ref<CarCollisionDamage> collisionDamageScript;
    bool collisionDamage = false;
    wt::Ref<wt::NavMeshAgent> navMeshAgent;
    wt::Ref<wt::Rigidbody> rb;
    wt::Ref<wt::Renderer> aiRenderer;
    wt::Ref<wt::Transform> attackObject;
    bool playerDetect = false;
    bool canAttack = false;
    bool attacking = false;
    bool getDamage = false;
    bool startDestroy = false;
    bool setAnim = false;
    float setSpeed = 0;
    // Starts at 0, which is no EnemyAnim value (they run from 1 to 5), so before the first
    // SetAnimation it cannot be mistaken for a requested state.
    int setAnimation = 0;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    // Must accept null: the selectors in targets.cpp pass nullptr when their chosen transform is
    // empty. It can also come before Start, since GateAttacker::MyStart sets the target before it
    // activates the object.
    void SetTarget(wt::GameObject* a) override;
    void AAttack() override;
    void ADamage() override;

    void SetAnim();
    void SetAI();
    void AiMove();
    void AIAttack();
    void GetDamage(int damage);
    void GetCollisinDamage(bool stay);
    void StartCollisionDamage();
    wt::Routine StartDestroy();
    void DestroyAI();
    virtual void SetSpeed(float f);
    virtual void SetAnimation(int f);

    std::string Check() const;

protected:
    // Where the marked gunman differs.
    virtual bool AttackLineHits(const wt::RaycastHit& h) const;
    virtual void SpawnImpact(const wt::RaycastHit& h);
    // A fixed answer per class, not a field, so a scene cannot change it. The plain gunman says
    // true here and in DeathToDeadLayer, the marked one false in both.
    virtual bool RamChecksDying() const { return true; }
    virtual void OnDeathSound();
    virtual bool DeathToDeadLayer() const { return true; }
    // Empty here so that a subclass can add its own start work without replacing Start.
    virtual void AfterStart() {}

    // Not const because it writes loggedNoTarget_; without that flag a missing target would be
    // logged again on each check.
    bool TargetAlive();  // logs once when the target is gone
    bool loggedNoTarget_ = false;
    bool started_ = false;
};

// Inherits the gunman's fields and flow, and adds a health bar and the screanM object. Calls to
// SetSpeed, SetAnimation and the protected hooks made inside ShooterAI reach these versions.
class MarkedShooterAI : public ShooterAI {
    WT_COMPONENT(MarkedShooterAI)
public:
    wt::Ref<HealthBar> mainAIHB;
    wt::Ref<wt::GameObject> screanM;

    void SetMainAI();
    void MainAIHB();
    void DieAIH();
    void SetSpeed(float f) override;
    void SetAnimation(int f) override;

protected:
    bool AttackLineHits(const wt::RaycastHit& h) const override;
    void SpawnImpact(const wt::RaycastHit& h) override;
    bool RamChecksDying() const override { return false; }
    void OnDeathSound() override;
    bool DeathToDeadLayer() const override { return false; }
    void AfterStart() override;
};

// Derives from AIController directly, not from ShooterAI, and repeats many of its fields and
// methods. A change to hit handling, ramming or death in one class does not reach the other.
class MeleeAI : public AIController {
    WT_COMPONENT(MeleeAI)
public:
    int aiDamage = 25;
    int aiHealth = 100;
    int aiScores = 25;
    float aiSpeed = 2.5f;
    float attackRange = 2;
    float preAttackRange = 5;
    // Keep this below attackRange: a brawler that halted farther out than its reach could not land
    // a strike. The defaults nest, 0.5 inside 2 inside 5.
    float stopDistance = 0.5f;
    float distance = 0;
    float distanceToObstacle = 0;
    wt::Vec3 destinationV3;
    wt::Ref<wt::GameObject> aiTarget;
    wt::Ref<wt::Transform> targetTransform;
    wt::Ref<wt::Collider> targetCollider;
    wt::Ref<SimpleAISounds> aiSounds;
    wt::Ref<wt::Transform> attackObject;
    bool firstStart = true;
    bool setAI = false;
    bool despawned = false;
    // Larger than foot::kAnimDistance, 65 against 50, so a brawler that wakes at the edge of that
    // range has 15 units to spare before it counts as too far.
    float despawnDistance = 65;
    bool mainAI = false;
    wt::Ref<wt::Transform> aiTransform;
    wt::Ref<wt::Animator> anim;
    wt::Ref<wt::NavMeshAgent> navMeshAgent;
    wt::Ref<wt::Rigidbody> rb;
    wt::Ref<wt::Renderer> aiRenderer;
    wt::Ref<CarCollisionDamage> collisionDamageScript;
    bool collisionDamage = false;
    bool canAttack = false;
    bool attacking = false;
    bool getDamage = false;
    bool startDestroy = false;
    float setSpeed = 0;
    int setAnimation = 0;

    static constexpr float kBossDespawnDistance = 10000;
    static constexpr float kBossWaitDistance = 50;

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;

    void SetTarget(wt::GameObject* a) override;
    void AAttack() override;
    void ADamage() override;

    void Awake1();
    void SetAI();
    void AIFallow();
    void AiMove();
    void AIAttack();
    void SetSpeed(float f);
    void SetAnimation(int f);
    void GetDamage(int damage);
    void GetCollisinDamage(bool stay);
    void StartCollisionDamage();
    wt::Routine StartDestroy();
    void DestroyAI();

    std::string Check() const;

private:
    wt::Vec3 StrikePoint() const;
    // Reach to a wide target has to be measured to its nearest point: at the end of a gate 8 units
    // wide the centre is 4 away, outside an attackRange of 2, though the brawler touches it.
    wt::Vec3 NearestOnTarget(wt::Vec3 from) const;
    bool TargetAlive();
    bool loggedNoTarget_ = false;
};

}  // namespace game
