/*
 * A trailer takes its braking from the car that tows it, and these tests read the result from the
 * torques on the trailer's wheels. The fixture links a two-axle trailer to an inactive car; a test
 * then sets the car's brake flag or drops the link and steps the engine by 0.02 s.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "game/vehicle/trailer_controller.h"
#include "game/vehicle/vehicle_controller.h"
#include "health_fixture.h"

using game::TrailerController;
using game::VehicleController;

namespace {

struct TrailerTest : health_test::PlayFixture {
    VehicleController* car = nullptr;
    TrailerController* trailer = nullptr;

    void SetUp() override {
        PlayFixture::SetUp();
        wt::GameObject* carObj = engine->CreateObject("Car0");
        carObj->SetActive(false);  // the car's own drive is not under test
        car = carObj->AddComponent<VehicleController>();
        wt::GameObject* t = engine->CreateObject("Trailer");
        trailer = t->AddComponent<TrailerController>();
        trailer->trailerAxleInfos.resize(2);
        trailer->tractor = wt::Ref<wt::GameObject>(carObj);
    }
    template <class F>
    void ForEachWheel(F f) {
        for (auto& a : trailer->trailerAxleInfos) {
            f(a.leftWheel);
            f(a.rightWheel);
        }
    }
};

TEST_F(TrailerTest, BrakesWithTheCarSharingItsTorqueOverTheWheels) {
    engine->Step(0.02f);
    // Two axles give 4 here, so the field counts wheels. At 25000 per wheel the braking below adds
    // up to 100000.
    EXPECT_EQ(trailer->axleNo, 4);

    car->brake = true;
    engine->Step(0.02f);
    ForEachWheel([](game::WheelInfo& w) { EXPECT_FLOAT_EQ(w.brakeTorque, 25000); });

    car->brake = false;
    engine->Step(0.02f);
    ForEachWheel([](game::WheelInfo& w) {
        EXPECT_EQ(w.brakeTorque, 0);
        EXPECT_EQ(w.motorTorque, 5);
    });
}

TEST_F(TrailerTest, WithoutATractorTheWheelsRollFreely) {
    trailer->tractor.reset();
    // A brake torque is set on purpose: zero on the wheels then comes from the missing tractor.
    trailer->trailerBrakeTorque = 8000;
    engine->Step(0.02f);
    ForEachWheel([](game::WheelInfo& w) {
        EXPECT_EQ(w.brakeTorque, 0);
        EXPECT_EQ(w.motorTorque, 5);
    });
}

}  // namespace
