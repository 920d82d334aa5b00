// The level-select screen: the two cities as cards with their progress ("N / 10"), the second
// locked until the first is done, arrows between them, and Start, which opens the level or,
// at the very beginning of a level, the comic that introduces it.
#pragma once

#include <vector>

#include "engine/core/engine.h"

namespace wt {
class UIButton;
}

namespace game {

class LevelSelect : public wt::Behaviour {
    WT_COMPONENT(LevelSelect)
public:
    wt::Ref<wt::UIButton> btnBack, btnL, btnR, btnStart;
    wt::Ref<wt::UIButton> btnLock;
    wt::AssetRef clickSound{"clip", ""};
    wt::AssetRef swipeSound{"clip", ""};
    std::vector<wt::Ref<wt::GameObject>> levelDots;
    std::vector<wt::Ref<wt::GameObject>> levelTitles;  // each with a child label "LabelP"

    void Start() override;
    void Update() override;

    void BtnLR(int a);
    void BtnL() { BtnLR(-1); }
    void BtnR() { BtnLR(+1); }
    void BtnBack();
    void BtnStart();
    void ActivateEffect(wt::GameObject* go);

    int level() const { return c; }
    int mission() const { return cMission; }

private:
    void Play(const wt::AssetRef& clip);
    bool Unlocked() const { return cMission > 10; }

    int c = 0;
    int cMission = 1;
};

}  // namespace game
