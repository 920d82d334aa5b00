// The player car's weapon: fires while the fire button is held, counts its rounds and delivers
// the hits. Bullet weapons sweep a sphere along the muzzle's axis and hurt what it touches at
// once ("GetDamage" to the hit collider's object); the rocket launcher and the flame thrower
// launch projectile templates whose own components deal the damage.
//
// WeaponFx switches the weapon's sound and visual effect; BarrelSpinner spins the machine gun's
// barrels up while it fires and lets them coast down after.
#pragma once

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "game/core/weapon_type.h"

namespace game {

class FireButton;
class VehicleController;
class BarrelSpinner;

class WeaponFx : public wt::Behaviour {
    WT_COMPONENT(WeaponFx)
public:
    // Effect styles passed by the weapon.
    static constexpr int kContinuous = 0;  // shown while firing, with the spinning barrels
    static constexpr int kNone = 1;        // the projectile is the effect
    static constexpr int kParticles = 2;   // looping sound and particle systems while firing
    static constexpr int kPerShot = 3;     // a copy of the effect at each shot

    wt::Ref<wt::AudioSource> aSource;  // the weapon object's source, taken when enabled
    wt::AssetRef fxSound;              // "asset:clip/NAME"
    wt::Ref<wt::GameObject> wFX;       // the effect object; for the per-shot style, copied
    wt::Ref<BarrelSpinner> wfxRotation;
    wt::Ref<wt::Transform> wfxTransform;  // where per-shot effects appear

    // How long a per-shot copy of the effect stays before it goes.
    static constexpr float kShotEffectLife = 1.0f;

    void OnEnable() override;
    void EnableFX(int fx);
    void DisableFX(int fx);
};

class BarrelSpinner : public wt::Behaviour {
    WT_COMPONENT(BarrelSpinner)
public:
    wt::Ref<wt::Transform> myTransform;  // what turns; its own object's when unset
    bool s = false;                      // spinning wanted
    float rSpeed = 500;                  // top speed, degrees per second
    float speedV = 900;                  // spin-up rate, degrees per second per second
    float crSpeed = 0;                   // current speed

    void Awake() override;
    void Update() override;
    // Advances the spin by dt seconds.
    void Advance(float dt);
    void PlayWFX() { s = true; }
    void StopWFX() { s = false; }
};

// What the last bullet hit; the object is a weak handle, so the record is safe to keep.
struct ShotHit {
    bool any = false;
    wt::Vec3 point;
    wt::Vec3 normal;
    float distance = 0;
    wt::Ref<wt::GameObject> object;
};

class CarWeapon : public wt::Behaviour {
    WT_COMPONENT(CarWeapon)
public:
    bool attackButton = false;           // the fire button is held (copied every frame)
    bool automat = false;                // its effect runs continuously while firing
    wt::Ref<FireButton> btnFire;         // the scene's fire button
    float bulletAim = 1;                 // radius of the cast sphere
    float bulletForce = 1000;            // launches projectiles
    wt::TemplateRef bulletPrefab;        // projectile (rocket, flame)
    int bullets = 500;                   // rounds left
    int damage = 20;                     // per bullet hit; from the balance figures
    float fireSpeed = 0.16f;             // seconds between shots
    bool fxEnable = false;               // the continuous effect is on
    ShotHit hit;                         // last cast hit
    wt::TemplateRef metalHit{"ImpactMetal10"};  // impact on anything but an enemy
    wt::TemplateRef particleHit{"ImpactHit"};   // impact on a foot enemy
    wt::TemplateRef particleImpact;      // impact on an enemy car
    wt::TemplateRef tracer{"Tracer"};    // a bright streak from the muzzle along each bullet
    wt::Ref<wt::Transform> shootPoint;   // muzzle
    wt::Ref<wt::Transform> fixedShootPoint;  // origin and axes of every shot
    int startBullets = 0;                // full magazine, basis of refills
    bool startShoot = false;             // a shot cycle is running
    float tochnost = 0.03f;              // spread: half-width of the random aim offset
    bool unlimW = false;                 // developer switch: each shot adds a round
    wt::Ref<WeaponFx> weaponFX;
    WeaponType weaponType = WeaponType::machinegun;
    int wfx = 0;                         // effect style passed to WeaponFx
    float xRange = 0, yRange = 0;        // last random aim offsets
    // The sphere radius the type's factor applies to, taken at the first enable (-1 before), so
    // enabling again (or a copy of a shotgun) does not halve it twice.
    float aimBase = -1;

    static constexpr float kRange = 50;             // reach of a bullet
    static constexpr float kShootPointBack = 5;     // the shots start this far behind the muzzle
    static constexpr int kShotgunPellets = 7;
    static constexpr int kFlames = 3;
    static constexpr float kFlameStep = 7.5f;       // degrees between flames
    static constexpr float kFlameLife = 0.7f;
    static constexpr float kFiregunForce = 1200;
    static constexpr float kImpactLife = 2.0f;      // an impact effect goes after this
    static constexpr float kTracerLife = 0.06f;     // a tracer shows for about a frame or two
    static constexpr float kTracerWidth = 0.07f;
    static constexpr int kFullRefill = 101;         // AddAmmo: back to a full magazine
    static constexpr const char* kImpactMetal = "ImpactMetal10";

    // The weapon of the current scene: the last one enabled, or else the first found.
    static CarWeapon* instance();

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    // The firing decision of one frame.
    void Shoot();
    wt::Routine StartShoot();
    void CreateRaycastBullet();
    void CreatePhysicBullet();
    void CreateFireBullet();
    void CreateShotgunBullet();
    // a = 101: every weapon in the scene back to this one's full magazine; otherwise a percent
    // of this one's full magazine added to every weapon in the scene.
    void AddAmmo(int a);

    // The installed weapon number of the chosen car (the "CB" key's second part).
    static int InstalledWeapon();

private:
    static inline wt::StaticField<wt::Ref<CarWeapon>> instance_;
    void ApplyType();
    void TakeProjectileImpacts();
    wt::Transform* EnsureFixedShootPoint();
    // One bullet with the given aim offsets; `metalOnBarrels` is the shotgun's rule.
    void Bullet(float xr, float yr, bool metalOnBarrels);
    // A sphere cast that looks through the car carrying the weapon.
    bool Cast(wt::Vec3 origin, wt::Vec3 dir, wt::RaycastHit& out) const;
    void Fire();
    wt::GameObject* Launch(wt::Transform* from);
    wt::Ref<VehicleController> car_;  // the car it sits on, whose control record it fires by
    bool started_ = false;  // Start has run: the count is this car's and worth carrying over
};

// Spawns a short-lived copy of an effect template (no effect when the template is empty).
void SpawnEffect(const wt::TemplateRef& t, wt::Vec3 pos, wt::Quat rot, float life);

}  // namespace game
