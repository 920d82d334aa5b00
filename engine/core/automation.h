// Hooks that let the automation runner reach modules it does not link against directly:
// the UI registers click and label look-ups, the renderer the screenshot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wt::automation {

struct Hooks {
    // Clicks the active, enabled button on the object of that name; false if there is none.
    std::function<bool(std::string_view name)> click;
    // Text of the label on the first object of that name.
    std::function<std::optional<std::string>(std::string_view name)> label;
    // Writes the last rendered frame; false (with a reason) when there is no window.
    std::function<bool(const std::string& file, std::string* error)> screenshot;
};

Hooks& Get();

}  // namespace wt::automation
