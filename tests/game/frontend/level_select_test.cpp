/*
 * Checks the level select on the shipped S3 scene: what it shows for a given next mission, how the
 * arrows and the lock behave, what Start and Back ask for, and where the buttons lie on several
 * screen sizes. The mission number goes into GameData first, then the scene loads and runs two
 * frames, and the test reads the LevelSelect it finds or clicks its buttons. Scene changes are not
 * followed to their end; the tests look at the name last handed to SceneLoader. The table tests
 * build and drop an engine for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/render_service.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"
#include "front_scenes_fixture.h"
#include "game/frontend/level_select.h"

using game::GameData;
using game::LevelSelect;
using game::SceneLoader;

namespace {

struct LevelSelectTest : frontend_test::FrontScenesTest {
    // Stores the mission before the scene loads, because the screen picks its progress and
    // selection at open. The base Open has to be named in full, since this overload hides it.
    // Callers check the result for null before they use it.
    LevelSelect* Open(int nextMission) {
        GameData::SetCMission(nextMission);
        FrontScenesTest::Open("S3");
        return engine->FindObjectOfType<LevelSelect>();
    }
    // A card without a LabelP child gives "?", which matches no expected text, so a missing label
    // fails the comparison.
    static std::string Progress(LevelSelect* s, int level) {
        auto* t = s->levelTitles[static_cast<size_t>(level)]->transform()->Find("LabelP");
        return t ? t->gameObject()->GetComponent<wt::UILabel>()->text : "?";
    }
    static bool Visible(const wt::Ref<wt::GameObject>& g) { return g && g->activeSelf(); }
};

// What the screen shows at open for the points of the campaign that matter.
TEST_F(LevelSelectTest, ProgressSelectionAndLockFollowTheNextMission) {
    struct Case {
        // With next mission n, n - 1 missions are done, ten to a level. Next 15 means 14 done: 10
        // / 10 and 4 / 10. 11 is the first mission of the second level, and 21 lies past its last
        // one.
        int next;
        const char* level1;
        const char* level2;
        int selected;
        bool unlocked;
    };
    for (Case c : {Case{1, "0 / 10", "0 / 10", 0, false}, Case{7, "6 / 10", "0 / 10", 0, false},
                   Case{11, "10 / 10", "0 / 10", 1, true}, Case{15, "10 / 10", "4 / 10", 1, true},
                   Case{21, "10 / 10", "10 / 10", 1, true}}) {
        SCOPED_TRACE("next mission " + std::to_string(c.next));
        // gtest has already run SetUp before the body. Running it again drops that engine for a
        // new one, and gtest's own TearDown after the loop finds no engine left.
        SetUp();
        LevelSelect* s = Open(c.next);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Progress(s, 0), c.level1);
        EXPECT_EQ(Progress(s, 1), c.level2);
        EXPECT_EQ(s->level(), c.selected);
        EXPECT_TRUE(Visible(s->levelTitles[static_cast<size_t>(c.selected)])) << "the selected card shows";
        // There are two levels, so 1 - selected is the other card.
        EXPECT_FALSE(Visible(s->levelTitles[static_cast<size_t>(1 - c.selected)])) << "the other is hidden";
        EXPECT_TRUE(Visible(s->levelDots[static_cast<size_t>(c.selected)]));
        EXPECT_FALSE(Shown(s->btnLock)) << "no lock on the level shown at open";
        EXPECT_TRUE(Shown(s->btnStart));
        auto* card2 = s->levelTitles[1]->GetComponent<wt::UISprite>();
        // Comparing the whole colour test with c.unlocked checks both directions: pure white when
        // open, any other tint when locked.
        EXPECT_EQ(card2->color.r == 1.0f && card2->color.g == 1.0f && card2->color.b == 1.0f, c.unlocked)
            << "the second card is greyed until it opens";
        TearDown();
    }
}

TEST_F(LevelSelectTest, TheSecondLevelIsLockedUntilTheFirstIsDone) {
    LevelSelect* s = Open(1);
    ASSERT_NE(s, nullptr);
    s->btnR->Click();
    EXPECT_EQ(s->level(), 1);
    EXPECT_TRUE(Shown(s->btnLock));
    EXPECT_FALSE(Shown(s->btnStart));
    s->BtnStart();  // a key press on a locked level
    // S7 and the comic are the two scenes Start can ask for on the second level, so both are ruled
    // out.
    EXPECT_NE(Requested(), "S7");
    EXPECT_NE(Requested(), game::kComicScene);
    // The arrows wrap round: right again is the first level.
    s->btnR->Click();
    EXPECT_EQ(s->level(), 0);
    EXPECT_FALSE(Shown(s->btnLock));
    EXPECT_TRUE(Shown(s->btnStart));
    s->btnL->Click();
    EXPECT_EQ(s->level(), 1);
}

// Start opens the level's comic at the very beginning of a level, else the level itself; the
// comic is always followed by its own next scene, not the garage.
TEST_F(LevelSelectTest, StartLoadsTheLevelOrItsOpeningComic) {
    struct Case {
        int next;
        int level;
        const char* scene;
        int comic;  // -1: no comic
    };
    // The comic plays only when the next mission is the first of the chosen level: 1 gives comic
    // 0, 11 gives comic 2. At 11 the first level is already done, so starting it goes straight to
    // S5.
    for (Case c : {Case{1, 0, "S8", 0}, Case{5, 0, "S5", -1}, Case{11, 1, "S8", 2}, Case{11, 0, "S5", -1},
                   Case{15, 1, "S7", -1}, Case{15, 0, "S5", -1}}) {
        SCOPED_TRACE("next mission " + std::to_string(c.next) + ", level " + std::to_string(c.level + 1));
        SetUp();
        LevelSelect* s = Open(c.next);
        ASSERT_NE(s, nullptr);
        // With two levels and wrapping arrows, one click always reaches the other level.
        if (s->level() != c.level) s->btnL->Click();
        ASSERT_EQ(s->level(), c.level);
        // Marker values: 4 is no comic the table expects and the flag starts as true, so a write
        // by Start can be told from no write.
        SceneLoader::comixLevel = 4;
        SceneLoader::comixLevelGarage = true;
        s->btnStart->Click();
        EXPECT_EQ(Requested(), c.scene);
        EXPECT_EQ(GameData::CLevel.get(), c.level);
        if (c.comic >= 0) {
            EXPECT_EQ(SceneLoader::comixLevel.get(), c.comic);
            EXPECT_FALSE(SceneLoader::comixLevelGarage.get()) << "the level select clears the flag";
        } else {
            EXPECT_EQ(SceneLoader::comixLevel.get(), 4) << "a level start leaves the hand-over alone";
        }
        TearDown();
    }
}

TEST_F(LevelSelectTest, BackGoesToTheGarageAndNothingOverlapsAtAnyScreenShape) {
    LevelSelect* s = Open(11);
    ASSERT_NE(s, nullptr);
    auto rectOf = [](wt::GameObject* g) { return g->GetComponent<wt::UIRect>()->canvasRect(); };
    auto overlap = [](wt::Rect a, wt::Rect b) {
        // The comparisons are strict, so rects that only share an edge do not overlap.
        return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
    };
    for (wt::Vec2 screen : {wt::Vec2{1024, 768}, wt::Vec2{1280, 720}, wt::Vec2{1920, 1080}, wt::Vec2{2560, 1080}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        wt::render::Service()->SetHeadlessScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        // The frame runs after the size change and before the rects are read.
        engine->Step();
        // Next mission 11 opens on the second level, so this is the card on show.
        wt::Rect card = rectOf(s->levelTitles[1].get());
        wt::Rect canvas = wt::CanvasOf(s->gameObject())->rootNode().canvasRect();
        for (const auto& b : {s->btnL, s->btnR, s->btnBack, s->btnStart}) {
            wt::Rect r = rectOf(b->gameObject());
            EXPECT_FALSE(overlap(r, card)) << b->gameObject()->name() << " overlaps the card";
            EXPECT_GE(r.x, canvas.x);
            EXPECT_LE(r.xMax(), canvas.xMax()) << b->gameObject()->name() << " is cut off";
            EXPECT_GE(r.y, canvas.y);
            EXPECT_LE(r.yMax(), canvas.yMax());
        }
        EXPECT_GE(card.x, canvas.x);
        EXPECT_LE(card.xMax(), canvas.xMax());
    }
    s->btnBack->Click();
    EXPECT_EQ(Requested(), "S2");
}

}  // namespace
