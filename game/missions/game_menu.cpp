/*
 * Runs the in-game interface: panels, pause state, HUD labels, button handlers, keyboard input and
 * the scene's score tally. Static calls from the rest of the game go through Menu() or Hud(),
 * which find the scene's menu at each call and do nothing visible when there is none. Buttons are
 * bound by object name to registered operations when the HUD is enabled, and the keyboard path
 * calls the same handlers. Pausing slows the game clock almost to a stop, so fades run in real
 * time while delayed deactivations wait on game time; handlers therefore resume the clock when
 * they hide a panel and return to play. Money goes to the stored balance even if no label or tally
 * exists to show it.
 */
#include "game/missions/game_menu.h"

#include <algorithm>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/tween.h"
#include "game/core/controls.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/missions/map_panel.h"
#include "game/vehicle/driver_input.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/player_services.h"

namespace game {

WT_REGISTER(GameMenu, wt::Behaviour) {
    t.Field("panelsList", &GameMenu::panelsList);
    t.Field("uiButton", &GameMenu::uiButton);
    t.Field("btnControllerList", &GameMenu::btnControllerList);
    t.Field("joyControllerList", &GameMenu::joyControllerList);
    t.Field("accControllerList", &GameMenu::accControllerList);
    t.Field("labelK", &GameMenu::labelK);
    t.Field("labelV", &GameMenu::labelV);
    t.Field("labelT", &GameMenu::labelT);
    t.Field("missionStartBGList", &GameMenu::missionStartBGList);
    t.Field("missionStartCharacterList", &GameMenu::missionStartCharacterList);
    t.Field("missionStartTitle", &GameMenu::missionStartTitle);
    t.Field("missionStartText", &GameMenu::missionStartText);
    t.Field("missionStartBG", &GameMenu::missionStartBG);
    t.Field("missionStartCharacter", &GameMenu::missionStartCharacter);
    t.Field("missionAStartTitle", &GameMenu::missionAStartTitle);
    t.Field("missionAStartText", &GameMenu::missionAStartText);
    t.Op("SetMissionCPanel", &GameMenu::SetMissionCPanel);
    // HidePanel passes this string to Invoke, so the two must stay the same.
    t.Op("HideDelay", &GameMenu::HideDelay);
    t.Op("BtnControllerGUI", &GameMenu::BtnControllerGUI);
    t.Op("JoyControllerGUI", &GameMenu::JoyControllerGUI);
    t.Op("AccControllerGUI", &GameMenu::AccControllerGUI);
}

WT_REGISTER(GameHud, GameMenu) {
    t.Field("textBullets", &GameHud::textBullets);
    t.Field("textHealth", &GameHud::textHealth);
    t.Field("textScores", &GameHud::textScores);
    t.Field("textMissionMoney", &GameHud::textMissionMoney);
    t.Field("textAMissionMoney", &GameHud::textAMissionMoney);
    t.Field("textRMoney", &GameHud::textRMoney);
    t.Field("textRPMoney", &GameHud::textRPMoney);
    t.Field("btnRpointBuy", &GameHud::btnRpointBuy);
    t.Field("textPauseBalance", &GameHud::textPauseBalance);
    t.Field("btnRestartGameObject", &GameHud::btnRestartGameObject);
    t.Field("btnToBaseGameObject", &GameHud::btnToBaseGameObject);
    t.Field("rewContinueBtn", &GameHud::rewContinueBtn);
    t.Field("rewBaloon", &GameHud::rewBaloon);
    t.Field("keyboard", &GameHud::keyboard);
    // The operation names double as button object names: WireButtons looks up each button's
    // handler by the name of its object. Renaming one here without renaming the object in the
    // scene leaves that button dead, with a warning in the log.
    t.Op("M", &GameHud::M);
    t.Op("BtnPause", &GameHud::BtnPause);
    t.Op("BtnResume", &GameHud::BtnResume);
    t.Op("BtnRestart", &GameHud::BtnRestart);
    t.Op("BtnMStart", &GameHud::BtnMStart);
    t.Op("BtnMCancel", &GameHud::BtnMCancel);
    t.Op("BtnMCContinue", &GameHud::BtnMCContinue);
    t.Op("BtnMCGarage", &GameHud::BtnMCGarage);
    t.Op("BtnFCGarage", &GameHud::BtnFCGarage);
    t.Op("BtnMFGarage", &GameHud::BtnMFGarage);
    t.Op("BtnPGarage", &GameHud::BtnPGarage);
    t.Op("BtnWGarage", &GameHud::BtnWGarage);
    t.Op("BtnMFTry", &GameHud::BtnMFTry);
    t.Op("BtnWStart", &GameHud::BtnWStart);
    t.Op("BtnWStartP", &GameHud::BtnWStartP);
    t.Op("RewContinueBtn", &GameHud::RewContinueBtn);
    t.Op("BtnRpointCancel", &GameHud::BtnRpointCancel);
    t.Op("RewardedClick", &GameHud::RewardedClick);
    // Not a button handler: RewardedClick schedules and cancels it under this name.
    t.Op("HideRewBaloon", &GameHud::HideRewBaloon);
}

WT_REGISTER(LevelScores, wt::Behaviour) {
    t.Field("k", &LevelScores::k);
    t.Field("v", &LevelScores::v);
    t.Field("t", &LevelScores::t);
}

// No digit grouping, and the sign follows the dollar: 1500 gives "$1500", -5 gives "$-5".
std::string MoneyText(int amount) { return "$" + std::to_string(amount); }

namespace {

// The car and its weapon reach the scene's menu through this service. It is in place from the
// start of every engine, as the car may ask while the scene is still waking, and looks the menu
// up at each call; a scene without one shows nothing.
class HudService : public IHudPanels {
public:
    void ShowPanel(std::string_view name) override { GameMenu::ShowPanel(name); }
    void PauseGame(bool pause) override { GameMenu::PauseGame(pause); }
    void ShowHealth(int health) override { GameHud::SetHealth(health); }
    // Does the same as the continue button on the HUD. A scene whose menu is a plain GameMenu has
    // no such handler, and the call is dropped.
    void RewardedContinue() override {
        if (GameHud* h = GameMenu::Hud()) h->RewContinueBtn();
    }
    void ShowBullets(int bullets) override { GameHud::SetBullets(bullets); }
    void ShowControls(ControlScheme scheme) override {
        GameMenu* menu = GameMenu::Menu();
        if (!menu) return;
        switch (scheme) {
            case ControlScheme::Buttons: menu->BtnControllerGUI(); break;
            case ControlScheme::Joystick: menu->JoyControllerGUI(); break;
            case ControlScheme::Tilt: menu->AccControllerGUI(); break;
        }
    }
};

// The constant exists for its initializer: it runs during static initialization and registers the
// factory, so no other code has to call into this file. Its value is never read.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<IHudPanels>(std::make_shared<HudService>()); });
    return true;
}();

// The stored money as a base for additions: "never set" (-1) counts as nothing.
int MoneyBase() { return std::max(0, GameData::PlayerMoney()); }

// Going through MoneyBase matters for the first payment: with a stored -1, adding 50 gives 50, not
// 49.
void AddMoney(int a) { GameData::SetPlayerMoney(MoneyBase() + a); }

// A label left unset in the scene, or already gone, is skipped, so callers need not check their
// references.
void SetText(const wt::Ref<wt::UILabel>& label, std::string text) {
    if (wt::UILabel* l = label.get()) l->text = std::move(text);
}

bool JoystickScheme() { return GameData::CControls() == static_cast<int>(ControlScheme::Joystick); }

}  // namespace

