/*
 * Plays the target, gate and rescue missions through to a win, a loss or a restart in yards built
 * from code. The builders set up the mission and its spawn zones first, because Begin then starts
 * the session, drives the car's collider into the mission trigger and presses the start button.
 * After that the tests cause deaths and damage directly instead of waiting for a fight, and read
 * the counters, panels, campaign step and money. Two tests leave the missions out and try the
 * woman's calls for help alone. The gate and rescue fixtures derive from the first one, so they
 * share its camera, starting money and kill helpers.
 */
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "game/combat/destructibles.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/foot_enemies.h"
#include "game/enemies/targets.h"
#include "game/missions/screen_marker.h"
#include "engine/audio/audio_service.h"
#include "game/missions/defence_missions.h"
#include "tests/game/missions/mission_fixture.h"

using game::DefendedTarget;
using game::DefendTargetsMission;
using game::GameData;
using game::GateDefenseMission;
using game::MeleeAI;
using game::RescueMission;
namespace panels = game::panels;

namespace {

// One template serves both as the zones placed in the yard and as the entries of the reinforcement
// lists, so first attackers and reinforcements are the same kind of enemy.
const wt::TemplateRef kZone{"SpawnZoneBrawler"};

// Base of the gate and rescue fixtures too. Its SetUp must stay callable more than once, since the
// bad-input test rebuilds the world for each of its cases.
struct DefenceTest : mission_test::MissionFixture {
    wt::GameObject* cam = nullptr;

    void SetUp() override {
        MissionFixture::SetUp();
        // The spawner's camera looks away from the yard, so every registered point is out of view.
        cam = engine->CreateObject("Main Camera");
        cam->transform()->SetPosition({0, 5, -200});
        cam->transform()->SetRotation(wt::Quat::Euler({0, 180, 0}));
        cam->AddComponent<wt::Camera>();
        cam->AddComponent<game::AISpawner>();
        // The money checks count from this 300: a kill adds 25, a completed mission its reward,
        // and a failure brings the amount back to 300.
        GameData::SetPlayerMoney(300);
    }

    // Zones under a new group "Ais" of `parent`, at `count` spots round `at`.
    wt::GameObject* Zones(wt::Transform* parent, int count, wt::Vec3 at) {
        // The group must be called "Ais": the bad-input test looks it up under the target by that
        // name.
        wt::GameObject* ais = engine->CreateObject("Ais", parent);
        ais->transform()->SetPosition(at);
        for (int i = 0; i < count; ++i) {
            // Spots lie 2 units apart along x and 3 units beyond the group in z. With two zones
            // round {0, 0, 6} they stand at {0, 0, 9} and {2, 0, 9}.
            wt::GameObject* z = engine->Instantiate(kZone, at + wt::Vec3{2.0f * i, 0, 3}, wt::Quat::Identity(),
                                                    ais->transform());
            EXPECT_NE(z, nullptr) << log;
        }
        return ais;
    }

    // A protected object with its bar, arrow and map icon, `first` attackers and `reinf`
    // reinforcements.
    DefendedTarget* Target(wt::Transform* targets, const std::string& name, wt::Vec3 at, int first, int reinf) {
        // Builds the object by hand as the mission expects to find it: bar, arrow and map group
        // are children, so they belong to this target and not to the mission.
        wt::GameObject* g = engine->CreateObject(name, targets);
        g->transform()->SetPosition(at);
        auto* t = g->AddComponent<DefendedTarget>();
        engine->Instantiate(wt::TemplateRef{"HealthBar"}, at + wt::Vec3{0, 3, 0}, wt::Quat::Identity(), g->transform());
        wt::GameObject* arrow = engine->CreateObject(game::kArrowName, g->transform());
        arrow->AddComponent<game::ArrowBob>();
        engine->CreateObject(game::kMapObjects, g->transform());
        // The group sits 6 units beyond the object, which puts the first attacker 9 units away
        // from it.
        Zones(g->transform(), first, at + wt::Vec3{0, 0, 6});
        // Reinforcements are only listed here as copies of the template; nothing of them stands in
        // the yard until a death calls them.
        t->spawnList.assign(static_cast<size_t>(reinf), kZone);
        return t;
    }

