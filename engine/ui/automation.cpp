/*
 * Lets scripts drive the UI by object name. Matching objects are gathered through the current
 * Engine, one check decides whether a button can be clicked or gives the reason it cannot, and the
 * action is passed on to the button itself. Clicking and pressing share that check, while
 * releasing skips it. With no current Engine the lookups find nothing and the calls report a miss.
 */
#include "engine/ui/automation.h"

#include <algorithm>

#include "engine/core/automation.h"
#include "engine/core/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_service.h"
#include "engine/ui/widgets.h"

namespace wt::ui {

namespace {

// The initializer runs for its side effect during static setup; the bool gives the lambda a
// variable to initialize.
[[maybe_unused]] const bool hooked = [] {
    auto& h = automation::Get();
    h.click = [](std::string_view name) { return ClickButton(name); };
    h.label = [](std::string_view name) { return LabelText(name); };
    return true;
}();

// Buttons on objects of that name, in scene order; active objects first.
std::vector<UIButton*> ButtonsNamed(std::string_view name) {
    std::vector<UIButton*> out;
    Engine* e = Engine::Current();
    if (!e) return out;
    for (GameObject* g : e->FindAllByName(name, true))
        for (UIButton* b : g->GetComponents<UIButton>()) out.push_back(b);
    std::stable_partition(out.begin(), out.end(), [](UIButton* b) { return b->gameObject()->activeInHierarchy(); });
    return out;
}

ClickResult Check(UIButton* b) {
    if (!b->isActiveAndEnabled()) return ClickResult::Inactive;
    if (!b->isEnabled) return ClickResult::Disabled;
    // The negated comparison makes a NaN alpha count as not visible too.
    if (!CanvasOf(b->gameObject()) || !(UIPanel::EffectiveAlpha(b->gameObject()) > 0))
        return ClickResult::NotVisible;
    return ClickResult::Clicked;
}

}  // namespace

const char* ToString(ClickResult r) {
    switch (r) {
        case ClickResult::Clicked: return "clicked";
        case ClickResult::NoButton: return "no button of that name";
        case ClickResult::Inactive: return "the button is inactive";
        case ClickResult::Disabled: return "the button is disabled";
        case ClickResult::NotVisible: return "the button is not visible";
    }
    return "?";
}

ClickResult Click(std::string_view name) {
    auto buttons = ButtonsNamed(name);
    if (buttons.empty()) return ClickResult::NoButton;
    // Failures rank by enumerator order, so one inactive and one disabled match report Disabled.
    ClickResult best = ClickResult::NoButton;
    for (UIButton* b : buttons) {
        ClickResult r = Check(b);
        // Returns right after the click, because a handler may destroy objects that the remaining
        // raw pointers refer to.
        if (r == ClickResult::Clicked) return b->Click() ? ClickResult::Clicked : ClickResult::Inactive;
        // Report the reason of the most nearly clickable one.
        if (best == ClickResult::NoButton || static_cast<int>(r) > static_cast<int>(best)) best = r;
    }
    return best;
}

bool ClickButton(std::string_view name) { return Click(name) == ClickResult::Clicked; }

bool PressButton(std::string_view name, bool down) {
    for (UIButton* b : ButtonsNamed(name)) {
        if (down) {
            if (Check(b) != ClickResult::Clicked) continue;
            b->PointerDown(UIService::kAutomationPointer, {});
            return true;
        }
        // Releasing does not ask Check, so a button hidden while held can still be let go. Passing
        // over = false keeps PointerUp from clicking.
        if (b->pressed()) {
            b->PointerUp(UIService::kAutomationPointer, {}, false);
            return true;
        }
    }
    return false;
}

std::optional<std::string> LabelText(std::string_view name) {
    Engine* e = Engine::Current();
    if (!e) return std::nullopt;
    UILabel* found = nullptr;
    for (GameObject* g : e->FindAllByName(name, true)) {
        UILabel* l = g->GetComponent<UILabel>();
        if (!l) continue;
        // An active label wins at once; the first inactive one is kept as a fallback.
        if (g->activeInHierarchy()) return l->displayText();
        if (!found) found = l;
    }
    if (found) return found->displayText();
    return std::nullopt;
}

}  // namespace wt::ui
