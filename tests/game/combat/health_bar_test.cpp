/*
 * Pins down the bar that shows health as a scale. A bar stays hidden until one of its start
 * methods gives it a full value, and SetHealth then scales it to current / full. The start method
 * also decides the behaviour: an AI bar keeps turning with the camera, while a fixed one leaves
 * its owner and holds its place. A start call therefore has to come before SetHealth.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"
#include "game/combat/health_bar.h"
#include "game/vehicle/car_camera.h"

namespace {

using game::HealthBar;

struct HealthBarTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    wt::GameObject* camera = nullptr;
    wt::GameObject* owner = nullptr;

    // The camera exists before any bar is created, because the bars are expected to hold its
    // transform from the outset.
    void SetUp() override {
        camera = engine->CreateObject("Main Camera");
        camera->transform()->SetPosition({0, 5, -10});
        camera->AddComponent<game::CarCamera>();
        owner = engine->CreateObject("Owner");
        owner->transform()->SetPosition({3, 0, 4});
    }
    // The shipped bar under the owner, as owners create it.
    HealthBar* Bar() {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"HealthBar"}, std::nullopt, std::nullopt,
                                            owner->transform());
        EXPECT_NE(g, nullptr);
        return g ? g->GetComponent<HealthBar>() : nullptr;
    }
    static float Angle(wt::Quat a, wt::Quat b) { return wt::QuatAngle(a, b); }
};

// Frames alone must not reveal the sprite, only a start call does. The camera is checked before
// the first step, so the bar already has it by then.
TEST_F(HealthBarTest, StaysHiddenUntilStarted) {
    HealthBar* bar = Bar();
    ASSERT_TRUE(bar && bar->sprite());
    EXPECT_EQ(bar->ca.get(), camera->transform());
    engine->StepFrames(10);
    EXPECT_FALSE(bar->sprite()->activeSelf());
    bar->SetStartAIHealth(100);
    EXPECT_TRUE(bar->sprite()->activeSelf());
}

TEST_F(HealthBarTest, AiBarShowsTheFractionAndFacesTheTurningCamera) {
    HealthBar* bar = Bar();
    bar->SetStartAIHealth(100);
    bar->SetHealth(40);
    wt::Vec3 s = bar->transform()->localScale();
    // The fraction 40 / 100 goes to x and z, while y keeps its full size.
    EXPECT_NEAR(s.x, 0.4f, 1e-6f);
    EXPECT_NEAR(s.y, 1.0f, 1e-6f);
    EXPECT_NEAR(s.z, 0.4f, 1e-6f);
    for (float yaw : {0.0f, 50.0f, -120.0f}) {
        camera->transform()->SetRotation(wt::Quat::Euler({20, yaw, 0}));
        engine->Step();
        // Facing means having the same rotation as the camera, pitch included, rather than
        // pointing at its position.
        EXPECT_LT(Angle(bar->transform()->rotation(), camera->transform()->rotation()), 0.01f) << yaw;
    }
}

// The scale is the plain quotient: 75 / 50 = 1.5 overshoots and -10 / 50 = -0.2 turns negative.
// Callers that want a bar between empty and full have to limit the value themselves.
TEST_F(HealthBarTest, FractionIsNotClamped) {
    HealthBar* bar = Bar();
    bar->SetStartAIHealth(50);
    struct Case {
        int c;
        float scale;
    } cases[] = {{75, 1.5f}, {0, 0.0f}, {-10, -0.2f}, {50, 1.0f}};
    for (const Case& k : cases) {
        bar->SetHealth(k.c);
        EXPECT_NEAR(bar->transform()->localScale().x, k.scale, 1e-6f) << k.c;
    }
    // Restarting resets the scale and the full value.
    bar->SetStartAIHealth(200);
    EXPECT_NEAR(bar->transform()->localScale().x, 1.0f, 1e-6f);
    bar->SetHealth(50);
    EXPECT_NEAR(bar->transform()->localScale().x, 0.25f, 1e-6f);
}

// 5 / 0 would give an infinite scale, so a full value of zero is treated as an empty bar.
TEST_F(HealthBarTest, BarStartedAtZeroShowsEmptyRatherThanInfinite) {
    HealthBar* bar = Bar();
    bar->SetStartAIHealth(0);
    bar->SetHealth(5);
    EXPECT_EQ(bar->transform()->localScale().x, 0.0f);
}

// The owner faces 30 degrees, so a quarter turn to the left is 30 - 90 = -60. Detaching must keep
// the world position, which is why it is noted before the start call.
TEST_F(HealthBarTest, FixedBarDetachesAndKeepsItsOrientation) {
    owner->transform()->SetRotation(wt::Quat::Euler({0, 30, 0}));
    HealthBar* bar = Bar();
    wt::Vec3 before = bar->transform()->position();
    bar->SetStartHealth(200);
    EXPECT_EQ(bar->transform()->parent(), nullptr);
    EXPECT_NEAR(wt::Distance(bar->transform()->position(), before), 0, 1e-4f);
    // Turned a quarter to the left of its owner, where it stood.
    EXPECT_NEAR(wt::mathf::DeltaAngle(bar->transform()->eulerAngles().y, -60), 0, 1e-3f);
    EXPECT_NEAR(bar->sh, 200, 1e-6f);
    wt::Quat rot = bar->transform()->rotation();

    // Moving the owner and turning the camera would both show up if the bar were still attached or
    // still following the view.
    owner->transform()->SetPosition({40, 0, 40});
    camera->transform()->SetRotation(wt::Quat::Euler({0, 90, 0}));
    engine->StepFrames(3);
    EXPECT_NEAR(wt::Distance(bar->transform()->position(), before), 0, 1e-4f);
    EXPECT_LT(Angle(bar->transform()->rotation(), rot), 0.01f);
    bar->SetHealth(100);
    EXPECT_NEAR(bar->transform()->localScale().x, 0.5f, 1e-6f);
}

// The sprite is tilted by 45 degrees first, since without that an already straight sprite would
// pass even if the start call did nothing to it.
TEST_F(HealthBarTest, GreenAndTargetBarsStraightenTheirSprite) {
    for (int variant = 0; variant < 2; ++variant) {
        HealthBar* bar = Bar();
        bar->sprite()->transform()->SetLocalRotation(wt::Quat::Euler({0, 0, 45}));
        if (variant == 0) bar->SetStartGreenHealth(80);
        else bar->SetStartTargetHealth(80);
        EXPECT_TRUE(bar->hbRotation);
        EXPECT_LT(Angle(bar->sprite()->transform()->localRotation(), wt::Quat::Identity()), 0.01f);
        EXPECT_TRUE(bar->sprite()->activeSelf());
    }
}

// The colour is changed by giving the sprite another material, so the check compares the material
// and not a colour value. DestroyHealth, despite its name, only deactivates the object.
TEST_F(HealthBarTest, FriendlyColourAndHiding) {
    HealthBar* bar = Bar();
    bar->SetStartAIHealth(100);
    auto* sprite = bar->sprite()->GetComponent<wt::Billboard>();
    ASSERT_NE(sprite, nullptr);
    auto before = sprite->sharedMaterial();
    bar->SetHBColorG();
    EXPECT_NE(sprite->sharedMaterial(), before);
    wt::Ref<wt::GameObject> obj = bar->gameObject();
    bar->DestroyHealth();
    // Destruction might take effect only at the end of a frame, so one is run before checking that
    // the object still exists.
    engine->Step();
    EXPECT_TRUE(obj);  // hidden, not destroyed
    EXPECT_FALSE(obj->activeSelf());
}

// Has its own engine in place of the fixture, which would create a camera. The bar must then run
// its frames with ca empty and still scale, here 5 / 10.
TEST(HealthBarNoCamera, WorksWithoutACamera) {
    wt::Engine engine;
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"HealthBar"});
    ASSERT_NE(g, nullptr);
    auto* bar = g->GetComponent<HealthBar>();
    EXPECT_FALSE(bar->ca);
    bar->SetStartAIHealth(10);
    bar->SetHealth(5);
    engine.StepFrames(2);
    EXPECT_NEAR(g->transform()->localScale().x, 0.5f, 1e-6f);
}

}  // namespace
