/*
 * Runs click handlers and turns pointer input into press, release, click and tint. Awake resolves
 * the handlers declared in data and puts them ahead of those added in code. Pointer calls keep a
 * list of the pointers holding the button, and a release over it leads to Click, which walks a
 * snapshot of the handlers. The pointer list and tint are updated before the press and release
 * events fire, so listeners see the new state.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace wt {

WT_REGISTER_RECORD(UIClickTarget) {
    r.Field("target", &UIClickTarget::target);
    r.Field("op", &UIClickTarget::op);
}

WT_REGISTER(UIButton, Behaviour) {
    t.Field("isEnabled", &UIButton::isEnabled);
    t.Field("target", &UIButton::target);
    t.Field("normalColor", &UIButton::normalColor);
    t.Field("hoverColor", &UIButton::hoverColor);
    t.Field("pressedColor", &UIButton::pressedColor);
    t.Field("disabledColor", &UIButton::disabledColor);
    t.Field("clickSound", &UIButton::clickSound, "clip");
    t.Field("onClick", &UIButton::onClick);
}

namespace {
// A function-local static is built on first use, so the hook can be installed even from another
// file's static initializer.
std::function<void(const AssetRef&, UIButton&)>& SoundHook() {
    static std::function<void(const AssetRef&, UIButton&)> hook;
    return hook;
}
}  // namespace

void UIButton::SetClickSoundHook(std::function<void(const AssetRef&, UIButton&)> hook) {
    SoundHook() = std::move(hook);
}

// With X and Y declared and A added earlier in code, the final order is X, Y, A. An entry that
// cannot be resolved is logged with its index and skipped; the rest still load.
void UIButton::Awake() {
    // Declared handlers go first, whatever code wired the button before it woke.
    std::vector<std::shared_ptr<Handler>> coded = std::move(handlers_);
    handlers_.clear();
    for (size_t i = 0; i < onClick.size(); ++i) {
        const UIClickTarget& entry = onClick[i];
        Component* c = entry.target.get();
        std::string where = data::PathOf(gameObject()) + ": UIButton.onClick." + std::to_string(i);
        if (!c) {
            Log::Error(where + ": no target component");
            continue;
        }
        const OpInfo* op = c->Type().FindOp(entry.op);
        if (!op) {
            Log::Error(where + ": " + c->Type().name + " has no operation \"" + entry.op + "\"");
            continue;
        }
        // The target is looked up again at each click through the Ref, while op is a plain pointer
        // and must outlive the handler.
        Ref<Component> ref(c);
        AddClick(entry.op, [ref, op] {
            if (Component* t = ref.get()) op->call(t);
        }, c);
    }
    for (auto& h : coded) handlers_.push_back(std::move(h));
}

void UIButton::AddClick(std::string name, std::function<void()> fn, const Object* owner) {
    // Empty functions are dropped here, which lets Click call fn without testing it.
    if (!fn) return;
    auto h = std::make_shared<Handler>();
    h->name = std::move(name);
    h->fn = std::move(fn);
    if (owner) {
        h->owner = owner->anchor();
        h->hasOwner = true;
    }
    handlers_.push_back(std::move(h));
}

int UIButton::RemoveClick(std::string_view name) {
    return static_cast<int>(std::erase_if(handlers_, [&](const auto& h) { return h->name == name; }));
}

void UIButton::ClearClicks() { handlers_.clear(); }

std::vector<std::string> UIButton::clickNames() const {
    std::vector<std::string> out;
    for (auto& h : handlers_) out.push_back(h->name);
    return out;
}

bool UIButton::Click() {
    if (!Interactable()) return false;
    Ref<UIButton> self(this);
    // The copy shares ownership of the handlers, so one may add, remove or clear handlers during
    // the loop without invalidating it. A handler removed midway still runs in this click.
    auto snapshot = handlers_;
    if (!clickSound.empty() && SoundHook()) SoundHook()(clickSound, *this);
    for (auto& h : snapshot) {
        if (h->hasOwner) {
            auto a = h->owner.lock();
            if (!a || !a->ptr) continue;
        }
        h->fn();
    }
    // A handler may have taken the button away (a scene replaced at once).
    if (!self) return true;
    // Handlers whose owner died are pruned after the loop, from the live list rather than the
    // snapshot.
    std::erase_if(handlers_, [](const auto& h) {
        if (!h->hasOwner) return false;
        auto a = h->owner.lock();
        return !a || !a->ptr;
    });
    return true;
}

void UIButton::SetIsEnabled(bool e) {
    isEnabled = e;
    if (!e) ReleaseAll();
    ApplyTint();
}

UIWidget* UIButton::targetWidget() const {
    if (UIWidget* w = target.get()) return w;
    return gameObject() ? gameObject()->GetComponent<UIWidget>() : nullptr;
}

// The order sets the priority: disabled beats pressed, and pressed beats hovered.
Color UIButton::StateColor() const {
    if (!isEnabled) return disabledColor;
    if (pressed()) return pressedColor;
    if (hovered_) return hoverColor;
    return normalColor;
}

void UIButton::ApplyTint() {
    UIWidget* w = targetWidget();
    // When the target changes, the previous widget goes back to white first, or it would keep the
    // last state's colour.
    if (tinted_.get() != w) {
        if (UIWidget* old = tinted_.get()) old->tint = Color::White();
        tinted_ = Ref<UIWidget>(w);
    }
    if (w) w->tint = isActiveAndEnabled() ? StateColor() : Color::White();
}

void UIButton::PointerDown(int pointer, Vec2) {
    if (!Interactable()) return;
    if (std::find(pointers_.begin(), pointers_.end(), pointer) != pointers_.end()) return;
    pointers_.push_back(pointer);
    ApplyTint();
    // With two fingers on the button, onPress fires for the first one down and onRelease for the
    // last one up.
    if (pointers_.size() == 1) onPress.Invoke();
}

void UIButton::PointerUp(int pointer, Vec2, bool over) {
    auto it = std::find(pointers_.begin(), pointers_.end(), pointer);
    // A pointer that never went down here is ignored, so sliding onto the button and letting go
    // does not click.
    if (it == pointers_.end()) return;
    pointers_.erase(it);
    ApplyTint();
    Ref<UIButton> self(this);
    if (pointers_.empty()) onRelease.Invoke();
    // An onRelease listener may destroy the button, hence the self test. Click checks Interactable
    // again in case the listener disabled it.
    if (self && over) Click();
}

void UIButton::PointerCancel(int pointer) {
    auto it = std::find(pointers_.begin(), pointers_.end(), pointer);
    if (it == pointers_.end()) return;
    pointers_.erase(it);
    ApplyTint();
    if (pointers_.empty()) onRelease.Invoke();
}

void UIButton::ReleaseAll() {
    if (pointers_.empty()) return;
    // Cleared before onRelease, so listeners see pressed() as false and a nested call returns
    // early.
    pointers_.clear();
    ApplyTint();
    onRelease.Invoke();
}

void UIButton::OnDisable() {
    hovered_ = false;
    ReleaseAll();
    // ReleaseAll returns early when nothing is held, so the tint has to be reset here as well.
    if (UIWidget* w = tinted_.get()) w->tint = Color::White();
}

}  // namespace wt
