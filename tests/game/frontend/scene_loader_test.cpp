/*
 * Drives scene changes on a stepped engine and checks the state between a request and the arrival
 * of the new scene. A request slows the time scale to kLoadTimeScale and, if the current scene has
 * a loader, shows its panel; after an ordinary load the scale must be back. That return may come
 * from the arriving scene's loader, from the path for scenes without one, or from a failed load,
 * and the tests take each route. SceneLoader's static members outlive a scene, so cases that need
 * a clean start call Fresh() first. The last tests cover booting and small components.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "engine/ui/ui.h"
#include "frontend_fixture.h"
#include "game/core/services.h"
#include "game/frontend/scene_loader.h"

using game::BootLoader;
using game::SceneLoader;

namespace {

struct SceneLoaderTest : frontend_test::FrontendTest {
    // Starts in `scene` and lets its first frame run (scene-start steps).
    wt::Ref<SceneLoader> Start(const char* scene = "From") {
        engine->LoadScene(scene);
        engine->Step();
        // The reference turns false once its object is destroyed, so a test may hold it across a
        // load but has to check it before use.
        return SceneLoader::levelLoader.get();
    }
};

TEST_F(SceneLoaderTest, EnablingRegistersTheLoaderAndRestoresTheTimeScale) {
    // A scale other than 1 is set beforehand; otherwise the check for 1 would pass without
    // anything having been restored.
    engine->time().timeScale = 0.001f;
    wt::Ref<SceneLoader> l = Start("From");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->gameObject()->scene()->name, "From");
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(l->loadingPanel->activeSelf()) << "the panel waits for a load";
}

// A load from one scene to the next, followed frame by frame.
TEST_F(SceneLoaderTest, LoadFreezesWaitsAQuarterSecondFillsTheBarAndHandsOver) {
    wt::Ref<SceneLoader> from = Start("From");
    ASSERT_TRUE(from);
    wt::Ref<wt::UIProgressBar> bar = from->loadingBar;
    ASSERT_TRUE(bar);
    // Both clocks are read before the request, so the differences below cover the whole wait:
    // about 0.25 s of real time against 0.00025 s of game time.
    const double real0 = RealTime();
    const double game0 = engine->time().time;

    SceneLoader::LoadLevel("To");
    EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
    EXPECT_TRUE(from->loadingPanel->activeInHierarchy()) << "the cover shows at once";
    EXPECT_EQ(from->s, "To");

    // Nothing is asked of the engine until a quarter second of real time has gone.
    int frames = 0;
    // The cap ends the loop if no load ever starts, and the assertion after it reports that. The
    // frame count runs on into the second loop, so 240 there limits both together.
    while (!from->currentLoad() && frames < 120) {
        engine->Step();
        ++frames;
    }
    ASSERT_TRUE(from->currentLoad());
    const double waited = RealTime() - real0;
    EXPECT_GE(waited, 0.25 - 1e-6);
    // At 1/60 s a frame, 15 frames make 0.25 s, so the load has to start on the first frame that
    // reaches the limit and not one later.
    EXPECT_LT(waited, 0.25 + 1.0 / 60.0);
    EXPECT_NEAR(engine->time().time - game0, waited * game::kLoadTimeScale, 1e-6)
        << "the old scene crawls at 0.001 meanwhile";
    EXPECT_EQ(Scene(), "From");

    // The bar runs up to 1 (the engine's progress stops at 0.9 until the scene comes in).
    std::vector<float> values;
    while (Scene() == "From" && frames < 240) {
        ASSERT_TRUE(bar);
        EXPECT_TRUE(from->loadingPanel->activeInHierarchy()) << "the panel is not hidden before the swap";
        // Sampled before the step, since the step that swaps the scenes destroys the bar. The last
        // value is therefore what the bar showed in the final frame of the old scene.
        values.push_back(bar->value);
        engine->Step();
        ++frames;
    }
    ASSERT_EQ(Scene(), "To");
    // Two samples are the least that give the comparison below a pair to check; with a first value
    // under 1 and a last of 1, the bar must really have moved.
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.front(), 1.0f);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
    EXPECT_FLOAT_EQ(values.back(), 1.0f);

    // The new scene's loader took over and set the time scale back.
    EXPECT_FALSE(from) << "the old scene, panel and all, is gone";
    ASSERT_TRUE(SceneLoader::levelLoader.get());
    EXPECT_EQ(SceneLoader::levelLoader->gameObject()->scene()->name, "To");
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(SceneLoader::levelLoader->loadingPanel->activeSelf());
    EXPECT_EQ(loaded, (std::vector<std::string>{"From", "To"}));
}

TEST_F(SceneLoaderTest, TheLaterOfTwoRequestsInTheSameQuarterSecondWins) {
    struct Case {
        const char* name;
        int framesBetween;
    };
    // Fourteen frames of 1/60 s are 0.233 s, the last whole frame before the wait of 0.25 s runs
    // out and the load begins.
    for (Case c : {Case{"same frame", 0}, Case{"a few frames apart", 5}, Case{"just inside", 14}}) {
        SCOPED_TRACE(c.name);
        // The list of loaded scenes is compared as a whole, so entries from the previous case
        // would make this one fail.
        Fresh();
        Start("From");
        SceneLoader::LoadLevel("To");
        engine->StepFrames(c.framesBetween);
        SceneLoader::LoadLevel("Other");
        ASSERT_TRUE(StepUntilScene("Other"));
        // Another 60 frames give a leftover load of the first name time to come in; stopping at
        // the arrival of the second would miss it.
        engine->StepFrames(60);
        EXPECT_EQ(Scene(), "Other");
        EXPECT_EQ(loaded, (std::vector<std::string>{"From", "Other"})) << "one load, of the later name";
        EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    }
}

TEST_F(SceneLoaderTest, ComicLoadCarriesTheComicAndLeavesTheGarageFlag) {
    Start("From");
    // Both values are tried because a load that wrote a fixed value into the flag would still pass
    // with one of them.
    for (bool garage : {true, false}) {
        SCOPED_TRACE(garage);
        SceneLoader::comixLevelGarage = garage;
        SceneLoader::LoadComixLevel(3);
        EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
        ASSERT_TRUE(StepUntilScene(game::kComicScene));
        EXPECT_EQ(SceneLoader::comixLevel.get(), 3);
        EXPECT_EQ(SceneLoader::comixLevelGarage.get(), garage);
        // Going back to a scene with a loader prepares the next pass, and also takes the comic
        // number through one more scene change before the final check.
        SceneLoader::LoadLevel("From");
        ASSERT_TRUE(StepUntilScene("From"));
    }
    EXPECT_EQ(SceneLoader::comixLevel.get(), 3) << "kept across scenes";
}

TEST_F(SceneLoaderTest, ASceneWithoutALoaderDoesNotStayFrozen) {
    Start("From");
    // The target has no loader whose enabling would reset the scale, so the reset has to come from
    // the loading code itself.
    SceneLoader::LoadLevel("Bare");
    ASSERT_TRUE(StepUntilScene("Bare"));
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_NE(log.find("Bare has no SceneLoader"), std::string::npos) << log;
}

TEST_F(SceneLoaderTest, ARequestWithoutALoaderStillLoads) {
    engine->LoadScene("Bare");
    engine->Step();
    ASSERT_FALSE(SceneLoader::levelLoader.get());
    SceneLoader::LoadLevel("To");
    EXPECT_NE(log.find("no loader in the current scene"), std::string::npos) << log;
    ASSERT_TRUE(StepUntilScene("To", 30));
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
}

TEST_F(SceneLoaderTest, AFailedLoadGivesTheOldSceneBack) {
    wt::Ref<SceneLoader> from = Start("From");
    SceneLoader::LoadLevel("NoSuchScene");
    // Sixty frames cover the quarter-second wait, about 15 of them, and leave room for the load to
    // fail and be undone.
    engine->StepFrames(60);
    EXPECT_EQ(Scene(), "From");
    ASSERT_TRUE(from);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(from->loadingPanel->activeSelf());
    EXPECT_NE(log.find("NoSuchScene"), std::string::npos) << log;
    // The loader still works afterwards.
    SceneLoader::LoadLevel("To");
    EXPECT_TRUE(StepUntilScene("To"));
}

TEST_F(SceneLoaderTest, AFailedLoadGivesBackThePausedTimeScaleOfBeforeTheRequest) {
    wt::Ref<SceneLoader> from = Start("From");
    // Set after Start(), because the scene's loader puts the scale back to 1 when it is enabled.
    // The value to return to is the one from just before the request, not a fixed 1.
    engine->time().timeScale = 0.001f;  // a paused game asks (its panel's Garage button)
    SceneLoader::LoadLevel("NoSuchScene");
    engine->StepFrames(60);
    EXPECT_EQ(Scene(), "From");
    EXPECT_FLOAT_EQ(TimeScale(), 0.001f) << "still paused, not running behind the panel";
    EXPECT_FALSE(from->loadingPanel->activeSelf());
}

TEST_F(SceneLoaderTest, AFailedLoadWithoutALoaderStillGivesTheTimeScaleBack) {
    const std::string broken = std::string(WT_TEST_DATA_DIR) + "/bad_field_scene.json";
    // Two ways to fail: a name with no scene behind it, and a scene file given by its path that
    // must be refused while loading.
    for (const std::string& target : {std::string("NoSuchScene"), broken}) {
        SCOPED_TRACE(target);
        Fresh();
        engine->LoadScene("Bare");
        engine->Step();
        SceneLoader::LoadLevel(target);
        // Ten frames are about 0.17 s, less than the quarter second, so this also shows that a
        // request made without a loader does not sit through that wait.
        engine->StepFrames(10);
        EXPECT_EQ(Scene(), "Bare");
        EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
        EXPECT_NE(log.find("staying in the current scene"), std::string::npos) << log;
        // The next request still loads.
        SceneLoader::LoadLevel("To");
        EXPECT_TRUE(StepUntilScene("To", 30));
    }
}

TEST_F(SceneLoaderTest, AdditiveLoadStartsAtOnceAndHidesThePanelWhenIn) {
    struct Case {
        const char* scene;
        float timeScaleAfter;  // a scene with its own loader sets it back
        const char* loaderScene;
    };
    for (Case c : {Case{"Extra", game::kLoadTimeScale, "From"}, Case{"ExtraWithLoader", 1.0f, "ExtraWithLoader"}}) {
        SCOPED_TRACE(c.scene);
        Fresh();
        wt::Ref<SceneLoader> from = Start("From");
        SceneLoader::LoadLevelAdditive(c.scene);
        EXPECT_TRUE(from->loadingPanel->activeSelf());
        int frames = 0;
        // Ten frames stay below the 15 that the quarter-second wait would take, so a load that
        // waited would leave the list at one entry and fail the assertion.
        while (loaded.size() < 2 && frames < 10) {
            engine->Step();
            ++frames;
        }
        ASSERT_EQ(loaded.size(), 2u) << "no quarter-second wait";
        // One more frame lets the old scene's loader notice that the load is done and hide its
        // panel.
        engine->Step();
        EXPECT_EQ(Scene(), "From") << "the first scene stays the active one";
        ASSERT_TRUE(from);
        EXPECT_FALSE(from->loadingPanel->activeSelf());
        EXPECT_FLOAT_EQ(TimeScale(), c.timeScaleAfter);
        ASSERT_TRUE(SceneLoader::levelLoader.get());
        // The most recently enabled loader holds the static reference: an added scene with its own
        // takes it over, one without leaves it with "From".
        EXPECT_EQ(SceneLoader::levelLoader->gameObject()->scene()->name, c.loaderScene);
    }
}

TEST_F(SceneLoaderTest, ThePlaySessionCoversTheSceneWithTheLoadingPanel) {
    wt::Ref<SceneLoader> l = Start("From");
    // No load is requested here; the call goes through the ISceneFlow interface and has to reach
    // the panel of the current loader.
    game::Call(&game::ISceneFlow::ShowCover, true);
    EXPECT_TRUE(l->loadingPanel->activeSelf());
    game::Call(&game::ISceneFlow::ShowCover, false);
    EXPECT_FALSE(l->loadingPanel->activeSelf());
}

TEST_F(SceneLoaderTest, BootInitialisesTheAdServiceOnceAndGoesOn) {
    int inits = 0;
    BootLoader::SetAdServiceInit([&] { ++inits; });
    engine->LoadScene("Boot");
    const bool arrived = StepUntilScene(BootLoader::FirstScene());
    // The callback holds a reference to the local counter, so it is cleared before the first
    // assertion: a failing ASSERT returns at once and would leave the callback pointing at a dead
    // variable.
    BootLoader::SetAdServiceInit(nullptr);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"Boot", BootLoader::FirstScene()}));
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
}

TEST_F(SceneLoaderTest, BootWithoutAnAdServiceStillLoads) {
    // Relies on no init function being set, which is why a test that sets one has to clear it
    // again.
    engine->LoadScene("Boot");
    EXPECT_TRUE(StepUntilScene(BootLoader::FirstScene()));
}

// ---- small scene components ------------------------------------------------------------

TEST_F(SceneLoaderTest, HideComponentsDeactivateTheirObjects) {
    engine->LoadScene("Small");
    wt::GameObject* hideMe = engine->Find("HideMe");
    ASSERT_TRUE(hideMe) << "active until its scene starts";
    EXPECT_FALSE(engine->Find("HideWhenOn")) << "gone as soon as it is enabled";
    engine->Step();
    EXPECT_FALSE(hideMe->activeSelf());
    // Passing true includes inactive objects, which Find() skips.
    auto all = engine->FindAllByName("HideWhenOn", true);
    ASSERT_EQ(all.size(), 1u);
    all[0]->SetActive(true);
    EXPECT_FALSE(all[0]->activeSelf()) << "again on every enable";
}

TEST_F(SceneLoaderTest, PulseScaleShowsTheChildAndLoopsItsScaleFromTheStart) {
    engine->LoadScene("Small");
    wt::Transform* ring = engine->FindAllByName("Ring", true).at(0)->transform();
    engine->Step();
    EXPECT_TRUE(ring->gameObject()->activeSelf());
    // In-out sine: half way in time is half way in scale, from (2, 2, 2) towards (10, 4, 10).
    engine->StepSeconds(0.5f);
    // Halfway, x is (2 + 10) / 2 = 6 and y is (2 + 4) / 2 = 3. The curve is steepest there: one
    // frame of 1/60 s shifts x by about 0.21, hence the wide tolerance.
    EXPECT_NEAR(ring->localScale().x, 6.0f, 0.3f);
    EXPECT_NEAR(ring->localScale().y, 3.0f, 0.1f);
    const float before = ring->localScale().x;
    // Each loop restarts from the initial scale.
    engine->StepSeconds(1.0f);
    // One full loop of a second later the phase is the same, so the scale must be too. A loop that
    // carried on from the end value would have x near 14.
    EXPECT_NEAR(ring->localScale().x, before, 0.3f);
    EXPECT_LT(ring->localScale().x, 10.0f);
}

TEST_F(SceneLoaderTest, GarageAndContinueButtonsLoadTheirScenes) {
    struct Case {
        const char* button;
        const char* scene;
    };
    for (Case c : {Case{"BtnGarage", "S2"}, Case{"BtnContinue", "S7"}}) {
        SCOPED_TRACE(c.button);
        Fresh();
        engine->LoadScene("Small");
        engine->Step();
        auto* b = engine->Find(c.button)->GetComponent<wt::UIButton>();
        EXPECT_EQ(b->clickCount(), 1u);
        ASSERT_EQ(wt::ui::Click(c.button), wt::ui::ClickResult::Clicked);
        // Checked before any further step, so the click itself must have made the request.
        EXPECT_FLOAT_EQ(TimeScale(), game::kLoadTimeScale);
        EXPECT_TRUE(StepUntilScene(c.scene));
    }
}

TEST_F(SceneLoaderTest, MassCentreSetterMovesTheBodysCentre) {
    wt::GameObject* car = engine->CreateObject("Car");
    auto* body = car->AddComponent<wt::Rigidbody>();
    auto* setter = car->AddComponent<game::MassCentreSetter>();
    // The value arrives after AddComponent has returned, so the setter has to read it later than
    // its own creation, by the end of the first step.
    setter->com = {0, -0.4f, 0.25f};
    engine->Step();
    wt::Vec3 c = body->centerOfMass();
    EXPECT_NEAR(c.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.y, -0.4f, 1e-5f);
    EXPECT_NEAR(c.z, 0.25f, 1e-5f);
}

}  // namespace
