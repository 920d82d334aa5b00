#include "game/autopilot/autopilot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/ui/automation.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"
#include "game/autopilot/play_pilot.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/core/services.h"
#include "game/frontend/level_select.h"
#include "game/frontend/scene_loader.h"
#include "game/missions/game_menu.h"
#include "game/missions/kill_missions.h"
#include "game/missions/mission_point.h"
#include "game/vehicle/player_health.h"

namespace game::autopilot {

namespace {

class PlayPilotPlayer : public Player {
public:
    explicit PlayPilotPlayer(unsigned seed) : pilot_(seed) {}
    void Step(wt::Engine& engine, float dt) override { pilot_.Step(engine, dt); }
    void Release() override { pilot_.Release(); }
    void Reset() override { pilot_.Reset(); }
    std::string Doing() const override { return pilot_.Doing(); }
    bool WantsMission(const std::string& name) const override { return pilot_.WantsMission(name); }
    void Won(const std::string& name, bool cityFight) override { pilot_.Won(name, cityFight); }

private:
    PlayPilot pilot_;
};

std::string Seconds(double t) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", t);
    return b;
}

// The panels of the HUD the flow answers, topmost first.
const char* const kHudPanels[] = {panels::kWasted,        panels::kMissionFailed, panels::kMissionComplete,
                                  panels::kMission,       panels::kStation,       panels::kPause,
                                  panels::kMap};

}  // namespace

std::unique_ptr<Player> MakePlayPilot(unsigned seed) { return std::make_unique<PlayPilotPlayer>(seed); }

std::string Autopilot::MissionSeen::Text() const {
    if (standalone) return "fight " + object + " (" + type + ")";
    if (number < 0) return "no mission";
    return std::string(side ? "side mission " : "mission ") + std::to_string(number) + " (" + type + ")";
}

Autopilot::Autopilot(wt::Engine& engine, Options options, std::unique_ptr<Player> player)
    : engine_(engine), opt_(options), player_(std::move(player)) {
    if (!player_) player_ = MakePlayPilot(opt_.seed);
}

Autopilot::~Autopilot() = default;

void Autopilot::Report(const std::string& line) {
    std::ostream& out = opt_.out ? *opt_.out : std::cout;
    out << "autopilot: " << line << std::endl;
}

void Autopilot::Finish(Outcome o, const std::string& why) {
    if (outcome_ != Outcome::Running) return;
    StopPlaying();
    outcome_ = o;
    failure_ = o == Outcome::Failed ? why : "";
    // A goal reached says when and with how much, as it stands at the end.
    Report(o == Outcome::Done ? why + " t=" + Seconds(playTime_) + " money=" + Money() : why);
    engine_.Quit();
}

bool Autopilot::Click(const char* name) {
    const double now = engine_.time().unscaledTime;
    if (now < nextClick_) return false;
    if (wt::ui::Click(name) != wt::ui::ClickResult::Clicked) return false;
    nextClick_ = now + kClickGap;
    screenClock_ = 0;
    wt::Log::Debug(std::string("autopilot: clicked ") + name);
    return true;
}

bool Autopilot::Shown(const char* name) const {
    for (wt::GameObject* g : engine_.FindAllByName(name, true))
        if (g->activeInHierarchy()) return true;
    return false;
}

bool Autopilot::PanelUp(const char* name) const {
    GameMenu* menu = GameMenu::Menu();
    wt::GameObject* p = menu ? menu->FindPanel(name) : nullptr;
    if (!p || !p->activeInHierarchy()) return false;
    // A panel on its way out (fading to nothing) no longer waits for a click.
    auto* panel = p->GetComponent<wt::UIPanel>();
    return !panel || panel->alpha > 0.05f || name == std::string_view(panels::kPause);
}

void Autopilot::StopPlaying() {
    if (!playing_) return;
    player_->Release();
    playing_ = false;
}

std::string Autopilot::Money() const { return std::to_string(std::max(0, GameData::PlayerMoney())); }

// ---- the frame --------------------------------------------------------------------------------

