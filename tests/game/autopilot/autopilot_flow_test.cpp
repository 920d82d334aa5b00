// The autopilot's flow on the shipped scenes: the HUD panels of a mission (offer, failed, wasted,
// complete), the time limit, the garage's buying rule, the main menu's controls, the level select
// and the comics. In play a scripted stand-in takes the pilot's place, so each test shows the
// flow's own answer to what the scene puts up.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/settings.h"
#include "engine/platform/system.h"
#include "game/autopilot/autopilot.h"
#include "game/core/game_data.h"
#include "game/missions/boss_missions.h"
#include "game/missions/destroy_missions.h"
#include "game/missions/kill_missions.h"
#include "game/missions/mission_point.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/player_health.h"

namespace ap = game::autopilot;
using game::GameData;

namespace {

// Drives straight ahead or stands still, as its policy says for the number of times it was let
// go (each panel lets it go: the offer, a failure, a wreck).
class Scripted : public ap::Player {
public:
    using Policy = std::function<float(int releases, wt::Engine&)>;  // throttle
    explicit Scripted(Policy p) : policy_(std::move(p)) {}
    void Step(wt::Engine& e, float) override {
        const float throttle = policy_(releases_, e);
        wt::Input::State().SetAxisSource("Vertical", "autopilot", throttle);
        doing_ = throttle > 0 ? "driving ahead" : "standing still";
    }
    void Release() override {
        ++releases_;
        wt::Input::State().SetAxisSource("Vertical", "autopilot", 0);
    }
    void Reset() override {}
    std::string Doing() const override { return doing_; }
    bool WantsMission(const std::string& name) const override { return name.rfind("Mission_", 0) == 0; }

private:
    Policy policy_;
    int releases_ = 0;
    std::string doing_ = "waiting";
};

float Ahead(int, wt::Engine&) { return 1; }

// A stand-in that the test lets win at once: it puts the car on the nearest mission on offer and
// wins the one that runs. What is tested is the flow between the wins.
class Teleporter : public ap::Player {
public:
    explicit Teleporter(bool fightsFirst = false) : fightsFirst_(fightsFirst) {}
    void Step(wt::Engine& e, float) override {
        wt::GameObject* car = game::PlayerCarObject();
        if (!car) return;
        for (game::MissionPoint* m : e.FindObjectsOfType<game::MissionPoint>())
            if (m->activeM && !m->done()) {
                // The comic that the win of these types raises.
                if (dynamic_cast<game::SatelliteMission*>(m)) GameData::SetComixShow(1);
                if (dynamic_cast<game::SpawnerClearMission*>(m)) GameData::SetComixShow(4);
                m->Complete();
                return;
            }
        for (game::StandaloneKillMission* f : e.FindObjectsOfType<game::StandaloneKillMission>())
            if (f->activeM && !f->done()) {
                while (!f->done()) f->OnDieAI();  // its enemies, one by one
                return;
            }
        // The main mission first, then the side missions, then the scene's own fights (or the
        // fights first, each once).
        wt::Component* next = nullptr;
        if (fightsFirst_)
            for (game::StandaloneKillMission* f : e.FindObjectsOfType<game::StandaloneKillMission>())
                if (!f->activeM && !f->done() && f->playable() && !fought_.count(f->gameObject()->name())) next = f;
        if (!next)
            for (game::MissionPoint* m : e.FindObjectsOfType<game::MissionPoint>())
                if (!m->activeM && !m->done() &&
                    (!next || (static_cast<game::MissionPoint*>(next)->IsAdditive() && !m->IsAdditive())))
                    next = m;
        if (!next && !fightsFirst_)
            for (game::StandaloneKillMission* f : e.FindObjectsOfType<game::StandaloneKillMission>())
                if (!f->activeM && !f->done() && f->playable()) next = f;
        const float best = next ? (next->transform()->position() - car->transform()->position()).SqrLength() : 0;
        if (!next || best < 1) return;
        car->transform()->SetPosition(next->transform()->position() + wt::Vec3{0, 0.5f, 0});
        if (auto* body = car->GetComponent<wt::Rigidbody>()) body->SetVelocity({});
    }
    void Release() override {}
    void Reset() override {}
    std::string Doing() const override { return "teleporting"; }
    bool WantsMission(const std::string&) const override { return true; }
    void Won(const std::string& name, bool cityFight) override {
        if (cityFight) fought_.insert(name);
    }

private:
    bool fightsFirst_;
    std::set<std::string> fought_;
};

struct AutopilotFlowTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    std::ostringstream out;
    ap::Autopilot* pilot = nullptr;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
        wt::platform::OverrideSetting("adsNoFill", "all");
        GameData::SetCLanguage(0);
    }
    void TearDown() override {
        engine.reset();
        wt::platform::OverrideSetting("adsNoFill", "");
        wt::Log::SetCapture(nullptr);
    }
    void Start(const char* scene, ap::Options opt, Scripted::Policy policy = Ahead);
    std::string Scene() const { return engine->activeScene() ? engine->activeScene()->name : ""; }
    // Frames until the autopilot ends the run or `until` holds; false when the frames ran out.
    bool Run(int frames, const std::function<bool()>& until = {}) {
        for (int i = 0; i < frames; ++i) {
            if (pilot->outcome() != ap::Outcome::Running) return true;
            if (until && until()) return true;
            engine->Step();
        }
        return false;
    }
    bool Said(const std::string& line) const { return out.str().find("autopilot: " + line + "\n") != std::string::npos; }
    void PrepareYard(int mission) {
        GameData::SetCControls(1);
        GameData::SetCMission(mission);
        GameData::SetPlayerMoney(300);
    }
    // A level's last mission next, car 0 owned, the city's side missions but one stored as won.
    void PrepareLevelEnd(int mission, std::initializer_list<int> sidesWon) {
        GameData::SetCControls(1);
        GameData::SetCMission(mission);
        GameData::SetPlayerMoney(500);
        game::CarSaveInfo owned = GameData::GetCar(0);
        owned.hasCar = true;
        GameData::SaveCar(0, owned);
        for (int side : sidesWon) GameData::SaveMissionAdditive(side);
    }
    // The report holds these lines in this order.
    void ExpectInOrder(std::initializer_list<const char*> lines) const {
        const std::string s = out.str();
        size_t at = 0;
        for (const char* line : lines) {
            at = s.find(line, at);
            ASSERT_NE(at, std::string::npos) << "no \"" << line << "\" in order in\n" << s;
        }
    }
};

