// The HUD's labels and button handlers: scores, rewards, the pause's two exits, mission offers,
// comics and scene changes, the rewarded continue and the control-scheme widgets.
#include "engine/input/input.h"
#include "game/core/mission_manager.h"
#include "game/missions/map_panel.h"
#include "game/vehicle/driver_input.h"
#include "hud_fixture.h"
#include "tests/game/service_fakes.h"

namespace hud_test {
namespace {

using game::GameData;
using game::GameHud;
using game::GameMenu;

TEST_F(HudFixture, AddScoresShowsTheRewardPaysAtOnceAndFadesInRealTime) {
    GameData::SetPlayerMoney(1000);
    GameHud::AddScores(50);
    EXPECT_EQ(Text(hud->textScores), "+ 50$");
    EXPECT_FLOAT_EQ(hud->textScores->alpha(), 1);
    EXPECT_EQ(GameData::PlayerMoney(), 1050);
    GameMenu::PauseGame(true);  // the fade plays on while paused
    Real(0.45f);
    EXPECT_FLOAT_EQ(hud->textScores->alpha(), 1);
    Real(0.5f);
    EXPECT_GT(hud->textScores->alpha(), 0.1f);
    EXPECT_LT(hud->textScores->alpha(), 0.9f);
    Real(0.6f);
    EXPECT_FLOAT_EQ(hud->textScores->alpha(), 0);
    // The fade touches alpha alone, so the last reward's text stays in the label after it has
    // become invisible.
    EXPECT_EQ(wt::ui::LabelText("TextScores"), "+ 50$");
}

TEST_F(HudFixture, LabelSettersWriteTheirLabels) {
    GameHud::SetMissionMoney(1000);
    EXPECT_EQ(Text(hud->textMissionMoney), "$1000");
    EXPECT_EQ(Text(hud->textAMissionMoney), "$1000");
    // The weapon and the car set their labels at their own start, maybe before the HUD
    // registered itself: the HUD is looked up.
    GameMenu::myGameMenu = wt::Ref<GameMenu>();
    GameHud::SetBullets(42);
    EXPECT_EQ(Text(hud->textBullets), "42");
    // Cleared a second time, because the setter before it may already have restored the reference;
    // the call through IHudPanels has to find the HUD by itself too.
    GameMenu::myGameMenu = wt::Ref<GameMenu>();
    game::Call(&game::IHudPanels::ShowHealth, 77);
    EXPECT_EQ(Text(hud->textHealth), "77");
    // The lookup also stores what it found, so later calls can use the reference again.
    EXPECT_EQ(GameMenu::myGameMenu.get().get(), hud);
}

// Each static setter has to cope with a destroyed HUD. AddScores still pays without its label: 10
// + 5 gives 15.
TEST_F(HudFixture, SettersWithoutAHudDoNothing) {
    wt::Destroy(hud->gameObject());
    engine->Step();
    GameData::SetPlayerMoney(10);
    GameHud::SetBullets(1);
    GameHud::SetHealth(1);
    GameHud::SetMissionMoney(1);
    GameHud::AddScores(5);
    GameMenu::ShowPanel("PanelPause");
    EXPECT_EQ(GameData::PlayerMoney(), 15);
}

// mStart decides which exit the pause panel offers: false shows the way back to the start and
// hides the restart, true does the reverse. Both rounds use the same HUD, so each button has to be
// switched off as well as on.
TEST_F(HudFixture, PauseOffersBackToStartOutsideAMainMissionAndRestartDuringOne) {
    wt::GameObject* session = engine->CreateObject("Session");
    session->SetActive(false);  // registered, not woken: it would spawn a car
    auto* mm = session->AddComponent<game::MissionManager>();
    game::MissionManager::instance = wt::Ref<game::MissionManager>(mm);
    GameData::SetPlayerMoney(1234);
    for (bool mainMission : {false, true}) {
        mm->mStart = mainMission;
        hud->BtnPause();
        EXPECT_EQ(Text(hud->textPauseBalance), "$1234");
        EXPECT_EQ(hud->btnRestartGameObject->activeSelf(), mainMission);
        EXPECT_EQ(hud->btnToBaseGameObject->activeSelf(), !mainMission);
        Real(0.3f);
        hud->BtnResume();
        // Time runs at full speed again here, which lets the pause panel go inactive before the
        // next round opens it.
        Real(0.3f);
    }
}

// Cancelling has to drop the listener of the refused offer. If it stayed, the second start would
// run both and give {1, 2} instead of {2}.
TEST_F(HudFixture, CancelledOfferDoesNotStartWithTheNextOne) {
    std::vector<int> started;
    hud->onMStart.Add([&] { started.push_back(1); });
    GameMenu::ShowPanel("PanelMission");
    GameMenu::PauseGame(true);
    // Not while the panel is still transparent; once it has faded in.
    EXPECT_EQ(wt::ui::Click("BtnMCancel"), wt::ui::ClickResult::NotVisible);
    // The fade runs in real time, so 0.3 s is enough to make the button clickable although the
    // game is paused.
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("BtnMCancel"), wt::ui::ClickResult::Clicked);
    EXPECT_FALSE(GameMenu::paused());
    Real(0.3f);
    EXPECT_FALSE(Active("PanelMission"));

