/*
 * Plays the player's part against missions in a small test world: a test adds missions and calls
 * StartSession, then hands colliders straight to OnTriggerEnter and presses the HUD buttons. The
 * tests that start a session set the campaign number first, because it decides which main mission
 * is open. Results are read back from GameData, the HUD's labels and panels, the time scale and
 * the log. ProbeMission covers what missions have in common, while the timed, race, escort and
 * speed bomb missions run their own rules. Waiting is done by stepping frames or seconds, so
 * countdowns and deferred destruction play out inside the test.
 */
#include <string>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "engine/ui/widgets.h"
#include "game/enemies/ai_controller.h"
#include "game/missions/driving_missions.h"
#include "game/missions/music_service.h"
#include "tests/game/missions/mission_fixture.h"

using game::GameData;
using game::GameMenu;
using game::MissionPoint;
namespace panels = game::panels;

namespace {

// The smallest mission type: it starts as every type does and counts its clean-ups.
class ProbeMission : public MissionPoint {
    WT_COMPONENT(ProbeMission)
public:
    int starts = 0;
    int preDones = 0;
    // This override has to call BeginRunning itself, since nothing else in it could set activeM or
    // the manager's mStart, which the tests expect after the Start button.
    void StartMission() override {
        BeginRunning();
        ++starts;
    }
    // Counting instead of setting a flag lets a test tell one clean-up from two, and from none
    // after the restart of a mission that was not running.
    void PreDoneMission() override { ++preDones; }
};
WT_REGISTER(ProbeMission, MissionPoint) {}

struct MissionPointTest : mission_test::MissionFixture {
    // Enters the trigger with the car and presses Start.
    void OfferAndStart(MissionPoint* m) {
        // The entry has to come first: it puts the mission's start into hud->onMStart, and the
        // button then runs what is bound there.
        m->OnTriggerEnter(carCollider);
        hud->BtnMStart();
    }
};

// Follows one main mission from the offer to the payment. The 7 in the object's name matches the
// campaign number, so finishing it stores 8 and turns 200 into 200 + 1500 = 1700.
TEST_F(MissionPointTest, MissionSevenPaysFifteenHundredAndStoresEight) {
    GameData::SetCMission(7);
    GameData::SetPlayerMoney(200);
    auto* m = AddMission<ProbeMission>("Mission_7");
    m->cMissionMoney = 1500;
    auto* mm = StartSession();
    ASSERT_TRUE(m->gameObject()->activeSelf());
    EXPECT_TRUE(m->screanM) << "the shown main mission carries its marker";

    m->OnTriggerEnter(carCollider);
    EXPECT_TRUE(PanelActive(panels::kMission));
    EXPECT_TRUE(PanelActive(panels::kMainBriefing));
    // The offer slows time to a thousandth instead of zero, and the tolerance of 1e-6 is tight
    // enough to tell the two apart.
    EXPECT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);
    EXPECT_EQ(Text(hud->textMissionMoney), "$1500");
    hud->BtnMStart();
    EXPECT_EQ(m->starts, 1);
    EXPECT_TRUE(m->activeM);
    EXPECT_TRUE(mm->mStart);
    EXPECT_FALSE(m->screanM) << "the marker goes at the start";
    EXPECT_EQ(mm->currentMission.get(), m->gameObject());

    // Taken just before the mission ends, so the comparison below counts the one advert of
    // DoneMission and not those shown earlier.
    const int adsBefore = interstitials;
    m->DoneMission();
    EXPECT_EQ(GameData::CMission(), 8);
    EXPECT_EQ(GameData::PlayerMoney(), 1700);
    EXPECT_EQ(game::LevelScores::getT(), 1500);
    EXPECT_EQ(Text(hud->labelT), "1500");
    EXPECT_FALSE(mm->mStart);
    EXPECT_EQ(interstitials, adsBefore + 1);
    EXPECT_EQ(m->preDones, 1);
    EXPECT_EQ(Savings(), 1);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
    EXPECT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);

    // A second call (a late arrival) pays nothing more.
    m->DoneMission();
    EXPECT_EQ(GameData::PlayerMoney(), 1700);
    // The notice goes by itself although the game stays paused.
    Seconds(1.6f);
    EXPECT_EQ(Savings(), 0);
}

