/*
 * Runs a play session from enable to restart: it places or adopts the player's car, then lists the
 * scene's mission objects and shows the open ones. Starting a mission narrows the shown objects to
 * one and remembers it in currentMission, which RestartMission later reads to choose between
 * ending a side mission and rebuilding a main one. Both lists are rebuilt from the scene before
 * they are filtered, so copies made by a restart are picked up. Car, camera, cover and ads are
 * reached through services, and mission objects through messages.
 */
#include "game/core/mission_manager.h"

#include <algorithm>
#include <charconv>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/core/game_data.h"
#include "game/core/scene_query.h"
#include "game/core/services.h"
#include "game/core/start_point.h"

namespace game {

// The strings are what lookups by name use: RestartPlayer starts its routine as "StopPlayer", so
// that entry and the call must be renamed together.
WT_REGISTER(MissionManager, wt::Behaviour) {
    t.Field("aiDamageEasy", &MissionManager::aiDamageEasy);
    t.Field("aiDamageHard", &MissionManager::aiDamageHard);
    t.Field("aiHealthEasy", &MissionManager::aiHealthEasy);
    t.Field("aiHealthHard", &MissionManager::aiHealthHard);
    t.Field("carShadow", &MissionManager::carShadow);
    t.Field("cMissionId", &MissionManager::cMissionId);
    t.Field("currentMission", &MissionManager::currentMission);
    t.Field("d", &MissionManager::d);
    t.Field("distance", &MissionManager::distance);
    t.Field("height", &MissionManager::height);
    t.Field("heightOffset", &MissionManager::heightOffset);
    t.Field("collisionDamadeVolume", &MissionManager::collisionDamadeVolume);
    t.Field("missionsList", &MissionManager::missionsList);
    t.Field("playerCar", &MissionManager::playerCar);
    t.Field("playerCarList", &MissionManager::playerCarList);
    t.Field("sceneAdditiveMissionsList", &MissionManager::sceneAdditiveMissionsList);
    t.Field("sceneMissionsList", &MissionManager::sceneMissionsList);
    t.Field("screanM", &MissionManager::screanM);
    t.Field("screanMDP", &MissionManager::screanMDP);
    t.Field("screanMPoint", &MissionManager::screanMPoint);
    t.Field("minMV", &MissionManager::minMV);
    t.Field("maxMV", &MissionManager::maxMV);
    t.Field("aiHitAudioClip", &MissionManager::aiHitAudioClip);
    t.Field("mapGameObject", &MissionManager::mapGameObject);
    t.Field("healthBarGameObject", &MissionManager::healthBarGameObject);
    t.Field("arrowGameObject", &MissionManager::arrowGameObject);
    t.Field("despawnerGameObject", &MissionManager::despawnerGameObject);
    t.Field("spawnDistance", &MissionManager::spawnDistance);
    t.Field("despawnDistance", &MissionManager::despawnDistance);
    t.Field("mStart", &MissionManager::mStart);
    t.Op("RefreshMissionList", &MissionManager::RefreshMissionList);
    t.Op("ShowAllMissions", &MissionManager::ShowAllMissions);
    t.Op("RestartMission", &MissionManager::RestartMission);
    t.Routine("StopPlayer", &MissionManager::StopPlayer);
}

namespace {
constexpr const char* kMissionsRoot = "Missions";
constexpr std::string_view kAdditivePrefix = "MissionAdditive_";

std::string MainMissionName(int m) { return "Mission_" + std::to_string(m); }
// Matches the word anywhere in the name, which is looser than the prefix GetAIDFromName strips. An
// object can therefore land in the additive list and still yield no number.
bool IsAdditive(const wt::GameObject* g) { return g->name().find("Additive") != std::string::npos; }

// ---- the player's car -------------------------------------------------------------------

// The car itself is the vehicle folder's: the session reaches it through its service.
wt::GameObject* SceneCarWithHealth() {
    // Without a registered car service this is null, and PlacePlayerCar goes on to its own
    // reference or a template.
    IPlayerCar* c = Services::Get<IPlayerCar>();
    return c ? c->SceneCar() : nullptr;
}

void SetDriving(wt::GameObject* car, bool active) {
    if (car) Call(&IPlayerCar::SetDriving, car, active);
}

// Stops the car's rigid body.
void HoldStill(wt::GameObject* car) {
    if (!car) return;
    if (auto* body = car->GetComponent<wt::Rigidbody>()) body->SetVelocity({});
}

// Switches the box trigger of a mission object, through which the player starts it.
void SetMissionTrigger(wt::GameObject* mission, bool enabled) {
    if (auto* box = mission->GetComponent<wt::BoxCollider>())
        box->SetEnabled(enabled);
    else
        wt::Log::Warn("mission \"" + mission->name() + "\" has no box trigger to switch");
}

// Calls the receivers of `message` on an active mission object, also one that a loading scene
// has not woken yet (the session may come first in the file).
void Tell(wt::GameObject* g, std::string_view message) {
    // An inactive object gets nothing, so callers must activate a mission before telling it
    // anything.
    if (!IsActiveInScene(g)) return;
    // Receivers are collected first because a handler may add or destroy components, which would
    // disturb a walk over the live list. The weak references let the second loop skip a receiver
    // that an earlier handler destroyed.
    std::vector<wt::Ref<wt::Component>> receivers;
    for (auto& c : g->components())
        if (!c->destroying() && c->Type().FindMessage(message)) receivers.emplace_back(c.get());
    for (auto& r : receivers)
        if (wt::Component* c = r.get())
            if (const wt::MessageInfo* m = c->Type().FindMessage(message)) m->call(c, {});
}

}  // namespace

// Overwrites any earlier value, so the last session to wake is the one RestartPlayer acts on.
void MissionManager::Awake() { instance = wt::Ref<MissionManager>(this); }

// The car comes first because the camera and loadout steps need it; it may still be null when
// placing failed. The list must be refreshed before missions are shown, since ShowAllMissions
// walks the lists and only ever switches objects on.
void MissionManager::OnEnable() {
    PlacePlayerCar();
    wt::GameObject* car = playerCar.get();
    if (car && car->name().find("Car4") != std::string::npos)
        Call(&IChaseCamera::SetChase, distance, height, heightOffset);
    if (car) Call(&IPlayerCar::FitLoadout, car);
    RefreshMissionList();
    ShowAllMissions();
    if (!carShadow.empty() && !wt::Engine::Get().Instantiate(carShadow))
        wt::Log::Error("MissionManager on " + name() + ": car shadow template \"" + carShadow.name +
                       "\" could not be created");
    Call(&IAds::ShowInterstitial);
    Call(&IAds::LoadRewarded);
}

void MissionManager::OnDisable() {
    // Deactivation stops the hold routine; let the car go rather than leave it held.
    if (holdingPlayer_ && !gameObject()->activeInHierarchy()) {
        holdingPlayer_ = false;
        SetDriving(playerCar.get(), true);
        Call(&ISceneFlow::ShowCover, false);
    }
}

// Tries three sources in order: the car the service finds, the reference already held, then a new
// instance of the stored car's template. Every failure is logged and leaves the session running
// without a car.
void MissionManager::PlacePlayerCar() {
    // A car already in the scene (or placed by an earlier enable) is the player's car.
    if (wt::GameObject* existing = SceneCarWithHealth()) {
        playerCar = wt::Ref<wt::GameObject>(existing);
        return;
    }
    // Reached when the service reports no car; a reference that is still alive is kept rather than
    // spawning a second one.
    if (playerCar && !playerCar->destroyed()) return;

    int index = GameData::PlayerCCar();
    if (!playerCarList.empty() && (index < 0 || index >= static_cast<int>(playerCarList.size()))) {
        // A garbled store reads as the nearest car there is rather than leaving the player on foot.
        const int nearest = std::clamp(index, 0, static_cast<int>(playerCarList.size()) - 1);
        wt::Log::Warn("MissionManager on " + name() + ": stored car " + std::to_string(index) +
                      " is out of range; using car " + std::to_string(nearest));
        index = nearest;
    }
    // An empty list skips the clamp above, so the range is tested again here before indexing; an
    // unset template in a valid slot ends here too.
    if (index < 0 || index >= static_cast<int>(playerCarList.size()) ||
        playerCarList[static_cast<size_t>(index)].empty()) {
        wt::Log::Error("MissionManager on " + name() + ": no car template for car " +
                       std::to_string(index) + " in playerCarList (" +
                       std::to_string(playerCarList.size()) + " entries); no player car");
        return;
    }
    const wt::TemplateRef& tmpl = playerCarList[static_cast<size_t>(index)];
    wt::GameObject* car = nullptr;
    if (wt::Transform* start = StartPoint::GetStartPoint()) {
        car = wt::Engine::Get().Instantiate(tmpl, start->position(), start->rotation());
    } else {
        wt::Log::Error("MissionManager on " + name() +
                       ": the scene has no StartPoint; the car starts at its template's pose");
        car = wt::Engine::Get().Instantiate(tmpl);
    }
    if (!car)
        wt::Log::Error("MissionManager on " + name() + ": car template \"" + tmpl.name +
                       "\" could not be created");
    // Stores null when creation failed, which the later users of playerCar check for.
    playerCar = wt::Ref<wt::GameObject>(car);
}

void MissionManager::RefreshMissionList() {
    sceneMissionsList.clear();
    sceneAdditiveMissionsList.clear();
    wt::GameObject* root = FindSceneObject(kMissionsRoot);
    if (!root) {
        wt::Log::Error("MissionManager on " + name() + ": the scene has no object named \"" +
                       kMissionsRoot + "\"; no missions");
        // Returning here leaves d unset, so the first refresh that does find the root still hides
        // everything.
        return;
    }
    wt::Transform* t = root->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        wt::GameObject* child = t->GetChild(i)->gameObject();
        if (child->destroyed()) continue;
        // Only the first pass hides. Later refreshes must keep the active states, because a
        // mission may be running or already shown.
        if (!d) child->SetActive(false);
        (IsAdditive(child) ? sceneAdditiveMissionsList : sceneMissionsList).emplace_back(child);
    }
    d = true;
}

