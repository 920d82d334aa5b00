/*
 * Keeps one manager object that holds a banner, an interstitial and a rewarded video, and turns
 * the game's calls into requests, shows and destroys on them. A call enters through the IAds
 * service, goes on to the static facade and from there to the manager's static operations, which
 * find the manager through a shared reference and do nothing when it is gone. Apart from the
 * readiness check, the facade creates the manager first if need be. A request replaces the ad held
 * so far, wires its callbacks and then starts the load. SDK events come back through those
 * callbacks to the handlers.
 */
#include "game/ads/ad_service.h"

#include "engine/core/log.h"
#include "engine/platform/settings.h"
#include "game/core/services.h"
#include "game/frontend/scene_loader.h"
#include "game/vehicle/player_health.h"

namespace game {

namespace ads = wt::ads;
using M = GoogleMobileAdsManager;

WT_REGISTER(GoogleMobileAdsManager, wt::Behaviour) {
    using M = GoogleMobileAdsManager;
    t.Field("interstitialLoaded", &M::interstitialLoaded);
    t.Field("rewardedLoaded", &M::rewardedLoaded);
    t.Field("bannerPresent", &M::bannerPresent);
    // The three counters go up just before Load is called, so a request whose load fails is
    // counted too.
    t.Field("interstitialRequests", &M::interstitialRequests);
    t.Field("bannerRequests", &M::bannerRequests);
    t.Field("rewardedRequests", &M::rewardedRequests);
}

namespace {

// An ad unit from its setting, or the SDK's test unit. A malformed one is kept (the SDK then
// refuses to load it) and reported once here, where the reason is plain.
std::string AdUnit(const char* key, const char* testUnit) {
    std::string id = wt::platform::Setting(key, testUnit);
    // The message quotes at most 60 characters of the value, while the caller gets the whole of
    // it.
    if (!ads::IsValidUnitId(id))
        wt::Log::Error(std::string("settings: ") + key + " = \"" + id.substr(0, 60) +
                       "\" is not an ad unit identifier (letters, digits and -_./:~@); those ads will not load");
    return id;
}

// The ad service for the parts below the ads (the session, the HUD, the car), in every engine.
class AdsForGame : public IAds {
public:
    void ShowInterstitial() override { AdService::ShowAd(); }
    void LoadRewarded() override { AdService::LoadRewardedAd(); }
    bool RewardedReady() override { return AdService::CheckRew(); }
    void ShowRewarded() override { AdService::ShowRewarded(); }
    void ShowBanner() override { AdService::ShowBanner(); }
    void HideBanner() override { AdService::HideBanner(); }
};

// The lambda runs as the initialiser of this constant, so both hooks are in place once the
// program's statics are set up and nobody has to call a setup function. The constant itself is not
// read.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory([](wt::Engine&) { Services::Set<IAds>(std::make_shared<AdsForGame>()); });
    BootLoader::SetAdServiceInit([] { AdService::Init(); });
    return true;
}();

// Runs `handler` on the manager when it is still there.
template <class F>
auto OnManager(GoogleMobileAdsManager* m, F handler) {
    // The callback holds a Ref, not a raw pointer, because the SDK may report an event after the
    // manager was destroyed; the event is then dropped. The arguments reach the handler as
    // lvalues, so it can take them by const reference.
    return [ref = wt::Ref<GoogleMobileAdsManager>(m), handler](auto&&... args) {
        if (GoogleMobileAdsManager* self = ref.get()) handler(*self, args...);
    };
}

}  // namespace

// ---- GoogleMobileAdsManager: static ---------------------------------------------------------

GoogleMobileAdsManager* GoogleMobileAdsManager::Instance() { return googleMobileAdsManager.get().get(); }

void GoogleMobileAdsManager::Init() {
    // The flag alone is not enough: if the manager object has been destroyed, a new one is built.
    if (isInit.get() && Instance()) return;
    ads::AdsSdk* sdk = ads::Sdk();
    // Leaves before anything is created and with isInit still false, so a later call tries again.
    if (!sdk) return;
    wt::Engine& engine = wt::Engine::Get();
    wt::GameObject* g = engine.CreateObject(kObjectName);
    auto* m = g->AddComponent<GoogleMobileAdsManager>();
    // Must be set before Initialize below: its completion callback runs LoadAd, which finds the
    // manager through this reference and would ask for nothing without it. The interstitial's unit
    // id has to be filled in by then for the same reason.
    googleMobileAdsManager = wt::Ref<GoogleMobileAdsManager>(m);
    engine.DontDestroyOnLoad(g);
    bannerId = AdUnit("adUnitBanner", ads::kTestBannerUnit);
    intId = AdUnit("adUnitInterstitial", ads::kTestInterstitialUnit);
    m->rewId = AdUnit("adUnitRewarded", ads::kTestRewardedUnit);
    sdk->SetAppPauseWhileShowing(true);
    sdk->Initialize([] { LoadAd(); });  // the first interstitial is asked for once the SDK is up
    isInit = true;
}

