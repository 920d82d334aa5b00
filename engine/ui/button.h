// Buttons: click handlers in order, an enabled state with a disabled look, press and release
// events (pedals), hover and pressed tints, and a click-sound hook.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/ui/widgets.h"

namespace wt {

// Something pointers act on. The UI service finds the nearest one at or above the widget
// that was hit and sends it the pointer's down, drag and up.
class UIPointerTarget {
public:
    virtual ~UIPointerTarget() = default;
    // Active, enabled and accepting pointers.
    virtual bool Interactable() const = 0;
    virtual void PointerDown(int pointer, Vec2 canvasPos) {}
    virtual void PointerDrag(int pointer, Vec2 canvasPos) {}
    // over: the pointer is released over this same target (a click for buttons).
    virtual void PointerUp(int pointer, Vec2 canvasPos, bool over) {}
    // The pointer was taken away (the target was disabled, the touch was cancelled).
    virtual void PointerCancel(int pointer) {}
    virtual void HoverChanged(bool hovered) {}
};

// A click handler wired in a scene file: an operation of a component.
struct UIClickTarget {
    WT_RECORD(UIClickTarget)
    Ref<Component> target;
    std::string op;
};

class UIButton : public Behaviour, public UIPointerTarget {
    WT_COMPONENT(UIButton)
public:
    // The button's own switch: a disabled button shows disabledColor and ignores pointers.
    bool isEnabled = true;
    // The widget tinted by the states; empty: the first widget on the button's object.
    Ref<UIWidget> target;
    Color normalColor = Color::White();
    Color hoverColor{0.9f, 0.9f, 0.9f, 1};
    Color pressedColor{0.7f, 0.7f, 0.7f, 1};
    Color disabledColor{0.5f, 0.5f, 0.5f, 0.6f};
    // Played through the click-sound hook before the handlers run.
    AssetRef clickSound;
    // Handlers from the scene file; they run before those added in code.
    std::vector<UIClickTarget> onClick;

    Event<> onPress;    // first pointer down on the button
    Event<> onRelease;  // last pointer up (or the press was taken away)

    // Appends a handler. Handlers are named after the operation they run; a handler whose
    // owner has been destroyed is skipped.
    void AddClick(std::string name, std::function<void()> fn, const Object* owner = nullptr);
    template <class T>
    void AddClick(std::string name, T* obj, void (T::*method)()) {
        AddClick(std::move(name), [obj, method] { (obj->*method)(); }, obj);
    }
    // Removes every handler of that name; returns how many went.
    int RemoveClick(std::string_view name);
    void ClearClicks();
    std::vector<std::string> clickNames() const;
    size_t clickCount() const { return handlers_.size(); }

    // A click as the player makes it: when the button is active and enabled, plays the click
    // sound and runs every handler present when it began, in order. False when it was ignored.
    bool Click();

    void SetIsEnabled(bool e);
    bool pressed() const { return !pointers_.empty(); }
    bool hovered() const { return hovered_; }
    UIWidget* targetWidget() const;
    // The colour the target is tinted with for the current state.
    Color StateColor() const;
    void ApplyTint();

    bool Interactable() const override { return isEnabled && isActiveAndEnabled(); }
    void PointerDown(int pointer, Vec2 canvasPos) override;
    void PointerUp(int pointer, Vec2 canvasPos, bool over) override;
    void PointerCancel(int pointer) override;
    void HoverChanged(bool h) override {
        hovered_ = h;
        ApplyTint();
    }

    void Awake() override;
    void OnDisable() override;

    // Whoever plays sounds installs this (the audio layer or the game); runs on every click
    // of a button that names a click sound.
    static void SetClickSoundHook(std::function<void(const AssetRef&, UIButton&)> hook);

    // Releases every pointer (onRelease if it was pressed) without a click.
    void ReleaseAll();

private:
    struct Handler {
        std::string name;
        std::function<void()> fn;
        std::weak_ptr<Anchor> owner;
        bool hasOwner = false;
    };
    std::vector<std::shared_ptr<Handler>> handlers_;
    std::vector<int> pointers_;
    bool hovered_ = false;
    Ref<UIWidget> tinted_;  // the widget last tinted, reset when the target changes
};

}  // namespace wt
