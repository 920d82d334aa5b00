#include "game/vehicle/player_links.h"

namespace game::links {
namespace {
// Back to nothing plugged in whenever an engine is created.
wt::StaticField<PlayerLinks> g_links;
}  // namespace

PlayerLinks& Get() { return g_links.get(); }

void ShowHealth(int health) {
    if (auto& f = Get().showHealth) f(health);
}
void ShowPanel(std::string_view name) {
    if (auto& f = Get().showPanel) f(name);
}
void PauseGame(bool pause) {
    if (auto& f = Get().pauseGame) f(pause);
}
void RewardedContinue() {
    if (auto& f = Get().rewardedContinue) f();
}
void LoadRewardedAd() {
    if (auto& f = Get().loadRewardedAd) f();
}
WeaponAccess Weapon() {
    if (auto& f = Get().weapon) return f();
    return {};
}

}  // namespace game::links
