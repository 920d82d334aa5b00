/*
 * Runs a gun from trigger to impact. Enabling a weapon loads the figures of its type from the
 * balance table; Start then applies the upgrades and the saved ammunition, in that order. Update
 * copies the trigger state and calls Shoot, which switches effects and starts a routine that
 * spends a round, fires and waits. A shot is either a swept sphere that deals damage by message or
 * a pooled projectile pushed forward, both starting behind the muzzle. startShoot blocks a second
 * routine during the wait, fxEnable remembers running effects, and a static reference names the
 * weapon that other parts reach.
 */
#include "game/combat/car_weapon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/data/loader.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/object_pool.h"
#include "engine/render/particle_system.h"
#include "game/combat/rocket.h"
#include "game/core/game_balance.h"
#include "game/core/game_data.h"
#include "game/core/scene_query.h"
#include "game/vehicle/car_loadout.h"
#include "game/vehicle/driver_input.h"
#include "game/vehicle/player_services.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER(WeaponFx, wt::Behaviour) {
    t.Field("aSource", &WeaponFx::aSource);
    t.Field("fxSound", &WeaponFx::fxSound);
    t.Field("wFX", &WeaponFx::wFX);
    t.Field("wfxRotation", &WeaponFx::wfxRotation);
    t.Field("wfxTransform", &WeaponFx::wfxTransform);
}

WT_REGISTER(BarrelSpinner, wt::Behaviour) {
    t.Field("myTransform", &BarrelSpinner::myTransform);
    t.Field("s", &BarrelSpinner::s);
    t.Field("rSpeed", &BarrelSpinner::rSpeed);
    t.Field("speedV", &BarrelSpinner::speedV);
    t.Field("crSpeed", &BarrelSpinner::crSpeed);
    t.Op("PlayWFX", &BarrelSpinner::PlayWFX);
    t.Op("StopWFX", &BarrelSpinner::StopWFX);
}

WT_REGISTER(CarWeapon, wt::Behaviour) {
    t.Field("attackButton", &CarWeapon::attackButton);
    t.Field("automat", &CarWeapon::automat);
    t.Field("btnFire", &CarWeapon::btnFire);
    t.Field("bulletAim", &CarWeapon::bulletAim);
    t.Field("bulletForce", &CarWeapon::bulletForce);
    t.Field("bulletPrefab", &CarWeapon::bulletPrefab);
    t.Field("bullets", &CarWeapon::bullets);
    t.Field("damage", &CarWeapon::damage);
    t.Field("fireSpeed", &CarWeapon::fireSpeed);
    t.Field("fxEnable", &CarWeapon::fxEnable);
    t.Field("metalHit", &CarWeapon::metalHit);
    t.Field("particleHit", &CarWeapon::particleHit);
    t.Field("tracer", &CarWeapon::tracer);
    t.Field("particleImpact", &CarWeapon::particleImpact);
    t.Field("shootPoint", &CarWeapon::shootPoint);
    t.Field("fixedShootPoint", &CarWeapon::fixedShootPoint);
    t.Field("startBullets", &CarWeapon::startBullets);
    t.Field("startShoot", &CarWeapon::startShoot);
    t.Field("tochnost", &CarWeapon::tochnost);
    t.Field("unlimW", &CarWeapon::unlimW);
    t.Field("weaponFX", &CarWeapon::weaponFX);
    t.Field("weaponType", &CarWeapon::weaponType);
    t.Field("wfx", &CarWeapon::wfx);
    t.Field("xRange", &CarWeapon::xRange);
    t.Field("yRange", &CarWeapon::yRange);
    t.Field("aimBase", &CarWeapon::aimBase);
    t.Op("Shoot", &CarWeapon::Shoot);
    t.Op("CreateRaycastBullet", &CarWeapon::CreateRaycastBullet);
    t.Op("CreatePhysicBullet", &CarWeapon::CreatePhysicBullet);
    t.Op("CreateFireBullet", &CarWeapon::CreateFireBullet);
    t.Op("CreateShotgunBullet", &CarWeapon::CreateShotgunBullet);
    // Shoot starts the routine by name, so this string and the one given to StartRoutine must stay
    // the same.
    t.Routine("StartShoot", &CarWeapon::StartShoot);
    t.Message("AddAmmo", &CarWeapon::AddAmmo);
}

