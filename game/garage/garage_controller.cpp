/*
 * Runs the garage screens: browsing and buying cars, choosing an upgrade category, and previewing,
 * buying, fitting and upgrading what is in it. Buttons, and keys turned into button clicks, reach
 * the operations wired in BtnInit, and the panel that counts as shown decides what an arrow or
 * Back means. The screens share one selection (cCar_, cUpgrade, cUpgradeLevel) and two parallel
 * lists, what each car owns and what it has fitted, which ReadCars fills from GameData. A purchase
 * changes those lists, writes them and the money back, then redraws. Start has to fill the texts,
 * prices and lists before any of this works.
 */
#include "game/garage/garage_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"
#include "game/core/controls.h"
#include "game/core/scene_query.h"
#include "game/frontend/scene_loader.h"
#include "game/garage/car_upgrade_visuals.h"
#include "game/garage/garage_rules.h"

namespace game {

WT_REGISTER_RECORD(Cars) {
    r.Field("carObject", &Cars::carObject);
    r.Field("price", &Cars::price);
}

WT_REGISTER_RECORD(GUICarUpgrades) {
    r.Field("cuSprite", &GUICarUpgrades::cuSprite);
    r.Field("cuLevel", &GUICarUpgrades::cuLevel);
}

WT_REGISTER_RECORD(WUStruct) {
    r.Field("wuObject", &WUStruct::wuObject);
    r.Field("priceObject", &WUStruct::priceObject);
    r.Field("instObject", &WUStruct::instObject);
    r.Field("wudescrObject", &WUStruct::wudescrObject);
    r.Field("wuLockedObject", &WUStruct::wuLockedObject);
}

WT_REGISTER(GarageUI, wt::Behaviour) {
    t.Field("panelStart", &GarageUI::panelStart);
    t.Field("panelUpgrade", &GarageUI::panelUpgrade);
    t.Field("panelMoney", &GarageUI::panelMoney);
    t.Field("panelBuyCar", &GarageUI::panelBuyCar);
    t.Field("playerMoneyText", &GarageUI::playerMoneyText);
    t.Field("buyCarMoneyText", &GarageUI::buyCarMoneyText);
    t.Field("btnUpgrade", &GarageUI::btnUpgrade);
    t.Field("btnBack", &GarageUI::btnBack);
    t.Field("btnR", &GarageUI::btnR);
    t.Field("btnL", &GarageUI::btnL);
    t.Field("btnStart", &GarageUI::btnStart);
    t.Field("btnContinue", &GarageUI::btnContinue);
    t.Field("btnBuyContinue", &GarageUI::btnBuyContinue);
    t.Field("btnBuyCar", &GarageUI::btnBuyCar);
    t.Field("btnBuyUpgrade", &GarageUI::btnBuyUpgrade);
    t.Field("btnBuyWeapon", &GarageUI::btnBuyWeapon);
    t.Field("btnInstall", &GarageUI::btnInstall);
    t.Field("btnUpgradeWeapon", &GarageUI::btnUpgradeWeapon);
    t.Field("clickSound", &GarageUI::clickSound);
    t.Field("swipeSound", &GarageUI::swipeSound);
    t.Field("buySound", &GarageUI::buySound);
    t.Field("installSound", &GarageUI::installSound);
    t.Field("guiCarUpgrades", &GarageUI::guiCarUpgrades);
    t.Op("ClickSound", &GarageUI::ClickSound);
    t.Op("SwipeSound", &GarageUI::SwipeSound);
    t.Op("BuySound", &GarageUI::BuySound);
    t.Op("InstallSound", &GarageUI::InstallSound);
}

WT_REGISTER(GarageController, GarageUI) {
    t.Field("cameraPos", &GarageController::cameraPos);
    t.Field("cTitle", &GarageController::cTitle);
    t.Field("cTitleDescription", &GarageController::cTitleDescription);
    t.Field("cUpgrade", &GarageController::cUpgrade);
    t.Field("cUpgradeDescl", &GarageController::cUpgradeDescl);
    t.Field("cUpgradeLevel", &GarageController::cUpgradeLevel);
    t.Field("cUpgrName", &GarageController::cUpgrName);
    t.Field("panelU", &GarageController::panelU);
    t.Field("installedObject", &GarageController::installedObject);
    t.Field("sProgressBar", &GarageController::sProgressBar);
    t.Field("dProgressBar", &GarageController::dProgressBar);
    t.Field("pProgressBar", &GarageController::pProgressBar);
    t.Field("wuPanel", &GarageController::wuPanel);
    t.Field("wuList", &GarageController::wuList);
    t.Field("paneLabel", &GarageController::paneLabel);
    t.Field("spriteLocked", &GarageController::spriteLocked);
    t.Field("wuPipsRoot", &GarageController::wuPipsRoot);
    t.Field("wuPips", &GarageController::wuPips);
    t.Field("pipOn", &GarageController::pipOn);
    t.Field("pipOff", &GarageController::pipOff);
    t.Field("glideSpeed", &GarageController::glideSpeed);
    t.Op("BtnUpgrade", &GarageController::BtnUpgrade);
    t.Op("BtnBack", &GarageController::BtnBack);
    t.Op("BtnR", &GarageController::BtnR);
    t.Op("BtnL", &GarageController::BtnL);
    t.Op("BtnStart", &GarageController::BtnStart);
    t.Op("BtnContinue", &GarageController::BtnContinue);
    t.Op("BtnBuyCar", &GarageController::BtnBuyCar);
    t.Op("BtnBuyUpgrade", &GarageController::BtnBuyUpgrade);
    t.Op("BtnInstall", &GarageController::BtnInstall);
    t.Op("BtnBuyContinue", &GarageController::BtnBuyContinue);
    t.Op("BtnWeaponUpgrade", &GarageController::BtnWeaponUpgrade);
    t.Op("BtnCWUpgrade", &GarageController::BtnCWUpgrade);
    t.Op("StoreRefresh", &GarageController::StoreRefresh);
}

namespace {
using namespace garage;

// Null is accepted here and in the helpers below, so a widget the scene leaves unset is passed
// over.
void SetActive(const wt::Ref<wt::GameObject>& g, bool on) {
    if (g) g->SetActive(on);
}
void SetActive(wt::UIButton* b, bool on) {
    if (b) b->gameObject()->SetActive(on);
}
void SetText(const wt::Ref<wt::UILabel>& l, const std::string& text) {
    if (l) l->text = text;
}
// Changes only the enabled state, so a part two levels ahead can still show its price on a button
// that cannot be pressed.
void EnableButton(wt::UIButton* b, bool on) {
    if (b) b->SetIsEnabled(on);
}
bool IsActive(const wt::GameObject* g) { return g && g->activeInHierarchy(); }

// The first label at or under the first child of an object.
wt::UILabel* FirstChildLabel(wt::GameObject* g) {
    // Only the first child's subtree is searched; a label elsewhere under the object is not found.
    // Inactive labels count, so a text can be set before its panel is shown.
    if (!g || g->transform()->childCount() == 0) return nullptr;
    return g->transform()->GetChild(0)->gameObject()->GetComponentInChildren<wt::UILabel>(true);
}

std::string Dollars(int v) { return "$" + std::to_string(v); }

// Spherical interpolation of two position vectors: direction and length both ease over.
wt::Vec3 SlerpVec(wt::Vec3 a, wt::Vec3 b, float t) {
    // Positions are treated as vectors from the world origin, so the path bends round the origin.
    // From (2,0,0) to (0,4,0) at t = 0.5 the direction is (0.707,0.707,0) and the length 3, giving
    // about (2.12,2.12,0).
    const float la = a.Length(), lb = b.Length();
    // A vector of almost no length has no direction to normalise, so the blend falls back to a
    // straight line.
    if (la < 1e-5f || lb < 1e-5f) return a + (b - a) * t;
    const wt::Vec3 na = a * (1.0f / la), nb = b * (1.0f / lb);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    const float d = std::clamp(na.x * nb.x + na.y * nb.y + na.z * nb.z, -1.0f, 1.0f);
    const float angle = std::acos(d);
    wt::Vec3 dir;
    // For nearly equal directions sin(angle) is close to 0 and would be the divisor below; a
    // linear blend gives practically the same direction.
    if (angle < 1e-4f) {
        dir = na + (nb - na) * t;
    } else {
        const float s = std::sin(angle);
        dir = na * (std::sin((1 - t) * angle) / s) + nb * (std::sin(t * angle) / s);
    }
    return dir * (la + (lb - la) * t);
}
}  // namespace

// ---- GarageUI --------------------------------------------------------------------------------

void GarageUI::Play(const wt::AssetRef& clip) {
    // Plays through the AudioSource on this same object; without a clip or a source nothing is
    // heard.
    if (clip.empty()) return;
    if (auto* src = GetComponent<wt::AudioSource>()) src->PlayOneShot(clip);
}
void GarageUI::ClickSound() { Play(clickSound); }
void GarageUI::SwipeSound() { Play(swipeSound); }
void GarageUI::BuySound() { Play(buySound); }
void GarageUI::InstallSound() { Play(installSound); }

void GarageUI::SetMoney(int a) {
    if (playerMoneyText) playerMoneyText->text = Dollars(a);
}

// A panel stays active while it fades out, so being active is not enough. Right after BtnUpgrade,
// panelStart is still active but counts as hidden, and BtnBack therefore returns to the car screen
// instead of loading S1.
bool GarageUI::Shown(const wt::GameObject* p) const {
    if (!IsActive(p)) return false;
    for (const auto& h : hiding_)
        if (h.panel.get() == p && h.call.active()) return false;
    return true;
}

// Also drops entries whose panel is gone. A hide that has run to its end leaves its entry in the
// list until a later cancel; Shown passes over it because its call is no longer active.
void GarageUI::CancelHide(const wt::GameObject* p) {
    for (auto it = hiding_.begin(); it != hiding_.end();) {
        if (!it->panel || it->panel.get() == p) {
            // The entry holds the handle kept on the delayed call, so the call is stopped before
            // the entry is erased.
            it->call.Kill();
            it = hiding_.erase(it);
        } else {
            ++it;
        }
    }
}

// A panel shown again while it fades out comes back instead of being switched off by the
// hide that is still pending.
void GarageUI::ShowPanel(wt::GameObject* p) {
    // A panel already shown is left alone, so repeated calls, such as refilling the upgrade
    // window, do not restart its fade.
    if (!p || Shown(p)) return;
    CancelHide(p);
    p->SetActive(true);
    if (auto* panel = p->GetComponent<wt::UIPanel>()) {
        // Starts the fade from transparent, also when the panel was caught halfway through fading
        // out.
        panel->SetAlpha(0);
        // Unscaled, so the fade takes the same real time whatever the time scale is.
        wt::tween::Alpha(panel, 1, kShowTime).SetUnscaled().SetOwner(this);
    }
}

void GarageUI::HidePanel(wt::GameObject* p) {
    if (!p || !IsActive(p)) return;
    p1 = wt::Ref<wt::GameObject>(p);
    // Hiding a panel that is already fading replaces the pending switch-off, so a panel has at
    // most one entry in the list.
    CancelHide(p);
    if (auto* panel = p->GetComponent<wt::UIPanel>())
        wt::tween::Alpha(panel, 0, kHideTime).SetUnscaled().SetOwner(this);
    // The delayed call keeps a Ref and tests it when it fires, because the panel may be gone by
    // then.
    wt::Ref<wt::GameObject> ref(p);
    wt::Tween call = wt::tween::DelayedCall(
                         kHideTime, [ref] { if (ref) ref->SetActive(false); }, this)
                         .SetUnscaled();
    // Recorded so that Shown can tell the panel is leaving and CancelHide can still stop the
    // switch-off.
    hiding_.push_back({ref, call});
}

void GarageUI::OnDestroy() {
    // Stops the pending switch-offs so that none fires once this component is gone.
    for (auto& h : hiding_) h.call.Kill();
    hiding_.clear();
}

// ---- GarageController: start and frame ---------------------------------------------------------

int GarageController::Money() { return SanitizeMoney(GameData::PlayerMoney()); }

// The order matters: the texts are built before prices are read from them, the starting money is
// stored before StoreRefresh shows it, and the cars and their records are loaded before any part
// is shown on them.
void GarageController::Start() {
    gs = wt::Ref<GarageTexts>(FindSceneComponent<GarageTexts>());
    // Leaving here keeps started_ false and the buttons unwired, so neither keys nor clicks set in
    // BtnInit do anything.
    if (!gs) {
        wt::Log::Error("GarageController on " + name() + ": the scene has no GarageTexts; the garage cannot sell");
        return;
    }
    gs->Build();
    // A stored -1 is taken as no balance yet and replaced by the starting sum; an honest 0 is
    // kept.
    if (GameData::PlayerMoney() == -1) GameData::SetPlayerMoney(gs->playerStartMoney);

    carInfoList.clear();
    carSelectedInfoList.clear();
    BtnInit();
    carsList.clear();
    if (wt::Camera* cam = wt::Camera::main()) cameraTransform = wt::Ref<wt::Transform>(cam->transform());

    for (int car = 0; car < kCars; ++car) {
        Cars c;
        // Car objects are numbered from 1 and viewpoints from 0: index 0 uses "car1" and "p0".
        c.carObject = wt::Ref<wt::GameObject>(FindSceneObject("car" + std::to_string(car + 1)));
        if (!c.carObject) wt::Log::Error("garage scene: no object named car" + std::to_string(car + 1));
        c.price = gs->carPrice[static_cast<size_t>(car)];
        // Added even when the object was not found, so an index into carsList remains the car's
        // number; Visuals returns null for such a car.
        carsList.push_back(c);
        wt::GameObject* p = FindSceneObject("p" + std::to_string(car));
        if (!p) wt::Log::Error("garage scene: no viewpoint named p" + std::to_string(car));
        else cameraPos.emplace_back(p->transform());
    }
    // Has to come before the loop below, which reads the fitted parts from carSelectedInfoList.
    ReadCars();
    for (int car = 0; car < kCars; ++car)
        if (CarUpgradeVisuals* v = Visuals(car))
            for (int cell = 0; cell < kCategories; ++cell)
                v->SetUpgredeLevel(cell, carSelectedInfoList[static_cast<size_t>(car)].cu[static_cast<size_t>(cell)]);

    SetText(paneLabel, gs->selectTextCar);
    // From here on DesktopKeys reacts to the keyboard.
    started_ = true;
    RLCar(0);
    StoreRefresh();
    SetUpgradeBar();
}

// Both lists are rebuilt with one entry per car in the same order, so one index serves both. The
// owned record comes first because the fitted parts are checked against it.
void GarageController::ReadCars() {
    carInfoList.clear();
    carSelectedInfoList.clear();
    for (int car = 0; car < kCars; ++car) {
        CarSaveInfo owned = SanitizeOwned(GameData::GetCar(car));
        carInfoList.push_back(owned);
        carSelectedInfoList.push_back(SanitizeInstalled(GameData::GetSelectedCar(car), owned));
    }
}

void GarageController::BtnInit() {
    auto wire = [this](const wt::Ref<wt::UIButton>& b, const char* name, void (GarageController::*op)(),
                       void (GarageUI::*sound)(), const char* soundName) {
        // A button the scene does not have is skipped, and its operation simply has no click.
        if (!b) return;
        b->AddClick(name, this, op);
        // The sound methods belong to the base class, so the listener is passed as a GarageUI to
        // match the method pointer.
        if (sound) b->AddClick(soundName, static_cast<GarageUI*>(this), sound);
    };
    wire(btnUpgrade, "BtnUpgrade", &GarageController::BtnUpgrade, &GarageUI::ClickSound, "ClickSound");
    wire(btnBack, "BtnBack", &GarageController::BtnBack, &GarageUI::ClickSound, "ClickSound");
    wire(btnR, "BtnR", &GarageController::BtnR, &GarageUI::SwipeSound, "SwipeSound");
    wire(btnL, "BtnL", &GarageController::BtnL, &GarageUI::SwipeSound, "SwipeSound");
    wire(btnStart, "BtnStart", &GarageController::BtnStart, &GarageUI::ClickSound, "ClickSound");
    wire(btnContinue, "BtnContinue", &GarageController::BtnContinue, &GarageUI::ClickSound, "ClickSound");
    // No fixed sound: BtnBuyCar picks the buy sound or the click itself, depending on whether the
    // money is enough.
    wire(btnBuyCar, "BtnBuyCar", &GarageController::BtnBuyCar, nullptr, "");
    wire(btnBuyUpgrade, "BtnBuyUpgrade", &GarageController::BtnBuyUpgrade, nullptr, "");
    // Weapons and parts have separate buy buttons but share one operation, which tells them apart
    // by cUpgrade.
    wire(btnBuyWeapon, "BtnBuyUpgrade", &GarageController::BtnBuyUpgrade, nullptr, "");
    wire(btnInstall, "BtnInstall", &GarageController::BtnInstall, &GarageUI::InstallSound, "InstallSound");
    wire(btnBuyContinue, "BtnBuyContinue", &GarageController::BtnBuyContinue, nullptr, "");
    wire(btnUpgradeWeapon, "BtnWeaponUpgrade", &GarageController::BtnWeaponUpgrade, nullptr, "");
}

void GarageController::Update() {
    DesktopKeys();
    wt::Transform* cam = cameraTransform.get();
    if (!cam || cameraPos.empty()) return;
    // The index is clamped so that it stays inside the list of viewpoints found.
    wt::Transform* target = cameraPos[static_cast<size_t>(std::clamp(cCar_, 0, static_cast<int>(cameraPos.size()) - 1))].get();
    if (!target) return;
    // The share of the remaining way covered this frame, so the glide slows as it arrives. With a
    // speed of 5, a 0.02 s frame gives 0.1, while a 0.5 s frame would give 2.5 and is held at 1 so
    // the camera lands instead of overshooting.
    const float k = std::min(1.0f, glideSpeed * wt::Time::deltaTime());
    cam->SetPosition(SlerpVec(cam->position(), target->position(), k));
    // The view turns with the glide, so each bay is framed as its viewpoint is set.
    cam->SetRotation(wt::Slerp(cam->rotation(), target->rotation(), k));
}

// Escape backs out, the arrow keys browse; the buttons' own rules decide what happens.
void GarageController::DesktopKeys() {
    if (!started_) return;
    // Goes through the button instead of calling the operation, so a key does nothing while its
    // button is hidden or disabled, as an arrow is at the end of a part's levels.
    auto press = [](const wt::Ref<wt::UIButton>& b) {
        if (b && b->isEnabled && b->isActiveAndEnabled()) b->Click();
    };
    // Checked before the early return below, so Escape can still close a notice or the upgrade
    // window.
    if (wt::Input::GetKeyDown(keys::kMenu)) press(btnBack);
    // Browsing waits while a notice or the upgrade window is up over the screen.
    if (Shown(panelMoney.get()) || Shown(panelBuyCar.get()) || Shown(wuPanel.get())) return;
    if (wt::Input::GetKeyDown("Left")) press(btnL);
    if (wt::Input::GetKeyDown("Right")) press(btnR);
}

// Null when the index is out of range, the car is missing from the scene or it has no
// CarUpgradeVisuals; callers have to test the result.
CarUpgradeVisuals* GarageController::Visuals(int car) const {
    if (car < 0 || car >= static_cast<int>(carsList.size())) return nullptr;
    wt::GameObject* g = carsList[static_cast<size_t>(car)].carObject.get();
    return g ? g->GetComponent<CarUpgradeVisuals>() : nullptr;
}

// Also false for an index outside the list, so a method that has passed this check can go on to
// index both car lists with the same number.
bool GarageController::CarOwned(int car) const {
    return car >= 0 && car < static_cast<int>(carInfoList.size()) && carInfoList[static_cast<size_t>(car)].hasCar;
}

void GarageController::ShowOnCar(int slot, int item) {
    if (CarUpgradeVisuals* v = Visuals(cCar_)) v->SetUpgredeLevel(slot, item);
}

// The price goes into the label under the button's first child, so that child must be the one that
// carries it.
void GarageController::SetButtonPrice(wt::UIButton* b, int price) {
    if (!b) return;
    if (wt::UILabel* l = FirstChildLabel(b->gameObject())) l->text = Dollars(price);
}

void GarageController::Arrows(bool left, bool right) {
    EnableButton(btnL.get(), left);
    EnableButton(btnR.get(), right);
}

void GarageController::MoneyNotice() {
    ShowPanel(panelMoney.get());
    ClickSound();
}

// ---- car screen ------------------------------------------------------------------------------

void GarageController::RLCar(int a) {
    if (!gs) return;
    // There are as many stops as viewpoints, or kCars when none was found. With 4 stops, 3 + 1
    // wraps to 0 and 0 - 1 wraps to 3; a step of 0 only redraws the current car.
    const int n = std::max(1, static_cast<int>(cameraPos.empty() ? kCars : cameraPos.size()));
    cCar_ += a;
    if (cCar_ >= n) cCar_ = 0;
    if (cCar_ < 0) cCar_ = n - 1;
    SetUpgradeBar();
    SetText(cTitle, gs->carName[static_cast<size_t>(ClampCar(cCar_))]);
    SetText(cUpgrName, "");
    SetText(cUpgradeDescl, "");
    // Cars not owned can be looked at too, but they offer only the purchase, not the start or the
    // upgrades.
    if (CarOwned(cCar_)) {
        SetActive(btnStart.get(), true);
        SetActive(btnUpgrade.get(), true);
        SetActive(btnBuyCar.get(), false);
    } else {
        SetActive(btnStart.get(), false);
        SetActive(btnUpgrade.get(), false);
        SetActive(btnBuyCar.get(), true);
        // One buy button serves all the cars, so its price is rewritten for each car not yet
        // owned.
        SetButtonPrice(btnBuyCar.get(), carsList[static_cast<size_t>(ClampCar(cCar_))].price);
    }
}

// The money is read from the store, so callers save the new balance first. RLCar(0) also puts the
// car's name in the title and clears the upgrade texts, so the item screen has to be redrawn
// afterwards.
void GarageController::StoreRefresh() {
    SetMoney(Money());
    RLCar(0);
    SetUpgradeBar();
}

void GarageController::SetUpgradeBar() {
    // Before ReadCars has filled the list there is nothing to compute the bars from.
    if (!gs || carSelectedInfoList.empty()) return;
    const int car = ClampCar(cCar_);
    // The bars follow the fitted parts, not the owned ones, so fitting another weapon needs a new
    // call.
    StatBars bars = ComputeBars(gs->carUpgradeBar[static_cast<size_t>(car)], gs->procentPerLevel,
                                carSelectedInfoList[static_cast<size_t>(car)]);
    if (sProgressBar) sProgressBar->SetValue(bars.speed);
    if (pProgressBar) pProgressBar->SetValue(bars.protection);
    if (dProgressBar) dProgressBar->SetValue(bars.deadliness);
}

// The same two arrows serve three screens. The item screen is the fallback, reached when neither
// the category nor the car panel counts as shown.
void GarageController::BtnR() {
    if (Shown(panelUpgrade.get())) RLUpgrade(1);
    else if (Shown(panelStart.get())) RLCar(1);
    else RLCULevel(1);
}

void GarageController::BtnL() {
    if (Shown(panelUpgrade.get())) RLUpgrade(-1);
    else if (Shown(panelStart.get())) RLCar(-1);
    else RLCULevel(-1);
}

void GarageController::BtnBuyCar() {
    if (!gs) return;
    const int car = ClampCar(cCar_);
    // Checked again here, so a second click cannot charge for the same car twice.
    if (CarOwned(car)) return;
    const int money = Money();
    const int price = carsList[static_cast<size_t>(car)].price;
    // Having exactly the price is enough and leaves a balance of 0.
    if (money < price) {
        ClickSound();
        ShowPanel(panelMoney.get());
    } else {
        BuySound();
        // A reference, so the change lands in carInfoList as well as in the saved record.
        CarSaveInfo& owned = carInfoList[static_cast<size_t>(car)];
        owned.hasCar = true;
        GameData::SaveCar(car, owned);
        GameData::SetPlayerMoney(money - price);
        SetText(buyCarMoneyText, "-" + Dollars(price));
        // Runs after both saves, since it shows the stored balance and the new ownership.
        StoreRefresh();
        ShowPanel(panelBuyCar.get());
    }
    RLCar(0);
}

void GarageController::BtnBuyContinue() { HidePanel(panelBuyCar.get()); }

void GarageController::BtnStart() {
    if (!CarOwned(cCar_)) return;
    // LoadLevel takes only a scene name, so the chosen car is put in the store before the load is
    // asked for.
    GameData::SetPlayerCCar(ClampCar(cCar_));
    SceneLoader::LoadLevel("S3");
}

// ---- category screen -------------------------------------------------------------------------

void GarageController::BtnUpgrade() {
    if (!gs || !CarOwned(cCar_)) return;
    HidePanel(panelStart.get());
    ShowPanel(panelUpgrade.get());
    // cUpgrade is not reset, so the screen opens on the category looked at last.
    SetText(cTitle, gs->GetTitles(cUpgrade));
    SetText(paneLabel, gs->carUpgrText);
}

void GarageController::RLUpgrade(int a) {
    if (!gs) return;
    // At least 1, so with an empty list any single step brings cUpgrade back to 0.
    const int n = std::max(1, static_cast<int>(guiCarUpgrades.size()));
    // The old icon is switched off before the index moves on; afterwards it could no longer be
    // found.
    if (cUpgrade >= 0 && cUpgrade < static_cast<int>(guiCarUpgrades.size()))
        SetActive(guiCarUpgrades[static_cast<size_t>(cUpgrade)].cuSprite, false);
    cUpgrade += a;
    if (cUpgrade >= n) cUpgrade = 0;
    if (cUpgrade < 0) cUpgrade = n - 1;
    SetText(cTitle, gs->GetTitles(cUpgrade));
    if (cUpgrade < static_cast<int>(guiCarUpgrades.size()))
        if (wt::GameObject* icon = guiCarUpgrades[static_cast<size_t>(cUpgrade)].cuSprite.get()) {
            auto* panel = icon->GetComponent<wt::UIPanel>();
            // Made transparent before it is activated, so the icon does not flash at full strength
            // before the fade.
            if (panel) panel->SetAlpha(0);
            icon->SetActive(true);
            if (panel) wt::tween::Alpha(panel, 1, 0.25f).SetUnscaled().SetOwner(this);
        }
}

void GarageController::BtnContinue() {
    if (!CarOwned(cCar_)) return;
    HidePanel(panelUpgrade.get());
    ShowPanel(panelU.get());
    const CarSaveInfo& owned = carInfoList[static_cast<size_t>(cCar_)];
    if (cUpgrade != 0) {
        // A part opens on the level owned, which puts the next one for sale a single step to the
        // right.
        cUpgradeLevel = owned.cu[static_cast<size_t>(std::clamp(cUpgrade, 1, kCategories - 1))];
    } else {
        const int installed = carSelectedInfoList[static_cast<size_t>(cCar_)].cu[CarSaveInfo::kWeapon];
        cUpgradeLevel = installed >= 0 ? installed : 0;
    }
    RLCULevel(0);
}

// ---- item screen -----------------------------------------------------------------------------

void GarageController::WSort(int a) {
    // The arrows move through a display order, and WeaponAtSort turns the position into a weapon
    // index. With five weapons, position 4 plus 1 wraps to 0.
    cWeaponSort_ += a;
    if (cWeaponSort_ > kWeapons - 1) cWeaponSort_ = 0;
    if (cWeaponSort_ < 0) cWeaponSort_ = kWeapons - 1;
    cUpgradeLevel = WeaponAtSort(cWeaponSort_);
}

// Moves the choice by a and redraws the item screen; 0 redraws in place, as after a purchase. Part
// levels stop at both ends, while weapons go round.
void GarageController::RLCULevel(int a) {
    if (!gs || carInfoList.empty()) return;
    cUpgrade = std::clamp(cUpgrade, 0, kCategories - 1);
    cUpgradeLevel += a;
    if (cUpgrade != 0) {
        if (cTitle) cTitle->gameObject()->SetActive(false);
        cUpgradeLevel = std::clamp(cUpgradeLevel, 0, kTopLevel);
    } else {
        // For weapons the sum above is replaced: the weapon comes from cWeaponSort_, which keeps
        // its place between visits.
        WSort(a);
        // The first category's cuLevel limits how many weapons can be shown, held between 1 and
        // kWeapons; an index at or past the limit goes back to 0.
        const int entries = guiCarUpgrades.empty() ? kWeapons : std::clamp(guiCarUpgrades[0].cuLevel, 1, kWeapons);
        if (cUpgradeLevel >= entries) cUpgradeLevel = 0;
        if (cUpgradeLevel < 0) cUpgradeLevel = entries - 1;
    }
    SetText(paneLabel, gs->upgrText + " " + gs->GetTitles(cUpgrade));
    const GarageText text = gs->GetText(cUpgrade, cUpgradeLevel);
    SetText(cTitle, text[0]);
    SetText(cUpgrName, text[1]);
    SetText(cUpgradeDescl, text[2]);

    if (cUpgrade == 0) {
        // Sets the title again, clears the two texts written above and chooses the weapon's
        // buttons; the level arithmetic below is for parts only.
        WeaponUpgradeCheck();
        ShowOnCar(0, cUpgradeLevel);
        return;
    }

    SetActive(wuPipsRoot, false);
    const int owned = carInfoList[static_cast<size_t>(cCar_)].cu[static_cast<size_t>(cUpgrade)];
    // How far the level shown lies above the owned one. With level 1 owned, level 1 gives 0 and is
    // marked as installed, level 2 gives 1 and can be bought, and level 3 gives 2 and is locked
    // with its price still visible.
    const int d = cUpgradeLevel - owned;
    SetActive(installedObject, d == 0);
    // The left arrow stops at the owned level, so lower levels are not browsed, and the right one
    // stops at the top level.
    Arrows(d != 0 && cUpgradeLevel != 0, cUpgradeLevel != kTopLevel);
    CarUpgradeVisuals* v = Visuals(cCar_);
    if (d >= 1) {
        SetActive(spriteLocked, d >= 2);
        SetActive(btnBuyUpgrade.get(), true);
        EnableButton(btnBuyUpgrade.get(), d == 1);
        SetButtonPrice(btnBuyUpgrade.get(), gs->GetUPrice(cUpgrade, cUpgradeLevel));
        if (v) v->SetUpgredeLevelPreview(cUpgrade, cUpgradeLevel);
    } else {
        SetActive(spriteLocked, false);
        if (v) {
            v->DisablePreviewUpgrade();
            // Back on a level at or below the owned one: the car shows what is fitted.
            v->SetUpgredeLevel(cUpgrade, carSelectedInfoList[static_cast<size_t>(cCar_)].cu[static_cast<size_t>(cUpgrade)]);
        }
        SetActive(btnBuyUpgrade.get(), false);
    }
}

void GarageController::WeaponUpgradeCheck() {
    if (!gs) return;
    const int w = std::clamp(cUpgradeLevel, 0, kWeapons - 1);
    // Read from the store on each redraw, so an upgrade just saved shows at once.
    weaponUpgradeLevel_ = ClampWeaponUpgrade(GameData::LoadWeaponUpgrade(cCar_, w));
    SetText(cTitleDescription, gs->wDescription[static_cast<size_t>(w)]);
    SetText(cTitle, gs->GetWText(w, weaponUpgradeLevel_)[0]);
    SetText(cUpgrName, "");
    SetText(cUpgradeDescl, "");
    ShowPips(weaponUpgradeLevel_);
    // A weapon not yet bought can only be bought: installing and upgrading are hidden.
    if (weaponUpgradeLevel_ <= kWeaponNotBought) {
        SetActive(btnUpgradeWeapon.get(), false);
        SetActive(btnBuyUpgrade.get(), false);
        SetActive(btnBuyWeapon.get(), true);
        EnableButton(btnBuyWeapon.get(), true);
        SetButtonPrice(btnBuyWeapon.get(), gs->GetUPrice(0, w));
        SetActive(installedObject, false);
        SetActive(btnInstall.get(), false);
        if (CarUpgradeVisuals* v = Visuals(cCar_)) v->SetUpgredeLevelPreview(0, w);
        return;
    }
    const int installed = carSelectedInfoList[static_cast<size_t>(cCar_)].cu[CarSaveInfo::kWeapon];
    // A bought weapon offers Install unless it is the fitted one; the fitted one shows its mark
    // and the Upgrade button instead, matching BtnCWUpgrade, which upgrades only the fitted
    // weapon.
    SetActive(btnInstall.get(), w != installed);
    SetActive(installedObject, w == installed);
    SetActive(btnUpgradeWeapon.get(), w == installed);
    SetActive(btnBuyUpgrade.get(), false);
    SetActive(btnBuyWeapon.get(), false);
    // Past level 1 wprise_ keeps its earlier value; BtnCWUpgrade works the price out afresh before
    // it charges.
    if (weaponUpgradeLevel_ > 1) return;
    wprise_ = NextWeaponUpgradePrice(*gs, w, weaponUpgradeLevel_);
}

void GarageController::ShowPips(int level) {
    // The row of pips appears only for a bought weapon. At level 1, pips 0 and 1 are lit and pip 2
    // is not.
    SetActive(wuPipsRoot, level > kWeaponNotBought);
    for (size_t r = 0; r < wuPips.size(); ++r)
        if (wt::UIWidget* w = wuPips[r].get()) w->color = level >= static_cast<int>(r) ? pipOn : pipOff;
}

void GarageController::BtnBuyUpgrade() {
    if (!gs || !CarOwned(cCar_)) return;
    cUpgrade = std::clamp(cUpgrade, 0, kCategories - 1);
    // References into the lists, so the changes below stay in memory and are also what gets saved.
    CarSaveInfo& owned = carInfoList[static_cast<size_t>(cCar_)];
    CarSaveInfo& installed = carSelectedInfoList[static_cast<size_t>(cCar_)];
    // Only what the screen offers: the next part level, or a weapon not yet bought.
    bool offered;
    if (cUpgrade == 0) {
        offered = cUpgradeLevel >= 0 && cUpgradeLevel < kWeapons &&
                  ClampWeaponUpgrade(GameData::LoadWeaponUpgrade(cCar_, cUpgradeLevel)) == kWeaponNotBought;
    } else {
        // With level 1 owned only level 2 passes. After the purchase the chosen level equals the
        // owned one, so another click buys nothing.
        offered = cUpgradeLevel == owned.cu[static_cast<size_t>(cUpgrade)] + 1 && cUpgradeLevel <= kTopLevel;
    }
    if (!offered) {
        RLCULevel(0);
        return;
    }
    const int money = Money();
    const int price = gs->GetUPrice(cUpgrade, cUpgradeLevel);
    if (money < price) {
        MoneyNotice();
    } else {
        // Each weapon's purchase is stored separately, because the car record has a single weapon
        // cell and cannot say which others were bought.
        if (cUpgrade == 0) GameData::SaveWeaponUpgrade(cCar_, cUpgradeLevel, kWeaponBought);
        owned.cu[static_cast<size_t>(cUpgrade)] = cUpgradeLevel;
        // What is bought is fitted at once, so parts need no install step.
        installed.cu[static_cast<size_t>(cUpgrade)] = cUpgradeLevel;
        GameData::SaveCar(cCar_, owned);
        GameData::SaveSelectedCar(cCar_, installed);
        GameData::SetPlayerMoney(money - price);
        // Follows the saves because it shows the stored balance. It also overwrites the title with
        // the car's name, which the RLCULevel(0) at the end puts right.
        StoreRefresh();
        ShowOnCar(cUpgrade, cUpgradeLevel);
        BuySound();
    }
    RLCULevel(0);
}

void GarageController::BtnInstall() {
    // Only weapons can be swapped this way; parts are fitted when they are bought.
    if (cUpgrade != 0 || !CarOwned(cCar_)) return;
    const int w = std::clamp(cUpgradeLevel, 0, kWeapons - 1);
    // Ownership is taken from the store, not from which button happens to be visible.
    if (ClampWeaponUpgrade(GameData::LoadWeaponUpgrade(cCar_, w)) <= kWeaponNotBought) return;
    SetActive(btnUpgradeWeapon.get(), true);
    SetActive(installedObject, true);
    SetActive(btnInstall.get(), false);
    ShowOnCar(0, w);
    CarSaveInfo& installed = carSelectedInfoList[static_cast<size_t>(cCar_)];
    installed.cu[CarSaveInfo::kWeapon] = w;
    GameData::SaveSelectedCar(cCar_, installed);
    // Comes after the fitted weapon has changed in the list, since the bars are computed from it.
    SetUpgradeBar();
}

// Fills the weapon's upgrade window, up to three rows. It runs again after each purchase or
// refusal, so each pass has to set the full state of a row.
void GarageController::BtnWeaponUpgrade() {
    if (!gs || cUpgrade != 0) return;
    const int w = std::clamp(cUpgradeLevel, 0, kWeapons - 1);
    for (int r = 0; r < static_cast<int>(wuList.size()) && r < 3; ++r) {
        const WUStruct& row = wuList[static_cast<size_t>(r)];
        // A row's texts are looked up one below its number, so row 0 asks for -1, while its price
        // uses the row number itself.
        const int c = r - 1;
        auto* button = row.wuObject ? row.wuObject->GetComponent<wt::UIButton>() : nullptr;
        // Enabled first and disabled again below where needed, which undoes what an earlier pass
        // for another weapon or level left behind.
        EnableButton(button, true);
        // The click is added only on the first pass; adding it at each opening would stack
        // handlers, and one click could then buy more than once.
        if (!setWuaaaa && button) button->AddClick("BtnCWUpgrade", this, &GarageController::BtnCWUpgrade);
        const GarageText text = gs->GetWText(w, c);
        if (row.wudescrObject) {
            if (auto* l = row.wudescrObject->GetComponent<wt::UILabel>()) l->text = text[1];
            if (wt::UILabel* d = FirstChildLabel(row.wudescrObject.get())) d->text = text[2];
        }
        if (row.priceObject)
            if (auto* l = row.priceObject->GetComponentInChildren<wt::UILabel>(true))
                l->text = Dollars(gs->WeaponUpgradePrice(w, r));
        // With upgrade level 0, row 0 is shown as installed, row 1 is for sale, and row 2 is
        // locked because 2 is greater than 0 + 1.
        if (weaponUpgradeLevel_ < r) {
            SetActive(row.priceObject, true);
            SetActive(row.instObject, false);
        } else {
            SetActive(row.priceObject, false);
            SetActive(row.instObject, true);
            EnableButton(button, false);
        }
        if (r > weaponUpgradeLevel_ + 1) EnableButton(button, false);
        SetActive(row.wuLockedObject, r > weaponUpgradeLevel_ + 1);
    }
    // Set after the loop, so that the buttons of all rows get their click on the first pass.
    setWuaaaa = true;
    SetText(paneLabel, gs->upgrText + " " + gs->GetWText(w, weaponUpgradeLevel_)[0]);
    ShowPanel(wuPanel.get());
    if (cTitle) cTitle->gameObject()->SetActive(true);
}

// The rows share this operation and it is not told which was clicked: it buys the next level,
// which is why BtnWeaponUpgrade leaves just that row enabled.
void GarageController::BtnCWUpgrade() {
    if (!gs || cUpgrade != 0 || !CarOwned(cCar_)) return;
    const int w = std::clamp(cUpgradeLevel, 0, kWeapons - 1);
    const int level = ClampWeaponUpgrade(GameData::LoadWeaponUpgrade(cCar_, w));
    // Only the installed weapon's next upgrade, and only while there is one.
    if (level < kWeaponBought || level >= kTopWeaponUpgrade ||
        carSelectedInfoList[static_cast<size_t>(cCar_)].cu[CarSaveInfo::kWeapon] != w) {
        // Nothing is charged; the window is filled again to match the stored level.
        BtnWeaponUpgrade();
        return;
    }
    weaponUpgradeLevel_ = level;
    wprise_ = NextWeaponUpgradePrice(*gs, w, level);
    const int money = Money();
    if (money < wprise_) {
        MoneyNotice();
    } else {
        GameData::SetPlayerMoney(money - wprise_);
        GameData::SaveWeaponUpgrade(cCar_, w, weaponUpgradeLevel_ + 1);
        StoreRefresh();
        // Restores the texts StoreRefresh replaced and reloads weaponUpgradeLevel_, which the rows
        // are drawn from at the end.
        WeaponUpgradeCheck();
        BuySound();
        // Runs after the new level is saved, because MyStart reads it from the store and adds the
        // twin once it is above 1. Inactive mounts are included; one that already has its twin is
        // disabled and returns at once.
        for (DualWeaponMount* m : wt::Engine::Get().FindObjectsOfType<DualWeaponMount>(true)) m->MyStart();
    }
    BtnWeaponUpgrade();
}

// Browsing changes the car only in the current category, so putting back that category's fitted
// item is enough. A cell of -1 leaves nothing shown there.
void GarageController::RestoreInstalledLook() {
    CarUpgradeVisuals* v = Visuals(cCar_);
    if (!v) return;
    v->DisablePreviewUpgrade();
    const int cell = std::clamp(cUpgrade, 0, kCategories - 1);
    v->SetUpgredeLevel(cell, carSelectedInfoList[static_cast<size_t>(cCar_)].cu[static_cast<size_t>(cell)]);
}

// The topmost screen goes first; a notice is closed before the screen under it is left.
void GarageController::BtnBack() {
    if (!gs) return;
    if (Shown(panelBuyCar.get())) {
        HidePanel(panelBuyCar.get());
    } else if (Shown(panelMoney.get())) {
        HidePanel(panelMoney.get());
    } else if (Shown(panelStart.get())) {
        SceneLoader::LoadLevel("S1");
    } else if (Shown(panelUpgrade.get())) {
        SetText(cTitle, gs->carName[static_cast<size_t>(ClampCar(cCar_))]);
        HidePanel(panelUpgrade.get());
        ShowPanel(panelStart.get());
        SetText(paneLabel, gs->selectTextCar);
    } else if (Shown(wuPanel.get())) {
        SetText(paneLabel, gs->upgrText + " " + gs->GetTitles(cUpgrade));
        // Switched off at once, without the fade the other panels get, so the item screen is on
        // top again immediately.
        wuPanel->SetActive(false);
    } else {
        SetText(paneLabel, gs->carUpgrText);
        // Takes off a preview or a weapon that was only being looked at before the item screen is
        // left.
        RestoreInstalledLook();
        HidePanel(panelU.get());
        if (cTitle) {
            cTitle->gameObject()->SetActive(true);
            cTitle->text = gs->GetTitles(cUpgrade);
        }
        ShowPanel(panelUpgrade.get());
        // Parts and weapons share the item screen, and a redraw for one does not touch all the
        // controls of the other. Without this, a weapon's Install or Upgrade button would still be
        // there when a part is opened next.
        SetActive(btnBuyUpgrade.get(), false);
        SetActive(btnBuyWeapon.get(), false);
        SetActive(btnInstall.get(), false);
        SetActive(btnUpgradeWeapon.get(), false);
        SetActive(installedObject, false);
        SetText(cTitleDescription, "");
        SetActive(spriteLocked, false);
        SetActive(wuPipsRoot, false);
    }
    // RLCULevel may have disabled an arrow at the end of a part's levels; the car and category
    // screens go round and need both.
    Arrows(true, true);
}

}  // namespace game
