#include "game/core/language_state.h"

#include "engine/platform/localization.h"
#include "game/core/game_data.h"

namespace game {

void LanguageState::SetCGL(int language) {
    wt::localization::SetCurrentLanguage(language != 0 ? "Russian" : "English");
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