// ---- GameMenu -------------------------------------------------------------------------------

GameMenu* GameMenu::Menu() {
    // The cached menu is not enough by itself: while a scene is being torn down it can still be
    // reachable but on its way out, so a menu that is being destroyed counts as absent and a new
    // lookup follows.
    if (GameMenu* m = myGameMenu.get().get(); m && !m->destroying()) return m;
    wt::Engine* e = wt::Engine::Current();
    if (!e) return nullptr;
    // The HUD is looked for first because it is the richer menu; with a plain GameMenu registered
    // instead, Hud() would return null and every label update would be lost.
    GameMenu* found = e->FindObjectOfType<GameHud>();
    if (!found) found = e->FindObjectOfType<GameMenu>();
    if (found) myGameMenu = wt::Ref<GameMenu>(found);
    return found;
}

// Null both when the scene has no menu and when its menu is not a GameHud.
GameHud* GameMenu::Hud() { return dynamic_cast<GameHud*>(Menu()); }

void GameMenu::Awake() {
    myGameMenu = wt::Ref<GameMenu>(this);
    // A new scene's menu starts unpaused; the scene loader has set the time scale itself.
    paused_ = false;
}

// Awake alone would not cover a menu that is disabled and enabled again after another one has
// registered; the one enabled last wins.
void GameMenu::OnEnable() { myGameMenu = wt::Ref<GameMenu>(this); }

