#include "engine/audio/audio_device.h"

#include "engine/core/log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wt {

namespace {

void LogAudio(const std::string& line) { Log::Warn("audio: " + line); }

// Source and listener positions are computed here, so OpenAL only pans: sources are placed
// relative to a listener at the origin, with distance attenuation switched off.
Vec3 PanDirection(const Voice& v, const AudioListenerState& l) {
    if (v.spatialBlend() <= 0) return {};
    Vec3 local = l.rotation.Normalized().Inverse() * (v.position() - l.position);
    if (local.SqrLength() < 1e-8f) return {};
    Vec3 dir = Lerp(Vec3::Forward(), local.Normalized(), v.spatialBlend()).Normalized();
    // Our frame is left-handed with +Z ahead; OpenAL's is right-handed with -Z ahead.
    return {dir.x, dir.y, -dir.z};
}

// What ALSA says while OpenAL Soft probes for a card (none on a server or in a container) goes
// to the debug log, not over the terminal ahead of our own "running silent" line.
void AlsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log::Debug(std::string("audio: alsa: ") + (function ? function : "") + ": " + text +
               (err ? " (error " + std::to_string(err) + ")" : "") + " [" + (file ? file : "") + ":" +
               std::to_string(line) + "]");
}

// The sound library and the ALSA library it loads log to standard error on their own. The
// library's own log is quietened unless the user asked for it (ALSOFT_LOGLEVEL), and ALSA's
// messages are routed to our log. ALSA is reached at run time: a system without it needs nothing.
void QuietenSoundLibraries() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!std::getenv("ALSOFT_LOGLEVEL")) setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&AlsaToLog);
        // Kept loaded: the handler must outlive every ALSA call the sound library makes.
    }
}

}  // namespace

struct AudioDevice::Impl {
    struct Buffers {
        std::weak_ptr<const AudioClip> clip;
        ALuint forward = 0, reversed = 0;
    };
    struct Bound {
        ALuint source = 0;
        const AudioClip* clip = nullptr;
        bool reversed = false;
        uint32_t seek = 0;
        bool started = false;
        AudioBackendPlayback info;
    };

    AudioListenerState listener;
    bool silent = true;
    std::string description;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool canDetectDisconnect = false;
    int sourceLimit = 0;
    int sourcesMade = 0;
    std::vector<ALuint> freeSources;
    std::unordered_map<uint64_t, Bound> bound;
    std::unordered_map<const AudioClip*, Buffers> buffers;
    std::unordered_set<uint64_t> live;

    void Open(const AudioDeviceOptions& options);
    void Close();
    bool MakeCurrent() const { return context && alcMakeContextCurrent(context) == ALC_TRUE; }
    ALuint AcquireSource();
    void Release(Bound& b);
    ALuint BufferFor(const ClipPtr& clip, bool reversed);
    void SweepBuffers();
    void Sync(const Voice& v, const Voice::Playback& p, bool looping, bool held);
    void Follow(std::span<Voice* const> voices, bool listenerPaused);
};

void AudioDevice::Impl::Open(const AudioDeviceOptions& options) {
    if (options.headless) {
        description = "headless: no sound device";
        return;
    }
    const char* name = options.deviceName.empty() ? nullptr : options.deviceName.c_str();
    std::string shown = name ? "'" + options.deviceName + "'" : std::string("the default output");
    QuietenSoundLibraries();
    device = alcOpenDevice(name);
    if (!device) {
        description = "no sound device: cannot open " + shown + "; running silent";
        LogAudio(description);
        return;
    }
    context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        description = "no sound device: cannot create an OpenAL context on " + shown +
                      " (ALC error " + std::to_string(alcGetError(device)) + "); running silent";
        LogAudio(description);
        Close();
        return;
    }
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    alListenerf(AL_GAIN, 1.0f);
    ALint mono = 0;
    alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
    sourceLimit = mono > 0 ? std::min(mono, 256) : 32;
    canDetectDisconnect = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
    const ALCchar* deviceName = alcGetString(device, ALC_DEVICE_SPECIFIER);
    description = deviceName ? deviceName : "OpenAL device";
    silent = false;
}

void AudioDevice::Impl::Close() {
    if (MakeCurrent()) {
        for (auto& [id, b] : bound) {
            alSourceStop(b.source);
            alDeleteSources(1, &b.source);
        }
        for (ALuint s : freeSources) alDeleteSources(1, &s);
        for (auto& [clip, bufs] : buffers) {
            if (bufs.forward) alDeleteBuffers(1, &bufs.forward);
            if (bufs.reversed) alDeleteBuffers(1, &bufs.reversed);
        }
        alcMakeContextCurrent(nullptr);
    }
    bound.clear();
    freeSources.clear();
    buffers.clear();
    sourcesMade = 0;
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    silent = true;
}

ALuint AudioDevice::Impl::AcquireSource() {
    ALuint s = 0;
    if (!freeSources.empty()) {
        s = freeSources.back();
        freeSources.pop_back();
        return s;
    }
    if (sourcesMade >= sourceLimit) return 0;  // out of voices: this one stays silent
    alGetError();
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) {
        sourceLimit = sourcesMade;
        return 0;
    }
    ++sourcesMade;
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    return s;
}

void AudioDevice::Impl::Release(Bound& b) {
    alSourceStop(b.source);
    alSourcei(b.source, AL_BUFFER, 0);
    freeSources.push_back(b.source);
    b.source = 0;
}

