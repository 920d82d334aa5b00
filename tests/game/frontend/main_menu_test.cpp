// The main menu scene as shipped ("S1"): the panels, the settings arrows, saving on Back, the
// reload in a new language, New game, the links and Exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/system.h"
#include "engine/ui/automation.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/music.h"
#include "engine/audio/audio_source.h"
#include "game/frontend/scene_loader.h"

using game::GameData;
using game::MainMenu;
using game::SceneLoader;
using game::SettingsMenu;

namespace {

// Unlike the other front-end fixtures, SetUp makes no engine. Each test calls Open itself, so it
// can first choose a prefs path or hand over a function that fills the store.
struct MainMenuTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    std::string prefsPath = ":memory:";

    void SetUp() override { wt::Log::SetCapture(&log); }
    void TearDown() override {
        // The engine goes down while the capture is still on, so what it logs on the way out lands
        // in this fixture's string.
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    // A fresh engine; `before` writes the store before the menu comes up.
    void Open(const std::function<void()>& before = {}) {
        engine.reset();
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        o.prefsPath = prefsPath;
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
        // Runs once the new engine exists but before S1 loads, so the menu reads these values as
        // it comes up.
        if (before) before();
        engine->LoadScene("S1");
        engine->Step();
        // An ASSERT in a helper leaves only the helper, not the test. Main() and Settings()
        // dereference their Find() result, so they need a menu that is up.
        ASSERT_NE(MainMenu::Find(), nullptr) << log;
        ASSERT_NE(SettingsMenu::Find(), nullptr);
    }
    MainMenu& Main() { return *MainMenu::Find(); }
    SettingsMenu& Settings() { return *SettingsMenu::Find(); }
    std::string Scene() const { return engine->activeScene() ? engine->activeScene()->name : ""; }
    float TimeScale() const { return engine->time().timeScale; }
    void Frames(int n) { engine->StepFrames(n); }
    // Any result other than Clicked counts as false, so ASSERT_TRUE(Click(...)) also catches a
    // button that exists but takes no click.
    bool Click(const char* name) { return wt::ui::Click(name) == wt::ui::ClickResult::Clicked; }
    // Opens the settings panel and lets its fade end (a panel fading in takes no clicks).
    void OpenSettings() {
        ASSERT_TRUE(Click("BtnSettings"));
        // SettingsOpensWithAFadeAndBackReturns shows that 20 frames are enough to bring the
        // panel's alpha from 0 to 1.
        Frames(20);
    }
    std::string LabelOf(const char* button) {
        // Takes the first object of that name; the name must exist, as front() on an empty list is
        // undefined.
        wt::GameObject* b = engine->FindAllByName(button, true).front();
        return b->transform()->Find("Label")->gameObject()->GetComponent<wt::UILabel>()->displayText();
    }
    // Which object of a selector list is shown (-1: none, -2: more than one).
    static int Shown(const std::vector<wt::Ref<wt::GameObject>>& list) {
        // The first active entry sets its index and a second one turns it into -2, which then
        // sticks: entries 0 and 2 active give 0, then -2.
        int shown = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->activeSelf()) shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown;
    }
    bool StepUntilTimeScaleIsOne(int frames = 240) {
        // A load request changes the time scale, and its return to 1 is taken as the end of the
        // load. The frame limit keeps a load that never ends from hanging the test.
        for (int i = 0; i < frames && TimeScale() != 1.0f; ++i) engine->Step();
        return TimeScale() == 1.0f;
    }
};

TEST_F(MainMenuTest, TheMenuComesUpOnTheMainPanelWithEveryButtonWired) {
    Open();
    EXPECT_TRUE(Main().panelMain->activeSelf());
    EXPECT_FALSE(Main().panelSettings->activeSelf());
    EXPECT_EQ(LabelOf("BtnContinue"), "CONTINUE");
    EXPECT_EQ(LabelOf("BtnSettings"), "Settings");
    EXPECT_EQ(LabelOf("BtnX"), "Exit");
    EXPECT_TRUE(MainMenu::ExitOffered()) << "a desktop build quits from the menu";
    // Pointers to the menu's own references, so a button field that was never filled fails the
    // check inside the loop.
    for (const wt::Ref<wt::UIButton>* b : {&Main().btnContinue, &Main().btnMoreGames, &Main().btnSettings,
                                          &Main().btnShare, &Main().btnX, &Main().btnBack}) {
        ASSERT_TRUE(*b);
        EXPECT_EQ((*b)->clickCount(), 1u) << (*b)->name();
    }
    // Enabling again does not add a second handler.
    Main().OnEnable();
    EXPECT_EQ(Main().btnContinue->clickCount(), 1u);
}