constexpr int kMinute = 60 * 60;  // frames

TEST_F(AutopilotFlowTest, TakesTheOfferWinsAndStopsAtTheAskedMission) {
    PrepareYard(1);
    ap::Options opt;
    opt.until = 1;
    Start("MissionYard", opt);
    ASSERT_TRUE(Run(2 * kMinute)) << out.str();
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Done) << out.str();
    EXPECT_EQ(pilot->exitCode(), 0);
    EXPECT_NE(out.str().find("autopilot: mission 1 (TimedDeliveryMission) accepted t="), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("autopilot: mission 1 done t="), std::string::npos) << out.str();
    // The line carries what the store holds after the win.
    EXPECT_NE(out.str().find(" money=1300 stored: cMission=2 cShow=-1\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("autopilot: reached mission 1 t="), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" money=1300\n"), std::string::npos) << out.str();
    EXPECT_EQ(GameData::CMission(), 2);
    EXPECT_EQ(GameData::PlayerMoney(), 1300);
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(AutopilotFlowTest, AFailedMissionIsTriedAgainAndThenWon) {
    PrepareYard(1);
    ap::Options opt;
    opt.until = 1;
    // To the offer; then braking to a stop while the clock of the delivery runs out; then on.
    auto braking = std::make_shared<int>(0);
    Start("MissionYard", opt, [braking](int releases, wt::Engine&) {
        if (releases != 1) return 1.0f;
        return ++*braking < 60 ? -1.0f : 0.0f;
    });
    ASSERT_TRUE(Run(3 * kMinute)) << out.str();
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Done) << out.str();
    const std::string s = out.str();
    const size_t failed = s.find("autopilot: mission 1 (TimedDeliveryMission) failed; trying again money=300\n");
    ASSERT_NE(failed, std::string::npos) << s;
    // The retry is offered again and accepted before the win.
    const size_t again = s.find("autopilot: mission 1 (TimedDeliveryMission) accepted", failed);
    ASSERT_NE(again, std::string::npos) << s;
    EXPECT_NE(s.find("autopilot: mission 1 done", again), std::string::npos) << s;
    EXPECT_EQ(GameData::CMission(), 2);
    EXPECT_EQ(GameData::PlayerMoney(), 1300);
}

TEST_F(AutopilotFlowTest, TheThirdFailureInARowGoesToTheGarage) {
    PrepareYard(1);
    // To the first offer, then never again a step forwards: every try runs out of time.
    auto last = std::make_shared<std::pair<int, int>>(0, 0);  // releases seen, steps since
    Start("MissionYard", ap::Options{}, [last](int releases, wt::Engine&) {
        if (releases == 0) return 1.0f;
        if (releases != last->first) *last = {releases, 0};
        return ++last->second < 60 ? -1.0f : 0.0f;
    });
    ASSERT_TRUE(Run(4 * kMinute, [&] { return Scene() == "S2"; })) << out.str();
    const std::string s = out.str();
    const std::string failed = "autopilot: mission 1 (TimedDeliveryMission) failed";
    const size_t first = s.find(failed + "; trying again money=300\n");
    ASSERT_NE(first, std::string::npos) << s;
    const size_t second = s.find(failed + "; trying again money=300\n", first + 1);
    ASSERT_NE(second, std::string::npos) << s;
    EXPECT_NE(s.find(failed + " 3 times; to the garage money=300\n", second), std::string::npos) << s;
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Running);
    EXPECT_EQ(GameData::CMission(), 1);
}

