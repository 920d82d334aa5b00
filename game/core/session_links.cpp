#include "game/core/session_links.h"

namespace game::session {
namespace {
// Back to nothing plugged in whenever an engine is created.
wt::StaticField<SessionLinks> g_links;
}  // namespace

SessionLinks& Links() { return g_links.get(); }

void ShowInterstitial() {
    if (auto& f = Links().showInterstitial) f();
}
void LoadRewardedAd() {
    if (auto& f = Links().loadRewardedAd) f();
}
void ShowLoadingCover(bool shown) {
    if (auto& f = Links().showLoadingCover) f(shown);
}
void SetChaseCamera(float distance, float height, float heightOffset) {
    if (auto& f = Links().setChaseCamera) f(distance, height, heightOffset);
}

}  // namespace game::session