// Only activates, never hides. With additive missions 1 to 5 in child order and 2 not open, it
// shows 1, 3 and 4 and stops at the limit of three.
void MissionManager::ShowAllMissions() {
    int shown = 0;
    for (auto& ref : sceneAdditiveMissionsList) {
        wt::GameObject* g = ref.get();
        if (!g) continue;
        int id = GetAIDFromName(g->name());
        if (id < 0) continue;  // unreadable name, already reported
        if (GameData::GetMissionAdditive(id) == -1) {
            g->SetActive(true);
            ++shown;
        }
        if (shown >= 3) break;
    }
    std::string main = MainMissionName(GameData::CMission());
    for (auto& ref : sceneMissionsList) {
        wt::GameObject* g = ref.get();
        if (!g || g->name() != main) continue;
        g->SetActive(true);
        // Has to follow the activation, as Tell skips inactive objects.
        Tell(g, kMsgShowMarker);
        break;
    }
}

// Records m for RestartMission, which finds both the object and its template by that number. The
// kept object is not activated here, and if no name matches, currentMission keeps its old value.
void MissionManager::HideMissionsExcept(int m) {
    cMissionId = m;
    RefreshMissionList();
    std::string keep = MainMissionName(m);
    for (auto& ref : sceneMissionsList) {
        wt::GameObject* g = ref.get();
        if (!g) continue;
        if (g->name() != keep) {
            g->SetActive(false);
        } else {
            SetMissionTrigger(g, false);
            currentMission = ref;
        }
    }
    for (auto& ref : sceneAdditiveMissionsList)
        if (wt::GameObject* g = ref.get()) g->SetActive(false);
}