void GoogleMobileAdsManager::LoadAd() {
    if (GoogleMobileAdsManager* m = Instance()) m->RequestInterstitial();
}

void GoogleMobileAdsManager::ShowAd() {
    GoogleMobileAdsManager* m = Instance();
    if (!m) return;
    // Tested before IsLoaded, so that a call made while an ad is up cannot fall through to LoadAd,
    // which would destroy the ad on screen.
    if (m->interstitial && m->interstitial->IsShowing()) return;  // one is on screen already
    if (m->interstitial && m->interstitial->IsLoaded()) {
        m->interstitial->Show();
        return;
    }
    LoadAd();  // nothing this time; the next call finds one ready
}

void GoogleMobileAdsManager::ShowBanner() {
    // Cleared before the request, since HandleAdLoaded reads it: left true from an earlier
    // HideBanner, it would hide the new banner as soon as it loaded.
    bannerHide = false;
    if (GoogleMobileAdsManager* m = Instance()) m->RequestBanner();
}

void GoogleMobileAdsManager::HideBanner() {
    // Set even when there is no manager or banner to remove, so the wish is on record for the
    // handlers.
    bannerHide = true;
    GoogleMobileAdsManager* m = Instance();
    if (m && m->bannerView) {
        m->bannerView->Destroy();
        m->bannerView.reset();
    }
}

void GoogleMobileAdsManager::LoadRewarded() {
    if (GoogleMobileAdsManager* m = Instance()) m->CreateAndLoadRewardedAd();
}

bool GoogleMobileAdsManager::CheckRewarded() {
    GoogleMobileAdsManager* m = Instance();
    return m && m->rewardedAd && m->rewardedAd->IsLoaded();
}

void GoogleMobileAdsManager::ShowRewarded() {
    // CheckRewarded has just proved that both the manager and its rewarded ad exist, so neither is
    // tested again here.
    if (CheckRewarded()) Instance()->rewardedAd->Show();
}

// ---- GoogleMobileAdsManager: instance -------------------------------------------------------

void GoogleMobileAdsManager::RequestInterstitial() {
    ads::AdsSdk* sdk = ads::Sdk();
    if (!sdk) return;
    // Ownership of an ad is shared, so replacing the pointer need not end the old one; Destroy
    // does that explicitly.
    if (interstitial) interstitial->Destroy();
    interstitial = sdk->CreateInterstitial(intId.get());
    auto& c = interstitial->callbacks;
    c.loaded = OnManager(this, [](M& m) { m.HandleInterstitialLoaded(); });
    c.failedToLoad = OnManager(this, [](M& m, const std::string& why) { m.HandleInterstitialFailedToLoad(why); });
    c.opening = OnManager(this, [](M& m) { m.HandleInterstitialOpened(); });
    c.closed = OnManager(this, [](M& m) { m.HandleInterstitialClosed(); });
    c.leavingApplication = OnManager(this, [](M& m) { m.HandleInterstitialLeftApplication(); });
    ++interstitialRequests;
    // Load comes last, after the callbacks are set, so that an event raised during the call
    // already finds its handler.
    interstitial->Load(CreateAdRequest());
}

void GoogleMobileAdsManager::RequestBanner() {
    ads::AdsSdk* sdk = ads::Sdk();
    if (!sdk) return;
    if (bannerView) bannerView->Destroy();
    bannerView = sdk->CreateBanner(bannerId.get(), ads::BannerSize::Standard, ads::BannerPosition::Top);
    auto& c = bannerView->callbacks;
    c.loaded = OnManager(this, [](M& m) { m.HandleAdLoaded(); });
    c.failedToLoad = OnManager(this, [](M& m, const std::string& why) { m.HandleAdFailedToLoad(why); });
    c.opening = OnManager(this, [](M& m) { m.HandleAdOpened(); });
    c.closed = OnManager(this, [](M& m) { m.HandleAdClosed(); });
    c.leavingApplication = OnManager(this, [](M& m) { m.HandleAdLeftApplication(); });
    ++bannerRequests;
    bannerView->Load(CreateAdRequest());
}

