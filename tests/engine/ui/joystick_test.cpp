/*
 * Drags an on-screen joystick by touch and by mouse, and reads back the Horizontal and Vertical
 * axes it feeds. The fixture puts a 200-unit base at (-400, -200), so the knob travels 100 units
 * and an axis is the pointer's offset from the centre divided by 100, within the rim. Moves made
 * directly on the input object reach the axes at the next engine step, while hiding the stick
 * clears them at once.
 */
#include <cmath>

#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

struct JoystickTest : UiTest {
    UIJoystick* stick = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        // Keyboard axes feed the same names, so they are turned off to leave the stick as the one
        // source.
        input().keyboardAxes = false;
        stick = Widget<UIJoystick>("Joystick", {-400, -200}, {200, 200});
        stick->deadZone = 0;
    }
    Vec2 Axes() { return {input().GetAxis("Horizontal"), input().GetAxis("Vertical")}; }
};

TEST_F(JoystickTest, DraggingTheKnobFeedsTheAxes) {
    // The offset is limited by its length, not per axis. The last row is 100 units out on both
    // axes, a length of about 141, and comes back to the rim as 0.70711 on each.
    struct Case {
        Vec2 at;  // canvas point
        Vec2 axes;
    } cases[] = {
        {{-400, -200}, {0, 0}},
        {{-350, -200}, {0.5f, 0}},
        {{-300, -200}, {1, 0}},
        {{-400, -150}, {0, 0.5f}},
        {{-900, -200}, {-1, 0}},  // beyond the base: clamped to the rim
        {{-300, -100}, {0.70711f, 0.70711f}},
    };
    TouchBegin(3, {-400, -200});
    engine.Step();
    ASSERT_TRUE(stick->held());
    for (const Case& c : cases) {
        // The one finger on the screen is element 0 of the list, whatever its id; the id of 3
        // shows that the stick does not depend on finger 0.
        input().touches()[0].position = Screen(c.at);
        input().touches()[0].phase = Touch::Phase::Moved;
        engine.Step();
        EXPECT_NEAR(Axes().x, c.axes.x, 1e-4f) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(Axes().y, c.axes.y, 1e-4f) << c.at.x << "," << c.at.y;
    }
    TouchEnd(3);
    engine.Step();
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(Axes(), (Vec2{0, 0}));
}

TEST_F(JoystickTest, DeadZoneAndRescale) {
    // Below the dead zone the axis reads 0, and the rest of the travel is stretched to start from
    // 0 at its edge, so there is no jump.
    stick->deadZone = 0.2f;
    MouseDown({-400 + 15, -200});  // 0.15 of the travel
    EXPECT_FLOAT_EQ(Axes().x, 0);
    input().SetMousePosition(Screen({-400 + 60, -200}));  // 0.6 -> (0.6 - 0.2) / 0.8
    engine.Step();
    EXPECT_NEAR(Axes().x, 0.5f, 1e-4f);
    MouseUp({-400 + 60, -200});
    EXPECT_FLOAT_EQ(Axes().x, 0);
}

TEST_F(JoystickTest, HidingTheJoystickWhileHeldZeroesTheAxes) {
    MouseDown({-310, -200});  // the base's right edge is outside it
    EXPECT_NEAR(Axes().x, 0.9f, 1e-4f);
    stick->gameObject()->SetActive(false);  // the pause hides the joystick
    // The axis is read before any step: hiding must clear it immediately, or the last value would
    // linger while the stick is off.
    EXPECT_FLOAT_EQ(Axes().x, 0);
    engine.Step();
    EXPECT_FLOAT_EQ(Axes().x, 0);
    MouseUp({-310, -200});
    stick->gameObject()->SetActive(true);
    engine.Step();
    // The mouse went up while the stick was hidden, so showing it again must not resume the drag.
    EXPECT_FALSE(stick->held());
    EXPECT_FLOAT_EQ(Axes().x, 0);
}

TEST_F(JoystickTest, AStrongerSourceOfTheSameAxisWins) {
    // The keyboard and the stick both feed "Horizontal"; the larger magnitude is read.
    MouseDown({-350, -200});
    // The stick gives 0.5 and the script -0.8. Magnitudes decide which is read, and the winner
    // keeps its sign.
    input().SetAxisSource("Horizontal", "script", -0.8f);
    EXPECT_NEAR(Axes().x, -0.8f, 1e-4f);
    // A source at zero loses to the stick again, so it need not be removed.
    input().SetAxisSource("Horizontal", "script", 0);
    EXPECT_NEAR(Axes().x, 0.5f, 1e-4f);
}

TEST_F(JoystickTest, KnobDrawsOverTheBaseAtItsOffset) {
    MouseDown({-320, -200});
    auto items = Draw();
    ASSERT_EQ(items.size(), 2u);
    float baseCentre = items[0].rect.x + items[0].rect.width * 0.5f;
    float knobCentre = items[1].rect.x + items[1].rect.width * 0.5f;
    // The pointer is 80 units right of the centre, and at the default frame size one unit is one
    // pixel.
    EXPECT_NEAR(knobCentre - baseCentre, 80, 1e-3f);
    EXPECT_NEAR(items[1].rect.width, 90, 1e-3f);
}

}  // namespace
