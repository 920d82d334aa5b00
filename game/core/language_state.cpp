#include "game/core/language_state.h"

#include <iterator>

#include "engine/platform/localization.h"
#include "game/core/game_data.h"

namespace game {

int LanguageIndex(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kLanguageNames)); ++i)
        if (name == kLanguageNames[i]) return i;
    return 0;
}

void LanguageState::SetCGL(int language) {
    // Any setting but English is Russian, as stored values outside the list have always read.
    wt::localization::SetCurrentLanguage(kLanguageNames[language != 0 ? 1 : 0]);
}

const std::string& LanguageState::languageName() { return wt::localization::CurrentLanguage(); }

bool LanguageState::localizationInit() { return wt::localization::Initialized(); }
void LanguageState::SetLocalizationInit(bool init) { wt::localization::SetInitialized(init); }

namespace {
// A manager that becomes active takes the stored language before its own default and
// system-language rules; the first localized label brings up the game's resource.
[[maybe_unused]] const bool g_packageHooked = [] {
    wt::localization::SetLanguageHook([] { LanguageState::SetCGL(GameData::CLanguage()); });
    wt::localization::SetBootstrapTemplate(kGameLocalizationResource);
    return true;
}();
}  // namespace

}  // namespace game