TEST_F(MissionPointTest, StartedMissionOffersNothing) {
    GameData::SetCMission(1);
    auto* m = AddMission<ProbeMission>("Mission_1");
    StartSession();
    OfferAndStart(m);
    // Gives the briefing time to go after the start. Were it still up, the check after the second
    // entry could not tell an old panel from a new offer.
    Seconds(0.5f);
    ASSERT_FALSE(PanelActive(panels::kMission));
    m->OnTriggerEnter(carCollider);
    EXPECT_FALSE(PanelActive(panels::kMission));
    // A time scale of 1 and an empty start list show that the second entry neither slowed the game
    // nor bound another start.
    EXPECT_EQ(wt::Time::timeScale(), 1.0f);
    EXPECT_EQ(hud->onMStart.size(), 0u);
    EXPECT_EQ(m->starts, 1);
}

TEST_F(MissionPointTest, OnlyThePlayersCarIsOffered) {
    GameData::SetCMission(1);
    auto* m = AddMission<ProbeMission>("Mission_1");
    StartSession();
    wt::GameObject* other = engine->CreateObject("Crate");
    // The crate's collider is handed over directly, so it is the mission's own test of who entered
    // that turns it away, not the physics.
    m->OnTriggerEnter(other->AddComponent<wt::BoxCollider>());
    EXPECT_FALSE(PanelActive(panels::kMission));
    EXPECT_EQ(hud->onMStart.size(), 0u);
}

TEST_F(MissionPointTest, CancelUnbindsAndTheNextEntryOffersAgain) {
    GameData::SetCMission(1);
    auto* m = AddMission<ProbeMission>("Mission_1");
    StartSession();
    m->OnTriggerEnter(carCollider);
    m->OnTriggerEnter(carCollider);  // a second collider of the same car
    // Two entries must leave one binding. With two, a single press of Start would run StartMission
    // twice.
    EXPECT_EQ(hud->onMStart.size(), 1u);
    hud->BtnMCancel();
    EXPECT_EQ(hud->onMStart.size(), 0u);
    EXPECT_EQ(m->starts, 0);
    m->OnTriggerEnter(carCollider);
    hud->BtnMStart();
    EXPECT_EQ(m->starts, 1);
}

// Title and text change language as a pair: the second row has a Russian title, yet both stay
// English because the text is missing. The first row shows that language 0 ignores Russian strings
// even when they are there.
TEST_F(MissionPointTest, BriefingLanguage) {
    struct Case {
        int language;
        std::string titleRus, textRus;
        std::string title, text;
    };
    const std::vector<Case> cases = {
        {0, "Груз", "Вези груз", "Cargo", "Bring the cargo"},
        {1, "Груз", "", "Cargo", "Bring the cargo"},  // no Russian text: all stays English
        {1, "Груз", "Вези груз", "Груз", "Вези груз"},
    };
    for (const Case& c : cases) {
        GameData::SetCLanguage(c.language);
        auto* m = AddMission<ProbeMission>("Mission_1");
        auto* intro = m->gameObject()->AddComponent<game::MissionIntro>();
        intro->startTitle = "Cargo";
        intro->startText = "Bring the cargo";
        intro->startTitleRus = c.titleRus;
        intro->startTextRus = c.textRus;
        m->OnTriggerEnter(carCollider);
        EXPECT_EQ(Text(hud->missionStartTitle), c.title) << c.language << " " << c.textRus;
        EXPECT_EQ(Text(hud->missionStartText), c.text) << c.language << " " << c.textRus;
        // Cancelling empties the start binding before its mission is destroyed, so nothing bound
        // to a dead object is left for the next row. The frame at the end lets the destruction
        // take effect.
        hud->BtnMCancel();
        wt::Destroy(m->gameObject());
        Frames(1);
    }
}

