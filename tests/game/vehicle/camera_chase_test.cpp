// The chase camera on a real rigid body: field of view and height with speed, the roll into
// slides, swinging round when reversing, the presets, and a view that stays smooth while the
// physics runs at 50 steps a second under faster or slower frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/vehicle/car_camera.h"
#include "game/vehicle/player_health.h"
#include "tests/game/service_fakes.h"

namespace chase_test {

// Holds the car's velocity (in its own axes) and its turn rate every physics step, as a
// driver on rails would.
class CamTestDriver : public wt::Behaviour {
    WT_COMPONENT(CamTestDriver)
public:
    wt::Vec3 localVelocity;
    float yawRate = 0;  // degrees per second about the vertical
    void FixedUpdate() override {
        auto* rb = GetComponent<wt::Rigidbody>();
        rb->SetVelocity(rb->rotation() * localVelocity);
        rb->SetAngularVelocity({0.0f, yawRate * wt::kDeg2Rad, 0.0f});
    }
};

WT_REGISTER(CamTestDriver, wt::Behaviour) {}

}  // namespace chase_test

using chase_test::CamTestDriver;

namespace {

using game::CarCamera;
using wt::Vec3;

struct ChaseCamera : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    wt::GameObject* car = nullptr;
    wt::Rigidbody* body = nullptr;
    CamTestDriver* driver = nullptr;
    wt::GameObject* camObj = nullptr;
    wt::Camera* cam = nullptr;
    CarCamera* chase = nullptr;

    void SetUp() override {
        car = engine->CreateObject("PlayerCar");
        car->transform()->SetPosition({0, 1, 0});
        body = car->AddComponent<wt::Rigidbody>();
        body->mass = 1200;
        body->useGravity = false;
        body->angularDrag = 0;
        car->AddComponent<wt::BoxCollider>()->size = {2, 1, 4};
        car->AddComponent<game::PlayerHealth>();
        driver = car->AddComponent<CamTestDriver>();

        camObj = engine->CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->transform()->SetPosition({0, 4, -8});
        cam = camObj->AddComponent<wt::Camera>();
        chase = camObj->AddComponent<CarCamera>();
    }

    void Drive(Vec3 localVelocity, float yawRate = 0) {
        driver->localVelocity = localVelocity;
        driver->yawRate = yawRate;
    }
    void Seconds(float s) { engine->StepFrames(static_cast<int>(std::lround(s * 60.0f))); }

    Vec3 CamPos() const { return camObj->transform()->position(); }
    Vec3 CarPos() const { return car->transform()->position(); }
    // Roll of the camera in (-180, 180].
    float Roll() const { return wt::mathf::DeltaAngle(0.0f, camObj->transform()->eulerAngles().z); }
    // Where the camera sits along the car's heading: -distance behind, +distance in front.
    float AlongHeading() const {
        Vec3 d = CamPos() - CarPos();
        d.y = 0;
        return wt::Dot(d, car->transform()->forward());
    }
};

TEST_F(ChaseCamera, FindsThePlayersCarAndItsBody) {
    engine->Step();
    EXPECT_EQ(chase->playerCar.get(), car->transform());
    EXPECT_EQ(chase->playerRigid(), body);
    EXPECT_EQ(chase->cam(), cam);
    EXPECT_EQ(CarCamera::instance.get().get(), chase);
}

TEST_F(ChaseCamera, FieldOfViewWidensWithSpeed) {
    struct Case {
        float speed, fov;
    };
    // |v| x 3 / 150 of the way from 50 to 70; full width from 50 m/s.
    for (Case c : {Case{0, 50}, Case{10, 54}, Case{25, 60}, Case{50, 70}, Case{80, 70}}) {
        Drive({0, 0, c.speed});
        Seconds(0.1f);
        EXPECT_NEAR(cam->fieldOfView, c.fov, 1e-3f) << "at " << c.speed << " m/s";
    }
    // The speed counts in any direction: sliding sideways widens the view the same way.
    Drive({25, 0, 0});
    Seconds(0.1f);
    EXPECT_NEAR(cam->fieldOfView, 60, 1e-3f);
}

