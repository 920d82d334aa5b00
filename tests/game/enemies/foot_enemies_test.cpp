// Gunmen and brawlers on the real navigation mesh, physics and animators.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "tests/game/enemies/yard_fixture.h"

namespace enemies_test {
namespace {

using game::MeleeAI;
using game::ShooterAI;

// A wall between the gunman and the car: the chase must go round it.
TEST_F(Yard, GunmanIdlesUntilTheCarIsNearThenChasesRoundTheWallAndShoots) {
    Ground();
    // The wall covers x from -12 to 12 and z from -1 to 1, between the gunman at z = -8 and the
    // car. That is where the 11.5 m bound on widest comes from.
    Building({0, 4, 0}, {24, 8, 2});
    Car({0, 0, 36});
    ShooterAI* g = Enemy("Gunman", {0, 0, -8});
    ASSERT_NE(g, nullptr);
    Seconds(2);
    EXPECT_FALSE(g->playerDetect) << "44 m away with a detection range of " << g->detectRange;
    // An idle gunman has no rigidbody; it gets one when it detects the car, as checked further
    // down.
    EXPECT_EQ(g->GetComponent<wt::Rigidbody>(), nullptr);
    EXPECT_EQ(CarLost(), 0);
    ASSERT_NE(g->anim.get(), nullptr);
    EXPECT_TRUE(g->anim->IsInState("Idle"));

    MoveCar({0, 0, 12});  // 20 m, behind the wall
    Seconds(0.1f);
    // Detection needs no clear line of sight, since the wall stands between the two at this
    // moment.
    ASSERT_TRUE(g->playerDetect);
    ASSERT_NE(g->rb.get(), nullptr);
    EXPECT_FLOAT_EQ(g->rb->mass, 75);
    wt::NavMeshPath path;
    ASSERT_TRUE(wt::NavMesh::CalculatePath(Pos(g), {0, 0, 12}, path));
    // The straight line is about 20 m, while the way round an end of the wall at x = 12 comes to
    // about 32 m, so a margin of 4 m is enough to tell them apart.
    EXPECT_GT(path.length(), wt::Distance(Pos(g), {0, 0, 12}) + 4) << "the way round the wall";

    // It runs round an end of the wall (|x| beyond the wall's half length) and, once it sees
    // the car within its range, stands and shoots.
    float widest = 0;
    // The condition is evaluated again and again while time runs, so it can also track the widest
    // point. Until gives the time taken, or a negative value when the limit of 30 s passes.
    const float t = Until([&] {
        widest = std::max(widest, std::abs(Pos(g).x));
        return g->canAttack && CarLost() > 0;
    }, 30);
    ASSERT_GE(t, 0) << "never shot the car; at " << Pos(g).x << "," << Pos(g).z << log;
    EXPECT_GT(widest, 11.5f) << "went round, not through, the wall";
    EXPECT_LE(g->distance, g->attackRange);
    EXPECT_FLOAT_EQ(g->setSpeed, 0) << "stands to shoot";
    // Whole hits only: a remainder would mean that something other than its shots had hurt the
    // car.
    EXPECT_EQ(CarLost() % g->aiDamage, 0);
}

// The hit roll of AAttack: "tochnost >= r" for a draw r of 0..99.
TEST_F(Yard, GunmanHitsWithItsHitChance) {
    Ground();
    Car({0, 0, 8});
    ShooterAI* g = Enemy("Gunman", {0, 0, 0});
    ASSERT_NE(g, nullptr);
    Seconds(0.1f);
    // The AI and the animator are both switched off, so that neither a decision nor an animation
    // event adds a shot to the 400 counted below.
    g->SetEnabled(false);  // shots by hand only
    if (g->anim) g->anim->SetEnabled(false);
    struct Case {
        int tochnost;
        int lo, hi;  // hits of 400
    } cases[] = {{0, 0, 12}, {50, 160, 250}, {99, 400, 400}, {150, 400, 400}};
    // A chance of 0 still lands on a draw of 0, about 4 hits in 400. 50 lands on 51 of 100 draws,
    // about 204 hits. 99 already covers every draw, so 150 can do no better.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tochnost);
        g->tochnost = c.tochnost;
        // Topped up for every case, because hits are worked out from lost health and could no
        // longer be counted once it ran out.
        player->currentHealth = kCarHealth * 10;
        const int before = player->currentHealth;
        for (int i = 0; i < 400; ++i) g->AAttack();
        const int hits = (before - player->currentHealth) / g->aiDamage;
        EXPECT_GE(hits, c.lo);
        EXPECT_LE(hits, c.hi);
    }
}

TEST_F(Yard, BrawlerStrikesWhenItsStrikePointReachesTheCar) {
    Ground();
    Session();
    Car({0, 0, 20});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    Seconds(0.05f);
    EXPECT_TRUE(b->setAI) << "a brawler runs at once";
    // No blow lands from afar.
    float firstBlowDistance = -1;
    const float t = Until([&] {
        // Noted in the step in which health first drops; the brawler keeps moving, so a later
        // reading could belong to another position.
        if (CarLost() > 0 && firstBlowDistance < 0) firstBlowDistance = b->distanceToObstacle;
        return CarLost() > 0;
    }, 20);
    ASSERT_GE(t, 0) << log;
    EXPECT_GT(t, 2) << "it had 18 m to run";
    EXPECT_LE(firstBlowDistance, b->attackRange + 0.2f);
    // Until stopped at the first loss of health, so exactly one blow can have landed by now.
    EXPECT_EQ(CarLost(), b->aiDamage);
    // It keeps striking while it stays in reach.
    Seconds(3);
    EXPECT_GE(CarLost(), 2 * b->aiDamage);
    EXPECT_EQ(CarLost() % b->aiDamage, 0);
}

TEST_F(Yard, AHitIsReactedToAndADeathIsRaisedOnceCountedAndPaid) {
    Ground();
    Session();
    Car({0, 0, 60});
    wt::Prefs::SetInt("playerMoney", 0);
    const int money0 = game::GameData::PlayerMoney();
    ShooterAI* g = Enemy("Gunman", {0, 0, 0});
    ASSERT_NE(g, nullptr);
    int hits = 0, deaths = 0;
    g->onHit.Add([&] { ++hits; });
    g->onDie.Add([&] { ++deaths; });
    Seconds(0.1f);

    // At 60 m the car is too far to be noticed, since 44 m was already out of range in the first
    // test, so only the hit can have alerted the gunman.
    wt::SendMessage(g->gameObject(), "GetDamage", 30);  // from afar: alerts it
    EXPECT_TRUE(g->playerDetect);
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(g->getDamage);
    Seconds(0.1f);
    EXPECT_TRUE(g->anim->IsInState("Hit"));
    // The reaction's end (an animation event) lets it run on at full speed.
    EXPECT_GE(Until([&] { return !g->getDamage; }, 2), 0);
    EXPECT_FLOAT_EQ(g->setSpeed, g->aiSpeed);

    wt::SendMessage(g->gameObject(), "GetDamage", 100);
    wt::SendMessage(g->gameObject(), "GetDamage", 100);  // a dying body takes no second death
    EXPECT_EQ(deaths, 1);
    // The fatal blow raises onDie and not onHit, so the count stays at the one hit it survived.
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(scores->k, 1);
    EXPECT_EQ(game::GameData::PlayerMoney() - std::max(0, money0), g->aiScores);
    EXPECT_EQ(g->gameObject()->layer(), game::foot::kDeadLayer);
    Seconds(0.5f);
    EXPECT_TRUE(g->anim->IsInState("Death"));
    // Dead, it fires no more even if its shot event comes.
    const int lost = CarLost();
    MoveCar({0, 0, 4});
    // With the car 4 m away and a chance of 100, every draw from 0 to 99 would be a hit, so only
    // being dead can hold the shot back.
    g->tochnost = 100;
    g->AAttack();
    EXPECT_EQ(CarLost(), lost);
    // Gone once the death is over (nothing looks at it here).
    wt::Ref<wt::GameObject> body(g->gameObject());
    // Taken while the object still exists; g itself must not be used after the wait.
    Seconds(3);
    EXPECT_FALSE(body);
    EXPECT_EQ(deaths, 1);
}

TEST_F(Yard, BrawlerHitsBeforeItsStartAreIgnoredAndItDiesOnce) {
    Ground();
    Session();
    Car({0, 0, 30});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    wt::SendMessage(b->gameObject(), "GetDamage", 500);  // not started yet
    EXPECT_EQ(b->aiHealth, 100);
    int deaths = 0;
    b->onDie.Add([&] { ++deaths; });
    Seconds(0.1f);
    // At normal difficulty 40 a time takes it from 100 through 60 and 20 to -20, so the third blow
    // kills and the last two must change nothing.
    for (int i = 0; i < 5; ++i) wt::SendMessage(b->gameObject(), "GetDamage", 40);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(scores->k, 1);
}

TEST_F(Yard, AFarBrawlerIsParkedAndWokenWhenTheCarComesBack) {
    Ground(300);
    Session();
    Car({0, 0, 10});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    // Lets the test tell parking from destruction: the Ref stays true for a parked object, which
    // is merely inactive.
    wt::Ref<wt::GameObject> enemy(b->gameObject());
    Seconds(0.2f);
    ASSERT_TRUE(b->setAI);
    MoveCar({0, 0, 110});  // beyond the 65 m of the session
    Seconds(1.5f);
    ASSERT_TRUE(enemy);
    EXPECT_TRUE(b->despawned);
    EXPECT_FALSE(enemy->activeInHierarchy()) << "parked";
    // The brawler has run some way by now, so the waking distances are measured from where it
    // stopped and not from its starting point.
    const wt::Vec3 parkedAt = Pos(b);
    // Parking happens beyond 65 m and waking within 50 m. 55 m lies between the two and must
    // change nothing; without that gap an enemy near the limit would keep switching on and off.
    MoveCar(parkedAt + wt::Vec3{0, 0, 55});
    Seconds(3);
    EXPECT_FALSE(enemy->activeInHierarchy()) << "55 m is not yet within the 50 m";
    MoveCar(parkedAt + wt::Vec3{0, 0, 49});
    EXPECT_GE(Until([&] { return enemy->activeInHierarchy(); }, 1.2f), 0);
    EXPECT_FALSE(b->despawned);
    Seconds(2);
    EXPECT_GT(Pos(b).z, parkedAt.z + 2) << "chasing again";
    EXPECT_EQ(engine->FindAllByName("Despawner").size(), 0u) << "used despawners go";
}

TEST_F(Yard, ABossIsNeverParkedAndWaitsWhileItsTargetIsFar) {
    Ground(300);
    Session();
    Car({0, 0, 10});
    MeleeAI* b = Enemy<MeleeAI>("BossBrawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    Seconds(0.2f);
    ASSERT_TRUE(b->mainAI);
    // Farther than the 110 m that got the ordinary brawler parked in the test above.
    MoveCar({0, 0, 120});
    Seconds(2);
    EXPECT_FALSE(b->despawned);
    EXPECT_TRUE(b->gameObject()->activeInHierarchy());
    EXPECT_FLOAT_EQ(b->setSpeed, 0) << "waits";
}

// Easy < normal = 1 < hard, on health and damage, from the session's figures.
TEST_F(Yard, TheDifficultyScalesHealthAndDamage) {
    // The middle row is the unscaled one. Easy gives three quarters of the health and four fifths
    // of the damage; hard gives one and a half times both.
    struct Case {
        int difficulty;
        int gunmanHealth, brawlerDamage;
    } cases[] = {{0, 75, 8}, {1, 100, 10}, {2, 150, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        TearDown();
        SetUp();
        Ground();
        // The session comes before the enemies, so that its factors are in place when they start.
        Session(c.difficulty);
        Car({0, 0, 30});
        ShooterAI* g = Enemy("Gunman", {0, 0, 0});
        MeleeAI* b = Enemy<MeleeAI>("Brawler", {5, 0, 0});
        ASSERT_TRUE(g && b);
        Seconds(0.05f);
        EXPECT_EQ(g->aiHealth, c.gunmanHealth);
        EXPECT_EQ(b->aiDamage, c.brawlerDamage);
    }
}

// ---- bad input -------------------------------------------------------------------------------

TEST_F(Yard, WithoutAWalkableSurfaceEnemiesLogOnceAndWait) {
    Car({0, 0, 25});  // no ground at all; out of the gunman's range
    ShooterAI* g = Enemy("Gunman", {0, 0, 0});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {3, 0, 0});
    ASSERT_TRUE(g && b);
    Seconds(3);
    // Missing ground does not keep the AIs from switching on; they just have nowhere to walk, and
    // the log has to say so.
    EXPECT_TRUE(g->playerDetect);
    EXPECT_TRUE(b->setAI);
    EXPECT_EQ(CarLost(), 0);
    EXPECT_NE(log.find("no walkable"), std::string::npos) << log;
}

TEST_F(Yard, AnEnemyWhoseTargetIsDestroyedLogsOnceAndWaits) {
    Ground();
    Session();
    Car({0, 0, 10});
    ShooterAI* g = Enemy("Gunman", {0, 0, 0});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {3, 0, 0});
    ASSERT_TRUE(g && b);
    Seconds(0.5f);
    wt::Destroy(car);
    Seconds(3);
    // Counts every occurrence by searching on from one character past the last match. Asking for
    // exactly 1 also catches a message that is repeated on each frame.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Gunman(Clone): no target"), 1u) << log;
    EXPECT_EQ(count("Brawler(Clone): no target"), 1u) << log;
    EXPECT_FALSE(g->canAttack);
}

TEST_F(Yard, AnUnreachableCarLeavesTheEnemyWaitingAtTheNearestPoint) {
    Ground(60);
    // The car stands on a roof nobody can climb.
    Building({0, 3, 50}, {16, 6, 16});
    Car({0, 6, 50});
    MeleeAI* b = Enemy<MeleeAI>("Brawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    Seconds(12);
    EXPECT_EQ(CarLost(), 0);
    // The building's near face is at z = 42, so this is a loose bound that shows a long approach
    // and not the exact stopping point.
    EXPECT_GT(Pos(b).z, 20) << "it came as near as the ground goes";
}

TEST_F(Yard, AnEnemyTemplateWithAWrongFieldIsRefusedNamingFileAndField) {
    const std::string dir = ::testing::TempDir() + "/enemies_bad_assets";
    std::filesystem::create_directories(dir + "/templates");
    std::filesystem::create_directories(dir + "/scenes");
    {
        std::ofstream(dir + "/scenes/index.json") << R"({"scenes": []})";
        std::ofstream(dir + "/templates/BadGunman.json")
            << R"({"name": "BadGunman", "tag": "Enemy", "components": [{"type": "ShooterAI", "aiHealth": "lots"}]})";
        std::ofstream(dir + "/templates/DeadBrawler.json")
            << R"({"name": "DeadBrawler", "components": [{"type": "MeleeAI", "aiHealth": 0}]})";
        std::ofstream(dir + "/templates/EmptyZone.json")
            << R"({"name": "EmptyZone", "components": [{"type": "SpawnZone", "zList": []}]})";
    }
    // The old engine has to be gone before the new one is built. Assigning the new one directly
    // would construct it first and destroy the old one afterwards.
    engine.reset();
    wt::EngineOptions o;
    o.assetsDir = dir;
    engine = std::make_unique<wt::Engine>(o);
    // Three different faults: text where a number belongs, a health of zero, and an empty list.
    struct Case {
        const char* name;
        const char* field;
    } cases[] = {{"BadGunman", "aiHealth"}, {"DeadBrawler", "aiHealth"}, {"EmptyZone", "zList"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the file and field names are searched for in this
        // template's own message only.
        log.clear();
        // A bad template gives null with the reason in the log, whereas BuildScene throws a
        // DataError for a bad scene.
        EXPECT_EQ(wt::Instantiate(wt::TemplateRef{c.name}), nullptr);
        EXPECT_NE(log.find(std::string(c.name) + ".json"), std::string::npos) << log;
        EXPECT_NE(log.find(c.field), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace enemies_test

namespace enemies_test {
namespace {

// The blow lands if the strike point is still within reach + 0.2 when the animation strikes.
TEST_F(Yard, ABlowLandsWithinItsReachAndAFifthOfAMetre) {
    Ground();
    Session();
    Car({0, 0, 30});
    game::MeleeAI* b = Enemy<game::MeleeAI>("Brawler", {0, 0, 0});
    ASSERT_NE(b, nullptr);
    Seconds(0.05f);
    // Switching the AI off also keeps it from replacing the distanceToObstacle that each case
    // sets.
    b->SetEnabled(false);  // blows by hand only
    struct Case {
        float reach, distance;
        bool lands;
    } cases[] = {{2, 1.9f, true}, {2, 2.15f, true}, {2, 2.3f, false}};
    // With a reach of 2 the limit is 2.2, so 1.9 and 2.15 land and 2.3 does not. The car stays 30
    // m away throughout: the blow goes by the stored distance and does not measure afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        b->attackRange = c.reach;
        b->distanceToObstacle = c.distance;
        const int before = CarLost();
        b->AAttack();
        EXPECT_EQ(CarLost() - before, c.lands ? b->aiDamage : 0);
    }
}

// One alert call in the whole scene every 10 s.
TEST_F(Yard, AlertCallsAreRareAcrossTheScene) {
    Ground();
    Car({0, 0, 60});
    game::ShooterAI* a = Enemy("Gunman", {-3, 0, 0});
    game::ShooterAI* b = Enemy("Gunman", {3, 0, 0});
    ASSERT_TRUE(a && b);
    Seconds(0.1f);
    MoveCar({0, 0, 20});
    Seconds(0.1f);
    ASSERT_TRUE(a->playerDetect && b->playerDetect);
    // Both gunmen noticed the car within the same tenth of a second, yet there is one call,
    // because startDetectSound is shared by the whole scene.
    EXPECT_EQ(engine->FindAllByName("AlertCall").size(), 1u);
    Seconds(10.2f);
    EXPECT_EQ(engine->FindAllByName("AlertCall").size(), 0u) << "the call's object goes";
    EXPECT_FALSE(game::AISounds::startDetectSound.get());
    // The first two have already detected the car, so a newcomer is needed to raise another call.
    game::ShooterAI* c = Enemy("Gunman", {0, 0, 5});
    ASSERT_NE(c, nullptr);
    Seconds(0.1f);
    EXPECT_EQ(engine->FindAllByName("AlertCall").size(), 1u) << "heard again after 10 s";
}

// The marked gunman: its bar shows its health, its death takes the bar and marker away.
TEST_F(Yard, AMarkedGunmanShowsItsHealthAndClearsItsMarksWhenItDies) {
    Ground();
    Session();
    // Set before the gunman is spawned, so that the marker template is there when it starts.
    session->screanMPoint = wt::TemplateRef{"ScreenMarkerPoint"};
    Car({0, 0, 60});
    auto* m = Enemy<game::MarkedShooterAI>("MarkedGunman", {0, 0, 0});
    ASSERT_NE(m, nullptr);
    Seconds(0.1f);
    ASSERT_NE(m->mainAIHB.get(), nullptr);
    ASSERT_NE(m->screanM.get(), nullptr);
    // A Ref of the test's own, so that the marker can be checked without going through the dead
    // gunman's field.
    wt::Ref<wt::GameObject> marker(m->screanM.get());
    wt::SendMessage(m->gameObject(), "GetDamage", 50);
    EXPECT_EQ(m->aiHealth, 150);
    int deaths = 0;
    m->onDie.Add([&] { ++deaths; });
    wt::SendMessage(m->gameObject(), "GetDamage", 500);
    EXPECT_EQ(deaths, 1);
    engine->Step();
    EXPECT_FALSE(marker) << "the marker goes with it";
    // The two marks end differently: the marker object is destroyed, while the bar's object stays
    // and is only made inactive.
    EXPECT_FALSE(m->mainAIHB->gameObject()->activeSelf()) << "the bar is hidden";
    EXPECT_EQ(scores->k, 1);
}

}  // namespace
}  // namespace enemies_test

namespace enemies_test {
namespace {

// A car at 10 m/s with a ramming factor of 1: 20 at the first touch, then 10 every 0.15 s
// while the touch lasts (no hit reaction for those), nothing once it ends.
TEST_F(Yard, RammingHurtsAtTheTouchAndEveryFifteenHundredthsWhileItLasts) {
    Ground();
    Session();
    Car({0, 5, 40});
    auto* rb = car->GetComponent<wt::Rigidbody>();
    // The car flies 5 m up without gravity or drag, so it keeps its 10 m/s and never meets the
    // gunman. The touch exists only as the messages sent below.
    rb->isKinematic = false;
    rb->useGravity = false;
    rb->drag = 0;
    auto* ram = car->AddComponent<game::CarCollisionDamage>();
    ram->collisionDamage = 1;
    game::ShooterAI* g = Enemy("Gunman", {0, 0, 0});
    ASSERT_NE(g, nullptr);
    Seconds(0.1f);
    rb->SetVelocity({0, 0, 10});
    engine->Step();
    ASSERT_EQ(ram->GetCollisionDamage(), 10);
    int hits = 0;
    g->onHit.Add([&] { ++hits; });

    wt::SendMessage(g->gameObject(), "GetCollisinDamage", true);
    // The first touch costs twice the ramming damage of 10, so 100 drops to 80.
    EXPECT_EQ(g->aiHealth, 80);
    EXPECT_EQ(hits, 1);
    // Just past the first interval of 0.15 s. The next wait brings the total to 0.31 s, past the
    // second tick at 0.30 and well short of the third at 0.45.
    Seconds(0.16f);
    EXPECT_EQ(g->aiHealth, 70);
    Seconds(0.15f);
    EXPECT_EQ(g->aiHealth, 60);
    EXPECT_EQ(hits, 1) << "the rolling damage is no hit";
    wt::SendMessage(g->gameObject(), "GetCollisinDamage", false);
    // Long enough for three more ticks, which would take the health down to 30 if the touch had
    // not ended.
    Seconds(0.5f);
    EXPECT_EQ(g->aiHealth, 60);
}

}  // namespace
}  // namespace enemies_test
