// The garage's car models: CarUpgradeVisuals shows the installed parts of a car standing in the
// garage, or a glowing preview of a part being considered; DualWeaponMount adds the mirrored
// twin of a weapon once its third upgrade is owned.
//
// The garage cars are the play templates standing still: their driving, health and weapon
// components are put to sleep when the car wakes, so nothing in the garage drives, fires, or
// writes a play value (ammunition, health) to the store.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wt {
class Renderer;
}

namespace game {

// The part objects of one category, one per level or weapon, in index order.
struct UpgradesType {
    WT_RECORD(UpgradesType)
    std::vector<wt::Ref<wt::GameObject>> upgLevel;
};

class CarUpgradeVisuals : public wt::Behaviour {
    WT_COMPONENT(CarUpgradeVisuals)
public:
    // 0 weapons, 1 engine, 2 armor, 3 bumper, 4 spikes; filled from the car's CarLoadout.
    std::vector<UpgradesType> upgradesList;
    std::string normalShader = "diffuse";
    std::string glowShader = "diffuse_glow";
    wt::Color glowColor{0.25f, 0.75f, 1.0f, 1};
    float glowPulse = 2.5f;  // pulses of the glow per second

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    void SetUpgradesList();
    // Shows object l of category t and hides the others; l = -1 shows none.
    void SetUpgredeLevel(int t, int l);
    // Hides category t and shows object l of it glowing.
    void SetUpgredeLevelPreview(int t, int l);
    void DisablePreviewUpgrade();
    void PreviewUpgrade(wt::GameObject* cgo, bool p);

    // The part previewed, or null.
    wt::GameObject* previewed() const { return go.get(); }
    bool upgradesListSet() const { return setUpgradesList; }

private:
    void SleepGameplay();
    wt::GameObject* Item(int t, int l) const;

    struct Original {
        wt::Ref<wt::Renderer> renderer;
        std::string shader;
        wt::Color emission;
    };
    wt::Ref<wt::GameObject> go;
    std::vector<Original> glowing_;
    std::string md, g;
    bool setUpgradesList = false;
};

// On a weapon model of a garage car (Loadout/WeaponMount<i>/<weapon>): once the third upgrade of
// that weapon on that car is owned, a mirrored copy of the weapon's mount is hung under the
// weapon, so the twin shows and hides with it. The car is the object three levels up, named
// "car" + number (1..4); the weapon is the model's place in the car's weapon list.
class DualWeaponMount : public wt::Behaviour {
    WT_COMPONENT(DualWeaponMount)
public:
    void Start() override;
    // The scene-start step; the garage runs it again after each weapon-upgrade purchase.
    void MyStart();
    void Set2W();

    // Car (0..3) and weapon (0..4) of this model, -1 when the names do not say.
    int CarIndex() const;
    int WeaponIndex() const;
};

}  // namespace game
