// Shared fixture of the UI tests: an engine with one canvas on a 1280 x 720 screen, where a
// screen pixel is canvas + (640, 360).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace wt::uitest {

struct UiTest : ::testing::Test {
    Engine engine;
    GameObject* canvasObject = nullptr;
    UICanvas* canvas = nullptr;

    void SetUp() override {
        canvasObject = engine.CreateObject("Canvas");
        canvas = canvasObject->AddComponent<UICanvas>();
    }

    UIService& ui() { return *engine.GetService<UIService>(); }
    InputState& input() { return *engine.GetService<InputState>(); }

    GameObject* Child(const std::string& name, GameObject* parent = nullptr) {
        return engine.CreateObject(name, (parent ? parent : canvasObject)->transform());
    }
    template <class W>
    W* Widget(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject* g = Child(name, parent);
        g->transform()->SetLocalPosition({pos.x, pos.y, 0});
        W* w = g->AddComponent<W>();
        w->size = size;
        return w;
    }
    // A button on a sprite; its handler appends `name` to the log.
    UIButton* Button(const std::string& name, Vec2 pos, Vec2 size, std::vector<std::string>* log,
                     GameObject* parent = nullptr) {
        auto* s = Widget<UISprite>(name, pos, size, parent);
        auto* b = s->gameObject()->AddComponent<UIButton>();
        if (log) b->AddClick(name, [log, name] { log->push_back(name); });
        return b;
    }

    static Vec2 Screen(Vec2 canvasPoint) { return {canvasPoint.x + 640, canvasPoint.y + 360}; }

    // Mouse press and release at a canvas point, one frame each.
    void MouseDown(Vec2 canvasPoint) {
        input().SetMousePosition(Screen(canvasPoint));
        input().SetMouseButton(0, true);
        engine.Step();
    }
    void MouseUp(Vec2 canvasPoint) {
        input().SetMousePosition(Screen(canvasPoint));
        input().SetMouseButton(0, false);
        engine.Step();
    }
    void ClickAt(Vec2 canvasPoint) {
        MouseDown(canvasPoint);
        MouseUp(canvasPoint);
    }
    // Fingers as the window layer feeds them between frames.
    void TouchBegin(int finger, Vec2 canvasPoint) {
        input().touches().push_back({finger, Screen(canvasPoint), Touch::Phase::Began});
    }
    void TouchEnd(int finger) {
        for (Touch& t : input().touches())
            if (t.fingerId == finger) t.phase = Touch::Phase::Ended;
    }

    std::vector<OverlayItem> Draw(int width = 1280, int height = 720) {
        std::vector<OverlayItem> out;
        ui().BuildOverlay(out, width, height);
        return out;
    }
};

}  // namespace wt::uitest