// A side mission pays like a main one (0 + 800), but its completion is stored under its own id.
// The campaign number stays 1, mStart stays false, and neither an advert nor a saving notice
// appears.
TEST_F(MissionPointTest, SideMissionFourIsOfferedOnItsPanelAndLeavesTheMainFlagAlone) {
    GameData::SetCMission(1);
    GameData::SetPlayerMoney(0);
    auto* main = AddMission<ProbeMission>("Mission_1");
    auto* side = AddMission<ProbeMission>("MissionAdditive_4 Docks run");
    side->cMissionMoney = 800;
    auto* mm = StartSession();
    ASSERT_TRUE(side->gameObject()->activeSelf());
    // The id is the number after the underscore; the words that follow it in the name do not
    // disturb the reading.
    EXPECT_EQ(side->GetAdditiveId(), 4);

    side->OnTriggerEnter(carCollider);
    EXPECT_TRUE(PanelActive(panels::kSideBriefing));
    EXPECT_FALSE(PanelActive(panels::kMainBriefing));
    EXPECT_EQ(Text(hud->textAMissionMoney), "$800");
    hud->BtnMStart();
    EXPECT_EQ(side->starts, 1);
    EXPECT_FALSE(mm->mStart);
    EXPECT_FALSE(main->gameObject()->activeSelf()) << "the side mission hides the others";
    EXPECT_EQ(mm->currentMission.get(), side->gameObject());

    // The count must be the same afterwards, unlike the main mission's, which goes up by one.
    const int adsBefore = interstitials;
    side->Complete();
    EXPECT_EQ(GameData::GetMissionAdditive(4), 1);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::PlayerMoney(), 800);
    EXPECT_EQ(interstitials, adsBefore);
    EXPECT_EQ(Savings(), 0);
    EXPECT_TRUE(PanelActive(panels::kMissionComplete));
    EXPECT_TRUE(main->gameObject()->activeSelf()) << "the main mission is shown again";
}

// Records the playlist switches the missions ask for.
struct FakeMusic : game::IMusic {
    // Keeping the calls in order lets a test compare the whole sequence, which also catches a
    // switch made twice or left out.
    std::vector<std::string> calls;
    void StartLevelMusic() override { calls.push_back("level"); }
    void StartMissionMusic() override { calls.push_back("mission"); }
};

TEST_F(MissionPointTest, MusicFollowsTheMission) {
    auto music = std::make_shared<FakeMusic>();
    // Registered before any mission starts, so the first switch is recorded too. The test keeps
    // its own shared pointer to read the calls later.
    game::Services::Set<game::IMusic>(music);
    GameData::SetCMission(1);
    auto* first = AddMission<ProbeMission>("Mission_1");
    auto* mm = StartSession();
    OfferAndStart(first);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"mission"}));
    first->DoneMission();
    EXPECT_EQ(music->calls, (std::vector<std::string>{"mission", "level"}));
    // A restarted mission goes back to the level playlist too.
    auto* second = AddMission<ProbeMission>("Mission_2");
    // Mission_2 was added after the session began, so the manager has to gather its list again
    // before it can show it. The campaign number is already 2, because finishing Mission_1 moved
    // it on.
    mm->RefreshMissionList();
    mm->ShowAllMissions();
    hud->BtnMCContinue();
    OfferAndStart(second);
    second->RestartMission();
    EXPECT_EQ(music->calls, (std::vector<std::string>{"mission", "level", "mission", "level"}));
    EXPECT_EQ(second->preDones, 1);
}

