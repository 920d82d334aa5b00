/*
 * Runs tweens frame by frame and checks the values they write, when they end and which callbacks
 * they raise. A tween call starts work that the engine advances as it steps, and the returned
 * handle reports or stops it. Scaled tweens follow game time and unscaled ones real time, so a
 * time scale of 0.001 serves as a pause that only the latter run through. Tests that change the
 * scale put it back to 1 before their final steps, which scaled tweens need to finish.
 */
#include <cmath>

#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

TEST(EaseCurves, RunFromZeroToOneWithTheirShapes) {
    // The count takes InOutBounce as the last enumerator, so a curve placed after it would not be
    // covered by the loop.
    const int n = static_cast<int>(Ease::InOutBounce) + 1;
    for (int i = 0; i < n; ++i) {
        Ease e = static_cast<Ease>(i);
        EXPECT_NEAR(EaseValue(e, 0), 0, 1e-5f) << i;
        EXPECT_NEAR(EaseValue(e, 1), 1, 1e-5f) << i;
        EXPECT_TRUE(std::isfinite(EaseValue(e, 0.37f))) << i;
    }
    // Values that can be worked out by hand: OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, InOutCubic at
    // 0.25 is 4 * 0.25^3 = 0.0625, and OutBounce first touches 1 at 1 / 2.75.
    struct Case {
        Ease e;
        float t, v;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},     {Ease::InOutSine, 0.5f, 0.5f}, {Ease::InSine, 0.5f, 1 - std::cos(kPi / 4)},
        {Ease::OutQuad, 0.5f, 0.75f},   {Ease::InQuad, 0.5f, 0.25f},   {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::OutBounce, 1 / 2.75f, 1}, {Ease::InOutQuad, 0.5f, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(EaseValue(c.e, c.t), c.v, 1e-5f) << static_cast<int>(c.e);
    // Some curves leave the range 0 to 1 on the way, so code that uses them must not assume a
    // value between start and end.
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0) << "back curves overshoot";
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, -1), 0) << "clamped";
    // NaN compares false with everything, so a plain range clamp can let it through; it has to
    // come out as the start value.
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, std::nanf("")), 0);
}

struct TweenTest : UiTest {
    UIPanel* panel = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        panel = Child("Panel")->AddComponent<UIPanel>();
    }
};

TEST_F(TweenTest, UnscaledTweensRunThroughAPauseScaledOnesCrawl) {
    Time::SetTimeScale(0.001f);
    auto* a = Child("A")->AddComponent<UIPanel>();
    auto* b = Child("B")->AddComponent<UIPanel>();
    a->alpha = b->alpha = 0;
    Tween ua = tween::Alpha(a, 1, 0.25f).SetUnscaled();
    Tween sb = tween::Alpha(b, 1, 0.25f);
    // One frame short of the end, to pin down the exact frame on which the tween finishes.
    engine.StepFrames(14);
    EXPECT_LT(a->alpha, 1);
    EXPECT_TRUE(ua.active());
    engine.Step();  // 15 frames of 1/60 s: a quarter second of real time
    EXPECT_FLOAT_EQ(a->alpha, 1);
    EXPECT_FALSE(ua.active());
    EXPECT_TRUE(ua.completed());
    // 15 frames of 1/60 s at a scale of 0.001 make 0.00025 s, and 0.00025 / 0.25 is 0.001 of the
    // way.
    EXPECT_NEAR(b->alpha, 0.001f, 1e-5f) << "0.25 ms of game time passed";
    EXPECT_TRUE(sb.active());
    Time::SetTimeScale(1);
    engine.StepSeconds(0.25f);
    EXPECT_FLOAT_EQ(b->alpha, 1);
}

TEST_F(TweenTest, RestartLoopsRunFromTheStartValueEachTime) {
    GameObject* child = Child("Child");
    int completions = 0;
    Tween t = tween::Scale(child->transform(), {10, 4, 10}, 1)
                  .SetLoops(2, LoopType::Restart)
                  .OnComplete([&] { ++completions; });
    engine.StepSeconds(0.5f);
    // The scale starts at 1, so half-way to 10 is 5.5; on y, half-way to 4 is 2.5.
    EXPECT_NEAR(child->transform()->localScale().x, 5.5f, 1e-3f);
    engine.StepSeconds(1.0f);  // half-way through the second loop
    EXPECT_NEAR(child->transform()->localScale().x, 5.5f, 1e-3f);
    EXPECT_NEAR(child->transform()->localScale().y, 2.5f, 1e-3f);
    EXPECT_EQ(t.loopsDone(), 1);
    engine.StepSeconds(0.5f);
    // The last loop ends on the target itself and does not drop back to the start.
    EXPECT_EQ(child->transform()->localScale(), (Vec3{10, 4, 10}));
    EXPECT_EQ(completions, 1);
    engine.StepSeconds(1);
    // Further time must not raise the callback again, and it comes once for the whole tween, not
    // once per loop.
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, EndlessPingPongGoesThereAndBack) {
    GameObject* arrow = Child("Arrow");
    Tween t = tween::Move(arrow->transform(), {0, 1, 0}, 1).SetLoops(-1, LoopType::PingPong);
    struct Probe {
        // The steps add up: the probes are read at 0.5, 1, 1.25, 2 and 9.5 seconds. A round trip
        // takes 2 seconds, so 9.5 is 1.5 into the fifth trip, half-way down.
        float seconds, y;
    } probes[] = {{0.5f, 0.5f}, {0.5f, 1}, {0.25f, 0.75f}, {0.75f, 0}, {7.5f, 0.5f}};
    for (const Probe& p : probes) {
        engine.StepSeconds(p.seconds);
        EXPECT_NEAR(arrow->transform()->position().y, p.y, 1e-3f) << "at +" << p.seconds;
    }
    EXPECT_TRUE(t.active());
    t.Kill();
    engine.StepSeconds(0.5f);
    EXPECT_NEAR(arrow->transform()->position().y, 0.5f, 1e-3f) << "a killed tween stays where it was";
}

