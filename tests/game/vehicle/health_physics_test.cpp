// Ramming and towing on the real physics: contacts reported by the simulation, the car's body
// speed, and a trailer hitched to a car on the test track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "game/vehicle/car_collision_damage.h"
#include "game/vehicle/skid_audio.h"
#include "game/vehicle/trailer_controller.h"
#include "health_fixture.h"
#include "track_fixture.h"

using game::CarCollisionDamage;

namespace {

// Stands in for whatever the car hits and logs the two ramming messages in arrival order, so a
// test can check both their number and their sequence. A true in touching is a contact beginning,
// a false is one ending.
class RamTarget : public wt::Behaviour {
    WT_COMPONENT(RamTarget)
public:
    std::vector<bool> touching;
    std::vector<int> damage;
    void GetCollisinDamage(bool t) { touching.push_back(t); }
    void GetDamage(int d) { damage.push_back(d); }
};
// Messages find their handler by the text given here, not by the C++ method name. The spelling
// therefore has to match what the ramming code sends; a corrected spelling on one side alone would
// leave the lists empty.
WT_REGISTER(RamTarget, wt::Behaviour) {
    t.Message("GetCollisinDamage", &RamTarget::GetCollisinDamage);
    t.Message("GetDamage", &RamTarget::GetDamage);
}

// A car body floating without gravity, so only the contacts under test happen.
struct RamPhysicsTest : health_test::PlayFixture {
    wt::GameObject* car = nullptr;
    wt::Rigidbody* body = nullptr;
    CarCollisionDamage* ram = nullptr;

    void SetUp() override {
        PlayFixture::SetUp();
        car = engine->CreateObject("Car0");
        car->SetTag("Player");
        body = car->AddComponent<wt::Rigidbody>();
        body->mass = 1000;
        body->useGravity = false;
        car->AddComponent<wt::BoxCollider>()->size = {2, 1, 4};
        ram = car->AddComponent<CarCollisionDamage>();
        ram->carHitSound = wt::AssetRef{"clip", "hit1"};
        // The first step starts the component, which is when its hit source comes into being. The
        // tests below read ram->aSource without checking it, so they depend on this step.
        engine->Step();
    }
    // Without a rigidbody the target is a fixed obstacle that the car cannot push. With one it
    // weighs 30 against the car's 1000, so it gives way. Its box is 1 m deep, so the near face
    // lies half a metre in front of the given position.
    RamTarget* Place(const char* tag, wt::Vec3 at, bool dynamic) {
        wt::GameObject* g = engine->CreateObject(tag);
        g->SetTag(tag);
        g->transform()->SetPosition(at);
        g->AddComponent<wt::BoxCollider>()->size = {1, 2, 1};
        if (dynamic) {
            auto* rb = g->AddComponent<wt::Rigidbody>();
            rb->mass = 30;
            rb->useGravity = false;
        }
        return g->AddComponent<RamTarget>();
    }
    // Steps until `done` holds, at most `seconds`.
    template <class F>
    bool StepUntil(F done, float seconds) {
        // The condition is tested before each step, so nothing moves if it already holds, and once
        // more after the loop, so a condition met on the very last step still counts. At 60 steps
        // a second, a limit of 2 allows 120 steps.
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) engine->Step();
        return done();
    }
};

TEST_F(RamPhysicsTest, DrivingIntoAnEnemyReportsTheStartAndTheEndOfTheContact) {
    // The car's box reaches 2 m ahead of its centre and the enemy's near face is at 7.5, which
    // leaves 5.5 m to cover. At 16 m/s that takes about 0.34 s, well inside the 2 s limit.
    RamTarget* enemy = Place("Enemy", {0, 0, 8}, false);
    body->SetVelocity({0, 0, 16});
    ASSERT_TRUE(StepUntil([&] { return !enemy->touching.empty(); }, 2));
    EXPECT_EQ(enemy->touching, (std::vector<bool>{true}));
    EXPECT_TRUE(enemy->damage.empty()) << "ramming damage is the enemy's own affair";
    // The impact speed sets the loudness: 16 m/s of 20.
    EXPECT_TRUE(ram->startPlaySound);
    EXPECT_NEAR(ram->aSource->volume, 0.8f, 0.03f);

    // The enemy has no body and stays put, so the contact can only end by the car moving away.
    // Reversing at 5 m/s breaks it and should add exactly one false to the list.
    body->SetVelocity({0, 0, -5});
    ASSERT_TRUE(StepUntil([&] { return enemy->touching.size() == 2; }, 2));
    EXPECT_EQ(enemy->touching, (std::vector<bool>{true, false}));
}

