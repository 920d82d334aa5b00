/*
 * Writes a label's English or Russian text by the current language, on enable and again at a
 * language change until it is disabled; the language number is read from GameData once and then
 * shared through LanguageState.
 */
#include "game/frontend/bilingual_label.h"

#include "engine/platform/localization.h"
#include "engine/ui/widgets.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"

namespace game {

WT_REGISTER(BilingualLabel, wt::Behaviour) {
    t.Field("textEng", &BilingualLabel::textEng);
    t.Field("textRus", &BilingualLabel::textRus);
}

int BilingualLabel::cgl() {
    if (LanguageState::cgl.get() == -1) LanguageState::cgl = GameData::CLanguage();
    return LanguageState::cgl.get();
}

void BilingualLabel::SetCglV(std::string& eng, const std::string& ru) {
    if (cgl() == 1) eng = ru;
}

void BilingualLabel::Apply() {
    auto* label = GetComponent<wt::UILabel>();
    if (!label) return;
    int language = cgl();
    // An empty English text leaves the label as it was, while language 1 writes textRus even when
    // it is empty.
    if (language == 0 && !textEng.empty()) label->text = textEng;
    else if (language == 1) label->text = textRus;
}

void BilingualLabel::OnEnable() {
    Apply();
    // A language switch while the label is up shows at once, not only after a reload.
    if (listener_ == 0) listener_ = wt::localization::LanguageChanged().Add([this] { Apply(); }, this);
}

void BilingualLabel::OnDisable() {
    if (listener_ != 0) wt::localization::LanguageChanged().Remove(listener_);
    listener_ = 0;
}

}  // namespace game
