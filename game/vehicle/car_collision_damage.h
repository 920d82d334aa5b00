// Ramming: the player car's contacts hurt what it hits (never the car itself) and play a hit
// sound whose loudness follows the impact.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace game {

// Messages and tags of ramming.
inline constexpr std::string_view kTagEnemy = "Enemy";
inline constexpr std::string_view kTagBarrel = "Bochka";
inline constexpr std::string_view kMsgCollisionDamage = "GetCollisinDamage";  // bool: touching
inline constexpr std::string_view kMsgGetDamage = "GetDamage";                // int points

class CarCollisionDamage : public wt::Behaviour {
    WT_COMPONENT(CarCollisionDamage)
public:
    float collisionDamage = 1;  // damage per m/s of forward speed; the loadout sets it
    wt::Ref<wt::Rigidbody> playerRigid;
    wt::Ref<wt::Transform> playerRigidTransform;
    wt::Ref<wt::AudioSource> aSource;  // on a child made at start
    bool startPlaySound = false;       // a hit sound is playing
    wt::AssetRef carHitSound;
    float damageVolume = 10;           // quietest hit, in m/s of impact; from the session
    // Sparks where the car rams (from kSparkSpeed) or scrapes along something while moving.
    wt::TemplateRef sparks{"Sparks"};

    static constexpr int kBarrelDamage = 50;
    static constexpr float kMinRamSpeed = 3;       // m/s; slower rams deal nothing
    static constexpr float kLoudestImpact = 20;    // m/s of impact at full volume
    static constexpr float kHitSoundHold = 0.35f;  // s before another hit can sound
    static constexpr float kSparkSpeed = 3;        // m/s of impact for sparks
    static constexpr float kScrapeSpeed = 4;       // m/s of the car while touching
    static constexpr float kScrapeInterval = 0.12f;  // s between sparks of a scrape

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const wt::Collision& c) override;
    void OnCollisionExit(const wt::Collision& c) override;

    // The damage the car's current forward (or backward) speed deals; sideways sliding
    // deals nothing.
    int GetCollisionDamage() const;
    // The same for a velocity in the car's own axes.
    int DamageAtLocalVelocity(wt::Vec3 localVelocity) const;

    // The car started or stopped touching `other`; `relativeSpeed` is the impact speed.
    void ContactBegan(wt::GameObject* other, float relativeSpeed);
    void ContactEnded(wt::GameObject* other);

    void HitSound(float a);
    wt::Routine StartPlaySound();
    // Sparks at a world point, thrown along `normal`.
    void Sparks(wt::Vec3 point, wt::Vec3 normal);
    int sparksShown() const { return sparksShown_; }

private:
    int touching_ = 0;             // contacts begun and not yet ended
    wt::Vec3 contactLocal_;        // the last contact point, in the car's axes
    wt::Vec3 contactNormalLocal_;
    float lastSpark_ = -1e9f;
    int sparksShown_ = 0;
};

}  // namespace game
