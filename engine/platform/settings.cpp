/*
 * Finds text settings by key in three layers: overrides set in the process, the environment, then
 * a JSON file next to the preferences. The text, number and flag getters all go through the
 * one-argument Setting, so the order is decided in one place. The file is read on the first
 * look-up that gets past the other two layers and kept in g_state until ReloadSettings is called
 * or the engine's settings path changes.
 */
#include "engine/platform/settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"

namespace wt::platform {
namespace {

constexpr size_t kMaxValue = 1024;

struct State {
    bool loaded = false;
    std::string file;  // the file the values were read from
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, std::string, std::less<>> overrides;
};
StaticField<State> g_state;

// Tabs and line breaks count as control characters, while bytes from 0x80 up pass, so UTF-8 text
// is accepted. The log line names the key and its source but leaves out the value.
bool Acceptable(std::string_view key, const std::string& v, const char* where) {
    bool ok = v.size() <= kMaxValue;
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ok = false;
    if (!ok) Log::Warn("settings: " + std::string(key) + " from " + where + " ignored (too long or control characters)");
    return ok;
}

void LoadFile(State& s) {
    // Set on every path, even for a missing or malformed file, so that a bad file is not parsed
    // and logged again at each look-up.
    s.loaded = true;
    s.values.clear();
    s.file = SettingsFilePath();
    if (s.file.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(s.file, ec)) return;
    std::ifstream in(s.file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off; a syntax error comes back as a discarded value
    // instead.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warn("settings: " + s.file + ": not a JSON object; no settings read from it");
        return;
    }
    for (auto& [k, v] : j.items()) {
        std::string value;
        // Numbers and flags are kept as their JSON text (true becomes "true", 2.5 becomes "2.5"),
        // which SettingNumber and SettingFlag parse like any other value.
        if (v.is_string()) value = v.get<std::string>();
        else if (v.is_number() || v.is_boolean()) value = v.dump();
        else {
            Log::Warn("settings: " + s.file + ": " + k + " is not a text, number or flag; ignored");
            continue;
        }
        if (Acceptable(k, value, "settings.json")) s.values[k] = value;
    }
}

}  // namespace

std::string SettingEnvName(std::string_view key) {
    std::string name = "WRECKTOWN_";
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == '.' || c == '-') {
            name += '_';
            continue;
        }
        // A capital starts a new word only after a lower-case letter: "storeURL" ends in
        // STORE_URL, "level2Name" in LEVEL2NAME. Different keys can meet in one variable: "a.b",
        // "a-b" and "aB" all end in A_B.
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(key[i - 1]))) name += '_';
        name += static_cast<char>(std::toupper(c));
    }
    return name;
}

std::string SettingsFilePath() {
    Engine* e = Engine::Current();
    if (!e) return {};
    const std::string& prefs = e->options().prefsPath;
    if (prefs.empty() || prefs == ":memory:") return {};
    // A bare file name has an empty parent, which makes the result "settings.json" in the working
    // directory.
    std::filesystem::path dir = std::filesystem::path(prefs).parent_path();
    return (dir / "settings.json").string();
}

std::optional<std::string> Setting(std::string_view key) {
    State& s = g_state.get();
    // Overrides are returned as given, without the check by Acceptable.
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
    std::string env = SettingEnvName(key);
    if (const char* v = std::getenv(env.c_str()); v && *v) {
        std::string value(v);
        // A refused environment value does not end the search; the file is still consulted. A
        // variable set to nothing counts as unset.
        if (Acceptable(key, value, env.c_str())) return value;
    }
    if (!s.loaded || s.file != SettingsFilePath()) LoadFile(s);
    if (auto it = s.values.find(key); it != s.values.end()) return it->second;
    return std::nullopt;
}

std::string Setting(std::string_view key, std::string_view fallback) {
    auto v = Setting(key);
    return v ? *v : std::string(fallback);
}

double SettingNumber(std::string_view key, double fallback) {
    auto v = Setting(key);
    if (!v || v->empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    // "12px" fails because parsing stops before the end, "1e999" because it sets errno, and "inf"
    // because it parses but is not finite.
    if (errno != 0 || end != v->c_str() + v->size() || !std::isfinite(d)) {
        Log::Warn("settings: " + std::string(key) + " = \"" + *v + "\" is not a number; using " +
                  std::to_string(fallback));
        return fallback;
    }
    return d;
}

bool SettingFlag(std::string_view key, bool fallback) {
    auto v = Setting(key);
    if (!v) return fallback;
    std::string l;
    for (char c : *v) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == "1" || l == "true" || l == "yes" || l == "on") return true;
    if (l == "0" || l == "false" || l == "no" || l == "off") return false;
    // An empty value ends up here too and is logged, whereas SettingNumber falls back on it
    // silently.
    Log::Warn("settings: " + std::string(key) + " = \"" + *v + "\" is not a flag");
    return fallback;
}

void OverrideSetting(std::string key, std::string value) {
    g_state.get().overrides[std::move(key)] = std::move(value);
}

// Overrides survive; the old file values are cleared by LoadFile at the next look-up that needs
// them.
void ReloadSettings() { g_state.get().loaded = false; }

}  // namespace wt::platform
