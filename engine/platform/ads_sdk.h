// The ads SDK as the game sees it, and the local stand-in that serves it on this build.
//
// The SDK: initialise once (with a callback when it is ready), then create ads from ad unit
// identifiers — a banner (standard size, top of the screen), an interstitial (full screen with a
// close button) and a rewarded video (full screen; the reward is earned by watching to the end).
// Each ad has load, is-loaded, show and destroy (banners also hide), and reports its events —
// loaded, failed to load, opening, failed to show, reward earned, closed, leaving the
// application — through the callbacks set on it. Events are always delivered on the main
// thread inside the engine frame (after the UI has handled this frame's clicks, before any
// Update), never from inside an SDK call: a handler may create, load or destroy ads freely.
// An ad that has been destroyed (or released) gets no further events.
//
// The stand-in (`LocalAdsSdk`, one per engine) uses no network. Ads "load" after a delay in
// real time and can be told to fail (no fill), and are shown as overlays in the game window,
// drawn with the UI toolkit on a canvas above everything else; headless they exist the same way,
// so scripts click "AdClose", "AdRewardClose" and "AdBanner" by name and read the state from the
// `AdsStandIn` component on the "AdsStandIn" object. While a full-screen ad is open the game is
// paused (time scale 0.001, sounds held) when the app-pause option is on, as a phone suspends a
// game behind a full-screen ad; the time scale the game asks for meanwhile is applied on close.
//
// Knobs (settings, engine/platform/settings.h): "adsLoadDelay" (seconds, default 1.5),
// "adsNoFill" ("all" or a comma list of "banner", "interstitial", "rewarded": those never fill),
// "adsRewardSeconds" (length of the rewarded video, default 10). Scripts change them at run time
// with messages to "AdsStandIn": "SetLoadDelay" (float), "SetFill" / "SetBannerFill" /
// "SetInterstitialFill" / "SetRewardedFill" (bool), "SetRewardSeconds" (float).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace wt::ads {

enum class AdFormat { Banner, Interstitial, Rewarded };
const char* ToString(AdFormat f);

struct Reward {
    std::string type = "continue";
    int amount = 1;
};

// What the game attaches to an ad. Empty callbacks are fine.
struct AdCallbacks {
    std::function<void()> loaded;
    std::function<void(const std::string& reason)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const std::string& reason)> failedToShow;
    std::function<void(const Reward&)> earnedReward;
    std::function<void()> closed;
    std::function<void()> leavingApplication;
};

// A request for an ad. The game asks with no targeting; the stand-in ignores it.
struct AdRequest {};

enum class BannerSize { Standard };
enum class BannerPosition { Top, Bottom };

class Ad {
public:
    virtual ~Ad() = default;
    virtual AdFormat format() const = 0;
    virtual const std::string& unitId() const = 0;
    AdCallbacks callbacks;

    // Starts loading (a load under way starts again). Loaded or failedToLoad follows.
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Interstitial / rewarded: on screen now (or opening). Banner: the strip is on screen.
    virtual bool IsShowing() const = 0;
    // Interstitial / rewarded: opens the loaded ad (an ad is shown once). Not loaded: nothing
    // for an interstitial, failedToShow for a rewarded ad. Banner: shows it again after Hide.
    virtual void Show() = 0;
    // Banner only: takes it off the screen (it stays loaded).
    virtual void Hide() = 0;
    // Takes the ad off the screen for good; no events follow.
    virtual void Destroy() = 0;
};

class AdsSdk {
public:
    virtual ~AdsSdk() = default;
    // Once per run; `done` comes in a later frame. Later calls only add their callback.
    virtual void Initialize(std::function<void()> done) = 0;
    virtual bool initialized() const = 0;
    // The app is paused while a full-screen ad covers it (the SDK's iOS option).
    virtual void SetAppPauseWhileShowing(bool pause) = 0;
    virtual std::shared_ptr<Ad> CreateBanner(std::string unitId, BannerSize size, BannerPosition pos) = 0;
    virtual std::shared_ptr<Ad> CreateInterstitial(std::string unitId) = 0;
    virtual std::shared_ptr<Ad> CreateRewarded(std::string unitId) = 0;
};

// The current engine's SDK (the stand-in on this build); null without an engine.
AdsSdk* Sdk();

// The stand-in's knobs and mirrors ("AdsStandIn", made on first use); null without an engine.
class AdsStandIn;
AdsStandIn* StandIn();

// The stand-in's test units, used by a game that has no ad unit setting.
constexpr const char* kTestBannerUnit = "local/banner";
constexpr const char* kTestInterstitialUnit = "local/interstitial";
constexpr const char* kTestRewardedUnit = "local/rewarded";
// Whether an ad unit identifier is well formed: 1..200 of letters, digits and "-_./:~@".
bool IsValidUnitId(std::string_view id);

// The stand-in's state on the "AdsStandIn" object (kept across scene loads): the knobs and a
// read-only mirror of what is on screen, for scripts and the inspector.
class AdsStandIn : public Behaviour {
    WT_COMPONENT(AdsStandIn)
public:
    float loadDelay = 1.5f;  // real seconds from Load to loaded / failed
    bool bannerFill = true;  // false: loads of that format fail with "no fill"
    bool interstitialFill = true;
    bool rewardedFill = true;
    float rewardSeconds = 10;  // length of the rewarded video

    // Mirrors, refreshed every frame.
    bool sdkInitialized = false;
    bool bannerShown = false;
    bool interstitialShown = false;
    bool rewardedShown = false;
    int rewardSecondsLeft = 0;  // whole seconds left on the rewarded countdown (rounded up)
    int loadsStarted = 0;       // every Load call
    int adsAlive = 0;           // created and not destroyed
    int rewardsEarned = 0;
    bool appPaused = false;     // the stand-in holds the game paused under a full-screen ad

    void SetLoadDelay(float s);
    void SetFill(bool fill);
    void SetBannerFill(bool fill) { bannerFill = fill; }
    void SetInterstitialFill(bool fill) { interstitialFill = fill; }
    void SetRewardedFill(bool fill) { rewardedFill = fill; }
    void SetRewardSeconds(float s);
};

}  // namespace wt::ads