ALuint AudioDevice::Impl::BufferFor(const ClipPtr& clip, bool reversed) {
    Buffers& bufs = buffers[clip.get()];
    if (bufs.clip.lock() != clip) {
        // A new clip (or one at the address of a freed one, whose buffers SweepBuffers dropped).
        bufs = Buffers{};
        bufs.clip = clip;
    }
    ALuint& id = reversed ? bufs.reversed : bufs.forward;
    if (!id) {
        std::vector<int16_t> pcm = clip->ToPcm16(reversed);
        alGetError();
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) {
            id = 0;
            return 0;
        }
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                     clip->sampleRate());
        if (ALenum e = alGetError(); e != AL_NO_ERROR) {
            LogAudio("cannot load clip '" + clip->name() + "' into the device (AL error " +
                     std::to_string(e) + ")");
            alDeleteBuffers(1, &id);
            id = 0;
        }
    }
    return id;
}

void AudioDevice::Impl::SweepBuffers() {
    for (auto it = buffers.begin(); it != buffers.end();) {
        if (it->second.clip.expired()) {
            if (it->second.forward) alDeleteBuffers(1, &it->second.forward);
            if (it->second.reversed) alDeleteBuffers(1, &it->second.reversed);
            it = buffers.erase(it);
        } else {
            ++it;
        }
    }
}

void AudioDevice::Impl::Sync(const Voice& v, const Voice::Playback& p, bool looping, bool held) {
    float gain = v.Gain(listener, p.volumeScale);
    auto it = bound.find(p.id);
    if (it == bound.end()) {
        // Nothing to hear yet: bind when it becomes audible, at the logical position then.
        if (gain <= 0 || held) return;
        ALuint s = AcquireSource();
        if (!s) return;
        it = bound.emplace(p.id, Bound{}).first;
        it->second.source = s;
    }
    Bound& b = it->second;
    bool reversed = v.pitch() < 0;
    if (!b.started || b.clip != p.clip.get() || b.reversed != reversed || b.seek != p.seek) {
        ALuint buffer = BufferFor(p.clip, reversed);
        alSourceStop(b.source);
        alSourcei(b.source, AL_BUFFER, static_cast<ALint>(buffer));
        if (!buffer) {
            Release(b);
            bound.erase(it);
            return;
        }
        double pos = reversed ? p.clip->lengthSeconds() - p.time : p.time;
        auto sample = static_cast<ALint>(std::llround(pos * p.clip->sampleRate()));
        sample = std::clamp<ALint>(sample, 0, static_cast<ALint>(std::max<int64_t>(p.clip->sampleCount() - 1, 0)));
        alSourcei(b.source, AL_SAMPLE_OFFSET, sample);
        b.clip = p.clip.get();
        b.reversed = reversed;
        b.seek = p.seek;
        b.started = false;
    }
    float pitch = std::fabs(v.pitch());
    bool hold = held || pitch <= 0;
    Vec3 dir = PanDirection(v, listener);
    alSourcef(b.source, AL_GAIN, gain);
    alSourcef(b.source, AL_PITCH, std::max(pitch, 0.01f));
    alSourcei(b.source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSource3f(b.source, AL_POSITION, dir.x, dir.y, dir.z);
    if (!b.started) {
        alSourcePlay(b.source);
        if (hold) alSourcePause(b.source);
        b.started = true;
    } else {
        ALint state = 0;
        alGetSourcei(b.source, AL_SOURCE_STATE, &state);
        if (hold && state == AL_PLAYING) alSourcePause(b.source);
        if (!hold && state == AL_PAUSED) alSourcePlay(b.source);
        // A non-looping source that the device finished a moment before the logical clock
        // stays finished; the logical end follows within a frame.
    }
    b.info = AudioBackendPlayback{reversed, looping, hold, gain, pitch, dir};
}

void AudioDevice::Impl::Follow(std::span<Voice* const> voices, bool listenerPaused) {
    if (silent || !MakeCurrent()) return;
    if (canDetectDisconnect) {
        ALCint connected = 1;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (!connected) {
            description = "sound device lost; running silent";
            LogAudio(description);
            Close();
            return;
        }
    }
    // Let go of everything no longer heard before loading anything new, so a freed clip's
    // buffers are never still attached when its address comes back for another clip.
    live.clear();
    for (const Voice* v : voices) {
        if (!v) continue;
        if (v->mainActive()) live.insert(v->main().id);
        for (const auto& p : v->oneShots()) live.insert(p.id);
    }
    for (auto it = bound.begin(); it != bound.end();) {
        if (!live.count(it->first)) {
            Release(it->second);
            it = bound.erase(it);
        } else {
            ++it;
        }
    }
    SweepBuffers();
    for (const Voice* v : voices) {
        if (!v) continue;
        bool held = v->isPaused() || (listenerPaused && !v->ignoreListenerPause());
        if (v->mainActive()) Sync(*v, v->main(), v->loop(), held);
        for (const auto& p : v->oneShots()) Sync(*v, p, false, held);
    }
}

AudioDevice::AudioDevice(const AudioDeviceOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->Open(options);
}

AudioDevice::~AudioDevice() { impl_->Close(); }

bool AudioDevice::silent() const { return impl_->silent; }

const std::string& AudioDevice::description() const { return impl_->description; }

AudioListenerState& AudioDevice::listener() { return impl_->listener; }

const AudioListenerState& AudioDevice::listener() const { return impl_->listener; }

void AudioDevice::Update(double dt, std::span<Voice* const> voices) {
    bool paused = impl_->listener.paused;
    for (Voice* v : voices)
        if (v && (!paused || v->ignoreListenerPause())) v->Advance(dt);
    impl_->Follow(voices, paused);
}

int AudioDevice::backendSourceCount() const { return static_cast<int>(impl_->bound.size()); }

std::optional<AudioBackendPlayback> AudioDevice::backendPlayback(uint64_t playbackId) const {
    auto it = impl_->bound.find(playbackId);
    if (it == impl_->bound.end()) return std::nullopt;
    return it->second.info;
}

}  // namespace wt
