// The game's advertising: `AdService`, the static facade every other part calls (through the
// IAds service, game/core/services.h), and `GoogleMobileAdsManager`, the one component per run
// that owns the SDK's ads and handles their events.
//
// - Interstitials: the manager keeps one loading or loaded; ShowAd shows it when it is ready and
//   otherwise asks for a fresh one (nothing is shown this time); a closed one is replaced at once.
// - The banner: ShowBanner (the HUD's pause) loads a fresh strip at the top; HideBanner (resume)
//   destroys it, and a banner whose load completes after the game asked to hide it is hidden.
// - Rewarded: each play scene asks for one; the HUD's continue button checks and shows it; the
//   reward (watching to the end) continues the destroyed car through PlayerHealth::RewContinue,
//   which asks for the next one.
// Ad unit identifiers are settings (engine/platform/settings.h): "adUnitBanner",
// "adUnitInterstitial", "adUnitRewarded"; without one the SDK's local test unit is used.
// A failed load is not retried here: the next ShowAd, pause or play scene asks again.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/ads_sdk.h"

namespace game {

class GoogleMobileAdsManager : public wt::Behaviour {
    WT_COMPONENT(GoogleMobileAdsManager)
public:
    static constexpr const char* kObjectName = "GoogleMobileAdsManager";

    // The game wants no banner on screen.
    static inline wt::StaticField<bool> bannerHide{false};

    // Read-only mirrors for scripts and the inspector, refreshed every frame.
    bool interstitialLoaded = false;
    bool rewardedLoaded = false;
    bool bannerPresent = false;
    int interstitialRequests = 0;
    int bannerRequests = 0;
    int rewardedRequests = 0;

    // ---- static operations ----
    // Creates the manager object (kept across loads) and initialises the SDK, once per run.
    static void Init();
    static void LoadAd();
    static void ShowAd();
    static void ShowBanner();
    static void HideBanner();
    static void LoadRewarded();
    static bool CheckRewarded();
    static void ShowRewarded();
    static GoogleMobileAdsManager* Instance();
    static bool IsInit() { return isInit.get(); }

    // ---- instance operations ----
    void RequestInterstitial();
    void RequestBanner();
    void CreateAndLoadRewardedAd();
    wt::ads::AdRequest CreateAdRequest() const { return {}; }
    void ShowRewardedAd();

    // ---- SDK event handlers ----
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const std::string& reason);
    void HandleAdOpened();
    void HandleAdClosed() {}
    void HandleAdLeftApplication() {}
    void HandleInterstitialLoaded() {}
    void HandleInterstitialFailedToLoad(const std::string& reason);
    void HandleInterstitialOpened() {}
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication() {}
    void HandleRewardedAdLoaded() {}
    void HandleRewardedAdFailedToLoad(const std::string& reason);
    void HandleRewardedAdOpening() {}
    void HandleRewardedAdFailedToShow(const std::string& reason);
    void HandleRewardedAdClosed() {}
    void HandleUserEarnedReward(const wt::ads::Reward& reward);

    // The ads now held (tests).
    const std::shared_ptr<wt::ads::Ad>& banner() const { return bannerView; }
    const std::shared_ptr<wt::ads::Ad>& currentInterstitial() const { return interstitial; }
    const std::shared_ptr<wt::ads::Ad>& currentRewarded() const { return rewardedAd; }
    static const std::string& BannerId() { return bannerId.get(); }
    static const std::string& InterstitialId() { return intId.get(); }
    const std::string& RewardedId() const { return rewId; }

    void Update() override;
    void OnDestroy() override;

private:
    static inline wt::StaticField<wt::Ref<GoogleMobileAdsManager>> googleMobileAdsManager;
    static inline wt::StaticField<bool> isInit{false};
    static inline wt::StaticField<std::string> bannerId;
    static inline wt::StaticField<std::string> intId;

    std::shared_ptr<wt::ads::Ad> bannerView;
    std::shared_ptr<wt::ads::Ad> interstitial;
    std::shared_ptr<wt::ads::Ad> rewardedAd;
    std::string rewId;
};

class AdService {
public:
    // The manager has been initialised through this facade.
    static inline wt::StaticField<bool> isInit{false};

    static void Init();
    static void ShowAd();
    static void ShowBanner();
    static void HideBanner();
    static void LoadRewardedAd();
    static void ShowRewarded();
    static bool CheckRew();
};

}  // namespace game
