/*
 * Runs the enemies on foot: gunmen who chase the player's car and shoot, a marked variant with a
 * health bar and screen marker, and melee fighters who run up and strike. Update measures the
 * distance and decides canAttack; FixedUpdate turns that into speed, animation and the start of an
 * attack; AiMove reschedules itself and feeds the agent its destination. AAttack settles the blow
 * and clears attacking and getDamage, the flags that hold back the next one. Damage and ramming
 * lower aiHealth, and at zero StartDestroy pays the kill, waits and hands removal to DestroyAI.
 */
#include "game/enemies/foot_enemies.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/object_pool.h"
#include "game/core/mission_manager.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/enemy_services.h"
#include "game/vehicle/player_health.h"

namespace game {

using namespace foot;

// Fields shared by the two shooters' registrations.
WT_REGISTER(ShooterAI, AIController) {
    t.Field("aiDamage", &ShooterAI::aiDamage);
    t.Field("aiHealth", &ShooterAI::aiHealth);
    t.Field("aiScores", &ShooterAI::aiScores);
    t.Field("aiSpeed", &ShooterAI::aiSpeed);
    t.Field("tochnost", &ShooterAI::tochnost);
    t.Field("attackRange", &ShooterAI::attackRange);
    t.Field("detectRange", &ShooterAI::detectRange);
    t.Field("distance", &ShooterAI::distance);
    t.Field("aiTarget", &ShooterAI::aiTarget);
    t.Field("targetTransform", &ShooterAI::targetTransform);
    t.Field("aiTransform", &ShooterAI::aiTransform);
    t.Field("aiSounds", &ShooterAI::aiSounds);
    t.Field("anim", &ShooterAI::anim);
    t.Field("animTransform", &ShooterAI::animTransform);
    t.Field("attackEffect", &ShooterAI::attackEffect);
    t.Field("attackEffectTransform", &ShooterAI::attackEffectTransform);
    t.Field("particleHit", &ShooterAI::particleHit);
    t.Field("lMask", &ShooterAI::lMask);
    t.Field("collisionDamageScript", &ShooterAI::collisionDamageScript);
    t.Field("collisionDamage", &ShooterAI::collisionDamage);
    t.Field("navMeshAgent", &ShooterAI::navMeshAgent);
    t.Field("rb", &ShooterAI::rb);
    t.Field("aiRenderer", &ShooterAI::aiRenderer);
    t.Field("attackObject", &ShooterAI::attackObject);
    t.Field("playerDetect", &ShooterAI::playerDetect);
    t.Field("canAttack", &ShooterAI::canAttack);
    t.Field("attacking", &ShooterAI::attacking);
    t.Field("getDamage", &ShooterAI::getDamage);
    t.Field("startDestroy", &ShooterAI::startDestroy);
    t.Field("setAnim", &ShooterAI::setAnim);
    t.Field("setSpeed", &ShooterAI::setSpeed);
    t.Field("setAnimation", &ShooterAI::setAnimation);
    // The strings this class passes to Invoke and CancelInvoke are the same as the names given
    // here, so a method must be renamed in both places.
    t.Op("SetAnim", &ShooterAI::SetAnim);
    t.Op("SetAI", &ShooterAI::SetAI);
    t.Op("AiMove", &ShooterAI::AiMove);
    t.Op("StartCollisionDamage", &ShooterAI::StartCollisionDamage);
    t.Op("DestroyAI", &ShooterAI::DestroyAI);
    t.Op("AAttack", &ShooterAI::AAttack);
    t.Op("ADamage", &ShooterAI::ADamage);
    t.Routine("StartDestroy", &ShooterAI::StartDestroy);
    t.Message("GetDamage", &ShooterAI::GetDamage);
    t.Message("GetCollisinDamage", &ShooterAI::GetCollisinDamage);
    t.Validate(&ShooterAI::Check);
}

WT_REGISTER(MarkedShooterAI, ShooterAI) {
    t.Field("mainAIHB", &MarkedShooterAI::mainAIHB);
    t.Field("screanM", &MarkedShooterAI::screanM);
    t.Op("SetMainAI", &MarkedShooterAI::SetMainAI);
    t.Op("MainAIHB", &MarkedShooterAI::MainAIHB);
    t.Op("DieAIH", &MarkedShooterAI::DieAIH);
}

WT_REGISTER(MeleeAI, AIController) {
    t.Field("aiDamage", &MeleeAI::aiDamage);
    t.Field("aiHealth", &MeleeAI::aiHealth);
    t.Field("aiScores", &MeleeAI::aiScores);
    t.Field("aiSpeed", &MeleeAI::aiSpeed);
    t.Field("attackRange", &MeleeAI::attackRange);
    t.Field("preAttackRange", &MeleeAI::preAttackRange);
    t.Field("stopDistance", &MeleeAI::stopDistance);
    t.Field("distance", &MeleeAI::distance);
    t.Field("distanceToObstacle", &MeleeAI::distanceToObstacle);
    t.Field("destinationV3", &MeleeAI::destinationV3);
    t.Field("aiTarget", &MeleeAI::aiTarget);
    t.Field("targetTransform", &MeleeAI::targetTransform);
    t.Field("targetCollider", &MeleeAI::targetCollider);
    t.Field("aiSounds", &MeleeAI::aiSounds);
    t.Field("attackObject", &MeleeAI::attackObject);
    t.Field("firstStart", &MeleeAI::firstStart);
    t.Field("setAI", &MeleeAI::setAI);
    t.Field("despawned", &MeleeAI::despawned);
    t.Field("despawnDistance", &MeleeAI::despawnDistance);
    t.Field("mainAI", &MeleeAI::mainAI);
    t.Field("aiTransform", &MeleeAI::aiTransform);
    t.Field("anim", &MeleeAI::anim);
    t.Field("navMeshAgent", &MeleeAI::navMeshAgent);
    t.Field("rb", &MeleeAI::rb);
    t.Field("aiRenderer", &MeleeAI::aiRenderer);
    t.Field("collisionDamageScript", &MeleeAI::collisionDamageScript);
    t.Field("collisionDamage", &MeleeAI::collisionDamage);
    t.Field("canAttack", &MeleeAI::canAttack);
    t.Field("attacking", &MeleeAI::attacking);
    t.Field("getDamage", &MeleeAI::getDamage);
    t.Field("startDestroy", &MeleeAI::startDestroy);
    t.Field("setSpeed", &MeleeAI::setSpeed);
    t.Field("setAnimation", &MeleeAI::setAnimation);
    // As with the gunmen, these names match the strings in the class's Invoke, CancelInvoke and
    // IsInvoking calls and must change together with them.
    t.Op("SetAI", &MeleeAI::SetAI);
    t.Op("AiMove", &MeleeAI::AiMove);
    t.Op("StartCollisionDamage", &MeleeAI::StartCollisionDamage);
    t.Op("DestroyAI", &MeleeAI::DestroyAI);
    t.Op("AAttack", &MeleeAI::AAttack);
    t.Op("ADamage", &MeleeAI::ADamage);
    t.Routine("StartDestroy", &MeleeAI::StartDestroy);
    t.Message("GetDamage", &MeleeAI::GetDamage);
    t.Message("GetCollisinDamage", &MeleeAI::GetCollisinDamage);
    t.Validate(&MeleeAI::Check);
}

namespace {

// Null when the scene has no PlayerHealth. SetTarget accepts that null, and the enemy then waits
// in TargetAlive instead of chasing.
wt::GameObject* PlayerCar() {
    PlayerHealth* ph = PlayerHealth::instance();
    return ph ? ph->gameObject() : nullptr;
}

// The component may sit on any child of the car. Callers keep the result and count ramming damage
// as 0 when it is null.
CarCollisionDamage* PlayerRamming() {
    wt::GameObject* car = PlayerCar();
    return car ? car->GetComponentInChildren<CarCollisionDamage>() : nullptr;
}

// The player is the scene's car whichever of its objects the collider is on.
bool IsPlayerObject(const wt::GameObject* g) {
    // Climbs from the collider's object through its parents to the root, so a hit on a wheel or
    // door counts when just the top object carries the tag. A null object runs no pass and gives
    // false.
    for (const wt::GameObject* p = g; p; p = p->transform()->parent() ? p->transform()->parent()->gameObject() : nullptr)
        if (p->CompareTag("Player")) return true;
    return false;
}

// A fresh body for the chase: upright, and held at the agent's height rather than by gravity,
// so the crowd and the physics do not fight over the enemy's feet.
wt::Rigidbody* AddBody(wt::GameObject* g) {
    wt::Rigidbody* rb = g->GetComponent<wt::Rigidbody>();
    // An existing body is reused and reconfigured, so the enemy does not end up with a second one.
    if (!rb) rb = g->AddComponent<wt::Rigidbody>();
    rb->mass = kBodyMass;
    rb->useGravity = false;
    rb->constraints = wt::RigidbodyConstraints::FreezeRotation | wt::RigidbodyConstraints::FreezePositionY;
    return rb;
}

// Cancels the speed that collisions gave the body, so that the agent's path decides where the
// enemy goes. A null body is accepted, and one already at rest is left untouched.
void StopBody(wt::Rigidbody* rb) {
    if (rb && rb->velocity().SqrLength() > 0) rb->SetVelocity({});
}

// The body's renderer: the model is wrapped at start, so any child may hold it.
wt::Renderer* FirstRenderer(wt::Transform* t) {
    return t ? t->gameObject()->GetComponentInChildren<wt::Renderer>() : nullptr;
}

// Covers the whole subtree, because each child object has a layer of its own and its colliders
// would otherwise stay on the old one.
void SetLayerDeep(wt::GameObject* g, int layer) {
    g->SetLayer(layer);
    for (int i = 0; i < g->transform()->childCount(); ++i) SetLayerDeep(g->transform()->GetChild(i)->gameObject(), layer);
}

// The kill: one more on the tally and the money paid.
void PayKill(int scores) {
    Call(&IEnemyRewards::AddKill);
    Call(&IEnemyRewards::AddScores, scores);
}

// Hit goes out as a trigger, which plays once over the current state; the other animations are
// values of one integer parameter and last until the next value. Without an animator the request
// is dropped.
void SendAnimation(wt::Animator* anim, int f) {
    if (!anim) return;
    if (f == static_cast<int>(EnemyAnim::Hit)) anim->SetTrigger(kTriggerD);
    else anim->SetInteger(kParamA, f);
}

// Returns the first problem found, or an empty string when the figures are usable. The form !(x >=
// 0) also rejects NaN, since a comparison with NaN is false; a plain x < 0 would let it through.
// Infinity is caught by isfinite.
std::string CheckFigures(int damage, int health, float speed, float attackRange) {
    if (health <= 0) return "aiHealth must be above 0 (is " + std::to_string(health) + ")";
    if (damage < 0) return "aiDamage must not be negative (is " + std::to_string(damage) + ")";
    if (!(speed >= 0) || !std::isfinite(speed)) return "aiSpeed must be 0 or more";
    if (!(attackRange >= 0) || !std::isfinite(attackRange)) return "attackRange must be 0 or more";
    return "";
}

}  // namespace

// ---- ShooterAI -------------------------------------------------------------------------------

std::string ShooterAI::Check() const {
    if (std::string why = CheckFigures(aiDamage, aiHealth, aiSpeed, attackRange); !why.empty()) return why;
    if (!(detectRange >= 0) || !std::isfinite(detectRange)) return "detectRange must be 0 or more";
    return "";
}

// The order matters: health is scaled before AfterStart, where the marked gunman gives it to his
// health bar as the full value. With a factor of 1.5, an aiHealth of 20 becomes 30 and the bar
// starts at 30.
void ShooterAI::Start() {
    // The difficulty's factors, once per enemy.
    aiHealth = difficulty::Scale(aiHealth, difficulty::HealthFactor());
    aiDamage = difficulty::Scale(aiDamage, difficulty::DamageFactor());

    anim = GetComponentInChildren<wt::Animator>();
    // The animator stays off until SetAnim finds the target near enough, so distant gunmen cost no
    // animation work.
    if (anim) anim->SetEnabled(false);
    aiTransform = transform();
    aiSounds = GetComponent<AISounds>();
    navMeshAgent = GetComponent<wt::NavMeshAgent>();
    animTransform = anim ? anim->transform() : nullptr;
    collisionDamageScript = PlayerRamming();
    // A target given before Start is kept; the player's car is just the default.
    if (!aiTarget) SetTarget(PlayerCar());

    SetAnim();
    SetSpeed(aiSpeed);

    attackObject = transform()->Find("attackObject");
    if (!attackEffectTransform && attackEffect) attackEffectTransform = attackEffect->transform();
    // The effect's transform serves as the muzzle position for AAttack, which spawns its own flash
    // there, so the object's own renderer is hidden.
    if (wt::Transform* m = attackEffectTransform.get())
        if (auto* r = m->gameObject()->GetComponent<wt::Renderer>()) r->SetEnabled(false);
    if (particleHit.empty()) particleHit = wt::TemplateRef{"ImpactMetalH"};

    // Turning acts on a wrapper, so the animated model keeps its own pose.
    if (wt::Transform* model = animTransform.get()) {
        auto wrap = std::make_unique<wt::GameObject>("fixedModel");
        wrap->SetLayer(gameObject()->layer());
        wt::Transform* parent = model->parent();
        wt::GameObject* w = wt::Engine::Get().Adopt(std::move(wrap), parent);
        // The wrapper takes the model's pose before the model is hung under it, so the model
        // starts with no offset and turning the wrapper turns it about its own origin. From here
        // on animTransform means the wrapper, not the animated model.
        w->transform()->SetPositionAndRotation(model->position(), model->rotation());
        model->SetParent(w->transform(), true);
        animTransform = w->transform();
    }
    // GetDamage ignores hits until this is set, because before it the references and the scaled
    // health are not ready.
    started_ = true;
    AfterStart();
}

void ShooterAI::SetTarget(wt::GameObject* a) {
    aiTarget = a;
    targetTransform = a ? a->transform() : nullptr;
}

// Both references must hold. The check runs on each Update, so the warning is logged once per
// enemy and not every frame.
bool ShooterAI::TargetAlive() {
    if (aiTarget && targetTransform) return true;
    if (!loggedNoTarget_) {
        loggedNoTarget_ = true;
        wt::Log::Warn(gameObject()->name() + ": no target to attack; waiting");
    }
    return false;
}

// Polls once a second until the target is within kAnimDistance, then latches through setAnim. It
// relies on Update refreshing distance even before the player is detected.
void ShooterAI::SetAnim() {
    if (setAnim) return;
    if (distance <= kAnimDistance) {
        if (anim) anim->SetEnabled(true);
        SetAnimation(static_cast<int>(EnemyAnim::Idle));
        setAnim = true;
    } else {
        Invoke("SetAnim", 1);
    }
}

// Changes of 0.1 or less are ignored, so the agent is not written to on every physics step. From
// 3, a request for 3.05 does nothing, while 0 stops the agent. setSpeed holds the last value
// accepted.
void ShooterAI::SetSpeed(float f) {
    if (std::abs(f - setSpeed) > 0.1f) {
        if (navMeshAgent) navMeshAgent->speed = f;
        setSpeed = f;
    }
}

// Once health is gone, any request turns into Death, so a late Run or Hit cannot bring the corpse
// back to its feet. While alive, a repeated request is dropped; setAnimation remembers the last
// one sent.
void ShooterAI::SetAnimation(int f) {
    if (aiHealth <= 0) {
        if (anim) anim->SetInteger(kParamA, static_cast<int>(EnemyAnim::Death));
        return;
    }
    if (f == setAnimation) return;
    SendAnimation(anim.get(), f);
    setAnimation = f;
}

void ShooterAI::Update() {
    if (startDestroy) return;
    if (!TargetAlive()) {
        canAttack = false;
        // Without this the agent would keep walking to the last known position of a target that is
        // gone.
        if (navMeshAgent && navMeshAgent->hasPath()) navMeshAgent->ResetPath();
        return;
    }
    const wt::Vec3 me = transform()->position();
    const wt::Vec3 target = targetTransform->position();
    distance = wt::Distance(me, target);
    // Detection is one-way: after SetAI the gunman keeps chasing even beyond detectRange. Until
    // then Update ends here, so canAttack is not worked out for him.
    if (!playerDetect) {
        if (distance <= detectRange) SetAI();
        else return;
    }
    if (distance <= attackRange) {
        // From the muzzle's height: a kerb at the feet must not hide the car.
        const wt::Vec3 up{0, kAimRaise, 0};
        // The line must meet something, and AttackLineHits must accept what it met first. For the
        // plain gunman a wall in between means the hit is not the player, so canAttack is false
        // and he keeps running.
        canAttack = wt::Physics::Linecast(me + up, target + up, hit, lMask) && AttackLineHits(hit);
    } else {
        canAttack = false;
    }
}

bool ShooterAI::AttackLineHits(const wt::RaycastHit& h) const { return h.gameObject() && IsPlayerObject(h.gameObject()); }

// Reached from Update by distance or from GetDamage by a hit, whichever comes first. The
// playerDetect guard matters because AiMove reschedules itself: a second pass would start a second
// chain of calls.
void ShooterAI::SetAI() {
    if (playerDetect || startDestroy) return;
    rb = AddBody(gameObject());
    SetSpeed(aiSpeed);
    if (aiSounds) aiSounds->DetectSound();
    playerDetect = true;
    AiMove();
}

// One pass of the chase, repeated every kMoveRate seconds until health runs out. It reschedules
// even with no target, so a target set later is picked up without a restart.
void ShooterAI::AiMove() {
    if (aiHealth <= 0) return;
    StopBody(rb.get());
    if (TargetAlive() && navMeshAgent && navMeshAgent->isActiveAndEnabled())
        navMeshAgent->SetDestination(targetTransform->position());
    Invoke("AiMove", kMoveRate);
}

void ShooterAI::FixedUpdate() {
    if (startDestroy || !playerDetect) return;
    if (!attacking && !getDamage) {
        SetSpeed(aiSpeed);
        SetAnimation(static_cast<int>(EnemyAnim::Run));
    }
    if (animTransform && targetTransform) {
        wt::Vec3 look = targetTransform->position() + wt::Vec3{0, kAimRaise, 0} - animTransform->position();
        look.y = 0;  // upright: the model turns about its feet
        // A target straight above or below leaves a zero vector once y is cleared, which cannot be
        // normalised; the last facing is then kept.
        if (look.SqrLength() > 1e-6f) animTransform->SetRotation(wt::Quat::LookRotation(look.Normalized()));
    }
    if (!canAttack) {
        SetSpeed(aiSpeed);
        return;
    }
    // With a clear shot he stands still to fire. A hit reaction in progress delays the attack
    // until ADamage or AAttack clears getDamage.
    SetSpeed(0);
    if (!getDamage) AIAttack();
}

// Only begins the cycle; the shot itself is AAttack's work. attacking stays set until AAttack or
// death clears it, so repeated calls from FixedUpdate do not restart the animation or the sound.
void ShooterAI::AIAttack() {
    if (startDestroy || attacking) return;
    attacking = true;
    SetAnimation(static_cast<int>(EnemyAnim::Attack));
    if (aiSounds) aiSounds->AttackSound();
}

void ShooterAI::AAttack() {
    // A dead gunman fires no more, whatever his animation still calls.
    if (startDestroy || aiHealth <= 0) return;
    if (wt::Transform* m = attackEffectTransform.get())
        wt::ObjectPool::Despawn(wt::ObjectPool::Spawn("PistolMuzzleFire", m->position(), m->rotation()), 0.3f);
    // tochnost is the hit chance in percent: with 75, a draw of 40 goes on to the line test and a
    // draw of 80 is a miss. The muzzle flash has been shown either way.
    const int r = wt::Random::Range(0, 100);
    if (tochnost >= r && TargetAlive()) {
        const wt::Vec3 up{0, kAimRaise, 0};
        if (wt::Physics::Linecast(transform()->position() + up, targetTransform->position() + up, hit, lMask) &&
            !getDamage) {
            SpawnImpact(hit);
            wt::SendMessage(aiTarget.get(), "ApplyDamage", aiDamage);
        }
    }
    // Cleared after a miss as well as a hit; otherwise FixedUpdate could not start the next
    // attack.
    getDamage = false;
    attacking = false;
}

void ShooterAI::SpawnImpact(const wt::RaycastHit& h) {
    // Lifted slightly along the normal, so the effect does not lie exactly in the surface it
    // marks.
    const wt::Vec3 at = h.point + h.normal * 0.001f;
    wt::ObjectPool::Despawn(wt::ObjectPool::Spawn(particleHit, at, wt::Quat::FromToRotation(wt::Vec3::Up(), h.normal)), 1.0f);
}

void ShooterAI::GetDamage(int damage) {
    if (!started_) return;  // not in the world yet
    // A shot from beyond detectRange wakes him. This comes before the health is lowered, because
    // AiMove does nothing at zero health.
    if (!playerDetect) SetAI();
    aiHealth -= damage;
    if (aiHealth > 0) {
        SetSpeed(aiSpeed * 0.5f);
        // Further hits during a reaction still cost health but do not restart the animation.
        if (!getDamage) SetAnimation(static_cast<int>(EnemyAnim::Hit));
        getDamage = true;
        if (aiSounds) aiSounds->DamageSound();
        onHit.Invoke();
    } else if (!startDestroy) {
        StartRoutine(StartDestroy());
    }
}

void ShooterAI::ADamage() {
    SetSpeed(aiSpeed);
    getDamage = false;
    // The trigger plays the reaction once; the next request must be sent again.
    if (setAnimation == static_cast<int>(EnemyAnim::Hit)) setAnimation = 0;
}

// Called with true when the ramming begins and false when it ends. The first contact costs double
// through GetDamage, then StartCollisionDamage takes the single amount every kRamRate seconds.
// With a steady 3 and 10 health: 10 - 6 = 4, then 1, then -2 and death.
void ShooterAI::GetCollisinDamage(bool stay) {
    if (RamChecksDying() && startDestroy) return;
    collisionDamage = stay;
    if (aiHealth <= 0 || !stay) return;
    const int d = collisionDamageScript ? collisionDamageScript->GetCollisionDamage() : 0;
    if (d > 0) GetDamage(2 * d);
    if (aiHealth > 0) Invoke("StartCollisionDamage", kRamRate);
}

// Lowers health directly, so these ticks cause no hit reaction, sound or onHit. The chain ends on
// the first tick after collisionDamage turns false.
void ShooterAI::StartCollisionDamage() {
    if ((RamChecksDying() && startDestroy) || !collisionDamage) return;
    aiHealth -= collisionDamageScript ? collisionDamageScript->GetCollisionDamage() : 0;
    if (aiHealth > 0) Invoke("StartCollisionDamage", kRamRate);
    else if (!startDestroy) StartRoutine(StartDestroy());
}

void ShooterAI::OnDeathSound() {
    if (aiSounds) aiSounds->DieSound();
}

// Runs in two parts around the wait. Everything that must happen at once (flags, repeating calls,
// payment, agent, onDie) comes first, while the object is whole, so onDie listeners can still use
// it. Body, collider and sound go afterwards.
wt::Routine ShooterAI::StartDestroy() {
    if (startDestroy) co_return;  // one death, one kill, one onDie
    startDestroy = true;
    attacking = false;
    canAttack = false;
    CancelInvoke("AiMove");
    CancelInvoke("StartCollisionDamage");
    if (DeathToDeadLayer()) SetLayerDeep(gameObject(), kDeadLayer);
    PayKill(aiScores);
    if (navMeshAgent) navMeshAgent->SetEnabled(false);
    onDie.Invoke();
    SetAnimation(static_cast<int>(EnemyAnim::Death));
    OnDeathSound();
    co_await wt::Wait(kDeathWait);
    if (wt::Rigidbody* body = GetComponent<wt::Rigidbody>()) wt::Destroy(body);
    rb = nullptr;
    if (auto* cap = GetComponent<wt::CapsuleCollider>()) cap->SetEnabled(false);
    if (auto* src = GetComponent<wt::AudioSource>()) src->Stop();
    aiRenderer = FirstRenderer(transform());
    DestroyAI();
}

// Tries again every kDestroyRetry seconds while the body is on screen, so it does not vanish in
// view. With no renderer found it is destroyed at once.
void ShooterAI::DestroyAI() {
    if (aiRenderer && aiRenderer->isVisible()) {
        Invoke("DestroyAI", kDestroyRetry);
        return;
    }
    wt::Destroy(gameObject());
}

// ---- MarkedShooterAI -------------------------------------------------------------------------

void MarkedShooterAI::AfterStart() {
    if (auto* src = GetComponent<wt::AudioSource>()) src->rolloffMode = wt::RolloffMode::Linear;
    SetMainAI();
}

// Expects the scaled aiHealth from Start, since that becomes the bar's full value. A marker
// already assigned is kept; otherwise one is made from the mission manager's template, if there is
// one.
void MarkedShooterAI::SetMainAI() {
    mainAIHB = GetComponentInChildren<HealthBar>();
    if (mainAIHB) mainAIHB->SetStartAIHealth(aiHealth);
    if (!screanM) {
        MissionManager* mm = MissionManager::instance.get().get();
        if (mm && !mm->screanMPoint.empty()) {
            if (wt::GameObject* m = wt::Instantiate(mm->screanMPoint)) {
                screanM = m;
                Call(&IEnemyMarkers::SetMarker, m, transform());
            }
        }
    }
    // onDie fires before the death wait, so the mission hears of the kill while the body is still
    // in the scene.
    onDie.Add([] { Call(&ISpawnerClearMission::CheckDoneMission); }, this);
    onDie.Add([this] { DieAIH(); }, this);
    onHit.Add([this] { MainAIHB(); }, this);
    if (wt::Transform* arrow = transform()->Find("arrow_2")) arrow->gameObject()->SendMessage("MyStartR", 0.55f);
}

void MarkedShooterAI::MainAIHB() {
    if (mainAIHB) mainAIHB->SetHealth(aiHealth);
}

// Takes away the pointers to him as soon as he dies; the body itself stays until DestroyAI.
void MarkedShooterAI::DieAIH() {
    for (const char* name : {"arrow_2", "MapObject"})
        if (wt::Transform* c = transform()->Find(name)) wt::Destroy(c->gameObject());
    if (screanM) wt::Destroy(screanM.get());
    if (mainAIHB) mainAIHB->gameObject()->SetActive(false);
}

// Unlike the base, any difference counts, so even a step of 0.05 reaches the agent.
void MarkedShooterAI::SetSpeed(float f) {
    if (f != setSpeed) {
        if (navMeshAgent) navMeshAgent->speed = f;
        setSpeed = f;
    }
}

// Has no health check: Death is sent like any other value, once, and not forced on every request.
void MarkedShooterAI::SetAnimation(int f) {
    if (f == setAnimation) return;
    SendAnimation(anim.get(), f);
    setAnimation = f;
}

// Accepts any collider on the line, not just the player's, so this gunman also opens fire when
// something stands between him and the car.
bool MarkedShooterAI::AttackLineHits(const wt::RaycastHit& h) const { return h.collider != nullptr; }

void MarkedShooterAI::SpawnImpact(const wt::RaycastHit& h) {
    if (particleHit.empty() || !aiTarget) return;
    const wt::Vec3 at = h.point + h.normal * 0.001f;
    // Made as a child of the target, so the mark travels with the moving car for its 2 seconds.
    if (wt::GameObject* fx = wt::Instantiate(particleHit, at, wt::Quat::FromToRotation(wt::Vec3::Up(), h.normal),
                                             aiTarget->transform()))
        wt::Destroy(fx, 2);
}

void MarkedShooterAI::OnDeathSound() {
    if (aiSounds) aiSounds->DamageSound();
}

// ---- MeleeAI ---------------------------------------------------------------------------------

std::string MeleeAI::Check() const {
    if (std::string why = CheckFigures(aiDamage, aiHealth, aiSpeed, attackRange); !why.empty()) return why;
    // Negative and NaN values are refused here too, though infinity passes for these two ranges.
    if (!(preAttackRange >= 0) || !(stopDistance >= 0)) return "preAttackRange and stopDistance must be 0 or more";
    return "";
}

void MeleeAI::Start() {
    // firstStart keeps a second run from scaling health and damage again: with a factor of 1.5, 20
    // would go to 30 and then 45.
    if (!firstStart) return;
    aiHealth = difficulty::Scale(aiHealth, difficulty::HealthFactor());
    aiDamage = difficulty::Scale(aiDamage, difficulty::DamageFactor());
    Awake1();
    SetAI();
    firstStart = false;
}

void MeleeAI::Awake1() {
    anim = GetComponentInChildren<wt::Animator>();
    if (anim) {
        if (!anim->GetComponent<AIAnimationEvents>()) anim->gameObject()->AddComponent<AIAnimationEvents>();
        anim->SetEnabled(false);
    }
    aiTransform = transform();
    aiSounds = GetComponent<SimpleAISounds>();
    navMeshAgent = GetComponent<wt::NavMeshAgent>();
    // The name decides: "Boss" anywhere in it, with that capital, marks a main enemy. AIFallow
    // does not park such an enemy but makes it stand still while the target is beyond
    // kBossWaitDistance.
    if (gameObject()->name().find("Boss") != std::string::npos) {
        mainAI = true;
        despawnDistance = kBossDespawnDistance;
    } else if (MissionManager* mm = MissionManager::instance.get().get()) {
        despawnDistance = mm->despawnDistance;
    }
    if (!aiTarget) SetTarget(PlayerCar());
}

void MeleeAI::SetTarget(wt::GameObject* a) {
    aiTarget = a;
    targetTransform = a ? a->transform() : nullptr;
    targetCollider = a ? a->GetComponentInChildren<wt::Collider>() : nullptr;
}

bool MeleeAI::TargetAlive() {
    if (aiTarget && targetTransform) return true;
    if (!loggedNoTarget_) {
        loggedNoTarget_ = true;
        wt::Log::Warn(gameObject()->name() + ": no target to attack; waiting");
    }
    return false;
}

// Waits in half-second steps until the target is within kAnimDistance, then sets up the chase
// once. Until setAI is true, GetDamage ignores hits and FixedUpdate does nothing.
void MeleeAI::SetAI() {
    if (setAI) return;
    if (distance > kAnimDistance) {
        Invoke("SetAI", 0.5f);
        return;
    }
    attackObject = transform()->Find("attackObject");
    collisionDamageScript = PlayerRamming();
    if (anim) anim->SetEnabled(true);
    SetAnimation(static_cast<int>(EnemyAnim::Run));
    rb = AddBody(gameObject());
    SetSpeed(aiSpeed);
    setAI = true;
    AiMove();
}

void MeleeAI::OnEnable() {
    if (!despawned) return;
    // Woken by the despawner: resend the animation and chase again.
    setAnimation = -1;
    if (anim) anim->SetEnabled(true);
    // Called while despawned is still true, so its parking check is skipped; distance dates from
    // before the sleep and could otherwise park the enemy again in this very call.
    AIFallow();
    despawned = false;
    // A repeat still pending is left to go on by itself; starting another would double the chain.
    if (setAI && !IsInvoking("AiMove")) AiMove();
}

wt::Vec3 MeleeAI::StrikePoint() const { return attackObject ? attackObject->position() : transform()->position(); }

// Measures to the car's bounds, not its centre: a centre 4 m away may mean a side just 1 m from
// the fist. With no target it returns the point itself, a distance of 0, so callers check
// TargetAlive first.
wt::Vec3 MeleeAI::NearestOnTarget(wt::Vec3 from) const {
    if (targetCollider && targetCollider->isActiveAndEnabled()) return targetCollider->ClosestPointOnBounds(from);
    return targetTransform ? targetTransform->position() : from;
}

void MeleeAI::Update() {
    if (startDestroy) return;
    if (!TargetAlive()) {
        canAttack = false;
        if (navMeshAgent && navMeshAgent->hasPath()) navMeshAgent->ResetPath();
        return;
    }
    distance = wt::Distance(transform()->position(), targetTransform->position());
    if (!setAI) return;
    // The cheap centre distance comes first; the nearest point on the car is worked out just
    // within preAttackRange, and attackRange is compared with that.
    if (distance <= preAttackRange) {
        const wt::Vec3 sp = StrikePoint();
        distanceToObstacle = wt::Distance(sp, NearestOnTarget(sp));
        canAttack = distanceToObstacle <= attackRange;
    } else {
        canAttack = false;
    }
}

void MeleeAI::FixedUpdate() {
    if (!setAI || startDestroy) return;
    if (!getDamage && !attacking) AIFallow();
    if (canAttack) {
        if (!getDamage) AIAttack();
        // The 0.2 gap keeps the speed from flickering at the edge. With stopDistance 1 he stops at
        // 0.9, keeps his current speed at 1.1 and runs again at 1.3.
        if (distanceToObstacle <= stopDistance) SetSpeed(0);
        if (distanceToObstacle > stopDistance + 0.2f) SetSpeed(aiSpeed);
    }
}

void MeleeAI::AIFallow() {
    if (mainAI && distance > kBossWaitDistance) {
        SetSpeed(0);
        return;
    }
    SetSpeed(aiSpeed);
    SetAnimation(static_cast<int>(EnemyAnim::Run));
    if (!despawned && !mainAI && distance > despawnDistance && !startDestroy) {
        // Set before the call, so that OnEnable recognises the later waking and AiMove drops to
        // its parked rate.
        despawned = true;
        AISpawner::DespawnAI(gameObject());
    }
}

void MeleeAI::AiMove() {
    if (aiHealth <= 0) return;
    StopBody(rb.get());
    if (!TargetAlive()) {
        Invoke("AiMove", kMoveRate);
        return;
    }
    // From afar the target's position is enough; close up he heads for the nearest part of the
    // body, so he can reach the side of a long car instead of pushing toward its centre.
    destinationV3 = distance < preAttackRange ? NearestOnTarget(StrikePoint()) : targetTransform->position();
    // The nearest point of the body may be at the strike's height; the feet go below it.
    destinationV3.y = targetTransform->position().y;
    if (!despawned) {
        if (navMeshAgent && navMeshAgent->isActiveAndEnabled()) navMeshAgent->SetDestination(destinationV3);
        // While parked, the chain goes on at kParkedMoveRate without setting a destination, so the
        // chase can resume on waking.
        Invoke("AiMove", kMoveRate);
    } else {
        Invoke("AiMove", kParkedMoveRate);
    }
}

void MeleeAI::AIAttack() {
    if (startDestroy || attacking) return;
    attacking = true;
    SetAnimation(static_cast<int>(EnemyAnim::Attack));
    if (aiSounds) aiSounds->AttackSound();
}

void MeleeAI::SetSpeed(float f) {
    if (std::abs(f - setSpeed) < 0.1f) return;
    if (navMeshAgent) navMeshAgent->speed = f;
    setSpeed = f;
}

void MeleeAI::SetAnimation(int f) {
    if (aiHealth <= 0) {
        if (anim) anim->SetInteger(kParamA, static_cast<int>(EnemyAnim::Death));
        return;
    }
    if (f == setAnimation) return;
    SendAnimation(anim.get(), f);
    setAnimation = f;
}

void MeleeAI::AAttack() {
    // Range is checked again when the blow lands, with 0.2 of leeway for a car pulling away. With
    // attackRange 1.5, a gap of 1.65 still hits and 1.8 misses. A reaction in progress cancels the
    // damage.
    if (!startDestroy && aiHealth > 0 && distanceToObstacle <= attackRange + 0.2f && !getDamage && aiTarget)
        wt::SendMessage(aiTarget.get(), "ApplyDamage", aiDamage);
    getDamage = false;
    attacking = false;
}

void MeleeAI::ADamage() {
    SetSpeed(aiSpeed);
    getDamage = false;
    // Forgets the Hit request, since SetAnimation drops repeats and the next reaction would not
    // play.
    if (setAnimation == static_cast<int>(EnemyAnim::Hit)) setAnimation = 0;
}

void MeleeAI::GetDamage(int damage) {
    if (startDestroy || !setAI) return;
    aiHealth -= damage;
    if (aiHealth > 0) {
        // Slowed while reacting: an aiSpeed of 6 drops to 3, and ADamage restores it.
        SetSpeed(aiSpeed * 0.5f);
        if (!getDamage) SetAnimation(static_cast<int>(EnemyAnim::Hit));
        getDamage = true;
        if (aiSounds) aiSounds->DamageSound();
        onHit.Invoke();
    } else {
        StartRoutine(StartDestroy());
    }
}

// A first contact costs twice the ramming damage through GetDamage, and the ticks that follow cost
// it once. Before SetAI has finished, GetDamage ignores the first blow but the ticks still count.
void MeleeAI::GetCollisinDamage(bool stay) {
    if (aiHealth <= 0) return;
    collisionDamage = stay;
    if (!stay) return;
    const int d = collisionDamageScript ? collisionDamageScript->GetCollisionDamage() : 0;
    if (d > 0) GetDamage(2 * d);
    if (aiHealth > 0) Invoke("StartCollisionDamage", kRamRate);
}

void MeleeAI::StartCollisionDamage() {
    if (aiHealth <= 0 || !collisionDamage) return;
    aiHealth -= collisionDamageScript ? collisionDamageScript->GetCollisionDamage() : 0;
    if (aiHealth > 0) Invoke("StartCollisionDamage", kRamRate);
    else if (!startDestroy) StartRoutine(StartDestroy());
}

wt::Routine MeleeAI::StartDestroy() {
    if (startDestroy) co_return;
    startDestroy = true;
    attacking = false;
    canAttack = false;
    CancelInvoke("AiMove");
    CancelInvoke("StartCollisionDamage");
    // Ramming ticks can kill him while SetAI is still polling, and a late SetAI would give the
    // corpse a body and a chase.
    CancelInvoke("SetAI");
    SetLayerDeep(gameObject(), kDeadLayer);
    PayKill(aiScores);
    if (navMeshAgent) navMeshAgent->SetEnabled(false);
    onDie.Invoke();
    SetAnimation(static_cast<int>(EnemyAnim::Death));
    if (aiSounds) aiSounds->DieSound();
    co_await wt::Wait(kDeathWait);
    if (wt::Rigidbody* body = GetComponent<wt::Rigidbody>()) wt::Destroy(body);
    rb = nullptr;
    if (auto* cap = GetComponent<wt::CapsuleCollider>()) cap->SetEnabled(false);
    if (auto* src = GetComponent<wt::AudioSource>()) src->Stop();
    aiRenderer = FirstRenderer(transform());
    DestroyAI();
}

// Waits until the body is off screen, as for the gunmen.
void MeleeAI::DestroyAI() {
    if (aiRenderer && aiRenderer->isVisible()) {
        Invoke("DestroyAI", kDestroyRetry);
        return;
    }
    wt::Destroy(gameObject());
}

}  // namespace game
