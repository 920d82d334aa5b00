/*
 * Checks the text tables and the labels that draw on them, for a stored language, a device
 * language on first start, and a change of language while running. GameLocalization and
 * ComixLocalization create their table on the first GetCL; the first is kept across scenes, the
 * second goes with its scene. LanguageState holds the shared statics: the language number the
 * bilingual labels use and the flag that says the resource is up. Since these outlive a single
 * call, tests start from Fresh, and the language must be stored before the first table or scene
 * that reads it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/prefs.h"
#include "engine/platform/localization.h"
#include "engine/ui/ui.h"
#include "frontend_fixture.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"
#include "game/frontend/bilingual_label.h"
#include "game/frontend/localization_tables.h"

using game::BilingualLabel;
using game::ComixLocalization;
using game::GameData;
using game::GameLocalization;
using game::LanguageState;

namespace {

struct LocalizationTest : frontend_test::FrontendTest {
    // A missing label gives a marker text, so it cannot be mistaken for a label that is empty.
    std::string Label(const char* name) {
        auto t = wt::ui::LabelText(name);
        return t ? *t : std::string("<no label>");
    }
    size_t Count(const char* name) { return engine->FindAllByName(name, true).size(); }
};

TEST_F(LocalizationTest, GameTableReadsTheColumnOfTheLanguageAtCreation) {
    struct Case {
        int language;
        const char* first;
        const char* second;
    };
    // The language number picks the column: 1 gives the Russian pair. 5 has no column, and both
    // entries come back empty.
    for (Case c : {Case{0, "One", "Two"}, Case{1, "Один", "Два"}, Case{2, "Eins", "Zwei"},
                   Case{3, "一", "二"}, Case{5, "", ""}}) {
        SCOPED_TRACE(c.language);
        Fresh();
        // Has to come before the first GetCL, because the table takes its language when it is
        // created.
        wt::Prefs::SetInt("cLanguage", c.language);
        ASSERT_EQ(GameLocalization::live(), nullptr);
        // This call creates the table; the later GetCL(0) must find the same one, which the count
        // of 1 confirms.
        EXPECT_EQ(GameLocalization::GetCL(1), c.second);
        ASSERT_NE(GameLocalization::live(), nullptr) << "an instance of the resource is the live table";
        EXPECT_EQ(GameLocalization::language(), c.language);
        EXPECT_EQ(GameLocalization::GetCL(0), c.first);
        EXPECT_EQ(Count("GameLocalization(Clone)"), 1u) << "the live table is reused";
    }
}

TEST_F(LocalizationTest, GameTableSurvivesSceneLoadsAndIsReplacedByANewerOne) {
    GameLocalization::GetCL(0);
    GameLocalization* first = GameLocalization::live();
    engine->LoadScene("Bare");
    engine->Step();
    EXPECT_EQ(GameLocalization::live(), first) << "kept across scene changes";
    // A second instance made by hand takes over as the live one, but the older object stays, hence
    // the count of 2.
    wt::Instantiate(wt::TemplateRef{game::kGameLocalizationResource});
    EXPECT_NE(GameLocalization::live(), first) << "the newest is the live one";
    EXPECT_EQ(Count("GameLocalization(Clone)"), 2u);
}

TEST_F(LocalizationTest, GetAllJoinsThreeColumnsWithoutCreatingAnInstance) {
    wt::Prefs::SetInt("cLanguage", 1);
    // Columns 0 to 2, one per line; the fourth column of the table is left out.
    EXPECT_EQ(GameLocalization::GetAll(0), "One\nОдин\nEins");
    EXPECT_EQ(Count("GameLocalization"), 0u);
    EXPECT_EQ(Count("GameLocalization(Clone)"), 0u);
    // The stored 1 is not picked up because only an instance that wakes reads it. That is why
    // GetCL(1) below gives "Two" and not the Russian word, unlike in the tests where GetCL comes
    // first.
    EXPECT_EQ(GameLocalization::language(), 0) << "nothing woke, the language is unchanged";
    // GetCL then uses the same table, still with the unchanged language.
    EXPECT_EQ(GameLocalization::GetCL(1), "Two");
    EXPECT_EQ(Count("GameLocalization(Clone)"), 0u);
}

TEST_F(LocalizationTest, AnIndexOutsideTheTableGivesNothing) {
    EXPECT_EQ(GameLocalization::GetCL(7), "");
    EXPECT_EQ(GameLocalization::GetCL(-1), "");
    // The comic table holds entries 0 and 1, so 2 is the first index past its end.
    EXPECT_EQ(ComixLocalization::GetCL(2), "");
    EXPECT_NE(log.find("no entry 7"), std::string::npos) << log;
}

TEST_F(LocalizationTest, ComicTableFollowsTheDeviceOnFirstStart) {
    struct Case {
        const char* device;
        const char* expected;
    };
    // No language is stored in these rows, so the device decides the column.
    for (Case c : {Case{"Russian", "Пока"}, Case{"English", "Bye"}}) {
        SCOPED_TRACE(c.device);
        Fresh(c.device);
        EXPECT_EQ(ComixLocalization::GetCL(1), c.expected);
        EXPECT_EQ(Count("ComixLocalization(Clone)"), 1u);
    }
    // A language without a comic column shows nothing.
    Fresh();
    wt::Prefs::SetInt("cLanguage", 2);
    EXPECT_EQ(ComixLocalization::GetCL(0), "");
}

// The counterpart of the game table's test: here the live pointer must be null once another scene
// has replaced the one the table was made in.
TEST_F(LocalizationTest, ComicTableIsNotKeptAcrossScenes) {
    ComixLocalization::GetCL(0);
    ASSERT_NE(ComixLocalization::live(), nullptr);
    engine->LoadScene("Bare");
    engine->Step();
    EXPECT_EQ(ComixLocalization::live(), nullptr);
    EXPECT_EQ(ComixLocalization::GetCL(0), "Hello") << "a new instance is made on demand";
}

// The package's labels: English and Russian phrases, the fallback to the default language,
// and a label left alone when no table knows its phrase.
TEST_F(LocalizationTest, LocalizedLabelsShowThePhraseOfTheStoredLanguage) {
    struct Case {
        int language;
        const char* title;
        const char* onlyEnglish;
    };
    for (Case c : {Case{0, "Pause", "English only"}, Case{1, "Пауза", "English only"}}) {
        SCOPED_TRACE(c.language);
        Fresh();
        // Stored before the load, since the labels take their phrase while the scene comes up; no
        // frame is stepped before they are read.
        GameData::SetCLanguage(c.language);
        engine->LoadScene("Labels");
        EXPECT_EQ(Label("Title"), c.title);
        EXPECT_EQ(Label("OnlyEnglish"), c.onlyEnglish) << "falls back to the default language";
        EXPECT_EQ(Label("Nowhere"), "own") << "no phrase: the label keeps its text";
        EXPECT_EQ(LanguageState::languageName(), c.language ? "Russian" : "English");
    }
}

TEST_F(LocalizationTest, TheFirstLocalizedLabelBringsUpTheResourceOnce) {
    EXPECT_FALSE(LanguageState::localizationInit());
    engine->LoadScene("Labels");
    EXPECT_TRUE(LanguageState::localizationInit());
    EXPECT_EQ(Count("GameLocalization(Clone)"), 1u) << "one for all the labels of the scene";
    ASSERT_NE(wt::localization::ActiveManager(), nullptr);
    // Living in the engine's persistent scene is what lets the manager survive the reload below.
    EXPECT_EQ(wt::localization::ActiveManager()->gameObject()->scene(), engine->dontDestroyScene());
    engine->LoadScene("Labels");
    EXPECT_EQ(Count("GameLocalization(Clone)"), 1u) << "kept and reused after a reload";
    EXPECT_EQ(Label("Title"), "Pause");
}

// With nothing stored, the device language has to reach four separate readers: the localized
// label, the bilingual label, the localization manager and the comic table.
TEST_F(LocalizationTest, RussianDeviceOnFirstStartShowsRussianEverywhere) {
    Fresh("Russian");
    engine->LoadScene("Labels");
    EXPECT_EQ(Label("Title"), "Пауза");
    EXPECT_EQ(Label("Bilingual"), "Гараж");
    EXPECT_EQ(wt::localization::CurrentLanguage(), "Russian");
    EXPECT_EQ(ComixLocalization::GetCL(0), "Привет");
}

// Settings Back with a new language: the setter publishes it, the flag is cleared and the menu
// reloads; the reloaded scene comes up in the new language through a fresh manager.
TEST_F(LocalizationTest, LanguageChangeThenReloadShowsTheNewLanguage) {
    GameData::SetCLanguage(0);
    engine->LoadScene("Labels");
    ASSERT_EQ(Label("Title"), "Pause");
    ASSERT_EQ(Label("Bilingual"), "Garage");

    GameData::SetCLanguage(1);
    // Without this the flag stays true, and the reload would reuse the first instance, as
    // TheFirstLocalizedLabelBringsUpTheResourceOnce shows. Cleared, the next label creates a
    // second instance, which reads language 1.
    LanguageState::SetLocalizationInit(false);
    engine->LoadScene("Labels");
    EXPECT_EQ(Count("GameLocalization(Clone)"), 2u) << "a second instance beside the first";
    EXPECT_EQ(GameLocalization::language(), 1);
    EXPECT_EQ(GameLocalization::GetCL(0), "Один");
    EXPECT_EQ(Label("Title"), "Пауза");
    EXPECT_EQ(Label("Bilingual"), "Гараж");
}

TEST_F(LocalizationTest, SwitchingLanguageUpdatesLabelsThatAreUp) {
    GameData::SetCLanguage(0);
    engine->LoadScene("Labels");
    GameData::SetCLanguage(1);
    // Neither a reload nor a frame lies between the setter and this check, so the labels are
    // updated within SetCLanguage itself.
    EXPECT_EQ(Label("Title"), "Пауза");
    EXPECT_EQ(Label("Bilingual"), "Гараж");
    GameData::SetCLanguage(0);
    EXPECT_EQ(Label("Title"), "Pause");
    EXPECT_EQ(Label("Bilingual"), "Garage");
    // A disabled label catches up when it is enabled again.
    auto* bl = engine->Find("Bilingual")->GetComponent<BilingualLabel>();
    // A disabled label misses the change and keeps "Garage" until enabling it makes it read the
    // language again.
    bl->SetEnabled(false);
    GameData::SetCLanguage(1);
    EXPECT_EQ(Label("Bilingual"), "Garage");
    bl->SetEnabled(true);
    EXPECT_EQ(Label("Bilingual"), "Гараж");
}

TEST_F(LocalizationTest, BilingualLabelRules) {
    struct Case {
        int language;
        const char* eng;
        const char* rus;
        const char* shown;
    };
    // The two languages treat an empty text differently: in English the label keeps its own text,
    // in Russian it is blanked. Language 2 is neither, so the label is left alone.
    for (Case c : {Case{0, "Garage", "Гараж", "Garage"}, Case{0, "", "Гараж", "own"},
                   Case{1, "Garage", "", ""}, Case{1, "Garage", "Гараж", "Гараж"},
                   Case{2, "Garage", "Гараж", "own"}}) {
        SCOPED_TRACE(std::to_string(c.language) + " '" + c.eng + "' '" + c.rus + "'");
        Fresh();
        LanguageState::cgl = c.language;
        wt::GameObject* g = engine->CreateObject("L");
        // The object stays inactive while its texts are filled in, so that the label first applies
        // them at SetActive(true) and not with empty fields.
        g->SetActive(false);
        auto* label = g->AddComponent<wt::UILabel>();
        label->text = "own";
        auto* bl = g->AddComponent<BilingualLabel>();
        bl->textEng = c.eng;
        bl->textRus = c.rus;
        g->SetActive(true);
        EXPECT_EQ(label->text, c.shown);
    }
}

TEST_F(LocalizationTest, BilingualLanguageIsReadFromGameDataWhenUnknown) {
    Fresh("Russian");
    // -1 marks the language as not yet known. The first cgl() call then resolves it from the
    // device, keeps it in LanguageState and stores it.
    ASSERT_EQ(LanguageState::cgl.get(), -1);
    EXPECT_EQ(BilingualLabel::cgl(), 1);
    EXPECT_EQ(LanguageState::cgl.get(), 1);
    EXPECT_EQ(wt::Prefs::GetInt("cLanguage", -1), 1) << "the first read stores the device language";
}

TEST_F(LocalizationTest, SetCglVSwapsOnlyInRussian) {
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        LanguageState::cgl = language;
        std::string eng = "Upgrade Car";
        const std::string ru = "Улудшить машину";
        // The first argument is both input and output: in Russian it is overwritten with the
        // second, otherwise it stays as it was.
        BilingualLabel::SetCglV(eng, ru);
        EXPECT_EQ(eng, language == 1 ? ru : "Upgrade Car");
        EXPECT_EQ(ru, "Улудшить машину");
    }
}

}  // namespace
