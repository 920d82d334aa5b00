// The player's car as the play session handles it (the session's IPlayerCar service).
#include "game/core/scene_query.h"
#include "game/core/services.h"
#include "game/vehicle/car_loadout.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {
namespace {

class PlayerCarService : public IPlayerCar {
public:
    // The object of the scene's player health component, if the scene already holds the car.
    wt::GameObject* SceneCar() override {
        PlayerHealth* h = FindSceneComponent<PlayerHealth>();
        return h ? h->gameObject() : nullptr;
    }
    // The loadout on the car or its children. A car that comes with the scene may not be awake
    // yet, hence inactive ones count.
    void FitLoadout(wt::GameObject* car) override {
        if (!car) return;
        if (auto* loadout = car->GetComponentInChildren<CarLoadout>(true)) loadout->MyStart();
    }
    void SetDriving(wt::GameObject* car, bool active) override {
        if (VehicleController* v = Controller(car)) v->vehicleIsActive = active;
    }
    void RestartHealth(wt::GameObject* car) override {
        PlayerHealth* h = car ? car->GetComponentInChildren<PlayerHealth>(true) : nullptr;
        if (!h) h = PlayerHealth::instance();
        if (h) h->RestartHealth();
    }

private:
    static VehicleController* Controller(wt::GameObject* car) {
        if (!car) return nullptr;
        if (auto* v = car->GetComponent<VehicleController>()) return v;
        return car->GetComponentInChildren<VehicleController>(true);
    }
};

// In place from the start of every engine: the session places and fits the car while the scene
// is still waking.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<IPlayerCar>(std::make_shared<PlayerCarService>()); });
    return true;
}();

}  // namespace
}  // namespace game
