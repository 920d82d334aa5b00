// The ads SDK stand-in: loads after a delay, fill failures, the overlays and their buttons, the
// rewarded countdown, the hold on the game while a full-screen ad is open, and its settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/ads_sdk.h"
#include "engine/platform/localization.h"
#include "engine/platform/settings.h"
#include "engine/ui/automation.h"
#include "engine/ui/widgets.h"

namespace ads = wt::ads;

namespace {

struct AdsTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    // Callbacks append in the order they fire, so comparing the whole list also catches a wrong
    // order or an extra event.
    std::vector<std::string> events;
    std::string log;

    void SetUp() override { wt::Log::SetCapture(&log); }
    // The members are destroyed in reverse order, log before engine. The capture has to end here,
    // or a line logged while the engine shuts down would go to a string that is already gone.
    void TearDown() override { wt::Log::SetCapture(nullptr); }

    ads::AdsSdk& sdk() { return *ads::Sdk(); }
    ads::AdsStandIn& knobs() { return *ads::StandIn(); }

    // An ad whose callbacks append "<tag>:<event>" to the log of events.
    std::shared_ptr<ads::Ad> Watch(std::shared_ptr<ads::Ad> ad, const std::string& tag) {
        // The lambdas copy tag but keep a bare pointer to the fixture. Only failedToLoad records
        // its reason; failedToShow drops the text, so tests can check that it happened but not
        // why.
        auto& c = ad->callbacks;
        c.loaded = [this, tag] { events.push_back(tag + ":loaded"); };
        c.failedToLoad = [this, tag](const std::string& why) { events.push_back(tag + ":failed " + why); };
        c.opening = [this, tag] { events.push_back(tag + ":opening"); };
        c.failedToShow = [this, tag](const std::string&) { events.push_back(tag + ":failedToShow"); };
        c.earnedReward = [this, tag](const ads::Reward&) { events.push_back(tag + ":reward"); };
        c.closed = [this, tag] { events.push_back(tag + ":closed"); };
        return ad;
    }
    bool Active(const char* name) {
        // Several objects may share a name, and one that is active together with its parents is
        // enough. An object that exists but is switched off counts as not shown.
        for (wt::GameObject* g : engine->FindAllByName(name, true))
            if (g->activeInHierarchy()) return true;
        return false;
    }
    std::shared_ptr<ads::Ad> LoadedInterstitial() {
        auto ad = Watch(sdk().CreateInterstitial(ads::kTestInterstitialUnit), "i");
        ad->Load({});
        // The extra 0.05 s carries the load past its delay, so the ad is ready on return and
        // events already ends with "i:loaded".
        engine->StepSeconds(knobs().loadDelay + 0.05f);
        return ad;
    }
};

TEST_F(AdsTest, AnAdLoadsAfterTheDelayAndReportsInTheFrame) {
    auto ad = Watch(sdk().CreateInterstitial(ads::kTestInterstitialUnit), "i");
    ad->Load({});
    EXPECT_TRUE(events.empty()) << "nothing is reported from inside the call";
    engine->StepSeconds(knobs().loadDelay - 0.1f);
    EXPECT_FALSE(ad->IsLoaded());
    ad->Show();  // not loaded: an interstitial shows nothing
    engine->Step();
    EXPECT_FALSE(Active("AdInterstitial"));
    // The steps began 0.1 s short of the delay, so another 0.2 s ends about 0.1 s past it.
    engine->StepSeconds(0.2f);
    EXPECT_TRUE(ad->IsLoaded());
    // The early Show left no failedToShow behind. A rewarded ad does report one, as the next test
    // checks.
    EXPECT_EQ(events, (std::vector<std::string>{"i:loaded"}));
    EXPECT_EQ(knobs().loadsStarted, 1);
}

TEST_F(AdsTest, NoFillAndBadUnitsFailToLoad) {
    // Fill is off in the first row only, so the two malformed ids fail for their form alone, and
    // the message quotes the id as it was given. The last row shows that a well-formed id other
    // than the test unit loads.
    struct Case {
        const char* unit;
        bool fill;
        const char* expected;
    } cases[] = {
        {ads::kTestRewardedUnit, false, "r:failed no fill"},
        {"", true, "r:failed invalid ad unit id \"\""},
        {"ca-app;rm -rf", true, "r:failed invalid ad unit id \"ca-app;rm -rf\""},
        {"ca-app-pub-0000/1111", true, "r:loaded"},
    };
    for (const Case& c : cases) {
        events.clear();
        // One engine serves all rows, so the fill is set again each time; otherwise the first
        // row's "no fill" would carry over to the rest.
        knobs().SetRewardedFill(c.fill);
        auto ad = Watch(sdk().CreateRewarded(c.unit), "r");
        ad->Load({});
        engine->StepSeconds(knobs().loadDelay + 0.05f);
        EXPECT_EQ(events, (std::vector<std::string>{c.expected})) << c.unit;
        EXPECT_EQ(ad->IsLoaded(), std::string(c.expected) == "r:loaded");
        if (!ad->IsLoaded()) {
            ad->Show();
            engine->Step();
            EXPECT_EQ(events.back(), "r:failedToShow");
        }
    }
}

