// The voices of the foot enemies. AISounds (gunmen) picks from lists and keeps alert calls rare
// across the whole scene; SimpleAISounds (brawlers) has one clip of each kind and a running loop.
#pragma once

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

namespace game {

class AISounds : public wt::Behaviour {
    WT_COMPONENT(AISounds)
public:
    wt::AssetRef moveSound;  // kept for the data; gunmen make no running sound
    std::vector<wt::AssetRef> damageSound;
    std::vector<wt::AssetRef> detectSound;
    std::vector<wt::AssetRef> dieSound;
    wt::AssetRef attackSound;
    wt::Ref<wt::AudioSource> a;
    bool startDamageSound = false;
    // One alert call every 10 s in the whole scene.
    static inline wt::StaticField<bool> startDetectSound{false};

    static constexpr float kDetectQuiet = 10;
    static constexpr float kDamageQuiet = 1;

    void OnEnable() override;
    void DamageSound();
    void DieSound();
    void AttackSound();
    void DetectSound();
    void MoveSound() {}
    void ClearDamageSound();
    std::string Check() const;

private:
    wt::AudioSource* Source();
};

class SimpleAISounds : public wt::Behaviour {
    WT_COMPONENT(SimpleAISounds)
public:
    wt::AssetRef moveSound;
    wt::AssetRef damageSound;
    wt::AssetRef dieSound;
    wt::AssetRef attackSound;
    wt::Ref<wt::AudioSource> a;

    void Start() override;
    void MoveSound();
    void DamageSound();
    void DieSound();
    void AttackSound();

private:
    wt::AudioSource* Source();
};

}  // namespace game
