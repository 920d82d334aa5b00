// The ad service on the SDK stand-in: the interstitial that is not ready yet, the banner of the
// pause, the rewarded continue of a destroyed car through the HUD, the no-fill paths and the ad
// unit settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/ads_sdk.h"
#include "engine/platform/settings.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_service.h"
#include "game/core/services.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/player_health.h"

using game::AdService;
using game::GoogleMobileAdsManager;

namespace {

struct AdServiceTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;

    void SetUp() override {
        // Capture starts before the engine is built, so its start-up lines land in the log too.
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
    }
    void TearDown() override {
        // The engine goes first, while the log can still take what its shutdown writes; then the
        // capture lets go of the string before the fixture destroys it.
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    // The instance is dereferenced unchecked, so a test has to call AdService::Init before it uses
    // this.
    GoogleMobileAdsManager& Manager() { return *GoogleMobileAdsManager::Instance(); }
    wt::ads::AdsStandIn& StandIn() { return *wt::ads::StandIn(); }
    float LoadDelay() { return StandIn().loadDelay; }
    // True if at least one object of that name is active along with its parents. A name that
    // matches nothing gives false, so EXPECT_FALSE(Active(...)) accepts both a hidden object and
    // an absent one.
    bool Active(const char* name) {
        for (wt::GameObject* g : engine->FindAllByName(name, true))
            if (g->activeInHierarchy()) return true;
        return false;
    }
    // Up and running: the SDK initialised and its first interstitial loaded.
    void Boot() {
        // The extra 0.3 s covers the SDK's initialisation, which has to finish before the first
        // load can begin.
        AdService::Init();
        engine->StepSeconds(LoadDelay() + 0.3f);
    }
    // Counts the places where the text starts; the search resumes one character after each match,
    // so overlapping matches count separately.
    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
};

TEST_F(AdServiceTest, InitTwiceInitialisesTheSdkOnceAndTheManagerSurvivesLoads) {
    AdService::Init();
    AdService::Init();
    engine->StepSeconds(0.5f);
    EXPECT_EQ(engine->FindObjectsOfType<GoogleMobileAdsManager>().size(), 1u);
    EXPECT_EQ(Count("initialising the local stand-in"), 1u);
    EXPECT_TRUE(StandIn().sdkInitialized);
    engine->LoadScene("TestPlay");
    engine->Step();
    // Exactly one rules out both a manager lost with the old scene and a second one made beside
    // it.
    EXPECT_EQ(engine->FindObjectsOfType<GoogleMobileAdsManager>().size(), 1u);
    EXPECT_NE(GoogleMobileAdsManager::Instance(), nullptr);
}

TEST_F(AdServiceTest, TheFirstShowAdFindsNothingReadyAndALaterOneShows) {
    AdService::Init();
    engine->StepSeconds(0.2f);  // initialised; the first interstitial is loading
    // Taken after the automatic first request, so the checks below count only what this test
    // causes.
    int requests = Manager().interstitialRequests;
    AdService::ShowAd();
    engine->Step();
    EXPECT_FALSE(Active("AdInterstitial"));
    EXPECT_EQ(Manager().interstitialRequests, requests + 1) << "a fresh one is asked for";
    EXPECT_NE(log.find("] ShowAd\n"), std::string::npos);

    engine->StepSeconds(LoadDelay() + 0.1f);
    EXPECT_TRUE(Manager().interstitialLoaded);
    AdService::ShowAd();
    engine->Step();
    EXPECT_TRUE(Active("AdInterstitial"));
    AdService::ShowAd();  // asked again while it is on screen: it stays
    engine->Step();
    EXPECT_TRUE(Active("AdInterstitial"));
    ASSERT_TRUE(wt::ui::ClickButton("AdClose"));
    engine->Step();
    EXPECT_FALSE(Active("AdInterstitial"));
    // One request came from the ShowAd that found nothing, the other from the close. The two
    // ShowAd calls in between, one showing the ad and one repeated over it, added none.
    EXPECT_EQ(Manager().interstitialRequests, requests + 2) << "a closed one is replaced";
    engine->StepSeconds(LoadDelay() + 0.1f);
    EXPECT_TRUE(Manager().interstitialLoaded);
}

TEST_F(AdServiceTest, ThePauseBannerComesAndGoesWithThePause) {
    wt::GameObject* h = engine->Instantiate(wt::TemplateRef{"GameHud"});
    ASSERT_NE(h, nullptr) << log;
    Boot();
    engine->Step();
    // Pause, resume before the banner has loaded: it never shows.
    ASSERT_TRUE(wt::ui::ClickButton("BtnPause"));
    // This wait has to stay shorter than loadDelay, or the banner would be up before the resume.
    engine->StepSeconds(0.3f);
    // The second Click in the message runs only when the assertion fails, so a passing test clicks
    // once.
    ASSERT_EQ(wt::ui::Click("BtnResume"), wt::ui::ClickResult::Clicked) << wt::ui::ToString(wt::ui::Click("BtnResume"));
    // Steps past the moment when the cancelled banner would have finished loading, to show that a
    // late arrival is dropped as well.
    engine->StepSeconds(LoadDelay() + 0.2f);
    EXPECT_FALSE(StandIn().bannerShown);
    EXPECT_FALSE(Manager().bannerPresent);

    // Two pauses in a row: the first banner goes, one strip is up once the second has loaded.
    ASSERT_TRUE(wt::ui::ClickButton("BtnPause"));
    engine->Step();
    ASSERT_TRUE(wt::ui::ClickButton("BtnPause"));
    engine->Step();
    // If the first pause's banner were left behind by the second, this would read 3.
    EXPECT_EQ(StandIn().adsAlive, 2) << "the interstitial and one banner";
    engine->StepSeconds(LoadDelay() + 0.2f);
    EXPECT_TRUE(StandIn().bannerShown);
    EXPECT_TRUE(Active("AdBanner"));
    EXPECT_NE(log.find("] ShowBanner\n"), std::string::npos);
    ASSERT_TRUE(wt::ui::ClickButton("BtnResume"));
    engine->Step();
    EXPECT_FALSE(StandIn().bannerShown);
    EXPECT_FALSE(Active("AdBanner"));
    EXPECT_TRUE(GoogleMobileAdsManager::bannerHide.get());
}

// Starts each test with the HUD up, a player car with 120 health, and both an interstitial and a
// rewarded video loaded. The video is set to 5 seconds, which the waits in the tests are measured
// against.
struct ContinueTest : AdServiceTest {
    game::PlayerHealth* car = nullptr;
    void SetUp() override {
        AdServiceTest::SetUp();
        ASSERT_NE(engine->Instantiate(wt::TemplateRef{"GameHud"}), nullptr) << log;
        wt::GameObject* g = engine->CreateObject("Car1");
        g->SetTag("Player");
        car = g->AddComponent<game::PlayerHealth>();
        car->health = 120;
        car->MyStart();
        StandIn().SetRewardSeconds(5);
        Boot();
        // Boot brings in only the interstitial, so the rewarded video has to be requested and
        // waited for separately.
        AdService::LoadRewardedAd();  // what the play session asks for when it starts
        engine->StepSeconds(LoadDelay() + 0.1f);
    }
    // Destroys the car and waits for the wasted panel, which leaves the time scale near zero. A
    // failed ASSERT here returns from this helper only; the calling test carries on.
    void Wreck() {
        car->ApplyDamage(10000);
        engine->StepSeconds(0.6f);
        ASSERT_TRUE(Active("PanelWasted"));
        ASSERT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);
    }
};