    // Total deaths needed are targets * (first + reinf), so Defend(2, 2, 1) takes six. The objects
    // stand 40 units apart along x, Target0 at 0 and Target1 at 40.
    DefendTargetsMission* Defend(int targets, int first, int reinf) {
        auto* m = AddMission<DefendTargetsMission>("Mission_1");
        engine->CreateObject(game::kMapObjects, m->transform());
        wt::GameObject* holder = engine->CreateObject("Targets", m->transform());
        for (int i = 0; i < targets; ++i)
            Target(holder->transform(), "Target" + std::to_string(i), {i * 40.0f, 0, 0}, first, reinf);
        return m;
    }

    // The order matters: the session has to run a frame before the car can be offered the mission,
    // and the button acts on the offer the trigger made. Anything a test changes on the mission or
    // its zones must be in place before this call.
    void Begin(game::MissionPoint* m) {
        StartSession();
        Frames(1);
        m->OnTriggerEnter(carCollider);
        hud->BtnMStart();
        Frames(2);  // the new enemies wake
    }

    // A killed enemy can still be found in the scene for a while, so those already marked by
    // startDestroy are left out. Without that filter KillOne could strike the same body twice and
    // a death would go uncounted.
    std::vector<MeleeAI*> Alive() {
        std::vector<MeleeAI*> out;
        for (MeleeAI* a : engine->FindObjectsOfType<MeleeAI>())
            if (!a->startDestroy) out.push_back(a);
        return out;
    }
    // Kills one living enemy (the first found, or the first aimed at `target`).
    bool KillOne(wt::Transform* target = nullptr) {
        // Returns false when no living enemy matches, which the callers assert on, so a missing
        // reinforcement shows up as a failed kill and not as a wrong count later.
        for (MeleeAI* a : Alive()) {
            if (target) {
                auto* att = a->GetComponent<game::GateAttacker>();
                // Enemies that carry no GateAttacker, or that aim at another object, are passed
                // over; this lets a test clear one object while the other keeps its attackers.
                if (!att || att->gateTransform.get() != target) continue;
            }
            // Far above what an enemy can take, so one call is exactly one death.
            a->GetDamage(100000);
            return true;
        }
        return false;
    }
    void CarAt(wt::Vec3 p) { car->transform()->SetPosition(p); }
};

TEST_F(DefenceTest, TargetTakesNoDamageUntilThePlayerArrives) {
    auto* m = Defend(1, 1, 0);
    // Placed before the start, so the object at the origin begins with the player out of range.
    CarAt({0, 0, -30});
    Begin(m);
    auto* t = engine->FindObjectOfType<DefendedTarget>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->c, 1);
    t->ApplyDamage(40);
    EXPECT_EQ(t->health, 100) << "30 units away: the object is dormant";
    // Moving from 30 to 24 units crosses the waking distance. The flag is read only after 1.1 s,
    // so the test doesn't demand that the object notices on the very next frame; the same hit of
    // 40 then takes 100 down to 60.
    CarAt({0, 0, -24});
    Seconds(1.1f);
    EXPECT_TRUE(t->startGetDamage);
    t->ApplyDamage(40);
    EXPECT_EQ(t->health, 60);
    EXPECT_FALSE(PanelActive(panels::kMissionFailed));
}

TEST_F(DefenceTest, HealthBarShowsTheFriendlyColourFromTheStart) {
    auto* m = Defend(1, 1, 0);
    Begin(m);
    auto* t = engine->FindObjectOfType<DefendedTarget>();
    ASSERT_TRUE(t->hb);
    wt::GameObject* sprite = t->hb->sprite();
    ASSERT_NE(sprite, nullptr);
    auto* r = sprite->GetComponent<wt::Renderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(r->materials.empty());
    EXPECT_EQ(r->materials.front().name, "greenHB");
    EXPECT_TRUE(t->screanM) << "the object wears a marker";
}