namespace {
constexpr const char* kFixedShootPointName = "fixedShootPoint";

// Callers do their arithmetic in 64 bits and narrow it here, so INT_MAX + 1 stays at INT_MAX
// instead of overflowing.
int Saturate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The weapon of the scene as the car's other parts see it (upgrades, snapshot restore).
class SceneWeaponService : public IWeaponAccess {
public:
    WeaponAccess Weapon() override {
        CarWeapon* w = CarWeapon::instance();
        if (!w) return {};
        // These are pointers straight into the component: a write changes the live weapon at once,
        // and they must not be kept beyond its lifetime.
        return WeaponAccess{w->gameObject(), &w->bullets, &w->damage};
    }
};

// Registered in every engine from the start: the loadout may ask before any weapon has woken
// (it then finds none).
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<IWeaponAccess>(std::make_shared<SceneWeaponService>()); });
    return true;
}();
}  // namespace

void SpawnEffect(const wt::TemplateRef& t, wt::Vec3 pos, wt::Quat rot, float life) {
    if (t.empty()) return;
    // A pooled effect returns by itself once its particles have played; the timed return is
    // for one that has none (or loops).
    if (wt::GameObject* g = wt::ObjectPool::Spawn(t, pos, rot)) wt::ObjectPool::Despawn(g, life);
}

// ---- WeaponFx --------------------------------------------------------------------------------

void WeaponFx::OnEnable() { aSource = wt::Ref<wt::AudioSource>(GetComponent<wt::AudioSource>()); }

// The continuous and particle modes run until DisableFX is called with the same mode. The per-shot
// mode makes a copy that is destroyed after kShotEffectLife, which is why DisableFX has no case
// for it.
void WeaponFx::EnableFX(int fx) {
    wt::AudioSource* src = aSource.get();
    switch (fx) {
        case kContinuous:
            if (wFX) wFX->SetActive(true);
            if (src) {
                src->clip = fxSound;
                src->Play();
            }
            if (wfxRotation) wfxRotation->PlayWFX();
            break;
        case kParticles:
            if (src) {
                src->clip = fxSound;
                src->Play();
            }
            if (wFX)
                for (auto* p : wFX->GetComponentsInChildren<wt::ParticleSystem>(true)) p->Play(false);
            break;
        case kPerShot:
            if (wFX) {
                // Without a wfxTransform the flash appears at this component's own position.
                wt::Transform* at = wfxTransform ? wfxTransform.get() : transform();
                if (wt::GameObject* g = wt::Instantiate(wFX.get(), at->position(), at->rotation())) {
                    g->SetActive(true);
                    wt::Destroy(g, kShotEffectLife);
                }
            }
            if (src && !fxSound.empty()) src->PlayOneShot(fxSound);
            break;
        default:
            break;
    }
}

void WeaponFx::DisableFX(int fx) {
    wt::AudioSource* src = aSource.get();
    switch (fx) {
        case kContinuous:
            if (wFX) wFX->SetActive(false);
            if (src) {
                src->Stop();
                // Nothing is lost by clearing the clip, since EnableFX assigns it again before
                // Play.
                src->clip = wt::AssetRef{};
            }
            if (wfxRotation) wfxRotation->StopWFX();
            break;
        case kParticles:
            if (src) {
                src->Stop();
                src->clip = wt::AssetRef{};
            }
            if (wFX)
                for (auto* p : wFX->GetComponentsInChildren<wt::ParticleSystem>(true)) p->Stop(false);
            break;
        default:
            break;
    }
}

// ---- BarrelSpinner ---------------------------------------------------------------------------

void BarrelSpinner::Awake() {
    if (!myTransform) myTransform = wt::Ref<wt::Transform>(transform());
}

void BarrelSpinner::Update() { Advance(wt::Time::deltaTime()); }

// While s is set the speed climbs by speedV per second until it reaches rSpeed; afterwards it
// falls at half that rate, so the barrels run down more slowly than they start. With speedV 100
// and dt 0.02, a step gains 2 or loses 1. Once the speed is no longer above zero, the method
// returns without turning anything.
void BarrelSpinner::Advance(float dt) {
    if (s) {
        if (crSpeed < rSpeed) crSpeed += dt * speedV;
    } else if (crSpeed > 0) {
        crSpeed -= dt * speedV * 0.5f;
    } else {
        return;
    }
    if (wt::Transform* t = myTransform.get()) t->Rotate({crSpeed * dt, 0, 0});
}

