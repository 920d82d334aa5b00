// The map of the city shows the whole city and the player's car (an arrow turned with the car)
// at every window shape: 4:3, 16:9 and a large 16:9 screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_service.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_service.h"
#include "game/missions/game_menu.h"
#include "game/missions/map_panel.h"
#include "game/vehicle/player_health.h"
#include "game/world/city_block.h"
#include "game/world/city_builder.h"

namespace {

using namespace wt;
using game::MapPanel;

// Loads the City scene, turns the player to a known heading and measures the city's extent on the
// ground from its blocks. Each window size then gets a full round: resize, open the map through
// the HUD, check the map camera's view of the city and the arrow, and close it with its button.
// The rounds share one engine and one player, so each must leave the map closed for the next.
TEST(MapOfTheCity, ShowsTheWholeCityAndTheCarAtEveryWindowShape) {
    EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    auto engine = std::make_unique<Engine>(o);
    Prefs::SetInt("cControls", 1);
    engine->LoadScene("City");
    engine->StepFrames(3);
    game::PlayerHealth* player = game::PlayerHealth::instance();
    ASSERT_NE(player, nullptr);
    player->transform()->SetEulerAngles({0, 130, 0});
    engine->StepFrames(2);
    // Read back after two frames, so the arrow is compared with the heading the player really has,
    // not with the 130 that was set.
    const float yaw = player->transform()->eulerAngles().y;
    auto* hud = engine->FindObjectsOfType<game::GameHud>()[0];

    // The city's extent: every block's cell and, on the rim, its far road, pavement and wall.
    Vec3 mn{1e9f, 0, 1e9f}, mx{-1e9f, 0, -1e9f};
    for (game::CityBlock* b : engine->FindObjectsOfType<game::CityBlock>()) {
        const game::world::BlockParams p = b->Params();
        // Half the road lies beyond the cell's edge, then the pavement, then 1 unit for the wall:
        // a 12 wide road and a 3 wide pavement would give 6 + 3 + 1 = 10.
        const float rim = p.roadWidth * 0.5f + p.pavementWidth + 1.0f;
        const Vec3 c = b->transform()->position();
        const float h = p.size * 0.5f;
        mn.x = std::min(mn.x, c.x - h - (p.outerWest ? rim : 0));
        mx.x = std::max(mx.x, c.x + h + (p.outerEast ? rim : 0));
        mn.z = std::min(mn.z, c.z - h - (p.outerSouth ? rim : 0));
        mx.z = std::max(mx.z, c.z + h + (p.outerNorth ? rim : 0));
    }
    // With no blocks found the width would be -2e9, so this also stops the corner checks from
    // running on an unset extent.
    ASSERT_GT(mx.x - mn.x, 150);

    struct Size {
        int w, h;
    } sizes[] = {{800, 600}, {1280, 720}, {2560, 1440}, {1280, 1024}};
    for (const Size& s : sizes) {
        // Camera and UI take their sizes from separate services, so both must be given the same
        // one.
        engine->GetService<RenderService>()->SetHeadlessScreenSize(s.w, s.h);
        engine->GetService<UIService>()->SetScreenSize(s.w, s.h);
        engine->Step();
        hud->M();
        engine->Step();
        MapPanel* panel = MapPanel::Find();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isOpen()) << s.w << "x" << s.h;
        auto levelMaps = engine->FindAllByName(MapPanel::kLevelMap, true);
        ASSERT_EQ(levelMaps.size(), 1u);
        Camera* cam = levelMaps[0]->children().front()->GetComponent<Camera>();
        ASSERT_NE(cam, nullptr);
        // The extent is a flat rectangle, so with all four corners inside the 0 to 1 viewport the
        // ground between them is inside too.
        for (Vec3 corner : {Vec3{mn.x, 0, mn.z}, Vec3{mn.x, 0, mx.z}, Vec3{mx.x, 0, mn.z}, Vec3{mx.x, 0, mx.z}}) {
            Vec3 v = cam->WorldToViewportPoint(corner);
            EXPECT_TRUE(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1)
                << s.w << "x" << s.h << ": corner " << corner.x << "," << corner.z << " off the map at " << v.x
                << "," << v.y;
        }
        // The car's arrow: drawn, over the car, pointing its way.
        Transform* icon = player->transform()->Find(MapPanel::kPlayerIcon);
        ASSERT_NE(icon, nullptr);
        auto renderers = icon->gameObject()->GetComponentsInChildren<MeshRenderer>(true);
        ASSERT_FALSE(renderers.empty());
        for (MeshRenderer* r : renderers) {
            EXPECT_TRUE(r->enabled());
            EXPECT_TRUE(cam->Sees(r->bounds(), r->gameObject()->layer())) << s.w << "x" << s.h;
        }
        const Vec3 f = icon->forward();
        // atan2 gives -180 to 180, so a yaw above 180 is brought into that range first: 230
        // becomes -130, while 130 stays.
        EXPECT_NEAR(std::atan2(f.x, f.z) * kRad2Deg, yaw > 180 ? yaw - 360 : yaw, 0.5f);
        Vec3 v = cam->WorldToViewportPoint(player->transform()->position());
        EXPECT_TRUE(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1);
        ASSERT_TRUE(panel->closeButton->Click());
        // Twenty frames at 1/60 s are a third of a second, which outlasts the panel's 0.25 s delay
        // before it goes.
        engine->StepFrames(20);
        for (MeshRenderer* r : renderers) EXPECT_FALSE(r->enabled()) << "the arrow shows in the chase view";
    }
}

}  // namespace
