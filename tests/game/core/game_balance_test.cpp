/*
 * Pins the tuning numbers a GameBalance carries on its own, the factor an installed upgrade step
 * yields, and the way scene data replaces single values. Some tests add the component to a fresh
 * object or construct it directly, others load a scene fixture and look the component up. Every
 * check then goes through the public records, Factor() or the two lookup methods. The scene has to
 * be loaded before the lookup, because the component comes from the scene file.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/game_balance.h"

using game::GameBalance;
using game::WeaponType;

namespace {
std::string Fixture(const char* file) { return std::string(WT_TEST_DATA_DIR) + "/game_core/scenes/" + file; }

// gtest builds a new fixture for each test, so every test gets its own engine and an empty
// in-memory store.
struct GameBalanceTest : ::testing::Test {
    static wt::EngineOptions Options() {
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        return o;
    }
    wt::Engine engine{Options()};
};
}  // namespace

TEST_F(GameBalanceTest, NewComponentHoldsTheDefaults) {
    auto* b = engine.CreateObject("Balance")->AddComponent<GameBalance>();
    // Holds a reference and not a copy, so that the address check further down compares with the
    // component's own member.
    struct W {
        const game::WeaponBalance& rec;
        WeaponType type;
    };
    for (W w : {W{b->weaponBalanceMachinegun, WeaponType::machinegun},
                W{b->weaponBalanceRocketLauncher, WeaponType::rocketLauncher},
                W{b->weaponBalanceFiregun, WeaponType::firegun},
                W{b->weaponBalanceShotgun, WeaponType::shotgun},
                W{b->weaponBalanceCarabin, WeaponType::carabin}}) {
        SCOPED_TRACE(static_cast<int>(w.type));
        EXPECT_EQ(w.rec.weaponType, w.type);
        EXPECT_EQ(w.rec.weaponDamage, 1);
        EXPECT_EQ(w.rec.weaponStartBullets, 100);
        // The lookup must hand back the very record inside the component, so a value changed there
        // is seen through either path.
        EXPECT_EQ(&b->GetWeaponBalance(w.type), &w.rec);
    }
    EXPECT_FLOAT_EQ(b->wL1PlusAmmo, 50);
    EXPECT_FLOAT_EQ(b->wL2PlusDamage, 50);
    EXPECT_EQ(b->armorUpgrade.armor, (std::vector<float>{1.0f, 1.2f, 1.5f, 1.7f}));
    EXPECT_EQ(b->bumperUpgrade.armor, (std::vector<float>{1.0f, 1.2f, 1.5f, 1.7f}));
    EXPECT_EQ(b->spikesUpgrade.collisionDamage, (std::vector<float>{1.0f, 1.2f, 1.5f, 1.7f}));
    EXPECT_EQ(b->engineUpgrade.speed, (std::vector<float>{1.0f, 1.1f, 1.2f, 1.3f}));
    for (int car = 0; car < 4; ++car) {
        const game::CarBalance* c = b->GetCarBalance(car);
        ASSERT_NE(c, nullptr) << car;
        EXPECT_EQ(c->startHealth, 100);
        EXPECT_FLOAT_EQ(c->startCollisionDamage, 1);
        EXPECT_FLOAT_EQ(c->startCarSpeed, 10);
    }
}

// Step -1 means nothing is installed and yields 1. Installed steps count from 0 but read one entry
// further on, because entry 0 is the neutral one: Factor(0) on the spikes reads entry 1, 1.2, and
// Factor(2) on the engine reads entry 3, 1.3.
TEST_F(GameBalanceTest, NothingInstalledIsTheNeutralFactor) {
    GameBalance b;
    EXPECT_FLOAT_EQ(b.armorUpgrade.Factor(-1), 1);
    EXPECT_FLOAT_EQ(b.bumperUpgrade.Factor(-1), 1);
    EXPECT_FLOAT_EQ(b.spikesUpgrade.Factor(-1), 1);
    EXPECT_FLOAT_EQ(b.engineUpgrade.Factor(-1), 1);
    EXPECT_FLOAT_EQ(b.engineUpgrade.Factor(2), 1.3f);
    EXPECT_FLOAT_EQ(b.spikesUpgrade.Factor(0), 1.2f);
}

TEST_F(GameBalanceTest, TopArmorAndBumperTruncateEachStep) {
    GameBalance b;
    const game::CarBalance* car = b.GetCarBalance(0);
    ASSERT_NE(car, nullptr);
    // The result is cut to a whole number after each factor, and the bumper works on the already
    // cut figure: 100 * 1.7 = 170, then 170 * 1.7 = 289.
    int afterArmor = static_cast<int>(static_cast<float>(car->startHealth) * b.armorUpgrade.Factor(2));
    int afterBumper = static_cast<int>(static_cast<float>(afterArmor) * b.bumperUpgrade.Factor(2));
    EXPECT_EQ(afterArmor, 170);
    EXPECT_EQ(afterBumper, 289);
}

TEST_F(GameBalanceTest, CarRecordsAreNumberedFromOneButIndexedFromZero) {
    engine.LoadScene(Fixture("balance_tuned.json"));
    auto* b = engine.FindObjectOfType<GameBalance>();
    ASSERT_NE(b, nullptr);
    for (int car = 0; car < 4; ++car) {
        ASSERT_NE(b->GetCarBalance(car), nullptr);
        // The fixture gives the four records 101 to 104, so an index that is off by one shows up
        // at once: index 0 must read 101.
        EXPECT_EQ(b->GetCarBalance(car)->startHealth, 101 + car);
    }
    EXPECT_FLOAT_EQ(b->GetCarBalance(1)->startCarSpeed, 12.5f);
    EXPECT_FLOAT_EQ(b->GetCarBalance(3)->startCollisionDamage, 2);
    // An index outside 0 to 3 gives null and is not moved to the nearest record, so callers have
    // to check the result.
    for (int bad : {4, -1, 100}) EXPECT_EQ(b->GetCarBalance(bad), nullptr) << bad;
}

TEST_F(GameBalanceTest, SceneValuesOverrideOnlyWhatTheySet) {
    engine.LoadScene(Fixture("balance_tuned.json"));
    auto* b = engine.FindObjectOfType<GameBalance>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->weaponBalanceShotgun.weaponDamage, 12);
    EXPECT_EQ(b->weaponBalanceShotgun.weaponType, WeaponType::shotgun) << "kept from the default";
    // The scene changes the damage of this record to 12, while its start bullets stay at the
    // default 100: overriding works per field, not per record.
    EXPECT_EQ(b->weaponBalanceShotgun.weaponStartBullets, 100);
    EXPECT_EQ(b->weaponBalanceCarabin.weaponStartBullets, 30);
    EXPECT_FLOAT_EQ(b->wL1PlusAmmo, 25);
    EXPECT_FLOAT_EQ(b->wL2PlusDamage, 50);
    // Only the armor list is replaced here; the bumper list has equal defaults but keeps its own
    // 1.7.
    EXPECT_FLOAT_EQ(b->armorUpgrade.Factor(2), 2.0f);
    EXPECT_FLOAT_EQ(b->bumperUpgrade.Factor(2), 1.7f);
    EXPECT_EQ(b->GetCarBalance(0)->startCollisionDamage, 1);
}

TEST_F(GameBalanceTest, AShortFactorListIsReportedAndHasNoEffectBeyondItsEnd) {
    std::string log;
    // Capture starts before the load, since the report is written while the scene is loading.
    wt::Log::SetCapture(&log);
    engine.LoadScene(Fixture("balance_short_list.json"));
    auto* b = engine.FindObjectOfType<GameBalance>();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(log.find("engineUpgrade.speed has 2 factors"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(b->engineUpgrade.Factor(0), 1.1f);
    // With two factors only step 0 has an entry, 1.1 at position 1. Step 2 would need position 3
    // and falls back to 1, as does -2 below the range.
    EXPECT_FLOAT_EQ(b->engineUpgrade.Factor(2), 1.0f);
    EXPECT_FLOAT_EQ(b->engineUpgrade.Factor(-2), 1.0f);
    wt::Log::SetCapture(nullptr);
}
