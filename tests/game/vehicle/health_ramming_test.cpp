/*
 * Tests the ramming component by calling its contact, damage and sound methods directly, with no
 * physical collision involved. SetUp steps the engine once so that the component has started and
 * owns its hit source. Targets carry a probe that logs the messages sent to them, chosen by tag,
 * while sound results are read from the source's volume and the startPlaySound flag. That flag is
 * a timed hold, so the tests step the engine to let it run out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "game/vehicle/car_collision_damage.h"
#include "health_fixture.h"

using game::CarCollisionDamage;

namespace {

// Records the ramming messages an object receives.
class RamProbe : public wt::Behaviour {
    WT_COMPONENT(RamProbe)
public:
    std::vector<bool> touching;
    std::vector<int> damage;
    void GetCollisinDamage(bool t) { touching.push_back(t); }
    void GetDamage(int d) { damage.push_back(d); }
};
// Handlers are looked up by these strings, so they must stay spelled exactly as the sender spells
// them.
WT_REGISTER(RamProbe, wt::Behaviour) {
    t.Message("GetCollisinDamage", &RamProbe::GetCollisinDamage);
    t.Message("GetDamage", &RamProbe::GetDamage);
}

struct RammingTest : health_test::PlayFixture {
    wt::GameObject* car = nullptr;
    CarCollisionDamage* ram = nullptr;

    void SetUp() override {
        PlayFixture::SetUp();
        car = engine->CreateObject("Car0");
        ram = car->AddComponent<CarCollisionDamage>();
        ram->carHitSound = wt::AssetRef{"clip", "hit3"};
        engine->Step();  // Start
    }
    // The target needs no collider or body, since the tests pass the object to ContactBegan and
    // ContactEnded themselves.
    RamProbe* Target(const char* tag) {
        wt::GameObject* g = engine->CreateObject(tag);
        g->SetTag(tag);
        return g->AddComponent<RamProbe>();
    }
};

TEST_F(RammingTest, StartMakesAQuietHitSourceOnAChildAndReadsTheSessionVolume) {
    ASSERT_TRUE(ram->aSource);
    EXPECT_EQ(ram->aSource->gameObject()->transform()->parent(), car->transform());
    EXPECT_EQ(ram->aSource->gameObject()->transform()->localPosition(), (wt::Vec3{0, 0, 0}));
    EXPECT_FALSE(ram->aSource->playOnAwake);
    EXPECT_FALSE(ram->aSource->isPlaying());
    EXPECT_EQ(ram->aSource->clip, (wt::AssetRef{"clip", "hit3"}));
    EXPECT_EQ(ram->damageVolume, 10) << "a new component's figure without a session";

    wt::GameObject* other = engine->CreateObject("Car1");
    // The volume is read when a component starts, so it is set before the step that starts the
    // second car's component.
    Session()->collisionDamadeVolume = 4;
    auto* second = other->AddComponent<CarCollisionDamage>();
    engine->Step();
    EXPECT_EQ(second->damageVolume, 4);
}

TEST_F(RammingTest, DamageFollowsForwardSpeedOnly) {
    ram->collisionDamage = 1.5f;
    struct Case {
        wt::Vec3 local;
        int expected;
    };
    // The forward speed must exceed 3, then its size is multiplied by 1.5 and the fraction
    // dropped: 3.5 gives 5.25 and so 5, 9.9 gives 14.85 and so 14. Sideways and vertical speed add
    // nothing. The huge last value does not fit an int and must stop at INT_MAX.
    const Case cases[] = {
        {{0, 0, 3}, 0},      {{0, 0, -3}, 0},   {{0, 0, 3.5f}, 5},   {{0, 0, 10}, 15},
        {{0, 0, -10}, 15},   {{10, 0, 0}, 0},   {{25, 5, 2}, 0},     {{4, 0, 9.9f}, 14},
        {{0, 0, 1e30f}, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local.x << "," << c.local.y << "," << c.local.z);
        EXPECT_EQ(ram->DamageAtLocalVelocity(c.local), c.expected);
    }
}

TEST_F(RammingTest, EnemiesHearOfTheContactAndBarrelsTakeFifty) {
    RamProbe* enemy = Target("Enemy");
    RamProbe* barrel = Target("Bochka");
    RamProbe* wall = Target("Untagged");

    ram->ContactBegan(enemy->gameObject(), 2);
    ram->ContactBegan(barrel->gameObject(), 0.1f);  // whatever the speed
    ram->ContactBegan(wall->gameObject(), 30);
    ram->ContactEnded(enemy->gameObject());
    // Only an enemy is told that a contact ended. For a barrel the end sends nothing, so its
    // single 50 comes from the start.
    ram->ContactEnded(barrel->gameObject());
    ram->ContactEnded(wall->gameObject());

    EXPECT_EQ(enemy->touching, (std::vector<bool>{true, false}));
    EXPECT_TRUE(enemy->damage.empty());
    EXPECT_TRUE(barrel->touching.empty());
    EXPECT_EQ(barrel->damage, (std::vector<int>{50}));
    EXPECT_TRUE(wall->touching.empty());
    EXPECT_TRUE(wall->damage.empty());
}

TEST_F(RammingTest, HitSoundLoudnessFollowsTheImpactWithinItsBounds) {
    struct Case {
        float impact;
        float volume;
    };
    // Loudness is the size of the impact divided by 20, kept between 0.5 and 1. So 15 gives 0.75,
    // 4 would give 0.2 and is raised to 0.5, and 30 would give 1.5 and is cut to 1.
    const Case cases[] = {{4, 0.5f}, {-4, 0.5f}, {10, 0.5f}, {15, 0.75f}, {-15, 0.75f}, {30, 1.0f}, {0, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impact);
        ram->HitSound(c.impact);
        EXPECT_NEAR(ram->aSource->volume, c.volume, 1e-6f);
        EXPECT_TRUE(ram->aSource->isPlaying());
        EXPECT_TRUE(ram->startPlaySound);
        engine->StepSeconds(0.4f);
        EXPECT_FALSE(ram->startPlaySound);
    }
}

TEST_F(RammingTest, HitsWithinTheHoldOfTheLastSoundAreSilent) {
    ram->HitSound(30);
    ASSERT_EQ(ram->aSource->volume, 1.0f);
    engine->StepSeconds(0.3f);
    // This silent hit must not renew the hold. If it did, the hit after the next 0.1 s would still
    // be swallowed and the volume would stay at 1.
    ram->HitSound(4);
    EXPECT_EQ(ram->aSource->volume, 1.0f) << "the second hit changes nothing";
    engine->StepSeconds(0.1f);  // 0.35 s after the first
    ram->HitSound(4);
    EXPECT_EQ(ram->aSource->volume, 0.5f);
}

TEST_F(RammingTest, AContactAlwaysTriesTheHitSound) {
    RamProbe* enemy = Target("Enemy");
    ram->ContactBegan(enemy->gameObject(), 16);
    EXPECT_TRUE(ram->startPlaySound);
    EXPECT_NEAR(ram->aSource->volume, 0.8f, 1e-6f);
}

TEST_F(RammingTest, TheSoundHoldEndsWithTheCar) {
    ram->HitSound(12);
    car->SetActive(false);
    EXPECT_FALSE(ram->startPlaySound);
    car->SetActive(true);
    ram->HitSound(20);
    // Had the hold survived the deactivation, this hit would be silent and the volume would still
    // be 12 / 20 = 0.6.
    EXPECT_EQ(ram->aSource->volume, 1.0f);
}

}  // namespace
