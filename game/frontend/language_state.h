// The process-wide current language, as the language setter of GameData publishes it.
#pragma once

#include <string>

#include "engine/core/engine.h"

namespace game {

class LanguageState {
public:
    // 0 English, 1 Russian; -1 until the language is first read or changed.
    static inline wt::StaticField<int> cgl{-1};

    // Switches the localization layer to `language` (0 English, anything else Russian).
    // The localized labels and phrase tables hang off this call: the localization package
    // sets its current language name from here. Until that package is in, the call only
    // records the name it would switch to.
    static void SetCGL(int language);

    // The language name last passed on by SetCGL ("English" / "Russian"); empty before.
    static const std::string& languageName() { return languageName_.get(); }

private:
    static inline wt::StaticField<std::string> languageName_;
};

}  // namespace game