TEST_F(AutopilotFlowTest, AWreckedCarStartsAgainFromTheStartPoint) {
    PrepareYard(1);
    ap::Options opt;
    opt.until = 1;
    // Wrecked once on the way to the offer, then a clean run from the start point.
    auto wrecked = std::make_shared<bool>(false);
    Start("MissionYard", opt, [wrecked](int, wt::Engine& e) {
        if (!*wrecked && e.time().time > 1)
            if (game::PlayerHealth* h = game::PlayerHealth::instance()) {
                h->ApplyDamage(100000);
                *wrecked = true;
            }
        return 1.0f;
    });
    ASSERT_TRUE(Run(3 * kMinute)) << out.str();
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Done) << out.str();
    const std::string s = out.str();
    const size_t wreck = s.find("autopilot: wrecked; starting again money=300\n");
    ASSERT_NE(wreck, std::string::npos) << s;
    EXPECT_NE(s.find("autopilot: mission 1 (TimedDeliveryMission) accepted", wreck), std::string::npos) << s;
    EXPECT_EQ(GameData::CMission(), 2);
}

// A wreck after a win goes back to what the win left (the completion saves), not to the
// money, rounds and health the won mission started with: the reward stays paid.
TEST_F(AutopilotFlowTest, AWreckAfterAWinKeepsTheReward) {
    PrepareYard(1);
    auto wrecked = std::make_shared<bool>(false);
    // To the offer and through the delivery, then wrecked on the way on.
    Start("MissionYard", ap::Options{}, [wrecked](int releases, wt::Engine&) {
        if (releases == 2 && !*wrecked)
            if (game::PlayerHealth* h = game::PlayerHealth::instance()) {
                h->ApplyDamage(100000);
                *wrecked = true;
            }
        return 1.0f;
    });
    ASSERT_TRUE(Run(2 * kMinute, [&] { return out.str().find("autopilot: wrecked") != std::string::npos; }))
        << out.str();
    EXPECT_NE(out.str().find("autopilot: mission 1 done t="), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("autopilot: wrecked; starting again money=1300\n"), std::string::npos) << out.str();
    EXPECT_EQ(GameData::PlayerMoney(), 1300);
    EXPECT_EQ(GameData::CMission(), 2);
}