TEST_F(AdsTest, InterstitialOverlayHoldsTheGameUntilClosed) {
    auto ad = LoadedInterstitial();
    wt::Time::SetTimeScale(1);
    ad->Show();
    // Show was called at scale 1, but the overlay is only looked for after the next step, when the
    // game has all but stopped. It has to open regardless of the time scale.
    wt::Time::SetTimeScale(0.001f);  // the game pauses itself right after asking
    engine->Step();
    EXPECT_TRUE(Active("AdInterstitial"));
    EXPECT_TRUE(Active("AdClose"));
    EXPECT_FALSE(ad->IsLoaded()) << "an interstitial is shown once";
    EXPECT_TRUE(knobs().interstitialShown);

    // Switched on while the first ad is open and still in force for the second one, where
    // appPaused is checked.
    sdk().SetAppPauseWhileShowing(true);
    ad->Destroy();  // the game may take it away; no events follow
    engine->Step();
    EXPECT_FALSE(Active("AdInterstitial"));
    // There is no "i:closed" here: game code that resumes on the closed event will not get one
    // after calling Destroy itself.
    EXPECT_EQ(events, (std::vector<std::string>{"i:loaded", "i:opening"}));

    events.clear();
    // The time scale is still 0.001, so a load that finishes within loadDelay + 0.05 s shows that
    // the delay does not run on scaled game time.
    auto second = LoadedInterstitial();
    // Back to full speed before measuring. At the leftover 0.001, one second would advance game
    // time by about 0.001, which passes the 0.01 limit below even if the ad held nothing.
    wt::Time::SetTimeScale(1);
    second->Show();
    engine->Step();
    EXPECT_TRUE(knobs().appPaused);
    double t0 = engine->time().time;
    engine->StepSeconds(1);
    EXPECT_LT(engine->time().time - t0, 0.01) << "game time stands still behind the ad";
    EXPECT_EQ(wt::Time::timeScale(), 1) << "the game's own time scale is left alone";
    ASSERT_TRUE(wt::ui::ClickButton("AdClose"));
    engine->Step();
    EXPECT_FALSE(Active("AdInterstitial"));
    EXPECT_FALSE(knobs().appPaused);
    EXPECT_EQ(events, (std::vector<std::string>{"i:loaded", "i:opening", "i:closed"}));
    t0 = engine->time().time;
    engine->StepSeconds(1);
    // The hold ends with the ad, and time runs at full speed again. The tolerance leaves room for
    // about one frame of 1/60 s.
    EXPECT_NEAR(engine->time().time - t0, 1.0, 0.02);
}

TEST_F(AdsTest, RewardedGrantsOnlyWhenTheCountdownRunsOut) {
    knobs().SetRewardSeconds(3);
    // The first pass watches to the end and the second closes early, both on the same engine. That
    // is why rewardsEarned has to be exactly 1 after the loop.
    for (bool watch : {true, false}) {
        events.clear();
        auto ad = Watch(sdk().CreateRewarded(ads::kTestRewardedUnit), "r");
        ad->Load({});
        engine->StepSeconds(knobs().loadDelay + 0.05f);
        // The countdown has to ignore the time scale: in game time at 0.001, the 3 seconds would
        // take 3000.
        wt::Time::SetTimeScale(0.001f);  // the wasted panel has paused the game
        ad->Show();
        engine->Step();
        EXPECT_TRUE(Active("AdRewarded"));
        EXPECT_EQ(knobs().rewardSecondsLeft, 3);
        EXPECT_EQ(wt::ui::LabelText("AdRewardCountdown").value_or(""), "Reward in 3 s");
        engine->StepSeconds(1.5f);
        // The seconds left are rounded up: after about 1.5 of 3 seconds a little under 1.5 remain,
        // shown as 2.
        EXPECT_EQ(knobs().rewardSecondsLeft, 2);
        if (watch) {
            // 1.5 + 1.6 makes 3.1 s, just past the countdown. The ad then closes without a click,
            // and the reward arrives before the closed event.
            engine->StepSeconds(1.6f);
            EXPECT_EQ(events, (std::vector<std::string>{"r:loaded", "r:opening", "r:reward", "r:closed"}));
        } else {
            ASSERT_TRUE(wt::ui::ClickButton("AdRewardClose"));
            // Waits well past the moment the countdown would have ended, to show that an ad closed
            // early does not pay out afterwards.
            engine->StepSeconds(3);
            EXPECT_EQ(events, (std::vector<std::string>{"r:loaded", "r:opening", "r:closed"}));
        }
        EXPECT_FALSE(Active("AdRewarded"));
        EXPECT_FLOAT_EQ(wt::Time::timeScale(), 0.001f) << "the game's pause stays";
    }
    EXPECT_EQ(knobs().rewardsEarned, 1);
}