// Follows two counters at once: each object's c falls with its attackers, and the mission's c
// falls by one when an object is cleared.
TEST_F(DefenceTest, TwoObjectsWithTwoAttackersAndOneReinforcementEachAreWonAtTheSixthDeath) {
    auto* m = Defend(2, 2, 1);
    GameData::SetCMission(1);
    Begin(m);
    auto targets = engine->FindObjectsOfType<DefendedTarget>();
    ASSERT_EQ(targets.size(), 2u);
    // The order in which the engine returns the objects is not relied on; the name decides which
    // is the first.
    DefendedTarget* a = targets[0]->gameObject()->name() == "Target0" ? targets[0] : targets[1];
    DefendedTarget* b = a == targets[0] ? targets[1] : targets[0];
    EXPECT_EQ(m->c, 2);
    EXPECT_EQ(a->c, 2);
    EXPECT_EQ(a->sc, 1);
    ASSERT_EQ(Alive().size(), 4u);

    // The first object: its two attackers, then the reinforcement its first death called.
    ASSERT_TRUE(KillOne(a->transform()));
    EXPECT_EQ(a->spawnc, 1) << "the first death calls the reinforcements";
    // Gives the reinforcement time to appear and wake, so that the next kills find it. After two
    // deaths one of the three enemies is still alive and the object must not be cleared.
    Frames(2);
    ASSERT_TRUE(KillOne(a->transform()));
    EXPECT_FALSE(a->cleared());
    Frames(2);
    ASSERT_TRUE(KillOne(a->transform()));
    EXPECT_TRUE(a->cleared());
    EXPECT_EQ(m->c, 1);
    // The marker and arrow are checked a frame after the clearing, while the mission's counter is
    // already right at once.
    Frames(1);
    EXPECT_FALSE(a->screanM) << "a cleared object loses its marker";
    EXPECT_EQ(a->transform()->Find(game::kArrowName), nullptr);
    EXPECT_FALSE(m->done());

    ASSERT_TRUE(KillOne(b->transform()));
    Frames(2);
    ASSERT_TRUE(KillOne(b->transform()));
    Frames(2);
    EXPECT_FALSE(m->done()) << "five deaths: the second object's reinforcement still stands";
    EXPECT_EQ(GameData::CMission(), 1);
    ASSERT_TRUE(KillOne(b->transform()));
    EXPECT_TRUE(m->done());
    EXPECT_EQ(GameData::CMission(), 2);
    // Six kills at 25 and the reward of 1000 on top of 300 make 1450.
    EXPECT_EQ(GameData::PlayerMoney(), 300 + 6 * 25 + 1000);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
    Frames(1);
    EXPECT_TRUE(engine->FindObjectsOfType<game::TargetAttacker>(true).empty()) << "the attackers are cleared away";
}

TEST_F(DefenceTest, LostObjectFailsOnceWithTheSnapshotBack) {
    auto* m = Defend(1, 2, 0);
    GameData::SetCMission(1);
    // Five units from the object, so it is awake and the later hit of 150 counts.
    CarAt({0, 0, -5});
    Begin(m);
    auto* t = engine->FindObjectOfType<DefendedTarget>();
    Seconds(0.1f);
    ASSERT_TRUE(t->startGetDamage);
    ASSERT_TRUE(KillOne());  // the kill is paid ...
    EXPECT_EQ(GameData::PlayerMoney(), 325);
    // Health is not clamped at zero: 100 - 150 leaves -50, which lets the last check tell an
    // ignored hit (-50) from one that was applied (-60).
    t->ApplyDamage(150);
    EXPECT_TRUE(t->lost());
    EXPECT_TRUE(m->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 300) << "... and taken back with the snapshot";
    // The last attacker dying after the loss wins nothing.
    ASSERT_TRUE(KillOne());
    EXPECT_FALSE(m->done());
    EXPECT_EQ(GameData::CMission(), 1);
    // The snapshot is put back once, at the moment of failure. A kill made afterwards is paid as
    // usual and its 25 stay.
    EXPECT_EQ(GameData::PlayerMoney(), 300 + 25);
    t->ApplyDamage(10);
    EXPECT_EQ(t->health, -50) << "a lost object takes no more hits";
}