TEST_F(AutopilotFlowTest, AMissionPastTheTimeLimitFailsTheRunSayingWhatThePilotWasDoing) {
    PrepareYard(1);
    ap::Options opt;
    opt.missionTimeLimit = 20;
    Start("MissionYard", opt, [](int, wt::Engine&) { return 0.0f; });
    ASSERT_TRUE(Run(kMinute)) << out.str();
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Failed);
    EXPECT_EQ(pilot->exitCode(), ap::Autopilot::kExitFailed);
    EXPECT_EQ(pilot->failure(), "mission 1 (TimedDeliveryMission) failed: timed out while standing still");
    EXPECT_TRUE(Said("mission 1 (TimedDeliveryMission) failed: timed out while standing still")) << out.str();
    // The clock runs from the moment the scene has been looked at.
    EXPECT_NEAR(pilot->playTime(), 20 + ap::Autopilot::kSettleTime, 0.05);
    EXPECT_EQ(GameData::CMission(), 1);
}

TEST_F(AutopilotFlowTest, ANewGameBuysTheFirstCarAndAGunThenGoesThroughTheOpeningComic) {
    ap::Options opt;
    Start("S2", opt);
    ASSERT_TRUE(Run(2 * kMinute, [&] { return Scene() == "S5"; })) << out.str() << log;
    EXPECT_TRUE(Said("bought car Sparrow for $8000 money=2000")) << out.str();
    // 2000 covers the machine gun only.
    EXPECT_TRUE(Said("bought weapon Machine gun for $1500 money=500")) << out.str();
    EXPECT_TRUE(Said("comic 0 shown")) << out.str();
    EXPECT_TRUE(GameData::GetCar(0).hasCar);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[game::CarSaveInfo::kWeapon], 0);
    EXPECT_EQ(GameData::PlayerMoney(), 500);
    EXPECT_EQ(GameData::PlayerCCar(), 0);
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Running);
}

TEST_F(AutopilotFlowTest, RichEnoughItBuysTheNextCarArmsItAndUpgradesDownToTheReserve) {
    game::CarSaveInfo owned = GameData::GetCar(0);
    owned.hasCar = true;
    owned.cu[game::CarSaveInfo::kWeapon] = 0;
    GameData::SaveCar(0, owned);
    GameData::SaveWeaponUpgrade(0, 0, -1);
    game::CarSaveInfo fitted = GameData::GetSelectedCar(0);
    fitted.cu[game::CarSaveInfo::kWeapon] = 0;
    GameData::SaveSelectedCar(0, fitted);
    GameData::SetPlayerMoney(46000);
    GameData::SetCMission(2);
    Start("S2", ap::Options{});
    ASSERT_TRUE(Run(5 * kMinute, [&] { return Scene() == "S3"; })) << out.str() << log;
    // 46000 - 25000 leaves the headroom: the Viper, then its dearest affordable gun.
    EXPECT_TRUE(Said("bought car Viper for $25000 money=21000")) << out.str();
    EXPECT_TRUE(Said("bought weapon Rocket launcher for $6000 money=15000")) << out.str();
    EXPECT_TRUE(GameData::GetCar(1).hasCar);
    EXPECT_EQ(GameData::PlayerCCar(), 1);
    EXPECT_EQ(GameData::GetSelectedCar(1).cu[game::CarSaveInfo::kWeapon], 1);
    // Then upgrades, dearest first, while the reserve stays: nothing cheaper than $1000 is left
    // to buy, so the money ends between the reserve and the reserve plus that.
    EXPECT_GE(GameData::PlayerMoney(), ap::kReserve);
    EXPECT_LT(GameData::PlayerMoney(), ap::kReserve + 1000);
    EXPECT_GE(GameData::LoadWeaponUpgrade(1, 1), 0);  // the rocket launcher's first upgrade
}

TEST_F(AutopilotFlowTest, TheMainMenuChoosesTheJoystickOnceThenContinues) {
    GameData::SetCControls(0);
    Start("S1", ap::Options{});
    ASSERT_TRUE(Run(kMinute, [&] { return Scene() == "S2"; })) << out.str() << log;
    EXPECT_EQ(GameData::CControls(), 1);
    EXPECT_TRUE(Said("controls set to the joystick")) << out.str();
}