// Leaves cMissionId alone, so it still names the last main mission; RestartMission tells the two
// kinds apart by the name of currentMission. Unreadable names give -1 and are hidden for any real
// m.
void MissionManager::HideAdditiveMissionsExcept(int m) {
    RefreshMissionList();
    for (auto& ref : sceneAdditiveMissionsList) {
        wt::GameObject* g = ref.get();
        if (!g) continue;
        if (GetAIDFromName(g->name()) == m) {
            SetMissionTrigger(g, false);
            currentMission = ref;
        } else {
            g->SetActive(false);
        }
    }
    for (auto& ref : sceneMissionsList)
        if (wt::GameObject* g = ref.get()) g->SetActive(false);
}

// "MissionAdditive_12 Bridge" loses its prefix to become "12 Bridge", is cut at the blank to "12"
// and returns 12. "MissionAdditive_7" only draws a warning and returns 7.
int MissionManager::GetAIDFromName(std::string_view name) {
    std::string s(name);
    for (size_t at; (at = s.find(kAdditivePrefix)) != std::string::npos;) s.erase(at, kAdditivePrefix.size());
    size_t blank = s.find(' ');
    if (blank == std::string::npos)
        wt::Log::Warn("additive mission name \"" + std::string(name) +
                      "\" has no blank after its number");
    else
        s.resize(blank);
    wt::Log::Debug("additive mission id " + s);
    int id = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    // The whole remainder must be digits: "7b" stops parsing at the b and is rejected, as are an
    // empty text, an overflowing number and a negative one.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || id < 0) {
        wt::Log::Error("additive mission name \"" + std::string(name) +
                       "\" holds no mission number (\"MissionAdditive_<number> <text>\" expected)");
        return -1;
    }
    return id;
}

