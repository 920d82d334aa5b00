/*
 * Passes interface requests to the std::function stored for each in one shared HudLinks, looked up
 * afresh on every call, so a link assigned or cleared later takes effect at the next request.
 */
#include "game/missions/hud_links.h"

#include "game/frontend/scene_loader.h"

namespace game::hud {
namespace {
// Back to nothing plugged in whenever an engine is created.
wt::StaticField<HudLinks> g_links;
}  // namespace

HudLinks& Links() { return g_links.get(); }

void LoadLevel(const std::string& scene) {
    // Calling an empty std::function throws std::bad_function_call, so the link is tested before
    // use here and in the wrappers below.
    if (auto& f = Links().loadLevel) f(scene);
    else SceneLoader::LoadLevel(scene);
}
void LoadComixLevel(int comic) {
    if (auto& f = Links().loadComixLevel) f(comic);
    else SceneLoader::LoadComixLevel(comic);
}
void ShowBanner() {
    if (auto& f = Links().showBanner) f();
}
void HideBanner() {
    if (auto& f = Links().hideBanner) f();
}
bool CheckRewarded() {
    auto& f = Links().checkRewarded;
    return f && f();
}
void ShowRewarded() {
    if (auto& f = Links().showRewarded) f();
}
void ShowMap() {
    if (auto& f = Links().showMap) f();
}

}  // namespace game::hud