TEST_F(RamPhysicsTest, TouchingABarrelSendsItFiftyWhateverTheSpeed) {
    // The nose starts at 2 and the barrel's face is at 3.5, so at 1.5 m/s the touch comes after
    // about one second. An impact of 1.5 out of 20 would give a loudness of 0.075, which is raised
    // to the floor of 0.5.
    RamTarget* barrel = Place("Bochka", {0, 0, 4}, true);
    RamTarget* crate = Place("Untagged", {6, 0, 0}, true);
    body->SetVelocity({0, 0, 1.5f});
    ASSERT_TRUE(StepUntil([&] { return !barrel->damage.empty(); }, 3));
    EXPECT_EQ(barrel->damage, (std::vector<int>{50}));
    EXPECT_TRUE(barrel->touching.empty());
    EXPECT_NEAR(ram->aSource->volume, 0.5f, 1e-6f) << "a soft touch sounds at the lowest loudness";

    body->SetVelocity({2, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return !ram->startPlaySound; }, 1));
    // A condition that never holds makes this run the full 3 s. The car's side is 4.5 m from the
    // crate, and 2 m/s covers that in about 2.25 s.
    StepUntil([] { return false; }, 3);
    EXPECT_TRUE(crate->damage.empty() && crate->touching.empty()) << "other objects get no message";
}

TEST_F(RamPhysicsTest, RammingDamageReadsTheBodysSpeedAlongTheCar) {
    ram->collisionDamage = 1.5f;
    car->transform()->SetEulerAngles({0, 90, 0});  // facing +X
    engine->Step();
    struct Case {
        wt::Vec3 world;
        int expected;
    };
    // Turned by 90 degrees, the car's forward axis is world X, so only the X part counts, whatever
    // its sign. For {4, 0, 7} the result is 4 * 1.5 = 6 and the 7 sideways is ignored. A forward
    // speed of exactly 3 still gives 0, because damage starts above it.
    const Case cases[] = {{{10, 0, 0}, 15}, {{-10, 0, 0}, 15}, {{0, 0, 10}, 0}, {{3, 0, 0}, 0}, {{4, 0, 7}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.z);
        body->SetVelocity(c.world);
        EXPECT_EQ(ram->GetCollisionDamage(), c.expected);
    }
}

// The shipped car on the test track, driven into the track's enemy dummy and its barrel.
struct TrackRam {
    track_test::Track track{0};
    // Puts the car `run` metres short of `target` (along +Z), at rest.
    void LineUp(wt::GameObject* target, float run) {
        // The run is measured between the two positions, not from bumper to target, so the free
        // distance is shorter by about half the car and half the target. The target must lie on +Z
        // from the car, since the rotation is reset to identity.
        const wt::Vec3 p = target->transform()->position();
        track.body->SetPosition({p.x, 0.05f, p.z - run});
        track.body->SetRotation(wt::Quat::Identity());
        // Both velocities are cleared because a moved body would otherwise carry its old motion
        // into the run. The half second afterwards lets the car settle before any throttle is
        // given.
        track.body->SetVelocity({});
        track.body->SetAngularVelocity({});
        track.Seconds(0.5f);
    }
    // Holds the throttle until the condition is met or the time is up, then releases it before
    // returning. The input does not leak into the next phase, but the car keeps rolling, because
    // nothing here brakes it.
    template <class F>
    bool DriveUntil(float throttle, F done, float seconds) {
        track.Axes(throttle, 0);
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) track.engine->Step();
        track.Axes(0, 0);
        return done();
    }
};

