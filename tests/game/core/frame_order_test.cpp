/*
 * Builds one engine and checks which order number each of its services runs under. It first
 * compares the complete sequence, then looks up individual services by type, so that two services
 * trading numbers would not go unnoticed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/anim_service.h"
#include "engine/audio/audio_service.h"
#include "engine/core/debug_draw.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/physics_service.h"
#include "engine/platform/ads_sdk.h"
#include "engine/render/render_service.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_service.h"

// The whole game's services, as a real engine gets them: each on its own step of the frame, in the
// order docs/ARCHITECTURE.md gives ("The frame").
TEST(FrameOrderTest, GameServicesRunInTheDocumentedOrder) {
    wt::Engine engine;
    std::vector<int> orders;
    for (const wt::Service* s : engine.servicesInOrder()) orders.push_back(s->Order());
    // The whole list is compared, so adding, dropping or renumbering a service fails here. The
    // value 450 is checked only in this list.
    EXPECT_EQ(orders, (std::vector<int>{-120, -100, -95, -50, -40, -20, 150, 200, 300, 400, 450}));
    ASSERT_NE(engine.GetService<wt::DebugDraw>(), nullptr);
    EXPECT_EQ(engine.GetService<wt::DebugDraw>()->Order(), -120);
    ASSERT_NE(engine.GetService<wt::PhysicsService>(), nullptr);
    EXPECT_EQ(engine.GetService<wt::PhysicsService>()->Order(), -100);
    EXPECT_EQ(engine.GetService<wt::InputState>()->Order(), -95);
    EXPECT_EQ(engine.GetService<wt::UIService>()->Order(), -50);
    EXPECT_EQ(engine.GetService<wt::TweenService>()->Order(), -20);
    EXPECT_EQ(engine.GetService<wt::NavService>()->Order(), 150);
    EXPECT_EQ(engine.GetService<wt::AnimService>()->Order(), 200);
    EXPECT_EQ(engine.GetService<wt::AudioService>()->Order(), 300);
    EXPECT_EQ(engine.GetService<wt::RenderService>()->Order(), 400);
    // The ads service is reached through its own accessor and interface, so a cast is needed to
    // read its order.
    auto* ads = dynamic_cast<wt::Service*>(wt::ads::Sdk());
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->Order(), -40);
}
