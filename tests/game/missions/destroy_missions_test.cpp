// The destroy-target missions on their shipped yard templates: counting the targets down,
// completing with the last, the comic of the satellite mission, the tanks' shared
// reinforcements, the bombs' countdown, and templates that lack their targets.
#include <string>
#include <vector>

#include "game/combat/destructibles.h"
#include "game/enemies/ai_spawner.h"
#include "game/enemies/foot_enemies.h"
#include "game/missions/destroy_missions.h"
#include "engine/render/mesh_renderer.h"
#include "tests/game/missions/mission_fixture.h"

using game::GameData;
namespace panels = game::panels;

namespace {

// Uses whole yard templates instead of building missions in code, so the tests also cover how the
// templates are wired. A test places a yard, takes the mission component from its root, starts it
// and then hits the targets.
struct DestroyMissionTest : mission_test::MissionFixture {
    // The yard template `templ` placed as main mission `id`, the session started on it.
    wt::GameObject* Place(const char* templ, int id) {
        // The campaign step and the object's name must carry the same number before the session
        // starts, since that is what makes this yard the current main mission.
        GameData::SetCMission(id);
        wt::GameObject* g = engine->Instantiate(wt::TemplateRef{templ}, wt::Vec3{}, wt::Quat::Identity(), missions->transform());
        EXPECT_NE(g, nullptr) << log;
        // The expectation above doesn't stop the test, so null is handed back and the callers
        // assert on it before touching the yard.
        if (!g) return nullptr;
        g->SetName("Mission_" + std::to_string(id));
        StartSession();
        Frames(1);
        return g;
    }
    // Takes the player's own route: the trigger offers the mission, the button accepts it. A
    // mission that refuses to be offered therefore stays inactive.
    void OfferAndStart(game::MissionPoint* m) {
        m->OnTriggerEnter(carCollider);
        hud->BtnMStart();
        Frames(1);
    }
    // Sent by message name, so one helper hits crates, structures, tanks and bombs without knowing
    // their component.
    static void Hit(wt::GameObject* target, int amount) { target->SendMessage("GetDamage", amount); }
    // Objects already marked as destroyed may still be found, so they are left out of the count.
    int AliveGunmen() {
        int n = 0;
        for (auto* g : engine->FindObjectsOfType<game::AIController>())
            if (!g->gameObject()->destroyed()) ++n;
        return n;
    }
};

TEST_F(DestroyMissionTest, TheThirdTargetCompletesTheFirstTwoOnlyCountDown) {
    GameData::SetPlayerMoney(200);
    wt::GameObject* g = Place("YardTargets", 7);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::TargetDestroyMission>();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->targets->activeSelf()) << "the targets wait for the start";
    EXPECT_FALSE(m->ais->activeSelf()) << "so do the defenders";

    OfferAndStart(m);
    ASSERT_TRUE(m->activeM);
    EXPECT_EQ(m->c, 3);
    EXPECT_TRUE(m->targets->activeSelf());
    EXPECT_TRUE(m->ais->activeSelf());
    EXPECT_FALSE(g->transform()->Find("MapObjects")->gameObject()->activeSelf());
    std::vector<wt::GameObject*> targets = m->Targets();
    ASSERT_EQ(targets.size(), 3u);
    for (wt::GameObject* t : targets) {
        EXPECT_TRUE(t->GetComponent<game::DestroyTarget>()->hb) << t->name() << " has its bar";
        EXPECT_TRUE(t->transform()->Find("arrow_2")->gameObject()->GetComponent<game::ArrowBob>());
    }
    const int defenders = AliveGunmen();
    EXPECT_EQ(defenders, 2);

    Hit(targets[0], 100);
    EXPECT_EQ(m->c, 2);
    Hit(targets[0], 100);  // a wreck reports only once
    EXPECT_EQ(m->c, 2);
    // Damage adds up on a target: 60 leaves it standing, and the further 40 make the 100 that
    // wreck it.
    Hit(targets[1], 60);
    Hit(targets[1], 40);
    EXPECT_EQ(m->c, 1);
    EXPECT_EQ(GameData::CMission(), 7);
    EXPECT_EQ(GameData::PlayerMoney(), 200);
    EXPECT_FALSE(PanelActive(panels::kMissionComplete));

