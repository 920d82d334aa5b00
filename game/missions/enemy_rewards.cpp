// The HUD's side of the enemies' services: kills go to the level's tally, money to the HUD,
// markers onto the screen. Registered for every engine; each call looks its part up.
#include "game/enemies/enemy_services.h"
#include "game/missions/game_menu.h"
#include "game/missions/screen_marker.h"

namespace game {

namespace {

class EnemyRewards : public IEnemyRewards {
public:
    void AddKill() override { LevelScores::AddK(); }
    void AddScores(int amount) override { GameHud::AddScores(amount); }
};

class EnemyMarkers : public IEnemyMarkers {
public:
    void SetMarker(wt::GameObject* marker, wt::Transform* at) override {
        if (!marker) return;
        if (auto* m = marker->GetComponentInChildren<ScreenMarker>(true)) m->SetMarker(at);
    }
};

[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory([](wt::Engine&) {
        Services::Set<IEnemyRewards>(std::make_shared<EnemyRewards>());
        Services::Set<IEnemyMarkers>(std::make_shared<EnemyMarkers>());
    });
    return true;
}();

}  // namespace

}  // namespace game
