// Small cars for the drive-train tests: a controller whose wheel figures are set by hand, so the
// step's arithmetic can be checked without the physics.
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "game/vehicle/vehicle_controller.h"

namespace drive_test {

constexpr float kDt = 0.02f;
constexpr float kRadius = 0.35f;

// rpm of a wheel of kRadius rolling at `speed` m/s.
inline float RollingRpm(float speed) { return speed / (kRadius * game::kRpmToRadPerSec); }

struct HandCar {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    game::VehicleController* c = nullptr;

    // A steering front axle and a powered rear one (both powered with `fourByFour`).
    explicit HandCar(bool fourByFour = false) {
        wt::GameObject* go = engine->CreateObject("HandCar");
        go->SetActive(false);  // never woken: these tests drive Simulate by hand
        c = go->AddComponent<game::VehicleController>();
        c->axleInfos.resize(2);
        game::AxleInfo& front = c->axleInfos[0];
        front.motor = fourByFour;
        front.steering = true;
        front.steerCoeff = 1;
        c->axleInfos[1].motor = true;
        ForEachWheel([](game::WheelInfo& w) {
            w.radius = kRadius;
            w.grounded = true;
        });
        c->motorAxleCount = c->countPoweredAxles();
    }

    template <class F>
    void ForEachWheel(F f) {
        for (game::AxleInfo& a : c->axleInfos) {
            f(a.leftWheel);
            f(a.rightWheel);
        }
    }

    // Every wheel rolling at `speed`; the controller's last speed set to match.
    void Rolling(float speed) {
        ForEachWheel([&](game::WheelInfo& w) { w.rpm = RollingRpm(speed); });
        c->velocity = speed;
        c->speed = std::fabs(speed);
        c->previousSpeed = std::fabs(speed);
        for (game::AxleInfo& a : c->axleInfos)
            a.axleRpm = (std::fabs(a.leftWheel.rpm) + std::fabs(a.rightWheel.rpm)) * 0.5f;
    }

    // The driver's commands, as the previous step left them and for this one.
    void Throttle(float y, float x = 0) {
        c->control.throttle = y;
        c->control.steering = x;
        c->inputs.yAxis = y;
        c->inputs.xAxis = x;
        c->inputs.direction = y > 0 ? 1.0f : (y < 0 ? -1.0f : 0.0f);
    }

    void Step(float forwardVelocity) { c->Simulate(kDt, forwardVelocity); }
};

}  // namespace drive_test
