/*
 * Checks how key and axis settings become the answers that game code reads. The tests write to the
 * InputState returned by Input::State(); key changes show after the next Engine::Step, while axis
 * values are read back at once.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/input/input.h"

using namespace wt;

TEST(InputTest, KeyEdgesLastOneFrameAndNamesIgnoreCase) {
    Engine engine;
    InputState& in = Input::State();
    in.SetKey("B", true);
    EXPECT_FALSE(in.GetKeyDown("B")) << "edges show from the next frame's start";
    engine.Step();
    EXPECT_TRUE(in.GetKey("b"));
    EXPECT_TRUE(in.GetKeyDown("b"));
    engine.Step();
    EXPECT_TRUE(in.GetKey("B"));
    EXPECT_FALSE(in.GetKeyDown("B"));
    in.SetKey("B", false);
    engine.Step();
    EXPECT_TRUE(in.GetKeyUp("B"));
    EXPECT_FALSE(in.GetKey("B"));
    // A tap between two frames still reads as pressed and released in the next one.
    in.SetKey("Space", true);
    in.SetKey("Space", false);
    engine.Step();
    EXPECT_TRUE(in.GetKeyDown("Space"));
    EXPECT_TRUE(in.GetKeyUp("Space"));
}

TEST(InputTest, AxesTakeTheStrongestSourceAndClamp) {
    Engine engine;
    InputState& in = Input::State();
    in.SetAxisSource("Vertical", "gamepad", 0.3f);
    in.SetAxisSource("Vertical", "script", -0.6f);
    // Strength is compared without the sign, so -0.6 beats 0.3 and stays negative.
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), -0.6f);
    in.SetAxisSource("Horizontal", "joystick", 4.0f);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 1.0f);
    in.SetAxisSource("Vertical", "script", 0.0f);
    in.SetKey("W", true);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 1.0f) << "keys drive the standard axes";
    in.keyboardAxes = false;
    // With the keys shut out and the script source at zero, the gamepad's 0.3 is the strongest
    // left, although W is still held.
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 0.3f);
    EXPECT_FLOAT_EQ(in.GetAxis("NoSuchAxis"), 0.0f);
}
