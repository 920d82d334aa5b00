// The desktop's event routing into InputState, driven by hand-made window events and engine
// frames (no window, no display).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"

namespace wt {
namespace {

using T = WindowEvent::Type;

// The three builders fill in only the fields their kind of event uses; the others keep the
// defaults of WindowEvent.
WindowEvent Key(T type, const char* name, bool repeat = false) {
    WindowEvent e;
    e.type = type;
    e.name = name;
    e.repeat = repeat;
    return e;
}
// Positions are in window units measured from the top left, with y growing downwards. The id tells
// fingers apart, button is for the mouse, and a wheel event carries its scroll amount in y.
WindowEvent At(T type, float x, float y, int64_t id = 0, int button = 0) {
    WindowEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.id = id;
    e.button = button;
    return e;
}
// The default id of 7 makes all events of a test come from the same pad, so ControllerRemoved
// refers to the one that sent the rest.
WindowEvent Pad(T type, const char* name, float value = 0, int64_t id = 7) {
    WindowEvent e;
    e.type = type;
    e.name = name;
    e.value = value;
    e.id = id;
    return e;
}

// Feeds events to DesktopInput and reads the outcome from InputState. Mouse positions and pad axes
// can be read straight after Handle, while key edges and touch phases are checked after a Frame.
class DesktopInputTest : public testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>();
        input = engine->GetService<InputState>();
        ASSERT_NE(input, nullptr);
        // DesktopInput works on the engine's own InputState, so events and engine frames act on
        // the same state. The assertion above leaves SetUp first if that is null, since it is
        // dereferenced here.
        desk = engine->AddService<DesktopInput>(*input);
        // A high-DPI window: 640 x 360 screen units, 1280 x 720 pixels.
        desk->SetWindowGeometry(640, 360, 1280, 720);
    }
    void Frame() { engine->Step(); }
    // Returns null when no touch has that id. The pointer leads into the list itself, so look the
    // touch up again after every frame.
    const Touch* FindTouch(int fingerId) const {
        for (const Touch& t : input->touches())
            if (t.fingerId == fingerId) return &t;
        return nullptr;
    }
    std::unique_ptr<Engine> engine;
    InputState* input = nullptr;
    DesktopInput* desk = nullptr;
};

TEST_F(DesktopInputTest, KeysReachInputWithTheirEdges) {
    EXPECT_FALSE(desk->Handle(Key(T::KeyDown, "W")));
    Frame();
    EXPECT_TRUE(input->GetKey("W"));
    // The down edge lasts for the frame of the press only, while GetKey stays true until the
    // release.
    EXPECT_TRUE(input->GetKeyDown("W"));
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 1.0f);
    // Auto-repeat is not a new press.
    desk->Handle(Key(T::KeyDown, "W", true));
    Frame();
    EXPECT_TRUE(input->GetKey("W"));
    EXPECT_FALSE(input->GetKeyDown("W"));
    desk->Handle(Key(T::KeyUp, "W"));
    Frame();
    EXPECT_FALSE(input->GetKey("W"));
    EXPECT_TRUE(input->GetKeyUp("W"));
}

TEST_F(DesktopInputTest, F11IsHandedBackToTheHostOncePerPress) {
    // A true result leaves the event to the host. Repeats and the release return false, so holding
    // the key down asks only once.
    EXPECT_TRUE(desk->Handle(Key(T::KeyDown, "F11")));
    EXPECT_FALSE(desk->Handle(Key(T::KeyDown, "F11", true)));
    EXPECT_FALSE(desk->Handle(Key(T::KeyUp, "F11")));
}

TEST_F(DesktopInputTest, LosingFocusLetsGoOfHeldKeysAndButtons) {
    desk->Handle(Key(T::KeyDown, "A"));
    desk->Handle(At(T::MouseDown, 10, 10, 0, 0));
    Frame();
    ASSERT_TRUE(input->GetKey("A"));
    ASSERT_TRUE(input->GetMouseButton(0));
    WindowEvent lost;
    lost.type = T::FocusLost;
    // The key and the button are still held, and no release event is sent here. The focus loss
    // must let go of both, and the key still gets its normal up edge.
    desk->Handle(lost);
    Frame();
    EXPECT_FALSE(input->GetKey("A"));
    EXPECT_TRUE(input->GetKeyUp("A"));
    EXPECT_FALSE(input->GetMouseButton(0));
}