TEST_F(AdsTest, BannerShowsOnLoadUnlessHiddenAndGoesWhenDestroyed) {
    auto a = Watch(sdk().CreateBanner(ads::kTestBannerUnit, ads::BannerSize::Standard, ads::BannerPosition::Top), "b");
    a->Load({});
    a->Hide();  // hidden before it has loaded
    engine->StepSeconds(knobs().loadDelay + 0.05f);
    EXPECT_EQ(events, (std::vector<std::string>{"b:loaded"}));
    EXPECT_FALSE(Active("AdBanner"));
    a->Show();
    engine->Step();
    EXPECT_TRUE(Active("AdBanner"));
    EXPECT_TRUE(knobs().bannerShown);
    // A strip at the top centre of the screen.
    wt::Rect r = engine->Find("AdsStandIn/AdBanner")->GetComponent<wt::UISprite>()->canvasRect();
    // Canvas coordinates start at the centre of the screen, so the top edge is at 360 and a
    // centred strip has its middle at x = 0.
    EXPECT_NEAR(r.y + r.height, 360, 0.5f);
    EXPECT_NEAR(r.x + r.width / 2, 0, 0.5f);

    ASSERT_TRUE(wt::ui::ClickButton("AdBanner"));
    engine->Step();
    // Loading and showing gave no opening event; the click alone gives opening and closed as a
    // pair.
    EXPECT_EQ(events, (std::vector<std::string>{"b:loaded", "b:opening", "b:closed"}));

    a->Destroy();
    engine->Step();
    EXPECT_FALSE(Active("AdBanner"));
    EXPECT_FALSE(knobs().bannerShown);
    // The test still holds its reference in a, so the count drops because of Destroy and not
    // because the object was released.
    EXPECT_EQ(knobs().adsAlive, 0);

    // A banner released without Destroy goes with its last reference.
    auto b = sdk().CreateBanner(ads::kTestBannerUnit, ads::BannerSize::Standard, ads::BannerPosition::Top);
    b->Load({});
    engine->StepSeconds(knobs().loadDelay + 0.05f);
    EXPECT_TRUE(Active("AdBanner"));
    // This is the only reference the test holds. If the SDK kept another one, the strip would stay
    // on screen.
    b.reset();
    engine->Step();
    EXPECT_FALSE(Active("AdBanner"));
}

TEST_F(AdsTest, InitialisationCompletesInALaterFrameOnce) {
    int done = 0;
    sdk().Initialize([&] { ++done; });
    // A second call while the first is still pending, with an empty callback. It must neither
    // start the work again nor displace the first callback.
    sdk().Initialize({});
    EXPECT_EQ(done, 0);
    engine->StepSeconds(0.5f);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(sdk().initialized());
    // Has to be an assertion: if the text were missing, find and rfind would both return npos and
    // the comparison below would pass.
    ASSERT_NE(log.find("initialising"), std::string::npos);
    EXPECT_EQ(log.find("initialising"), log.rfind("initialising")) << "initialised once";
}

