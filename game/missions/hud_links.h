// What the in-game interface asks of the scene loader, the ad service and the map view.
//
// Scene changes go to the scene loader unless a link replaces them (tests, tools). The ad
// service and the map view plug themselves in when they wake; every engine starts with nothing
// plugged in, and a missing link turns the call into nothing (a check for a rewarded video
// answers "none ready"), so a bare play scene and the tests run without them.
#pragma once

#include <functional>
#include <string>

#include "engine/core/engine.h"

namespace game {

struct HudLinks {
    // Replace the scene loader's LoadLevel and LoadComixLevel when set.
    std::function<void(const std::string& scene)> loadLevel;
    std::function<void(int comic)> loadComixLevel;
    std::function<void()> showBanner;       // ad service
    std::function<void()> hideBanner;
    std::function<bool()> checkRewarded;    // a rewarded video is ready
    std::function<void()> showRewarded;
    std::function<void()> showMap;          // map view: open the full-screen map
};

namespace hud {

// The links of the current engine; plug-ins assign their members.
HudLinks& Links();

void LoadLevel(const std::string& scene);
void LoadComixLevel(int comic);
void ShowBanner();
void HideBanner();
bool CheckRewarded();
void ShowRewarded();
void ShowMap();

}  // namespace hud
}  // namespace game
