// Recording stand-ins for the game's services. `Install<FakeAds>()` registers a fresh one with
// the current engine (replacing the game's own) and returns it; its hooks start empty, and an
// empty hook does nothing (a rewarded check answers "none ready").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "game/core/services.h"
#include "game/vehicle/player_services.h"

namespace fakes {

// F has to name the service it stands in for as Interface, which picks the entry to replace. The
// returned reference does not own the object: it is good only while Services keeps it, so it must
// not be used after another service has taken its place.
template <class F>
F& Install() {
    auto f = std::make_shared<F>();
    // Taken before the move below, which leaves f empty.
    F& ref = *f;
    game::Services::Set<typename F::Interface>(std::move(f));
    return ref;
}

// type_identity_t keeps the arguments out of the deduction, so A comes from the hook's signature
// alone. Otherwise a hook taking const std::string& would clash with the plain std::string deduced
// from the argument and the call would not compile.
template <class... A>
void Run(const std::function<void(A...)>& f, std::type_identity_t<A>... a) {
    // Calling an empty std::function throws, so a hook that was not set is skipped.
    if (f) f(a...);
}

struct FakeAds : game::IAds {
    using Interface = game::IAds;
    std::function<void()> interstitial, loadRewarded, showRewarded, showBanner, hideBanner;
    std::function<bool()> rewardedReady;
    void ShowInterstitial() override { Run(interstitial); }
    void LoadRewarded() override { Run(loadRewarded); }
    // Cannot go through Run, which returns nothing; without a hook the test of rewardedReady
    // already gives false.
    bool RewardedReady() override { return rewardedReady && rewardedReady(); }
    void ShowRewarded() override { Run(showRewarded); }
    void ShowBanner() override { Run(showBanner); }
    void HideBanner() override { Run(hideBanner); }
};

struct FakeSceneFlow : game::ISceneFlow {
    using Interface = game::ISceneFlow;
    std::function<void(const std::string&)> loadLevel;
    std::function<void(int)> loadComicLevel;
    std::function<void(bool)> comicExit, cover;
    void LoadLevel(const std::string& scene) override { Run(loadLevel, scene); }
    void LoadComicLevel(int comic) override { Run(loadComicLevel, comic); }
    void SetComicExit(bool toGarage) override { Run(comicExit, toGarage); }
    void ShowCover(bool shown) override { Run(cover, shown); }
};

struct FakeChaseCamera : game::IChaseCamera {
    using Interface = game::IChaseCamera;
    std::function<void(float, float, float)> chase;
    void SetChase(float d, float h, float o) override { Run(chase, d, h, o); }
};

struct FakeHud : game::IHudPanels {
    using Interface = game::IHudPanels;
    // The hook gets a view and not a copy, so one that keeps the name beyond the call must store
    // it as a string.
    std::function<void(std::string_view)> panel;
    std::function<void(bool)> pause;
    std::function<void(int)> health, bullets;
    std::function<void()> rewardedContinue;
    std::function<void(game::ControlScheme)> controls;
    void ShowPanel(std::string_view name) override { Run(panel, name); }
    void PauseGame(bool p) override { Run(pause, p); }
    void ShowHealth(int h) override { Run(health, h); }
    void RewardedContinue() override { Run(rewardedContinue); }
    void ShowBullets(int b) override { Run(bullets, b); }
    void ShowControls(game::ControlScheme s) override { Run(controls, s); }
};

struct FakeWeapon : game::IWeaponAccess {
    using Interface = game::IWeaponAccess;
    std::function<game::WeaponAccess()> weapon;
    // Without a hook the answer is a default-made WeaponAccess.
    game::WeaponAccess Weapon() override { return weapon ? weapon() : game::WeaponAccess{}; }
};

}  // namespace fakes