TEST_F(MainMenuTest, SettingsOpensWithAFadeAndBackReturns) {
    Open();
    ASSERT_TRUE(Click("BtnSettings"));
    EXPECT_FALSE(Main().panelMain->activeSelf());
    ASSERT_TRUE(Main().panelSettings->activeSelf());
    auto* panel = Main().panelSettings->GetComponent<wt::UIPanel>();
    // Read before any frame has run, so the fade must start from 0 at the click itself.
    EXPECT_FLOAT_EQ(panel->alpha, 0);
    Frames(20);
    EXPECT_FLOAT_EQ(panel->alpha, 1);
    ASSERT_TRUE(Click("BtnBack"));
    // Back needs no frames: the panels have swapped by the time the click returns.
    EXPECT_TRUE(Main().panelMain->activeSelf());
    EXPECT_FALSE(Main().panelSettings->activeSelf());
    EXPECT_EQ(Scene(), "S1");
}

// Each arrow from a start value, and what it gives (wrapping lists, clamped music).
TEST_F(MainMenuTest, ArrowsWrapTheListsAndClampTheMusic) {
    Open();
    struct Case {
        const char* button;
        // A pointer to member lets one table drive all four settings through the same loop.
        int SettingsMenu::*field;
        int from;
        int to;
    };
    // Languages wrap over 0 to 1, controls and difficulty over 0 to 2: right from 2 gives 0, left
    // from 0 gives 2. Music stops at its ends, so 10 stays 10 and 0 stays 0.
    const Case cases[] = {
        {"BtnLR", &SettingsMenu::cLanguage, 1, 0},   {"BtnLL", &SettingsMenu::cLanguage, 0, 1},
        {"BtnLR", &SettingsMenu::cLanguage, 0, 1},   {"BtnCR", &SettingsMenu::cControls, 2, 0},
        {"BtnCL", &SettingsMenu::cControls, 0, 2},   {"BtnCR", &SettingsMenu::cControls, 0, 1},
        {"BtnDL", &SettingsMenu::cDifficulty, 0, 2}, {"BtnDR", &SettingsMenu::cDifficulty, 2, 0},
        {"BtnMR", &SettingsMenu::cMusic, 10, 10},    {"BtnML", &SettingsMenu::cMusic, 0, 0},
        {"BtnML", &SettingsMenu::cMusic, 10, 9},     {"BtnMR", &SettingsMenu::cMusic, 4, 5},
    };
    OpenSettings();
    SettingsMenu& s = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        // Writes the field without redrawing anything; the click has to step from this value and
        // then bring the lists and the music text in line.
        s.*c.field = c.from;
        ASSERT_TRUE(Click(c.button));
        EXPECT_EQ(s.*c.field, c.to);
        // All the selectors are compared after every click, so an arrow that disturbs another
        // setting's display is caught too.
        EXPECT_EQ(Shown(s.cLanguageList), s.cLanguage);
        EXPECT_EQ(Shown(s.cControlsList), s.cControls);
        EXPECT_EQ(Shown(s.cDifficultyList), s.cDifficulty);
        EXPECT_EQ(s.musicText->text, std::to_string(s.cMusic));
    }
    s.cMusic = 10;
    s.SetSettings();
    EXPECT_EQ(s.musicText->text, "10");
    s.cMusic = 0;
    s.SetSettings();
    EXPECT_EQ(s.musicText->text, "0");
    // The stepping operations that take an argument.
    s.cControls = 2;
    s.ButtonControls(1);
    EXPECT_EQ(s.cControls, 0);
    s.ButtonControls(-1);
    EXPECT_EQ(s.cControls, 2);
    s.cMusic = 8;
    s.ButtonMusic(5);
    // 8 + 5 = 13 is cut to 10, and 10 - 30 = -20 below is raised to 0.
    EXPECT_EQ(s.cMusic, 10);
    s.ButtonMusic(-30);
    EXPECT_EQ(s.cMusic, 0);
    // The edits above lived only in the panel's fields; the store still gives 10, the music value
    // of a new store.
    EXPECT_EQ(GameData::CMusic(), 10) << "nothing is stored before Back";
}

