// A small town for the enemy cars on the real physics and navigation: flat ground with one
// block (a building) in the middle, the player's car, and the shipped enemy templates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/enemies/enemy_cars.h"
#include "game/vehicle/car_ai_driver.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"

namespace enemy_car_test {

struct Town : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    game::PlayerHealth* player = nullptr;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        auto* nav = engine->CreateObject("NavMeshSettings")->AddComponent<wt::NavMeshSettings>();
        nav->agentRadius = 1.0f;  // cars keep clear of walls
        wt::GameObject* ground = engine->CreateObject("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<wt::BoxCollider>()->size = {240, 1, 240};
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // A building block of `size` centred at (x, z).
    wt::GameObject* Block(float x, float z, wt::Vec3 size = {30, 8, 30}) {
        wt::GameObject* b = engine->CreateObject("Block");
        b->transform()->SetPosition({x, size.y / 2, z});
        b->AddComponent<wt::BoxCollider>()->size = size;
        return b;
    }

    // The player's car 0 at `at`, facing `yaw`, with plenty of health so it outlives the test.
    game::PlayerHealth* Player(wt::Vec3 at, float yaw = 0, int health = 1000) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car0"}, at, wt::Quat::Euler(0, yaw, 0));
        EXPECT_TRUE(g) << log;
        if (!g) return nullptr;
        player = g->GetComponent<game::PlayerHealth>();
        player->health = health;
        player->currentHealth = health;
        return player;
    }

    template <class T>
    T* Car(const char* templ, wt::Vec3 at, float yaw = 0) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{templ}, at, wt::Quat::Euler(0, yaw, 0));
        EXPECT_TRUE(g) << log;
        return g ? g->GetComponent<T>() : nullptr;
    }

    // A route holder with children at the given points, in order.
    wt::GameObject* Route(const std::string& name, std::initializer_list<wt::Vec3> points) {
        wt::GameObject* r = engine->CreateObject(name);
        int i = 0;
        for (wt::Vec3 p : points) {
            wt::GameObject* w = engine->CreateObject("WP" + std::to_string(i++), r->transform());
            w->transform()->SetPosition(p);
        }
        return r;
    }

    static float Flat(wt::Vec3 a, wt::Vec3 b) { return wt::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }
    int Lost() const { return player ? player->health - player->currentHealth : 0; }
};

}  // namespace enemy_car_test
