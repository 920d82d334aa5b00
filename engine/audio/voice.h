// The logical model of a sound source. It is the source of truth: playback time, clip ends and
// loops advance with the frame time whether or not a sound device exists, so headless runs see
// exactly what a desktop run sees. The device (audio_device.h) only follows this state.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/math.h"

namespace wt {

enum class RolloffMode { Logarithmic, Linear };

// Distance attenuation of a fully 3D source, 0..1.
// Linear: 1 up to minDistance, falling straight to 0 at maxDistance.
// Logarithmic: minDistance / distance beyond minDistance, held at its maxDistance value beyond.
float RolloffGain(RolloffMode mode, float distance, float minDistance, float maxDistance);

// The global listener: where the ears are, the master volume and the master pause.
struct AudioListenerState {
    Vec3 position;
    Quat rotation;
    float volume = 1.0f;  // 0..1, scales every source
    bool paused = false;  // freezes every source that does not ignore the listener pause
};

class Voice {
public:
    static constexpr float kMinPitch = -3.0f;
    static constexpr float kMaxPitch = 3.0f;
    // Concurrent one-shots per source; the oldest is dropped beyond this.
    static constexpr int kMaxOneShots = 16;

    // One sound that is heard: the main clip or a one-shot. `id` is unique in the process and
    // stays the same for the whole playback; `seek` changes whenever its position jumps.
    struct Playback {
        ClipPtr clip;
        double time = 0;  // seconds into the clip
        float volumeScale = 1;
        uint64_t id = 0;
        uint32_t seek = 0;
    };

    Voice();

    // Setting a different clip stops the source; setting the clip it already has changes nothing.
    void SetClip(ClipPtr clip);
    const ClipPtr& clip() const { return clip_; }

    void SetVolume(float v);  // clamped to 0..1
    float volume() const { return volume_; }
    // Clamped to -3..3. A negative pitch plays backwards; 0 holds the position.
    void SetPitch(float p);
    float pitch() const { return pitch_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool loop() const { return loop_; }
    // A muted source keeps playing, silently.
    void SetMute(bool mute) { mute_ = mute; }
    bool mute() const { return mute_; }
    void SetIgnoreListenerPause(bool v) { ignoreListenerPause_ = v; }
    bool ignoreListenerPause() const { return ignoreListenerPause_; }

    void SetSpatialBlend(float blend);  // 0 = 2D, 1 = fully 3D; clamped
    float spatialBlend() const { return spatialBlend_; }
    void SetRolloffMode(RolloffMode mode) { rolloff_ = mode; }
    RolloffMode rolloffMode() const { return rolloff_; }
    void SetMinDistance(float d);  // >= 0
    float minDistance() const { return minDistance_; }
    void SetMaxDistance(float d);  // >= minDistance is not enforced: a smaller max silences beyond min
    float maxDistance() const { return maxDistance_; }
    void SetPosition(Vec3 p) { position_ = p; }
    Vec3 position() const { return position_; }

    // Starts the clip from its start (its end when the pitch is negative). A paused source
    // resumes from where it was paused instead.
    void Play();
    // Stops the clip and every one-shot; the time goes back to 0.
    void Stop();
    // Holds the clip and the one-shots where they are. No effect on a stopped source.
    void Pause();
    void UnPause();
    // Plays a clip once on top of whatever plays, with this source's settings and
    // volume × volumeScale. Fire and forget: it ends by itself; Stop ends it early.
    void PlayOneShot(ClipPtr clip, float volumeScale = 1.0f);

    // True while the clip plays (not paused) or any one-shot does.
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Position of the main clip in seconds.
    float time() const { return static_cast<float>(main_.time); }
    // Moves the main clip's position (clamped to the clip).
    void SetTime(float t);

    // Moves playback on by dt seconds of real (unscaled) time.
    void Advance(double dt);

    // Loudness 0..1 heard at the listener: volume, mute, master volume and spatial attenuation.
    // `scale` is the one-shot volume scale (1 for the main clip).
    float Gain(const AudioListenerState& listener, float scale = 1.0f) const;

    // What is heard right now: the main clip (when playing or paused) and the one-shots.
    bool mainActive() const { return mainActive_; }
    const Playback& main() const { return main_; }
    const std::vector<Playback>& oneShots() const { return oneShots_; }

private:
    // Moves one playback by dt; false when a non-looping playback has run off its clip.
    bool Step(Playback& p, double dt, bool looping) const;
    void StartMain();

    ClipPtr clip_;
    float volume_ = 1, pitch_ = 1;
    bool loop_ = false, mute_ = false, ignoreListenerPause_ = false;
    float spatialBlend_ = 0;
    RolloffMode rolloff_ = RolloffMode::Logarithmic;
    float minDistance_ = 1, maxDistance_ = 500;
    Vec3 position_;

    bool mainActive_ = false;  // playing or paused
    bool paused_ = false;
    Playback main_;
    std::vector<Playback> oneShots_;
};

}  // namespace wt
