/*
 * Turns clip names into sound data and drives the device once a frame. A name is looked up in the
 * engine's own cache, then as a WAV file under the assets directory, then in the shared
 * synthesised set, and names that failed are remembered. Sources and listeners add themselves when
 * enabled; FrameEnd places the ears, lets the sources push their fields into their voices, updates
 * the device and then copies the results back. The functions in the Audio namespace reach the
 * service of the current engine.
 */
#include "engine/audio/audio_service.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace wt {

namespace {

// The synthesised clips are immutable and the same for every engine, so one process-wide cache
// serves them all: a test suite makes each clip once.
ClipCache& Synthesised() {
    static ClipCache cache = [] {
        ClipCache c;
        synth::RegisterGameClips(c);
        return c;
    }();
    return cache;
}

// Clip names become file names: letters, digits, '_', '-', and '/' between non-empty parts.
bool SafeFileName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    // Starting as if a slash came before makes the empty-part test work from the first character.
    // "ui/click_1" passes, "ui//click" fails at its second slash, and "../x" fails on the dot, so
    // a name cannot climb out of the clips folder.
    char prev = '/';
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '/';
        if (!ok || (c == '/' && prev == '/')) return false;
        prev = c;
    }
    return true;
}

}  // namespace

AudioService::AudioService(Engine& engine) : engine_(engine) {
    AudioDeviceOptions o;
    // Only the presence of WT_NO_AUDIO is tested, so even an empty value turns sound off.
    o.headless = engine.headless() || std::getenv("WT_NO_AUDIO") != nullptr;
    device_ = std::make_unique<AudioDevice>(o);
    if (!engine.headless() && !device_->silent()) Log::Info("audio: playing on " + device_->description());
}

AudioService::~AudioService() = default;

ClipPtr AudioService::FindClip(std::string_view name) {
    if (ClipPtr c = clips_.Get(name)) return c;
    auto missing = [&] { return std::find(missing_.begin(), missing_.end(), name) != missing_.end(); };
    // A source retries its unresolved clip on every Sync, so without this list a bad name would
    // hit the disk and the log each frame.
    if (missing()) return nullptr;
    if (SafeFileName(name)) {
        std::filesystem::path path =
            std::filesystem::path(engine_.assetsDir()) / "clips" / (std::string(name) + ".wav");
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            std::string error;
            if (ClipPtr c = ReadWav(path.string(), std::string(name), &error)) {
                clips_.Add(std::string(name), c);
                return c;
            }
            Log::Error("audio: " + error);
            // An unreadable file ends the search here: it hides a synthesised clip of the same
            // name instead of falling back to it.
            missing_.emplace_back(name);
            return nullptr;
        }
    }
    if (ClipPtr c = Synthesised().Get(name)) return c;
    Log::Warn("audio: no clip named '" + std::string(name) + "'");
    missing_.emplace_back(name);
    return nullptr;
}

bool AudioService::HasClip(std::string_view name) { return FindClip(name) != nullptr; }

void AudioService::AddClip(std::string name, ClipPtr clip) {
    // Has to run before the name is moved from on the next line.
    std::erase(missing_, name);
    clips_.Add(std::move(name), std::move(clip));
}

AudioListener* AudioService::listener() const {
    // The listener enabled last wins; when it goes away, the one enabled before it takes over.
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        if (AudioListener* l = it->get(); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioService::Add(AudioSource* s) {
    // A source listed twice would have its voice advanced twice per frame and play through its
    // clip at double speed.
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.emplace_back(s);
}

void AudioService::Remove(AudioSource* s) {
    std::erase_if(sources_, [s](const Ref<AudioSource>& r) { return !r || r.get() == s; });
}

void AudioService::Add(AudioListener* l) {
    // Removing first moves a listener that is already listed to the back, where listener() looks
    // first.
    Remove(l);
    listeners_.emplace_back(l);
}

void AudioService::Remove(AudioListener* l) {
    std::erase_if(listeners_, [l](const Ref<AudioListener>& r) { return !r || r.get() == l; });
}

void AudioService::FrameEnd(float) {
    // Sound runs in real time: a paused game (time scale 0.001) still plays its music.
    double dt = engine_.time().unscaledDeltaTime;
    // Only position and rotation are rewritten below; the volume and pause flag in the same struct
    // keep what AudioListener set.
    AudioListenerState& ears = device_->listener();
    if (AudioListener* l = listener()) {
        ears.position = l->transform()->position();
        ears.rotation = l->transform()->rotation();
    } else {
        ears.position = {};
        ears.rotation = {};
    }
    // Dead references must go first, since the loops below dereference each entry unchecked.
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    voices_.clear();
    for (const Ref<AudioSource>& r : sources_) {
        r->Sync();
        voices_.push_back(&r->voice_);
    }
    // Sync has to come before this and Mirror after it, so the device hears this frame's fields
    // and the fields show the advanced time.
    device_->Update(dt, voices_);
    for (const Ref<AudioSource>& r : sources_) r->Mirror();
}

namespace Audio {

AudioService* Service() {
    Engine* e = Engine::Current();
    return e ? e->GetService<AudioService>() : nullptr;
}

ClipPtr GetClip(std::string_view name) {
    if (AudioService* s = Service()) return s->FindClip(name);
    // Without an engine only the synthesised clips can be found.
    return Synthesised().Get(name);
}

ClipPtr GetClip(const AssetRef& ref) {
    if (ref.empty() || ref.kind != "clip") return nullptr;
    return GetClip(ref.name);
}

void AddClip(std::string name, ClipPtr clip) {
    // With no current engine the clip is dropped.
    if (AudioService* s = Service()) s->AddClip(std::move(name), std::move(clip));
}

}  // namespace Audio

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<AudioService>(e); }, 300);
    // Checking a clip while a scene loads also makes it, so nothing is generated mid-game.
    data::assets::RegisterKind("clip", [](std::string_view name) { return Audio::GetClip(name) != nullptr; });
    return true;
}();
}  // namespace

}  // namespace wt