TEST_F(AutopilotFlowTest, TheLevelSelectOpensTheSecondCityThroughItsComic) {
    GameData::SetCMission(11);
    GameData::SetPlayerCCar(0);
    game::CarSaveInfo owned = GameData::GetCar(0);
    owned.hasCar = true;
    GameData::SaveCar(0, owned);
    Start("S3", ap::Options{});
    ASSERT_TRUE(Run(kMinute, [&] { return Scene() == "S7"; })) << out.str() << log;
    EXPECT_TRUE(Said("comic 2 shown")) << out.str();
}

void AutopilotFlowTest::Start(const char* scene, ap::Options opt, Scripted::Policy policy) {
    opt.out = &out;
    std::unique_ptr<ap::Player> player;
    if (policy) player = std::make_unique<Scripted>(std::move(policy));
    else player = std::make_unique<Teleporter>();
    pilot = engine->AddService<ap::Autopilot>(*engine, opt, std::move(player));
    engine->LoadScene(scene);
}

// With the game's own pilot: the yard's last main mission won, its two side missions are played
// before the goal counts; without a goal the city is then left by the pause panel's garage.
TEST_F(AutopilotFlowTest, SideMissionsLeftAfterTheLastMainWinComeFirst) {
    for (int until : {7, 0}) {
        SCOPED_TRACE(until);
        TearDown();
        SetUp();
        out.str("");
        PrepareYard(7);
        ap::Options opt;
        opt.until = until;
        opt.out = &out;
        pilot = engine->AddService<ap::Autopilot>(*engine, opt);
        engine->LoadScene("MissionYard");
        ASSERT_TRUE(Run(6 * kMinute, [&] { return Scene() == "S2"; })) << out.str();
        const std::string s = out.str();
        const size_t left = s.find("autopilot: side missions left in MissionYard; they come first\n");
        ASSERT_NE(left, std::string::npos) << s;
        EXPECT_NE(s.find("autopilot: side mission 4 done", left), std::string::npos) << s;
        EXPECT_NE(s.find("autopilot: side mission 7 done", left), std::string::npos) << s;
        const size_t swept = s.find("autopilot: side missions of MissionYard done\n", left);
        ASSERT_NE(swept, std::string::npos) << s;
        EXPECT_EQ(GameData::GetMissionAdditive(4), 1);
        EXPECT_EQ(GameData::GetMissionAdditive(7), 1);
        if (until == 7) {
            EXPECT_EQ(pilot->outcome(), ap::Outcome::Done);
            EXPECT_NE(s.find("autopilot: reached mission 7 t=", swept), std::string::npos) << s;
        } else {
            EXPECT_EQ(Scene(), "S2");
            EXPECT_EQ(pilot->outcome(), ap::Outcome::Running);
        }
    }
}

// A car held fast while the pilot wants to move (here frozen in place) is taken out as a player
// would: the pause panel's garage, and back to the city from its start.
TEST_F(AutopilotFlowTest, ACarHeldFastGoesOutByTheGarage) {
    PrepareYard(1);
    Start("MissionYard", ap::Options{}, [](int, wt::Engine&) {
        if (wt::GameObject* car = game::PlayerCarObject())
            if (auto* body = car->GetComponent<wt::Rigidbody>()) body->constraints = wt::RigidbodyConstraints::FreezeAll;
        return 1.0f;
    });
    ASSERT_TRUE(Run(2 * kMinute, [&] { return Scene() == "S2"; })) << out.str();
    const std::string s = out.str();
    const size_t held = s.find("autopilot: held fast at (");
    ASSERT_NE(held, std::string::npos) << s;
    EXPECT_NE(s.find(" for 45.0 s while driving ahead; out by the garage money=300", held), std::string::npos) << s;
    EXPECT_EQ(Scene(), "S2");
}