TEST_F(ChaseCamera, SitsLowerAtRestAndAtFullHeightFromTwentyThirdsMetresPerSecond) {
    struct Case {
        float speed, drop;
    };
    for (Case c : {Case{0, -1}, Case{10.0f / 3.0f, -0.5f}, Case{20.0f / 3.0f, 0}, Case{15, 0}}) {
        Drive({0, 0, c.speed});
        Seconds(12);
        EXPECT_NEAR(CamPos().y - CarPos().y, chase->height + c.drop, 1e-3f) << "at " << c.speed;
        EXPECT_NEAR(CarCamera::HeightDropAt(c.speed), c.drop, 1e-5f);
    }
}

TEST_F(ChaseCamera, TrailsBehindAtItsDistanceLookingJustAboveTheCar) {
    car->transform()->SetRotation(wt::Quat::Euler(0, 60, 0));
    Drive({0, 0, 12});
    Seconds(10);
    Vec3 flat = CamPos() - CarPos();
    flat.y = 0;
    EXPECT_NEAR(flat.Length(), chase->distance, 1e-3f);
    EXPECT_NEAR(AlongHeading(), -chase->distance, 0.01f);
    const Vec3 look = (CarPos() + Vec3{0, chase->heightOffset, 0} - CamPos()).Normalized();
    EXPECT_NEAR(wt::Angle(camObj->transform()->forward(), look), 0, 0.05f);
    // Driving forward recomputes the damping from the speed: at 12 m/s it is past the full 3.
    EXPECT_FLOAT_EQ(chase->rotationDamping, 3);
}

TEST_F(ChaseCamera, RollsIntoASlideButNoFurtherThanTenDegrees) {
    struct Case {
        float lateral, tilt, roll;
    };
    // Tilt follows minus the sideways speed (clamped to 35); the camera rolls by at most 10.
    for (Case c : {Case{50, -35, -10}, Case{-50, 35, 10}, Case{5, -5, -5}, Case{0, 0, 0}}) {
        Drive({c.lateral, 0, 0});
        Seconds(8);
        EXPECT_NEAR(chase->tiltAngle(), c.tilt, 0.01f) << "sliding at " << c.lateral;
        EXPECT_NEAR(Roll(), c.roll, 0.01f) << "sliding at " << c.lateral;
    }
}

TEST_F(ChaseCamera, ReversingFastSwingsRoundOnlyWhenNotAlwaysFollowing) {
    struct Case {
        bool follow;
        float speed;       // along the car's heading
        float alongSign;   // where the camera ends up: -1 behind, +1 in front
    };
    for (Case c : {Case{true, -5, -1}, Case{false, -5, 1}, Case{false, 5, -1}}) {
        chase->f = c.follow;
        Drive({0, 0, c.speed});
        Seconds(15);
        EXPECT_NEAR(AlongHeading(), c.alongSign * chase->distance, 0.05f)
            << "f=" << c.follow << " at " << c.speed;
    }
    // Reversing: the damping is |v| x 3 / 40 of 3.
    chase->f = false;
    Drive({0, 0, -5});
    Seconds(0.1f);
    EXPECT_NEAR(chase->rotationDamping, 3 * 5 * 3 / 40.0f, 1e-4f);
}

TEST_F(ChaseCamera, CreepingKeepsTheDampingOfTheLastFrame) {
    // Between -10/3 and 1/3 m/s the damping is left alone, unless the camera always follows.
    for (float creep : {0.2f, -1.0f, -3.0f}) {
        chase->f = false;
        chase->rotationDamping = 1.234f;
        Drive({0, 0, creep});
        Seconds(0.5f);
        EXPECT_FLOAT_EQ(chase->rotationDamping, 1.234f) << "creeping at " << creep;

        chase->f = true;
        Seconds(0.1f);
        EXPECT_NEAR(chase->rotationDamping, 3 * (std::fabs(creep) * 3 / 15 + 0.1f), 1e-3f);
    }
}