TEST(TrackRamTest, DrivingIntoTheEnemyDummyTellsItOfTheContactAndItsEnd) {
    TrackRam t;
    ASSERT_TRUE(t.track.car);
    ASSERT_TRUE(t.track.car->GetComponent<CarCollisionDamage>()) << "the template carries the ramming";
    wt::GameObject* dummy = t.track.engine->Find("EnemyDummy");
    ASSERT_TRUE(dummy && dummy->CompareTag("Enemy"));
    auto* probe = dummy->AddComponent<RamTarget>();
    t.LineUp(dummy, 14);
    ASSERT_TRUE(t.DriveUntil(1, [&] { return !probe->touching.empty(); }, 6));
    EXPECT_EQ(probe->touching.front(), true);
    // Negative throttle first brakes and then engages reverse, which is what pulls the car off the
    // dummy. The loop waits for two entries, so a bounce that already ended the contact satisfies
    // it at once.
    ASSERT_TRUE(t.DriveUntil(-1, [&] { return probe->touching.size() >= 2; }, 6));
    EXPECT_EQ(probe->touching[1], false);
    // The car may bounce and touch more than once, so the exact number of entries is left open. An
    // even count means that no contact is still open when the drive ends.
    EXPECT_EQ(probe->touching.size() % 2, 0u) << "every start has its end";
    EXPECT_TRUE(probe->damage.empty());
}

TEST(TrackRamTest, TouchingTheBarrelSendsItFifty) {
    TrackRam t;
    ASSERT_TRUE(t.track.car);
    wt::GameObject* barrel = t.track.engine->Find("Barrel");
    ASSERT_TRUE(barrel && barrel->CompareTag("Bochka"));
    auto* probe = barrel->AddComponent<RamTarget>();
    t.LineUp(barrel, 8);
    ASSERT_TRUE(t.DriveUntil(0.5f, [&] { return !probe->damage.empty(); }, 6));
    EXPECT_EQ(probe->damage.front(), 50);
    EXPECT_TRUE(probe->touching.empty());
}

// Whether the skid sound plays at some frame within `seconds`.
template <class F>
bool SkidsWithin(track_test::Track& t, game::SkidAudio* skid, float seconds, F each) {
    bool heard = false;
    // The loop runs its whole length even after the sound is heard, so the callback sees every
    // frame and the car gets the full time under the current input. A frame counts only when the
    // flag is set and the source is really playing.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        t.engine->Step();
        each();
        heard = heard || (skid->playingAudio && skid->m_AudioSource->isPlaying());
    }
    return heard;
}

TEST(TrackSkidTest, WheelspinAndLockedBrakesSkidAndTheSoundEndsOnceTheCarStands) {
    track_test::Track t(1);  // the muscle car: rear-wheel drive with a lot of torque
    ASSERT_TRUE(t.car);
    auto* skid = t.car->GetComponentInChildren<game::SkidAudio>();
    ASSERT_TRUE(skid && skid->m_AudioSource);
    EXPECT_EQ(skid->GetComponentsInChildren<game::WheelSkid>().size(), 4u);
    EXPECT_FALSE(skid->playingAudio) << "parked: no skid";

    float forwardSlip = 0;
    // Keeps the largest slip of any wheel over all frames, ignoring its sign. Wheels off the
    // ground report no hit and are left out, so an airborne wheel cannot supply the figure.
    auto readSlip = [&] {
        for (auto* w : skid->GetComponentsInChildren<wt::WheelCollider>()) {
            wt::WheelHit hit;
            if (w->GetGroundHit(hit)) forwardSlip = std::max(forwardSlip, std::fabs(hit.forwardSlip));
        }
    };
    t.Axes(1, 0);
    EXPECT_TRUE(SkidsWithin(t, skid, 2, readSlip)) << "full throttle off the line spins the rear wheels";
    EXPECT_GE(forwardSlip, 0.7f);
    // With the 2 s above, this makes 6 s of full throttle. The speed check that follows makes sure
    // the later braking starts fast enough to be a fair test of locked wheels.
    t.Seconds(4);
    ASSERT_GT(t.car->speed, 12.0f);

    t.Axes(0, 0);
    t.Seconds(1);
    EXPECT_FALSE(skid->playingAudio) << "rolling on: no skid";
    t.Key("B", true);  // the brake locks the wheels at speed
    EXPECT_TRUE(SkidsWithin(t, skid, 1, [] {}));
    t.Seconds(6);
    t.Key("B", false);
    t.Seconds(1);
    EXPECT_LT(t.car->speed, 0.3f);
    EXPECT_FALSE(skid->playingAudio) << "stopped: the sound has ended";
    EXPECT_FALSE(skid->m_AudioSource->isPlaying());
}

