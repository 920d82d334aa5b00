// Sound components: AudioSource plays clips at its object, AudioListener is the ears (usually on
// the active camera) and holds the global pause and volume.
#pragma once

#include <string>

#include "engine/audio/clip.h"
#include "engine/audio/voice.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

WT_ENUM(wt::RolloffMode, "Logarithmic", "Linear")

namespace wt {

class AudioService;

// The settings are plain fields, as in scene files; they take effect at the next call on the
// source or at the end of the frame, whichever comes first. Out-of-range values are written
// back tamed (pitch to -3..3, volume to 0..1). Assigning a different clip stops the source.
// Playback runs in real (unscaled) time, so a paused game (time scale 0.001) keeps its music.
class AudioSource : public Behaviour {
    WT_COMPONENT(AudioSource)
public:
    AssetRef clip;               // "asset:clip/NAME"
    float volume = 1;
    float pitch = 1;             // negative: backwards
    bool loop = false;
    bool playOnAwake = true;     // play whenever the source becomes enabled
    bool mute = false;           // keeps playing, silently
    float spatialBlend = 0;      // 0 = 2D, 1 = 3D
    RolloffMode rolloffMode = RolloffMode::Logarithmic;
    float minDistance = 1;
    float maxDistance = 500;
    bool ignoreListenerPause = false;

    // Mirrors of isPlaying() and time() for queries and the inspector, refreshed after every call
    // and every frame. Writing playbackTime seeks; writing playingState has no effect.
    bool playingState = false;
    float playbackTime = 0;

    // Starts the clip from the start (the end for a negative pitch); a paused source resumes.
    // Does nothing on a source that is disabled or whose object is inactive.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip once on top, at volume × volumeScale; ends by itself.
    void PlayOneShot(const AssetRef& oneShot, float volumeScale = 1.0f);
    void PlayOneShot(ClipPtr oneShot, float volumeScale = 1.0f);

    bool isPlaying();
    float time();
    void SetTime(float t);
    // The clip now set (null when none or unknown).
    ClipPtr clipData();

    const Voice& voice() const { return voice_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioService;
    // Brings the voice up to date with the fields.
    void Sync();
    // Writes the voice's state back into the mirrors.
    void Mirror();
    bool CanPlay() const;

    Voice voice_;
    AssetRef resolved_;  // the clip reference the voice holds
    float mirroredTime_ = 0;
    bool warnedMissing_ = false;
};

// The listener: sounds are heard from the transform of the most recently enabled one. Without
// any, they are heard from the origin. The static pause and volume act on every source.
class AudioListener : public Behaviour {
    WT_COMPONENT(AudioListener)
public:
    // Holds every source that does not ignore the listener pause (time stands still; isPlaying
    // stays true).
    static bool pause();
    static void SetPause(bool paused);
    // Master volume 0..1.
    static float volume();
    static void SetVolume(float v);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace wt