// With no number after the underscore there is no next campaign number to store, so 3 stays. The
// reward is still paid (0 + 100) and the log names the object, so that a wrong name can be found.
TEST_F(MissionPointTest, MisnamedMainMissionPaysButStoresNoProgress) {
    GameData::SetCMission(3);
    GameData::SetPlayerMoney(0);
    auto* m = AddMission<ProbeMission>("Mission_three");
    m->cMissionMoney = 100;
    m->gameObject()->SetActive(true);
    // The mission is neither offered nor started here: being active is enough for DoneMission to
    // pay it.
    m->DoneMission();
    EXPECT_EQ(GameData::CMission(), 3);
    EXPECT_EQ(GameData::PlayerMoney(), 100);
    EXPECT_NE(log.find("Mission_three"), std::string::npos);
}

// Restarting a mission that is not running must neither clean up nor destroy it, or an unplayed
// mission would vanish from the world.
TEST_F(MissionPointTest, RestartOfAMissionThatNeverStartedKeepsIt) {
    GameData::SetCMission(1);
    auto* m = AddMission<ProbeMission>("Mission_1");
    StartSession();
    m->RestartMission();
    Frames(1);
    EXPECT_FALSE(m->gameObject()->destroyed());
    EXPECT_EQ(m->preDones, 0);
}

// ---- the countdown and failure of a timed delivery ---------------------------------------------

struct TimedDeliveryTest : MissionPointTest {
    game::TimedDeliveryMission* mission = nullptr;
    game::TimedDeliveryPoint* point = nullptr;
    game::MissionManager* mm = nullptr;

    // The order matters: the campaign number and money come first, the destination has to hang
    // under the mission before its scene start looks for it, and the last frame lets that scene
    // start run.
    void SetUp() override {
        MissionPointTest::SetUp();
        GameData::SetCMission(1);
        GameData::SetPlayerMoney(400);
        mission = AddMission<game::TimedDeliveryMission>("Mission_1");
        // The countdown display is built from this template at the start. Without it the mission
        // logs the lack and runs its clock unseen.
        mission->ct = wt::TemplateRef{"MissionTimer"};
        wt::GameObject* dest = engine->CreateObject("Destination", mission->transform());
        dest->transform()->SetLocalPosition({0, 0, 60});
        dest->AddComponent<wt::BoxCollider>();
        point = dest->AddComponent<game::TimedDeliveryPoint>();
        mm = StartSession();
        // A retry builds its fresh copy from this list; its one entry stands for mission 1.
        mm->missionsList = {wt::TemplateRef{"YardTimedDelivery"}};
        Frames(1);  // the mission's scene start
    }
    // Asks the mission on each call instead of keeping a pointer from SetUp, which runs before the
    // mission, and with it the countdown, has started.
    wt::UILabel* TimeLabel() { return mission->timeLabel.get(); }
};

// SetUp gives neither the reward of 1000 nor the destination's box size, so these values show that
// the missions' own set-up code has run.
TEST_F(TimedDeliveryTest, SceneStartHidesTheDestination) {
    EXPECT_EQ(mission->cMissionMoney, 1000);
    EXPECT_FALSE(point->gameObject()->activeSelf());
    EXPECT_EQ(mission->GetComponent<wt::BoxCollider>()->size, (wt::Vec3{3, 3, 3}));
    EXPECT_EQ(point->GetComponent<wt::BoxCollider>()->size, (wt::Vec3{4, 4, 4}));
}

TEST_F(TimedDeliveryTest, CountdownShowsFortyNineAtOnceAndRunsOutFortyNineSecondsLater) {
    OfferAndStart(mission);
    ASSERT_NE(TimeLabel(), nullptr) << log;
    EXPECT_EQ(TimeLabel()->text, "Time: 49");
    EXPECT_TRUE(point->gameObject()->activeSelf());
    EXPECT_EQ(point->transform()->parent(), nullptr) << "the destination stands on its own";
    EXPECT_TRUE(point->screanM) << "the destination is marked";
    // After 48.5 seconds 48 whole ones have gone and 49 - 48 = 1 is shown. The 0.6 that follow
    // bring the total to 49.1, just past the tick that fails the mission.
    Seconds(48.5f);
    EXPECT_EQ(TimeLabel()->text, "Time: 1");
    EXPECT_FALSE(mission->failed());
    Seconds(0.6f);
    EXPECT_TRUE(mission->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);
}