void GoogleMobileAdsManager::CreateAndLoadRewardedAd() {
    ads::AdsSdk* sdk = ads::Sdk();
    if (!sdk) return;
    // A video on screen is let go of but not destroyed. This happens when the reward is earned:
    // the continue asks for the next video while the current one may still be showing.
    if (rewardedAd && !rewardedAd->IsShowing()) rewardedAd->Destroy();
    rewardedAd = sdk->CreateRewarded(rewId);
    auto& c = rewardedAd->callbacks;
    c.loaded = OnManager(this, [](M& m) { m.HandleRewardedAdLoaded(); });
    c.failedToLoad = OnManager(this, [](M& m, const std::string& why) { m.HandleRewardedAdFailedToLoad(why); });
    c.opening = OnManager(this, [](M& m) { m.HandleRewardedAdOpening(); });
    c.failedToShow = OnManager(this, [](M& m, const std::string& why) { m.HandleRewardedAdFailedToShow(why); });
    c.earnedReward = OnManager(this, [](M& m, const ads::Reward& r) { m.HandleUserEarnedReward(r); });
    // Closed early, the video gave nothing: a fresh one is asked for so the player may try again.
    std::weak_ptr<ads::Ad> self = rewardedAd;
    // The ad owns this callback, so capturing a shared_ptr to it would form a cycle and keep it
    // alive; hence the weak one. The comparison avoids a second request: if video A earned its
    // reward and B has already taken its place, closing A finds B held and does nothing more.
    c.closed = OnManager(this, [self](M& m) {
        m.HandleRewardedAdClosed();
        if (auto ad = self.lock(); ad && ad == m.rewardedAd) m.CreateAndLoadRewardedAd();
    });
    ++rewardedRequests;
    rewardedAd->Load(CreateAdRequest());
}

void GoogleMobileAdsManager::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->IsLoaded()) rewardedAd->Show();
}

// ---- handlers --------------------------------------------------------------------------------

void GoogleMobileAdsManager::HandleAdLoaded() {
    if (bannerHide.get() && bannerView) bannerView->Hide();
}
void GoogleMobileAdsManager::HandleAdOpened() {
    if (bannerHide.get() && bannerView) bannerView->Hide();
}
void GoogleMobileAdsManager::HandleAdFailedToLoad(const std::string& reason) {
    wt::Log::Debug("ads: banner not loaded: " + reason);
}
void GoogleMobileAdsManager::HandleInterstitialFailedToLoad(const std::string& reason) {
    wt::Log::Debug("ads: interstitial not loaded: " + reason);
}
void GoogleMobileAdsManager::HandleInterstitialClosed() { LoadAd(); }
void GoogleMobileAdsManager::HandleRewardedAdFailedToLoad(const std::string& reason) {
    wt::Log::Debug("ads: rewarded video not loaded: " + reason);
}
void GoogleMobileAdsManager::HandleRewardedAdFailedToShow(const std::string& reason) {
    wt::Log::Debug("ads: rewarded video not shown: " + reason);
}
void GoogleMobileAdsManager::HandleUserEarnedReward(const ads::Reward&) {
    // The reward is the continue: the destroyed car drives on, and the next video is asked for.
    if (PlayerHealth* p = PlayerHealth::instance()) p->RewContinue();
    else wt::Log::Warn("ads: a reward was earned with no player car in the scene");
}

void GoogleMobileAdsManager::Update() {
    // Polled from the ads themselves instead of being set by events, so a replaced or destroyed ad
    // also shows up here, at the latest on the next Update.
    interstitialLoaded = interstitial && interstitial->IsLoaded();
    rewardedLoaded = rewardedAd && rewardedAd->IsLoaded();
    bannerPresent = bannerView != nullptr;
}

void GoogleMobileAdsManager::OnDestroy() {
    // The loop goes over pointers to the members, so reset clears the members themselves and not
    // copies of them.
    for (auto* ad : {&bannerView, &interstitial, &rewardedAd})
        if (*ad) {
            (*ad)->Destroy();
            ad->reset();
        }
    // By clearing the flag, the next Init may build a new manager. A second manager that is
    // destroyed while another one is registered leaves the flag alone.
    if (Instance() == this || !Instance()) isInit = false;
}

// ---- AdService -------------------------------------------------------------------------------

void AdService::Init() {
    // isInit becomes true below even if the manager's Init gave up for lack of an SDK. The test
    // for a live manager is what makes the next call try again.
    if (isInit.get() && GoogleMobileAdsManager::Instance()) return;
    GoogleMobileAdsManager::Init();
    isInit = true;
}

void AdService::ShowAd() {
    // Has to come first, because the manager's operation does nothing when there is no instance.
    Init();
    wt::Log::Debug("ShowAd");
    GoogleMobileAdsManager::ShowAd();
}

void AdService::ShowBanner() {
    Init();
    wt::Log::Debug("ShowBanner");
    GoogleMobileAdsManager::ShowBanner();
}

void AdService::HideBanner() {
    Init();
    wt::Log::Debug("HideBanner");
    GoogleMobileAdsManager::HideBanner();
}

void AdService::LoadRewardedAd() {
    Init();
    wt::Log::Debug("LoadRewardedAd");
    GoogleMobileAdsManager::LoadRewarded();
}

void AdService::ShowRewarded() {
    Init();
    wt::Log::Debug("ShowRewarded");
    GoogleMobileAdsManager::ShowRewarded();
}

// Unlike its neighbours this does not call Init: it is a pure query, and without a manager the
// answer is false.
bool AdService::CheckRew() { return GoogleMobileAdsManager::CheckRewarded(); }

}  // namespace game
