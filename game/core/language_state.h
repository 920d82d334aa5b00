// The process-wide current language, as the language setter of GameData publishes it, and the
// game's side of the localization package: the language hook and the bootstrap resource.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/engine.h"

namespace game {

// The game's languages, by the "cLanguage" setting: 0 English, 1 Russian. Names as the
// localization package and the system language spell them.
inline constexpr const char* kLanguageNames[] = {"English", "Russian"};

// The setting for a language name: the game's language of that name, else English.
int LanguageIndex(std::string_view name);

class LanguageState {
public:
    // 0 English, 1 Russian; -1 until the language is first read or changed.
    static inline wt::StaticField<int> cgl{-1};

    // Switches the localization package to `language`: its current language name becomes
    // "Russian" for anything but 0, "English" for 0. Localized labels follow at once.
    static void SetCGL(int language);

    // The package's current language name ("English" / "Russian"); empty before any is set.
    static const std::string& languageName();

    // The package's bootstrap flag: false until the first localized label has brought up the
    // "GameLocalization" resource. The settings screen clears it after a language change so the
    // reloaded menu brings up a fresh one.
    static bool localizationInit();
    static void SetLocalizationInit(bool init);
};

// The resource holding the package's manager (and the game text table).
inline constexpr const char* kGameLocalizationResource = "GameLocalization";

}  // namespace game
