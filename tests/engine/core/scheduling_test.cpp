/*
 * Checks delayed calls, coroutines, event listeners and the engine clock. Ticker offers its
 * methods under registered names; Invoke and StartRoutine look them up by name, and the engine
 * runs them as the tests step it. Changing timeScale separates game time from real time, which
 * shows which waits stall during a pause.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"

using namespace wt;

namespace {
class Ticker : public Behaviour {
    WT_COMPONENT(Ticker)
public:
    int pings = 0;
    int routineSteps = 0;
    float lastRealWaitDone = -1;
    float lastScaledWaitDone = -1;
    int* pingSink = nullptr;  // outlives the component: counts its pings after it is gone
    void Ping() {
        ++pings;
        if (pingSink) ++*pingSink;
    }
    Routine Scaled() {
        // The counter reads 1 while the routine waits and 2 once it has finished, so a test can
        // see which side of the wait it is on.
        ++routineSteps;
        co_await Wait(1.0f);
        lastScaledWaitDone = Time::unscaledTime();
        ++routineSteps;
    }
    Routine Real() {
        co_await WaitRealtime(0.25f);
        lastRealWaitDone = Time::unscaledTime();
    }
    Routine Forever() {
        for (;;) {
            ++routineSteps;
            co_await NextFrame();
        }
    }
};
// The strings are what callers must pass. Operations and routines are registered by separate
// calls, and a name not listed here is refused.
WT_REGISTER(Ticker, Behaviour) {
    t.Op("Ping", &Ticker::Ping);
    t.Routine("Scaled", &Ticker::Scaled);
    t.Routine("Real", &Ticker::Real);
    t.Routine("Forever", &Ticker::Forever);
}

struct SchedulingTest : ::testing::Test {
    Engine engine;
    Ticker* t = nullptr;
    void SetUp() override { t = engine.CreateObject("t")->AddComponent<Ticker>(); }
};
}  // namespace

TEST_F(SchedulingTest, InvokeRunsInScaledTimeAndStallsUnderPause) {
    t->Invoke("Ping", 0.5f);
    EXPECT_TRUE(t->IsInvoking("Ping"));
    engine.time().timeScale = 0.001f;
    // Two real seconds at scale 0.001 add 0.002 s of game time, far from the 0.5 s delay. The 0.55
    // s stepped afterwards at full scale then passes it.
    engine.StepSeconds(2.0f);
    EXPECT_EQ(t->pings, 0) << "paused game time barely moves";
    engine.time().timeScale = 1.0f;
    engine.StepSeconds(0.55f);
    EXPECT_EQ(t->pings, 1);
    EXPECT_FALSE(t->IsInvoking("Ping"));
}

TEST_F(SchedulingTest, RepeatingInvokeKeepsTickingWhileInactiveAndStopsOnCancel) {
    t->InvokeRepeating("Ping", 0.1f, 0.2f);
    // Inactivity does not stop an invocation, while it does end a routine, as the test with
    // Forever shows.
    t->gameObject()->SetActive(false);
    engine.StepSeconds(1.0f);  // due at 0.1, 0.3, 0.5, 0.7, 0.9
    EXPECT_EQ(t->pings, 5);
    t->CancelInvoke("Ping");
    engine.StepSeconds(1.0f);
    EXPECT_EQ(t->pings, 5);
}

TEST_F(SchedulingTest, InvokeEndsWhenComponentIsDestroyed) {
    // A twin left alive shows the invocation would have fired ten times.
    Ticker* twin = engine.CreateObject("twin")->AddComponent<Ticker>();
    int deadPings = 0;
    t->pingSink = &deadPings;
    t->InvokeRepeating("Ping", 0.1f, 0.1f);
    twin->InvokeRepeating("Ping", 0.1f, 0.1f);
    Ref<Ticker> dead(t);
    engine.Destroy(t->gameObject());
    // Calls fall due at 0.1 to 1.0 s, the next at 1.1 s. Ending at 1.05 s keeps half a period of
    // distance from both, so the twin's count of 10 does not hang on rounding.
    engine.StepSeconds(1.05f);
    EXPECT_FALSE(dead) << "destroyed at the end of the frame";
    EXPECT_EQ(deadPings, 0) << "no call into a destroyed component";
    EXPECT_EQ(twin->pings, 10);
}

TEST_F(SchedulingTest, RoutineScaledWaitStallsUnderPauseRealtimeDoesNot) {
    ASSERT_TRUE(t->StartRoutine("Scaled"));
    EXPECT_EQ(t->routineSteps, 1) << "first step runs at once";
    t->StartRoutine("Real");
    engine.time().timeScale = 0.001f;
    engine.StepSeconds(2.0f);
    EXPECT_EQ(t->routineSteps, 1);
    EXPECT_GT(t->lastRealWaitDone, 0.0f);
    // A wait can end only on a frame, so up to one frame of 1/60 s over the 0.25 s is allowed.
    EXPECT_NEAR(t->lastRealWaitDone, 0.25f, 1.0f / 60.0f + 1e-4f);
    engine.time().timeScale = 1.0f;
    engine.StepSeconds(1.05f);
    EXPECT_EQ(t->routineSteps, 2);
}

TEST_F(SchedulingTest, RoutineStopsWhenObjectDeactivated) {
    t->StartRoutine("Forever");
    engine.StepFrames(3);
    int steps = t->routineSteps;
    // One step at once inside StartRoutine plus one for each of the three frames.
    EXPECT_EQ(steps, 4);
    t->gameObject()->SetActive(false);
    engine.StepFrames(3);
    t->gameObject()->SetActive(true);
    engine.StepFrames(3);
    EXPECT_EQ(t->routineSteps, steps) << "reactivation does not resume a stopped routine";
}

TEST_F(SchedulingTest, UnknownRoutineOrOperationIsRefused) {
    EXPECT_FALSE(t->StartRoutine("Nope"));
    t->Invoke("Nope", 0.1f);
    EXPECT_FALSE(t->IsInvoking("Nope"));
}

TEST(EventTest, ListenersRemovedDuringInvocationStillRunThisTime) {
    Event<int> ev;
    std::vector<std::string> calls;
    // Captured by reference because the id is known only after the second Add, which comes after
    // the first listener is created.
    ListenerId second = 0;
    ev.Add([&](int v) {
        calls.push_back("first" + std::to_string(v));
        ev.Remove(second);
    });
    second = ev.Add([&](int v) { calls.push_back("second" + std::to_string(v)); });
    ev.Invoke(1);
    ev.Invoke(2);
    // The removal takes effect from the next Invoke on: second still runs for 1 and is missing for
    // 2.
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1", "first2"}));
}

TEST(EventTest, ListenerOfDestroyedOwnerIsSkipped) {
    Engine engine;
    Event<> ev;
    int calls = 0;
    GameObject* owner = engine.CreateObject("owner");
    // Passing an owner ties the listener to that object's life, with no Remove needed.
    ev.Add([&] { ++calls; }, owner);
    ev.Invoke();
    engine.Destroy(owner);
    engine.Step();
    ev.Invoke();
    EXPECT_EQ(calls, 1);
    // The dead listener is not just skipped but also dropped from the list.
    EXPECT_EQ(ev.size(), 0u);
}

TEST(TimeTest, HeadlessFramesAreFixedAndFixedStepsFollowScaledTime) {
    Engine engine;
    engine.StepFrames(60);
    EXPECT_NEAR(Time::time(), 1.0f, 1e-4f);
    EXPECT_NEAR(Time::unscaledTime(), 1.0f, 1e-4f);
    // Fixed time moves in whole steps and may lag by up to one step of 0.02 s, hence the wider
    // tolerance.
    EXPECT_NEAR(engine.time().fixedTime, 1.0, 0.0201);
    Time::SetTimeScale(0.001f);
    // Another 60 frames add a full second of real time but only 0.001 s of game time.
    engine.StepFrames(60);
    EXPECT_NEAR(Time::time(), 1.001f, 1e-4f);
    EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-4f);
    EXPECT_NEAR(Time::deltaTime(), 0.001f / 60.0f, 1e-7f);
}