    Hit(targets[2], 100);
    EXPECT_EQ(m->c, 0);
    EXPECT_TRUE(m->doneMission);
    EXPECT_EQ(GameData::CMission(), 8);
    // The reward of 1000 on top of 200 arrives only with the third target; after the second the
    // money was still 200.
    EXPECT_EQ(GameData::PlayerMoney(), 1200);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
    EXPECT_EQ(AliveGunmen(), defenders) << "the defenders never had to die";

    // A report after the completion changes nothing.
    m->CheckMissionTarget();
    // Without a guard the late report would take the counter to -1 and could pay the reward again.
    EXPECT_EQ(m->c, 0);
    EXPECT_EQ(GameData::PlayerMoney(), 1200);
    EXPECT_EQ(GameData::CMission(), 8);
}

// Every target family on its yard template: the count, the wreck, the reward, the comic.
struct Family {
    // Also becomes the name of the test case, so it has to be unique in the list and made of
    // characters allowed in a test name.
    const char* templ;
    int targets;
    int reward;
    int comic;  // "cShow" after the completion
};

// The parameter comes from WithParamInterface, which adds no second test base next to the one the
// yard fixture already has.
struct DestroyFamilyTest : DestroyMissionTest, ::testing::WithParamInterface<Family> {};

TEST_P(DestroyFamilyTest, CompletesWithTheLastTarget) {
    const Family f = GetParam();
    GameData::SetPlayerMoney(100);
    // Starts at -1 so that a family without a comic must leave it untouched, while the satellite
    // yard has to change it to 1.
    GameData::SetComixShow(-1);
    wt::GameObject* g = Place(f.templ, 3);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::DestroyMission>();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->playable());
    OfferAndStart(m);
    EXPECT_EQ(m->c, f.targets);
    std::vector<wt::GameObject*> targets = m->Targets();
    ASSERT_EQ(static_cast<int>(targets.size()), f.targets);
    for (size_t i = 0; i < targets.size(); ++i) {
        // Checked before each hit, the last included, so the campaign can't have moved on before
        // the final target falls.
        EXPECT_EQ(GameData::CMission(), 3);
        Hit(targets[i], 1000);
        EXPECT_TRUE(targets[i]->GetComponent<game::MissionTarget>()->isBoo);
        // With three targets the counter reads 2, 1 and 0 after hits 0, 1 and 2. It must be right
        // straight after the hit, as no frame runs in between.
        EXPECT_EQ(m->c, f.targets - 1 - static_cast<int>(i));
    }
    EXPECT_EQ(GameData::CMission(), 4);
    EXPECT_EQ(GameData::PlayerMoney(), 100 + f.reward);
    EXPECT_EQ(GameData::ComixShow(), f.comic);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
    // A clean-up again (a restart after the completion) finds its objects gone and does no harm.
    m->PreDoneMission();
    Frames(2);
    EXPECT_EQ(static_cast<int>(m->Targets().size()), f.targets) << "the wrecks stay";
}

// Each row gives the yard, its number of targets, its reward and the expected comic. The bomb yard
// is tested separately because its countdown can fail it.
INSTANTIATE_TEST_SUITE_P(Yard, DestroyFamilyTest,
                         ::testing::Values(Family{"YardTargets", 3, 1000, -1}, Family{"YardStructures", 2, 1200, -1},
                                           Family{"YardTanks", 3, 1400, -1}, Family{"YardSatellite", 2, 1500, 1}),
                         [](const auto& info) { return std::string(info.param.templ); });

TEST_F(DestroyMissionTest, WreckedTanksTakeTheMissionsMaterialAndOneTankCarriesTheMapIcon) {
    wt::GameObject* g = Place("YardTanks", 2);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::TankDestroyMission>();
    // Must be set before the mission starts, because the icon is expected right after the start.
    game::MissionManager::instance->mapGameObject = wt::TemplateRef{"MapIcon"};
    OfferAndStart(m);
    ASSERT_TRUE(m->aaaaa) << "the tank named with a 2 places the map icon";
    EXPECT_EQ(m->aaaaa->transform()->parent(), m->bak->transform());
    wt::GameObject* tank = m->Targets()[0];
    Hit(tank, 1000);
    // All mesh renderers under the tank are checked, so a part that kept its old material would be
    // named in the failure.
    for (auto* r : tank->GetComponentsInChildren<wt::MeshRenderer>(true))
        EXPECT_EQ(r->materials.at(0), (wt::AssetRef{"material", "wreck"})) << r->gameObject()->name();
    // The first tank is already a wreck and is hit again without harm; the other two bring the
    // completion.
    for (wt::GameObject* t : m->Targets()) Hit(t, 1000);
    EXPECT_FALSE(m->aaaaa->activeSelf()) << "the completion hides the icon";
}

