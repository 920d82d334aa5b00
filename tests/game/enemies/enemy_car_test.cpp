// The enemy cars on the real wheel physics and navigation mesh: chasing round a block and
// firing only with the car ahead, a route driven backwards, the escort truck's waypoints, damage
// smoke, one death with its wreck, and a car whose target is gone.
#include <set>
#include <vector>

#include "engine/physics/wheel_collider.h"
#include "engine/render/camera.h"
#include "game/enemies/enemy_services.h"
#include "tests/game/enemies/enemy_car_fixture.h"

namespace {

using enemy_car_test::Town;
using game::EscortTruckAI;
using game::RouteCarAI;
using game::ShooterCarAI;

// Spawns the shipped car templates in a small town, steps the engine and compares the AI's public
// state with where the body really is. Both are needed because a car follows a separate agent
// object and the two can be metres apart. Routes and leaders are assigned between spawning a car
// and the first engine step. Kills takes the place of the reward service, so that a death can be
// counted. Tests that run several cases rebuild the whole town for each one.
struct Kills : game::IEnemyRewards {
    int kills = 0, scores = 0;
    void AddKill() override { ++kills; }
    void AddScores(int a) override { scores += a; }
};

TEST_F(Town, AShooterCarChasesTheCarRoundABlockAndFiresOnlyWithItNearlyAhead) {
    Block(0, 0);
    // The block covers -15 to 15 on both axes, so the straight line from the shooter at z = -32 to
    // the player at z = 32 runs through its middle.
    Player({0, 0.05f, 32}, 90);
    ShooterCarAI* shooter = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, -32});
    ASSERT_TRUE(shooter && player);
    wt::Rigidbody* body = shooter->GetComponent<wt::Rigidbody>();
    const wt::Vec3 start = body->position();
    float travelled = 0, closest = 1e9f;
    wt::Vec3 last = start;
    int shots = 0, shotsOffTarget = 0, shotsBlocked = 0;
    for (int i = 0; i < 60 * 30; ++i) {
        engine->Step();
        const wt::Vec3 p = body->position();
        // Added up step by step to get the length of the curved path; the distance between start
        // and end would hide the detour.
        travelled += Flat(p, last);
        last = p;
        closest = std::min(closest, Flat(p, player->transform()->position()));
        // A change in the counter marks the step of a shot, so shootDirection is read while it
        // still belongs to that shot.
        if (shooter->shots != shots) {
            shots = shooter->shots;
            // shootDirection is compared with a cosine, so a smaller value means a wider angle:
            // about 0.97 at 15 degrees, 0.95 at 18 and 0.94 at 20.
            if (shooter->shootDirection < ShooterCarAI::kAimCos) ++shotsOffTarget;
            // The block stands between them while the shooter is still south of it.
            if (p.z < -16 && std::fabs(p.x) < 14) ++shotsBlocked;
        }
    }
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_EQ(shooter->name(), "ShooterCar(Clone)CarAI");
    EXPECT_LT(closest, 12.0f) << "it reached the car";
    // The two cars start 64 m apart, so the bound asks for 10 m more than the whole straight line.
    EXPECT_GT(travelled, 64.0f + 10.0f) << "round the block, not through it";
    EXPECT_GT(shots, 0);
    EXPECT_EQ(shotsOffTarget, 0) << "it fires only with the car within about 18 degrees of its nose";
    EXPECT_GT(Lost(), 0) << "shots that reach the hull hurt the car";
    EXPECT_EQ(Lost() % 2, 0) << "2 points a hit";
    (void)shotsBlocked;
}

