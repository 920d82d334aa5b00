// The player car's health: what the HUD shows, the damage smoke and fire, the end of a run when
// the health is gone, and the refills of the continue, restart and repair paths.
//
// Everything that hurts the player ends in ApplyDamage (also the "ApplyDamage" message).
// Ramming never costs the car health.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

namespace game {

class PlayerHealth : public wt::Behaviour {
    WT_COMPONENT(PlayerHealth)
public:
    // The player's car of the current scene: the last one enabled, or else the first found.
    static PlayerHealth* instance();

    wt::Ref<wt::AudioSource> aSource;  // the car's own source, taken at MyStart
    int currentHealth = 0;             // below 0 after the killing blow
    wt::AssetRef damageSound;          // each survived hit; from the session at MyStart
    wt::AssetRef dieSound;             // once, when the run ends
    int health = 100;                  // the maximum; the loadout sets it before MyStart
    wt::Ref<wt::GameObject> smokeParticle;  // damage smoke; its first child is the fire
    bool startGameOver = false;        // the game-over routine is running
    bool unlimHealth = false;          // developer switch: hits heal, smoke is left alone

    // Health thresholds of the damage effects, in points whatever the car's maximum.
    static constexpr int kSmokeAbove = 50;  // no smoke above this
    static constexpr int kFireBelow = 26;   // fire below this
    // What the refills add (capped at `health`).
    static constexpr int kRefill = 1000;
    static constexpr float kGameOverDelay = 0.5f;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

    // Called by the loadout once it has set `health`: the carried-over health of this car (or
    // full health) becomes current.
    void MyStart();
    void ApplyDamage(int damage);
    void AddHealth(int h);
    // Refreshes the HUD and the smoke from currentHealth.
    void SetHealth();
    void RestartHealth();
    // A rewarded video was watched: back in the game with the health topped up.
    void RewContinue();
    // Restores the snapshot of the mission start: money, ammunition, health.
    void LoadC();
    wt::Routine StartGameOver();

private:
    static inline wt::StaticField<wt::Ref<PlayerHealth>> instance_;
    void PlayOnce(const wt::AssetRef& clip);
    void Refill(int h);
    void ShowSmoke(float scale, bool fire);
    bool inPlay_ = false;  // MyStart has run: the health is this car's and worth carrying over
};

}  // namespace game
