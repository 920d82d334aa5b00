// Clicking and reading the UI by object name, and UI built from a scene file.
#include <filesystem>
#include <fstream>

#include "engine/core/automation.h"
#include "engine/core/errors.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

// Calls made through MenuProbe are logged here, since a component created from a scene file can't
// capture a test's local variables. Tests that use it clear it first.
std::vector<std::string> g_ops;

class MenuProbe : public Behaviour {
    WT_COMPONENT(MenuProbe)
public:
    void BtnStart() { g_ops.push_back("BtnStart"); }
};
// The scene file refers to the component and its op by these names, so they must match the JSON
// below.
WT_REGISTER(MenuProbe, Behaviour) { t.Op("BtnStart", &MenuProbe::BtnStart); }

TEST_F(UiTest, ClickByNameRunsHandlersLikeARealClick) {
    std::vector<std::string> log;
    UIButton* b = Button("BtnPause", {0, 0}, {100, 100}, nullptr);
    b->AddClick("BtnPause", [&] { log.push_back("pause"); });
    b->AddClick("Sound", [&] { log.push_back("sound"); });
    EXPECT_TRUE(automation::Get().click("BtnPause"));
    // Handlers run in the order they were added, and the automation click runs all of them.
    EXPECT_EQ(log, (std::vector<std::string>{"pause", "sound"}));

    EXPECT_EQ(ui::Click("Nothing"), ui::ClickResult::NoButton);
    // The fixture's button has a parent object, and adding a panel there lets one alpha value hide
    // the button.
    GameObject* panel = b->gameObject()->transform()->parent()->gameObject();
    auto* p = panel->AddComponent<UIPanel>();
    p->alpha = 0;
    EXPECT_EQ(ui::Click("BtnPause"), ui::ClickResult::NotVisible);
    // Even a faint panel counts as visible. Raising alpha again means that the next refusal comes
    // from the inactive object alone.
    p->alpha = 0.1f;
    b->gameObject()->SetActive(false);
    EXPECT_EQ(ui::Click("BtnPause"), ui::ClickResult::Inactive);
    EXPECT_FALSE(automation::Get().click("BtnPause"));
    // None of the refused clicks ran a handler, so the log still holds the first two entries.
    EXPECT_EQ(log.size(), 2u);

    // With two objects of one name, the clickable one is taken.
    Button("BtnPause", {0, 0}, {10, 10}, &log);
    EXPECT_EQ(ui::Click("BtnPause"), ui::ClickResult::Clicked);
    EXPECT_EQ(log.back(), "BtnPause");
}

TEST_F(UiTest, PressByNameHoldsAPedal) {
    UIButton* gas = Button("Gas", {0, 0}, {100, 100}, nullptr);
    int clicks = 0;
    gas->AddClick("c", [&] { ++clicks; });
    EXPECT_TRUE(ui::PressButton("Gas", true));
    EXPECT_TRUE(gas->pressed());
    engine.StepFrames(3);
    // A press by name lasts across frames until it is released by name, as a held pedal needs.
    EXPECT_TRUE(gas->pressed());
    EXPECT_TRUE(ui::PressButton("Gas", false));
    EXPECT_FALSE(gas->pressed());
    // Press and release by name change the held state and don't count as a click.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(ui::PressButton("Brake", true));
}

TEST_F(UiTest, LabelByNamePrefersTheActiveObject) {
    auto* hidden = Widget<UILabel>("TextHealth", {0, 0}, {0, 0});
    hidden->text = "old";
    hidden->gameObject()->SetActive(false);
    // With no active object of that name, the inactive one is still read.
    EXPECT_EQ(automation::Get().label("TextHealth"), "old");
    auto* shown = Widget<UILabel>("TextHealth", {0, 0}, {0, 0});
    shown->text = "750";
    EXPECT_EQ(automation::Get().label("TextHealth"), "750");
    // A missing label gives no value at all, which differs from a label with empty text.
    EXPECT_EQ(automation::Get().label("Missing"), std::nullopt);
}