// A trailer hitched behind the first car on the test track.
struct Towing {
    track_test::Track track{0};
    wt::GameObject* trailerObj = nullptr;
    game::TrailerController* trailer = nullptr;
    wt::Rigidbody* trailerBody = nullptr;
    wt::Joint* joint = nullptr;

    Towing() {
        // Each early return leaves the later pointers null. The tests assert on the pointers they
        // need first, because the helpers below dereference them without checking.
        if (!track.car) return;
        // Trailer's hitch 0.25 m behind the car's rear (the car is 3.9 m long).
        const wt::Vec3 at = track.body->position() + wt::Vec3{0, 0, -1.95f - 0.25f - 2.35f};
        // The trailer's origin goes 4.55 m behind the car's: 1.95 to the rear bumper, 0.25 of gap
        // and 2.35 from hitch to origin. That offset is in world axes and is not turned with the
        // car, so the placement fits only a car that faces +Z.
        trailerObj = wt::Instantiate(wt::TemplateRef{"Trailer"}, at, track.body->rotation());
        if (!trailerObj) return;
        trailer = trailerObj->GetComponent<game::TrailerController>();
        trailerBody = trailerObj->GetComponent<wt::Rigidbody>();
        joint = trailerObj->GetComponent<wt::Joint>();
        if (joint) joint->connectedBody = wt::Ref<wt::Rigidbody>(track.body);
        track.Seconds(1.0f);  // settle on the springs
    }
    // The gap between the trailer's hitch and where it was hitched on the car.
    float HitchGap() const {
        const wt::Vec3 onTrailer = trailerBody->position() + trailerBody->rotation() * joint->anchor;
        const wt::Vec3 onCar = track.body->position() + track.body->rotation() * hitchOnCar;
        return wt::Distance(onTrailer, onCar);
    }
    // The hitch point in the car's own space. HitchGap compares against it, so NoteHitch has to
    // run once, after settling and before the car drives off.
    wt::Vec3 hitchOnCar;
    void NoteHitch() {
        const wt::Vec3 onTrailer = trailerBody->position() + trailerBody->rotation() * joint->anchor;
        // Undoing the car's rotation turns the world offset into a point fixed to the car, which
        // stays valid when the car moves or turns. For a car facing +Z it comes to about 2.2 m
        // behind the car's centre.
        hitchOnCar = track.body->rotation().Inverse() * (onTrailer - track.body->position());
    }
    template <class F>
    void ForEachWheel(F f) {
        for (auto& a : trailer->trailerAxleInfos) {
            f(*a.leftWheel.collider);
            f(*a.rightWheel.collider);
        }
    }
};