TEST_F(Town, ARouteCarGoesRoundItsRouteBackwards) {
    Block(0, 0, {24, 8, 24});
    wt::GameObject* route =
        Route("Route", {{-24, 0, -24}, {24, 0, -24}, {24, 0, 24}, {-24, 0, 24}});
    RouteCarAI* car = nullptr;
    {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"RouteCar"}, wt::Vec3{-24, 0.05f, -30}, wt::Quat::Identity());
        ASSERT_TRUE(g) << log;
        car = g->GetComponent<RouteCarAI>();
        // The route and its first target are in place before the first step; waypoint 0 is
        // therefore the first entry in order.
        car->wp = route;
        car->cwpItem = 0;
    }
    wt::Rigidbody* body = car->GetComponent<wt::Rigidbody>();
    std::vector<int> order;
    std::vector<float> nearest(4, 1e9f);
    for (int i = 0; i < 60 * 70 && order.size() < 5; ++i) {
        engine->Step();
        // Only changes are recorded: hundreds of steps towards waypoint 0 leave a single 0. The
        // empty check has to come first, because back() on an empty vector is undefined.
        if (order.empty() || order.back() != car->cwpItem) order.push_back(car->cwpItem);
        for (int w = 0; w < 4; ++w)
            nearest[w] = std::min(nearest[w], Flat(body->position(), route->transform()->GetChild(w)->position()));
    }
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    // This must be an ASSERT: the comparison below forms begin() + 5, which is out of range for a
    // shorter vector.
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 5), (std::vector<int>{0, 3, 2, 1, 0}))
        << "last to first: backwards round the list";
    for (int w = 0; w < 4; ++w) EXPECT_LT(nearest[w], 10.0f) << "the car itself (cutting the corner behind its agent) came by waypoint " << w;
}

TEST_F(Town, TheEscortTruckReachesItsLastWaypoint) {
    Block(0, 0);
    wt::GameObject* route = Route("TruckRoute", {{0, 0, -40}, {40, 0, -40}, {40, 0, 0}, {40, 0, 40}});
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"EscortTruck"}, wt::Vec3{-40, 0.05f, -40}, wt::Quat::Euler(0, 90, 0));
    ASSERT_TRUE(g) << log;
    auto* truck = g->GetComponent<EscortTruckAI>();
    truck->wp = route;
    engine->Step();
    EXPECT_EQ(g->name(), "CMain");
    EXPECT_TRUE(g->CompareTag("Player"));
    wt::Rigidbody* body = g->GetComponent<wt::Rigidbody>();
    const wt::Vec3 last = route->transform()->GetChild(3)->position();
    float nearestLast = 1e9f;
    bool wrapped = false;
    for (int i = 0; i < 60 * 60 && !wrapped; ++i) {
        engine->Step();
        nearestLast = std::min(nearestLast, Flat(body->position(), last));
        // The loop ends in the step that counts the fourth waypoint, so cwpItem is read below
        // before the truck can move on from the restarted route's first target.
        wrapped = truck->waypointsPassed >= 4;
    }
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_TRUE(wrapped) << "passed all four waypoints; at " << truck->waypointsPassed;
    EXPECT_EQ(truck->cwpItem, 0) << "after the last one the route starts again";
    EXPECT_LT(nearestLast, 10.0f) << "the truck itself (a few metres behind its agent) got to the last waypoint";
    // The middle axle turns with the rear wheels.
    ASSERT_TRUE(truck->W && truck->W1 && truck->W2);
    // The dot product of two unit vectors is 1 when they point the same way; the tolerance of
    // 0.001 allows about 2.6 degrees between the wheels.
    EXPECT_NEAR(wt::Dot(truck->W->forward(), truck->W1->forward()), 1, 1e-3f);
}