TEST_F(DestroyMissionTest, TheFirstHitOnAnyTankCallsTheReinforcementsOnce) {
    // This fixture's yard brings no spawner of its own into the test, so one is added for the
    // reinforcements.
    engine->CreateObject("Spawner")->AddComponent<game::AISpawner>();
    wt::GameObject* g = Place("YardTanks", 2);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::TankDestroyMission>();
    ASSERT_EQ(m->spawnList.size(), 2u);
    OfferAndStart(m);
    // Counted after the start, when the yard's own defenders are active, so that the difference at
    // the end is the reinforcements alone.
    const int before = AliveGunmen();
    std::vector<wt::GameObject*> tanks = m->Targets();
    Hit(tanks[0], 10);
    EXPECT_TRUE(m->startSpawn);
    EXPECT_EQ(m->spawnc, 1);
    // The second tank is hit halfway through the 2 s wait. If it began a chain of its own, the
    // counter would rise at once; it must stay at 1 until 2.2 s after the first hit.
    Seconds(1);
    Hit(tanks[1], 10);  // another tank's first hit: the chain is the mission's one
    EXPECT_EQ(m->spawnc, 1);
    Seconds(1.2f);
    EXPECT_EQ(m->spawnc, 2) << "the second one 2 s after the first";
    // The list holds two entries, so a longer wait must not bring a third enemy.
    Seconds(5);
    EXPECT_EQ(m->spawnc, 2);
    EXPECT_EQ(AliveGunmen(), before + 2);
}

TEST_F(DestroyMissionTest, BombCountdownRunsOutFailsAndRestoresTheSnapshot) {
    GameData::SetPlayerMoney(500);
    wt::GameObject* g = Place("YardBombs", 5);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::BombMission>();
    ASSERT_TRUE(m->playable());
    OfferAndStart(m);
    EXPECT_EQ(m->c, 3);
    EXPECT_EQ(Text(m->timeLabel), "Time: 19");
    // Stands for money spent during the mission. The failure has to bring back the 500 held at the
    // start, and 40 is different enough to show it.
    GameData::SetPlayerMoney(40);
    // The clock starts at 19, so 17.9 s are too early to fail; another 1.2 s make 19.1 and carry
    // it past zero.
    Seconds(17.9f);
    EXPECT_FALSE(PanelActive(panels::kMissionFailed));
    Seconds(1.2f);
    EXPECT_EQ(Text(m->timeLabel), "Time: 0");
    EXPECT_TRUE(m->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 500);
    EXPECT_EQ(GameData::CMission(), 5);
    // Bombs shot after the failure pay nothing.
    for (wt::GameObject* b : engine->FindAllByName(game::BombMission::kBombPath, true)) Hit(b, 10);
    EXPECT_EQ(GameData::PlayerMoney(), 500);
    EXPECT_EQ(GameData::CMission(), 5);
}

// The last bomb both finishes the count and wrecks the car, and the wreck must win over the
// finished count.
TEST_F(DestroyMissionTest, TheLastBombGoingOffUnderTheCarDoesNotWinIt) {
    GameData::SetPlayerMoney(500);
    wt::GameObject* g = Place("YardBombs", 5);
    ASSERT_TRUE(g);
    auto* m = g->GetComponent<game::BombMission>();
    OfferAndStart(m);
    std::vector<wt::GameObject*> bombs = engine->FindAllByName(game::BombMission::kBombPath, true);
    ASSERT_EQ(bombs.size(), 3u);
    Hit(bombs[0], 10);
    Hit(bombs[1], 10);
    EXPECT_EQ(m->c, 1);
    // Two units from the bomb, inside the blast's reach of 5. The first two bombs were set off
    // before the car was moved here.
    car->transform()->SetPosition(bombs[2]->transform()->position() + wt::Vec3{2, 0, 0});
    Frames(2);
    Hit(bombs[2], 10);
    EXPECT_LE(health->currentHealth, 0) << "the blast within 5 units takes 300";
    // The count does reach zero, so c alone can't be taken as proof of a win; done() must stay
    // false for a wrecked player.
    EXPECT_EQ(m->c, 0);
    EXPECT_FALSE(m->done());
    EXPECT_EQ(GameData::CMission(), 5);
    EXPECT_EQ(GameData::PlayerMoney(), 500);
    EXPECT_FALSE(PanelActive(panels::kMissionComplete));
    // The failure panel isn't expected at once, so the test waits a second. The money is still the
    // 500 from the start, with no reward in it.
    Seconds(1);
    EXPECT_TRUE(PanelActive(panels::kMissionFailed)) << "the wrecked car fails the mission";
    EXPECT_EQ(GameData::CMission(), 5);
    EXPECT_EQ(GameData::PlayerMoney(), 500);
}