// The identity check matters when the next scene's menu has already registered: the old one must
// not then touch the shared pause state. Muted sources that died with the scene come back as null
// references and are skipped.
void GameMenu::OnDestroy() {
    // Leaving a paused scene: sources that outlive it (the menu music) must not stay silent.
    if (myGameMenu.get() == this && paused_.get()) {
        for (auto& src : aus.get())
            if (wt::AudioSource* s = src.get()) s->mute = false;
        aus.get().clear();
        paused_ = false;
    }
}

wt::GameObject* GameMenu::FindPanel(std::string_view name) const {
    for (const auto& p : panelsList)
        if (wt::GameObject* g = p.get(); g && g->name() == name) return g;
    return nullptr;
}

void GameMenu::ShowPanel(std::string_view name) {
    GameMenu* m = Menu();
    if (!m) return;
    wt::GameObject* p = m->FindPanel(name);
    if (!p) return;
    // The entry is nulled, not erased, because each queued entry is paired with one scheduled
    // HideDelay. Hide A, hide B, show A leaves {null, B}: the first call pops the null and the
    // second takes B down. If A were erased, the first call would take B down early.
    for (auto& pending : m->pendingHides_)
        if (pending.get() == p) pending = nullptr;
    // The counters are written before the panel becomes visible, so it never appears with old
    // numbers.
    if (name == panels::kMissionComplete) m->SetMissionCPanel();
    auto* panel = p->GetComponent<wt::UIPanel>();
    // The pause panel slides in instead of fading, so its alpha is set straight to full.
    if (name == panels::kPause) {
        if (panel) panel->SetAlpha(1);
        p->SetActive(true);
        // The layout is recomputed every pass, so the panel's picture needs no re-anchoring.
        p->transform()->SetLocalPosition({kPauseSlideFrom, 0, 0});
        // Read after the panel is put at its starting place, as HidePanel uses this value as the
        // target of the slide back.
        pauseBgV3 = p->transform()->position();
        wt::tween::Move(p->transform(), {0, 0, 0}, kFadeTime).SetUnscaled();
        return;
    }
    // Made transparent before activation, so the panel does not flash at full strength ahead of
    // its fade.
    if (panel) panel->SetAlpha(0);
    p->SetActive(true);
    if (panel) wt::tween::Alpha(panel, 1, kFadeTime).SetUnscaled();
}

void GameMenu::HidePanel(std::string_view name) {
    GameMenu* m = Menu();
    if (!m) return;
    wt::GameObject* p = m->FindPanel(name);
    if (!p) return;
    if (name == panels::kPause) {
        wt::tween::Move(p->transform(), pauseBgV3.get(), kFadeTime).SetUnscaled();
    } else if (auto* panel = p->GetComponent<wt::UIPanel>()) {
        wt::tween::Alpha(panel, 0, kFadeTime).SetUnscaled();
    }
    // The queue is first in, first out, and this works because each hide uses the same delay: the
    // calls come due in the order in which the panels were queued. A delay that differed per panel
    // would break the pairing.
    m->pendingHides_.push_back(wt::Ref<wt::GameObject>(p));
    // Counted in game time, unlike the fade. At the pause scale of 0.001 the 0.25 s would last 250
    // real seconds, so a panel hidden during a pause stays active, though faded out, until the
    // game resumes.
    m->Invoke("HideDelay", kHideDelay);
}