TEST(TowingTest, ATowedTrailerFollowsTheCarAndBrakesWithIt) {
    Towing t;
    ASSERT_TRUE(t.track.car && t.trailer && t.trailerBody && t.joint);
    EXPECT_EQ(t.trailer->tractor.get(), t.track.car->gameObject()) << "the tractor is the joint's body";
    EXPECT_EQ(t.trailer->axleNo, 4);
    t.NoteHitch();
    const wt::Vec3 carStart = t.track.body->position();
    const wt::Vec3 trailerStart = t.trailerBody->position();
    EXPECT_LT(t.trailerBody->velocity().Length(), 0.1f) << "hitching does not yank either side";

    t.track.Axes(1, 0);
    t.track.Seconds(5);
    const float carTravel = t.track.body->position().z - carStart.z;
    const float trailerTravel = t.trailerBody->position().z - trailerStart.z;
    EXPECT_GT(carTravel, 15.0f);
    EXPECT_NEAR(trailerTravel, carTravel, 0.5f) << "the trailer follows";
    EXPECT_LT(t.HitchGap(), 0.05f) << "and stays on the hitch";
    EXPECT_LT(std::fabs(t.trailerBody->position().x - t.track.body->position().x), 0.3f) << "in line";
    EXPECT_GT((t.trailerBody->rotation() * wt::Vec3::Up()).y, 0.95f) << "on its wheels";
    t.ForEachWheel([](wt::WheelCollider& w) {
        EXPECT_EQ(w.brakeTorque, 0);
        EXPECT_EQ(w.motorTorque, 5) << "rolling freely";
        EXPECT_TRUE(w.isGrounded());
    });
    // The wheel meshes sit on the simulated wheels.
    for (auto& a : t.trailer->trailerAxleInfos) {
        wt::Vec3 p;
        wt::Quat q;
        a.leftWheel.collider->GetWorldPose(p, q);
        EXPECT_LT(wt::Distance(a.leftWheel.visual->position(), p), 0.02f);
    }

    // Pulling the throttle back at speed brakes the car, and the trailer with it.
    const float speed = t.track.car->speed;
    ASSERT_GT(speed, 5.0f);
    t.track.Axes(-1, 0);
    // The brake flag need not rise on the same frame as the input, so up to half a second is
    // allowed. The torque is checked only after the flag is confirmed.
    for (int i = 0; i < 30 && !t.track.car->brake; ++i) t.track.engine->Step();
    ASSERT_TRUE(t.track.car->brake);
    t.ForEachWheel([](wt::WheelCollider& w) { EXPECT_FLOAT_EQ(w.brakeTorque, 25000); });
    // Until the car stands (held further, the throttle would engage reverse).
    int frames = 0;
    // At 60 steps a second, 300 frames are 5 s. The trailer's torque is compared only on frames
    // where the car reports braking, as the two are expected to agree frame by frame.
    for (; frames < 300 && t.track.car->speed > 0.3f; ++frames) {
        t.track.engine->Step();
        if (t.track.car->brake)
            t.ForEachWheel([](wt::WheelCollider& w) { EXPECT_FLOAT_EQ(w.brakeTorque, 25000); });
    }
    t.track.Axes(0, 0);
    EXPECT_LT(frames, 300) << "the car stops within 5 s";
    EXPECT_LT(t.trailerBody->velocity().Length(), 1.0f) << "stopped together";
    EXPECT_LT(t.HitchGap(), 0.05f);
    EXPECT_LT(std::fabs(t.trailerBody->position().x - t.track.body->position().x), 0.5f) << "no jackknife";
}

TEST(TowingTest, AnUnhitchedTrailerIgnoresTheCar) {
    Towing t;
    ASSERT_TRUE(t.trailer && t.joint);
    wt::Destroy(t.joint);
    // The destroyed joint does not vanish at once. These frames let the removal take effect and
    // let the trailer notice that it has lost its tractor.
    t.track.engine->StepFrames(3);
    EXPECT_FALSE(t.trailer->tractor) << "the coupling is gone";
    t.track.Key("B", true);
    t.track.Seconds(0.5f);
    // The trailer's zero brake torque means something only if the car itself is braking, so that
    // is established first.
    ASSERT_TRUE(t.track.car->brake);
    t.ForEachWheel([](wt::WheelCollider& w) {
        EXPECT_EQ(w.brakeTorque, 0);
        EXPECT_EQ(w.motorTorque, 5);
    });
}

}  // namespace
