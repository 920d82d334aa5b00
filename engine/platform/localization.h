// The localization package: phrase tables per language name, the process-wide current
// language name, a manager component that owns the tables, and localized labels that show a
// phrase in the current language.
//
// Tables are text assets, "asset:text/NAME" = assets/text/NAME.json:
//   {"language": "English", "phrases": {"loading": "Loading...", "pause.title": "Pause"}}
// Look-up: the active manager's table for the current language, then its default language's
// table; a phrase found in neither is missing (a label keeps its own text).
//
// The game plugs in two things at start-up (process-wide settings, not engine state):
//   - the language hook, run each time a manager becomes active and before its default and
//     system-language rules, so the game's stored language wins over both;
//   - the bootstrap template, which the first localized label instantiates (and keeps across
//     scene loads) when no manager has been brought up yet (`Initialized()` is false).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace wt {

// One language's phrases, key -> text.
class PhraseTable {
public:
    std::string language;
    std::map<std::string, std::string, std::less<>> phrases;

    const std::string* Find(std::string_view key) const;
    void Set(std::string key, std::string text) { phrases[std::move(key)] = std::move(text); }

    // Reads the JSON form above. Throws DataError naming `file`, the JSON path and the reason.
    static PhraseTable Parse(std::string_view json, const std::string& file);
    // Reads a file. Throws DataError.
    static PhraseTable Load(const std::string& path);
};

class LocalizationManager;

namespace localization {

// The current language name ("English", "Russian"); empty until someone sets it. Every new
// engine starts empty.
const std::string& CurrentLanguage();
// Sets the current language name; raises languageChanged when it changes.
void SetCurrentLanguage(std::string name);
// Raised when the current language or the active manager changes (labels apply again).
Event<>& LanguageChanged();

// The manager last activated, or null.
LocalizationManager* ActiveManager();

// The phrase for `key` in the current language (with the manager's fallback), or nothing.
std::optional<std::string> Translate(std::string_view key);
// As Translate, but the key itself when the phrase is missing (for texts built in code).
std::string Text(std::string_view key);

// Whether the first localized label has brought the bootstrap manager up. False for every new
// engine; clearing it makes the next localized label bring up a fresh manager.
bool Initialized();
void SetInitialized(bool init);

// Process-wide settings (they survive new engines): see the top of this file.
void SetLanguageHook(std::function<void()> hook);
void SetBootstrapTemplate(std::string templateName);
const std::string& BootstrapTemplate();

// Path of a text asset in the current engine's assets folder.
std::string TextAssetPath(std::string_view name);

}  // namespace localization

// Holds the phrase tables. When it becomes active (enabled) it is the one look-ups use: the
// language hook runs, then, if no language is set yet, the system language is taken when a
// table exists for it, else the default language.
class LocalizationManager : public Behaviour {
    WT_COMPONENT(LocalizationManager)
public:
    std::vector<AssetRef> tables;  // "asset:text/English", ...
    std::string defaultLanguage = "English";
    bool followSystemLanguage = true;

    // Tables in code (tests, tools); replaces a table of the same language.
    void AddTable(PhraseTable table);
    const PhraseTable* Table(std::string_view language) const;
    std::vector<std::string> languages() const;
    // `key` in `language`, else in the default language.
    std::optional<std::string> Translate(std::string_view key, std::string_view language) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void LoadTables();
    std::vector<PhraseTable> loaded_;
    bool tablesLoaded_ = false;
};

// Shows the phrase `key` on the UILabel of its object, in the current language; with no
// phrase the label keeps its text. Follows language changes while enabled.
class LocalizedLabel : public Behaviour {
    WT_COMPONENT(LocalizedLabel)
public:
    std::string key;

    // Applies the current translation now; false when there is none (or no label).
    bool Apply();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    ListenerId listener_ = 0;
};

}  // namespace wt