    hud->onMStart.Add([&] { started.push_back(2); });
    GameMenu::ShowPanel("PanelMission");
    GameMenu::PauseGame(true);
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("BtnMStart"), wt::ui::ClickResult::Clicked);
    EXPECT_EQ(started, std::vector<int>{2});
    EXPECT_FALSE(GameMenu::paused());
}

// The first listener empties the list during the very call that is running it. The second must
// still get its one call, and the list must be empty afterwards, so the event cannot depend on its
// live list while it runs.
TEST_F(HudFixture, StartedMissionMayDropEveryListenerWhileTheEventRuns) {
    int calls2 = 0;
    hud->onMStart.Add([&] { hud->onMStart.RemoveAll(); });
    hud->onMStart.Add([&] { ++calls2; });
    hud->BtnMStart();
    EXPECT_EQ(calls2, 1);
    EXPECT_EQ(hud->onMStart.size(), 0u);
}

// Enabling sets up the event and the button handlers anew. The listener added before must be gone,
// and the exact lists of click names would show any handler that was added twice.
TEST_F(HudFixture, ReEnablingGivesAFreshStartEventAndNoDuplicateHandlers) {
    hud->onMStart.Add([] {});
    hud->SetEnabled(false);
    hud->SetEnabled(true);
    EXPECT_EQ(hud->onMStart.size(), 0u);
    auto* pause = engine->FindAllByName("BtnPause").front()->GetComponent<wt::UIButton>();
    EXPECT_EQ(pause->clickNames(), std::vector<std::string>{"BtnPause"});
    auto* toBase = hud->btnToBaseGameObject->GetComponent<wt::UIButton>();
    // This button carries two handlers; the comparison fixes their order as well as their number.
    EXPECT_EQ(toBase->clickNames(), (std::vector<std::string>{"BtnWStartP", "ShowAd"}));
}

// Completion and garage exits with and without a pending comic.
struct ComicCase {
    // Name of the HUD operation, resolved through the type's operation table instead of a direct
    // call.
    const char* handler;
    // Comic waiting to be shown; -1 means none.
    int pendingComic;
    int storedMission;
    // Scene loads expected, in order; empty means that the handler stays in the scene.
    std::vector<std::string> loads;
    // Expected value of calls.comicToGarage after the handler has run.
    bool garageFlag;
    // A comic that was loaded is used up and leaves -1; one that was passed over keeps its number.
    int pendingAfter;
};

class ComicExits : public HudFixture, public ::testing::WithParamInterface<ComicCase> {};

TEST_P(ComicExits, LoadTheRightScene) {
    const ComicCase& c = GetParam();
    GameData::SetComixShow(c.pendingComic);
    GameData::SetCMission(c.storedMission);
    // Preset to the opposite of the expected value, so the check passes only if the handler really
    // writes the flag.
    calls.comicToGarage = !c.garageFlag;
    GameMenu::ShowPanel("PanelMissionC");
    GameMenu::PauseGame(true);
    Real(0.3f);
    hud->Type().FindOp(c.handler)->call(hud);
    EXPECT_EQ(calls.loads, c.loads);
    EXPECT_EQ(GameData::ComixShow(), c.pendingAfter);
    // With mission 11 stored the handler loads S3 and no comic, so the flag is not checked there.
    if (c.storedMission != 11) {
        EXPECT_EQ(calls.comicToGarage, c.garageFlag);
    }
}