TEST_F(ContinueTest, WatchingToTheEndRevivesTheCarAndASecondContinueWorks) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Wreck();
        int requests = Manager().rewardedRequests;
        EXPECT_TRUE(AdService::CheckRew());
        ASSERT_TRUE(wt::ui::ClickButton("RewContinueBtn"));
        engine->Step();
        EXPECT_TRUE(Active("AdRewarded"));
        // 4.5 s is short of the 5 s video, so the reward must still be pending. The 0.7 s further
        // down brings the total to 5.2 s, just past the end, all with the time scale at 0.001.
        engine->StepSeconds(4.5f);
        EXPECT_LE(car->currentHealth, 0) << "nothing before the end";
        EXPECT_TRUE(Active("PanelWasted"));
        engine->StepSeconds(0.7f);
        EXPECT_FALSE(Active("AdRewarded"));
        EXPECT_EQ(car->currentHealth, 120);
        EXPECT_FLOAT_EQ(wt::Time::timeScale(), 1.0f);
        // Health and time scale are restored as soon as the video ends, but the panel is given
        // another 0.3 s to close.
        engine->StepSeconds(0.3f);
        EXPECT_FALSE(Active("PanelWasted"));
        EXPECT_EQ(Manager().rewardedRequests, requests + 1) << "the next video is asked for";
        // Lets the replacement video load, since the next round expects CheckRew to be true
        // straight after the wreck.
        engine->StepSeconds(LoadDelay() + 0.1f);
    }
    EXPECT_EQ(StandIn().rewardsEarned, 2);
}