void GameMenu::HideDelay() {
    // Guards a call that arrives with nothing queued, since front() on an empty deque is
    // undefined.
    if (pendingHides_.empty()) return;
    wt::Ref<wt::GameObject> p = pendingHides_.front();
    pendingHides_.pop_front();
    if (wt::GameObject* g = p.get()) g->SetActive(false);
}

void GameMenu::SetJoystickShown(bool shown) {
    wt::Engine* e = wt::Engine::Current();
    if (!e) return;
    // Only the first object with this name is used, whether or not it has a child to switch.
    for (wt::GameObject* g : e->FindAllByName(kJoystickCanvas)) {
        if (g->transform()->childCount() > 0)
            g->transform()->GetChild(0)->gameObject()->SetActive(shown);
        return;
    }
}

void GameMenu::PauseGame(bool pause) {
    wt::Engine* e = wt::Engine::Current();
    if (!e) return;
    auto& muted = aus.get();
    if (pause) {
        // The scale is small but not zero, so game time still creeps on: one real second advances
        // it by a millisecond.
        wt::Time::SetTimeScale(kPauseTimeScale);
        if (JoystickScheme()) SetJoystickShown(false);
        // Pausing again while paused keeps what the first pause muted, so its resume can
        // bring those back. A source muted by someone else is left to them.
        if (!paused_.get()) muted.clear();
        for (wt::AudioSource* s : e->FindObjectsOfType<wt::AudioSource>()) {
            // Skipping muted sources also keeps a second pause from listing one twice, since those
            // muted by the first are already mute. Sources that began to play in between are still
            // caught and added.
            if (s->mute || !s->isPlaying()) continue;
            s->mute = true;
            muted.push_back(wt::Ref<wt::AudioSource>(s));
        }
        paused_ = true;
        return;
    }
    // Tied to the stored scheme: without the check, each resume would bring up the stick for
    // players who drive with buttons or tilt.
    if (JoystickScheme()) SetJoystickShown(true);
    for (auto& src : muted)
        if (wt::AudioSource* s = src.get()) s->mute = false;
    // The list must end empty, or the next resume would unmute sources that others have muted
    // since.
    muted.clear();
    paused_ = false;
    wt::Time::SetTimeScale(1);
}

void GameMenu::SetMissionCPanel() {
    SetText(labelK, std::to_string(LevelScores::getK()));
    SetText(labelV, std::to_string(LevelScores::getV()));
    SetText(labelT, std::to_string(LevelScores::getT()));
}

// Switches widgets on and never off, so choosing a scheme does not by itself remove the widgets of
// another.
void GameMenu::SetActiveAll(const std::vector<wt::Ref<wt::GameObject>>& list) {
    for (const auto& r : list)
        if (wt::GameObject* g = r.get()) g->SetActive(true);
}

void GameMenu::BtnControllerGUI() { SetActiveAll(btnControllerList); }

// The stick sits on a canvas of its own, outside joyControllerList, and has to be shown
// separately.
void GameMenu::JoyControllerGUI() {
    SetJoystickShown(true);
    SetActiveAll(joyControllerList);
}

void GameMenu::AccControllerGUI() { SetActiveAll(accControllerList); }

// ---- GameHud: static operations --------------------------------------------------------------

void GameHud::SetBullets(int a) {
    if (GameHud* h = Hud()) SetText(h->textBullets, std::to_string(a));
}

void GameHud::SetHealth(int a) {
    if (GameHud* h = Hud()) SetText(h->textHealth, std::to_string(a));
}