TEST_F(TimedDeliveryTest, ThePausedGameStopsTheClock) {
    OfferAndStart(mission);
    Seconds(5.0f);
    const std::string before = TimeLabel()->text;
    GameMenu::PauseGame(true);
    // Thirty seconds would take 30 off a running clock, so an unchanged label shows that the
    // countdown follows game time.
    Seconds(30.0f);
    EXPECT_EQ(TimeLabel()->text, before);
}

// Completion must stop the countdown for good. At 48.2 seconds the last tick is still 0.8 seconds
// away; the arrival pays 400 + 1000 = 1400, and that tick must not turn the win into a failure.
TEST_F(TimedDeliveryTest, ArrivingWithOneSecondLeftCompletesAndTheLastTickDoesNothing) {
    OfferAndStart(mission);
    Seconds(48.2f);
    ASSERT_EQ(TimeLabel()->text, "Time: 1");
    point->OnTriggerEnter(carCollider);
    EXPECT_EQ(GameData::CMission(), 2);
    EXPECT_EQ(GameData::PlayerMoney(), 1400);
    // Completion leaves the game paused, which would hold the countdown back by itself. Unpausing
    // for three seconds makes the last tick fall due, so the checks below mean something.
    GameMenu::PauseGame(false);
    Seconds(3.0f);
    EXPECT_FALSE(mission->failed());
    EXPECT_FALSE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 1400);
}

// The snapshot is taken at the start: the money falls to 5 and the car is damaged only afterwards,
// and the failure brings back 400 and full health, on the HUD as well.
TEST_F(TimedDeliveryTest, FailureRestoresTheSnapshotAndRecordsNothing) {
    OfferAndStart(mission);
    GameData::SetPlayerMoney(5);  // spent during the mission
    health->ApplyDamage(35);
    Seconds(50.0f);
    ASSERT_TRUE(mission->failed());
    EXPECT_EQ(GameData::PlayerMoney(), 400);
    EXPECT_EQ(health->currentHealth, 100);
    EXPECT_EQ(Text(hud->textHealth), "100");
    // Arriving after the failure neither pays nor moves the campaign on.
    point->OnTriggerEnter(carCollider);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::PlayerMoney(), 400);
}

TEST_F(TimedDeliveryTest, TryAgainPutsAFreshCopyInPlace) {
    OfferAndStart(mission);
    Seconds(50.0f);
    ASSERT_TRUE(mission->failed());
    ASSERT_TRUE(mission->ct1);
    wt::Ref<wt::GameObject> display(mission->ct1);
    wt::Ref<wt::GameObject> old(mission->gameObject());
    // These references turn false once their object is destroyed, whereas the raw pointers would
    // dangle. The destination needs its own, since it leaves its parent at the start and is not
    // destroyed along with the mission object.
    wt::Ref<wt::GameObject> oldPoint(point->gameObject());
    hud->BtnMFTry();
    Frames(2);
    EXPECT_FALSE(old) << "the failed mission is gone";
    EXPECT_FALSE(oldPoint) << "with its destination";
    auto* fresh = engine->FindObjectOfType<game::TimedDeliveryMission>();
    ASSERT_NE(fresh, nullptr);
    // The copy has to carry the old object's name and not the template's, because the campaign
    // number is read from the name when the mission is done.
    EXPECT_EQ(fresh->gameObject()->name(), "Mission_1");
    EXPECT_FALSE(fresh->activeM);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_FALSE(display) << "the countdown display went with the old mission";
}