// ---- CarWeapon: lifecycle --------------------------------------------------------------------

CarWeapon* CarWeapon::instance() {
    // The cached weapon counts only while it is active and enabled. Otherwise the scene is
    // searched again and the result, which may be null, becomes the new cache.
    if (CarWeapon* w = instance_.get().get(); w && w->isActiveAndEnabled()) return w;
    wt::Engine* e = wt::Engine::Current();
    if (!e) return nullptr;
    CarWeapon* found = FindSceneComponent<CarWeapon>();
    instance_ = wt::Ref<CarWeapon>(found);
    return found;
}

int CarWeapon::InstalledWeapon() {
    // Read from the saved car, not from this component's weaponType. Together with the car's index
    // it is the key under which the remaining rounds are stored.
    return GameData::GetSelectedCar(GameData::PlayerCCar()).cu[CarSaveInfo::kWeapon];
}

void CarWeapon::OnEnable() {
    instance_ = wt::Ref<CarWeapon>(this);
    EnsureFixedShootPoint();
    btnFire = wt::Ref<FireButton>(FindSceneComponent<FireButton>());
    weaponFX = wt::Ref<WeaponFx>(GetComponent<WeaponFx>());
    particleImpact = wt::TemplateRef{kImpactMetal};
    // Every enable: a weapon enabled again is refilled from the table, and the mirrored copy
    // of the third upgrade fires with the table's figures, not the upgraded ones it was cloned with.
    ApplyType();
}

void CarWeapon::ApplyType() {
    // A negative aimBase means the original radius has not been recorded yet. Later calls start
    // again from that record; otherwise the shotgun's halving below would add up over repeated
    // enables, for example 0.2, then 0.1, then 0.05.
    if (aimBase < 0) aimBase = bulletAim;
    bulletAim = aimBase;
    // Declared at function level because b below may refer into it until the method ends.
    GameBalance fallback;
    const GameBalance* balance = FindSceneComponent<GameBalance>();
    if (!balance) {
        wt::Log::Warn("CarWeapon on " + name() + ": the scene has no GameBalance; using default figures");
        balance = &fallback;
    }
    const WeaponBalance& b = balance->GetWeaponBalance(weaponType);
    bullets = b.weaponStartBullets;
    damage = b.weaponDamage;
    // automat decides how Shoot treats effects: when true they start once and run until the
    // trigger is released, when false they are triggered anew for each shot. Both kinds keep
    // firing while the trigger is held.
    switch (weaponType) {
        case WeaponType::machinegun:
            automat = true;
            wfx = WeaponFx::kContinuous;
            break;
        case WeaponType::rocketLauncher:
            automat = false;
            wfx = WeaponFx::kNone;
            break;
        case WeaponType::firegun:
            automat = true;
            wfx = WeaponFx::kParticles;
            bulletForce = kFiregunForce;
            break;
        case WeaponType::shotgun:
            automat = false;
            wfx = WeaponFx::kPerShot;
            bulletAim *= 0.5f;
            break;
        case WeaponType::carabin:
            automat = false;
            wfx = WeaponFx::kPerShot;
            TakeProjectileImpacts();
            break;
    }
}

void CarWeapon::TakeProjectileImpacts() {
    // The carbine shows the impacts of its projectile template. The template is read, not woken.
    if (bulletPrefab.empty()) return;
    try {
        // The built object belongs to p and r points into it, so the effect references are copied
        // out before p goes out of scope. An empty one leaves the weapon's own effect in place, as
        // does a template that fails to build.
        std::unique_ptr<wt::GameObject> p = wt::data::BuildTemplate(bulletPrefab.name);
        const Rocket* r = p ? p->GetComponentInChildren<Rocket>(true) : nullptr;
        if (!r) return;
        if (!r->fxMetalPrefab.empty()) metalHit = r->fxMetalPrefab;
        if (!r->fxPrefab.empty()) particleHit = r->fxPrefab;
    } catch (const wt::DataError& e) {
        wt::Log::Error("CarWeapon on " + name() + ": " + e.what());
    }
}

