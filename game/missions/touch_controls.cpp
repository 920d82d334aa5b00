/*
 * Shows or hides the touch controls through the alpha of their panel, with the first touch
 * recorded in a flag that all instances share.
 */
#include "game/missions/touch_controls.h"

#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"
#include "engine/ui/canvas.h"

namespace game {

WT_REGISTER(TouchControls, wt::Behaviour) {}

namespace {
bool OnDesktop() { return wt::Engine::Get().GetService<wt::DesktopInput>() != nullptr; }
}  // namespace

bool TouchControls::shown() const { return touchSeen.get() || !OnDesktop(); }

void TouchControls::OnEnable() { Apply(); }

void TouchControls::Update() {
    if (!touchSeen.get() && wt::Input::touchCount() > 0) touchSeen = true;
    // Applied every frame because another instance may have been the one to set touchSeen.
    Apply();
}

void TouchControls::Apply() {
    auto* panel = GetComponent<wt::UIPanel>();
    if (!panel) panel = gameObject()->AddComponent<wt::UIPanel>();
    // A panel at alpha 0 neither draws nor catches pointers.
    panel->alpha = shown() ? 1.0f : 0.0f;
}

}  // namespace game