struct SceneFileTest : ::testing::Test {
    std::string dir = ::testing::TempDir() + "/wt_ui_scene_test";
    void SetUp() override { std::filesystem::create_directories(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the path is used.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(SceneFileTest, UiLoadsFromAScene) {
    Engine engine;
    g_ops.clear();
    std::string path = Write("menu.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "UICanvas"}, {"type": "MenuProbe"}],
       "children": [
        {"name": "PanelMain", "components": [
           {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
           {"type": "UIPanel", "alpha": 0.5}],
         "children": [
          {"name": "BtnStart", "transform": {"position": [0, -100, 0]}, "components": [
             {"type": "UISprite", "size": [240, 80], "color": [0.2, 0.6, 1, 1], "depth": 2,
              "sprite": "asset:sprite/White"},
             {"type": "UIButton", "onClick": [{"target": {"object": "Canvas", "component": "MenuProbe"},
                                               "op": "BtnStart"}]}]},
          {"name": "Title", "components": [
             {"type": "UILabel", "text": "главное меню", "upperCase": true, "fontSize": 40,
              "font": "asset:font/DejaVuSans-Bold", "alignment": "Center", "maxLines": 2}]},
          {"name": "Loading", "components": [
             {"type": "UIProgressBar", "value": 0.25, "direction": "Horizontal"}]}
         ]}]}]})");
    engine.LoadScene(path);
    // The upperCase flag must work beyond ASCII, here on Cyrillic text, and the text is returned
    // as it is displayed.
    EXPECT_EQ(ui::LabelText("Title"), "ГЛАВНОЕ МЕНЮ");
    auto* title = engine.Find("Canvas/PanelMain/Title")->GetComponent<UILabel>();
    EXPECT_NE(title->fontFace(), nullptr);
    EXPECT_EQ(title->font.name, "DejaVuSans-Bold");
    EXPECT_TRUE(ui::ClickButton("BtnStart"));
    EXPECT_EQ(g_ops, std::vector<std::string>{"BtnStart"});

    // A real click at the button's place on the screen does the same.
    auto* in = engine.GetService<InputState>();
    // The button lies 100 units below the canvas centre. Mouse y counts upwards, so from a centre
    // of (640, 360) the point is (640, 260).
    in->SetMousePosition({640, 360 - 100});
    in->SetMouseButton(0, true);
    // Press and release each get a frame of their own, because a change made and undone between
    // two steps would not be seen.
    engine.Step();
    in->SetMouseButton(0, false);
    engine.Step();
    // One entry came from the click by name and one from the mouse, so a single press and release
    // ran the handler just once.
    EXPECT_EQ(g_ops.size(), 2u);

    // Instantiating the menu clones the declared handler onto the copy's own probe.
    GameObject* copy = engine.Instantiate(engine.Find("Canvas"));
    ASSERT_NE(copy, nullptr);
    auto* copyBtn = copy->transform()->Find("PanelMain/BtnStart")->gameObject()->GetComponent<UIButton>();
    EXPECT_TRUE(copyBtn->Click());
    EXPECT_EQ(g_ops.size(), 3u);
}

TEST_F(SceneFileTest, UnknownFontIsADataError) {
    Engine engine;
    std::string path = Write("bad_font.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "UICanvas"}],
       "children": [{"name": "L", "components": [{"type": "UILabel", "font": "asset:font/NoSuchFace"}]}]}]})");
    try {
        engine.LoadScene(path);
        // Reached only when no exception was thrown. FAIL records the failure and returns, so the
        // catch block below is not involved.
        FAIL() << "loaded a label with a missing font";
    } catch (const DataError& e) {
        std::string m = e.what();
        // The message must name both the scene file and the asset, so that the author of the data
        // can find the mistake.
        EXPECT_NE(m.find("bad_font.json"), std::string::npos) << m;
        EXPECT_NE(m.find("font/NoSuchFace"), std::string::npos) << m;
    }
    // The canvas comes before the faulty label in the file, so this shows that objects already
    // read are dropped when a later one fails.
    EXPECT_EQ(engine.Find("Canvas"), nullptr) << "nothing half-loads";
}

}  // namespace
