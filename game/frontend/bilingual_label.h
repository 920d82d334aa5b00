// A label that carries its own English and Russian text.
#pragma once

#include <string>

#include "engine/core/engine.h"

namespace game {

class BilingualLabel : public wt::Behaviour {
    WT_COMPONENT(BilingualLabel)
public:
    std::string textEng;
    std::string textRus;

    // The current language; the first read takes it from GameData when it is not known yet.
    static int cgl();
    // In Russian, `eng` becomes `ru`; otherwise both stay as they are.
    static void SetCglV(std::string& eng, const std::string& ru);

    // Shows the text of the current language on the UILabel of this object: English when
    // textEng is not empty, Russian always (even empty), any other language leaves it alone.
    void Apply();

    void OnEnable() override;
    void OnDisable() override;

private:
    wt::ListenerId listener_ = 0;
};

}  // namespace game