// Covers three ways to lack targets: no group at all, a group whose only child is of the wrong
// kind, and no bomb group. Each has to be reported by name in the log when the session starts.
TEST_F(DestroyMissionTest, AMissionWithoutItsTargetsIsNotOfferedAndSaysWhy) {
    GameData::SetCMission(1);
    GameData::SetPlayerMoney(300);
    auto* none = AddMission<game::TargetDestroyMission>("Mission_1");
    auto* empty = AddMission<game::SatelliteMission>("MissionAdditive_2 empty");
    wt::GameObject* group = engine->CreateObject("Satelite", empty->transform());
    engine->CreateObject("NotADish", group->transform());
    // Assigned before the session starts, so the complaint is about the child in the group and not
    // about a missing group.
    empty->satelite = group;
    auto* bombs = AddMission<game::BombMission>("MissionAdditive_3 no bombs");
    StartSession();
    Frames(1);

    EXPECT_NE(log.find("TargetDestroyMission \"Mission_1\": no target group (targets)"), std::string::npos) << log;
    EXPECT_NE(log.find("\"NotADish\" in satelite is no target of this mission"), std::string::npos) << log;
    EXPECT_NE(log.find("satelite holds no targets"), std::string::npos) << log;
    EXPECT_NE(log.find("BombMission \"MissionAdditive_3 no bombs\": no bomb group (bombs)"), std::string::npos)
        << log;
    // The element type is spelled out because the three pointers are of different classes and a
    // bare list would give the loop no common type.
    for (game::MissionPoint* m : std::vector<game::MissionPoint*>{none, empty, bombs}) {
        m->OnTriggerEnter(carCollider);
        EXPECT_FALSE(PanelActive(panels::kMission)) << m->gameObject()->name();
        EXPECT_FALSE(m->activeM);
    }
    // The offers were refused, so the game clock still runs at normal speed, and the side
    // mission's progress is still at its unset value of -1.
    EXPECT_EQ(wt::Time::timeScale(), 1.0f);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::PlayerMoney(), 300);
    EXPECT_EQ(GameData::GetMissionAdditive(2), -1);
}

TEST_F(DestroyMissionTest, OnlyChildrenThatAreTargetsCount) {
    GameData::SetCMission(1);
    auto* m = AddMission<game::StructureDestroyMission>("Mission_1");
    wt::GameObject* group = engine->CreateObject("Targets", m->transform());
    m->targets = group;
    engine->Instantiate(wt::TemplateRef{"Structure"}, wt::Vec3{0, 0, 20}, wt::Quat::Identity(), group->transform());
    // A real target, but of another mission's kind. Were it counted, c would start at 2 and the
    // mission could never be completed, as its destruction is not reported here.
    engine->Instantiate(wt::TemplateRef{"DestroyTarget"}, wt::Vec3{0, 0, 30}, wt::Quat::Identity(), group->transform());
    StartSession();
    Frames(1);
    EXPECT_NE(log.find("is no target of this mission; it does not count"), std::string::npos) << log;
    OfferAndStart(m);
    ASSERT_EQ(m->c, 1) << "the crate in the structures' group cannot report to it";
    // The single structure is both the first and the last target, so one hit moves the campaign
    // from 1 to 2 with the crate still standing.
    Hit(m->Targets()[0], 1000);
    EXPECT_EQ(GameData::CMission(), 2);
}

}  // namespace
