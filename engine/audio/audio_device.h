// The sound device. It advances every voice's logical state and, when a real device is open,
// makes OpenAL follow that state. Without a device (no sound card, headless mode, or a failed
// start) it runs silent: the logical state advances exactly the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/audio/voice.h"
#include "engine/core/math.h"

namespace wt {

struct AudioDeviceOptions {
    bool headless = false;   // never touch the sound device
    std::string deviceName;  // empty: the system's default output
};

// What the OpenAL side does for one playback; for diagnostics and tests.
struct AudioBackendPlayback {
    bool reversed = false;  // bound to the reversed copy of the clip
    bool looping = false;
    bool paused = false;    // held by the device (pause, listener pause or pitch 0)
    float gain = 0;
    float pitch = 0;        // the device's pitch: |pitch|
    Vec3 direction;         // listener-relative direction in the device's frame (-Z ahead)
};

class AudioDevice {
public:
    explicit AudioDevice(const AudioDeviceOptions& options = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // True when no sound is produced (no device, headless, or the device was lost).
    bool silent() const;
    // The device's name, or why it is silent.
    const std::string& description() const;

    AudioListenerState& listener();
    const AudioListenerState& listener() const;

    // Advances every voice by dt seconds of real (unscaled) time, unless the listener pause
    // holds it, then updates the device. Voices left out of a call are no longer heard.
    void Update(double dt, std::span<Voice* const> voices);

    // Device sources currently bound to playbacks (0 when silent).
    int backendSourceCount() const;
    // How the device plays the playback with that id (see Voice::Playback), if it does.
    std::optional<AudioBackendPlayback> backendPlayback(uint64_t playbackId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wt
