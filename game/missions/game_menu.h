// The in-game interface: GameMenu manages the panels (found by object name, shown and hidden
// with short fades, pause and resume), GameHud adds the head-up labels, the handlers of every
// in-game button, the start event of an offered mission and the control-scheme widgets, and
// LevelScores keeps the tally of the scene shown on the mission-complete panel.
//
// The rest of the game reaches all of it through the static operations; nothing holds the HUD.
// Fades and slides run in real time (they play while the game is paused); the deactivation
// after a hide is a delayed call in game time.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/vehicle/driver_input.h"

namespace game {

class GameHud;

// Panel object names the game addresses.
namespace panels {
inline constexpr const char* kPause = "PanelPause";
inline constexpr const char* kBgPause = "PanelBgPause";
inline constexpr const char* kMission = "PanelMission";
inline constexpr const char* kMainBriefing = "PanelMM";
inline constexpr const char* kSideBriefing = "PanelMA";
inline constexpr const char* kMissionComplete = "PanelMissionC";
inline constexpr const char* kMissionFailed = "PanelMissionF";
inline constexpr const char* kWasted = "PanelWasted";
inline constexpr const char* kMap = "PanelMap";
inline constexpr const char* kStation = "PanelRPoint";
inline constexpr const char* kStationAmmo = "PanelRA";
inline constexpr const char* kStationRepair = "PanelRH";
}  // namespace panels

// The object holding the on-screen joystick as its first child.
inline constexpr const char* kJoystickCanvas = "EasyTouchControlsCanvas";

class GameMenu : public wt::Behaviour {
    WT_COMPONENT(GameMenu)
public:
    static constexpr float kPauseTimeScale = 0.001f;
    static constexpr float kFadeTime = 0.25f;   // real time
    static constexpr float kHideDelay = 0.25f;  // game time
    static constexpr float kPauseSlideFrom = -700;  // local x where the pause panel starts

    std::vector<wt::Ref<wt::GameObject>> panelsList;
    std::vector<wt::Ref<wt::UIButton>> uiButton;
    std::vector<wt::Ref<wt::GameObject>> btnControllerList;
    std::vector<wt::Ref<wt::GameObject>> joyControllerList;
    std::vector<wt::Ref<wt::GameObject>> accControllerList;
    wt::Ref<wt::UILabel> labelK;
    wt::Ref<wt::UILabel> labelV;
    wt::Ref<wt::UILabel> labelT;
    std::vector<wt::AssetRef> missionStartBGList;         // sprites
    std::vector<wt::AssetRef> missionStartCharacterList;  // sprites
    wt::Ref<wt::UILabel> missionStartTitle;
    wt::Ref<wt::UILabel> missionStartText;
    wt::Ref<wt::UISprite> missionStartBG;
    wt::Ref<wt::UISprite> missionStartCharacter;
    wt::Ref<wt::UILabel> missionAStartTitle;
    wt::Ref<wt::UILabel> missionAStartText;

    // The scene's menu (a GameHud in play scenes); the static operations act on it.
    static inline wt::StaticField<wt::Ref<GameMenu>> myGameMenu;
    // World position of the pause panel at the start of its slide-in.
    static inline wt::StaticField<wt::Vec3> pauseBgV3;
    // Sources the pause muted; the resume makes them heard again.
    static inline wt::StaticField<std::vector<wt::Ref<wt::AudioSource>>> aus;

    // The registered menu, or the scene's one looked up (and registered); null when none.
    static GameMenu* Menu();
    static GameHud* Hud();

    static void ShowPanel(std::string_view name);
    static void HidePanel(std::string_view name);
    static void PauseGame(bool pause);
    // Whether the game is paused by PauseGame (and not resumed since).
    static bool paused() { return paused_.get(); }

    // The first panel of panelsList with that object name, or null.
    wt::GameObject* FindPanel(std::string_view name) const;
    // Writes the three counters of the mission-complete panel.
    void SetMissionCPanel();
    // Deactivates the panel hidden longest ago that is still waiting for it.
    void HideDelay();

