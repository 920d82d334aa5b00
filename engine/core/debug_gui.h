// The developer overlay's immediate-mode interface. The game declares its window and buttons
// here every frame; the desktop host plugs in a backend that draws them, and without one
// (headless runs, tests) every call is a no-op that reports "not clicked". Whatever a button
// does must therefore also be reachable as a plain operation.
//
// The overlay is off in normal play. `SetVisible` (the --debug flag, the toggle key) turns it
// on for the current engine; calls while it is hidden draw nothing.
#pragma once

#include <string_view>

#include "engine/core/math.h"

namespace wt {

class DebugGuiBackend {
public:
    virtual ~DebugGuiBackend() = default;
    // False while the backend cannot take calls (its frame has not started): calls then do nothing.
    virtual bool ready() const { return true; }
    // A window at a place in screen pixels (top left, y down); false when collapsed. Every
    // Begin is followed by End, whatever it returned.
    virtual bool Begin(std::string_view title, Vec2 pos, Vec2 size) = 0;
    virtual void End() = 0;
    virtual void Text(std::string_view text) = 0;
    // A button at an absolute place on the screen (pixels, top left, y down).
    virtual bool ButtonAt(std::string_view label, Vec2 pos, Vec2 size) = 0;
    virtual bool Button(std::string_view label) = 0;
    virtual bool Checkbox(std::string_view label, bool* value) = 0;
};

namespace DebugGui {
// The backend of the current engine; null (the default) for no drawing.
void SetBackend(DebugGuiBackend* backend);
DebugGuiBackend* backend();
bool visible();
void SetVisible(bool on);
inline void Toggle() { SetVisible(!visible()); }
// True when calls reach a backend this frame.
inline bool active() { return visible() && backend(); }

bool Begin(std::string_view title, Vec2 pos, Vec2 size);
void End();
void Text(std::string_view text);
bool ButtonAt(std::string_view label, Vec2 pos, Vec2 size);
bool Button(std::string_view label);
bool Checkbox(std::string_view label, bool* value);
}  // namespace DebugGui

}  // namespace wt