TEST_F(Town, DamageShowsSmokeThenFireAndTheCarDiesOnceIntoAWreck) {
    // The shared_ptr made on the next line owns the object. This plain pointer is only for reading
    // the counts and stays valid while the registration lasts.
    auto* kills = new Kills;
    game::Services::Set<game::IEnemyRewards>(std::shared_ptr<game::IEnemyRewards>(kills));
    Player({60, 0.05f, 60});
    ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
    ASSERT_TRUE(car);
    car->aiHealth = 25;  // a new enemy car's health, whatever the template holds
    engine->Step();
    // Percent per point of health: 100 / 25 = 4, so 15 points left read as 60 % and 5 points as 20
    // %. Writing it after the step replaces whatever the step left there.
    car->aiPHealth = 100.0f / 25;
    int died = 0, hit = 0;
    car->onDie.Add([&] { ++died; }, car);
    car->onHit.Add([&] { ++hit; }, car);
    wt::GameObject* smoke = car->smokeParticle.get();
    ASSERT_TRUE(smoke && smoke->transform()->childCount() > 0);
    wt::GameObject* fire = smoke->transform()->GetChild(0)->gameObject();

    // 25 - 10 = 15 points, exactly 60 %, and the smoke is still off. The next hit leaves 10
    // points, or 40 %, and turns it on.
    car->gameObject()->SendMessage("GetDamage", 10);
    EXPECT_FALSE(smoke->activeSelf()) << "60 % left";
    car->gameObject()->SendMessage("GetDamage", 5);
    EXPECT_TRUE(smoke->activeSelf());
    EXPECT_FALSE(fire->activeSelf());
    // With 40 % left the factor equals the share of health lost: 1 - 0.4 = 0.6.
    EXPECT_NEAR(smoke->GetComponent<wt::ParticleSystem>()->scaleFactor, 0.6f, 1e-4f);
    car->gameObject()->SendMessage("GetDamage", 5);
    EXPECT_TRUE(fire->activeSelf()) << "20 % left";
    EXPECT_EQ(hit, 3);
    car->gameObject()->SendMessage("GetCollisinDamage", true);  // ramming does not hurt cars
    EXPECT_EQ(car->aiHealth, 5);

    // A Ref reads as false once its object is destroyed. Both are taken now because car must not
    // be used after the wreck has gone.
    wt::Ref<wt::GameObject> agent = car->navAgentObject;
    wt::Ref<wt::GameObject> obj = car->gameObject();
    // 5 points are left, so this hit kills. The next one arrives before any step has run, and the
    // death and kill counts must still come out as 1.
    car->gameObject()->SendMessage("GetDamage", 20);
    car->gameObject()->SendMessage("GetDamage", 20);  // a hit on the burning wreck
    engine->Step();
    EXPECT_EQ(died, 1);
    EXPECT_EQ(kills->kills, 1);
    EXPECT_EQ(kills->scores, 0) << "cars pay no money";
    EXPECT_EQ(car->gameObject()->layer(), 2) << "ray casts skip the wreck";
    EXPECT_FALSE(car->Driver()->enabled());
    EXPECT_FALSE(car->GetComponent<game::VehicleController>()->enabled());
    EXPECT_EQ(car->transform()->Find("Chassis/Driver"), nullptr);
    const int shots = car->shots;
    // Both are called directly, without waiting for a timer, so an unchanged count shows that the
    // methods themselves refuse to fire after death.
    car->Attack();
    car->AAttack();
    EXPECT_EQ(car->shots, shots) << "a wreck does not shoot";
    engine->StepSeconds(1.6f);
    // Unseen (no camera looks at it), the wreck goes; its agent goes with it.
    engine->Step();
    EXPECT_FALSE(obj) << "destroyed once out of view";
    EXPECT_FALSE(agent);
}

