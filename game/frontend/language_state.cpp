/*
 * Turns a language number into the name that languageName() returns.
 */
#include "game/frontend/language_state.h"

namespace game {

void LanguageState::SetCGL(int language) {
    languageName_ = std::string(language != 0 ? "Russian" : "English");
}

}  // namespace game
