// The service registry: what a registration holds, how long, and what a missing service does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "game/core/services.h"
#include "game/missions/music_service.h"
#include "game/vehicle/player_services.h"

namespace {

using game::Services;

// Follows a registration through the service registry, from Set through lookup by Get and
// game::Call to its end. Counter and CameraPart stand in for the chase camera and count the calls
// that reach them, so a test can tell whether a call went to its own object or elsewhere. The
// table belongs to the current wt::Engine: each test builds an engine before it registers
// anything, and building the next one brings the defaults back.
struct Counter : game::IChaseCamera {
    int calls = 0;
    float distance = 0;
    void SetChase(float d, float, float) override {
        ++calls;
        distance = d;
    }
};

// A component that is its own service, the way a scene part registers itself.
class CameraPart : public wt::Behaviour, public game::IChaseCamera {
    WT_COMPONENT(CameraPart)
public:
    int calls = 0;
    void SetChase(float, float, float) override { ++calls; }
};
WT_REGISTER(CameraPart, wt::Behaviour) {}

TEST(Services, EveryEngineStartsWithTheGamesOwn) {
    wt::Engine engine;
    EXPECT_NE(Services::Get<game::ISceneFlow>(), nullptr);
    EXPECT_NE(Services::Get<game::IChaseCamera>(), nullptr);
    EXPECT_NE(Services::Get<game::IPlayerCar>(), nullptr);
    EXPECT_NE(Services::Get<game::IHudPanels>(), nullptr);
    EXPECT_NE(Services::Get<game::IWeaponAccess>(), nullptr);
    EXPECT_NE(Services::Get<game::IAds>(), nullptr);
    EXPECT_NE(Services::Get<game::IMusic>(), nullptr);
}

TEST(Services, ARegistrationLastsUntilTheNextEngine) {
    // Created outside the engine's scope so that it outlives the engine; use_count can then show
    // whether the registry still owns a share.
    auto counter = std::make_shared<Counter>();
    {
        wt::Engine engine;
        Services::Set<game::IChaseCamera>(counter);
        game::Call(&game::IChaseCamera::SetChase, 7.0f, 1.0f, 0.0f);
        EXPECT_EQ(counter->calls, 1);
        EXPECT_FLOAT_EQ(counter->distance, 7);
    }
    wt::Engine next;
    EXPECT_NE(Services::Get<game::IChaseCamera>(), counter.get()) << "back to the game's own";
    game::Call(&game::IChaseCamera::SetChase, 7.0f, 1.0f, 0.0f);
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(counter.use_count(), 1) << "the old engine's table let go of it";
}

TEST(Services, AMissingServiceTurnsACallIntoNothing) {
    wt::Engine engine;
    Services::Clear<game::IChaseCamera>();
    EXPECT_EQ(Services::Get<game::IChaseCamera>(), nullptr);
    game::Call(&game::IChaseCamera::SetChase, 1.0f, 2.0f, 3.0f);  // no service: nothing happens
    // The weapon service is still registered here, so this false comes from a scene without a
    // weapon. After the Clear below, the same false comes from having no service.
    EXPECT_FALSE(game::SceneWeapon()) << "no weapon in a bare scene";
    Services::Clear<game::IWeaponAccess>();
    EXPECT_FALSE(game::SceneWeapon()) << "no weapon service at all";
}

TEST(Services, AComponentServiceReadsAsGoneOnceDestroyed) {
    wt::Engine engine;
    auto* part = engine.CreateObject("Camera")->AddComponent<CameraPart>();
    // Registered by plain pointer and never cleared: Get itself has to notice that the component
    // is gone.
    Services::Set<game::IChaseCamera>(part);
    EXPECT_EQ(Services::Get<game::IChaseCamera>(), part);
    game::Call(&game::IChaseCamera::SetChase, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(part->calls, 1);
    wt::Destroy(part->gameObject());
    engine.Step();
    EXPECT_EQ(Services::Get<game::IChaseCamera>(), nullptr);
    game::Call(&game::IChaseCamera::SetChase, 1.0f, 2.0f, 3.0f);  // no call into the dead part
}

TEST(Services, ClearingWithAnObjectLeavesAnotherRegistrationAlone) {
    wt::Engine engine;
    Counter first, second;
    Services::Set<game::IChaseCamera>(&first);
    Services::Set<game::IChaseCamera>(&second);  // the later registration wins
    // Passing an object makes the Clear conditional. The slot holds second by now, so an earlier
    // owner that signs off late cannot remove its successor.
    Services::Clear<game::IChaseCamera>(&first);
    EXPECT_EQ(Services::Get<game::IChaseCamera>(), &second);
    Services::Clear<game::IChaseCamera>(&second);
    EXPECT_EQ(Services::Get<game::IChaseCamera>(), nullptr);
}

}  // namespace
