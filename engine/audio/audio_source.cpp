/*
 * Lets plain component fields control a Voice and show its state. Sync pushes the fields into the
 * voice and Mirror copies playing state and time back; calls such as Play run Sync, act, then
 * Mirror, so field edits made just before them count. Enabling a source adds it to the
 * AudioService, which runs the same pair around each device update, and disabling removes it. The
 * listener's pause and volume live in the current engine's device, not in the component.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_service.h"
#include "engine/core/log.h"

namespace wt {

WT_REGISTER(AudioSource, Behaviour) {
    t.Field("clip", &AudioSource::clip, "clip");
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Field("loop", &AudioSource::loop);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("mute", &AudioSource::mute);
    t.Field("spatialBlend", &AudioSource::spatialBlend);
    t.Field("rolloffMode", &AudioSource::rolloffMode);
    t.Field("minDistance", &AudioSource::minDistance);
    t.Field("maxDistance", &AudioSource::maxDistance);
    t.Field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
    // Mirror overwrites edits to isPlaying, while Sync takes an edit to time as a seek.
    t.Field("isPlaying", &AudioSource::playingState);
    t.Field("time", &AudioSource::playbackTime);
    t.Op("Play", &AudioSource::Play);
    t.Op("Stop", &AudioSource::Stop);
    t.Op("Pause", &AudioSource::Pause);
    t.Op("UnPause", &AudioSource::UnPause);
}

WT_REGISTER(AudioListener, Behaviour) {}

void AudioSource::Sync() {
    // Retry an unresolved clip: it may have been added by name since.
    if (clip != resolved_ || (!voice_.clip() && !clip.empty())) {
        ClipPtr c;
        if (!clip.empty()) {
            if (clip.kind != "clip") {
                // Sync keeps retrying while the voice has no clip, so the flag stops this warning
                // from repeating every frame.
                if (!warnedMissing_)
                    Log::Warn("audio: " + name() + ": AudioSource.clip is \"asset:" + clip.kind + "/" + clip.name +
                              "\", not a clip");
                warnedMissing_ = true;
            } else {
                c = Audio::GetClip(clip.name);
            }
        }
        voice_.SetClip(std::move(c));  // a different clip stops the source
        // Stored even when nothing was found; the retry then rests on the voice having no clip.
        resolved_ = clip;
    }
    voice_.SetVolume(volume);
    // Read back so that the field shows the value the voice kept, as with the other fields below.
    volume = voice_.volume();
    voice_.SetPitch(pitch);
    pitch = voice_.pitch();
    voice_.SetLoop(loop);
    voice_.SetMute(mute);
    voice_.SetSpatialBlend(spatialBlend);
    spatialBlend = voice_.spatialBlend();
    voice_.SetRolloffMode(rolloffMode);
    voice_.SetMinDistance(minDistance);
    minDistance = voice_.minDistance();
    voice_.SetMaxDistance(maxDistance);
    maxDistance = voice_.maxDistance();
    voice_.SetIgnoreListenerPause(ignoreListenerPause);
    // If Mirror left both at 1.5 and a script writes 0.25, they differ and the voice seeks to
    // 0.25. Until Mirror runs again, each further Sync repeats the seek. Writing exactly 1.5 goes
    // unnoticed; SetTime has no such limit.
    if (playbackTime != mirroredTime_) voice_.SetTime(playbackTime);  // written from outside: seek
    if (voice_.spatialBlend() > 0 && gameObject()) voice_.SetPosition(transform()->position());
}

void AudioSource::Mirror() {
    playingState = voice_.isPlaying();
    // Both are set together, so the next Sync does not mistake normal playback for a seek.
    playbackTime = mirroredTime_ = voice_.time();
}

bool AudioSource::CanPlay() const { return isActiveAndEnabled(); }

void AudioSource::Play() {
    // Sync comes first because a pending clip change stops the voice, which would cancel a Play
    // made before it.
    Sync();
    if (CanPlay()) voice_.Play();
    else Log::Debug("audio: " + (gameObject() ? name() : std::string("?")) + ": cannot play a disabled AudioSource");
    Mirror();
}

void AudioSource::Stop() {
    Sync();
    voice_.Stop();
    Mirror();
}

void AudioSource::Pause() {
    Sync();
    voice_.Pause();
    Mirror();
}

void AudioSource::UnPause() {
    Sync();
    voice_.UnPause();
    Mirror();
}

void AudioSource::PlayOneShot(const AssetRef& oneShot, float volumeScale) {
    PlayOneShot(Audio::GetClip(oneShot), volumeScale);
}

void AudioSource::PlayOneShot(ClipPtr oneShot, float volumeScale) {
    Sync();
    // A disabled source drops the one-shot without a log line.
    if (CanPlay()) voice_.PlayOneShot(std::move(oneShot), volumeScale);
    Mirror();
}

bool AudioSource::isPlaying() {
    // A clip field changed since the last frame stops the voice here, so the answer already
    // reflects it.
    Sync();
    Mirror();
    return voice_.isPlaying();
}

float AudioSource::time() {
    Sync();
    Mirror();
    return voice_.time();
}

void AudioSource::SetTime(float t) {
    // A pending write to the time field is applied first, so the explicit time wins.
    Sync();
    voice_.SetTime(t);
    Mirror();
}

ClipPtr AudioSource::clipData() {
    Sync();
    return voice_.clip();
}

void AudioSource::Awake() {
    Sync();
    Mirror();
}

void AudioSource::OnEnable() {
    if (AudioService* s = Audio::Service()) s->Add(this);
    Sync();
    // Runs on every enabling, not just the first. It starts the voice directly, without the
    // CanPlay test in Play().
    if (playOnAwake && voice_.clip()) voice_.Play();
    Mirror();
}

void AudioSource::OnDisable() {
    voice_.Stop();
    // Once off the list, the voice is missing from the next device update, which then releases its
    // sources.
    if (AudioService* s = Audio::Service()) s->Remove(this);
    Mirror();
}

void AudioSource::OnDestroy() {
    voice_.Stop();
    Mirror();
}

bool AudioListener::pause() {
    AudioService* s = Audio::Service();
    return s && s->device().listener().paused;
}

void AudioListener::SetPause(bool paused) {
    if (AudioService* s = Audio::Service()) s->device().listener().paused = paused;
}

float AudioListener::volume() {
    AudioService* s = Audio::Service();
    // Without an engine the volume reads as full.
    return s ? s->device().listener().volume : 1.0f;
}

void AudioListener::SetVolume(float v) {
    // NaN keeps the previous volume; other values are clamped, so 1.4 becomes 1.
    if (std::isnan(v)) return;
    if (AudioService* s = Audio::Service()) s->device().listener().volume = mathf::Clamp01(v);
}

void AudioListener::OnEnable() {
    if (AudioService* s = Audio::Service()) s->Add(this);
}

void AudioListener::OnDisable() {
    if (AudioService* s = Audio::Service()) s->Remove(this);
}

}  // namespace wt
