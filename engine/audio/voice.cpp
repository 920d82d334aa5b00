/*
 * Tracks what a sound source is playing: one main playback of its clip and a list of overlapping
 * one-shots. Play and PlayOneShot start playbacks, Advance moves their clocks by frame time
 * multiplied by pitch and drops those that have finished, and Gain works out loudness for a
 * listener. Pausing freezes the main playback and the one-shots together.
 */
#include "engine/audio/voice.h"

#include <atomic>
#include <cmath>

namespace wt {

namespace {

std::atomic<uint64_t> gNextPlaybackId{1};

// Relaxed ordering is enough because only the number's uniqueness matters, not the order of other
// memory accesses.
uint64_t NextId() { return gNextPlaybackId.fetch_add(1, std::memory_order_relaxed); }

// NaN keeps the old value; anything else (infinities included) is clamped into range.
float Tame(float v, float lo, float hi, float keep) { return std::isnan(v) ? keep : std::clamp(v, lo, hi); }

// A finite cap, so infinite distances cannot produce infinity minus infinity, which is NaN, in the
// linear rolloff.
constexpr float kFar = 1e30f;

}  // namespace

float RolloffGain(RolloffMode mode, float distance, float minDistance, float maxDistance) {
    distance = Tame(distance, 0, kFar, 0);
    minDistance = Tame(minDistance, 0, kFar, 0);
    maxDistance = Tame(maxDistance, 0, kFar, 0);
    if (distance <= minDistance) return 1.0f;
    if (mode == RolloffMode::Linear) {
        // Also catches a maximum at or below the minimum, so the divisor below is positive. With
        // range 2 to 10, distance 4 gives 6 / 8 = 0.75.
        if (distance >= maxDistance) return 0.0f;
        return (maxDistance - distance) / (maxDistance - minDistance);
    }
    // Logarithmic: inverse distance; a zero minimum would be silent everywhere, so it hears as 1 m.
    float ref = minDistance > 0 ? minDistance : 1.0f;
    // Past the maximum the gain levels off instead of reaching zero: with range 2 to 10, distance
    // 50 gives 2 / 10 = 0.2.
    float d = std::max(std::min(distance, std::max(maxDistance, minDistance)), ref);
    return std::min(1.0f, ref / d);
}

Voice::Voice() = default;

void Voice::SetClip(ClipPtr clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = std::move(clip);
}

void Voice::SetVolume(float v) { volume_ = Tame(v, 0, 1, volume_); }

void Voice::SetPitch(float p) { pitch_ = Tame(p, kMinPitch, kMaxPitch, pitch_); }

void Voice::SetSpatialBlend(float blend) { spatialBlend_ = Tame(blend, 0, 1, spatialBlend_); }

void Voice::SetMinDistance(float d) { minDistance_ = Tame(d, 0, kFar, minDistance_); }

void Voice::SetMaxDistance(float d) { maxDistance_ = Tame(d, 0, kFar, maxDistance_); }

void Voice::StartMain() {
    main_.clip = clip_;
    main_.volumeScale = 1;
    main_.id = NextId();
    main_.seek++;
    // Negative pitch runs backwards, so it starts at the end; from zero, Step would finish it at
    // once.
    main_.time = pitch_ < 0 ? clip_->lengthSeconds() : 0.0;
    mainActive_ = true;
}

void Voice::Play() {
    // A paused main playback resumes where it was; a running one restarts.
    if (paused_ && mainActive_) {
        paused_ = false;
        return;
    }
    paused_ = false;
    if (!clip_ || clip_->sampleCount() == 0) {
        mainActive_ = false;
        main_ = Playback{};
        return;
    }
    StartMain();
}

void Voice::Stop() {
    mainActive_ = false;
    paused_ = false;
    main_ = Playback{};
    oneShots_.clear();
}

void Voice::Pause() {
    // Pausing a silent voice does nothing, since a lingering pause would hold back later
    // one-shots.
    if (isPlaying()) paused_ = true;
}

void Voice::UnPause() { paused_ = false; }

void Voice::PlayOneShot(ClipPtr clip, float volumeScale) {
    if (!clip || clip->sampleCount() == 0) return;
    // New one-shots go to the back, so the front one is the oldest.
    if (static_cast<int>(oneShots_.size()) >= kMaxOneShots) oneShots_.erase(oneShots_.begin());
    Playback p;
    // Must read the clip before it is moved from below.
    p.time = pitch_ < 0 ? clip->lengthSeconds() : 0.0;
    p.clip = std::move(clip);
    p.volumeScale = Tame(volumeScale, 0, kFar, 1.0f);
    p.id = NextId();
    oneShots_.push_back(std::move(p));
}

bool Voice::isPlaying() const { return !paused_ && (mainActive_ || !oneShots_.empty()); }

void Voice::SetTime(float t) {
    if (!clip_ || std::isnan(t)) return;
    main_.time = std::clamp(static_cast<double>(t), 0.0, clip_->lengthSeconds());
    main_.seek++;
}

bool Voice::Step(Playback& p, double dt, bool looping) const {
    double len = p.clip->lengthSeconds();
    p.time += dt * static_cast<double>(pitch_);
    if (looping) {
        // fmod keeps the sign: in a 2 s loop, -0.2 becomes 1.8.
        p.time = std::fmod(p.time, len);
        if (p.time < 0) p.time += len;
        return true;
    }
    // Within half a sample of the end counts as the end, so sums of frame times that fall a
    // rounding error short still finish on the frame they should.
    double eps = 0.5 / p.clip->sampleRate();
    if (pitch_ > 0 && p.time >= len - eps) return false;
    if (pitch_ < 0 && p.time <= eps) return false;
    return true;
}

void Voice::Advance(double dt) {
    // The negated test rejects NaN too.
    if (paused_ || !(dt > 0) || !std::isfinite(dt)) return;
    if (mainActive_) {
        // The main playback follows the source's clip; a clip swapped under it has already
        // stopped it (SetClip), so main_.clip == clip_ here.
        if (!Step(main_, dt, loop_)) {
            mainActive_ = false;
            main_ = Playback{};
        }
    }
    for (size_t i = 0; i < oneShots_.size();) {
        if (Step(oneShots_[i], dt, false))
            ++i;
        else
            oneShots_.erase(oneShots_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

float Voice::Gain(const AudioListenerState& listener, float scale) const {
    if (mute_) return 0.0f;
    float g = volume_ * Tame(listener.volume, 0, 1, 1) * scale;
    if (spatialBlend_ > 0) {
        float d = Distance(position_, listener.position);
        float att = RolloffGain(rolloff_, d, minDistance_, maxDistance_);
        // Attenuation 0.2 at blend 0.5 multiplies the gain by 0.6.
        g *= mathf::LerpUnclamped(1.0f, att, spatialBlend_);
    }
    return g;
}

}  // namespace wt
