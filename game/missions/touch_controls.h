// The on-screen pedals, steering buttons, fire button and joystick are for touch screens: on a
// desktop they stay out of sight (and out of the mouse's way) until the first touch is seen, and
// from then on they show. On a phone or tablet (no desktop host) they show from the start.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace game {

class TouchControls : public wt::Behaviour {
    WT_COMPONENT(TouchControls)
public:
    // Once a touch has been seen in this run, every TouchControls shows.
    static inline wt::StaticField<bool> touchSeen;

    void OnEnable() override;
    void Update() override;
    bool shown() const;

private:
    void Apply();
};

}  // namespace game
