// On a desktop the on-screen pedals and fire button keep out of sight until a touch is seen;
// without a desktop host (a phone, the headless runs) they show from the start.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"
#include "engine/render/window.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "game/missions/game_menu.h"
#include "game/missions/touch_controls.h"

namespace {

using namespace wt;

float ControlsAlpha(GameObject* hud) {
    Transform* c = hud->transform()->Find("Controls");
    EXPECT_NE(c, nullptr);
    return c ? c->gameObject()->GetComponent<UIPanel>()->alpha : -1;
}

TEST(TouchControls, HiddenOnADesktopUntilATouchThenShown) {
    EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    Engine engine(o);
    auto* state = engine.GetService<InputState>();
    ASSERT_NE(state, nullptr);
    auto* desk = engine.AddService<DesktopInput>(*state);
    GameObject* hud = engine.Instantiate(TemplateRef{"GameHud"});
    ASSERT_NE(hud, nullptr);
    engine.StepFrames(2);
    EXPECT_EQ(ControlsAlpha(hud), 0.0f);
    // Keys and the mouse do not bring them out.
    state->SetKey("W", true);
    engine.StepFrames(2);
    EXPECT_EQ(ControlsAlpha(hud), 0.0f);

    WindowEvent touch;
    touch.type = WindowEvent::Type::TouchDown;
    touch.x = 0.5f;
    touch.y = 0.5f;
    touch.id = 7;
    desk->Handle(touch);
    engine.StepFrames(2);
    EXPECT_EQ(ControlsAlpha(hud), 1.0f);
    touch.type = WindowEvent::Type::TouchUp;
    desk->Handle(touch);
    engine.StepFrames(2);
    EXPECT_EQ(ControlsAlpha(hud), 1.0f) << "once a touch was seen they stay";
}

TEST(TouchControls, ShownWithoutADesktopAndLightUpWhenPressed) {
    EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    Engine engine(o);
    GameObject* hud = engine.Instantiate(TemplateRef{"GameHud"});
    ASSERT_NE(hud, nullptr);
    engine.StepFrames(2);
    EXPECT_EQ(ControlsAlpha(hud), 1.0f);
    for (const char* b : {"Controls/BtnGas", "Controls/BtnBrake", "Controls/BtnFire"}) {
        auto* button = hud->transform()->Find(b)->gameObject()->GetComponent<UIButton>();
        ASSERT_NE(button, nullptr) << b;
        EXPECT_GT(button->pressedColor.a, 1.0f) << b;
        EXPECT_GT(button->pressedColor.r, button->normalColor.r) << b;
    }
}

}  // namespace