TEST_F(AdsTest, OverlayTextsFollowTheLanguage) {
    auto* m = engine->CreateObject("Texts")->AddComponent<wt::LocalizationManager>();
    wt::PhraseTable en, ru;
    en.language = "English";
    ru.language = "Russian";
    // The English table stays empty and only the Russian one has these phrases. {s} is replaced by
    // the seconds left, which gives "через 2 с" below.
    ru.Set("ad.close", "Закрыть");
    ru.Set("ad.rewardIn", "Награда через {s} с");
    m->AddTable(en);
    m->AddTable(ru);
    wt::localization::SetCurrentLanguage("Russian");
    knobs().SetRewardSeconds(2);
    auto i = LoadedInterstitial();
    i->Show();
    engine->Step();
    EXPECT_EQ(wt::ui::LabelText("AdCloseLabel").value_or(""), "Закрыть");
    ASSERT_TRUE(wt::ui::ClickButton("AdClose"));
    auto r = sdk().CreateRewarded(ads::kTestRewardedUnit);
    r->Load({});
    engine->StepSeconds(knobs().loadDelay + 0.05f);
    r->Show();
    engine->Step();
    EXPECT_EQ(wt::ui::LabelText("AdRewardCountdown").value_or(""), "Награда через 2 с");
    wt::localization::SetCurrentLanguage("English");
}

// ---- settings ----

struct SettingsTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("wt_settings_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    // The environment belongs to the whole process. A variable left set would give later tests a
    // banner unit, and the broken-file test expects none.
    void TearDown() override {
        std::filesystem::remove_all(dir);
        ::unsetenv("WRECKTOWN_AD_UNIT_BANNER");
    }
    std::unique_ptr<wt::Engine> EngineWith(const std::string& settingsJson) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine is built. The engine is told only the prefs path; the settings file is found
        // beside it.
        std::ofstream(dir / "settings.json") << settingsJson;
        wt::EngineOptions o;
        o.prefsPath = (dir / "prefs.sqlite3").string();
        return std::make_unique<wt::Engine>(o);
    }
};

TEST_F(SettingsTest, FileNextToThePrefsThenTheEnvironmentWins) {
    EXPECT_EQ(wt::platform::SettingEnvName("adUnitBanner"), "WRECKTOWN_AD_UNIT_BANNER");
    EXPECT_EQ(wt::platform::SettingEnvName("moreGamesIos"), "WRECKTOWN_MORE_GAMES_IOS");
    // In a raw string the \n reaches the JSON parser as an escape, so the parsed value of "bad"
    // holds a real line break.
    auto e = EngineWith(R"({"adUnitBanner": "file/banner", "adsLoadDelay": 0.25, "adsNoFill": "banner, rewarded",
                            "bad": "line\nbreak", "nested": {"x": 1}})");
    EXPECT_EQ(wt::platform::Setting("adUnitBanner").value_or(""), "file/banner");
    // The fallback of 9 differs from the file's value, so a setting that was not read would show
    // up.
    EXPECT_DOUBLE_EQ(wt::platform::SettingNumber("adsLoadDelay", 9), 0.25);
    EXPECT_FALSE(wt::platform::Setting("bad")) << "control characters are refused";
    EXPECT_FALSE(wt::platform::Setting("nested"));
    EXPECT_DOUBLE_EQ(wt::platform::SettingNumber("adUnitBanner", 7), 7) << "not a number";
    auto* k = [&] {
        ads::Sdk()->Initialize({});
        return e->FindObjectOfType<ads::AdsStandIn>(true);
    }();
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->loadDelay, 0.25f);
    EXPECT_FALSE(k->bannerFill);
    // The adsNoFill list names the banner and the rewarded ad only, so the interstitial keeps its
    // fill.
    EXPECT_TRUE(k->interstitialFill);
    EXPECT_FALSE(k->rewardedFill);

    ::setenv("WRECKTOWN_AD_UNIT_BANNER", "env/banner", 1);
    // The variable was set after the engine had started, so the environment is looked up at the
    // time of the call. It beats the file, and the override below beats both.
    EXPECT_EQ(wt::platform::Setting("adUnitBanner").value_or(""), "env/banner");
    wt::platform::OverrideSetting("adUnitBanner", "test/banner");
    EXPECT_EQ(wt::platform::Setting("adUnitBanner").value_or(""), "test/banner");
}

TEST_F(SettingsTest, ABrokenFileReadsAsEmpty) {
    std::string log;
    // This fixture does not capture the log by itself. Capture starts before the engine is built,
    // so that a complaint made during start-up is caught too, and it ends before the local string
    // goes away.
    wt::Log::SetCapture(&log);
    auto e = EngineWith("{not json");
    EXPECT_FALSE(wt::platform::Setting("adUnitBanner"));
    EXPECT_NE(log.find("settings.json: not a JSON object"), std::string::npos);
    wt::Log::SetCapture(nullptr);
}

}  // namespace