void GameHud::SetMissionMoney(int a) {
    if (GameHud* h = Hud()) {
        SetText(h->textMissionMoney, MoneyText(a));
        SetText(h->textAMissionMoney, MoneyText(a));
    }
}

// The label is optional but the payment is not: AddMoney runs even without a HUD. Each call
// replaces the text, so 50 followed by 20 reads "+ 20$" while the balance grows by 70. The text
// stays for 0.5 s and then fades over 1 s, in real time.
void GameHud::AddScores(int a) {
    GameHud* h = Hud();
    wt::UILabel* label = h ? h->textScores.get() : nullptr;
    if (label) {
        label->text = "+ " + std::to_string(a) + "$";
        label->SetAlpha(1);
    }
    AddMoney(a);
    if (label)
        wt::tween::Alpha(label, 0, kScoreFadeTime).SetDelay(kScoreFadeDelay).SetUnscaled();
}

bool GameHud::ShowComix(int g) {
    // Passed on before the check for a pending comic, so it is set on each call, even when the
    // result is false.
    Call(&ISceneFlow::SetComicExit, g == 1);
    const int comic = GameData::ComixShow();
    if (comic == -1) return false;
    // Cleared before the load starts, so the same comic is not shown again at the next call.
    GameData::SetComixShow(-1);
    Call(&ISceneFlow::LoadComicLevel, comic);
    return true;
}

// ---- GameHud: briefings and controls -----------------------------------------------------------

void GameHud::SetMissionGUI(int bg, int ch, const std::string& mTitle, const std::string& mText) {
    // The two briefings replace each other: each setter hides the other's panel before showing its
    // own.
    HidePanel(panels::kSideBriefing);
    // An index outside the list keeps the current picture: with three sprites, 0 to 2 change it,
    // while -1 or 3 leave it alone.
    if (wt::UISprite* s = missionStartBG.get(); s && bg >= 0 && bg < static_cast<int>(missionStartBGList.size()))
        s->sprite = missionStartBGList[static_cast<size_t>(bg)];
    if (wt::UISprite* s = missionStartCharacter.get();
        s && ch >= 0 && ch < static_cast<int>(missionStartCharacterList.size()))
        s->sprite = missionStartCharacterList[static_cast<size_t>(ch)];
    SetText(missionStartTitle, mTitle);
    SetText(missionStartText, mText);
    ShowPanel(panels::kMainBriefing);
}

void GameHud::SetAMissionGUI(const std::string& mTitle, const std::string& mText) {
    SetText(missionAStartTitle, mTitle);
    SetText(missionAStartText, mText);
    HidePanel(panels::kMainBriefing);
    ShowPanel(panels::kSideBriefing);
}

void GameHud::M() {
    // The map is prepared before its panel is shown; without a MapPanel the panel still opens and
    // the game still pauses.
    if (MapPanel* m = MapPanel::Find()) m->ShowMap();
    ShowPanel(panels::kMap);
    PauseGame(true);
}

// ---- GameHud: button handlers -----------------------------------------------------------------

void GameHud::BtnPause() {
    Call(&IAds::ShowBanner);
    SetText(textPauseBalance, MoneyText(MoneyBase()));
    MissionManager* mm = MissionManager::instance.get().get();
    // Exactly one of the two choices is offered: restart while mStart is set, return to base
    // otherwise, including when there is no mission manager.
    const bool mainMission = mm && mm->mStart;
    if (wt::GameObject* g = btnRestartGameObject.get()) g->SetActive(mainMission);
    if (wt::GameObject* g = btnToBaseGameObject.get()) g->SetActive(!mainMission);
    ShowPanel(panels::kPause);
    ShowPanel(panels::kBgPause);
    PauseGame(true);
}

void GameHud::BtnResume() {
    Call(&IAds::HideBanner);
    // Brings the clock back to normal, which the delayed deactivation of both panels depends on.
    PauseGame(false);
    HidePanel(panels::kPause);
    HidePanel(panels::kBgPause);
}