// ---- speed bomb meter --------------------------------------------------------------------------

TEST(SpeedBombMeter, Steps) {
    struct Case {
        float meter, speed, expected;
    };
    // The minimum speed is 9 in each row. Below it the step is speed - 9, so 5 gives 100 - 4 = 96;
    // from 9 upwards it is speed / 3, so 9 itself gives 50 + 3 = 53. The result is then held
    // between 0 and 100: 95 + 10 stops at 100 and 4 - 9 at 0.
    const std::vector<Case> cases = {
        {100, 0, 91},   // standstill loses the whole minimum
        {100, 5, 96},   // below the minimum loses the shortfall
        {50, 9, 53},    // at the minimum gains a third of the speed
        {50, 30, 60},   // 30 units per second gain 10
        {95, 30, 100},  // never above full
        {4, 0, 0},      // never below empty
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(game::SpeedBombMission::NextMeter(c.meter, c.speed, 9), c.expected)
            << c.meter << " at " << c.speed;
}

TEST_F(MissionPointTest, StandingStillSetsTheSpeedBombOff) {
    GameData::SetCMission(1);
    GameData::SetPlayerMoney(70);
    auto* m = AddMission<game::SpeedBombMission>("Mission_1");
    m->ct = wt::TemplateRef{"MissionTimerBar"};
    // A kinematic body is not moved by forces or gravity, so the car stays at a standstill and the
    // meter loses the full 9 at each step.
    car->AddComponent<wt::Rigidbody>()->isKinematic = true;
    StartSession();
    Frames(1);
    OfferAndStart(m);
    ASSERT_TRUE(m->booPB) << log;
    // Emptied after the start, so that the 70 seen at the end can only come from the snapshot.
    GameData::SetPlayerMoney(0);
    // Ten steps of 9 take at most 90 from a full meter of 100, so the bomb must not have gone off
    // yet.
    Seconds(1.0f);
    EXPECT_FALSE(m->failed());
    // 9 a tenth of a second empties the meter in about 1.1 s, the bar follows with a lag.
    Seconds(3.0f);
    EXPECT_EQ(m->speedBoo, 0);
    EXPECT_TRUE(m->failed());
    EXPECT_TRUE(PanelActive(panels::kMissionFailed));
    EXPECT_EQ(GameData::PlayerMoney(), 70);
    EXPECT_EQ(GameData::CMission(), 1);
}

}  // namespace

namespace {

// A mission with missing parts has to log each lack and carry on, so that a badly built level can
// still be played and its faults found in the log.
TEST_F(MissionPointTest, MissionsMissingTheirPartsAreLoggedAndStillRun) {
    GameData::SetCMission(1);
    GameData::SetPlayerMoney(10);
    // No trigger, no destination, no countdown display, no trailer.
    wt::GameObject* g = engine->CreateObject("Mission_1", missions->transform());
    auto* timed = g->AddComponent<game::TimedDeliveryMission>();
    StartSession();
    Frames(1);
    EXPECT_NE(log.find("has no box trigger"), std::string::npos) << log;
    EXPECT_NE(log.find("has no TimedDeliveryPoint"), std::string::npos) << log;
    OfferAndStart(timed);
    EXPECT_TRUE(timed->activeM);
    EXPECT_NE(log.find("no countdown template"), std::string::npos) << log;
    Seconds(50.0f);
    EXPECT_TRUE(timed->failed()) << "the clock runs without its display";
    EXPECT_EQ(GameData::PlayerMoney(), 10);
    EXPECT_EQ(GameData::CMission(), 1);

    wt::GameObject* t = engine->CreateObject("Mission_2", missions->transform());
    t->AddComponent<wt::BoxCollider>();
    auto* trailer = t->AddComponent<game::TrailerDeliveryMission>();
    Frames(1);
    EXPECT_NE(log.find("has no TrailerPickupPoint"), std::string::npos) << log;
    trailer->SetPricep();  // nothing to hitch, nowhere to go: logged, no crash
    // Called twice because the clean-up has to bear being repeated, here even with no trailer to
    // release.
    trailer->PreDoneMission();
    trailer->PreDoneMission();
}

}  // namespace