TEST_F(TweenTest, DelayThenFadeAsTheScorePopupDoes) {
    auto* label = Widget<UILabel>("Scores", {0, 0}, {0, 0});
    label->text = "+ 50$";
    label->SetAlpha(1);
    Tween t = tween::Alpha(label, 0, 1).SetDelay(0.5f).SetUnscaled();
    engine.StepSeconds(0.5f);
    EXPECT_NEAR(label->alpha(), 1, 1e-5f) << "still waiting out the delay";
    engine.StepSeconds(0.5f);
    // One second has passed: half of it was delay, so the fade is at its midpoint.
    EXPECT_NEAR(label->alpha(), 0.5f, 1e-3f);
    engine.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(label->alpha(), 0);
    EXPECT_TRUE(Draw().empty()) << "an invisible label draws nothing";
}

TEST_F(TweenTest, DelayedCallsKeepTheirClock) {
    Time::SetTimeScale(0.001f);
    std::vector<std::string> calls;
    // The two calls differ in their clock alone, so the order in which they fire shows which clock
    // each one follows.
    tween::DelayedCall(0.25f, [&] { calls.push_back("real"); }).SetUnscaled();
    tween::DelayedCall(0.25f, [&] { calls.push_back("game"); });
    engine.StepFrames(14);
    EXPECT_TRUE(calls.empty());
    engine.Step();
    EXPECT_EQ(calls, std::vector<std::string>{"real"});
    Time::SetTimeScale(1);
    // At normal speed a quarter second is enough for the scaled call, on top of the sliver it
    // gained during the pause.
    engine.StepSeconds(0.25f);
    EXPECT_EQ(calls, (std::vector<std::string>{"real", "game"}));
}

TEST_F(TweenTest, DelayedCallOfADestroyedOwnerNeverRuns) {
    GameObject* hud = Child("Hud");
    int calls = 0;
    // The last argument names an owner. The call writes no property, so the owner is the one link
    // that can cancel it when the object goes away.
    Tween t = tween::DelayedCall(0.1f, [&] { ++calls; }, hud);
    engine.Destroy(hud);
    engine.StepSeconds(0.5f);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(t.active());
}

TEST_F(TweenTest, TweenOfADestroyedTargetStopsSilently) {
    GameObject* g = Child("Fading");
    auto* p = g->AddComponent<UIPanel>();
    int completions = 0;
    Tween t = tween::Alpha(p, 0, 1).OnComplete([&] { ++completions; });
    engine.StepSeconds(0.5f);
    engine.Destroy(g);
    engine.StepSeconds(1);
    // Losing the target is not completion, so OnComplete stays silent.
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(t.active());
    // The service has let go of the tween, so dead targets do not pile up in its list.
    EXPECT_EQ(engine.GetService<TweenService>()->count(), 0);
    t.Kill(true);  // harmless on a dead tween
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, KillStopsOrCompletes) {
    int completions = 0;
    panel->alpha = 0;
    Tween a = tween::Alpha(panel, 1, 1).OnComplete([&] { ++completions; });
    engine.StepSeconds(0.25f);
    a.Kill();
    EXPECT_NEAR(panel->alpha, 0.25f, 1e-3f);
    EXPECT_EQ(completions, 0);

    Tween b = tween::Alpha(panel, 0, 1).OnComplete([&] { ++completions; });
    engine.Step();
    // Passing true jumps to the end value and raises OnComplete, where the plain Kill above left
    // the value at 0.25 and stayed silent.
    b.Kill(true);
    EXPECT_FLOAT_EQ(panel->alpha, 0);
    EXPECT_EQ(completions, 1);

    // Kill by target covers the object's transform and components.
    GameObject* g = panel->gameObject();
    tween::Alpha(panel, 1, 1);
    tween::MoveLocal(g->transform(), {5, 0, 0}, 1);
    EXPECT_TRUE(tween::IsTweening(g));
    // The result is the number of tweens stopped: one on the panel component and one on the
    // transform of the same object.
    EXPECT_EQ(tween::Kill(g), 2);
    EXPECT_FALSE(tween::IsTweening(g));
}