// Each row breaks the mission in one way and names the log text it must cause. wonAtOnce tells the
// two outcomes apart: without a "Targets" object nothing happens, whereas an object with nobody to
// kill counts as cleared.
TEST_F(DefenceTest, BadInputIsLoggedAndStoresNothing) {
    struct Case {
        const char* what;
        bool targetsObject;
        int first;
        int reinf;
        bool badZone;
        const char* logged;
        bool wonAtOnce;
    };
    const Case cases[] = {
        {"no Targets child", false, 0, 0, false, "has no \"Targets\" object", false},
        {"a target without attackers", true, 0, 0, false, "no attackers at all", true},
        {"a zone that makes no enemy", true, 1, 0, true, "is not a spawn zone that makes an enemy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new world, with the money back at 300. Tearing down first matches the
        // SetUp the test framework has already run, and the framework's own TearDown closes the
        // last one.
        TearDown();
        SetUp();
        GameData::SetCMission(1);
        auto* m = AddMission<DefendTargetsMission>("Mission_1");
        if (c.targetsObject) {
            wt::GameObject* holder = engine->CreateObject("Targets", m->transform());
            DefendedTarget* t = Target(holder->transform(), "T", {0, 0, 0}, c.first, c.reinf);
            if (c.badZone) {
                wt::Transform* ais = t->transform()->Find("Ais");
                // Emptied before Begin, so the zone is still in the yard but has no enemy to make
                // when the mission starts.
                ais->GetChild(0)->gameObject()->GetComponent<game::SpawnZone>()->zList.clear();
            }
        }
        Begin(m);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(m->done(), c.wonAtOnce);
        // An immediate win moves the campaign from 1 to 2 and pays 1000 on 300, with no kill money
        // since nobody died.
        EXPECT_EQ(GameData::CMission(), c.wonAtOnce ? 2 : 1);
        EXPECT_EQ(GameData::PlayerMoney(), c.wonAtOnce ? 1300 : 300);
    }
}

// A yard without walkable ground: the attackers can reach neither the object nor the car.
TEST_F(DefenceTest, AttackersThatCannotReachLeaveTheMissionWinnable) {
    GameData::SetCMission(1);
    auto* m = Defend(1, 2, 0);
    // The car is near enough to wake the object, so full health after three seconds means that no
    // attacker reached it, not that it was dormant.
    CarAt({0, 0, -5});
    Begin(m);
    Seconds(3);
    EXPECT_NE(log.find("has no walkable surface"), std::string::npos) << log;
    auto* t = engine->FindObjectOfType<DefendedTarget>();
    EXPECT_EQ(t->health, 100);
    EXPECT_FALSE(m->failed());
    ASSERT_TRUE(KillOne());
    ASSERT_TRUE(KillOne());
    EXPECT_TRUE(m->done());
    EXPECT_EQ(GameData::CMission(), 2);
}

TEST_F(DefenceTest, RestartClearsTheAttackersAndToleratesASecondCleanUp) {
    auto* m = Defend(1, 2, 1);
    Begin(m);
    ASSERT_EQ(Alive().size(), 2u);
    // Restarted in mid-fight with both first attackers alive and a reinforcement still uncalled,
    // so the clean-up has to remove living enemies as well.
    m->RestartMission();
    Frames(1);
    EXPECT_TRUE(engine->FindObjectsOfType<MeleeAI>(true).empty());
    EXPECT_EQ(Count("Mission_1"), 0);
    EXPECT_TRUE(engine->FindObjectsOfType<game::ScreenMarker>(true).empty()) << "no marker left behind";
}

// ---- gate -----------------------------------------------------------------------------------

struct GateDefenceTest : DefenceTest {
    // Unlike the defended objects, the gate, the zones and the reinforcements are handed over
    // through the mission's own fields. The attackers start at z = 33, 13 units beyond the gate.
    GateDefenseMission* Gate(int first, int reinf) {
        auto* m = AddMission<GateDefenseMission>("Mission_2");
        engine->CreateObject(game::kMapObjects, m->transform());
        wt::GameObject* gate = engine->CreateObject("Gate", m->transform());
        gate->transform()->SetPosition({0, 0, 20});
        gate->AddComponent<wt::BoxCollider>();
        engine->Instantiate(wt::TemplateRef{"HealthBar"}, wt::Vec3{0, 3, 20}, wt::Quat::Identity(), gate->transform());
        m->gate = gate->transform();
        m->ais = Zones(m->transform(), first, {0, 0, 30});
        m->spawnList.assign(static_cast<size_t>(reinf), kZone);
        // Health is set on the mission, not on the gate; after the start the gate's health
        // component must show the same 200.
        m->gateHealth = 200;
        return m;
    }
};

TEST_F(GateDefenceTest, ThreeAttackersAndTwoReinforcementsAreWonAtTheFifthDeath) {
    GameData::SetCMission(2);
    auto* m = Gate(3, 2);
    Begin(m);
    ASSERT_NE(m->gateHealthComponent(), nullptr);
    EXPECT_EQ(m->gateHealthComponent()->health, 200);
    EXPECT_EQ(m->c, 3);
    EXPECT_EQ(engine->FindObjectsOfType<game::GateAttacker>().size(), 3u);
    // Four rounds, because 3 + 2 enemies leave the fifth death as the winning one. Each pause is
    // long enough for one reinforcement to arrive, and by the fourth death both have been called.
    for (int death = 1; death <= 4; ++death) {
        ASSERT_TRUE(KillOne()) << death;
        Seconds(1.05f);  // the next reinforcement
        EXPECT_FALSE(m->done()) << death;
    }
    EXPECT_EQ(m->spawnc, 2);
    ASSERT_TRUE(KillOne());
    EXPECT_TRUE(m->done());
    // The counter starts at the three first attackers and isn't raised for reinforcements, so five
    // deaths take it to 3 - 5 = -2. Zero is therefore not the winning value here.
    EXPECT_EQ(m->c, -2);
    EXPECT_EQ(GameData::CMission(), 3);
    Frames(1);
    EXPECT_FALSE(m->gateHealthComponent()->hb) << "the gate's detached bar goes with the mission";
}

TEST_F(GateDefenceTest, GateLostFailsWithTheSnapshotBack) {
    GameData::SetCMission(2);
    auto* m = Gate(2, 0);
    Begin(m);
    ASSERT_TRUE(KillOne());
    EXPECT_EQ(GameData::PlayerMoney(), 325);
    // More than the gate's 200, so a single hit brings it down; one frame passes before the
    // failure is read.
    m->gateHealthComponent()->ApplyDamage(250);
    Frames(1);
    EXPECT_TRUE(m->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 300);
    ASSERT_TRUE(KillOne());
    EXPECT_FALSE(m->done()) << "the last attacker dying after the fall wins nothing";
    EXPECT_EQ(GameData::CMission(), 2);
}

// ---- rescue ---------------------------------------------------------------------------------

struct RescueTest : DefenceTest {
    // Kept by the fixture so that a test can look at her before the mission starts, while she is
    // hidden.
    wt::GameObject* woman = nullptr;
    // The order of the two sounds matters: the short call comes first and the long cry second, and
    // the long one is what she utters first.
    RescueMission* Rescue(int first, int reinf) {
        auto* m = AddMission<RescueMission>("Mission_3");
        engine->CreateObject(game::kMapObjects, m->transform());
        woman = engine->CreateObject("Woman", m->transform());
        woman->transform()->SetPosition({0, 0, 20});
        woman->AddComponent<wt::AudioSource>();
        engine->CreateObject(game::kArrowName, woman->transform());
        m->ais = Zones(m->transform(), first, {0, 0, 25});
        m->spawnList.assign(static_cast<size_t>(reinf), kZone);
        m->ct = wt::TemplateRef{"MissionTimer"};
        m->womanSounds = {wt::AssetRef{"clip", "help_short"}, wt::AssetRef{"clip", "help"}};
        return m;
    }
};

TEST_F(RescueTest, CountdownShowsFortyNineAtOnceAndFailsWithTheSnapshotBack) {
    GameData::SetCMission(3);
    auto* m = Rescue(2, 0);
    Frames(1);
    EXPECT_FALSE(woman->activeSelf()) << "she waits hidden until the start";
    Begin(m);
    EXPECT_TRUE(woman->activeSelf());
    ASSERT_TRUE(m->timeLabel);
    EXPECT_EQ(m->timeLabel->text, "Time: 49");
    EXPECT_TRUE(m->screanMW);
    ASSERT_TRUE(KillOne());
    EXPECT_EQ(GameData::PlayerMoney(), 325);
    // The countdown drops by one each second from 49, so 48.5 s leave 1 on it. The next 0.6 s pass
    // the 49 s mark and the mission fails.
    Seconds(48.5f);
    EXPECT_EQ(m->missionTime, 1);
    EXPECT_FALSE(m->failed());
    Seconds(0.6f);
    EXPECT_TRUE(m->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 300);
    EXPECT_FALSE(m->timeLabel) << "the countdown display goes";
    ASSERT_TRUE(KillOne());
    EXPECT_FALSE(m->done());
    EXPECT_EQ(GameData::CMission(), 3);
}

TEST_F(RescueTest, ThreeAndTwoReinforcementsWinAtTheFifthDeathAndTheWomanGoes) {
    GameData::SetCMission(3);
    auto* m = Rescue(3, 2);
    Begin(m);
    for (int death = 1; death <= 4; ++death) {
        ASSERT_TRUE(KillOne()) << death;
        // The four pauses add up to 4.2 s, far below the 49 s countdown, so time can't end the
        // mission before the fifth death.
        Seconds(1.05f);
        EXPECT_FALSE(m->done()) << death;
    }
    ASSERT_TRUE(KillOne());
    EXPECT_TRUE(m->done());
    EXPECT_TRUE(m->doneMission);
    EXPECT_EQ(GameData::CMission(), 4);
    Frames(1);
    EXPECT_EQ(Count("Woman"), 0);
    EXPECT_FALSE(m->screanMW);
    EXPECT_FALSE(m->timeLabel);
}

// As a side mission: the progress is "aMission5", the campaign stays where it was.
TEST_F(RescueTest, SideRescueStoresItsOwnProgress) {
    GameData::SetCMission(3);
    auto* m = Rescue(1, 0);
    // The name makes it a side mission and its number is the key of the stored progress. It has to
    // be changed before Begin starts the session.
    m->gameObject()->SetName("MissionAdditive_5 Back alley");
    m->cMissionMoney = 0;
    m->missionMoney = 700;
    Begin(m);
    ASSERT_TRUE(m->activeM);
    EXPECT_EQ(GameData::GetMissionAdditive(5), -1);
    ASSERT_TRUE(KillOne());
    EXPECT_TRUE(m->done());
    EXPECT_EQ(GameData::GetMissionAdditive(5), 1);
    EXPECT_EQ(GameData::CMission(), 3);
    // One kill at 25 and the side reward of 700 make 1025; the campaign reward is set to 0 so that
    // it can't hide in the sum.
    EXPECT_EQ(GameData::PlayerMoney(), 300 + 25 + 700);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
}

TEST_F(RescueTest, WomanCallsOnlyWhenThePlayerIsNear) {
    wt::GameObject* w = engine->CreateObject("W");
    w->transform()->SetPosition({0, 0, 0});
    auto* src = w->AddComponent<wt::AudioSource>();
    wt::GameObject* p = engine->CreateObject("P");
    const std::vector<wt::AssetRef> sounds = {wt::AssetRef{"clip", "help_short"}, wt::AssetRef{"clip", "help"}};
    bool wa = false;
    p->transform()->SetPosition({0, 0, 46});
    // The result is the number of seconds until the next try. At 46 units she is silent and asks
    // again in 3 s; at 44 she calls, so the limit lies between the two.
    EXPECT_FLOAT_EQ(game::HelpCalls::Call(w->transform(), p->transform(), nullptr, src, sounds, wa, 2), 3);
    EXPECT_FALSE(wa);
    p->transform()->SetPosition({0, 0, 44});
    const float first = game::HelpCalls::Call(w->transform(), p->transform(), nullptr, src, sounds, wa, 2);
    EXPECT_TRUE(wa);
    wt::ClipPtr cry = wt::Audio::GetClip(sounds[1]);
    ASSERT_TRUE(cry);
    EXPECT_NEAR(first, cry->length() + 5, 1e-4) << "the first, long cry, then 5 s";
    // wa remembers that the long cry has been given. From then on the wait is a flat 5 s without
    // the clip's length.
    EXPECT_FLOAT_EQ(game::HelpCalls::Call(w->transform(), p->transform(), nullptr, src, sounds, wa, 2), 5);
    // One clip only: no crash, the one clip serves.
    bool wa1 = false;
    const std::vector<wt::AssetRef> one = {sounds[0]};
    // A wait above 5 shows that the length of the single clip was added, although the long cry's
    // usual place in the list is missing.
    EXPECT_GT(game::HelpCalls::Call(w->transform(), p->transform(), nullptr, src, one, wa1, 1), 5);
}

TEST_F(RescueTest, HelpCallerCallsWithoutAMission) {
    wt::GameObject* w = engine->CreateObject("Caller");
    w->transform()->SetPosition({0, 0, 60});
    w->AddComponent<wt::AudioSource>();
    auto* hc = w->AddComponent<game::HelpCaller>();
    hc->womanSounds = {wt::AssetRef{"clip", "help_short"}, wt::AssetRef{"clip", "help"}};
    Frames(2);
    EXPECT_FALSE(hc->wa) << "60 m from the car: she waits";
    CarAt({0, 0, 20});
    // From 60 the car comes to 40 units away, within hearing. A try made too far off is repeated
    // after 3 s, so 3.1 s are sure to include the next one.
    Seconds(3.1f);
    EXPECT_TRUE(hc->wa);
    EXPECT_EQ(hc->pTransform.get(), car->transform());
}

TEST_F(RescueTest, MissingWomanAndAttackersAreLogged) {
    GameData::SetCMission(3);
    auto* m = AddMission<RescueMission>("Mission_3");
    m->ct = wt::TemplateRef{"MissionTimer"};
    Begin(m);
    EXPECT_NE(log.find("has no woman to rescue"), std::string::npos) << log;
    EXPECT_NE(log.find("no attackers at all"), std::string::npos) << log;
    // Having no attackers doesn't win a rescue, in contrast to a defended object without
    // attackers, which counts as cleared.
    EXPECT_FALSE(m->done());
    EXPECT_EQ(GameData::CMission(), 3);
    EXPECT_EQ(GameData::PlayerMoney(), 300);
}

}  // namespace
