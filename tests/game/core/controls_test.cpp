// The game's controller bindings as a desktop player meets them: every new desktop input starts
// with them, and each bound button holds the key the game reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"
#include "game/core/controls.h"

namespace {

using T = wt::WindowEvent::Type;

// Press and release events carry the same id, so both appear to come from one controller.
wt::WindowEvent Button(T type, const std::string& name) {
    wt::WindowEvent e;
    e.type = type;
    e.name = name;
    e.id = 3;
    return e;
}

TEST(GameControls, PadButtonsHoldTheGamesKeys) {
    struct Case {
        const char* button;
        const char* key;
    };
    const Case cases[] = {{"A", game::keys::kFire},      {"B", game::keys::kHandbrake},
                          {"Start", game::keys::kMenu},  {"Back", game::keys::kMenu},
                          {"DpadLeft", "Left"},          {"DpadRight", "Right"},
                          {"DpadUp", "Up"},              {"DpadDown", "Down"}};
    // The table uses the constants themselves and would follow them if they changed, so the actual
    // key names are pinned here.
    EXPECT_STREQ(game::keys::kFire, "Space");
    EXPECT_STREQ(game::keys::kMenu, "Escape");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Every row gets a new engine, so no key state carries over. Start and Back share a key,
        // and a leftover press could otherwise hide a missing binding.
        wt::Engine engine;
        wt::InputState* input = engine.GetService<wt::InputState>();
        ASSERT_NE(input, nullptr);
        auto* desk = engine.AddService<wt::DesktopInput>(*input);
        // The event is handed over before the step, and the key is read after it. The same order
        // is used for the release.
        desk->Handle(Button(T::ControllerButtonDown, c.button));
        engine.Step();
        EXPECT_TRUE(input->GetKeyDown(c.key));
        desk->Handle(Button(T::ControllerButtonUp, c.button));
        engine.Step();
        EXPECT_FALSE(input->GetKey(c.key));
        EXPECT_TRUE(input->GetKeyUp(c.key));
    }
}

TEST(GameControls, ShoulderButtonsAreLeftToThePad) {
    wt::Engine engine;
    wt::InputState* input = engine.GetService<wt::InputState>();
    auto* desk = engine.AddService<wt::DesktopInput>(*input);
    EXPECT_EQ(desk->padBindings.count("LeftShoulder"), 0u);
    desk->Handle(Button(T::ControllerButtonDown, "LeftShoulder"));
    engine.Step();
    // With no binding, the press must not turn into any key at all.
    EXPECT_FALSE(input->anyKeyDown());
}

}  // namespace
