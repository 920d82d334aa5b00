#include <string>
#include <vector>

#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_spawner.h"
#include "game/missions/kill_missions.h"
#include "tests/game/missions/mission_fixture.h"

using game::GameData;

namespace {

struct KillMissionTest : mission_test::MissionFixture {
    game::AISpawner* spawner = nullptr;

    void SetUp() override {
        MissionFixture::SetUp();
        spawner = engine->CreateObject("Main Camera")->AddComponent<game::AISpawner>();
    }
    // A group of `n` brawler zones under the mission, laid out along x.
    wt::GameObject* Group(wt::GameObject* mission, const char* name, int n) {
        wt::GameObject* g = engine->CreateObject(name, mission->transform());
        for (int i = 0; i < n; ++i) {
            wt::GameObject* z = engine->CreateObject("Zone" + std::to_string(i), g->transform());
            z->transform()->SetLocalPosition({10.0f * static_cast<float>(i), 0, 30});
            z->SetActive(false);
            z->AddComponent<game::SpawnZone>()->zList = {wt::TemplateRef{"Brawler"}};
        }
        return g;
    }
    std::vector<game::AIController*> Enemies() { return engine->FindObjectsOfType<game::AIController>(); }
    // Kills the first living enemy the way its death is announced.
    void KillOne(std::vector<game::AIController*>& killed) {
        for (game::AIController* ai : Enemies()) {
            if (std::find(killed.begin(), killed.end(), ai) != killed.end()) continue;
            killed.push_back(ai);
            ai->onDie.Invoke();
            return;
        }
        ADD_FAILURE() << "nobody left to kill";
    }
    void Offer(game::MissionPoint* m) {
        m->OnTriggerEnter(carCollider);
        hud->BtnMStart();
    }
};

TEST_F(KillMissionTest, ThreeEnemiesAndTwoReinforcementsAreWonAtTheFifthDeath) {
    GameData::SetCMission(1);
    GameData::SetPlayerMoney(0);
    auto* m = AddMission<game::KillAllMission>("Mission_1");
    m->ais = wt::Ref<wt::GameObject>(Group(m->gameObject(), "Enemies", 3));
    m->spawnList = {wt::TemplateRef{"SpawnZoneBrawler"}, wt::TemplateRef{"SpawnZoneBrawler"}};
    StartSession();
    Frames(1);
    Offer(m);
    ASSERT_EQ(m->c, 3) << log;
    ASSERT_EQ(Enemies().size(), 3u);
    EXPECT_EQ(spawner->spawnPointList.size(), 3u);

    std::vector<game::AIController*> killed;
    KillOne(killed);
    EXPECT_EQ(Enemies().size(), 4u) << "the first reinforcement comes with the first death";
    Seconds(0.5f);
    EXPECT_EQ(m->spawnc, 1);
    Seconds(0.6f);
    EXPECT_EQ(m->spawnc, 2) << "the second one a second later";
    KillOne(killed);
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 1) << "three deaths are not enough";
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 1);
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 2);
    EXPECT_EQ(GameData::PlayerMoney(), 1000);
    EXPECT_EQ(m->c, -2);
}

TEST_F(KillMissionTest, WithoutReinforcementsTheLastDeathWins) {
    GameData::SetCMission(1);
    auto* m = AddMission<game::KillAllMission>("Mission_1");
    m->ais = wt::Ref<wt::GameObject>(Group(m->gameObject(), "Enemies", 2));
    StartSession();
    Frames(1);
    Offer(m);
    std::vector<game::AIController*> killed;
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 1);
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 2);
    // A roaming enemy of the city dying later counts for nothing.
    wt::GameObject* roamer = engine->CreateObject("Roamer");
    roamer->AddComponent<game::AIController>()->onDie.Invoke();
    EXPECT_EQ(m->c, 0);
}

TEST_F(KillMissionTest, SideKillMissionStoresItsNumberAndLeavesTheCampaign) {
    GameData::SetCMission(3);
    GameData::SetPlayerMoney(0);
    auto* m = AddMission<game::SideKillMission>("MissionAdditive_7 Yard brawl");
    wt::GameObject* enemy = Group(m->gameObject(), "Enemy", 2);
    auto* mm = StartSession();
    Frames(1);
    EXPECT_FALSE(enemy->activeSelf()) << "the group waits for the start";
    Offer(m);
    EXPECT_EQ(m->cmId, 7);
    EXPECT_FALSE(mm->mStart);
    std::vector<game::AIController*> killed;
    KillOne(killed);
    KillOne(killed);
    EXPECT_EQ(GameData::GetMissionAdditive(7), 1);
    EXPECT_EQ(GameData::CMission(), 3);
    EXPECT_EQ(GameData::PlayerMoney(), 1000);
}

TEST_F(KillMissionTest, AZoneThatMakesNobodyCountsAsKilled) {
    GameData::SetCMission(1);
    auto* m = AddMission<game::KillAllMission>("Mission_1");
    wt::GameObject* g = Group(m->gameObject(), "Enemies", 2);
    g->transform()->GetChild(1)->gameObject()->GetComponent<game::SpawnZone>()->zList.clear();
    m->ais = wt::Ref<wt::GameObject>(g);
    StartSession();
    Frames(1);
    Offer(m);
    EXPECT_EQ(m->c, 1);
    EXPECT_NE(log.find("made no enemy"), std::string::npos);
    std::vector<game::AIController*> killed;
    KillOne(killed);
    EXPECT_EQ(GameData::CMission(), 2);
}

}  // namespace
