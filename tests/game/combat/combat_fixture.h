// A bare scene on the real physics for the damage model: flat ground, probes that record the
// damage messages they receive, and a player car whose health is read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/player_health.h"

namespace combat_test {

// Records "GetDamage" and "ApplyDamage" as they arrive.
class DamageProbe : public wt::Behaviour {
    WT_COMPONENT(DamageProbe)
public:
    std::vector<int> got;      // GetDamage
    std::vector<int> applied;  // ApplyDamage
    void GetDamage(int d) { got.push_back(d); }
    void ApplyDamage(int d) { applied.push_back(d); }
};

struct CombatFixture : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    std::string log;

    void SetUp() override { wt::Log::SetCapture(&log); }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    wt::GameObject* Ground() {
        wt::GameObject* g = engine->CreateObject("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<wt::BoxCollider>()->size = {200, 1, 200};
        return g;
    }

    // A static unit box with a probe, its object at pos.
    DamageProbe* Probe(const std::string& tag, wt::Vec3 pos, wt::Vec3 size = {1, 1, 1}) {
        wt::GameObject* g = engine->CreateObject(tag + "Probe");
        g->SetTag(tag);
        g->transform()->SetPosition(pos);
        g->AddComponent<wt::BoxCollider>()->size = size;
        return g->AddComponent<DamageProbe>();
    }

    // The player's car: a body with a collider tagged "Player" on a child, health read back
    // as the points lost.
    game::PlayerHealth* Player(wt::Vec3 pos, int startHealth = 1000) {
        wt::GameObject* car = engine->CreateObject("PlayerCar");
        car->transform()->SetPosition(pos);
        auto* rb = car->AddComponent<wt::Rigidbody>();
        rb->isKinematic = true;
        auto* ph = car->AddComponent<game::PlayerHealth>();
        ph->health = startHealth;
        ph->currentHealth = startHealth;
        wt::GameObject* body = engine->CreateObject("Body", car->transform());
        body->SetTag("Player");
        body->AddComponent<wt::BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        return ph;
    }
    static int Lost(const game::PlayerHealth* ph) { return ph->health - ph->currentHealth; }

    // Lets new colliders reach the physics world.
    void Settle() { engine->StepFrames(2); }

    int CountNamed(const std::string& name) const {
        return static_cast<int>(engine->FindAllByName(name).size());
    }
};

}  // namespace combat_test