// The yard's own fight is offered outside the mission list: it is named as what it is, not as
// the nearest side mission, and nothing is stored for it.
TEST_F(AutopilotFlowTest, AFightOfTheScenesOwnIsReportedAsItself) {
    PrepareYard(8);  // no main mission left in the yard
    GameData::SaveMissionAdditive(4);
    GameData::SaveMissionAdditive(7);
    ap::Options opt;
    opt.out = &out;
    pilot = engine->AddService<ap::Autopilot>(*engine, opt);
    engine->LoadScene("MissionYard");
    ASSERT_TRUE(Run(4 * kMinute, [&] { return out.str().find("StandaloneFight done") != std::string::npos; }))
        << out.str();
    const std::string s = out.str();
    EXPECT_NE(s.find("autopilot: fight StandaloneFight (StandaloneKillMission) accepted t="), std::string::npos) << s;
    EXPECT_NE(s.find("autopilot: fight StandaloneFight done t="), std::string::npos) << s;
    EXPECT_EQ(s.find("side mission"), std::string::npos) << s;
    EXPECT_EQ(GameData::CMission(), 8);
}

// The game's pilot, wrecked once when `when` first holds.
class WreckedOnce : public ap::Player {
public:
    explicit WreckedOnce(std::function<bool(wt::Engine&)> when) : when_(std::move(when)), pilot_(ap::MakePlayPilot(1)) {}
    void Step(wt::Engine& e, float dt) override {
        if (!wrecked_ && when_(e))
            if (game::PlayerHealth* h = game::PlayerHealth::instance()) {
                h->ApplyDamage(100000);
                wrecked_ = true;
            }
        pilot_->Step(e, dt);
    }
    void Release() override { pilot_->Release(); }
    void Reset() override { pilot_->Reset(); }
    std::string Doing() const override { return pilot_->Doing(); }
    bool WantsMission(const std::string& n) const override { return pilot_->WantsMission(n); }

private:
    std::function<bool(wt::Engine&)> when_;
    bool wrecked_ = false;
    std::unique_ptr<ap::Player> pilot_;
};

// The game's pilot, hurt once at the start.
class HurtAtStart : public ap::Player {
public:
    HurtAtStart() : pilot_(ap::MakePlayPilot(1)) {}
    void Step(wt::Engine& e, float dt) override {
        if (!hurt_)
            if (game::PlayerHealth* h = game::PlayerHealth::instance()) {
                h->ApplyDamage(h->currentHealth * 8 / 10);
                hurt_ = true;
            }
        pilot_->Step(e, dt);
    }
    void Release() override { pilot_->Release(); }
    void Reset() override { pilot_->Reset(); }
    std::string Doing() const override { return pilot_->Doing(); }
    bool WantsMission(const std::string& n) const override { return pilot_->WantsMission(n); }

private:
    bool hurt_ = false;
    std::unique_ptr<ap::Player> pilot_;
};

// A wreck does not end the scene's own fight (it is not offered again): when the car comes back
// and wins it, the win is still reported as that fight's.
TEST_F(AutopilotFlowTest, AFightWonAfterAWreckIsStillReportedAsItself) {
    PrepareYard(8);
    GameData::SaveMissionAdditive(4);
    GameData::SaveMissionAdditive(7);
    ap::Options opt;
    opt.out = &out;
    auto inFight = [](wt::Engine& e) {
        for (game::StandaloneKillMission* m : e.FindObjectsOfType<game::StandaloneKillMission>())
            if (m->activeM && !m->done()) return true;
        return false;
    };
    pilot = engine->AddService<ap::Autopilot>(*engine, opt, std::make_unique<WreckedOnce>(inFight));
    engine->LoadScene("MissionYard");
    ASSERT_TRUE(Run(5 * kMinute, [&] { return out.str().find(" done t=") != std::string::npos; })) << out.str();
    ExpectInOrder({"autopilot: fight StandaloneFight (StandaloneKillMission) accepted t=",
                   "autopilot: wrecked during fight StandaloneFight (StandaloneKillMission); starting again",
                   "autopilot: fight StandaloneFight done t="});
    EXPECT_EQ(out.str().find("no mission done"), std::string::npos) << out.str();
}