TEST_F(DesktopInputTest, MouseIsInPixelsFromTheBottomLeft) {
    desk->Handle(At(T::MouseMove, 100, 50));
    EXPECT_FLOAT_EQ(input->mousePosition().x, 200);
    // Window units double into pixels and y is flipped: 50 becomes 100 from the top, which is 620
    // from the bottom.
    EXPECT_FLOAT_EQ(input->mousePosition().y, 720 - 100);
    // The press carries its own position, so the pointer jumps there without a move event: 320
    // becomes 640, and 180 becomes 720 - 360 = 360.
    desk->Handle(At(T::MouseDown, 320, 180, 0, 1));
    Frame();
    EXPECT_TRUE(input->GetMouseButtonDown(1));
    EXPECT_FLOAT_EQ(input->mousePosition().x, 640);
    EXPECT_FLOAT_EQ(input->mousePosition().y, 360);
    WindowEvent wheel = At(T::MouseWheel, 0, 2);
    desk->Handle(wheel);
    Frame();
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse ScrollWheel"), 2);
}

// A touch shows one phase per frame, so a tap that is over before the first frame has to be queued
// and played out. The move is folded into Began, which gives x = 110 * 2 = 220, and the lift waits
// for the next frame with x = 120 * 2 = 240.
TEST_F(DesktopInputTest, ATapBetweenTwoFramesBeginsInOneAndEndsInTheNext) {
    desk->Handle(At(T::TouchDown, 100, 100, 55));
    desk->Handle(At(T::TouchMove, 110, 100, 55));
    desk->Handle(At(T::TouchUp, 120, 100, 55));
    Frame();
    ASSERT_EQ(input->touchCount(), 1);
    // The window's id of 55 is not passed on; the game sees the lowest free finger id, here 0.
    const Touch* t = FindTouch(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phase, Touch::Phase::Began);
    EXPECT_FLOAT_EQ(t->position.x, 220);  // moved before its first frame, still Began
    EXPECT_FLOAT_EQ(t->position.y, 720 - 200);
    Frame();
    ASSERT_EQ(input->touchCount(), 1);
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Ended);
    EXPECT_FLOAT_EQ(FindTouch(0)->position.x, 240);
    Frame();
    EXPECT_EQ(input->touchCount(), 0);
    EXPECT_EQ(desk->queuedTouches(), 0u);
}

TEST_F(DesktopInputTest, TouchPhasesFollowTheFinger) {
    desk->Handle(At(T::TouchDown, 10, 10, 1));
    Frame();
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Began);
    Frame();
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Stationary);
    desk->Handle(At(T::TouchMove, 20, 10, 1));
    Frame();
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Moved);
    EXPECT_FLOAT_EQ(FindTouch(0)->position.x, 40);
    // A second finger gets the next free id; the first lifts.
    desk->Handle(At(T::TouchDown, 30, 30, 2));
    // Finger 1 still holds id 0 when finger 2 lands, so finger 2 gets id 1. The two move on
    // independently: one ends in the same frame in which the other begins.
    desk->Handle(At(T::TouchUp, 20, 10, 1));
    Frame();
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Ended);
    ASSERT_NE(FindTouch(1), nullptr);
    EXPECT_EQ(FindTouch(1)->phase, Touch::Phase::Began);
    Frame();
    EXPECT_EQ(FindTouch(0), nullptr);
    EXPECT_EQ(FindTouch(1)->phase, Touch::Phase::Stationary);
    // The freed id is used again.
    desk->Handle(At(T::TouchDown, 5, 5, 3));
    Frame();
    ASSERT_NE(FindTouch(0), nullptr);
    EXPECT_EQ(FindTouch(0)->phase, Touch::Phase::Began);
}

