// A yard for the foot enemies on the real navigation mesh, physics and animators: flat ground,
// buildings where a test wants them, a stand-in for the player's car (a kinematic body with the
// car's health and a hull tagged "Player" on a child, as the car templates have it), the session
// and the kill tally, and the shipped enemy templates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/enemies/foot_enemies.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/player_health.h"

namespace enemies_test {

struct Yard : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    wt::GameObject* car = nullptr;
    game::PlayerHealth* player = nullptr;
    game::MissionManager* session = nullptr;
    game::LevelScores* scores = nullptr;

    static constexpr int kCarHealth = 1000;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    wt::GameObject* Ground(float size = 140) {
        wt::GameObject* g = engine->CreateObject("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<wt::BoxCollider>()->size = {size, 1, size};
        return g;
    }
    wt::GameObject* Building(wt::Vec3 center, wt::Vec3 size) {
        wt::GameObject* g = engine->CreateObject("Building");
        g->transform()->SetPosition(center);
        g->AddComponent<wt::BoxCollider>()->size = size;
        return g;
    }
    // The session with its difficulty figures and the despawner template, and the tally.
    void Session(int difficulty = 1) {
        wt::Prefs::SetInt("cDifficulty", difficulty);
        wt::GameObject* s = engine->CreateObject("Session");
        s->SetActive(false);
        session = s->AddComponent<game::MissionManager>();
        session->despawnerGameObject = wt::TemplateRef{"Despawner"};
        s->SetActive(true);
        scores = engine->CreateObject("LevelScores")->AddComponent<game::LevelScores>();
    }
    wt::GameObject* Car(wt::Vec3 pos) {
        car = engine->CreateObject("PlayerCar");
        car->SetTag("Player");
        car->transform()->SetPosition(pos);
        car->AddComponent<wt::Rigidbody>()->isKinematic = true;
        player = car->AddComponent<game::PlayerHealth>();
        player->health = kCarHealth;
        player->currentHealth = kCarHealth;
        wt::GameObject* body = engine->CreateObject("Body", car->transform());
        body->SetTag("Player");
        auto* hull = body->AddComponent<wt::BoxCollider>();
        hull->center = {0, 0.7f, 0};
        hull->size = {2, 1.4f, 4};
        return car;
    }
    void MoveCar(wt::Vec3 pos) { car->transform()->SetPosition(pos); }
    int CarLost() const { return kCarHealth - player->currentHealth; }

    template <class T = game::ShooterAI>
    T* Enemy(const std::string& tmpl, wt::Vec3 pos) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{tmpl}, pos, wt::Quat::Identity());
        return g ? g->GetComponent<T>() : nullptr;
    }

    void Seconds(float s) { engine->StepSeconds(s); }
    // Steps until pred holds or the time runs out; the seconds it took (or -1).
    template <class P>
    float Until(P pred, float timeout) {
        for (float t = 0; t < timeout; t += 1.0f / 60) {
            if (pred()) return t;
            engine->Step();
        }
        return pred() ? timeout : -1;
    }
    static wt::Vec3 Pos(const wt::Component* c) { return c->transform()->position(); }
};

}  // namespace enemies_test
