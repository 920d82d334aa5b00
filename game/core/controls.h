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

// Pad button -> key. Registered as the desktop input's default at start-up.
wt::PadBindings PadBindings();

}  // namespace game::keys
