// Debug lines and the debug-UI facade without a window: what a frame drew is kept until the
// next frame starts (or for its duration), and the facade only reaches a backend while the
// overlay is shown and the backend can take calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug_draw.h"
#include "engine/core/debug_gui.h"
#include "engine/core/engine.h"

using namespace wt;

namespace {

std::unique_ptr<Engine> Bare() {
    EngineOptions o;
    o.prefsPath = ":memory:";
    return std::make_unique<Engine>(o);
}

// Draws one line in the Update of a chosen frame.
class LineDrawer : public Behaviour {
    WT_COMPONENT(LineDrawer)
public:
    unsigned long long onFrame = 0;
    float duration = 0;
    void Update() override {
        if (Time::frameCount() == onFrame) Debug::DrawLine({0, 0, 0}, {1, 0, 0}, Color{1, 0, 0, 1}, duration);
    }
};
WT_REGISTER(LineDrawer, Behaviour) {}

}  // namespace

TEST(DebugDraw, AFrameLineStaysUntilTheNextFrameStarts) {
    auto e = Bare();
    auto* d = e->CreateObject("drawer")->AddComponent<LineDrawer>();
    e->Step();
    d->onFrame = Time::frameCount() + 1;
    e->Step();
    ASSERT_EQ(Debug::LineCount(), 1u) << "the line of this frame is there after it";
    EXPECT_EQ(Debug::Lines()[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(Debug::Lines()[0].b, (Vec3{1, 0, 0}));
    e->Step();
    EXPECT_EQ(Debug::LineCount(), 0u) << "gone once the next frame began";
}

TEST(DebugDraw, ALineWithADurationLastsThatLongInUnscaledTime) {
    auto e = Bare();
    auto* d = e->CreateObject("drawer")->AddComponent<LineDrawer>();
    e->Step();
    d->onFrame = Time::frameCount() + 1;
    d->duration = 0.5f;  // 30 headless frames
    e->Step();
    Time::SetTimeScale(0.001f);  // a paused game still shows it, and still sees it go
    int frames = 0;
    while (Debug::LineCount() > 0 && frames < 100) {
        e->Step();
        ++frames;
    }
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
}

TEST(DebugDraw, WireShapesAreMadeOfLines) {
    auto e = Bare();
    Debug::DrawWireBox({0, 0, 0}, {2, 4, 6}, Color::White());
    ASSERT_EQ(Debug::LineCount(), Debug::kBoxLines);
    // Every edge is as long as one side of the box.
    for (const DebugLine& l : Debug::Lines()) {
        float len = Distance(l.a, l.b);
        EXPECT_TRUE(std::fabs(len - 2) < 1e-4f || std::fabs(len - 4) < 1e-4f || std::fabs(len - 6) < 1e-4f) << len;
    }
    Debug::ClearLines();
    Debug::DrawWireSphere({1, 2, 3}, 2);
    ASSERT_EQ(Debug::LineCount(), Debug::kSphereLines);
    for (const DebugLine& l : Debug::Lines()) EXPECT_NEAR(Distance(l.a, {1, 2, 3}), 2.0f, 1e-4f);
    Debug::ClearLines();
    Debug::DrawPolyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, true);
    EXPECT_EQ(Debug::LineCount(), 3u);
    Debug::DrawPolyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, false);
    EXPECT_EQ(Debug::LineCount(), 5u);
}

TEST(DebugDraw, ADrawingLoopCannotGrowTheStoreWithoutBound) {
    auto e = Bare();
    for (size_t i = 0; i < DebugDraw::kMaxLines + 10; ++i) Debug::DrawLine({0, 0, 0}, {0, 1, 0}, Color::White(), 60);
    EXPECT_LE(Debug::LineCount(), DebugDraw::kMaxLines);
}

namespace {
struct RecordingGui : DebugGuiBackend {
    std::vector<std::string> calls;
    bool clickAll = false;
    bool isReady = true;
    bool ready() const override { return isReady; }
    bool Begin(std::string_view t, Vec2, Vec2) override {
        calls.push_back("Begin " + std::string(t));
        return true;
    }
    void End() override { calls.push_back("End"); }
    void Text(std::string_view t) override { calls.push_back("Text " + std::string(t)); }
    bool ButtonAt(std::string_view l, Vec2, Vec2) override {
        calls.push_back("ButtonAt " + std::string(l));
        return clickAll;
    }
    bool Button(std::string_view l) override {
        calls.push_back("Button " + std::string(l));
        return clickAll;
    }
    bool Checkbox(std::string_view l, bool*) override {
        calls.push_back("Checkbox " + std::string(l));
        return false;
    }
};
}  // namespace

TEST(DebugGui, CallsReachTheBackendOnlyWhileShownAndReady) {
    auto e = Bare();
    EXPECT_FALSE(DebugGui::visible()) << "a new engine starts with the overlay hidden";
    EXPECT_FALSE(DebugGui::ButtonAt("x", {}, {}));  // no backend: nothing, not clicked
    RecordingGui gui;
    gui.clickAll = true;
    DebugGui::SetBackend(&gui);
    EXPECT_FALSE(DebugGui::Button("hidden"));
    EXPECT_TRUE(gui.calls.empty());
    DebugGui::Toggle();
    EXPECT_TRUE(DebugGui::active());
    EXPECT_TRUE(DebugGui::Begin("w", {}, {}));
    DebugGui::Text("t");
    EXPECT_TRUE(DebugGui::ButtonAt("b", {}, {}));
    DebugGui::End();
    EXPECT_EQ(gui.calls, (std::vector<std::string>{"Begin w", "Text t", "ButtonAt b", "End"}));
    gui.isReady = false;  // e.g. shown in the middle of a frame the backend has not started
    EXPECT_FALSE(DebugGui::Button("late"));
    EXPECT_EQ(gui.calls.size(), 4u);

    auto next = Bare();  // a new engine: hidden, no backend
    EXPECT_FALSE(DebugGui::visible());
    EXPECT_EQ(DebugGui::backend(), nullptr);
}