TEST_F(TweenTest, ANewTweenOfTheSamePropertyReplacesTheOld) {
    panel->alpha = 1;
    int outDone = 0;
    Tween out = tween::Alpha(panel, 0, 0.25f).SetUnscaled().OnComplete([&] { ++outDone; });
    // Six of the fifteen frames, so the fade-out is still running when the fade-in takes over.
    engine.StepFrames(6);
    Tween in = tween::Alpha(panel, 1, 0.25f).SetUnscaled();
    EXPECT_FALSE(out.active());
    engine.StepSeconds(0.25f);
    EXPECT_FLOAT_EQ(panel->alpha, 1);
    // Being replaced counts as a kill without completion, so the old callback does not run.
    EXPECT_EQ(outDone, 0);
    // A move and an alpha on one object are different properties and run together.
    Tween m = tween::Move(panel->transform(), {0, 10, 0}, 1);
    // Given an object, Alpha has to pick something on it to fade, here its panel. It does not
    // displace the move.
    Tween f = tween::Alpha(panel->gameObject(), 0, 1);
    EXPECT_TRUE(m.active());
    EXPECT_TRUE(f.active());
}

TEST_F(TweenTest, ValueAndColourTweensAndEasing) {
    std::vector<float> seen;
    tween::Value(10, 20, 1, [&](float v) { seen.push_back(v); }).SetEase(Ease::OutQuad);
    engine.StepSeconds(0.5f);
    ASSERT_FALSE(seen.empty());
    // OutQuad at the midpoint is 0.75, so the value is 10 + 10 * 0.75 = 17.5.
    EXPECT_NEAR(seen.back(), 17.5f, 1e-3f);
    engine.StepSeconds(0.6f);
    // The step ran past the end by a tenth of a second, yet the last value handed over is exactly
    // the end value.
    EXPECT_FLOAT_EQ(seen.back(), 20);

    auto* s = Widget<UISprite>("S", {0, 0}, {10, 10});
    Tween c = tween::ColorTo(s, {1, 0, 0, 1}, 1).SetLoops(2, LoopType::PingPong);
    engine.StepSeconds(1.5f);
    // Green goes from 1 to 0 in the first second; half-way through the way back it is 0.5.
    EXPECT_NEAR(s->color.g, 0.5f, 1e-3f);
    engine.StepSeconds(0.5f);
    EXPECT_EQ(s->color, Color::White()) << "there and back";

    auto* bar = Widget<UIProgressBar>("Bar", {0, 0}, {100, 10});
    tween::Progress(bar, 1, 0.5f);
    engine.StepSeconds(0.25f);
    EXPECT_NEAR(bar->value, 0.5f, 1e-3f);
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStarts) {
    panel->alpha = 1;
    Tween t = tween::Alpha(panel, 1, 0.5f).SetDelay(0.5f);
    engine.StepSeconds(0.25f);
    panel->alpha = 0;  // set before the delay ends: the fade runs from here
    engine.StepSeconds(0.5f);
    // 0.75 s have passed, which is 0.25 s into the fade, half-way from 0 to 1. Had the start been
    // read at creation, it would have run from 1 to 1.
    EXPECT_NEAR(panel->alpha, 0.5f, 1e-3f);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
    GameObject* g = Child("G");
    std::vector<std::string> calls;
    // The handle is declared first and captured by reference, so the callback can use it; by the
    // time the callback runs, the assignment is done.
    Tween first;
    first = tween::MoveLocal(g->transform(), {1, 0, 0}, 0.1f).OnComplete([&] {
        calls.push_back("first");
        // This starts a tween on the same property from inside the callback of the one just
        // finishing, so the service must cope with its list growing during the update.
        tween::MoveLocal(g->transform(), {0, 0, 0}, 0.1f).OnComplete([&] { calls.push_back("second"); });
        first.Kill(true);  // already complete: nothing more
    });
    engine.StepSeconds(0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_FLOAT_EQ(g->transform()->localPosition().x, 0);
}

TEST_F(TweenTest, ZeroLengthAndEndlessZeroLengthTweensDoNotHang) {
    panel->alpha = 0;
    Tween a = tween::Alpha(panel, 1, 0);
    engine.Step();
    EXPECT_FLOAT_EQ(panel->alpha, 1);
    EXPECT_TRUE(a.completed());
    // A loop that takes no time can never use up the frame, so the update must not try to. It
    // writes the target and stays active.
    Tween b = tween::Alpha(panel, 0.5f, 0).SetLoops(-1);
    engine.StepFrames(3);
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
    EXPECT_TRUE(b.active());
    // A very short endless loop through a long frame stays bounded.
    GameObject* g = Child("Spin");
    // A step of 0.1 s holds about 100,000 loops of 1e-6 s, too many to play one by one.
    tween::Scale(g->transform(), {2, 2, 2}, 1e-6f).SetLoops(-1, LoopType::PingPong);
    engine.Step(0.1f);
    Vec3 s = g->transform()->localScale();
    // Where in the loop it stops is left open; the scale just has to lie between its start of 1
    // and its target of 2.
    EXPECT_TRUE(std::isfinite(s.x) && s.x >= 1 && s.x <= 2);
}

}  // namespace