// With comic 2 pending and mission 3 stored, BtnMCContinue loads "comic 2" and leaves -1. With
// mission 11 stored, the same button loads S3 instead and comic 2 stays pending. The garage
// buttons load S2 unless a comic comes first, and set the flag in either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComicExits,
    ::testing::Values(ComicCase{"BtnMCContinue", 2, 3, {"comic 2"}, false, -1},
                      ComicCase{"BtnMCContinue", -1, 3, {}, false, -1},
                      ComicCase{"BtnMCContinue", 2, 11, {"S3"}, false, 2},
                      ComicCase{"BtnMCGarage", 2, 3, {"comic 2"}, true, -1},
                      ComicCase{"BtnMCGarage", -1, 3, {"S2"}, true, -1},
                      ComicCase{"BtnMFGarage", -1, 3, {"S2"}, true, -1},
                      ComicCase{"BtnFCGarage", 4, 3, {"comic 4"}, true, -1}));

TEST_F(HudFixture, ContinueResumesAndHidesTheCompletionPanel) {
    GameMenu::ShowPanel("PanelMissionC");
    GameMenu::PauseGame(true);
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("BtnMCContinue"), wt::ui::ClickResult::Clicked);
    EXPECT_FALSE(GameMenu::paused());
    Real(0.3f);
    EXPECT_FALSE(Active("PanelMissionC"));
}

// Both garage exits ask for an interstitial and load S2. Opening the pause brings up a banner, so
// the zero count shows that BtnPGarage takes it down again.
TEST_F(HudFixture, GarageExitsRequestAnInterstitialFirst) {
    hud->BtnPause();
    hud->BtnPGarage();
    EXPECT_EQ(calls.interstitials, 1);
    EXPECT_EQ(calls.banners, 0);
    hud->BtnWGarage();
    EXPECT_EQ(calls.interstitials, 2);
    EXPECT_EQ(calls.loads, (std::vector<std::string>{"S2", "S2"}));
}

// One click has to run both handlers of the button: the first resumes the game, the second
// requests the ad.
TEST_F(HudFixture, BackToStartButtonAlsoRequestsAnInterstitial) {
    hud->BtnPause();
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("BtnToBase"), wt::ui::ClickResult::Clicked);
    EXPECT_EQ(calls.interstitials, 1);
    EXPECT_FALSE(GameMenu::paused());
}

// The video service starts out not ready, so the first click shows the notice and no video. The
// second click, with a video ready, shows the video and no notice.
TEST_F(HudFixture, RewardedButtonPlaysAVideoOrShowsTheNoticeForAWhileOfGameTime) {
    GameMenu::ShowPanel("PanelWasted");
    GameMenu::PauseGame(true);
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("RewContinueBtn"), wt::ui::ClickResult::Clicked);
    EXPECT_TRUE(hud->rewBaloon->activeSelf());
    EXPECT_EQ(calls.rewardedShown, 0);
    // Under the pause the notice's timer would run at a thousandth of its speed. Resuming this way
    // leaves the panel open, so its button can be clicked again later.
    GameMenu::PauseGame(false);
    Real(2.5f);
    EXPECT_TRUE(hud->rewBaloon->activeSelf());
    // The notice is still up 2.5 s after resuming and gone at 2.9 s, so its time ends between the
    // two.
    Real(0.4f);
    EXPECT_FALSE(hud->rewBaloon->activeSelf());
    EXPECT_TRUE(Active("PanelWasted"));  // nothing else changes

    rewardedReady = true;
    EXPECT_EQ(wt::ui::Click("RewContinueBtn"), wt::ui::ClickResult::Clicked);
    EXPECT_EQ(calls.rewardedShown, 1);
    EXPECT_FALSE(hud->rewBaloon->activeSelf());
}

// A missing service has to count as "no video ready": the button shows its notice instead of
// failing on the absent interface.
TEST_F(HudFixture, WithoutAnAdServiceNoVideoIsReady) {
    game::Services::Clear<game::IAds>();
    GameMenu::ShowPanel("PanelWasted");
    GameMenu::PauseGame(true);
    Real(0.3f);
    EXPECT_EQ(wt::ui::Click("RewContinueBtn"), wt::ui::ClickResult::Clicked);
    EXPECT_TRUE(hud->rewBaloon->activeSelf()) << "the notice, as when no video is loaded";
}

// The reward arrives through the IHudPanels interface, not through a button. It has to resume as
// well as hide, since the panel's deactivation waits for game time.
TEST_F(HudFixture, RewardCallbackClosesTheWastedPanelAndResumes) {
    GameMenu::ShowPanel("PanelWasted");
    GameMenu::PauseGame(true);
    game::Call(&game::IHudPanels::RewardedContinue);
    EXPECT_FALSE(GameMenu::paused());
    Real(0.3f);
    EXPECT_FALSE(Active("PanelWasted"));
}

