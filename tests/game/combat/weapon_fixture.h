// A bare play scene for the car weapon: balance figures, a fire button, the HUD's ammunition
// label, and targets that record the damage they receive. Frames are 1/60 s.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/ui/widgets.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_balance.h"
#include "game/core/game_data.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/driver_input.h"

namespace weapon_test {

// Records every "GetDamage" it is sent.
class WeaponTarget : public wt::Behaviour {
    WT_COMPONENT(WeaponTarget)
public:
    std::vector<int> hits;
    void GetDamage(int d) { hits.push_back(d); }
    int total() const {
        int s = 0;
        for (int h : hits) s += h;
        return s;
    }
};

struct WeaponFixture : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    game::GameBalance* balance = nullptr;
    game::FireButton* fire = nullptr;
    wt::UILabel* ammoLabel = nullptr;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        balance = engine->CreateObject("Balance")->AddComponent<game::GameBalance>();
        balance->weaponBalanceMachinegun.weaponStartBullets = 300;
        balance->weaponBalanceMachinegun.weaponDamage = 7;
        fire = engine->CreateObject("BtnFire")->AddComponent<game::FireButton>();
        // The player's driver: it passes the fire button to the player's car's control record,
        // which a gun on a car fires by.
        engine->CreateObject("DriverInput")->AddComponent<game::DriverInput>();
        wt::GameObject* hud = engine->CreateObject("Hud");
        auto* h = hud->AddComponent<game::GameHud>();
        ammoLabel = engine->CreateObject("TextBullets", hud->transform())->AddComponent<wt::UILabel>();
        h->textBullets = wt::Ref<wt::UILabel>(ammoLabel);
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // A weapon of that type at `at` facing +z, with its muzzle and effect, enabled as the scene
    // would enable it (fields first, then the object). `parent` is the car it sits on, if any.
    game::CarWeapon* Weapon(game::WeaponType type, wt::Vec3 at = {0, 1, 0}, wt::Transform* parent = nullptr) {
        wt::GameObject* g = engine->CreateObject("Gun", parent);
        g->SetActive(false);
        g->transform()->SetPosition(at);
        wt::GameObject* muzzle = engine->CreateObject("ShootPoint", g->transform());
        muzzle->transform()->SetLocalPosition({0, 0, 0.5f});
        g->AddComponent<wt::AudioSource>()->playOnAwake = false;
        auto* fx = g->AddComponent<game::WeaponFx>();
        fx->fxSound = wt::AssetRef{"clip", "machinegun"};
        wt::GameObject* flash = engine->CreateObject("Flash", g->transform());
        flash->SetActive(false);
        fx->wFX = wt::Ref<wt::GameObject>(flash);
        auto* w = g->AddComponent<game::CarWeapon>();
        w->weaponType = type;
        w->tochnost = 0;  // straight shots unless a test asks for spread
        w->metalHit = wt::TemplateRef{"ImpactHit"};
        w->particleHit = wt::TemplateRef{"ImpactHit"};
        g->SetActive(true);
        return w;
    }

    // A solid box target with a damage receiver.
    WeaponTarget* Target(const std::string& name, const std::string& tag, wt::Vec3 at, wt::Vec3 size = {2, 2, 1}) {
        wt::GameObject* g = engine->CreateObject(name);
        g->SetTag(tag);
        g->transform()->SetPosition(at);
        g->AddComponent<wt::BoxCollider>()->size = size;
        return g->AddComponent<WeaponTarget>();
    }

    // Effects from that template showing now (a pooled one is parked when it is done).
    int Effects(const std::string& templ) const {
        int n = 0;
        engine->ForEachObject([&](wt::GameObject* g) {
            if (!g->transform()->parent() && g->name().rfind(templ, 0) == 0 && g->activeInHierarchy()) ++n;
        });
        return n;
    }

    void Frames(int n) { engine->StepFrames(n); }
    void Hold(bool held) { fire->pressing = held; }
};

}  // namespace weapon_test
