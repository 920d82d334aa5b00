// The engine's audio: one sound device per engine, the clips known by name, and the frame step
// that advances every enabled AudioSource and makes the device follow.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/clip.h"
#include "engine/core/engine.h"

namespace wt {

class AudioSource;
class AudioListener;

class AudioService : public Service {
public:
    // Opens the sound device unless the engine is headless (or WT_NO_AUDIO is set).
    explicit AudioService(Engine& engine);
    ~AudioService() override;

    void FrameEnd(float dt) override;
    int Order() const override { return 300; }

    AudioDevice& device() { return *device_; }

    // A clip by name: one added with AddClip, else assets/clips/NAME.wav, else one of the
    // synthesised game clips. Null (and one log line per name) when there is none.
    ClipPtr FindClip(std::string_view name);
    bool HasClip(std::string_view name);
    void AddClip(std::string name, ClipPtr clip);

    // Sources heard this frame.
    int sourceCount() const { return static_cast<int>(sources_.size()); }
    AudioListener* listener() const;

    // --- used by the components ---
    void Add(AudioSource* s);
    void Remove(AudioSource* s);
    void Add(AudioListener* l);
    void Remove(AudioListener* l);

private:
    Engine& engine_;
    std::unique_ptr<AudioDevice> device_;
    ClipCache clips_;  // added and file clips of this engine
    std::vector<std::string> missing_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    std::vector<Voice*> voices_;
};

namespace Audio {
// The current engine's audio service, or null when there is no engine.
AudioService* Service();
// A clip by name or by "asset:clip/NAME" reference; null when unknown.
ClipPtr GetClip(std::string_view name);
ClipPtr GetClip(const AssetRef& ref);
// Makes a clip known by name to the current engine (procedural or loaded by the game).
void AddClip(std::string name, ClipPtr clip);
}  // namespace Audio

}  // namespace wt
