// What automation scripts (and tests) do with the UI by object name. Loading wt_ui installs
// ClickButton and LabelText as the automation hooks of engine/core/automation.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wt::ui {

enum class ClickResult {
    Clicked,
    NoButton,     // no object of that name carries a UIButton
    Inactive,     // its object is inactive or the button component is disabled
    Disabled,     // isEnabled is false
    NotVisible,   // not under an enabled canvas, or a panel above it has alpha 0
};
const char* ToString(ClickResult r);

// Clicks the button on an object of that name as the player would: the first such button
// that is active, enabled and visible runs its handlers in order.
ClickResult Click(std::string_view objectName);
bool ClickButton(std::string_view objectName);

// Presses (down = true) or releases a button by name without clicking, as a finger held on
// it would (pedals). False when there is no interactable button of that name.
bool PressButton(std::string_view objectName, bool down);

// Text shown by the label on the first object of that name (active objects first; the text
// is upper-cased when the label says so). Empty when there is no such label.
std::optional<std::string> LabelText(std::string_view objectName);

}  // namespace wt::ui
