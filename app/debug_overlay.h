// The developer overlay's drawer in the window: Dear ImGui on the window's SDL events and GL
// context, plugged into the engine's debug-UI facade. Nothing else sees ImGui.
#pragma once

#include <memory>
#include <string>

namespace wt {
class RenderService;
}

namespace app {

class DebugOverlay {
public:
    DebugOverlay();
    ~DebugOverlay();
    // Takes the render service's window and GL context; false with the reason.
    bool Open(wt::RenderService& render, std::string* why);
    // Starts this frame's interface (after the events, before the engine steps) when the
    // overlay is shown; the renderer draws it at the end of the frame.
    void NewFrame();
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
