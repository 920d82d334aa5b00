// The front end's shipped data: the boot scene, the loader and text resources, and the two
// phrase tables, checked as the game reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "engine/platform/localization.h"
#include "engine/ui/widgets.h"
#include "game/core/language_state.h"
#include "game/frontend/localization_tables.h"
#include "game/frontend/scene_loader.h"

namespace {

// Points the engine at the shipped assets instead of test data. The options are filled in by a
// lambda because the engine member takes them at construction, before any test body runs. Path()
// serves the checks that open asset files directly.
struct ShippedAssetsTest : ::testing::Test {
    wt::Engine engine{[] {
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        return o;
    }()};
    static std::string Path(const std::string& rel) { return std::string(WT_ASSETS_DIR) + "/" + rel; }
};

TEST_F(ShippedAssetsTest, BootIsTheFirstSceneAndItsFilesAreValid) {
    const auto& index = wt::data::Index();
    // Must hold before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(index.names.empty());
    EXPECT_EQ(index.names.front(), "Boot");
    for (const char* f : {"scenes/Boot.json", "templates/SceneLoader.json",
                          "templates/GameLocalization.json", "templates/ComixLocalization.json"}) {
        SCOPED_TRACE(f);
        EXPECT_NO_THROW(wt::data::ValidateFile(Path(f)));
    }
}

TEST_F(ShippedAssetsTest, TheLoaderTemplateIsWiredToItsPanelAndBar) {
    auto g = wt::data::BuildTemplate("SceneLoader");
    auto* l = g->GetComponent<game::SceneLoader>();
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->loadingPanel);
    ASSERT_TRUE(l->loadingBar);
    EXPECT_FALSE(l->loadingPanel->activeSelf()) << "hidden until a load";
    // The bar has to sit below the panel in the hierarchy, because the loader switches only the
    // panel and the bar then appears and disappears with it.
    EXPECT_TRUE(l->loadingBar->gameObject()->transform()->IsChildOf(l->loadingPanel->transform()));
}

TEST_F(ShippedAssetsTest, EnglishAndRussianTablesHaveTheSameKeysAndThePanelsTexts) {
    wt::PhraseTable en = wt::PhraseTable::Load(Path("text/English.json"));
    wt::PhraseTable ru = wt::PhraseTable::Load(Path("text/Russian.json"));
    EXPECT_EQ(en.language, "English");
    EXPECT_EQ(ru.language, "Russian");
    std::set<std::string> enKeys, ruKeys;
    for (auto& [k, v] : en.phrases) enKeys.insert(k);
    for (auto& [k, v] : ru.phrases) {
        ruKeys.insert(k);
        EXPECT_FALSE(v.empty()) << k;
    }
    // Compared as sets, so the order of phrases in the two files does not matter, while a key
    // present in just one of them fails.
    EXPECT_EQ(enKeys, ruKeys);
    // Looking these up in English is enough, since the key sets were just compared with the
    // Russian ones.
    for (const char* k : {"loading", "hud.health", "hud.ammo", "pause.title", "pause.resume",
                          "mission.start", "mission.cancel", "missionComplete.title",
                          "missionFailed.tryAgain", "wasted.title", "wasted.startOver"}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(en.Find(k));
    }
    // Texts given word for word.
    EXPECT_EQ(*en.Find("mission.time"), "Time: ");
    EXPECT_EQ(*en.Find("garage.selectCar"), "Select Car");
    EXPECT_EQ(*ru.Find("garage.selectCar"), "Выбери машину");
    EXPECT_EQ(*ru.Find("garage.upgradeCar"), "Улудшить машину");
    EXPECT_EQ(*en.Find("dashboard.kmh"), "km/h");
}

// Every localized label placed in a shipped scene or template names a phrase of both tables.
TEST_F(ShippedAssetsTest, EveryLocalizedLabelKeyIsInBothTables) {
    wt::PhraseTable en = wt::PhraseTable::Load(Path("text/English.json"));
    wt::PhraseTable ru = wt::PhraseTable::Load(Path("text/Russian.json"));
    int labels = 0;
    // A std::function rather than auto, because the lambda calls itself by name for nested values.
    std::function<void(const nlohmann::json&, const std::string&)> walk =
        [&](const nlohmann::json& j, const std::string& file) {
            if (j.is_object()) {
                if (j.value("type", "") == "LocalizedLabel") {
                    ++labels;
                    std::string key = j.value("key", "");
                    EXPECT_TRUE(en.Find(key)) << file << ": " << key;
                    EXPECT_TRUE(ru.Find(key)) << file << ": " << key;
                }
                // Descends into labels as well as other objects, so a label nested at any depth is
                // found; the file name is passed along only for the failure message.
                for (auto& [k, v] : j.items()) walk(v, file);
            } else if (j.is_array()) {
                for (auto& v : j) walk(v, file);
            }
        };
    for (const char* dir : {"scenes", "templates"})
        for (auto& e : std::filesystem::directory_iterator(Path(dir))) {
            if (e.path().extension() != ".json") continue;
            std::ifstream in(e.path());
            // With exceptions turned off, a file that does not parse gives a discarded value,
            // which the next line skips, so this test judges labels and not syntax.
            nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
            if (!j.is_discarded()) walk(j, e.path().filename().string());
        }
    // Keeps the test from passing on nothing: if no label were recognised, none of the checks
    // inside the walk would have run.
    EXPECT_GE(labels, 1) << "the loading panel's label at least";
}

TEST_F(ShippedAssetsTest, TheGameResourceBringsUpBothLanguages) {
    // The result is dropped; the call is made for its effect of bringing up the resource, and has
    // to come before the manager and the live instance are read.
    game::GameLocalization::GetCL(0);
    wt::LocalizationManager* m = wt::localization::ActiveManager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->languages(), (std::vector<std::string>{"English", "Russian"}));
    for (const auto& row : game::GameLocalization::live()->clList) {
        SCOPED_TRACE(row.cid);
        // A row fails if even one of its four texts is empty, though the manager lists just two
        // languages.
        EXPECT_FALSE(row.eng.empty() || row.ru.empty() || row.de.empty() || row.ch.empty());
    }
    EXPECT_FALSE(game::ComixLocalization::GetCL(0).empty());
}

}  // namespace
