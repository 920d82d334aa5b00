// The garage scene ("S2"): four cars stand in their bays and the camera glides between them.
// On the car screen the player browses, buys a car, opens the upgrade screens of an owned car or
// starts with it. The upgrade screens offer five categories (weapons, engine, armor, bumper,
// spikes): part levels are bought one at a time in order; any weapon may be bought, an owned one
// installed for free, and the installed weapon's three upgrades bought in order.
//
// Every purchase is written through GameData before the screen shows it; nothing is saved on
// leaving. Stored values the game cannot have written are read as the nearest valid ones.
//
// GarageUI holds the panels, buttons, labels and sounds and the panel fades; GarageController
// the rules. Texts and prices come from the scene's GarageTexts.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/tween.h"
#include "game/core/game_data.h"
#include "game/garage/garage_texts.h"

namespace wt {
class UIButton;
class UILabel;
class UIProgressBar;
class UIWidget;
class AudioSource;
}  // namespace wt

namespace game {

class CarUpgradeVisuals;

struct Cars {
    WT_RECORD(Cars)
    wt::Ref<wt::GameObject> carObject;
    int price = 0;
};

struct GUICarUpgrades {
    WT_RECORD(GUICarUpgrades)
    wt::Ref<wt::GameObject> cuSprite;  // the category's icon
    int cuLevel = 3;                   // entries of the category (read for the weapons)
};

// One row of the weapon-upgrade panel.
struct WUStruct {
    WT_RECORD(WUStruct)
    wt::Ref<wt::GameObject> wuObject;       // the row's button
    wt::Ref<wt::GameObject> priceObject;    // price label, while not bought
    wt::Ref<wt::GameObject> instObject;     // bought marker
    wt::Ref<wt::GameObject> wudescrObject;  // level name; its first child the description
    wt::Ref<wt::GameObject> wuLockedObject;
};

class GarageUI : public wt::Behaviour {
    WT_COMPONENT(GarageUI)
public:
    wt::Ref<wt::GameObject> panelStart;    // car screen
    wt::Ref<wt::GameObject> panelUpgrade;  // category screen
    wt::Ref<wt::GameObject> panelMoney;    // not enough money
    wt::Ref<wt::GameObject> panelBuyCar;   // a car was bought
    wt::Ref<wt::UILabel> playerMoneyText;
    wt::Ref<wt::UILabel> buyCarMoneyText;
    wt::Ref<wt::UIButton> btnUpgrade, btnBack, btnR, btnL, btnStart, btnContinue, btnBuyContinue,
        btnBuyCar, btnBuyUpgrade, btnBuyWeapon, btnInstall, btnUpgradeWeapon;
    wt::AssetRef clickSound, swipeSound, buySound, installSound;
    std::vector<CarSaveInfo> carInfoList;          // owned record per car
    std::vector<CarSaveInfo> carSelectedInfoList;  // installed record per car
    std::vector<Cars> carsList;
    std::vector<GUICarUpgrades> guiCarUpgrades;    // one per category

    static constexpr float kShowTime = 0.35f;
    static constexpr float kHideTime = 0.25f;

    void ClickSound();
    void SwipeSound();
    void BuySound();
    void InstallSound();
    void SetMoney(int a);
    // Fades a panel in (nothing when it is up and not on its way out).
    void ShowPanel(wt::GameObject* p);
    // Fades a panel out and deactivates it 0.25 s later.
    void HidePanel(wt::GameObject* p);
    // Up and not on its way out.
    bool Shown(const wt::GameObject* p) const;

protected:
    wt::Ref<wt::GameObject> p1;  // the panel last hidden
    void Play(const wt::AssetRef& clip);
    void OnDestroy() override;

private:
    struct PendingHide {
        wt::Ref<wt::GameObject> panel;
        wt::Tween call;
    };
    std::vector<PendingHide> hiding_;
    void CancelHide(const wt::GameObject* p);
};

class GarageController : public GarageUI {
    WT_COMPONENT(GarageController)
public:
    std::vector<wt::Ref<wt::Transform>> cameraPos;  // viewpoint per car, appended at start
    wt::Ref<wt::UILabel> cTitle, cTitleDescription, cUpgradeDescl, cUpgrName, paneLabel;
    int cUpgrade = 0;       // category shown
    int cUpgradeLevel = 0;  // level (parts) or weapon index (weapons) shown
    wt::Ref<wt::GameObject> panelU;  // item screen
    wt::Ref<wt::GameObject> installedObject;
    wt::Ref<wt::UIProgressBar> sProgressBar, dProgressBar, pProgressBar;
    wt::Ref<wt::GameObject> wuPanel;
    std::vector<WUStruct> wuList;
    wt::Ref<wt::GameObject> spriteLocked;
    // The shown weapon's upgrades as three marks, lit for each one bought (weapons only).
    wt::Ref<wt::GameObject> wuPipsRoot;
    std::vector<wt::Ref<wt::UIWidget>> wuPips;
    wt::Color pipOn{0.95f, 0.76f, 0.19f, 1}, pipOff{0.23f, 0.26f, 0.31f, 1};
    float glideSpeed = 5;  // camera glide factor per second

    void Start() override;
    void Update() override;

    void BtnInit();
    void RLCar(int a);
    void StoreRefresh();
    void SetUpgradeBar();
    void BtnR();
    void BtnL();
    void BtnUpgrade();
    void RLUpgrade(int a);
    void BtnContinue();
    void RLCULevel(int a);
    void WSort(int a);
    void WeaponUpgradeCheck();
    void BtnBuyUpgrade();
    void BtnInstall();
    void BtnBuyCar();
    void BtnBuyContinue();
    void BtnStart();
    void BtnWeaponUpgrade();
    void BtnCWUpgrade();
    void BtnBack();

    int cCar() const { return cCar_; }
    int weaponUpgradeLevel() const { return weaponUpgradeLevel_; }
    int wprise() const { return wprise_; }
    int cWeaponSort() const { return cWeaponSort_; }
    // Money as the garage reads it: never below 0 once the start money is given.
    static int Money();

private:
    CarUpgradeVisuals* Visuals(int car) const;
    bool CarOwned(int car) const;
    void ReadCars();
    void SetButtonPrice(wt::UIButton* b, int price);
    void ShowOnCar(int slot, int item);
    void RestoreInstalledLook();
    void MoneyNotice();
    void Arrows(bool left, bool right);
    void DesktopKeys();
    void ShowPips(int level);

    wt::Ref<wt::Transform> cameraTransform;
    int cCar_ = 0;
    wt::Ref<GarageTexts> gs;
    int weaponUpgradeLevel_ = -2;
    int wprise_ = 0;
    bool setWuaaaa = false;
    int cWeaponSort_ = 0;
    bool started_ = false;
};

}  // namespace game
