// The desktop host: window, event pump, real-time frames and screenshots.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace app {

// How the window presents frames.
struct DisplayOptions {
    bool vsync = true;   // wait for the display; when the driver will not, the cap holds instead
    int maxFps = 120;    // frame cap without vsync (0: none)
    int samples = 4;     // multisampled edges when the GL driver offers them
    bool samplesGiven = false;  // --msaa said so: kept even on a software rasteriser
    bool showFps = false;  // the frame-rate readout from the start (F3 toggles it)
};

class Desktop {
public:
    Desktop();
    ~Desktop();
    // Opens the window and GL; false with the reason when it cannot.
    bool Open(wt::Engine& engine, int width, int height, bool fullscreen, std::string* why,
              const DisplayOptions& display = {});
    // The frame-rate readout: shown, and its text ("60 fps  16.7 ms").
    void SetShowFps(bool on);
    bool showFps() const;
    std::string fpsText() const;
    // Pumps events, steps the engine by the real frame time and draws. False once the window closed.
    bool Frame(wt::Engine& engine);
    bool Screenshot(const std::string& file, std::string* why);
    // Called after the events are pumped, just before each step, with the frame time.
    std::function<void(float dt)> beforeStep;
    void Close();
    bool open() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
