/*
 * Checks the path from a phrase file to the text on a label: parsing a table, choosing a language,
 * looking a key up with a fallback, and refreshing labels. The fixture supplies an engine, a log
 * string to search, and helpers that build managers and labels while inactive, so that activation
 * sees finished data. Tests talk to the active manager mostly through free functions, whose state
 * is shared by the whole process. The language goes away with its engine, while the hook and the
 * bootstrap template are cleared by hand after a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/platform/localization.h"
#include "engine/platform/system.h"
#include "engine/ui/widgets.h"

using wt::LocalizationManager;
using wt::LocalizedLabel;
using wt::PhraseTable;
namespace loc = wt::localization;

namespace {

struct LocalizationTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;

    // Capture starts after the first engine is built, so that engine's start-up messages stay out
    // of the searched text.
    void SetUp() override {
        Fresh();
        wt::Log::SetCapture(&log);
    }
    // The log writes into a member of this fixture, so capture has to stop before the string is
    // gone.
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        loc::SetLanguageHook(nullptr);
        loc::SetBootstrapTemplate("");
        engine.reset();
    }
    // The old engine is destroyed before the next is built; assigning directly would leave two
    // alive for a moment. The device language comes last because an override does not carry over
    // into a new engine.
    void Fresh(const char* device = "English") {
        engine.reset();
        wt::EngineOptions o;
        o.assetsDir = std::string(WT_TEST_DATA_DIR) + "/localization";
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage(device);
    }
    // A manager with tables made in code, activated at once.
    LocalizationManager* Manager(bool followSystem = true) {
        wt::GameObject* g = engine->CreateObject("Manager");
        // Adding the component to an active object would wake it before its tables and the follow
        // flag are set.
        g->SetActive(false);
        auto* m = g->AddComponent<LocalizationManager>();
        m->followSystemLanguage = followSystem;
        PhraseTable en{"English", {{"hello", "Hello"}, {"bye", "Bye"}}};
        // German has no "bye", which leaves one key that only the English table can answer.
        PhraseTable de{"German", {{"hello", "Hallo"}}};
        m->AddTable(en);
        m->AddTable(de);
        g->SetActive(true);
        return m;
    }
    // Returns the plain label. Its own text stays visible unless the LocalizedLabel beside it
    // finds a phrase for the key, which is set before activation.
    wt::UILabel* Label(const std::string& key, const char* own = "own") {
        wt::GameObject* g = engine->CreateObject("Label " + key);
        g->SetActive(false);
        auto* label = g->AddComponent<wt::UILabel>();
        label->text = own;
        g->AddComponent<LocalizedLabel>()->key = key;
        g->SetActive(true);
        return label;
    }
};

TEST(PhraseTableTest, ParsesLanguageAndPhrases) {
    PhraseTable t = PhraseTable::Parse(R"({"language": "Russian", "phrases": {"a": "Пауза", "b": ""}})", "ru.json");
    EXPECT_EQ(t.language, "Russian");
    ASSERT_TRUE(t.Find("a"));
    EXPECT_EQ(*t.Find("a"), "Пауза");
    // Find returns a pointer, so a phrase with empty text differs from an absent key, which gives
    // null.
    ASSERT_TRUE(t.Find("b")) << "an empty text is a phrase";
    EXPECT_EQ(*t.Find("b"), "");
    EXPECT_EQ(t.Find("c"), nullptr);
}

// Syntax errors are placed by line and column, wrong content by a dotted path such as phrases.n,
// and a wrong root by an empty path. The reason is matched as a substring.
TEST(PhraseTableTest, BadTablesNameFilePlaceAndReason) {
    struct Case {
        const char* text;
        const char* path;
        const char* reason;
    };
    // Columns count from 1. The first text is 24 characters long, so column 24 is its last one; in
    // the third case column 46 is the final 9 of 1e999.
    for (Case c : {Case{"{\"language\": \"English\", ", "line 1, column 24", "invalid JSON"},
                   Case{R"({"language": "English", "phrases": {"a": "x", "a": "y"}})", "phrases.a", "duplicate key"},
                   Case{R"({"language": "English", "phrases": {"a": 1e999}})", "line 1, column 46", "number too large"},
                   Case{"[1, 2]", "", "expected an object"},
                   Case{R"({"phrases": {}})", "language", "missing language"},
                   Case{R"({"language": "", "phrases": {}})", "language", "non-empty string"},
                   Case{R"({"language": "English"})", "phrases", "missing phrase table"},
                   Case{R"({"language": "English", "phrases": ["a"]})", "phrases", "expected an object"},
                   Case{R"({"language": "English", "phrases": {"ok": "x", "n": 3}})", "phrases.n", "expected a string"},
                   Case{R"({"language": "English", "phrases": {}, "extra": 1})", "extra", "unknown key"}}) {
        SCOPED_TRACE(c.text);
        try {
            PhraseTable::Parse(c.text, "t.json");
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const wt::DataError& e) {
            EXPECT_EQ(e.file(), "t.json");
            EXPECT_EQ(e.jsonPath(), c.path);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
    EXPECT_THROW(PhraseTable::Load("/nonexistent/x.json"), wt::DataError);
}

TEST_F(LocalizationTest, LookUpFallsBackToTheDefaultLanguage) {
    LocalizationManager* m = Manager();
    loc::SetCurrentLanguage("German");
    EXPECT_EQ(loc::Translate("hello"), "Hallo");
    EXPECT_EQ(loc::Translate("bye"), "Bye") << "missing in German, found in English";
    EXPECT_EQ(loc::Translate("nothing"), std::nullopt);
    // Text differs from Translate in that an unknown key comes back as itself instead of as
    // nullopt.
    EXPECT_EQ(loc::Text("nothing"), "nothing");
    loc::SetCurrentLanguage("Klingon");
    EXPECT_EQ(loc::Translate("hello"), "Hello") << "a language without a table reads the default";
    // An inactive manager stops being the active one, and without it not even the default language
    // can be read.
    m->gameObject()->SetActive(false);
    EXPECT_EQ(loc::ActiveManager(), nullptr);
    EXPECT_EQ(loc::Translate("hello"), std::nullopt);
}

// The order on wake-up is: a language already set, then one set by the hook, then the device
// language if it is followed and has a table, then English. A preset Russian stays although no
// table exists for it, while a Russian device falls back to English.
TEST_F(LocalizationTest, ActivationRulesFillInOnlyAMissingLanguage) {
    struct Case {
        const char* name;
        const char* preset;    // set before the manager wakes ("" none)
        const char* hookSets;  // set by the language hook ("" no hook)
        const char* device;
        bool follow;
        const char* expected;
    };
    for (Case c : {Case{"device with a table", "", "", "German", true, "German"},
                   Case{"device without a table", "", "", "Russian", true, "English"},
                   Case{"device ignored", "", "", "German", false, "English"},
                   Case{"already set", "Russian", "", "German", true, "Russian"},
                   Case{"the hook wins", "", "Russian", "German", true, "Russian"}}) {
        SCOPED_TRACE(c.name);
        // A new engine also forgets the language the previous case left behind.
        Fresh(c.device);
        if (*c.preset) loc::SetCurrentLanguage(c.preset);
        if (*c.hookSets) {
            std::string hookLanguage = c.hookSets;
            // The string is captured by value because the hook runs when the manager wakes below,
            // after this block and its local have ended.
            loc::SetLanguageHook([hookLanguage] { loc::SetCurrentLanguage(hookLanguage); });
        } else {
            loc::SetLanguageHook(nullptr);
        }
        Manager(c.follow);
        EXPECT_EQ(loc::CurrentLanguage(), c.expected);
    }
}

TEST_F(LocalizationTest, TablesLoadFromTextAssetsAndABadOneIsReported) {
    wt::GameObject* g = engine->CreateObject("Manager");
    g->SetActive(false);
    auto* m = g->AddComponent<LocalizationManager>();
    m->tables = {{"text", "English"}, {"text", "Broken"}, {"text", "Missing"}, {"text", "German"}};
    g->SetActive(true);
    // Broken and Missing are skipped without stopping the load, and the good tables keep their
    // listed order.
    EXPECT_EQ(m->languages(), (std::vector<std::string>{"English", "German"}));
    EXPECT_NE(log.find("Broken.json: at phrases.hello: expected a string"), std::string::npos) << log;
    EXPECT_NE(log.find("Missing.json"), std::string::npos) << log;
    EXPECT_EQ(m->Translate("hello", "German"), "Hallo");
}

TEST_F(LocalizationTest, LabelsShowTheirPhraseAndFollowTheLanguage) {
    Manager();
    wt::UILabel* hello = Label("hello");
    wt::UILabel* missing = Label("nothing");
    EXPECT_EQ(hello->text, "Hello");
    EXPECT_EQ(missing->text, "own");
    // Active labels change inside this call; no engine step is needed.
    loc::SetCurrentLanguage("German");
    EXPECT_EQ(hello->text, "Hallo");
    EXPECT_EQ(missing->text, "own");
    // A disabled label does not follow, and catches up when enabled again.
    hello->gameObject()->SetActive(false);
    loc::SetCurrentLanguage("English");
    EXPECT_EQ(hello->text, "Hallo");
    hello->gameObject()->SetActive(true);
    EXPECT_EQ(hello->text, "Hello");
}

TEST_F(LocalizationTest, TheFirstLabelBringsUpTheBootstrapManagerOnce) {
    loc::SetBootstrapTemplate("PhraseManager");
    // The language is chosen before any manager exists, and the one brought up later must respect
    // it.
    loc::SetCurrentLanguage("German");
    EXPECT_FALSE(loc::Initialized());
    // Activating the label creates the manager and reads the phrase in one go, so the German text
    // is there at once.
    wt::UILabel* a = Label("hello");
    EXPECT_TRUE(loc::Initialized());
    ASSERT_NE(loc::ActiveManager(), nullptr);
    wt::GameObject* first = loc::ActiveManager()->gameObject();
    EXPECT_EQ(first->name(), "PhraseManager(Clone)");
    EXPECT_EQ(first->scene(), engine->dontDestroyScene()) << "kept across scene loads";
    EXPECT_EQ(a->text, "Hallo");
    // The flag is set by now, so a second label makes no second copy.
    Label("bye");
    EXPECT_EQ(engine->FindAllByName("PhraseManager(Clone)").size(), 1u);

    // Clearing the flag: the next label brings up a fresh manager, which becomes the active one.
    loc::SetInitialized(false);
    Label("hello");
    EXPECT_EQ(engine->FindAllByName("PhraseManager(Clone)").size(), 2u);
    EXPECT_NE(loc::ActiveManager()->gameObject(), first);

    // A new engine starts over.
    Fresh();
    EXPECT_FALSE(loc::Initialized());
    EXPECT_EQ(loc::CurrentLanguage(), "");
    EXPECT_EQ(loc::ActiveManager(), nullptr);
}

TEST_F(LocalizationTest, AMissingBootstrapTemplateIsReportedOnce) {
    loc::SetBootstrapTemplate("NoSuchTemplate");
    wt::UILabel* a = Label("hello");
    Label("bye");
    EXPECT_EQ(a->text, "own");
    size_t first = log.find("NoSuchTemplate");
    ASSERT_NE(first, std::string::npos) << log;
    // Searches again from one character past the first hit; finding nothing means the second label
    // added no further report.
    EXPECT_EQ(log.find("bootstrap template", log.find("bootstrap template") + 1), std::string::npos) << log;
}

}  // namespace
