/*
 * Builds the pad map and registers it with the desktop input while statics are initialised.
 */
#include "game/core/controls.h"

namespace game::keys {

wt::PadBindings PadBindings() {
    return {
        {"A", kFire},
        {"B", kHandbrake},
        {"Start", kMenu},
        {"Back", kMenu},
        {"DpadLeft", "Left"},
        {"DpadRight", "Right"},
        {"DpadUp", "Up"},
        {"DpadDown", "Down"},
    };
}

namespace {
// Nothing reads kBound; it exists so that its initialiser runs.
[[maybe_unused]] const bool kBound = [] {
    wt::DesktopInput::SetDefaultPadBindings(PadBindings());
    return true;
}();
}  // namespace

}  // namespace game::keys