namespace {

struct RaceTest : MissionPointTest {
    game::RaceMission* race = nullptr;
    game::RaceFinish* finish = nullptr;
    wt::GameObject* opponent = nullptr;
    // The opponent and the finish are put in place before the session and the scene start, which
    // hides both until the race begins.
    void SetUp() override {
        MissionPointTest::SetUp();
        GameData::SetCMission(2);
        GameData::SetPlayerMoney(60);
        race = AddMission<game::RaceMission>("Mission_2");
        opponent = engine->CreateObject("Racer", race->transform());
        // Turned by 90 degrees so that the car's own turn at the start can be seen: the race lines
        // the car up with its opponent.
        opponent->transform()->SetRotation(wt::Quat::Euler({0, 90, 0}));
        opponent->AddComponent<wt::BoxCollider>();
        race->ais = {wt::Ref<wt::GameObject>(opponent)};
        wt::GameObject* f = engine->CreateObject("FinishObject", race->transform());
        f->AddComponent<wt::BoxCollider>()->isTrigger = true;
        finish = f->AddComponent<game::RaceFinish>();
        StartSession();
        Frames(1);
    }
};

TEST_F(RaceTest, TheGridTurnsTheCarAndAnOpponentFirstLosesWithTheSnapshotBack) {
    EXPECT_FALSE(opponent->activeSelf());
    EXPECT_FALSE(finish->gameObject()->activeSelf());
    // Calling the handler directly gets past the hidden finish object, so this checks that the
    // finish itself ignores arrivals before the race runs.
    finish->OnTriggerEnter(opponent->GetComponent<wt::BoxCollider>());  // not running yet
    EXPECT_FALSE(race->failed());
    OfferAndStart(race);
    EXPECT_TRUE(opponent->activeSelf());
    EXPECT_EQ(opponent->transform()->parent(), nullptr);
    EXPECT_NEAR(car->transform()->eulerAngles().y, 90, 0.01);
    // Spent during the race, so the 60 found after the defeat must come from the snapshot.
    GameData::SetPlayerMoney(0);
    finish->OnTriggerEnter(opponent->GetComponent<wt::BoxCollider>());
    EXPECT_TRUE(race->failed());
    EXPECT_EQ(GameData::PlayerMoney(), 60);
    EXPECT_FALSE(opponent->activeSelf());
    EXPECT_TRUE(PanelActive(game::panels::kMissionFailed));
    finish->OnTriggerEnter(carCollider);  // too late
    EXPECT_EQ(GameData::CMission(), 2);
    EXPECT_EQ(GameData::PlayerMoney(), 60);
}

// The win pays 60 + 1000 = 1060 and moves the campaign from 2 to 3; the opponent and the finish
// are hidden again, as they are before a race.
TEST_F(RaceTest, ThePlayerFirstWins) {
    OfferAndStart(race);
    finish->OnTriggerEnter(carCollider);
    EXPECT_EQ(GameData::CMission(), 3);
    EXPECT_EQ(GameData::PlayerMoney(), 1060);
    EXPECT_FALSE(opponent->activeSelf());
    EXPECT_FALSE(finish->gameObject()->activeSelf());
}

}  // namespace