void MissionManager::RestartMission() {
    if (!currentMission || currentMission->destroyed()) return;
    if (IsAdditive(currentMission.get())) {
        // The running mission is a side mission: there is no template to rebuild it from, and
        // copying the main mission here would leave two of it. It ends; the open missions return.
        Tell(currentMission.get(), kMsgRestartMission);
        RefreshMissionList();
        ShowAllMissions();
        return;
    }
    // From here on it is a main mission, looked up by name so that its pose and parent can be
    // given to the copy.
    std::string wanted = MainMissionName(cMissionId);
    wt::GameObject* old = nullptr;
    for (auto& ref : sceneMissionsList)
        if (ref && ref->name() == wanted) {
            old = ref.get();
            break;
        }
    if (!old) return;
    // Mission 3 uses entry 2; a number of 0 gives -1 and is reported below.
    int index = cMissionId - 1;
    if (index < 0 || index >= static_cast<int>(missionsList.size()) ||
        missionsList[static_cast<size_t>(index)].empty()) {
        wt::Log::Error("MissionManager on " + name() + ": no template for mission " +
                       std::to_string(cMissionId) + " in missionsList (" +
                       std::to_string(missionsList.size()) + " entries)");
        return;
    }
    // Keeping the parent matters as much as the pose, since RefreshMissionList only lists direct
    // children of the missions root.
    wt::Transform* ot = old->transform();
    wt::GameObject* fresh = wt::Engine::Get().Instantiate(missionsList[static_cast<size_t>(index)],
                                                          ot->position(), ot->rotation(), ot->parent());
    // Everything that can fail comes before the old mission is told to end, so a missing template
    // leaves it running.
    if (!fresh) {
        wt::Log::Error("MissionManager on " + name() + ": mission template \"" +
                       missionsList[static_cast<size_t>(index)].name + "\" could not be created");
        return;
    }
    // Later matches go by exact name, so the copy must carry the mission's own name rather than
    // whatever its template gave it.
    fresh->SetName(wanted);
    Tell(currentMission.get(), kMsgRestartMission);
    RefreshMissionList();
    fresh->SetActive(true);
}

void MissionManager::RestartPlayer() {
    MissionManager* mm = instance.get().get();
    if (!mm) {
        wt::Log::Error("RestartPlayer: there is no MissionManager in the scene");
        return;
    }
    // Started even when there is no car; the routine's helpers accept null.
    mm->StartRoutine("StopPlayer");
    wt::GameObject* car = mm->playerCar.get();
    if (!car) return;
    if (wt::Transform* start = StartPoint::GetStartPoint())
        car->transform()->SetPositionAndRotation(start->position(), start->rotation());
    else
        wt::Log::Error("RestartPlayer: the scene has no StartPoint; the car stays where it is");
    // Health is restored even if the car could not be moved.
    Call(&IPlayerCar::RestartHealth, car);
}

// The elapsed time is a member so that a second call can reset the loop already running. If that
// call comes 0.6 seconds in, the car is held for about 1.6 seconds in all, while cover and driving
// are switched just once.
wt::Routine MissionManager::StopPlayer() {
    // A second restart while the car is held only starts the second over again.
    holdElapsed_ = 0;
    if (holdingPlayer_) co_return;
    holdingPlayer_ = true;
    Call(&ISceneFlow::ShowCover, true);
    SetDriving(playerCar.get(), false);
    while (holdElapsed_ < 1.0f) {
        // Repeated each frame so that speed picked up in between is cancelled. The car is read
        // afresh each time, as it may vanish during the wait.
        HoldStill(playerCar.get());
        // Unscaled time lets the hold run out even while game time is slowed or paused.
        holdElapsed_ += wt::Time::unscaledDeltaTime();
        co_await wt::NextFrame();
    }
    SetDriving(playerCar.get(), true);
    Call(&ISceneFlow::ShowCover, false);
    // Cleared last: while it is set, OnDisable knows it has to release the car and cover itself.
    holdingPlayer_ = false;
}

}  // namespace game