TEST_F(ChaseCamera, PresetsOverwriteWhatTheSessionSet) {
    engine->Step();
    game::Call(&game::IChaseCamera::SetChase, 11.0f, 5.0f, 1.5f);
    EXPECT_FLOAT_EQ(chase->distance, 11);
    EXPECT_FLOAT_EQ(chase->height, 5);
    EXPECT_FLOAT_EQ(chase->heightOffset, 1.5f);

    // The towing missions reach the presets by name.
    const wt::OpInfo* towing = CarCamera::StaticType().FindOp("PCamera");
    const wt::OpInfo* normal = CarCamera::StaticType().FindOp("CCamera");
    ASSERT_TRUE(towing && normal);
    towing->call(chase);
    EXPECT_FLOAT_EQ(chase->distance, 9.62f);
    EXPECT_FLOAT_EQ(chase->height, 6.08f);
    EXPECT_FLOAT_EQ(chase->heightOffset, 0.99f);
    normal->call(chase);
    EXPECT_FLOAT_EQ(chase->distance, 8.17f);
    EXPECT_FLOAT_EQ(chase->height, 4.14f);
    EXPECT_FLOAT_EQ(chase->heightOffset, 0.75f);
}

TEST_F(ChaseCamera, WaitsForACarThatIsNotThereYet) {
    wt::Destroy(car);
    engine->Step();
    chase->playerCar.reset();
    const Vec3 before = CamPos();
    engine->StepFrames(30);
    EXPECT_EQ(CamPos(), before);
    EXPECT_FALSE(chase->playerCar);

    // A car that arrives later is picked up.
    wt::GameObject* late = engine->CreateObject("LateCar");
    late->transform()->SetPosition({20, 0, 20});
    late->AddComponent<wt::Rigidbody>()->useGravity = false;
    late->AddComponent<game::PlayerHealth>();
    engine->StepFrames(2);
    EXPECT_EQ(chase->playerCar.get(), late->transform());
    Seconds(10);
    Vec3 flat = CamPos() - late->transform()->position();
    flat.y = 0;
    EXPECT_NEAR(flat.Length(), chase->distance, 1e-3f);
}

TEST_F(ChaseCamera, WithoutARigidBodyItDoesNotMove) {
    auto* bare = engine->CreateObject("Bare");
    bare->transform()->SetPosition({50, 0, 50});
    chase->playerCar = bare->transform();
    engine->Step();
    const Vec3 before = CamPos();
    engine->StepFrames(10);
    EXPECT_EQ(CamPos(), before);
    EXPECT_EQ(chase->playerRigid(), nullptr);
    EXPECT_NEAR(cam->fieldOfView, 50, 1e-4f);  // no body: read as standing still
}

// The physics steps at 50 Hz; frames come faster or slower. The car's transform is shown
// interpolated between steps, so the camera's distance to the car and its own motion must be
// even from frame to frame (no judder) while the car drives a fast curve.
TEST_F(ChaseCamera, FollowsSmoothlyFrameToFrameAtSpeed) {
    const float speed = 30;
    for (float frame : {1.0f / 60.0f, 1.0f / 144.0f, 1.0f / 35.0f}) {
        Drive({0, 0, speed}, 25);
        for (int i = 0; i < 600; ++i) engine->Step(frame);  // settle the follow

        std::vector<float> dist;
        std::vector<Vec3> pos;
        for (int i = 0; i < 240; ++i) {
            engine->Step(frame);
            dist.push_back(wt::Distance(CamPos(), CarPos()));
            pos.push_back(CamPos());
        }
        float worstDistJump = 0, worstAccel = 0;
        for (size_t i = 1; i < dist.size(); ++i)
            worstDistJump = std::max(worstDistJump, std::fabs(dist[i] - dist[i - 1]));
        for (size_t i = 2; i < pos.size(); ++i)
            worstAccel = std::max(worstAccel, ((pos[i] - pos[i - 1]) - (pos[i - 1] - pos[i - 2])).Length());
        const float perFrame = speed * frame;
        // Without interpolation the car (and so the camera) would move 0, 1 or 2 physics steps'
        // worth per frame: jumps of 0.6 m at this speed.
        EXPECT_LT(worstDistJump, 0.002f) << "frame " << frame;
        EXPECT_LT(worstAccel, 0.05f * perFrame + 0.005f) << "frame " << frame;
        // The camera keeps pace with the car.
        EXPECT_NEAR((pos.back() - pos[pos.size() - 2]).Length(), perFrame, 0.1f * perFrame);
    }
}

}  // namespace