void Autopilot::BeginFrame() {
    if (outcome_ != Outcome::Running) return;
    const wt::TimeState& t = engine_.time();
    playTime_ += t.deltaTime;
    screenClock_ += t.unscaledDeltaTime;

    const std::string scene = engine_.activeScene() ? engine_.activeScene()->name : "";
    if (scene != scene_) OnScene(scene);
    sceneTime_ += t.unscaledDeltaTime;
    if (screenClock_ > opt_.screenTimeLimit) {
        std::string where = lastPanel_.empty() ? scene : scene + " under " + lastPanel_;
        if (scene == "S2") where += " while " + shop_.Doing();
        Finish(Outcome::Failed, "stuck in " + where + " for " + Seconds(screenClock_) + " s");
        return;
    }
    // Behind the loading cover nothing takes a click, and the car must not run on.
    if (const ISceneFlow* flow = Services::Get<ISceneFlow>(); flow && flow->Loading()) {
        StopPlaying();
        screenClock_ = 0;
        return;
    }
    // A full-screen ad is closed as soon as it can be (looked for ten times a second: the
    // look-up walks the scene).
    if (t.frameCount % 6 == 0 && (engine_.Find("AdClose") || engine_.Find("AdRewardClose"))) {
        if (!Click("AdClose")) Click("AdRewardClose");
        return;
    }

    // A new screen is looked at before anything is pressed: its own start has to run first.
    if (sceneTime_ < kSettleTime) return;
    if (scene == "Boot") {
        screenClock_ = std::min(screenClock_, 1.0);
    } else if (scene == "S1") {
        MainMenu();
    } else if (scene == "S2") {
        shop_.Tick(engine_, [this](const char* n) { return Click(n); }, [this](const std::string& l) { Report(l); });
    } else if (scene == "S3") {
        LevelSelect();
    } else if (scene == "S8") {
        Comic();
    } else if (MissionManager::instance.get()) {
        Play(t.deltaTime);
    }
}

void Autopilot::OnScene(const std::string& scene) {
    StopPlaying();
    player_->Reset();
    scene_ = scene;
    sceneTime_ = 0;
    screenClock_ = 0;
    completeSeen_ = false;
    lastPanel_.clear();
    stationMoney_ = -1;
    running_ = {};
    leaving_ = false;
    settingsSteps_ = 0;
    shop_.Reset();
    if (scene.empty()) return;
    if (!stopping_.empty() && scene != "S8") {
        Finish(Outcome::Done, stopping_);
        return;
    }
    Report("scene " + scene + " t=" + Seconds(playTime_));
    if (scene == "S8") Report("comic " + std::to_string(SceneLoader::comixLevel.get()) + " shown");
}

// ---- front end --------------------------------------------------------------------------------

void Autopilot::MainMenu() {
    // The pilot drives with the axes: the joystick scheme, chosen once in the settings.
    if (!controlsChecked_) {
        if (!Shown("PanelSettings")) {
            Click("BtnSettings");
            return;
        }
        if (!Shown("CtrlJoystick") && settingsSteps_ < 3) {
            if (Click("BtnCR")) ++settingsSteps_;
            return;
        }
        if (Click("BtnBack")) {
            controlsChecked_ = true;
            if (settingsSteps_ > 0) Report("controls set to the joystick");
        }
        return;
    }
    Click("BtnContinue");
}

void Autopilot::LevelSelect() {
    // The level select shows the level of the next mission; a locked card is stepped past. A
    // city with side missions left is chosen again first.
    if (!sweep_.empty()) {
        const int want = sweep_ == "S5" ? 0 : 1;
        const game::LevelSelect* select = engine_.FindObjectOfType<game::LevelSelect>();
        if (select && select->level() != want) {
            Click("BtnL");
            return;
        }
    }
    if (Shown("BtnStart")) Click("BtnStart");
    else Click("BtnL");
}

bool Autopilot::MainShown() const {
    for (MissionPoint* m : engine_.FindObjectsOfType<MissionPoint>())
        if (!m->IsAdditive() && !m->activeM && !m->done()) return true;
    return false;
}

int Autopilot::SidesShown() const {
    // One under way counts: while it runs the city hides the others.
    int n = 0;
    for (MissionPoint* m : engine_.FindObjectsOfType<MissionPoint>())
        if (m->IsAdditive() && !m->done()) ++n;
    // The city's own fights count with them: nothing stores them, so they are on offer again
    // each time the city is entered, and the sweep plays each once.
    for (StandaloneKillMission* m : engine_.FindObjectsOfType<StandaloneKillMission>())
        if (!m->activeM && !m->done() && m->playable() && !fightsWon_.count(scene_ + "/" + m->gameObject()->name())) ++n;
    return n;
}

void Autopilot::Comic() {
    // Every page, as a reader would, then on.
    if (Shown("BtnContinue")) Click("BtnContinue");
    else if (Shown("BtnNext")) Click("BtnNext");
    else Click("BtnSkip");
}

// ---- play -------------------------------------------------------------------------------------

void Autopilot::Trace() {
    // WT_PILOT_TRACE=1: where the car is and what the pilot does, twice a game second, on the
    // error stream (the report on the output stays as the checks read it).
    static const bool trace = std::getenv("WT_PILOT_TRACE") != nullptr;
    if (!trace) return;
    const double t = playTime_;
    if (static_cast<int>(t * 2) == static_cast<int>(lastTrace_ * 2)) return;
    lastTrace_ = t;
    wt::GameObject* car = PlayerCarObject();
    const wt::Vec3 p = car ? car->transform()->position() : wt::Vec3{};
    auto* h = PlayerHealth::instance();
    auto* w = CarWeapon::instance();
    std::fprintf(stderr, "trace t=%.1f car=(%.0f,%.0f) y=%.2f hp=%d ammo=%d hit=%s %s\n", t, p.x, p.z, p.y,
                 h ? h->currentHealth : -1, w ? w->bullets : -1,
                 w && w->hit.object ? w->hit.object->name().c_str() : "-", player_->Doing().c_str());
}