// The pilot answers a station's panel itself; what it paid there is reported, so every change of
// money has a line.
TEST_F(AutopilotFlowTest, APaymentAtAStationIsReported) {
    PrepareYard(1);
    GameData::SetPlayerMoney(5000);
    ap::Options opt;
    opt.out = &out;
    pilot = engine->AddService<ap::Autopilot>(*engine, opt, std::make_unique<HurtAtStart>());
    engine->LoadScene("MissionYard");
    ASSERT_TRUE(Run(2 * kMinute, [&] { return out.str().find(" at a station money=") != std::string::npos; }))
        << out.str();
    const std::string s = out.str();
    const size_t at = s.find("autopilot: paid $");
    ASSERT_NE(at, std::string::npos) << s;
    const int paid = std::stoi(s.substr(at + 17));
    EXPECT_GT(paid, 0);
    EXPECT_NE(s.find(" at a station money=" + std::to_string(5000 - paid) + "\n", at), std::string::npos) << s;
    EXPECT_EQ(GameData::PlayerMoney(), 5000 - paid);
}

// A side mission once won stays won: the start again after a wreck must not put up a fresh copy
// of it (which would be offered and paid once more).
TEST_F(AutopilotFlowTest, AWreckAfterASideWinDoesNotOfferThatSideMissionAgain) {
    PrepareYard(8);
    GameData::SaveMissionAdditive(4);  // the side brawl (7) is left: it has a template to rebuild from
    ap::Options opt;
    opt.out = &out;
    pilot = engine->AddService<ap::Autopilot>(*engine, opt, std::make_unique<WreckedOnce>([](wt::Engine&) { return GameData::GetMissionAdditive(7) == 1; }));
    engine->LoadScene("MissionYard");
    ASSERT_TRUE(Run(4 * kMinute, [&] { return out.str().find("autopilot: wrecked; starting again money=") != std::string::npos; }))
        << out.str();
    ASSERT_NE(out.str().find("autopilot: side mission 7 done"), std::string::npos) << out.str();
    engine->StepSeconds(3);
    for (game::MissionPoint* m : engine->FindObjectsOfType<game::MissionPoint>())
        EXPECT_TRUE(m->done() || !m->IsAdditive()) << m->gameObject()->name() << " is offered again";
}

// The end of level 1 with a side mission left: the last win leads through the garage and comic
// 1, the level select picks Rustport again for the side mission, its win leads on to the level
// select, and level 2 opens with its comic.
TEST_F(AutopilotFlowTest, TheEndOfALevelSweepsUpItsSideMissionsThenOpensTheNext) {
    PrepareLevelEnd(10, {1, 2, 3});
    Start("S5", ap::Options{}, nullptr);
    ASSERT_TRUE(Run(5 * kMinute, [&] { return Scene() == "S7"; })) << out.str();
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder({"autopilot: mission 10 done",
                                           "autopilot: side missions left in S5; they come first\n",
                                           "autopilot: comic 1 shown\n",
                                           "autopilot: scene S2",
                                           "autopilot: scene S5",
                                           "autopilot: side mission 4 done",
                                           "autopilot: fight StandaloneFight done",
                                           "autopilot: side missions of S5 done\n",
                                           "autopilot: scene S3",
                                           "autopilot: comic 2 shown\n"}));
    EXPECT_EQ(GameData::CMission(), 11);
    EXPECT_EQ(GameData::GetMissionAdditive(4), 1);
    EXPECT_EQ(GameData::ComixShow(), -1);
}