void GameHud::BtnRestart() {
    if (PlayerHealth* h = PlayerHealth::instance()) h->LoadC();
    // Clears away the pause panels and the banner first; the game is then paused again under the
    // mission-failed panel, where the player picks what comes next.
    BtnResume();
    ShowPanel(panels::kMissionFailed);
    PauseGame(true);
}

void GameHud::BtnMStart() {
    // The clock runs again before the listeners do, so whatever they start is timed at normal
    // speed.
    PauseGame(false);
    onMStart.Invoke();
    HidePanel(panels::kMission);
}

void GameHud::BtnMCancel() {
    PauseGame(false);
    // Drops the listeners of the declined offer, so that accepting a later one does not start this
    // one too.
    onMStart.RemoveAll();
    HidePanel(panels::kMission);
}

void GameHud::BtnMCContinue() {
    if (GameData::CMission() == kLastMissionOfLevel) {
        // The game stays paused under the panel until the level select comes in, so a load that
        // fails gives back the paused scene with its panel, not a running one behind it.
        Call(&ISceneFlow::LoadLevel, "S3");
        return;
    }
    PauseGame(false);
    HidePanel(panels::kMissionComplete);
    // The result is ignored on purpose: with no comic pending, play simply goes on in this scene.
    ShowComix(0);
}

void GameHud::BtnMCGarage() {
    // A pending comic takes the place of the garage load; running both would start two loads at
    // once.
    if (ShowComix(1)) return;
    Call(&ISceneFlow::LoadLevel, "S2");
}

void GameHud::BtnPGarage() {
    // The banner was put up by BtnPause, and leaving through the garage bypasses BtnResume, which
    // would have removed it.
    Call(&IAds::HideBanner);
    Call(&IAds::ShowInterstitial);
    BtnMCGarage();
}

void GameHud::BtnWGarage() {
    Call(&IAds::ShowInterstitial);
    BtnMCGarage();
}

void GameHud::BtnMFTry() {
    Call(&IAds::ShowInterstitial);
    MissionManager* mm = MissionManager::instance.get().get();
    // The position is taken before the restart because RestartMission may replace the mission
    // object. It serves as a fallback if no live mission is there afterwards.
    bool havePlace = false;
    wt::Vec3 place;
    if (mm && mm->currentMission) {
        place = mm->currentMission->transform()->position();
        havePlace = true;
    }
    if (mm) mm->RestartMission();
    PlayerHealth* health = PlayerHealth::instance();
    if (health) health->RestartHealth();
    // The fresh copy of the mission takes the old one's place; either gives the spot.
    if (mm && mm->currentMission && !mm->currentMission->destroyed()) {
        place = mm->currentMission->transform()->position();
        havePlace = true;
    }
    // The manager's car is preferred; without one, the object that carries PlayerHealth is moved
    // instead.
    wt::GameObject* car = mm && mm->playerCar ? mm->playerCar.get()
                                              : (health ? health->gameObject() : nullptr);
    // With no position from either reading, the car stays where it is.
    if (car && havePlace) car->transform()->SetPosition(place);
    HidePanel(panels::kMissionFailed);
    PauseGame(false);
}

void GameHud::BtnWStart() {
    if (MissionManager* mm = MissionManager::instance.get().get()) {
        // Cleared before RestartMission, so the mission does not count as started while it is
        // being reset. BtnMFTry leaves the flag alone, because there the player tries again.
        mm->mStart = false;
        mm->RestartMission();
    }
    MissionManager::RestartPlayer();
    HidePanel(panels::kMissionFailed);
    HidePanel(panels::kWasted);
    PauseGame(false);
}

void GameHud::BtnWStartP() {
    if (MissionManager* mm = MissionManager::instance.get().get()) {
        mm->mStart = false;
        mm->RestartMission();
    }
    MissionManager::RestartPlayer();
    // This variant is offered on the pause panel, so it ends through BtnResume, which also removes
    // the banner and the pause panels.
    BtnResume();
}

void GameHud::RewContinueBtn() {
    HidePanel(panels::kWasted);
    PauseGame(false);
}