TEST_F(DesktopInputTest, TwoTapsOfOneFingerInOneFrameAreBothSeen) {
    for (int i = 0; i < 2; ++i) {
        desk->Handle(At(T::TouchDown, 10, 10, 9));
        desk->Handle(At(T::TouchUp, 10, 10, 9));
    }
    // Two taps need four frames, one for each phase. The second tap may not begin until the first
    // has been seen to end, or the game would miss one of them.
    Touch::Phase expect[] = {Touch::Phase::Began, Touch::Phase::Ended, Touch::Phase::Began, Touch::Phase::Ended};
    for (Touch::Phase p : expect) {
        Frame();
        ASSERT_EQ(input->touchCount(), 1);
        EXPECT_EQ(input->touches()[0].phase, p);
    }
    Frame();
    EXPECT_EQ(input->touchCount(), 0);
}

TEST_F(DesktopInputTest, MovesOfAFingerThatIsNotDownAreDropped) {
    desk->Handle(At(T::TouchMove, 10, 10, 4));
    // Without a touch down before it, a lift must leave nothing in the queue either, or it could
    // turn up later as a touch that never began.
    desk->Handle(At(T::TouchUp, 10, 10, 4));
    Frame();
    EXPECT_EQ(input->touchCount(), 0);
    EXPECT_EQ(desk->queuedTouches(), 0u);
}

TEST(DesktopInputDeadZone, StickTravelIsRescaledPastTheDeadZone) {
    struct Case {
        Vec2 in;
        Vec2 out;
    } cases[] = {
        {{0, 0}, {0, 0}},
        {{0.15f, 0.1f}, {0, 0}},  // inside the zone
        {{1, 0}, {1, 0}},
        {{0.6f, 0}, {0.5f, 0}},   // (0.6 - 0.2) / 0.8
        {{0, -0.6f}, {0, -0.5f}},
        {{0.6f, 0.8f}, {0.6f, 0.8f}},  // full travel on a diagonal stays full
    };
    // The zone is measured on the length of the stick vector and not on each axis. (0.15, 0.1) is
    // about 0.18 long and falls inside 0.2; (0.6, 0.8) has length 1 and stays as it is, where
    // rescaling each axis would give (0.5, 0.75).
    for (const Case& c : cases) {
        Vec2 r = DesktopInput::ApplyDeadZone(c.in, 0.2f);
        EXPECT_NEAR(r.x, c.out.x, 1e-5f) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(r.y, c.out.y, 1e-5f) << c.in.x << "," << c.in.y;
    }
}

TEST_F(DesktopInputTest, GamepadStickAndTriggersDriveTheAxes) {
    desk->Handle(Pad(T::ControllerAdded, "pad"));
    desk->Handle(Pad(T::ControllerAxis, "LeftX", 1.0f));
    desk->Handle(Pad(T::ControllerAxis, "LeftY", -1.0f));  // pushed forward
    // Both axes at full travel make a vector of length 1.414, which is cut back to 1, so each axis
    // reads 0.7071. The stick's y is negative when pushed forward, hence the flipped sign on
    // Vertical.
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.7071f, 1e-3f);
    EXPECT_NEAR(input->GetAxis("Vertical"), 0.7071f, 1e-3f);
    desk->Handle(Pad(T::ControllerAxis, "LeftX", 0.1f));  // back in the dead zone
    desk->Handle(Pad(T::ControllerAxis, "LeftY", 0.05f));
    EXPECT_FLOAT_EQ(input->GetAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 0);
    // Right trigger is throttle, left trigger brake.
    desk->Handle(Pad(T::ControllerAxis, "TriggerRight", 1.0f));
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 1);
    desk->Handle(Pad(T::ControllerAxis, "TriggerLeft", 1.0f));
    // The triggers are subtracted: throttle 1 minus brake 1 is 0, and with the throttle released
    // it is 0 - 1 = -1.
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 0);
    desk->Handle(Pad(T::ControllerAxis, "TriggerRight", 0.0f));
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), -1);
    // Unplugging the pad centres everything it fed.
    desk->Handle(Pad(T::ControllerRemoved, ""));
    // The left trigger was still fully pressed, so without this reset the brake would stay on with
    // no pad left to release it.
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), 0);
}

