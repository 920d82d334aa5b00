// The desktop host: window, event pump, real-time frames and screenshots.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace app {

class Desktop {
public:
    Desktop();
    ~Desktop();
    // Opens the window and GL; false with the reason when it cannot.
    bool Open(wt::Engine& engine, int width, int height, bool fullscreen, std::string* why);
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
