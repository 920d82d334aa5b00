/*
 * Maps each saved value to a preferences key and supplies the default that stands for "never
 * stored". Per-car values build their keys from the car index, and owned and installed parts
 * differ only by a trailing "s". Saved games depend on these exact strings, so changing a key or
 * the suffix order makes existing values unreadable or puts them in the wrong cell.
 */
#include "game/core/game_data.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/platform/system.h"
#include "game/core/language_state.h"

namespace game {
namespace {
namespace P = wt::Prefs;

// Key suffixes of the five stored cells, in cell order; the installed record adds "s".
constexpr const char* kCellSuffix[CarSaveInfo::kStoredCells] = {"w", "a", "e", "b", "s"};

// Car 0 gives "car0" for ownership, "car0w" for the owned weapon and "car0ws" for the installed
// one.
std::string CarKey(int car) { return "car" + std::to_string(car); }

// Case is ignored because SaveCar writes "True" and "False" while GetCar's default is "false". The
// cast to unsigned char is needed because std::tolower is undefined for negative values other than
// EOF.
bool ParseBool(const std::string& key, const std::string& text) {
    std::string lower;
    for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "true") return true;
    if (lower != "false")
        wt::Log::Warn("preference " + key + " holds \"" + text + "\", not a boolean; read as false");
    return false;
}
}  // namespace

int GameData::PlayerMoney() { return P::GetInt("playerMoney", -1); }
void GameData::SetPlayerMoney(int money) { P::SetInt("playerMoney", money); }
int GameData::PlayerCCar() { return P::GetInt("playerCCar", 0); }
void GameData::SetPlayerCCar(int car) { P::SetInt("playerCCar", car); }

void GameData::SetCLanguage(int language) {
    LanguageState::cgl = language;
    P::SetInt("cLanguage", language);
    LanguageState::SetCGL(LanguageState::cgl);
}

int GameData::GetLocalization() {
    // -1 marks a language that was never chosen, so it must not be stored as a language index.
    // Once the derived value is saved, later calls return from the line below.
    int stored = P::GetInt("cLanguage", -1);
    if (stored != -1) return stored;
    int derived = LanguageIndex(wt::platform::SystemLanguage());
    SetCLanguage(derived);
    return derived;
}

int GameData::CControls() { return P::GetInt("cControls", 0); }
void GameData::SetCControls(int v) { P::SetInt("cControls", v); }
int GameData::CDifficulty() { return P::GetInt("cDifficulty", 1); }
void GameData::SetCDifficulty(int v) { P::SetInt("cDifficulty", v); }
int GameData::CMusic() { return P::GetInt("cMusic", 10); }
void GameData::SetCMusic(int v) { P::SetInt("cMusic", v); }
int GameData::CMission() { return P::GetInt("cMission", 1); }
void GameData::SetCMission(int v) { P::SetInt("cMission", v); }
int GameData::ComixShow() { return P::GetInt("cShow", -1); }
void GameData::SetComixShow(int v) { P::SetInt("cShow", v); }

CarSaveInfo GameData::GetCar(int car) {
    CarSaveInfo info;
    std::string key = CarKey(car);
    info.hasCar = ParseBool(key, P::GetString(key, "false"));
    // A cell that was never saved reads as -1, nothing, whereas cells 5 to 9 keep their initial 0.
    for (int i = 0; i < CarSaveInfo::kStoredCells; ++i) info.cu[i] = P::GetInt(key + kCellSuffix[i], -1);
    return info;
}

void GameData::SaveCar(int car, const CarSaveInfo& info) {
    std::string key = CarKey(car);
    P::SetString(key, info.hasCar ? "True" : "False");
    for (int i = 0; i < CarSaveInfo::kStoredCells; ++i) P::SetInt(key + kCellSuffix[i], info.cu[i]);
}

CarSaveInfo GameData::GetSelectedCar(int car) {
    CarSaveInfo info;
    std::string key = CarKey(car);
    for (int i = 0; i < CarSaveInfo::kStoredCells; ++i)
        info.cu[i] = P::GetInt(key + kCellSuffix[i] + "s", -1);
    return info;
}

// Only the cells are written; hasCar in the given record is ignored, since ownership belongs to
// SaveCar.
void GameData::SaveSelectedCar(int car, const CarSaveInfo& info) {
    std::string key = CarKey(car);
    for (int i = 0; i < CarSaveInfo::kStoredCells; ++i) P::SetInt(key + kCellSuffix[i] + "s", info.cu[i]);
    wt::Log::Debug("car " + std::to_string(car) + " installed weapon " + std::to_string(info.cu[0]));
}

// The two indexes are joined without a separator: car 1 and weapon 2 give "wu12". Keys stay
// distinct only while both are single digits, as (1, 12) and (11, 2) would share "wu112". The
// ammunition keys follow the same rule.
int GameData::LoadWeaponUpgrade(int car, int weapon) {
    return P::GetInt("wu" + std::to_string(car) + std::to_string(weapon), -2);
}
void GameData::SaveWeaponUpgrade(int car, int weapon, int level) {
    P::SetInt("wu" + std::to_string(car) + std::to_string(weapon), level);
}

// The default is -1 rather than 0, so a weapon saved with no ammunition left can be told from one
// never saved.
int GameData::LoadCBullets(int car, int weapon) {
    return P::GetInt("CB" + std::to_string(car) + std::to_string(weapon), -1);
}
void GameData::SaveCBullets(int car, int weapon, int bullets) {
    P::SetInt("CB" + std::to_string(car) + std::to_string(weapon), bullets);
}

int GameData::LoadCHealth(int car) { return P::GetInt("CH" + std::to_string(car), -1); }
void GameData::SaveCHealth(int car, int health) { P::SetInt("CH" + std::to_string(car), health); }

int GameData::GetMissionAdditive(int id) { return P::GetInt("aMission" + std::to_string(id), -1); }
void GameData::SaveMissionAdditive(int id) { P::SetInt("aMission" + std::to_string(id), 1); }

void GameData::SaveCurrentState(int money, int bullets, int health) {
    P::SetInt("c_Money", money);
    P::SetInt("c_Bullets", bullets);
    P::SetInt("c_Health", health);
}

// The order must match SaveCurrentState's parameters, since callers get the values by position
// only.
std::array<int, 3> GameData::LoadCurrentState() {
    return {P::GetInt("c_Money", -1), P::GetInt("c_Bullets", -1), P::GetInt("c_Health", -1)};
}

// The settings are read before DeleteAll because the getters go straight to the store and would
// return defaults afterwards. A setting never changed is written back as its default, such as 1
// for difficulty. Money, cars and mission progress then read as never stored.
void GameData::NewGame() {
    int language = CLanguage();
    int controls = CControls();
    int difficulty = CDifficulty();
    int music = CMusic();
    P::DeleteAll();
    P::SetInt("cLanguage", language);
    P::SetInt("cControls", controls);
    P::SetInt("cDifficulty", difficulty);
    P::SetInt("cMusic", music);
}

}  // namespace game