    // Control schemes 0, 1, 2: activate the scheme's widgets.
    void BtnControllerGUI();
    void JoyControllerGUI();
    void AccControllerGUI();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

protected:
    static void SetActiveAll(const std::vector<wt::Ref<wt::GameObject>>& list);

private:
    static void SetJoystickShown(bool shown);
    static inline wt::StaticField<bool> paused_{false};
    // Panels hidden and waiting for their HideDelay, oldest first. A panel shown again before
    // then is cleared from here so the late deactivation cannot take it down.
    std::deque<wt::Ref<wt::GameObject>> pendingHides_;
};

class GameHud : public GameMenu {
    WT_COMPONENT(GameHud)
public:
    static constexpr float kScoreFadeDelay = 0.5f;
    static constexpr float kScoreFadeTime = 1.0f;
    static constexpr float kRewBaloonTime = 2.75f;  // game time
    static constexpr int kLastMissionOfLevel = 11;

    wt::Ref<wt::UILabel> textBullets;
    wt::Ref<wt::UILabel> textHealth;
    wt::Ref<wt::UILabel> textScores;
    wt::Ref<wt::UILabel> textMissionMoney;
    wt::Ref<wt::UILabel> textAMissionMoney;
    wt::Ref<wt::UILabel> textRMoney;
    wt::Ref<wt::UILabel> textRPMoney;
    wt::Ref<wt::UIButton> btnRpointBuy;
    wt::Ref<wt::UILabel> textPauseBalance;
    wt::Event<> onMStart;  // start of the offered mission; fresh each time the HUD is enabled
    wt::Ref<wt::GameObject> btnRestartGameObject;
    wt::Ref<wt::GameObject> btnToBaseGameObject;
    wt::Ref<wt::UIButton> rewContinueBtn;
    wt::Ref<wt::GameObject> rewBaloon;
    // Desktop keys: Escape pauses and resumes, Space fires, W/A/S/D and the arrows press the
    // pedals. Off on a touch-only build.
    bool keyboard = true;

    static void SetBullets(int a);
    static void SetHealth(int a);
    static void SetMissionMoney(int a);
    static void AddScores(int a);
    // Shows the pending comic, if any; true when it started loading the comic scene.
    static bool ShowComix(int g);

    void SetMissionGUI(int bg, int ch, const std::string& mTitle, const std::string& mText);
    void SetAMissionGUI(const std::string& mTitle, const std::string& mText);
    void M();

    void BtnPause();
    void BtnResume();
    void BtnRestart();
    void BtnMStart();
    void BtnMCancel();
    void BtnMCContinue();
    void BtnMCGarage();
    void BtnFCGarage() { BtnMCGarage(); }
    void BtnMFGarage() { BtnMCGarage(); }
    void BtnPGarage();
    void BtnWGarage();
    void BtnMFTry();
    void BtnWStart();
    void BtnWStartP();
    void RewContinueBtn();
    void BtnRpointCancel();
    // The rewarded button's own click: the video when one is ready, else the notice.
    void RewardedClick();
    void HideRewBaloon();

    void OnEnable() override;
    void Update() override;

private:
    void WireButtons();
    void WireControls();
    void ReadKeys();
    wt::Ref<FireButton> fire_;        // under the HUD, found when it is enabled
    wt::Ref<DriveControls> controls_;
};

class LevelScores : public wt::Behaviour {
    WT_COMPONENT(LevelScores)
public:
    int k = 0;  // enemies killed in this scene
    int v = 0;  // second counter of the completion panel
    int t = 0;  // money earned from missions in this scene

    static inline wt::StaticField<wt::Ref<LevelScores>> levelScores;

    static void AddK();
    static void AddV();
    // Pays a mission reward: counted here and added to the player's money.
    static void AddT(int a);
    static int getK();
    static int getV();
    static int getT();

    void Awake() override;
};

// "$" followed by the amount, as every money label shows it.
std::string MoneyText(int amount);

}  // namespace game
