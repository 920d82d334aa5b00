// Tyre-skid sound: each wheel reports a skid while its slip is over the limit; the sound keeps
// going while reports keep coming at least every 0.1 s and stops soon after the last one.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/wheel_collider.h"

namespace game {

class SkidAudio;

// The per-wheel sensor, put on every direct child of the SkidAudio's object at start.
class WheelSkid : public wt::Behaviour {
    WT_COMPONENT(WheelSkid)
public:
    float m_SlipLimit = 0.7f;
    wt::Ref<SkidAudio> skidAudio;  // the one in its parents
    wt::Ref<wt::WheelCollider> wheel;  // on its own object

    void Start() override;
    void FixedUpdate() override;
    // Reports a skid when either slip of the wheel's ground contact reaches the limit; true then.
    bool CheckSlip(float forwardSlip, float sidewaysSlip);

    static constexpr float kMarkGrace = 0.15f;  // s under the limit before the strip ends

private:
    int markTrack_ = -1;  // this wheel's strip in the scene's skid marks
    float lastSkid_ = -1e9f;
    wt::Ref<class SkidMarks> marks_;
};

class SkidAudio : public wt::Behaviour {
    WT_COMPONENT(SkidAudio)
public:
    bool pl = false;           // a skid was reported since the last check
    wt::Ref<wt::AudioSource> m_AudioSource;
    bool playingAudio = false;

    static constexpr float kVolume = 0.5f;
    static constexpr float kCheckInterval = 0.1f;
    static constexpr const char* kClip = "SkidClip";

    void Start() override;
    void PlayAudio();
    void StopAudio();
    wt::Routine StartPlayAudio();
};

}  // namespace game