void GameHud::BtnRpointCancel() {
    PauseGame(false);
    // Closes all three station panels without checking which one is open.
    HidePanel(panels::kStationAmmo);
    HidePanel(panels::kStationRepair);
    HidePanel(panels::kStation);
}

void GameHud::RewardedClick() {
    if (IAds* ads = Services::Get<IAds>(); ads && ads->RewardedReady()) {
        ads->ShowRewarded();
        return;
    }
    if (wt::GameObject* b = rewBaloon.get()) {
        b->SetActive(true);
        // A repeated click restarts the countdown: clicks at 0 s and 2 s hide the notice at 4.75
        // s. Without the cancel, the first timer would hide it at 2.75 s.
        CancelInvoke("HideRewBaloon");
        Invoke("HideRewBaloon", kRewBaloonTime);
    }
}

void GameHud::HideRewBaloon() {
    if (wt::GameObject* b = rewBaloon.get()) b->SetActive(false);
}

// ---- GameHud: lifecycle ---------------------------------------------------------------------

void GameHud::OnEnable() {
    // The base version registers this menu; an override that left it out would lose that.
    GameMenu::OnEnable();
    // Listeners added before the HUD was disabled do not carry over.
    onMStart = wt::Event<>();
    WireButtons();
    WireControls();
}

void GameHud::WireButtons() {
    // Each button runs the handler of its own object name. Re-enabling replaces the handlers
    // instead of adding a second copy.
    for (const auto& ref : uiButton) {
        wt::UIButton* b = ref.get();
        if (!b) continue;
        const std::string& name = b->gameObject()->name();
        const wt::OpInfo* op = Type().FindOp(name);
        if (!op) {
            wt::Log::Warn("GameHud on " + this->name() + ": button \"" + name +
                          "\" names no handler; it does nothing");
            continue;
        }
        // Handlers are keyed by name, so removing this key leaves clicks added under other names
        // in place.
        b->RemoveClick(name);
        b->AddClick(name, [this, op] { op->call(this); }, this);
    }
    if (wt::GameObject* g = btnToBaseGameObject.get()) {
        if (auto* b = g->GetComponent<wt::UIButton>()) {
            // If this button is also in uiButton under the name BtnWStartP, the loop above has
            // already bound it; removing the key first keeps one click from running the handler
            // twice.
            b->RemoveClick("BtnWStartP");
            b->RemoveClick("ShowAd");
            b->AddClick("BtnWStartP", this, &GameHud::BtnWStartP);
            b->AddClick("ShowAd", [] { Call(&IAds::ShowInterstitial); }, this);
        }
    }
    if (wt::UIButton* b = rewContinueBtn.get()) {
        b->RemoveClick("RewardedClick");
        b->AddClick("RewardedClick", this, &GameHud::RewardedClick);
    }
}

void GameHud::WireControls() {
    // Held buttons: the pedals and the fire button follow the press and release of the
    // button on their object.
    auto wire = [](wt::GameObject* g, auto* holder) {
        auto* b = g->GetComponent<wt::UIButton>();
        if (!b) return;
        // Removing by owner clears what an earlier enabling added, so one press does not reach the
        // holder twice.
        b->onPress.RemoveOwner(holder);
        b->onRelease.RemoveOwner(holder);
        b->onPress.Add([holder] { holder->OnPress(); }, holder);
        b->onRelease.Add([holder] { holder->OnRelease(); }, holder);
    };
    for (PedalButton* p : GetComponentsInChildren<PedalButton>(true)) wire(p->gameObject(), p);
    for (FireButton* f : GetComponentsInChildren<FireButton>(true)) wire(f->gameObject(), f);
    // Kept for ReadKeys, which runs every frame and so avoids a search each time. Either reference
    // may be null if the HUD has no such widget.
    fire_ = wt::Ref<FireButton>(GetComponentInChildren<FireButton>(true));
    controls_ = wt::Ref<DriveControls>(GetComponentInChildren<DriveControls>(true));
}

