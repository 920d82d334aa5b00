/*
 * Pins how GameData maps game progress and settings to preference keys, and which value each
 * getter gives when its key is absent. Most tests save through GameData and read the raw key
 * through Prefs, or go the other way, so the key names themselves are part of what is checked. The
 * language is the special case: its first read derives a value from the device, stores it and
 * publishes it in LanguageState. Statics and the in-memory store both start over with a new
 * engine, which the last test relies on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/platform/system.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"

using game::CarSaveInfo;
using game::GameData;
using game::LanguageState;
namespace Prefs = wt::Prefs;

namespace {
// A fixture is built for each test, so no key saved by one test is visible in another.
struct GameDataTest : ::testing::Test {
    static wt::EngineOptions Options() {
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        return o;
    }
    wt::Engine engine{Options()};
};

// Fills the leading cells and leaves the others as CarSaveInfo sets them. The list may hold at
// most ten values, the size of cu, because the loop does not check.
CarSaveInfo Info(bool has, std::vector<int> cells) {
    CarSaveInfo i;
    i.hasCar = has;
    for (size_t k = 0; k < cells.size(); ++k) i.cu[k] = cells[k];
    return i;
}
}  // namespace

TEST_F(GameDataTest, FreshInstallReadsTheDocumentedDefaults) {
    wt::platform::SetSystemLanguage("English");
    EXPECT_EQ(GameData::PlayerMoney(), -1);
    EXPECT_EQ(GameData::PlayerCCar(), 0);
    EXPECT_EQ(GameData::CControls(), 0);
    EXPECT_EQ(GameData::CDifficulty(), 1);
    EXPECT_EQ(GameData::CMusic(), 10);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::ComixShow(), -1);
    // Absent values are not uniform: -2 here is a weapon not yet bought, which has to stay
    // distinct from the -1 of a bought one.
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 0), -2);
    EXPECT_EQ(GameData::LoadCBullets(3, 4), -1);
    EXPECT_EQ(GameData::LoadCHealth(2), -1);
    EXPECT_EQ(GameData::GetMissionAdditive(1), -1);
    EXPECT_EQ(GameData::LoadCurrentState(), (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ(GameData::CLevel.get(), 0);
    // This holds only because nothing above calls CLanguage(), whose first read would publish a
    // value.
    EXPECT_EQ(LanguageState::cgl.get(), -1) << "unknown until first read";
}

TEST_F(GameDataTest, FirstLanguageReadFollowsTheDeviceAndStoresIt) {
    struct Case {
        const char* device;
        int expected;
        const char* name;
    };
    // Only Russian maps to 1; a language without its own entry, such as German, falls back to 0,
    // English.
    for (Case c : {Case{"Russian", 1, "Russian"}, Case{"English", 0, "English"}, Case{"German", 0, "English"},
                   Case{"Unknown", 0, "English"}}) {
        SCOPED_TRACE(c.device);
        // All cases share one engine, so both the stored key and the published static are reset;
        // otherwise the second case would read the first one's answer.
        Prefs::DeleteAll();
        LanguageState::cgl = -1;
        wt::platform::SetSystemLanguage(c.device);
        ASSERT_FALSE(Prefs::HasKey("cLanguage"));
        EXPECT_EQ(GameData::CLanguage(), c.expected);
        EXPECT_TRUE(Prefs::HasKey("cLanguage"));
        // The fallback -7 is no language value, so a missing key cannot pass for a stored 0.
        EXPECT_EQ(Prefs::GetInt("cLanguage", -7), c.expected);
        EXPECT_EQ(LanguageState::cgl.get(), c.expected) << "the derived value is published";
        EXPECT_EQ(LanguageState::languageName(), c.name);
        // Once stored, the device no longer matters.
        wt::platform::SetSystemLanguage(c.expected == 1 ? "English" : "Russian");
        // The device now reports the opposite language, so deriving it again would give the wrong
        // number.
        EXPECT_EQ(GameData::GetLocalization(), c.expected);
    }
}

// A stored -1 is treated like a missing key: the Russian device gives 1, and that 1 replaces the
// -1 in the store.
TEST_F(GameDataTest, StoredMinusOneCountsAsNoLanguage) {
    wt::platform::SetSystemLanguage("Russian");
    Prefs::SetInt("cLanguage", -1);
    EXPECT_EQ(GameData::CLanguage(), 1);
    EXPECT_EQ(Prefs::GetInt("cLanguage"), 1);
}

// After a set, the static, the name and the stored key agree at once, with no read needed in
// between to bring them into line.
TEST_F(GameDataTest, LanguageSetterPublishesThenStores) {
    GameData::SetCLanguage(1);
    EXPECT_EQ(LanguageState::cgl.get(), 1);
    EXPECT_EQ(LanguageState::languageName(), "Russian");
    EXPECT_EQ(Prefs::GetInt("cLanguage", -1), 1);
    GameData::SetCLanguage(0);
    EXPECT_EQ(LanguageState::cgl.get(), 0);
    EXPECT_EQ(LanguageState::languageName(), "English");
    EXPECT_EQ(GameData::CLanguage(), 0);
}

TEST_F(GameDataTest, SettersWriteThroughUnderTheirKeys) {
    // Pairs each setter with its getter and raw key, so one loop covers them all; a new plain
    // setting needs only a new row.
    struct Case {
        void (*set)(int);
        int (*get)();
        const char* key;
    };
    const Case cases[] = {
        {GameData::SetPlayerMoney, GameData::PlayerMoney, "playerMoney"},
        {GameData::SetPlayerCCar, GameData::PlayerCCar, "playerCCar"},
        {GameData::SetCControls, GameData::CControls, "cControls"},
        {GameData::SetCDifficulty, GameData::CDifficulty, "cDifficulty"},
        {GameData::SetCMusic, GameData::CMusic, "cMusic"},
        {GameData::SetCMission, GameData::CMission, "cMission"},
        {GameData::SetComixShow, GameData::ComixShow, "cShow"},
    };
    // Each row gets its own number, 41 for the money up to 47 for the last one. The setters store
    // what they are given without limiting it, so even car number 42 comes back unchanged.
    int v = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.set(++v);
        EXPECT_EQ(Prefs::GetInt(c.key, -99), v);
        Prefs::SetInt(c.key, v + 100);  // read back uncached
        EXPECT_EQ(c.get(), v + 100);
    }
}

// The two halves of cu differ: cells 0 to 4 are stored and read -1 when absent, cells 5 to 9 have
// no key and stay 0.
TEST_F(GameDataTest, NeverSavedCarHasNothing) {
    for (const CarSaveInfo& info : {GameData::GetCar(2), GameData::GetSelectedCar(2)}) {
        EXPECT_FALSE(info.hasCar);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(info.cu[i], -1) << "cell " << i;
        for (int i = 5; i < 10; ++i) EXPECT_EQ(info.cu[i], 0) << "cell " << i;
    }
}

TEST_F(GameDataTest, OwnedAndInstalledRecordsUseTheirOwnKeys) {
    // Cells 5 to 9 are set here only to show they are neither stored nor read.
    GameData::SaveCar(1, Info(true, {3, 0, 1, 2, -1, 7, 7, 7, 7, 7}));
    // The flag is stored as text under the bare car key, and each cell under that key plus a
    // letter, in the order w, a, e, b, s.
    EXPECT_EQ(Prefs::GetString("car1"), "True");
    EXPECT_EQ(Prefs::GetInt("car1w", -9), 3);
    EXPECT_EQ(Prefs::GetInt("car1a", -9), 0) << "the engine cell lives under 'a'";
    EXPECT_EQ(Prefs::GetInt("car1e", -9), 1) << "the armor cell lives under 'e'";
    EXPECT_EQ(Prefs::GetInt("car1b", -9), 2);
    EXPECT_EQ(Prefs::GetInt("car1s", -9), -1);
    EXPECT_FALSE(Prefs::HasKey("car1as")) << "buying and installing are separate records";

    // Installed cells use the same letters with a further s, so cell 0 of car 1 goes to car1ws.
    // The flag is false here while the owned record holds true, so a mix-up of the two records
    // would show.
    GameData::SaveSelectedCar(1, Info(false, {4, 2, 0, -1, 1, 5, 5, 5, 5, 5}));
    EXPECT_EQ(Prefs::GetInt("car1ws", -9), 4);
    EXPECT_EQ(Prefs::GetInt("car1as", -9), 2);
    EXPECT_EQ(Prefs::GetInt("car1es", -9), 0);
    EXPECT_EQ(Prefs::GetInt("car1bs", -9), -1);
    EXPECT_EQ(Prefs::GetInt("car1ss", -9), 1);
    EXPECT_EQ(Prefs::GetInt("car1a", -9), 0) << "the owned record is untouched";

    CarSaveInfo owned = GameData::GetCar(1);
    CarSaveInfo installed = GameData::GetSelectedCar(1);
    EXPECT_TRUE(owned.hasCar);
    EXPECT_FALSE(installed.hasCar);
    // The 7s and 5s passed in for the last five cells come back as 0.
    EXPECT_EQ(owned.cu, (std::array<int, 10>{3, 0, 1, 2, -1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(installed.cu, (std::array<int, 10>{4, 2, 0, -1, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(GameData::GetCar(0).hasCar) << "car 0 is another record";
}

TEST_F(GameDataTest, OwnedFlagIsReadCaseInsensitively) {
    struct Case {
        const char* text;
        bool owned;
        bool warns;
    };
    // Case does not matter for true and false. Other text, such as "yes", counts as not owned and
    // is reported under its key.
    for (Case c : {Case{"True", true, false}, Case{"true", true, false}, Case{"TRUE", true, false},
                   Case{"False", false, false}, Case{"false", false, false}, Case{"yes", false, true},
                   Case{"", false, true}}) {
        SCOPED_TRACE(c.text);
        // A new string for each case, so a warning from an earlier row cannot satisfy a later one.
        std::string log;
        wt::Log::SetCapture(&log);
        Prefs::SetString("car3", c.text);
        EXPECT_EQ(GameData::GetCar(3).hasCar, c.owned);
        wt::Log::SetCapture(nullptr);
        EXPECT_EQ(log.find("car3") != std::string::npos, c.warns) << log;
    }
    GameData::SaveCar(3, Info(false, {}));
    // Saving writes the capitalised form, whatever spelling was stored before.
    EXPECT_EQ(Prefs::GetString("car3"), "False");
}

TEST_F(GameDataTest, NumberedKeysConcatenateWithoutSeparator) {
    GameData::SaveWeaponUpgrade(2, 4, 1);
    GameData::SaveCBullets(3, 1, 57);
    GameData::SaveCHealth(2, 80);
    GameData::SaveMissionAdditive(7);
    // The first number is the car and the second the weapon, so car 2 with weapon 4 gives wu24.
    // With nothing between them, the order alone tells pairs apart.
    EXPECT_EQ(Prefs::GetInt("wu24", -9), 1);
    EXPECT_EQ(Prefs::GetInt("CB31", -9), 57);
    EXPECT_EQ(Prefs::GetInt("CH2", -9), 80);
    EXPECT_EQ(Prefs::GetInt("aMission7", -9), 1);
    EXPECT_EQ(GameData::LoadCBullets(3, 1), 57);
    // Swapped numbers form the key CB13, which was never written.
    EXPECT_EQ(GameData::LoadCBullets(1, 3), -1);
    EXPECT_EQ(GameData::LoadCHealth(2), 80);
    EXPECT_EQ(GameData::GetMissionAdditive(7), 1);
    // Mission 70 must not be matched by the saved key of mission 7.
    EXPECT_EQ(GameData::GetMissionAdditive(70), -1);
}

// The stored -1 marks the weapon as bought, while its neighbours keep reading -2.
TEST_F(GameDataTest, WeaponUpgradeGoesFromNotBoughtToBought) {
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 3), -2);
    GameData::SaveWeaponUpgrade(0, 3, -1);
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 3), -1);
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 2), -2) << "only that weapon";
    EXPECT_EQ(GameData::LoadWeaponUpgrade(1, 3), -2) << "only that car";
}

TEST_F(GameDataTest, CurrentStateKeepsItsOrder) {
    GameData::SaveCurrentState(1500, 42, 77);
    EXPECT_EQ(Prefs::GetInt("c_Money"), 1500);
    EXPECT_EQ(Prefs::GetInt("c_Bullets"), 42);
    EXPECT_EQ(Prefs::GetInt("c_Health"), 77);
    // The array follows the argument order: money, bullets, health.
    EXPECT_EQ(GameData::LoadCurrentState(), (std::array<int, 3>{1500, 42, 77}));
}

TEST_F(GameDataTest, NewGameKeepsTheFourSettingsAndClearsTheRest) {
    GameData::SetCLanguage(1);
    // Controls, difficulty and music get values that differ from their defaults 0, 1 and 10, so a
    // setting that was wiped could not look as if it had been kept.
    GameData::SetCControls(2);
    GameData::SetCDifficulty(0);
    GameData::SetCMusic(3);
    GameData::SetPlayerMoney(9000);
    GameData::SetPlayerCCar(2);
    GameData::SetCMission(11);
    GameData::SetComixShow(3);
    GameData::SaveCar(2, Info(true, {1, 1, 1, 1, 1}));
    GameData::SaveSelectedCar(2, Info(false, {1, 1, 1, 1, 1}));
    GameData::SaveWeaponUpgrade(2, 1, 2);
    GameData::SaveCBullets(2, 1, 30);
    GameData::SaveCHealth(2, 50);
    GameData::SaveMissionAdditive(4);
    GameData::SaveCurrentState(1, 2, 3);

    GameData::NewGame();

    EXPECT_EQ(GameData::CLanguage(), 1);
    EXPECT_EQ(GameData::CControls(), 2);
    EXPECT_EQ(GameData::CDifficulty(), 0);
    EXPECT_EQ(GameData::CMusic(), 3);
    EXPECT_EQ(GameData::PlayerMoney(), -1);
    EXPECT_EQ(GameData::PlayerCCar(), 0);
    EXPECT_EQ(GameData::CMission(), 1);
    EXPECT_EQ(GameData::ComixShow(), -1);
    EXPECT_FALSE(GameData::GetCar(2).hasCar);
    // The key itself is gone, which is more than a flag saved as False.
    EXPECT_FALSE(Prefs::HasKey("car2"));
    EXPECT_EQ(GameData::GetSelectedCar(2).cu[0], -1);
    EXPECT_EQ(GameData::LoadWeaponUpgrade(2, 1), -2);
    EXPECT_EQ(GameData::LoadCBullets(2, 1), -1);
    EXPECT_EQ(GameData::LoadCHealth(2), -1);
    EXPECT_EQ(GameData::GetMissionAdditive(4), -1);
    EXPECT_EQ(GameData::LoadCurrentState(), (std::array<int, 3>{-1, -1, -1}));
}

// A new game writes the four settings even if none was ever set: the language derived from the
// device and the defaults 0, 1 and 10. The money stays without a key.
TEST_F(GameDataTest, NewGameOnAFreshInstallStoresTheDeviceLanguage) {
    wt::platform::SetSystemLanguage("Russian");
    GameData::NewGame();
    EXPECT_EQ(Prefs::GetInt("cLanguage", -1), 1);
    EXPECT_EQ(Prefs::GetInt("cControls", -1), 0);
    EXPECT_EQ(Prefs::GetInt("cDifficulty", -1), 1);
    EXPECT_EQ(Prefs::GetInt("cMusic", -1), 10);
    EXPECT_FALSE(Prefs::HasKey("playerMoney"));
}

// Uses no fixture, because the first engine has to be gone before the second is built; the inner
// block ends its life.
TEST(GameDataStatics, ANewEngineStartsFromAFreshProcessState) {
    {
        wt::Engine first;
        GameData::CLevel = 1;
        GameData::SetCLanguage(1);
        wt::platform::SetSystemLanguage("Russian");
    }
    wt::Engine second;
    EXPECT_EQ(GameData::CLevel.get(), 0);
    // The device was set to Russian, yet this is still -1, since a language is derived only on a
    // read.
    EXPECT_EQ(LanguageState::cgl.get(), -1);
    EXPECT_EQ(LanguageState::languageName(), "");
    EXPECT_FALSE(wt::Prefs::HasKey("cLanguage")) << "an in-memory store does not survive";
}
