// The test track with one of the four cars on it, driven through the input layer as a player
// would (joystick scheme: the "Vertical" and "Horizontal" axes), and stepped on the real physics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/vehicle_controller.h"

namespace track_test {

struct Track {
    std::unique_ptr<wt::Engine> engine;
    game::VehicleController* car = nullptr;
    wt::Rigidbody* body = nullptr;

    // Loads the track and swaps its car for template Car<index>, standing at the start.
    explicit Track(int carIndex) {
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::Prefs::SetInt("cControls", 1);
        engine->LoadScene("TestTrack");
        for (auto* vc : engine->FindObjectsOfType<game::VehicleController>()) wt::Destroy(vc->gameObject());
        engine->Step();
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(carIndex)},
                                            wt::Vec3{0, 0.05f, -300}, wt::Quat::Identity());
        if (!g) return;
        car = g->GetComponent<game::VehicleController>();
        body = g->GetComponent<wt::Rigidbody>();
        Axes(0, 0);
        Seconds(1.0f);  // settle on the springs
    }

    void Axes(float vertical, float horizontal) {
        wt::Input::State().SetAxisSource("Vertical", "test", vertical);
        wt::Input::State().SetAxisSource("Horizontal", "test", horizontal);
    }
    void Key(const char* k, bool down) { wt::Input::State().SetKey(k, down); }
    void Seconds(float s) { engine->StepSeconds(s); }

    wt::Vec3 position() const { return body->position(); }
    float planarSpeed() const {
        wt::Vec3 v = body->velocity();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
};

}  // namespace track_test