// No MissionManager is created here, so the retry finds no mission to restart; the ad request, the
// resume and the closing of the panel must not depend on one.
TEST_F(HudFixture, TryAgainWithoutASessionStillClosesThePanel) {
    GameMenu::ShowPanel("PanelMissionF");
    GameMenu::PauseGame(true);
    hud->BtnMFTry();
    EXPECT_EQ(calls.interstitials, 1);
    EXPECT_FALSE(GameMenu::paused());
    Real(0.3f);
    EXPECT_FALSE(Active("PanelMissionF"));
}

// Opening the map has three effects that must come together: the map view is open, its panel is
// active and the game is paused.
TEST_F(HudFixture, MapOpensPausedAndAsksTheMapView) {
    hud->M();
    game::MapPanel* map = game::MapPanel::Find();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isOpen());
    EXPECT_TRUE(Active("PanelMap"));
    EXPECT_TRUE(GameMenu::paused());
}

// Which widgets each control scheme brings up.
struct SchemeWidgets {
    const char* op;
    // Widgets that must be active after the operation; the others of the five must stay inactive.
    std::vector<const char*> shown;
};

class ControlSchemes : public HudFixture, public ::testing::WithParamInterface<SchemeWidgets> {};

TEST_P(ControlSchemes, ActivateTheirWidgets) {
    const std::vector<const char*> all = {"BtnLeft", "BtnRight", "BtnBrake", "BtnGas", "Joystick"};
    // Nothing is up at the start, so whatever is active later was brought up by the operation
    // under test. The search has to include inactive objects, or it would not find these at all.
    for (const char* n : all) ASSERT_FALSE(engine->FindAllByName(n, true).front()->activeSelf()) << n;
    hud->Type().FindOp(GetParam().op)->call(hud);
    for (const char* n : all) {
        // One side is made a std::string so that the text is compared; two plain char pointers
        // would compare addresses.
        bool expected = std::find_if(GetParam().shown.begin(), GetParam().shown.end(),
                                     [&](const char* s) { return std::string(s) == n; }) !=
                        GetParam().shown.end();
        EXPECT_EQ(engine->FindAllByName(n, true).front()->activeSelf(), expected) << n;
    }
    EXPECT_TRUE(engine->Find("BtnFire") != nullptr);  // fire is there in every scheme
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ControlSchemes,
    ::testing::Values(SchemeWidgets{"BtnControllerGUI", {"BtnLeft", "BtnRight", "BtnBrake", "BtnGas"}},
                      SchemeWidgets{"JoyControllerGUI", {"Joystick"}},
                      SchemeWidgets{"AccControllerGUI", {"BtnBrake", "BtnGas"}}));

// The same pressing flag is driven two ways: at once by a press on the widget, and during an
// engine step by the keys, Up for gas and Space for fire.
TEST_F(HudFixture, HeldButtonsAndKeysDriveThePedalsAndTheFireButton) {
    // The pedals are inactive until a control scheme brings them up, and Find has to return the
    // gas button.
    hud->BtnControllerGUI();
    auto* gas = engine->Find("BtnGas")->GetComponent<game::PedalButton>();
    auto* fire = engine->Find("BtnFire")->GetComponent<game::FireButton>();
    EXPECT_TRUE(wt::ui::PressButton("BtnGas", true));
    EXPECT_TRUE(gas->pressing);
    EXPECT_TRUE(wt::ui::PressButton("BtnGas", false));
    EXPECT_FALSE(gas->pressing);

    auto* in = engine->GetService<wt::InputState>();
    in->SetKey("Space", true);
    in->SetKey("Up", true);
    engine->Step();
    EXPECT_TRUE(fire->pressing);
    EXPECT_TRUE(gas->pressing);
    in->SetKey("Space", false);
    in->SetKey("Up", false);
    // The release is also noticed only in a step; without this one the flags would still be set.
    engine->Step();
    EXPECT_FALSE(fire->pressing);
    EXPECT_FALSE(gas->pressing);
}

// Only the stored scheme 0 is set; no scheme operation is called on the HUD here. The driver input
// has to bring the widgets up and then link to them within one step.
TEST_F(HudFixture, DriverInputFindsTheHudsPedals) {
    GameData::SetCControls(0);
    auto* di = engine->CreateObject("DriverInput")->AddComponent<game::DriverInput>();
    engine->Step();
    EXPECT_TRUE(engine->Find("BtnGas") != nullptr);  // the scheme's widgets came up
    ASSERT_TRUE(di->w);
    EXPECT_EQ(di->w->gameObject()->name(), "BtnGas");
    EXPECT_EQ(di->d->gameObject()->name(), "BtnRight");
}

}  // namespace
}  // namespace hud_test
