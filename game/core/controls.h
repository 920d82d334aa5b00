// The game's own controls: the keys its parts read and the game-controller bindings it gives the
// desktop input (pad A fires, B is the handbrake, Start and Back open the pause menu, the D-pad
// steers like the arrow keys).
#pragma once

#include "engine/platform/desktop_input.h"

namespace game::keys {

inline constexpr const char* kFire = "Space";
inline constexpr const char* kHandbrake = "B";
inline constexpr const char* kMenu = "Escape";  // pause, or back out of the map
inline constexpr const char* kFrameRate = "F3";  // the frame-rate readout on and off (desktop)
// Developer keys of the debug overlay. The toggle works in every play scene; the others only
// while the overlay is shown (B is also the handbrake).
inline constexpr const char* kDebugOverlay = "F2";
inline constexpr const char* kDebugEvent = "B";
inline constexpr const char* kTimeFaster = "I";
inline constexpr const char* kTimeSlower = "U";

// Pad button -> key. Registered as the desktop input's default at start-up.
wt::PadBindings PadBindings();

}  // namespace game::keys