TEST_F(DesktopInputTest, GamepadButtonsHoldKeysSharedWithTheKeyboard) {
    desk->padBindings = {{"A", "Space"}, {"Start", "Escape"}};
    desk->Handle(Pad(T::ControllerButtonDown, "A"));
    desk->Handle(Pad(T::ControllerButtonDown, "Start"));
    Frame();
    EXPECT_TRUE(input->GetKey("Space"));
    EXPECT_TRUE(input->GetKeyDown("Escape"));
    // The keyboard presses the same key; letting go of the pad button keeps it held.
    desk->Handle(Key(T::KeyDown, "Space"));
    // Pad and keyboard both hold Space at this point. The key goes up only when the last of them
    // lets go, so there is no up edge yet.
    desk->Handle(Pad(T::ControllerButtonUp, "A"));
    Frame();
    EXPECT_TRUE(input->GetKey("Space"));
    EXPECT_FALSE(input->GetKeyUp("Space"));
    desk->Handle(Key(T::KeyUp, "Space"));
    Frame();
    EXPECT_FALSE(input->GetKey("Space"));
    // A pad that goes away lets go of its buttons.
    desk->Handle(Pad(T::ControllerRemoved, ""));
    Frame();
    // Start was never released, so Escape can only have gone up because the pad was removed.
    EXPECT_FALSE(input->GetKey("Escape"));
}

TEST_F(DesktopInputTest, PadButtonsFollowTheBindingTableOnly) {
    EXPECT_TRUE(desk->padBindings.empty()) << "the engine binds no pad button of its own";
    desk->Handle(Pad(T::ControllerButtonDown, "A"));
    Frame();
    EXPECT_FALSE(input->anyKeyDown());

    desk->padBindings = {{"A", "J"}};
    desk->Handle(Pad(T::ControllerButtonDown, "X"));  // unbound: nothing
    desk->Handle(Pad(T::ControllerButtonUp, "A"));    // let go of an unbound press: nothing
    desk->Handle(Pad(T::ControllerButtonDown, "A"));
    Frame();
    EXPECT_TRUE(input->GetKey("J"));
    // Rebinding while held: the release still lets go of the key the press took.
    desk->padBindings = {{"A", "K"}};
    desk->Handle(Pad(T::ControllerButtonUp, "A"));
    Frame();
    EXPECT_FALSE(input->GetKey("J"));
    EXPECT_FALSE(input->GetKey("K"));
}

TEST_F(DesktopInputTest, KeysTiltTheDeviceOnlyWhenAsked) {
    desk->Handle(Key(T::KeyDown, "D"));
    Frame();
    // Holding D is not enough: with the option off, the game is told that there is no
    // accelerometer.
    EXPECT_FALSE(input->hasAccelerometer());
    desk->tiltFromKeys = true;
    Frame();  // 1/60 s at 3 per second
    EXPECT_NEAR(input->acceleration().x, DesktopInput::kTiltRate / 60.0f, 1e-4f);
    // With the frame above that makes 31 steps of 0.05, or 1.55 if nothing stopped it. That is
    // more than a gravity vector of length 1 can hold, so x has to stop at kTiltFull.
    engine->StepFrames(30);
    EXPECT_FLOAT_EQ(input->acceleration().x, DesktopInput::kTiltFull);
    // Gravity keeps its length while the device leans.
    Vec3 a = input->acceleration();
    EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), 1.0f, 1e-5f);
    desk->Handle(Key(T::KeyUp, "D"));
    desk->Handle(Key(T::KeyDown, "Left"));
    // The lean goes from one side to the other at the same rate. That is a change of 2 at most, or
    // 40 frames, so 60 are enough.
    engine->StepFrames(60);
    EXPECT_FLOAT_EQ(input->acceleration().x, -DesktopInput::kTiltFull);
    desk->Handle(Key(T::KeyUp, "Left"));
    engine->StepFrames(60);
    EXPECT_FLOAT_EQ(input->acceleration().x, 0);
    desk->tiltFromKeys = false;
    Frame();
    // With the option off again, the device reads as lying flat, with all of gravity along
    // negative z.
    EXPECT_FLOAT_EQ(input->acceleration().z, -1);
}

}  // namespace
}  // namespace wt