TEST_F(ContinueTest, ClosingEarlyGivesNothingAndNoVideoShowsTheNotice) {
    Wreck();
    ASSERT_TRUE(wt::ui::ClickButton("RewContinueBtn"));
    // Closes the video 2 s into its 5. The 6 s that follow outlast its full length, so a reward
    // that was only delayed would show up.
    engine->StepSeconds(2);
    ASSERT_TRUE(wt::ui::ClickButton("AdRewardClose"));
    engine->StepSeconds(6);
    EXPECT_LE(car->currentHealth, 0);
    EXPECT_TRUE(Active("PanelWasted"));
    EXPECT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);
    // A fresh video is loading; until it is in, the button says there is none.
    EXPECT_FALSE(Active("RewBaloon"));
    StandIn().SetRewardedFill(false);
    // Asking again with fill off leaves no video ready, as CheckRew confirms, so the button has to
    // bring up the notice instead.
    AdService::LoadRewardedAd();
    engine->StepSeconds(LoadDelay() + 0.1f);
    EXPECT_FALSE(AdService::CheckRew());
    ASSERT_TRUE(wt::ui::ClickButton("RewContinueBtn"));
    engine->Step();
    EXPECT_FALSE(Active("AdRewarded"));
    EXPECT_TRUE(Active("RewBaloon"));
    EXPECT_LE(car->currentHealth, 0);
}

TEST_F(AdServiceTest, NoFillMeansNoAdAndNothingBreaks) {
    AdService::Init();
    // Fill goes off before the engine is first stepped, ahead of any load finishing.
    StandIn().SetFill(false);
    engine->StepSeconds(LoadDelay() + 0.3f);
    // Repeated so that a failed request is shown not to block or break the next one of its kind.
    for (int i = 0; i < 3; ++i) {
        AdService::ShowAd();
        AdService::ShowBanner();
        AdService::LoadRewardedAd();
        engine->StepSeconds(LoadDelay() + 0.1f);
        AdService::ShowRewarded();
        engine->Step();
        EXPECT_FALSE(Active("AdInterstitial"));
        EXPECT_FALSE(Active("AdRewarded"));
        EXPECT_FALSE(Active("AdBanner"));
        EXPECT_FALSE(AdService::CheckRew());
    }
    EXPECT_NE(log.find("interstitial not loaded: no fill"), std::string::npos);
    EXPECT_NE(log.find("rewarded video not loaded: no fill"), std::string::npos);
}

TEST_F(AdServiceTest, AdUnitsAreSettings) {
    // Set before Init so that the very first interstitial request already carries the overridden
    // unit, which the check on currentInterstitial confirms.
    wt::platform::OverrideSetting("adUnitInterstitial", "ca-app-pub-1234/5678");
    wt::platform::OverrideSetting("adUnitRewarded", "rewarded unit; rm -rf /");
    AdService::Init();
    engine->StepSeconds(0.5f);
    EXPECT_EQ(GoogleMobileAdsManager::InterstitialId(), "ca-app-pub-1234/5678");
    EXPECT_EQ(Manager().currentInterstitial()->unitId(), "ca-app-pub-1234/5678");
    EXPECT_EQ(GoogleMobileAdsManager::BannerId(), wt::ads::kTestBannerUnit) << "no setting: the test unit";
    EXPECT_NE(log.find("adUnitRewarded = \"rewarded unit; rm -rf /\" is not an ad unit identifier"), std::string::npos);
    // The malformed rewarded unit is reported in the log and its load fails, while the
    // interstitial with its valid unit is unaffected.
    AdService::LoadRewardedAd();
    engine->StepSeconds(LoadDelay() + 0.1f);
    EXPECT_FALSE(AdService::CheckRew());
    EXPECT_NE(log.find("invalid ad unit id"), std::string::npos);
}

}  // namespace
