// The UI service: the screen the canvases are scaled to, pointer dispatch (mouse and touch,
// both click) and the UI render pass.
//
// Frame: in BeginFrame (after input sampling) every enabled canvas is laid out, the pointers
// of this frame are hit-tested by depth and sent to buttons and joysticks (click handlers run
// here, before Update). The render service calls the UI's overlay hook when it builds a frame
// (desktop only), and the canvases are drawn into its 2D overlay. Headless, nothing is drawn;
// layout, hits and tweens work the same. The screen follows the render service's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/frame.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace wt {

class UIService : public Service {
public:
    static constexpr int kMousePointer = -1;
    // Presses made by automation (ui::PressButton) use ids at and below this one.
    static constexpr int kAutomationPointer = -1000;

    explicit UIService(Engine& engine) : engine_(&engine) {}
    ~UIService() override;
    // The current engine's service, or null.
    static UIService* Get();

    // Screen in the units of the pointer positions (pixels, origin bottom left): the render
    // service's screen (the window's drawable size; headless 1280 x 720 unless set here).
    void SetScreenSize(int width, int height);
    Vec2 screenSize() const { return screen_; }

    // ---- hit testing (screen pixels, origin bottom left) ----
    // The topmost object hit at a point (any widget catching pointers, or a pointer target),
    // from the layout of the last pass; Refresh() lays out again now.
    GameObject* ObjectAt(Vec2 screen);
    // The pointer target a press at that point would reach, or null.
    UIPointerTarget* TargetAt(Vec2 screen);
    // Whether a pointer at that point is over the UI (it would not reach the world).
    bool IsOverUI(Vec2 screen) { return ObjectAt(screen) != nullptr; }
    void Refresh();

    // ---- pointers (fed from InputState each frame; tests and tools may call them) ----
    void PointerDown(int pointer, Vec2 screen);
    void PointerMove(int pointer, Vec2 screen);
    void PointerUp(int pointer, Vec2 screen, bool cancelled = false);
    bool PointerHeld(int pointer) const { return pointers_.count(pointer) > 0; }

    // ---- drawing ----
    // Appends the overlay items of every enabled canvas for a frame of frame.width x
    // frame.height pixels (which also becomes the screen size). Items point into the
    // widgets: draw the frame before the widgets change or are destroyed.
    void BuildOverlay(FrameDesc& frame);
    void BuildOverlay(std::vector<OverlayItem>& out, int width, int height);
    // Another place for Render() to put the overlay (a frame drawn without the render
    // service); the render service's hook is installed on its own.
    void SetOverlayTarget(std::function<FrameDesc*()> target) { overlayTarget_ = std::move(target); }
    // Base depth of the UI's overlay items (other overlays may sit above or below).
    int overlayDepth = 0;

    // ---- canvases ----
    void AddCanvas(UICanvas* c);
    void RemoveCanvas(UICanvas* c);
    std::vector<UICanvas*> canvases() const;  // in drawing order

    void BeginFrame() override;
    void Render() override;
    void OnSceneUnloading(Scene& s) override;
    int Order() const override { return -50; }  // after input sampling

private:
    struct HitEntry {
        Ref<GameObject> object;
        Rect screenRect;  // pixels, origin bottom left
        Rect screenClip;  // width <= 0: none
        int canvasIndex;
        int depth;
        int seq;
    };
    struct Pointer {
        Ref<Component> target;  // the UIPointerTarget as a component
        Vec2 position;
    };
    template <class Fn>
    void Walk(Fn&& visit);
    void Collect();
    const HitEntry* HitAt(Vec2 screen);
    Component* TargetComponent(GameObject* hit) const;
    void DispatchInput();
    void SyncWithRenderer();
    void UpdateHover(Vec2 mouse);

    Engine* engine_;
    Vec2 screen_{1280, 720};
    std::vector<Ref<UICanvas>> canvases_;
    std::vector<HitEntry> hits_;  // sorted topmost first
    std::map<int, Pointer> pointers_;
    Ref<Component> hovered_;
    bool dirty_ = true;       // layout changed since the hit list was built
    bool mouseUsed_ = false;  // hover follows the mouse once it has moved or clicked
    Vec2 lastMouse_;
    std::function<FrameDesc*()> overlayTarget_;
    bool hooked_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wt