// Returns the point shots start from, a child of the muzzle set back by kShootPointBack. A missing
// muzzle is looked up by name and finally replaced by the weapon's own transform, so shootPoint is
// set afterwards; CreateFireBullet relies on that.
wt::Transform* CarWeapon::EnsureFixedShootPoint() {
    wt::Transform* muzzle = shootPoint.get();
    if (!muzzle) {
        muzzle = transform()->Find("ShootPoint");
        if (!muzzle) muzzle = transform();
        shootPoint = wt::Ref<wt::Transform>(muzzle);
    }
    wt::Transform* fixed = fixedShootPoint.get();
    if (!fixed || fixed->parent() != muzzle) {
        // A copy of the weapon already carries its own cloned point under its muzzle.
        fixed = muzzle->Find(kFixedShootPointName);
        if (!fixed) fixed = wt::Engine::Get().CreateObject(kFixedShootPointName, muzzle)->transform();
        fixedShootPoint = wt::Ref<wt::Transform>(fixed);
    }
    // The pose is written on each call, so a moved or turned point is put right before the next
    // shot.
    fixed->SetLocalPosition({0, 0, -kShootPointBack});
    fixed->SetLocalRotation(wt::Quat::Identity());
    return fixed;
}

void CarWeapon::Start() {
    btnFire = wt::Ref<FireButton>(FindSceneComponent<FireButton>());
    CarLoadout* loadout = GetComponentInParent<CarLoadout>();
    if (!loadout) loadout = FindSceneComponent<CarLoadout>();
    instance_ = wt::Ref<CarWeapon>(this);  // the upgrades reach this weapon through its link
    if (loadout) loadout->UpgradeAmunition();
    // Taken after the upgrades and before the saved count, so it is the full load even when the
    // car arrives with less. With a full load of 120 and 35 stored, startBullets is 120 and
    // bullets 35; AddAmmo(50) then adds 60, making 95.
    startBullets = bullets;
    const int stored = GameData::LoadCBullets(GameData::PlayerCCar(), InstalledWeapon());
    // Only -1 stands for no stored count. A stored 0 is a real one, and the gun comes back empty.
    if (stored != -1) bullets = stored;
    started_ = true;
    Call(&IHudPanels::ShowBullets, bullets);
}

void CarWeapon::OnDisable() {
    startShoot = false;
    // A gun put away while firing does not leave its flash and sound running.
    if (fxEnable) {
        if (WeaponFx* fx = weaponFX.get()) fx->DisableFX(wfx);
        fxEnable = false;
    }
    attackButton = false;
    // Only a weapon that started holds this car's count; an idle template must not overwrite it.
    if (started_) GameData::SaveCBullets(GameData::PlayerCCar(), InstalledWeapon(), bullets);
}

void CarWeapon::Update() {
    // A gun on a car fires on its car's command (the player's driver fills the player's car's);
    // a gun standing alone follows the scene's fire button.
    if (!car_) car_ = wt::Ref<VehicleController>(GetComponentInParent<VehicleController>());
    if (VehicleController* car = car_.get()) attackButton = car->control.fire;
    else if (FireButton* b = btnFire.get()) attackButton = b->pressing;
    else btnFire = wt::Ref<FireButton>(FindSceneComponent<FireButton>());
    Shoot();
}

// ---- CarWeapon: firing -----------------------------------------------------------------------

void CarWeapon::Shoot() {
    WeaponFx* fx = weaponFX.get();
    if (attackButton && bullets >= 1) {
        // fxEnable keeps a running effect from being restarted on each frame the trigger is held.
        if (automat && !fxEnable) {
            if (fx) fx->EnableFX(wfx);
            fxEnable = true;
        }
        if (!startShoot) {
            if (!automat && fx) fx->EnableFX(wfx);
            StartRoutine("StartShoot");
        }
    } else if (fxEnable) {
        // Reached when the trigger is released and also when the rounds run out, so an empty gun
        // falls silent although the trigger is still held.
        if (fx) fx->DisableFX(wfx);
        fxEnable = false;
    }
}