void GameHud::Update() {
    // Behind the loading cover the panels take no keys: a resume or a pause there would be
    // undone (or left behind) by the load.
    if (const ISceneFlow* flow = Services::Get<ISceneFlow>(); flow && flow->Loading()) return;
    if (keyboard) ReadKeys();
}

void GameHud::ReadKeys() {
    if (wt::Input::GetKeyDown(keys::kMenu)) {
        wt::GameObject* pausePanel = FindPanel(panels::kPause);
        // While paused, the key resumes if the pause panel is active, or else closes an open map;
        // with neither it does nothing.
        if (paused()) {
            if (pausePanel && pausePanel->activeSelf()) BtnResume();
            else if (MapPanel* map = MapPanel::OpenPanel()) map->BtnX();
        } else {
            // Only where the player could press the pause button.
            for (const auto& ref : uiButton)
                if (wt::UIButton* b = ref.get(); b && b->gameObject()->name() == "BtnPause" && b->Interactable()) {
                    BtnPause();
                    break;
                }
        }
    }
    // M opens the map where the player could press its button.
    if (wt::Input::GetKeyDown("M") && !paused()) {
        for (const auto& ref : uiButton)
            if (wt::UIButton* b = ref.get(); b && b->gameObject()->name() == "M" && b->Interactable()) {
                M();
                break;
            }
    }
    if (FireButton* fire = fire_.get()) {
        if (wt::Input::GetKeyDown(keys::kFire) && !paused()) fire->OnPress();
        // Not held back by the pause, unlike the press: a key that was down when the game paused
        // must still be released, or the weapon would keep firing.
        if (wt::Input::GetKeyUp(keys::kFire)) fire->OnRelease();
    }
    if (DriveControls* dc = controls_.get()) {
        // Two keys share one pedal, so the pedal is let go only when neither is held. With W and
        // Up both down, lifting Up sets up but W keeps held true, and the pedal stays pressed;
        // lifting W then releases it.
        auto pedal = [](const wt::Ref<wt::GameObject>& g, std::initializer_list<const char*> keys) {
            PedalButton* p = g ? g->GetComponent<PedalButton>() : nullptr;
            if (!p) return;
            bool down = false, up = false, held = false;
            for (const char* k : keys) {
                down = down || wt::Input::GetKeyDown(k);
                up = up || wt::Input::GetKeyUp(k);
                held = held || wt::Input::GetKey(k);
            }
            // A new press wins over a release in the same frame, so switching from W to Up does
            // not drop the pedal.
            if (down) p->OnPress();
            else if (up && !held) p->OnRelease();
        };
        pedal(dc->gasButton, {"W", "Up"});
        pedal(dc->brakeButton, {"S", "Down"});
        pedal(dc->leftButton, {"A", "Left"});
        pedal(dc->rightButton, {"D", "Right"});
    }
}

// ---- LevelScores ------------------------------------------------------------------------------

void LevelScores::Awake() { levelScores = wt::Ref<LevelScores>(this); }

// Without a tally in the scene, the kill is simply not counted.
void LevelScores::AddK() {
    if (LevelScores* s = levelScores.get().get()) ++s->k;
}

void LevelScores::AddV() {
    if (LevelScores* s = levelScores.get().get()) ++s->v;
}

// Only rewards paid through here count towards t; money from GameHud::AddScores goes to the
// balance alone.
void LevelScores::AddT(int a) {
    if (LevelScores* s = levelScores.get().get()) s->t += a;
    // The reward is the player's even in a scene without a tally.
    AddMoney(a);
}

// Reads zero when the scene has no tally, so the completion panel shows 0 instead of failing; the
// other two getters do the same.
int LevelScores::getK() {
    LevelScores* s = levelScores.get().get();
    return s ? s->k : 0;
}

int LevelScores::getV() {
    LevelScores* s = levelScores.get().get();
    return s ? s->v : 0;
}

int LevelScores::getT() {
    LevelScores* s = levelScores.get().get();
    return s ? s->t : 0;
}

}  // namespace game
