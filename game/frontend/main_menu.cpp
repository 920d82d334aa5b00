/*
 * Runs the menu's buttons, keys and panels, and edits the player's settings on a working copy.
 * SettingsMenu reads the stored values into its own fields when enabled; the arrow buttons change
 * those fields and redraw, and nothing reaches GameData until MainMenu::BtnBack calls
 * SaveSettings. Scene changes go through SceneLoader, and while one of its loads is pending the
 * menu ignores its keys. Handlers are attached by name in each OnEnable, so the names registered
 * below must match the ones used there.
 */
#include "game/frontend/main_menu.h"

#include <algorithm>
#include <optional>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/ui/button.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"
#include "game/frontend/music.h"
#include "game/frontend/scene_loader.h"

namespace game {

WT_REGISTER(MainMenu, wt::Behaviour) {
    t.Field("btnBack", &MainMenu::btnBack);
    t.Field("btnContinue", &MainMenu::btnContinue);
    t.Field("btnMoreGames", &MainMenu::btnMoreGames);
    t.Field("btnSettings", &MainMenu::btnSettings);
    t.Field("btnShare", &MainMenu::btnShare);
    t.Field("btnX", &MainMenu::btnX);
    t.Field("panelMain", &MainMenu::panelMain);
    t.Field("panelSettings", &MainMenu::panelSettings);
    t.Field("keyboard", &MainMenu::keyboard);
    t.Op("BtnContinue", &MainMenu::BtnContinue);
    t.Op("BtnMoreGames", &MainMenu::BtnMoreGames);
    t.Op("BtnSettings", &MainMenu::BtnSettings);
    t.Op("BtnShare", &MainMenu::BtnShare);
    t.Op("BtnX", &MainMenu::BtnX);
    t.Op("BtnBack", &MainMenu::BtnBack);
}

WT_REGISTER(SettingsMenu, wt::Behaviour) {
    t.Field("cLanguageList", &SettingsMenu::cLanguageList);
    t.Field("cControlsList", &SettingsMenu::cControlsList);
    t.Field("cDifficultyList", &SettingsMenu::cDifficultyList);
    t.Field("musicText", &SettingsMenu::musicText);
    t.Field("btnLRlist", &SettingsMenu::btnLRlist);
    t.Field("btnNewGame", &SettingsMenu::btnNewGame);
    t.Field("musicBar", &SettingsMenu::musicBar);
    t.Field("cLanguage", &SettingsMenu::cLanguage);
    t.Field("cControls", &SettingsMenu::cControls);
    t.Field("cMusic", &SettingsMenu::cMusic);
    t.Field("cDifficulty", &SettingsMenu::cDifficulty);
    // SettingsMenu::OnEnable finds these operations by the object names of the arrow buttons, so
    // renaming one here without renaming its button in the scene leaves that button without a
    // handler.
    t.Op("BtnLL", &SettingsMenu::BtnLL);
    t.Op("BtnLR", &SettingsMenu::BtnLR);
    t.Op("BtnCL", &SettingsMenu::BtnCL);
    t.Op("BtnCR", &SettingsMenu::BtnCR);
    t.Op("BtnDL", &SettingsMenu::BtnDL);
    t.Op("BtnDR", &SettingsMenu::BtnDR);
    t.Op("BtnML", &SettingsMenu::BtnML);
    t.Op("BtnMR", &SettingsMenu::BtnMR);
    t.Op("LoadSettings", &SettingsMenu::LoadSettings);
    t.Op("SetSettings", &SettingsMenu::SetSettings);
    t.Op("SaveSettings", &SettingsMenu::SaveSettings);
    t.Op("BtnNewGame", &SettingsMenu::BtnNewGame);
    // These two take a step argument and so are registered as messages, while the operations above
    // are called with nothing but the component.
    t.Message("ButtonControls", &SettingsMenu::ButtonControls);
    t.Message("ButtonMusic", &SettingsMenu::ButtonMusic);
}

// ---- MainMenu ---------------------------------------------------------------------------------

MainMenu* MainMenu::Find() { return wt::Engine::Get().FindObjectOfType<MainMenu>(true); }

bool MainMenu::ExitOffered() { return wt::platform::PlatformName() != "iOS"; }

void MainMenu::OnEnable() {
    // One handler per button, also when the menu is enabled again.
    auto wire = [this](const wt::Ref<wt::UIButton>& ref, const char* name, void (MainMenu::*fn)()) {
        wt::UIButton* b = ref.get();
        // An unset reference is skipped, so a scene may leave out a button.
        if (!b) return;
        b->RemoveClick(name);
        b->AddClick(name, this, fn);
    };
    wire(btnContinue, "BtnContinue", &MainMenu::BtnContinue);
    wire(btnMoreGames, "BtnMoreGames", &MainMenu::BtnMoreGames);
    wire(btnSettings, "BtnSettings", &MainMenu::BtnSettings);
    wire(btnShare, "BtnShare", &MainMenu::BtnShare);
    wire(btnBack, "BtnBack", &MainMenu::BtnBack);
    if (ExitOffered()) {
        wire(btnX, "BtnX", &MainMenu::BtnX);
    } else if (wt::UIButton* b = btnX.get()) {
        // Where no exit is offered the button is hidden as well as left without a handler.
        b->gameObject()->SetActive(false);
    }
}

void MainMenu::Update() {
    // A load takes a while to come in; without this test a second press of Return would ask for
    // the next scene again.
    if (!keyboard || SceneLoader::LoadRequested()) return;
    wt::GameObject* settings = panelSettings.get();
    // Without a settings panel this is false, so Return still continues and Escape does nothing.
    const bool inSettings = settings && settings->activeSelf();
    if (inSettings && wt::Input::GetKeyDown("Escape")) BtnBack();
    else if (!inSettings && wt::Input::GetKeyDown("Return")) BtnContinue();
}

void MainMenu::BtnContinue() { SceneLoader::LoadLevel("S2"); }

void MainMenu::OpenLink(const char* key) {
    std::optional<std::string> link = wt::platform::Setting(key);
    // A missing link is a matter of installation, so it is logged as information and the button
    // does nothing; a link that is set but fails to open gives a warning with the platform's
    // reason.
    if (!link) {
        wt::Log::Info(std::string("menu: no link is set for ") + key + " (" + wt::platform::SettingEnvName(key) +
                      " or settings.json)");
        return;
    }
    std::string why;
    if (!wt::platform::OpenURL(*link, &why)) wt::Log::Warn("menu: " + std::string(key) + " not opened: " + why);
}

void MainMenu::BtnMoreGames() {
    // Every platform other than Android reads the iOS key, desktop included.
    OpenLink(wt::platform::PlatformName() == "Android" ? menu_links::kMoreGamesAndroid : menu_links::kMoreGamesIos);
}

void MainMenu::BtnShare() { OpenLink(menu_links::kShare); }

void MainMenu::BtnX() { wt::platform::Quit(); }

// Hides one panel and fades the other in. A missing target returns before anything is hidden, so
// the player is not left without a panel; a target without a UIPanel appears at once, with no
// fade.
void MainMenu::SwitchPanel(wt::GameObject* from, wt::GameObject* to) {
    if (!to) return;
    auto* panel = to->GetComponent<wt::UIPanel>();
    // The alpha goes to 0 before the object is activated, so the panel does not show at full
    // strength before the fade begins.
    if (panel) panel->SetAlpha(0);
    if (from) from->SetActive(false);
    to->SetActive(true);
    // The fade runs unscaled because BtnBack may just have asked for a reload, which slows game
    // time almost to a stop; a scaled fade would hang near 0.
    if (panel) wt::tween::Alpha(panel, 1, kFadeTime).SetUnscaled();
}

void MainMenu::BtnSettings() { SwitchPanel(panelMain.get(), panelSettings.get()); }

void MainMenu::BtnBack() {
    // Leaving the panel is what stores the edits. If the language changed, this also asks for the
    // menu scene again, and the panels still switch while that load runs.
    if (SettingsMenu* s = SettingsMenu::Find()) s->SaveSettings();
    SwitchPanel(panelSettings.get(), panelMain.get());
}

// ---- SettingsMenu -----------------------------------------------------------------------------

namespace {
// Made for steps of one: with count 3, -1 becomes 2 and 3 becomes 0. A larger overshoot is not
// carried over, so 5 also becomes 0 and not 2.
int Wrap(int v, int count) { return v < 0 ? count - 1 : (v >= count ? 0 : v); }
}  // namespace

SettingsMenu* SettingsMenu::Find() { return wt::Engine::Get().FindObjectOfType<SettingsMenu>(true); }

// Attaches the buttons, then replaces the working copy with the stored values. Edits that were
// never saved are dropped each time the menu is enabled.
void SettingsMenu::OnEnable() {
    for (const auto& ref : btnLRlist) {
        wt::UIButton* b = ref.get();
        if (!b) continue;
        const std::string& name = b->gameObject()->name();
        const wt::OpInfo* op = Type().FindOp(name);
        // A misnamed button is reported and skipped; the rest of the list is still attached.
        if (!op) {
            wt::Log::Warn("SettingsMenu on " + this->name() + ": button \"" + name + "\" names no operation");
            continue;
        }
        // Removing the handler under the same name first keeps one click from stepping twice after
        // the menu has been enabled again.
        b->RemoveClick(name);
        b->AddClick(name, [this, op] { op->call(this); }, this);
    }
    if (wt::UIButton* b = btnNewGame.get()) {
        b->RemoveClick("BtnNewGame");
        b->AddClick("BtnNewGame", this, &SettingsMenu::BtnNewGame);
    }
    LoadSettings();
    // Must follow LoadSettings, since it draws whatever the fields hold.
    SetSettings();
}

void SettingsMenu::BtnLL() { cLanguage = Wrap(cLanguage - 1, kLanguages); SetSettings(); }
void SettingsMenu::BtnLR() { cLanguage = Wrap(cLanguage + 1, kLanguages); SetSettings(); }
void SettingsMenu::BtnCL() { cControls = Wrap(cControls - 1, kControlSchemes); SetSettings(); }
void SettingsMenu::BtnCR() { cControls = Wrap(cControls + 1, kControlSchemes); SetSettings(); }
void SettingsMenu::BtnDL() { cDifficulty = Wrap(cDifficulty - 1, kDifficulties); SetSettings(); }
void SettingsMenu::BtnDR() { cDifficulty = Wrap(cDifficulty + 1, kDifficulties); SetSettings(); }
void SettingsMenu::BtnML() { ButtonMusic(-1); }
void SettingsMenu::BtnMR() { ButtonMusic(1); }

void SettingsMenu::ButtonControls(int a) {
    // Any step: below 0 becomes the last scheme, past the last becomes the first.
    const long v = static_cast<long>(cControls) + a;
    cControls = v < 0 ? kControlSchemes - 1 : (v >= kControlSchemes ? 0 : static_cast<int>(v));
    SetSettings();
}

void SettingsMenu::ButtonMusic(int a) {
    // Unlike the other settings, volume stops at its ends instead of wrapping: 10 plus 1 stays 10,
    // and 0 minus 1 stays 0.
    cMusic = static_cast<int>(std::clamp(static_cast<long>(cMusic) + a, 0L, static_cast<long>(kMusicSteps)));
    SetSettings();
}

void SettingsMenu::LoadSettings() {
    // A value outside its range (a garbled store) is shown and kept as the nearest valid one.
    cLanguage = std::clamp(GameData::CLanguage(), 0, kLanguages - 1);
    cControls = std::clamp(GameData::CControls(), 0, kControlSchemes - 1);
    cDifficulty = std::clamp(GameData::CDifficulty(), 0, kDifficulties - 1);
    // The upper bound is kMusicSteps itself, not one less, because the steps run from 0 to 10
    // inclusive.
    cMusic = std::clamp(GameData::CMusic(), 0, kMusicSteps);
}

void SettingsMenu::ShowOnly(const std::vector<wt::Ref<wt::GameObject>>& list, int index) {
    // Everything is hidden before the chosen entry is shown, so an object listed twice still ends
    // up visible. An index outside the list leaves all entries hidden.
    for (const auto& r : list)
        if (wt::GameObject* g = r.get()) g->SetActive(false);
    if (index >= 0 && index < static_cast<int>(list.size()))
        if (wt::GameObject* g = list[static_cast<size_t>(index)].get()) g->SetActive(true);
}

// Only draws the fields and stores nothing, so it can be called after every step. The bar's
// division is done in float: step 7 gives 0.7, where integer division would give 0 for every step
// below 10.
void SettingsMenu::SetSettings() {
    ShowOnly(cLanguageList, cLanguage);
    ShowOnly(cControlsList, cControls);
    ShowOnly(cDifficultyList, cDifficulty);
    if (wt::UILabel* l = musicText.get()) l->text = std::to_string(cMusic);
    if (wt::GameObject* bar = musicBar.get())
        if (auto* p = bar->GetComponent<wt::UIProgressBar>())
            p->SetValue(static_cast<float>(cMusic) / static_cast<float>(kMusicSteps));
}

void SettingsMenu::SaveSettings() {
    GameData::SetCControls(cControls);
    GameData::SetCDifficulty(cDifficulty);
    // Has to be stored before RefreshVolume below, which reads the volume back from GameData and
    // not from this menu.
    GameData::SetCMusic(cMusic);
    // The menu music that outlives the scenes takes the new volume; without one this is skipped.
    if (MenuMusic* music = MenuMusic::Survivor()) music->RefreshVolume();
    // Compared before the new language is stored, since afterwards the two would always be equal.
    // An unchanged language ends here without a reload.
    if (GameData::CLanguage() == cLanguage) return;
    GameData::SetCLanguage(cLanguage);
    // The language and this flag are both set before the load is requested, so the scene that
    // comes in finds them already changed.
    LanguageState::SetLocalizationInit(false);
    SceneLoader::LoadLevel("S1");
}

void SettingsMenu::BtnNewGame() {
    // Drops edits not yet saved, so a new game does not take them along. The fields are read
    // before NewGame runs, and SetSettings then draws those values.
    LoadSettings();
    GameData::NewGame();
    SetSettings();
    // Both branches lead to "S2"; the second covers a settings menu in a scene without a MainMenu.
    if (MainMenu* m = MainMenu::Find()) m->BtnContinue();
    else SceneLoader::LoadLevel("S2");
}

}  // namespace game