wt::Routine CarWeapon::StartShoot() {
    startShoot = true;
    // Cleared however the routine ends, also when the weapon is switched off halfway.
    struct Guard {
        // The guard lives in the coroutine's frame, so its destructor runs at the normal end and
        // also when the frame is destroyed during the wait.
        bool& flag;
        ~Guard() { flag = false; }
    } guard{startShoot};
    // With unlimW set a shot adds a round instead of taking one, and at the top of the int range
    // the count stays where it is.
    bullets = Saturate(int64_t{bullets} + (unlimW ? 1 : -1));
    Call(&IHudPanels::ShowBullets, bullets);
    Fire();
    // The shot has already gone out, so this is the gap before the next one. fireSpeed is
    // therefore a length of time, and a larger value means slower fire.
    co_await wt::Wait(fireSpeed);
}

void CarWeapon::Fire() {
    switch (weaponType) {
        case WeaponType::machinegun:
        case WeaponType::carabin: CreateRaycastBullet(); break;
        case WeaponType::rocketLauncher: CreatePhysicBullet(); break;
        case WeaponType::firegun: CreateFireBullet(); break;
        case WeaponType::shotgun: CreateShotgunBullet(); break;
    }
}

bool CarWeapon::Cast(wt::Vec3 origin, wt::Vec3 dir, wt::RaycastHit& out) const {
    // The shots start behind the muzzle, so the sweep crosses the car that carries the gun:
    // its own colliders are looked through (a sweep that starts inside a collider ignores it).
    const wt::Rigidbody* own = GetComponentInParent<wt::Rigidbody>();
    const wt::Vec3 d = dir.Normalized();
    float travelled = 0;
    // Each pass that meets the gun's own car moves the origin just beyond that hit and shortens
    // the remaining reach. An own collider at 1.5 gives a step of 1.51; a target 10 further on is
    // then reported at 11.51 from the original start. The sweep gives up after eight passes or at
    // kRange, and out is meaningful only when the result is true.
    for (int i = 0; i < 8 && travelled < kRange; ++i) {
        if (!wt::Physics::SphereCast(origin, bulletAim, d, out, kRange - travelled)) return false;
        // The test of own is needed for a gun without a body above it: a collider that has no body
        // either would otherwise compare equal, null to null, and be skipped as part of the car.
        if (!own || out.rigidbody != own) {
            out.distance += travelled;
            return true;
        }
        const float step = out.distance + 0.01f;
        origin = origin + d * step;
        travelled += step;
    }
    return false;
}

void CarWeapon::Bullet(float xr, float yr, bool metalOnBarrels) {
    wt::Transform* from = EnsureFixedShootPoint();
    // xr and yr are offsets per unit of forward travel, so 0.1 bends the shot by about 5.7
    // degrees.
    const wt::Vec3 dir = from->TransformDirection(wt::Vec3{xr, yr, 1});
    wt::RaycastHit h;
    const bool struck = Cast(from->position(), dir, h);
    // The streak runs from the muzzle to what was hit, or out to the bullet's reach.
    if (!tracer.empty()) {
        const wt::Vec3 muzzle = shootPoint ? shootPoint->position() : from->position();
        const wt::Vec3 end = struck ? h.point : from->position() + dir.Normalized() * kRange;
        const wt::Vec3 run = end - muzzle;
        const float len = run.Length();
        // The shot starts behind the muzzle and may strike something before reaching it; the
        // streak would then point backwards, which the dot product rules out. The minimum length
        // also keeps the division by len away from zero.
        if (len > 0.5f && wt::Dot(run, dir) > 0) {
            if (wt::GameObject* g = wt::ObjectPool::Spawn(tracer, muzzle + run * 0.5f, wt::Quat::LookRotation(run / len))) {
                // Placed halfway and stretched to len along z, a model one unit long reaches
                // exactly from the muzzle to the end point.
                g->transform()->SetLocalScale({kTracerWidth, kTracerWidth, len});
                wt::ObjectPool::Despawn(g, kTracerLife);
            }
        }
    }
    if (!struck) return;
    wt::GameObject* target = h.gameObject();
    if (!target) return;
    // A miss has returned by now, so hit keeps describing the last object struck.
    hit = ShotHit{true, h.point, h.normal, h.distance, wt::Ref<wt::GameObject>(target)};

    // Lifted slightly off the surface, so the effect does not lie in the same plane as it.
    const wt::Vec3 at = h.point + h.normal * 0.001f;
    const wt::Quat facing = wt::Quat::FromToRotation(wt::Vec3::Up(), h.normal);
    const bool enemy = target->CompareTag("Enemy");
    const bool barrel = target->CompareTag("Bochka");
    const bool player = target->CompareTag("Player");
    // Enemies get their own effect below, and a hit on the player shows none and deals no damage.
    // Barrels show the metal effect only for shotgun pellets, while other objects show it for
    // either kind of shot.
    if (!enemy && !player && (!barrel || metalOnBarrels)) SpawnEffect(metalHit, at, facing, kImpactLife);
    if (enemy) {
        // A substring match, so names with something added before or after it are still
        // recognised.
        const bool car = target->name().find("CarAI") != std::string::npos;
        // Effects first: the damage may destroy the target (and so its name).
        SpawnEffect(car ? particleImpact : particleHit, at, facing, kImpactLife);
        wt::SendMessage(target, "GetDamage", damage);
    } else if (barrel) {
        wt::SendMessage(target, "GetDamage", damage);
    }
}