bool Autopilot::HeldFast(float dt) {
    wt::GameObject* car = PlayerCarObject();
    if (!car) return false;
    const wt::Vec3 p = car->transform()->position();
    const float dx = p.x - heldAt_.x, dz = p.z - heldAt_.z;
    if (heldSince_ < 0 || dx * dx + dz * dz > kHeldFastReach * kHeldFastReach) {
        heldAt_ = p;
        heldSince_ = playTime_;
        wantedFor_ = 0;
        return false;
    }
    // What the pilot asked for last step.
    if (std::fabs(wt::Input::GetAxis("Vertical")) > 0.3f) wantedFor_ += dt;
    return playTime_ - heldSince_ > kHeldFastTime && wantedFor_ > kHeldFastTime * 0.75;
}

Autopilot::MissionSeen Autopilot::MissionAtCar() const {
    MissionSeen seen;
    wt::GameObject* car = PlayerCarObject();
    if (!car) return seen;
    const wt::Vec3 at = car->transform()->position();
    float best = std::numeric_limits<float>::max();
    auto nearer = [&](const wt::Component* m) {
        const wt::Vec3 d = m->transform()->position() - at;
        const float dist = d.x * d.x + d.y * d.y + d.z * d.z;
        if (dist >= best) return false;
        best = dist;
        seen = {};
        seen.object = m->gameObject()->name();
        seen.type = m->Type().name;
        return true;
    };
    for (MissionPoint* m : engine_.FindObjectsOfType<MissionPoint>()) {
        if (m->activeM || m->done() || !nearer(m)) continue;
        seen.side = m->IsAdditive();
        seen.number = seen.side ? m->GetAdditiveId() : m->GetMissionId();
    }
    // The scene's own fights offer themselves too, outside the mission list.
    for (StandaloneKillMission* m : engine_.FindObjectsOfType<StandaloneKillMission>())
        if (!m->activeM && !m->done() && m->playable() && nearer(m)) seen.standalone = true;
    return seen;
}

Autopilot::MissionSeen Autopilot::ShownMainMission() const {
    MissionSeen seen;
    for (MissionPoint* m : engine_.FindObjectsOfType<MissionPoint>()) {
        if (m->IsAdditive() || m->done()) continue;
        seen.object = m->gameObject()->name();
        seen.type = m->Type().name;
        seen.number = m->GetMissionId();
        break;
    }
    return seen;
}

