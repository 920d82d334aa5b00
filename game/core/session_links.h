// What the play session asks of parts that sit above it: the ad service, the scene loader's
// loading cover and the chase camera.
//
// The session does not know those parts: they plug themselves in when they wake (the ad
// manager, the scene's loader, its chase camera). Every engine starts with nothing plugged in,
// and a link that is missing turns the call into nothing, so a bare play scene and the tests
// run without them.
#pragma once

#include <functional>

#include "engine/core/engine.h"

namespace game {

struct SessionLinks {
    std::function<void()> showInterstitial;               // ad service: show an interstitial
    std::function<void()> loadRewardedAd;                 // ad service: preload a rewarded video
    std::function<void(bool shown)> showLoadingCover;     // scene loader: its loading panel
    // The chase camera's distance, height and look-height offset.
    std::function<void(float distance, float height, float heightOffset)> setChaseCamera;
};

namespace session {

// The links of the current engine; plug-ins assign their members.
SessionLinks& Links();

void ShowInterstitial();
void LoadRewardedAd();
void ShowLoadingCover(bool shown);
void SetChaseCamera(float distance, float height, float heightOffset);

}  // namespace session
}  // namespace game