void CarWeapon::CreateRaycastBullet() {
    // The sideways spread is three times the vertical one: a tochnost of 0.03 gives up to 0.03
    // across and 0.01 up or down. Larger values scatter more.
    xRange = wt::Random::Range(-tochnost, tochnost);
    yRange = wt::Random::Range(-tochnost / 3, tochnost / 3);
    Bullet(xRange, yRange, false);
}

void CarWeapon::CreateShotgunBullet() {
    for (int i = 0; i < kShotgunPellets; ++i) {
        // The pellets form a wide, flat fan: with tochnost 0.03 they spread up to 0.3 sideways but
        // only 0.002 vertically. Each goes through Bullet on its own and deals the full damage,
        // while StartShoot has taken a single round for the lot.
        xRange = wt::Random::Range(-10 * tochnost, 10 * tochnost);
        yRange = wt::Random::Range(-tochnost / 15, tochnost / 15);
        Bullet(xRange, yRange, true);
    }
}

wt::GameObject* CarWeapon::Launch(wt::Transform* from) {
    if (bulletPrefab.empty()) return nullptr;
    wt::GameObject* g = wt::ObjectPool::Spawn(bulletPrefab, from->position(), from->rotation());
    if (!g) return nullptr;
    // A projectile without a rigidbody gets no push but is still returned, so the caller can time
    // its removal.
    if (auto* rb = g->GetComponent<wt::Rigidbody>()) rb->AddForce(from->forward() * bulletForce);
    return g;
}

void CarWeapon::CreatePhysicBullet() { Launch(EnsureFixedShootPoint()); }

void CarWeapon::CreateFireBullet() {
    wt::Transform* from = EnsureFixedShootPoint();
    wt::Transform* muzzle = shootPoint.get();
    // The three flames fan out at -7.5, 0 and +7.5 degrees; the muzzle gets its exact pose back
    // so that rounding never makes it drift.
    const wt::Quat rest = muzzle->localRotation();
    // Starts two steps to one side because the loop turns before it launches: -15 becomes -7.5 for
    // the first flame. The launch point is a child of the muzzle and swings with it.
    muzzle->Rotate({0, -2 * kFlameStep, 0});
    for (int i = 0; i < kFlames; ++i) {
        muzzle->Rotate({0, kFlameStep, 0});
        if (wt::GameObject* g = Launch(from)) wt::ObjectPool::Despawn(g, kFlameLife);
    }
    muzzle->SetLocalRotation(rest);
}

void CarWeapon::AddAmmo(int a) {
    const int full = startBullets;
    // A percentage of this weapon's full load, with the fraction cut off: 25 percent of 50 rounds
    // adds 12. The sum is not capped at the full load, only at the range of int.
    const int n = Saturate(int64_t{a} * full / 100);
    // The same amount goes to the other weapons found as well, whatever their own full load, so
    // copies of the gun stay in step with this one.
    for (CarWeapon* w : wt::Engine::Get().FindObjectsOfType<CarWeapon>())
        w->bullets = a == kFullRefill ? full : Saturate(int64_t{w->bullets} + n);
    Call(&IHudPanels::ShowBullets, bullets);
}

}  // namespace game