void Autopilot::Play(float dt) {
    missionClock_ += dt;
    if (missionClock_ > opt_.missionTimeLimit) {
        MissionSeen m = running_.Known() ? running_ : ShownMainMission();
        if (!m.Known()) m = MissionAtCar();  // only side missions left: the nearest
        if (!m.Known())
            Finish(Outcome::Failed, "timed out in " + scene_ + " with no mission shown, while " + player_->Doing());
        else
            Finish(Outcome::Failed, m.Text() + " failed: timed out while " + player_->Doing());
        return;
    }
    std::string panel;
    for (const char* p : kHudPanels)
        if (PanelUp(p)) {
            panel = p;
            break;
        }
    if (panel != lastPanel_) {
        if (lastPanel_ == panels::kStation && stationMoney_ >= 0) {
            if (GameData::PlayerMoney() < stationMoney_)
                Report("paid $" + std::to_string(stationMoney_ - GameData::PlayerMoney()) + " at a station money=" + Money());
            stationMoney_ = -1;
        }
        lastPanel_ = panel;
        screenClock_ = 0;
        if (panel != panels::kMissionComplete) completeSeen_ = false;
    }
    if (panel.empty()) {
        // A paused game with nothing to click (the car held behind the cover) waits.
        if (GameMenu::paused()) {
            StopPlaying();
            return;
        }
        if (!stopping_.empty()) {
            Finish(Outcome::Done, stopping_);
            return;
        }
        if (scene_ == sweep_ && !running_.Known() && engine_.time().frameCount % 30 == 0 && SidesShown() == 0) {
            // Back for the side missions, and none is left: on to the goal, or away by the garage.
            Report("side missions of " + sweep_ + " done");
            sweep_.clear();
            if (!stopAfterSweep_.empty()) {
                Finish(Outcome::Done, stopAfterSweep_);
                return;
            }
            leaving_ = true;
        }
        if (!leaving_ && HeldFast(dt)) {
            // As a player would: out by the pause panel's garage, and back to the city's start.
            char at[48];
            std::snprintf(at, sizeof at, "(%.0f, %.0f)", heldAt_.x, heldAt_.z);
            Report(std::string("held fast at ") + at + " for " + Seconds(kHeldFastTime) + " s while " + player_->Doing() +
                   "; out by the garage money=" + Money());
            leaving_ = true;
        }
        if (leaving_) {
            StopPlaying();
            Click("BtnPause");
            return;
        }
        screenClock_ = 0;
        playing_ = true;
        player_->Step(engine_, dt);
        Trace();
        return;
    }
    if (panel == panels::kStation) {
        // The pilot knows whether it came to buy: the station's panel is its to answer.
        if (stationMoney_ < 0) stationMoney_ = GameData::PlayerMoney();
        playing_ = true;
        player_->Step(engine_, dt);
        return;
    }
    StopPlaying();
    heldSince_ = -1;

    if (panel == panels::kWasted) {
        if (Click("BtnWStart")) {
            // The running mission starts over from its offer, the car from the start point.
            Report("wrecked" + (running_.Known() ? " during " + running_.Text() : std::string()) +
                   "; starting again money=" + Money());
            // A city's own fight goes on without the car (it is not restarted from its offer):
            // its win, when it comes, is still that fight's.
            if (!running_.standalone) running_ = {};
        }
    } else if (panel == panels::kMissionFailed) {
        // Every third failure in a row the garage comes first: what the money buys may be what
        // the mission needs.
        if ((failures_ + 1) % kFailuresBeforeGarage == 0) {
            if (Click("BtnMFGarage")) {
                ++failures_;
                Report(running_.Text() + " failed " + std::to_string(failures_) + " times; to the garage money=" + Money());
            }
        } else if (Click("BtnMFTry")) {
            ++failures_;
            Report(running_.Text() + " failed; trying again money=" + Money());
        }
    } else if (panel == panels::kMissionComplete) {
        if (!completeSeen_) {
            completeSeen_ = true;
            failures_ = 0;
            missionClock_ = 0;
            MissionSeen won = running_;
            running_ = {};
            if (won.standalone) fightsWon_.insert(scene_ + "/" + won.object);
            if (won.Known()) player_->Won(won.object, won.standalone);
            std::string line = won.Text().substr(0, won.Text().find(" (")) + " done t=" + Seconds(playTime_) +
                               " money=" + Money() + " stored:";
            // What the store holds now, for the campaign checks.
            if (won.side && won.number >= 0)
                line += " aMission" + std::to_string(won.number) + "=" + std::to_string(GameData::GetMissionAdditive(won.number));
            line += " cMission=" + std::to_string(GameData::CMission()) + " cShow=" + std::to_string(GameData::ComixShow());
            Report(line);
            if ((won.side || won.standalone) && scene_ == sweep_ && SidesShown() == 0) {
                // The last side mission of the city: the sweep is done with this win.
                Report("side missions of " + sweep_ + " done");
                sweep_.clear();
                stopping_ = stopAfterSweep_;
                leaving_ = stopping_.empty();  // unless the panel's Continue leads away itself
            }
            toGarage_ = !won.side && won.number > 0 && won.number % kGarageEvery == 0;
            if (!won.side && won.number >= 0) {
                if (won.number >= kLastMission) stopping_ = "campaign done";
                else if (opt_.until > 0 && won.number >= opt_.until) stopping_ = "reached mission " + std::to_string(won.number);
                // The level's last win (or the scene's) with side missions still shown: they are
                // played before the goal counts or the next level starts, coming back to the
                // city for them when the win's panel leads away.
                if ((won.number % kMissionsPerLevel == 0 || !MainShown()) && SidesShown() > 0) {
                    sweep_ = scene_;
                    stopAfterSweep_ = stopping_;
                    stopping_.clear();
                    Report("side missions left in " + scene_ + "; they come first");
                }
            }
        }
        // Every few wins, and at the end of a level, by the garage (and the comic on the way).
        Click(toGarage_ ? "BtnMCGarage" : "BtnMCContinue");
    } else if (panel == panels::kMission) {
        MissionSeen offer = MissionAtCar();
        if (player_->WantsMission(offer.object)) {
            if (Click("BtnMStart")) {
                running_ = offer;
                Report(offer.Text() + " accepted t=" + Seconds(playTime_));
            }
        } else {
            Click("BtnMCancel");
        }
    } else if (panel == panels::kPause) {
        if (!leaving_) Click("BtnResume");
        else if (Click("BtnPGarage")) leaving_ = false;
    } else if (panel == panels::kMap) {
        Click("BtnX");
    }
}

}  // namespace game::autopilot