TEST_F(Town, TheWreckRestsOnBlocksWhileItIsInView) {
    ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
    ASSERT_TRUE(car);
    // A camera looking at it keeps the wreck in the world.
    wt::GameObject* cam = engine->CreateObject("Camera");
    cam->transform()->SetPosition({0, 5, -15});
    cam->transform()->LookAt({0, 0, 0});
    cam->AddComponent<wt::Camera>();
    engine->Step();
    car->GetDamage(1000);
    // Without a camera the wreck in the test above is gone after about 1.6 s; here it must still
    // be active after 2 s.
    engine->StepSeconds(2.0f);
    ASSERT_TRUE(car->gameObject()->activeInHierarchy());
    wt::Transform* wheels = car->transform()->Find("Wheel Colliders");
    ASSERT_TRUE(wheels);
    // A disabled wheel collider no longer carries the car, so every wheel needs a box in its place
    // or the wreck would sink onto its hull.
    for (int i = 0; i < wheels->childCount(); ++i) {
        wt::GameObject* w = wheels->GetChild(i)->gameObject();
        EXPECT_FALSE(w->GetComponent<wt::WheelCollider>()->enabled());
        ASSERT_TRUE(w->GetComponent<wt::BoxCollider>());
        EXPECT_EQ(w->GetComponent<wt::BoxCollider>()->size, (wt::Vec3{0.5f, 1, 1}));
    }
    EXPECT_LT(car->GetComponent<wt::Rigidbody>()->velocity().Length(), 1.0f);
}

TEST_F(Town, AShooterWhoseTargetIsGoneWaitsWhereItIs) {
    Player({0, 0.05f, 40});
    ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
    ASSERT_TRUE(car);
    // The chase runs for two seconds first, so the target is lost in mid-drive and the car has to
    // come to a stop.
    engine->StepSeconds(2);
    wt::Destroy(player->gameObject());
    // Lost() reads through this pointer, which would dangle after the Destroy; with null it
    // returns 0.
    player = nullptr;
    // The first four seconds are for stopping; the drift is then measured over the two seconds
    // that follow.
    engine->StepSeconds(4);
    const wt::Vec3 held = car->transform()->position();
    engine->StepSeconds(2);
    EXPECT_LT(Flat(held, car->transform()->position()), 0.5f) << "it waits";
    EXPECT_LT(car->GetComponent<game::VehicleController>()->speed, 0.5f);
    EXPECT_EQ(car->setSpeed, 0);
    size_t first = log.find("no target; waiting");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no target; waiting", first + 1), std::string::npos) << "logged once";
}

TEST_F(Town, TheAgentWaitsWhenTheCarFallsMoreThanSevenMetresBehind) {
    // The first waypoint is 80 m ahead, so an agent that stops within 10 m has done so for the car
    // and not because it arrived.
    wt::GameObject* route = Route("Route", {{0, 0, 80}, {0, 0, 100}});
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"RouteCar"}, wt::Vec3{0, 0.05f, 0}, wt::Quat::Identity());
    ASSERT_TRUE(g);
    auto* car = g->GetComponent<RouteCarAI>();
    car->wp = route;
    car->cwpItem = 0;
    engine->Step();
    // The first step has to come before this, since the agent is looked up through the car below.
    // With the driver off, only the agent moves on.
    car->Driver()->SetEnabled(false);  // the car stays put
    engine->StepSeconds(5);
    wt::Transform* agent = car->navAgentObject->transform();
    const float lead = Flat(agent->position(), g->transform()->position());
    EXPECT_GT(lead, 7.0f);
    EXPECT_LT(lead, 9.5f) << "it stopped soon after leaving the car 7 m behind";
    EXPECT_EQ(car->setSpeed, 0);
    // The car catches up: the agent walks on.
    car->Driver()->SetEnabled(true);
    engine->StepSeconds(4);
    EXPECT_EQ(car->setSpeed, game::cars::kAgentSpeed);
    // The agent had stopped less than 9.5 m ahead of a car parked near z = 0, so passing z = 20
    // proves that it set off again.
    EXPECT_GT(agent->position().z, 20.0f);
}

