// The main menu scene "S1": MainMenu runs the main panel (Continue, More games, Settings, Share,
// Exit) and the switch to the settings panel and back; SettingsMenu holds the settings being
// edited (language, control scheme, difficulty, music volume), shows them, and stores them
// through GameData when the player leaves the panel with Back. A new language reloads the menu
// so every text comes up in it.
//
// The links of More games and Share are installation settings (menu_links), opened in the system
// browser through the platform (http/https only, never through a shell).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"

namespace wt {
class UIButton;
class UILabel;
}  // namespace wt

namespace game {

// Installation settings (engine/platform/settings.h) holding the menu's links: the environment
// (WRECKTOWN_MORE_GAMES_ANDROID ...) or settings.json next to the preferences.
namespace menu_links {
inline constexpr const char* kMoreGamesAndroid = "moreGamesAndroid";
inline constexpr const char* kMoreGamesIos = "moreGamesIos";
inline constexpr const char* kShare = "shareLink";
}  // namespace menu_links

class MainMenu : public wt::Behaviour {
    WT_COMPONENT(MainMenu)
public:
    static constexpr float kFadeTime = 0.25f;  // real time

    wt::Ref<wt::UIButton> btnBack;
    wt::Ref<wt::UIButton> btnContinue;
    wt::Ref<wt::UIButton> btnMoreGames;
    wt::Ref<wt::UIButton> btnSettings;
    wt::Ref<wt::UIButton> btnShare;
    wt::Ref<wt::UIButton> btnX;
    wt::Ref<wt::GameObject> panelMain;
    wt::Ref<wt::GameObject> panelSettings;
    // Desktop keys: Enter continues from the main panel, Escape leaves the settings panel.
    bool keyboard = true;

    void BtnContinue();
    void BtnMoreGames();
    void BtnSettings();
    void BtnShare();
    void BtnX();
    void BtnBack();

    // Whether this platform offers an Exit button (every one but iOS, where apps do not quit).
    static bool ExitOffered();
    // The scene's main menu, or null.
    static MainMenu* Find();

    void OnEnable() override;
    void Update() override;

private:
    static void OpenLink(const char* key);
    static void SwitchPanel(wt::GameObject* from, wt::GameObject* to);
};

class SettingsMenu : public wt::Behaviour {
    WT_COMPONENT(SettingsMenu)
public:
    static constexpr int kLanguages = 2;
    static constexpr int kControlSchemes = 3;
    static constexpr int kDifficulties = 3;
    static constexpr int kMusicSteps = 10;

    std::vector<wt::Ref<wt::GameObject>> cLanguageList;    // 0 English, 1 Russian
    std::vector<wt::Ref<wt::GameObject>> cControlsList;    // 0 buttons, 1 joystick, 2 tilt
    std::vector<wt::Ref<wt::GameObject>> cDifficultyList;  // 0, 1, 2
    wt::Ref<wt::UILabel> musicText;                        // the music step, "0" .. "10"
    // The arrow buttons; each one's object name is the operation it calls ("BtnLL" ...).
    std::vector<wt::Ref<wt::UIButton>> btnLRlist;
    wt::Ref<wt::UIButton> btnNewGame;
    // Optional: a bar that shows the music step as a share of 10.
    wt::Ref<wt::GameObject> musicBar;

    // The values being edited (stored only by SaveSettings).
    int cLanguage = 0;
    int cControls = 0;
    int cMusic = 10;
    int cDifficulty = 1;

    void BtnLL();
    void BtnLR();
    void BtnCL();
    void BtnCR();
    void BtnDL();
    void BtnDR();
    void BtnML();
    void BtnMR();
    void ButtonControls(int a);
    void ButtonMusic(int a);

    // Reads the four stored settings; a garbled stored value is read as the nearest valid one.
    void LoadSettings();
    // Shows the edited values: one object of each list, the music step.
    void SetSettings();
    // Stores controls, difficulty and music, applies the music volume, and when the language
    // changed stores it and reloads the menu in it.
    void SaveSettings();
    void BtnNewGame();

    // The scene's settings menu, or null.
    static SettingsMenu* Find();

    void OnEnable() override;

private:
    static void ShowOnly(const std::vector<wt::Ref<wt::GameObject>>& list, int index);
};

}  // namespace game
