// Showing and hiding panels: fades and the pause slide run in real time, the deactivation after
// a hide in game time.
#include "hud_fixture.h"

namespace hud_test {
namespace {

using game::GameMenu;

// Panels are addressed by name, and an unknown name is ignored without an error. A missing or
// renamed panel would therefore simply never appear, and this list is what catches it.
TEST_F(HudFixture, EveryAddressedPanelIsInTheListAndStartsHidden) {
    for (const char* name : {"PanelPause", "PanelBgPause", "PanelMission", "PanelMM", "PanelMA",
                             "PanelMissionC", "PanelMissionF", "PanelWasted", "PanelMap",
                             "PanelRPoint", "PanelRA", "PanelRH"}) {
        wt::GameObject* p = Panel(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->activeSelf()) << name;
        EXPECT_NE(p->GetComponent<wt::UIPanel>(), nullptr) << name;
    }
}

// The pause scales time by 0.001, so a fade in game time would still be near zero after 0.3 s.
// Here alpha goes from 0 through a middle value at 0.1 s to 1 at 0.3 s.
TEST_F(HudFixture, ShownPanelFadesInInRealTimeWhilePaused) {
    GameMenu::PauseGame(true);
    GameMenu::ShowPanel("PanelMissionF");
    EXPECT_TRUE(Active("PanelMissionF"));
    EXPECT_FLOAT_EQ(Alpha("PanelMissionF"), 0);
    Real(0.1f);
    EXPECT_GT(Alpha("PanelMissionF"), 0.2f);
    EXPECT_LT(Alpha("PanelMissionF"), 0.8f);
    Real(0.2f);
    EXPECT_FLOAT_EQ(Alpha("PanelMissionF"), 1);
}

// The 5.3 s waited under the pause count as about 0.005 s of game time. After 0.2 s at full speed
// the panel is still active at about 0.205 s, and after 0.1 s more, at about 0.305 s, it is not.
TEST_F(HudFixture, HiddenPanelFadesInRealTimeButGoesInactiveInGameTime) {
    GameMenu::ShowPanel("PanelWasted");
    Real(0.3f);
    GameMenu::PauseGame(true);
    GameMenu::HidePanel("PanelWasted");
    Real(0.3f);
    EXPECT_FLOAT_EQ(Alpha("PanelWasted"), 0);
    Real(5);  // 5 ms of game time: the deactivation is still far off
    EXPECT_TRUE(Active("PanelWasted"));
    GameMenu::PauseGame(false);
    Real(0.2f);
    EXPECT_TRUE(Active("PanelWasted"));
    Real(0.1f);
    EXPECT_FALSE(Active("PanelWasted"));
}

// This panel moves instead of fading: alpha is 1 from the start while x goes from -700 to 0 in at
// most 0.3 s of real time, and back again when it is hidden.
TEST_F(HudFixture, PausePanelSlidesInFromTheLeftAndBack) {
    GameMenu::ShowPanel("PanelPause");
    wt::Transform* t = Panel("PanelPause")->transform();
    EXPECT_FLOAT_EQ(Alpha("PanelPause"), 1);
    EXPECT_EQ(GameMenu::pauseBgV3.get(), (wt::Vec3{-700, 0, 0}));
    EXPECT_NEAR(t->position().x, -700, 1e-3);
    GameMenu::PauseGame(true);
    Real(0.1f);
    EXPECT_GT(t->position().x, -650);
    EXPECT_LT(t->position().x, -50);
    Real(0.2f);
    EXPECT_NEAR(t->position().x, 0, 1e-3);
    GameMenu::HidePanel("PanelPause");
    Real(0.3f);
    EXPECT_NEAR(t->position().x, -700, 1e-3);
    EXPECT_TRUE(Active("PanelPause"));  // game time has hardly moved
}

// A hide of an unknown name must not schedule HideDelay either, since there would be no panel for
// it to deactivate.
TEST_F(HudFixture, UnknownPanelNamesAreIgnored) {
    GameMenu::ShowPanel("PanelNope");
    GameMenu::HidePanel("PanelNope");
    Real(0.5f);
    EXPECT_FALSE(hud->IsInvoking("HideDelay"));
    EXPECT_FALSE(Active("PanelPause"));
}

// One cancel hides three panels in the same moment. Each needs its own pending deactivation;
// remembering just the latest would leave the first two active.
TEST_F(HudFixture, HidingSeveralPanelsInARowDeactivatesEachOfThem) {
    for (const char* p : {"PanelRPoint", "PanelRA", "PanelRH"}) GameMenu::ShowPanel(p);
    Real(0.3f);
    hud->BtnRpointCancel();
    Real(0.3f);
    EXPECT_FALSE(Active("PanelRPoint"));
    EXPECT_FALSE(Active("PanelRA"));
    EXPECT_FALSE(Active("PanelRH"));
}

TEST_F(HudFixture, PanelShownAgainBeforeItsDeactivationStaysUp) {
    // The car is destroyed again right after "start over": the wasted panel must stay.
    GameMenu::ShowPanel("PanelWasted");
    GameMenu::ShowPanel("PanelMissionF");
    Real(0.3f);
    // This hides both open panels. The wasted panel is shown again 0.1 s later, before its
    // deactivation is due, and that must cancel its own deactivation while PanelMissionF still
    // goes.
    hud->BtnWStart();
    Real(0.1f);
    GameMenu::ShowPanel("PanelWasted");
    Real(0.5f);
    EXPECT_TRUE(Active("PanelWasted"));
    EXPECT_FLOAT_EQ(Alpha("PanelWasted"), 1);
    EXPECT_FALSE(Active("PanelMissionF"));
}

// The labels are filled when the panel is shown: three kills give "3", the untouched count "0",
// and 1500 + 500 gives "2000".
TEST_F(HudFixture, CompletionPanelShowsTheSceneTally) {
    for (int i = 0; i < 3; ++i) game::LevelScores::AddK();
    game::LevelScores::AddT(1500);
    game::LevelScores::AddT(500);
    GameMenu::ShowPanel("PanelMissionC");
    EXPECT_EQ(Text(hud->labelK), "3");
    EXPECT_EQ(Text(hud->labelV), "0");
    EXPECT_EQ(Text(hud->labelT), "2000");
}

// AddT both counts and pays, so 100 + 250 gives 350, while AddV counts without paying.
TEST_F(HudFixture, MissionRewardsAreCountedAndPaid) {
    game::GameData::SetPlayerMoney(100);
    game::LevelScores::AddT(250);
    game::LevelScores::AddV();
    EXPECT_EQ(game::LevelScores::getT(), 250);
    EXPECT_EQ(game::LevelScores::getV(), 1);
    EXPECT_EQ(game::GameData::PlayerMoney(), 350);
    // Money that was never set counts from nothing.
    game::GameData::SetPlayerMoney(-1);
    game::LevelScores::AddT(40);
    EXPECT_EQ(game::GameData::PlayerMoney(), 40);
}

// The first index picks the background: 1 is "Spot", the second entry. Index 5 has no character
// entry, so that image keeps its empty sprite. Opening the other kind of offer hides the first
// panel.
TEST_F(HudFixture, BriefingsSwapOnTheOfferPanel) {
    hud->missionStartBGList = {{"sprite", "White"}, {"sprite", "Spot"}};
    hud->SetMissionGUI(1, 5, "Bridge", "Clear the bridge");
    EXPECT_TRUE(Active("PanelMM"));
    EXPECT_EQ(hud->missionStartBG->sprite.name, "Spot");
    EXPECT_TRUE(hud->missionStartCharacter->sprite.empty());  // index out of range: unchanged
    EXPECT_EQ(Text(hud->missionStartTitle), "Bridge");
    EXPECT_EQ(Text(hud->missionStartText), "Clear the bridge");
    Real(0.3f);
    hud->SetAMissionGUI("Docks", "Ram the vans");
    EXPECT_TRUE(Active("PanelMA"));
    EXPECT_EQ(Text(hud->missionAStartTitle), "Docks");
    Real(0.3f);
    EXPECT_FALSE(Active("PanelMM"));
}

}  // namespace
}  // namespace hud_test