namespace {

TEST_F(MissionPointTest, RetryingAFailedSideMissionEndsItWithoutCopyingTheMainMission) {
    GameData::SetCMission(1);
    auto* main = AddMission<ProbeMission>("Mission_1");
    auto* side = AddMission<ProbeMission>("MissionAdditive_2 Loop");
    auto* mm = StartSession();
    mm->missionsList = {wt::TemplateRef{"YardTimedDelivery"}};
    // With this number and the template above, a retry that mistook the side mission for a main
    // one would have all it needs to build a second Mission_1, and the count below would be 2.
    mm->cMissionId = 1;  // a main mission was played before
    OfferAndStart(side);
    ASSERT_FALSE(main->gameObject()->activeSelf());
    side->FailMission(true);
    wt::Ref<wt::GameObject> sideObject(side->gameObject());
    hud->BtnMFTry();
    Frames(1);
    EXPECT_FALSE(sideObject);
    EXPECT_EQ(Count("Mission_1"), 1) << "the main mission is not duplicated";
    EXPECT_TRUE(main->gameObject()->activeSelf()) << "the open missions are shown again";
    // A completed side mission stores 1, as number 4 does above; a failed and retried one must not
    // read as completed.
    EXPECT_EQ(GameData::GetMissionAdditive(2), -1);
}

}  // namespace

namespace {

// The two enemies that stand free in the world go with the restart, although neither belongs to
// the mission. The inactive one parented to Mission_2 has to stay, or a fresh copy would lose its
// enemies before it is played.
TEST_F(MissionPointTest, RestartRemovesTheEnemiesButNotThoseWaitingInAnotherMission) {
    GameData::SetCMission(1);
    auto* m = AddMission<ProbeMission>("Mission_1");
    StartSession();
    OfferAndStart(m);
    wt::GameObject* fighting = engine->CreateObject("Gunman");
    fighting->AddComponent<game::AIController>();
    wt::GameObject* elsewhere = engine->CreateObject("Brawler");  // not this mission's own
    elsewhere->AddComponent<game::AIController>();
    // Waiting inside another mission (as in the fresh copy a restart puts in place).
    auto* other = AddMission<ProbeMission>("Mission_2");
    wt::GameObject* dormant = engine->CreateObject("Waiting", other->transform());
    dormant->AddComponent<game::AIController>();
    dormant->SetActive(false);
    // Taken before the restart, because the raw pointers may not be used once their objects are
    // destroyed.
    wt::Ref<wt::GameObject> a(fighting), b(elsewhere), c(dormant), mission(m->gameObject());
    m->RestartMission();
    EXPECT_EQ(m->preDones, 1);
    Frames(1);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_FALSE(mission);
}

}  // namespace

namespace {

// The finish tells the escorted truck by its object name: "Truck" and "CMain" are otherwise the
// same bare object with a box, and only the second completes the mission, paying 1000 and moving
// the campaign from 5 to 6.
TEST_F(MissionPointTest, OnlyTheEscortedTruckCompletesTheEscort) {
    GameData::SetCMission(5);
    GameData::SetPlayerMoney(0);
    auto* escort = AddMission<game::EscortMission>("Mission_5");
    wt::GameObject* f = engine->CreateObject("FinishObject", escort->transform());
    f->AddComponent<wt::BoxCollider>()->isTrigger = true;
    auto* finish = f->AddComponent<game::EscortFinish>();
    StartSession();
    Frames(1);
    EXPECT_NE(log.find("has no EscortTruckAI"), std::string::npos);
    OfferAndStart(escort);
    EXPECT_TRUE(f->activeSelf());
    finish->OnTriggerEnter(carCollider);  // the player's car is not the convoy
    wt::GameObject* other = engine->CreateObject("Truck");
    finish->OnTriggerEnter(other->AddComponent<wt::BoxCollider>());
    EXPECT_EQ(GameData::CMission(), 5);
    wt::GameObject* truck = engine->CreateObject("CMain");
    finish->OnTriggerEnter(truck->AddComponent<wt::BoxCollider>());
    EXPECT_EQ(GameData::CMission(), 6);
    EXPECT_EQ(GameData::PlayerMoney(), 1000);
}

}  // namespace