// A parked shooter (its driver off) and the player's car placed round it.
TEST_F(Town, AShooterFiresEveryHalfSecondWithinEighteenDegreesOfItsNose) {
    struct Case {
        float angle;  // of the car from the shooter's nose, degrees
        bool fires;
    };
    for (const Case cc : {Case{20, false}, Case{15, true}, Case{-15, true}, Case{-20, false}}) {
        SCOPED_TRACE(cc.angle);
        // GoogleTest runs SetUp once per test, so the loop calls the pair itself. Every pointer
        // from the previous case is dead after this line, and Player() assigns the fixture's one
        // anew.
        TearDown();  // a fresh town for each case
        SetUp();
        const float a = cc.angle * wt::kDeg2Rad;
        // A point 20 m away at the given angle from +z, the way the shooter faces: 15 degrees
        // gives about x = 5.2, z = 19.3.
        Player({20 * std::sin(a), 0.05f, 20 * std::cos(a)});
        ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
        ASSERT_TRUE(car);
        car->Driver()->SetEnabled(false);
        engine->StepSeconds(1.0f);
        // Shots in the first second are left out of the rate: 3 s at one per 0.5 s is 6, give or
        // take one cut off at the ends of the window. A case that must not fire checks the total
        // since the spawn instead.
        const int before = car->shots;
        engine->StepSeconds(3.0f);
        if (cc.fires) EXPECT_NEAR(car->shots - before, 6, 1) << "one every 0.5 s";
        else EXPECT_EQ(car->shots, 0);
    }
}

TEST_F(Town, TheHitChanceFallsWithDistance) {
    struct Case {
        float distance;
        float lo, hi;  // share of shots that land: 81 % at 30 m (a draw of 80 or less), ~1 % at 150 m
    };
    // The chance is 100 - distance / 1.5, cut towards zero. 30 m gives 80, so draws of 0 to 80
    // land. 151 m gives -0.67, which becomes 0 and still lets a draw of 0 land; 160 m gives -6,
    // which no draw can meet.
    for (const Case cc : {Case{30, 0.73f, 0.89f}, Case{151, 0.0f, 0.02f}, Case{160, 0, 0}}) {
        SCOPED_TRACE(cc.distance);
        TearDown();  // a fresh town for each case
        SetUp();
        Player({0, 0.05f, cc.distance}, 0, 100000);
        ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
        ASSERT_TRUE(car);
        car->Driver()->SetEnabled(false);
        engine->StepSeconds(0.5f);
        // Shots still scheduled by the AI would add to the loss and spoil the share, which is
        // worked out for exactly n calls.
        car->CancelInvoke();  // only the shots below
        const int before = Lost();
        const int n = 400;
        for (int i = 0; i < n; ++i) car->AAttack();
        EXPECT_EQ(car->tochnost, static_cast<int>(std::trunc(100 - wt::Distance(car->transform()->position(),
                                                                               player->transform()->position()) / 1.5f)));
        // Each hit costs 2 points: 648 points lost are 324 hits, and 324 / 400 = 0.81. The cast
        // comes first so that the divisions are not done in whole numbers.
        const float share = static_cast<float>(Lost() - before) / 2 / n;
        EXPECT_GE(share, cc.lo);
        EXPECT_LE(share, cc.hi);
    }
}

TEST_F(Town, AShooterFollowsItsLeaderUntilToldToHunt) {
    // The player is 40 m to one side and the leader 40 m straight ahead, so the car's position
    // after 12 s shows which of them it followed.
    Player({-40, 0.05f, 0});
    wt::GameObject* leader = engine->CreateObject("Leader");
    leader->transform()->SetPosition({0, 0, 40});
    ShooterCarAI* car = Car<ShooterCarAI>("ShooterCar", {0, 0.05f, 0});
    ASSERT_TRUE(car);
    car->fallowTarget = leader->transform();
    engine->StepSeconds(12);
    wt::Rigidbody* body = car->GetComponent<wt::Rigidbody>();
    EXPECT_LT(Flat(body->position(), {0, 0, 35}), 9.0f) << "behind the leader (its agent stops 6 m short), not at the player";
    EXPECT_GT(Flat(body->position(), player->transform()->position()), 30.0f);
    // Null removes the leader, and the same car has to fall back to the player as its target.
    car->SetFallowTarget(nullptr);
    engine->StepSeconds(12);
    EXPECT_LT(Flat(body->position(), player->transform()->position()), 16.0f) << "hunting the car now";
}

}  // namespace