TEST_F(MainMenuTest, BackStoresTheSettingsWithoutAReloadWhenTheLanguageStays) {
    Open();
    OpenSettings();
    ASSERT_TRUE(Click("BtnCR"));
    ASSERT_TRUE(Click("BtnCR"));
    ASSERT_TRUE(Click("BtnDL"));
    ASSERT_TRUE(Click("BtnML"));
    ASSERT_TRUE(Click("BtnML"));
    // Two clicks have moved the panel's controls from 0 to 2, yet the store keeps 0 until Back.
    EXPECT_EQ(GameData::CControls(), 0);
    ASSERT_TRUE(Click("BtnBack"));
    EXPECT_EQ(GameData::CControls(), 2);
    EXPECT_EQ(GameData::CDifficulty(), 0);
    EXPECT_EQ(GameData::CMusic(), 8);
    EXPECT_EQ(GameData::CLanguage(), 0);
    game::MenuMusic* music = game::MenuMusic::Survivor();
    ASSERT_NE(music, nullptr) << "the menu brings its music";
    // Music runs from 0 to 10 and volume from 0 to 1: two clicks down from 10 give 8, so 0.8.
    EXPECT_NEAR(music->GetComponent<wt::AudioSource>()->volume, 0.8f, 1e-5) << "the new volume is applied";
    // A reload would end in S1 as well, so the scene name alone proves nothing. The untouched time
    // scale and the hidden loading panel show that no load began.
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f) << "no load was asked for";
    EXPECT_FALSE(SceneLoader::levelLoader->loadingPanel->activeSelf());
    Frames(30);
    EXPECT_EQ(Scene(), "S1");
    EXPECT_TRUE(Main().panelMain->activeSelf());
}

TEST_F(MainMenuTest, ANewLanguageReloadsTheMenuInIt) {
    Open();
    // The reference turns false when its object is destroyed. As the scene is called S1 before and
    // after, this is what proves that the menu was replaced.
    wt::Ref<MainMenu> before(&Main());
    OpenSettings();
    ASSERT_TRUE(Click("BtnLR"));
    EXPECT_EQ(GameData::CLanguage(), 0) << "not stored before Back";
    ASSERT_TRUE(Click("BtnBack"));
    EXPECT_EQ(GameData::CLanguage(), 1);
    EXPECT_EQ(game::LanguageState::cgl.get(), 1);
    // Back has stored the language and asked for the load by now, but no frame has run, so the
    // load is still under way.
    EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
    ASSERT_TRUE(StepUntilTimeScaleIsOne());
    EXPECT_EQ(Scene(), "S1");
    EXPECT_FALSE(before) << "the menu was loaded again";
    EXPECT_EQ(LabelOf("BtnContinue"), "ПРОДОЛЖИТЬ");
    EXPECT_EQ(LabelOf("BtnSettings"), "Настройки");
    OpenSettings();
    EXPECT_EQ(LabelOf("BtnNewGame"), "Новая игра");
    EXPECT_EQ(LabelOf("BtnBack"), "Назад");
    // The reloaded panel must select the new language from the store, since the old panel's fields
    // went with the old menu.
    EXPECT_EQ(Shown(Settings().cLanguageList), 1);
    wt::GameObject* ru = engine->FindAllByName("LangRussian", true).front();
    EXPECT_EQ(ru->GetComponent<wt::UILabel>()->text, "Русский");
}

TEST_F(MainMenuTest, NewGameKeepsTheStoredSettingsDropsTheEditsAndGoesToTheGarage) {
    // Settings and progress are both set to values other than those of a new game, so the test can
    // tell what New game keeps from what it resets.
    Open([] {
        GameData::SetCLanguage(0);
        GameData::SetCControls(1);
        GameData::SetCDifficulty(2);
        GameData::SetCMusic(6);
        GameData::SetPlayerMoney(5000);
        GameData::SetCMission(7);
        GameData::SetPlayerCCar(2);
        GameData::SaveWeaponUpgrade(2, 4, 1);
    });
    OpenSettings();
    ASSERT_TRUE(Click("BtnMR"));  // edited, never stored
    ASSERT_TRUE(Click("BtnCR"));
    // The unsaved edits are music 6 to 7 and controls 1 to 2. New game must bring back 6 and 1,
    // not store the edited values.
    ASSERT_TRUE(Click("BtnNewGame"));
    EXPECT_EQ(GameData::CMusic(), 6);
    EXPECT_EQ(GameData::CControls(), 1);
    EXPECT_EQ(GameData::CDifficulty(), 2);
    EXPECT_EQ(GameData::CLanguage(), 0);
    EXPECT_EQ(Settings().cMusic, 6) << "the panel shows the stored values again";
    EXPECT_EQ(GameData::PlayerMoney(), -1) << "the garage sets the start money";
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::PlayerCCar(), 0);
    // The saved upgrade level 1 is gone; -2 is what the load gives when nothing is stored for that
    // weapon slot.
    EXPECT_EQ(GameData::LoadWeaponUpgrade(2, 4), -2);
    EXPECT_EQ(SceneLoader::levelLoader->s, "S2") << "on to the garage";
    EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
}