// A city's fight won before the level's last win is not played again: when the city is entered
// again for a side mission left (its fight on offer again), that side mission ends the sweep.
TEST_F(AutopilotFlowTest, ACityFightWonBeforeTheLevelEndIsNotPlayedAgain) {
    PrepareLevelEnd(10, {1, 2, 3});
    ap::Options opt;
    opt.out = &out;
    pilot = engine->AddService<ap::Autopilot>(*engine, opt, std::make_unique<Teleporter>(true));
    engine->LoadScene("S5");
    ASSERT_TRUE(Run(5 * kMinute, [&] { return Scene() == "S7"; })) << out.str();
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder({"autopilot: fight StandaloneFight done", "autopilot: mission 10 done",
                                           "autopilot: side missions left in S5; they come first\n",
                                           "autopilot: scene S5", "autopilot: side mission 4 done",
                                           "autopilot: side missions of S5 done\n", "autopilot: comic 2 shown\n"}));
    const std::string s = out.str();
    EXPECT_EQ(s.find("StandaloneFight done"), s.rfind("StandaloneFight done")) << s;
}

// The end of the campaign with a side mission of Ironhill left: the last win leads through the
// garage and the end comic, Ironhill again for the side mission, and then the run is done.
TEST_F(AutopilotFlowTest, TheLastWinAndTheLastSideMissionEndTheCampaign) {
    PrepareLevelEnd(20, {6, 7, 8});
    Start("S7", ap::Options{}, nullptr);
    ASSERT_TRUE(Run(5 * kMinute)) << out.str();
    EXPECT_EQ(pilot->outcome(), ap::Outcome::Done) << out.str();
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder({"autopilot: mission 20 done",
                                           "autopilot: side missions left in S7; they come first\n",
                                           "autopilot: comic 4 shown\n",
                                           "autopilot: scene S2",
                                           "autopilot: scene S7",
                                           "autopilot: side mission 9 done",
                                           "autopilot: fight StandaloneQuay done",
                                           "autopilot: side missions of S7 done\n",
                                           "autopilot: campaign done t="}));
    EXPECT_EQ(GameData::CMission(), 21);
    EXPECT_EQ(GameData::GetMissionAdditive(9), 1);
    EXPECT_EQ(GameData::ComixShow(), -1);
}

// The buying rule on what the screens showed.
TEST(AutopilotShopRule, CarsAndItems) {
    const std::vector<ap::CarSeen> none = {{"A", false, 8000}, {"B", false, 25000}, {"C", false, 42000}};
    const std::vector<ap::CarSeen> first = {{"A", true, 0}, {"B", false, 25000}, {"C", false, 42000}};
    const std::vector<ap::CarSeen> second = {{"A", true, 0}, {"B", true, 0}, {"C", false, 42000}};
    struct CarCase {
        const std::vector<ap::CarSeen>* cars;
        int money, buy;
    } carCases[] = {
        {&none, 7999, -1}, {&none, 8000, 0},                        // the first car only has to be paid
        // the next car leaves the money for its gun, the gun's first upgrades and some armour
        {&first, 25000 + ap::kCarHeadroom - 1, -1}, {&first, 25000 + ap::kCarHeadroom, 1},
        {&second, 42000 + ap::kCarHeadroom - 1, -1}, {&second, 42000 + ap::kCarHeadroom, 2},
    };
    for (const auto& c : carCases) EXPECT_EQ(ap::ChooseCar(*c.cars, c.money), c.buy) << c.money;
    EXPECT_EQ(ap::CarToDrive(none), -1);
    EXPECT_EQ(ap::CarToDrive(first), 0);

    std::vector<ap::ItemSeen> items(4);
    items[0].weapon = true, items[0].price = 1500;
    items[1].weapon = true, items[1].price = 6000;
    items[2].category = 1, items[2].price = 3500;
    items[3].category = 2, items[3].price = 1200;
    struct ItemCase {
        int money;
        bool fitted;
        int pick;
    } itemCases[] = {
        {1400, false, -1}, {1500, false, 0}, {6000, false, 1},       // no gun: the dearest one paid for
        {2699, true, -1}, {2700, true, 3}, {5000, true, 2}, {99999, true, 2},  // then parts, reserve kept
    };
    for (const auto& c : itemCases) EXPECT_EQ(ap::ChooseItem(items, c.money, c.fitted), c.pick) << c.money;
    EXPECT_EQ(ap::ParseMoney("$12500"), 12500);
    EXPECT_EQ(ap::ParseMoney("-$8000"), 8000);
    EXPECT_EQ(ap::ParseMoney("none"), -1);
}

}  // namespace
