// Installation settings: values a build or a player sets outside the game's save data (ad unit
// identifiers, store links, the ads stand-in's test knobs).
//
// Where they come from, the first one that has the key winning:
//   1. the environment: WRECKTOWN_ + the key in upper case with '.' and '-' as '_'
//      ("adUnitBanner" -> WRECKTOWN_AD_UNIT_BANNER);
//   2. `settings.json` in the folder of the preferences store: {"adUnitBanner": "..."}.
// Values are plain text: nothing here turns a setting into a path, a command or code, and the
// callers check what they take (links must be http(s), identifiers are refused when odd).
// A settings file that cannot be read is logged once and treated as empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wt::platform {

// The setting, or nothing. Values longer than 1024 bytes or holding control characters are
// refused (logged) and read as missing.
std::optional<std::string> Setting(std::string_view key);
std::string Setting(std::string_view key, std::string_view fallback);
// A number: the setting parsed whole (no trailing text), else the fallback.
double SettingNumber(std::string_view key, double fallback);
// true/false, yes/no, on/off, 1/0; else the fallback.
bool SettingFlag(std::string_view key, bool fallback);

// The environment variable a key is read from.
std::string SettingEnvName(std::string_view key);
// The settings file of the current engine: "<folder of the prefs>/settings.json", empty for an
// in-memory store.
std::string SettingsFilePath();

// Tests and tools: values that win over both sources for the rest of this engine's life.
void OverrideSetting(std::string key, std::string value);
// Forgets the file read so far (the next look-up reads it again).
void ReloadSettings();

}  // namespace wt::platform