TEST_F(MainMenuTest, GarbledStoredSettingsShowAsTheNearestValidOnes) {
    // Values on both sides of the ranges: 7 comes out as 1, -3 as 0, 9 as 2 and 99 as 10.
    Open([] {
        GameData::SetCLanguage(7);
        GameData::SetCControls(-3);
        GameData::SetCDifficulty(9);
        GameData::SetCMusic(99);
    });
    // The panel has not been opened yet, so the values are already brought into range as the menu
    // comes up.
    SettingsMenu& s = Settings();
    EXPECT_EQ(s.cLanguage, 1);
    EXPECT_EQ(s.cControls, 0);
    EXPECT_EQ(s.cDifficulty, 2);
    EXPECT_EQ(s.cMusic, 10);
    EXPECT_EQ(Shown(s.cLanguageList), 1);
    EXPECT_EQ(Shown(s.cControlsList), 0);
    EXPECT_EQ(s.musicText->text, "10");
    // Back writes the valid values.
    OpenSettings();
    ASSERT_TRUE(Click("BtnBack"));
    EXPECT_EQ(GameData::CControls(), 0);
    EXPECT_EQ(GameData::CDifficulty(), 2);
    EXPECT_EQ(GameData::CMusic(), 10);
}

TEST_F(MainMenuTest, ContinueAsksForTheGarageAndExitQuits) {
    Open();
    ASSERT_TRUE(Click("BtnContinue"));
    EXPECT_EQ(SceneLoader::levelLoader->s, "S2");
    EXPECT_TRUE(SceneLoader::levelLoader->loadingPanel->activeSelf());
    EXPECT_FALSE(engine->quitRequested());
    // No frame runs between the two clicks, so S1 is still up although the garage has been asked
    // for.
    ASSERT_TRUE(Click("BtnX"));
    EXPECT_TRUE(engine->quitRequested());
}

// Sets an environment variable for one scope. The environment belongs to the whole process, so a
// value left behind would reach later tests; the destructor removes the variable and does not
// bring back an earlier value.
struct EnvGuard {
    std::string name;
    explicit EnvGuard(std::string n, const char* value) : name(std::move(n)) { setenv(name.c_str(), value, 1); }
    ~EnvGuard() { unsetenv(name.c_str()); }
};

TEST_F(MainMenuTest, LinksComeFromTheEnvironmentOrTheSettingsFileAndOnlyHttpOpens) {
    EXPECT_EQ(wt::platform::SettingEnvName(game::menu_links::kMoreGamesIos), "WRECKTOWN_MORE_GAMES_IOS");
    EXPECT_EQ(wt::platform::SettingEnvName(game::menu_links::kShare), "WRECKTOWN_SHARE_LINK");
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("wt_menu_links_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Must be set before Open, which passes it to the engine. The settings file is found because
    // it lies in the same directory as the store.
    prefsPath = (dir / "prefs.sqlite3").string();
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the engine starts.
    std::ofstream(dir / "settings.json")
        << R"({"moreGamesIos": "https://example.com/more", "shareLink": "file:///etc/passwd"})";
    Open();
    ASSERT_TRUE(Click("BtnMoreGames"));
    EXPECT_EQ(wt::platform::LastOpenedUrl(), "https://example.com/more");
    ASSERT_TRUE(Click("BtnShare"));
    EXPECT_EQ(wt::platform::LastOpenedUrl(), "https://example.com/more") << "a file link is refused";
    EXPECT_NE(log.find("shareLink not opened"), std::string::npos) << log;
    {
        // The environment wins over the file.
        EnvGuard env("WRECKTOWN_SHARE_LINK", "https://example.com/share?game=wrecktown");
        // The same button was refused a moment ago and the engine has not been restarted, so the
        // link is looked up at the click, not at start.
        ASSERT_TRUE(Click("BtnShare"));
        EXPECT_EQ(wt::platform::LastOpenedUrl(), "https://example.com/share?game=wrecktown");
    }
    // The engine goes first because its store is a file in the directory removed next.
    engine.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(MainMenuTest, NoLinkSetOpensNothing) {
    Open();
    // An earlier test in the same process may have opened a link, so the check is for no change
    // and not for an empty value.
    const std::string before = wt::platform::LastOpenedUrl();
    ASSERT_TRUE(Click("BtnMoreGames"));
    EXPECT_EQ(wt::platform::LastOpenedUrl(), before);
    EXPECT_NE(log.find("no link is set for moreGamesIos"), std::string::npos) << log;
}

}  // namespace
