#include "game/vehicle/skid_audio.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/skid_marks.h"

namespace game {

WT_REGISTER(WheelSkid, wt::Behaviour) {
    t.Field("m_SlipLimit", &WheelSkid::m_SlipLimit);
    t.Field("skidAudio", &WheelSkid::skidAudio);
    t.Field("wheel", &WheelSkid::wheel);
}

WT_REGISTER(SkidAudio, wt::Behaviour) {
    t.Field("pl", &SkidAudio::pl);
    t.Field("m_AudioSource", &SkidAudio::m_AudioSource);
    t.Field("playingAudio", &SkidAudio::playingAudio);
    t.Op("PlayAudio", &SkidAudio::PlayAudio);
    t.Op("StopAudio", &SkidAudio::StopAudio);
    t.Routine("StartPlayAudio", &SkidAudio::StartPlayAudio);
}

void WheelSkid::Start() {
    if (!skidAudio) skidAudio = wt::Ref<SkidAudio>(GetComponentInParent<SkidAudio>());
    if (!wheel) wheel = wt::Ref<wt::WheelCollider>(GetComponent<wt::WheelCollider>());
}

void WheelSkid::FixedUpdate() {
    wt::WheelHit hit;
    const bool grounded = wheel && wheel->GetGroundHit(hit);
    const bool skid = grounded && CheckSlip(hit.forwardSlip, hit.sidewaysSlip);
    if (!skid && markTrack_ < 0) return;  // never skidded: no marks object needed
    SkidMarks* marks = SkidMarks::Scene();
    if (marks_.get() != marks) {
        marks_ = wt::Ref<SkidMarks>(marks);
        markTrack_ = marks->NewTrack();
    }
    if (!skid) {
        // A slip that dips under the limit for a step or two does not break the strip.
        if (wt::Time::time() - lastSkid_ > kMarkGrace) marks->Lift(markTrack_);
        return;
    }
    lastSkid_ = wt::Time::time();
    const float over = std::max(std::fabs(hit.forwardSlip), std::fabs(hit.sidewaysSlip)) / std::max(m_SlipLimit, 1e-3f);
    marks->Leave(markTrack_, hit.point, hit.sidewaysDir, 0.6f + 0.4f * (over - 1));
}

bool WheelSkid::CheckSlip(float forwardSlip, float sidewaysSlip) {
    if (std::fabs(forwardSlip) >= m_SlipLimit || std::fabs(sidewaysSlip) >= m_SlipLimit) {
        if (skidAudio) skidAudio->PlayAudio();
        return true;
    }
    return false;
}

void SkidAudio::Start() {
    auto* source = gameObject()->AddComponent<wt::AudioSource>();
    source->playOnAwake = false;
    source->volume = kVolume;
    source->loop = true;  // the skid clip is a loop; it runs until the skid ends
    source->clip = wt::AssetRef{"clip", kClip};
    m_AudioSource = wt::Ref<wt::AudioSource>(source);
    for (int i = 0; i < transform()->childCount(); ++i) {
        wt::GameObject* wheel = transform()->GetChild(i)->gameObject();
        auto* sensor = wheel->GetComponent<WheelSkid>();
        if (!sensor) sensor = wheel->AddComponent<WheelSkid>();
        sensor->skidAudio = wt::Ref<SkidAudio>(this);
    }
}

void SkidAudio::PlayAudio() {
    pl = true;
    if (playingAudio) return;
    if (m_AudioSource) m_AudioSource->Play();
    playingAudio = true;
    StartRoutine("StartPlayAudio");
}

wt::Routine SkidAudio::StartPlayAudio() {
    // One routine keeps checking while reports keep coming; starting a fresh one for every
    // period would behave the same.
    struct Guard {
        bool& playing;
        ~Guard() { playing = false; }  // also when the wheels' object goes inactive halfway
    } guard{playingAudio};
    do {
        pl = false;
        co_await wt::Wait(kCheckInterval);
    } while (pl);
    StopAudio();
}

void SkidAudio::StopAudio() {
    if (!playingAudio) return;
    if (m_AudioSource) m_AudioSource->Stop();
    playingAudio = false;
}

}  // namespace game
