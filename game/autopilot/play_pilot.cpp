#include "game/autopilot/play_pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "engine/core/automation.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/autopilot/play_aim.h"
#include "game/autopilot/play_defend.h"
#include "game/autopilot/play_drive.h"
#include "game/autopilot/play_kite.h"
#include "game/autopilot/play_vantage.h"
#include "game/combat/car_weapon.h"
#include "game/combat/destructibles.h"
#include "game/core/controls.h"
#include "game/core/game_data.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/enemy_cars.h"
#include "game/enemies/foot_enemies.h"
#include "game/enemies/targets.h"
#include "game/missions/boss_missions.h"
#include "game/missions/defence_missions.h"
#include "game/missions/destroy_missions.h"
#include "game/missions/driving_missions.h"
#include "game/missions/kill_missions.h"
#include "game/missions/mission_point.h"
#include "game/missions/screen_marker.h"
#include "game/missions/stations.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/trailer_controller.h"
#include "game/vehicle/vehicle_controller.h"

namespace game::autopilot {

namespace {

constexpr const char* kSource = "autopilot";
constexpr float kWeaponReach = 46;     // m: a little inside the bullets' reach
constexpr float kLowHealth = 0.35f;    // of the full health: time for a repair
constexpr float kLowAmmo = 0.12f;      // of a full magazine: time for ammunition
constexpr float kStandOff = 15;        // m from a target that does not move
constexpr float kSeenReach = 60;      // m: an enemy nearer than this is one the driver sees
constexpr float kBombStandOff = 16;    // m from a bomb (its blast reaches 5 m)
constexpr float kRocketSafe = 14;      // m: a rocket bursting nearer hurts the car (its blast reaches 10 m)
constexpr float kRocketStandOff = 22;
constexpr float kBrawlerRocketStandOff = 16;  // m from a brawler the rockets are fired from  // m from a big brawler (a boss) when the gun is the rocket launcher

wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }
float FlatDistance(wt::Vec3 a, wt::Vec3 b) { return wt::Distance(Flat(a), Flat(b)); }

bool Live(const wt::Component* c) {
    return c && c->enabled() && c->gameObject() && !c->gameObject()->destroyed() &&
           c->gameObject()->activeInHierarchy();
}

// Killed (its destruction begun), whether or not it is in play.
bool Killed(AIController* a) {
    if (auto* s = dynamic_cast<ShooterAI*>(a)) return s->startDestroy;
    if (auto* m = dynamic_cast<MeleeAI*>(a)) return m->startDestroy;
    if (auto* c = dynamic_cast<EnemyCarAI*>(a)) return c->startDestroy;
    return false;
}

bool Alive(AIController* a) { return Live(a) && !Killed(a); }

bool Marked(const wt::GameObject* g) {
    for (ScreenMarker* m : g->GetComponentsInChildren<ScreenMarker>()) if (Live(m)) return true;
    return false;
}

std::string TypeName(const wt::Component* c) { return c ? c->Type().name : std::string{}; }

bool PanelShown(const char* name) {
    wt::GameObject* g = wt::Engine::Get().Find(name);
    return g && g->activeInHierarchy();
}

enum class Kind { Fight, Destroy, Deliver, Trailer, Race, Escort, SpeedBomb, Other };

Kind KindOf(const wt::Component* m) {
    if (dynamic_cast<const TimedDeliveryMission*>(m)) return Kind::Deliver;
    if (dynamic_cast<const TrailerDeliveryMission*>(m)) return Kind::Trailer;
    if (dynamic_cast<const RaceMission*>(m)) return Kind::Race;
    if (dynamic_cast<const EscortMission*>(m)) return Kind::Escort;
    if (dynamic_cast<const SpeedBombMission*>(m)) return Kind::SpeedBomb;
    if (dynamic_cast<const DestroyMission*>(m) || dynamic_cast<const BombMission*>(m)) return Kind::Destroy;
    if (m) return Kind::Fight;
    return Kind::Other;
}

// What the pilot goes for this step.
struct Aim {
    wt::Ref<wt::GameObject> object;
    wt::Vec3 point;
    std::string what;        // for Doing()
    bool hostile = false;    // shoot at it
    bool moves = false;      // ram / pursue rather than stand off
    float standOff = 0;      // stop this far off and shoot (targets that stand)
    bool ram = false;        // run it down at speed and through
    bool hasSpot = false;    // shoot it from `spot` (where nothing stands in the line)
    wt::Vec3 spot;
};

enum class Errand { None, Repair, Ammo };

// The lap a speed bomb's briefing gives (the children of its "Loop"), in world space.
std::vector<wt::Vec3> BriefedLoop(const wt::Component* m) {
    std::vector<wt::Vec3> out;
    if (!m) return out;
    if (wt::Transform* loop = m->transform()->Find("Loop"))
        for (int i = 0; i < loop->childCount(); ++i) out.push_back(loop->GetChild(i)->position());
    return out;
}

}  // namespace

struct PlayPilot::State {
    unsigned seed;
    PlayDriver driver;
    std::string doing = "idle";
    std::string heading;                  // the offered mission the pilot drives to
    std::map<std::string, int> failures;  // per mission object name
    std::set<std::string> foughtOut;       // the city fights won (on offer again at every visit)
    wt::Ref<wt::Component> running;       // the mission under way (a MissionPoint or a standalone fight)
    std::string runningName;
    Errand errand = Errand::None;
    bool errandVisited = false;
    bool fireHeld = false;
    float fireSince = 0;
    float lastFired = 0;
    // A crewman held at the stand-off a long while without a shot, left alone for a time.
    wt::Ref<wt::GameObject> passed;
    float passedUntil = -1;
    float now = 0;
    // The speed bomb's lap.
    std::vector<wt::Vec3> lap;
    size_t lapNext = 0;
    bool lapBriefed = false;
    // Turret work on a target that stands: how long it has been shot at from the stand-off.
    wt::Ref<wt::GameObject> shotAt;
    float shotSince = 0;
    float closeIn = 0;  // 0..1: comes nearer the longer a target holds out
    float backingFrom = 0, backingUntil = 0, forwardUntil = 0;
    float forwardAway = 0;  // steering out of a stand-off blocked behind: 0 at the target
    NoseTurn noseTurn;  // defending: the nose onto a raider
    wt::Ref<wt::GameObject> ramTarget;
    // A standing target out of sight is shot from a spot that has it in sight.
    wt::Ref<wt::GameObject> towerSpotFor;
    wt::Vec3 towerSpot;
    bool towerSpotFound = false;
    float towerSpotAt = -1e9f;
    // Driving off to open street from a brawler that came near with a wall at the car's tail.
    bool kiting = false;
    wt::Vec3 kitePoint;
    float kiteUntil = -1e9f;
    unsigned kites = 0;
    // Defending several things: the one held first (the others are kept away from, as a thing
    // only comes under attack once the car has come near it).
    wt::Ref<wt::GameObject> holding;
    std::vector<wt::Vec4> keepAway;
    std::vector<wt::Vec4> defended;  // and where they stand in the street: driven round
    wt::Vec3 spot;                   // where the raider `spotFor` is shot from
    wt::Ref<wt::GameObject> spotFor;
    std::map<std::string, int> fullHealth;  // a defended thing's health when first seen
    std::set<std::string> cameNear;         // and those the car has been near in this go
    PinnedEscape pinned;
    float panelSince = -1;  // unscaled time the station's panel came up
    float heldUntil = -1;   // a station holds the car still until about then
    std::vector<std::pair<wt::Ref<wt::GameObject>, bool>> water;  // and whether the mesh runs into it
    wt::Ref<wt::GameObject> lastEnemy;
    // Where the running mission's nearest enemy stood when last seen: one left far behind is
    // parked out of play and comes back when the car returns there.
    bool lastSeen = false;
    wt::Vec3 lastSeenAt;
    // Where each enemy of the running mission was last seen (within sight): one that follows the
    // car off towards a station is parked where it gives up, away from where the last was seen.
    std::vector<std::pair<wt::Ref<wt::GameObject>, wt::Vec3>> sightings;
    bool ramRun = false;
    wt::Vec3 ramPoint;
    // Out of a mission's trigger and in again.
    bool leaving = false;
    float leaveSince = 0;
    float leaveDistance = 14;
    wt::Vec3 leavePoint;
    // Bombs against the clock: where each is shot from.
    BombRun bombRun;

    explicit State(unsigned s) : seed(s), driver(s), bombRun(s) {}

    unsigned Hash(unsigned x) const {
        unsigned h = x * 2654435761u ^ (seed * 40503u + 0x9e3779b9u);
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return h;
    }
};

PlayPilot::PlayPilot(unsigned seed) : s_(std::make_unique<State>(seed)) {}
PlayPilot::~PlayPilot() = default;
PlayPilot::PlayPilot(PlayPilot&&) noexcept = default;
PlayPilot& PlayPilot::operator=(PlayPilot&&) noexcept = default;

void PlayPilot::Release() {
    if (!wt::Engine::Current()) return;
    wt::InputState& in = wt::Input::State();
    in.SetAxisSource("Vertical", kSource, 0);
    in.SetAxisSource("Horizontal", kSource, 0);
    if (s_->fireHeld) in.SetKey(keys::kFire, false);
    in.SetKey(keys::kHandbrake, false);
    s_->fireHeld = false;
}

void PlayPilot::Reset() {
    const unsigned seed = s_->seed;
    auto failures = std::move(s_->failures);
    auto foughtOut = std::move(s_->foughtOut);
    s_ = std::make_unique<State>(seed);
    s_->failures = std::move(failures);
    s_->foughtOut = std::move(foughtOut);
}

std::string PlayPilot::Doing() const { return s_->doing; }

void PlayPilot::Won(const std::string& name, bool cityFight) {
    if (cityFight) s_->foughtOut.insert(name);
}

bool PlayPilot::WantsMission(const std::string& name) const {
    // One mission at a time: an offer met on the way while another is under way is passed by.
    if (s_->running.get() && s_->runningName != name) return false;
    if (s_->foughtOut.count(name)) return false;  // once is what the city's own fight is for
    if (name == s_->heading) return true;
    const bool side = name.find("Additive") != std::string::npos;
    auto it = s_->failures.find(name);
    const int failed = it == s_->failures.end() ? 0 : it->second;
    // A side mission that keeps failing is left for later; a main mission is always taken.
    return side ? failed < 3 : true;
}

namespace {

struct Scene {
    wt::GameObject* car = nullptr;
    VehicleController* vc = nullptr;
    CarView view;
    wt::Transform* carT = nullptr;
};

// Every enemy the player can see that is still fighting.
std::vector<AIController*> Enemies() {
    std::vector<AIController*> out;
    for (AIController* a : wt::Engine::Get().FindObjectsOfType<AIController>()) {
        if (!Alive(a)) continue;
        if (dynamic_cast<EscortTruckAI*>(a)) continue;  // the escorted truck is on our side
        out.push_back(a);
    }
    return out;
}

// Things that must not be shot or rammed: the escorted truck, the defended objects, the woman.
// `defended`: with the defended objects (the rounds do them no harm, only the raiders' blows).
std::vector<wt::Vec3> Friends(bool defended = true) {
    std::vector<wt::Vec3> out;
    wt::Engine& e = wt::Engine::Get();
    for (EscortTruckAI* t : e.FindObjectsOfType<EscortTruckAI>()) if (Live(t)) out.push_back(t->transform()->position());
    if (defended)
        for (DefendedTarget* t : e.FindObjectsOfType<DefendedTarget>()) if (Live(t)) out.push_back(t->transform()->position());
    for (GateHealth* g : e.FindObjectsOfType<GateHealth>()) if (Live(g)) out.push_back(g->transform()->position());
    for (HelpCaller* h : e.FindObjectsOfType<HelpCaller>()) if (Live(h)) out.push_back(h->transform()->position());
    for (RescueMission* r : e.FindObjectsOfType<RescueMission>())
        if (r->woman && r->woman->activeInHierarchy()) out.push_back(r->woman->transform()->position());
    return out;
}

// Where a point sits in the car's frame: x right, z ahead.
wt::Vec3 Local(const Scene& sc, wt::Vec3 p) { return sc.carT->InverseTransformPoint(p); }

// Nothing solid between the car's gun and the target (its own colliders and the car's do not count).
bool ClearShot(const Scene& sc, const wt::GameObject* target, wt::Vec3 p) {
    const wt::Vec3 from = sc.carT->position() + wt::Vec3::Up() * 1.0f;
    wt::Vec3 to = p + wt::Vec3::Up() * 1.0f;
    const wt::Vec3 d = to - from;
    const float len = d.Length();
    if (len < 1) return true;
    const wt::Transform* carRoot = sc.carT->root();
    const wt::Transform* targetRoot = target ? target->transform()->root() : nullptr;
    for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from, d / len, len)) {
        const wt::Transform* t = h.transform();
        if (!t) continue;
        if (t->root() == carRoot) continue;
        if (targetRoot && (t->root() == targetRoot || t->IsChildOf(target->transform()))) return true;
        return false;
    }
    return true;
}

bool InLine(const Scene& sc, wt::Vec3 p, float radius, float reach) {
    const wt::Vec3 l = Local(sc, p);
    return l.z > 0.5f && l.z < reach && std::fabs(l.x) < radius + 0.03f * l.z && std::fabs(l.y) < 5;
}

}  // namespace

void PlayPilot::Step(wt::Engine& engine, float dt) {
    State& s = *s_;
    s.now = static_cast<float>(engine.time().time);
    wt::InputState& in = wt::Input::State();

    // A panel waits for a click: only the station's is ours.
    if (engine.time().timeScale < 0.01f) {
        if (PanelShown("PanelRPoint")) {
            // Buy when it came to buy; Cancel otherwise, or when Buy stays shut (the money ran
            // short on the way) once the panel is up a while.
            const auto& click = wt::automation::Get().click;
            const float up = static_cast<float>(engine.time().unscaledTime);
            if (s.panelSince < 0) s.panelSince = up;
            const bool buy = s.errand != Errand::None;
            if (click) {
                const bool bought = buy && click("BtnRpointBuy");
                if (!bought && (!buy || up - s.panelSince > 1.0f)) click("BtnRpointCancel");
            }
            if (buy) s.errandVisited = true;
            s.heldUntil = static_cast<float>(engine.time().time) + 1.5f;  // the station holds the car a moment
            s.doing = buy ? "buying at the station" : "passing a station";
        } else {
            s.panelSince = -1;
            s.doing = "waiting: a panel is up";
        }
        Release();
        return;
    }

    Scene sc;
    sc.car = PlayerCarObject();
    if (sc.car) {
        sc.vc = sc.car->GetComponent<VehicleController>();
        if (!sc.vc) sc.vc = sc.car->GetComponentInChildren<VehicleController>();
    }
    if (!sc.car || !sc.vc) {
        s.doing = "no car to drive";
        Release();
        return;
    }
    sc.carT = sc.car->transform();
    sc.view.position = sc.carT->position();
    sc.view.forward = Flat(sc.carT->forward());
    if (sc.view.forward.SqrLength() > 1e-6f) sc.view.forward = sc.view.forward.Normalized();
    sc.view.velocity = sc.vc->velocity;
    sc.view.maxSteeringAngle = sc.vc->maxSteeringAngle;
    sc.view.speedSensitiveSteering = sc.vc->speedSensitiveSteering;

    // ---- the mission under way ----
    if (wt::Component* r = s.running.get()) {
        auto* mp = dynamic_cast<MissionPoint*>(r);
        auto* sk = dynamic_cast<StandaloneKillMission*>(r);
        const bool over = mp ? (mp->done() || mp->failed()) : (sk ? sk->done() : true);
        if (mp && mp->failed()) ++s.failures[s.runningName];
        if (over) s.running = {};
    }
    if (!s.running) {
        for (MissionPoint* m : engine.FindObjectsOfType<MissionPoint>())
            if (Live(m) && m->activeM && !m->done() && !m->failed()) {
                s.running = wt::Ref<wt::Component>(m);
                s.runningName = m->gameObject()->name();
                s.lap.clear();
                s.driver.Reset();
                s.bombRun.Reset();
                break;
            }
        if (!s.running)
            for (StandaloneKillMission* m : engine.FindObjectsOfType<StandaloneKillMission>())
                if (Live(m) && m->activeM && !m->done()) {
                    s.running = wt::Ref<wt::Component>(m);
                    s.runningName = m->gameObject()->name();
                    s.driver.Reset();
                    break;
                }
        if (s.running) {
            s.heading.clear();
            s.lastSeen = false;
            s.sightings.clear();
        }
    }
    wt::Component* mission = s.running.get();
    const Kind kind = mission ? KindOf(mission) : Kind::Other;
    const std::string who = mission ? s.runningName + " " + TypeName(mission) : std::string{};
    // Bosses on foot with their crews, fought with the rocket launcher's own rules (for now only
    // there: the other fights are won with the plain ones).
    const bool huntOnFoot = dynamic_cast<BossHuntMission*>(mission) != nullptr;
    // Watchtowers in a walled compound: rockets there go off on walls and gate posts close by.
    const bool towers = dynamic_cast<StructureDestroyMission*>(mission) != nullptr;

    // ---- health and ammunition ----
    PlayerHealth* health = PlayerHealth::instance();
    CarWeapon* weapon = CarWeapon::instance();
    // A rocket's blast (10 m) hurts the car as well; the boss hunt has stricter rules for it.
    const bool rockets = weapon && weapon->weaponType == WeaponType::rocketLauncher;
    const bool huntRockets = huntOnFoot && rockets;
    const int money = GameData::PlayerMoney();
    // A defended thing whose health bar has come down, or that the car has come near (from
    // then on its raiders' blows tell), is being beaten: no leaving it for a repair (it is lost
    // before the car is back); one not yet touched can wait.
    bool beaten = false;
    if (!mission) s.cameNear.clear();
    if (dynamic_cast<DefendTargetsMission*>(mission))
        for (DefendedTarget* t : engine.FindObjectsOfType<DefendedTarget>()) {
            if (!Live(t) || t->cleared() || t->lost()) continue;
            const std::string& n = t->gameObject()->name();
            const int full = s.fullHealth.emplace(n, t->health).first->second;
            if (FlatDistance(t->transform()->position(), sc.view.position) < 25) s.cameNear.insert(n);
            if (t->health < full || s.cameNear.count(n)) beaten = true;
        }
    const bool hurried = kind == Kind::Deliver || kind == Kind::SpeedBomb || kind == Kind::Race ||
                         dynamic_cast<BombMission*>(mission) || dynamic_cast<RescueMission*>(mission) || beaten;
    const float healthShare = health && health->health > 0 ? float(health->currentHealth) / float(health->health) : 1.0f;
    const float ammoShare =
        weapon && weapon->startBullets > 0 ? float(weapon->bullets) / float(weapon->startBullets) : 1.0f;
    ServiceStation* station = nullptr;
    auto nearestStation = [&](StationType t) {
        ServiceStation* best = nullptr;
        float bd = 1e9f;
        for (ServiceStation* st : engine.FindObjectsOfType<ServiceStation>()) {
            if (!Live(st) || st->stationType != t || st->price > money) continue;
            const float d = FlatDistance(st->transform()->position(), sc.view.position);
            if (d < bd) bd = d, best = st;
        }
        return best;
    };
    if (s.errand == Errand::Repair && (healthShare > 0.9f || s.errandVisited)) s.errand = Errand::None;
    if (s.errand == Errand::Ammo && (ammoShare > 0.9f || s.errandVisited)) s.errand = Errand::None;
    if (s.errand == Errand::None) s.errandVisited = false;
    if (s.errand == Errand::None && !hurried) {
        if (healthShare < kLowHealth && nearestStation(StationType::Health)) s.errand = Errand::Repair;
        else if (weapon && ammoShare < kLowAmmo && nearestStation(StationType::Ammo)) s.errand = Errand::Ammo;
    }
    if (s.errand != Errand::None) {
        station = nearestStation(s.errand == Errand::Repair ? StationType::Health : StationType::Ammo);
        if (!station) s.errand = Errand::None;
    }

    // ---- what to go for ----
    Aim aim;
    DriveGoal goal;
    goal.point = sc.view.position;
    bool haveGoal = false;
    const std::vector<AIController*> enemies = Enemies();
    const std::vector<wt::Vec3> friends = Friends();
    // Defending things: the rounds do them no harm, so they do not hold the gun back; the car
    // drives round them (the mesh runs through them).
    const bool defending = dynamic_cast<DefendTargetsMission*>(mission) != nullptr;
    const std::vector<wt::Vec3> fireFriends = defending ? Friends(false) : friends;
    s.defended.clear();
    if (defending) {
        for (DefendedTarget* t : engine.FindObjectsOfType<DefendedTarget>())
            if (Live(t) && !t->cleared()) {
                const wt::Vec3 p = t->transform()->position();
                s.defended.push_back({p.x, 0, p.z, 4.5f});
            }
    }
    std::vector<wt::GameObject*> bombs;  // the live bombs of a bomb mission
    if (dynamic_cast<BombMission*>(mission))
        for (Bomb* b : engine.FindObjectsOfType<Bomb>())
            if (Live(b) && !b->isBoo) bombs.push_back(b->gameObject());
    bool bombRun = false;
    // Only one near enough to be seen counts (a city holds other fights' men far off).
    if (mission) {
        float bd = kSeenReach;
        for (AIController* a : enemies) {
            const float d = FlatDistance(a->transform()->position(), sc.view.position);
            if (d < bd) {
                bd = d;
                s.lastSeenAt = a->transform()->position();
                s.lastSeen = true;
            }
            if (d < kSeenReach) {
                auto it = std::find_if(s.sightings.begin(), s.sightings.end(),
                                       [&](const auto& e) { return e.first.get() == a->gameObject(); });
                if (it != s.sightings.end()) it->second = a->transform()->position();
                else s.sightings.emplace_back(wt::Ref<wt::GameObject>(a->gameObject()), a->transform()->position());
            }
        }
        // Those gone for good (killed) are forgotten.
        std::erase_if(s.sightings, [](const auto& e) {
            wt::GameObject* g = e.first.get();
            AIController* a = g && !g->destroyed() ? g->GetComponent<AIController>() : nullptr;
            return !a || Killed(a);
        });
    }

    // The best enemy to fight: marked ones first, then those near what is defended, then the near.
    auto pickEnemy = [&](float maxRange, wt::Vec3 around, float aroundBonus, bool markedOnly) -> AIController* {
        AIController* best = nullptr;
        float bs = 1e9f;
        for (size_t i = 0; i < enemies.size(); ++i) {
            AIController* a = enemies[i];
            if (dynamic_cast<RouteCarAI*>(a) && kind == Kind::Race) continue;
            const wt::Vec3 p = a->transform()->position();
            const float d = FlatDistance(p, sc.view.position);
            if (d > maxRange) continue;
            const bool marked = Marked(a->gameObject());
            if (markedOnly && !marked && d > 18) continue;
            if (!marked && a->gameObject() == s.passed.get() && s.now < s.passedUntil) continue;
            float score = d;
            if (marked) score -= 40;
            if (a->gameObject() == s.lastEnemy.get()) score -= 20;  // finish what was begun
            if (dynamic_cast<MarkedShooterAI*>(a)) score -= 60;
            if (aroundBonus > 0) score += FlatDistance(p, around) < 25 ? -aroundBonus : 0;
            for (const wt::Vec3& f : friends) if (FlatDistance(p, f) < 20) score -= 25;
            score += float(s.Hash(static_cast<unsigned>(i)) % 100) * 0.02f;  // the seed's tie-break
            if (score < bs) bs = score, best = a;
        }
        return best;
    };
    auto besideFriend = [&](wt::Vec3 p) {
        for (const wt::Vec3& f : friends)
            if (FlatDistance(f, p) < 5) return true;
        return false;
    };
    auto enemyAim = [&](AIController* a) {
        // Shooting past someone at the bumper only feeds it the rounds: deal with it first.
        if (!dynamic_cast<MeleeAI*>(a)) {
            const float da = FlatDistance(a->transform()->position(), sc.view.position);
            for (AIController* o : enemies)
                if (o != a && dynamic_cast<MeleeAI*>(o) &&
                    InLine(sc, o->transform()->position(), 2.5f, std::min(10.0f, da))) {
                    a = o;
                    break;
                }
        }
        s.lastEnemy = wt::Ref<wt::GameObject>(a->gameObject());
        aim.object = wt::Ref<wt::GameObject>(a->gameObject());
        aim.point = a->transform()->position();
        aim.what = a->gameObject()->name();
        // The health bar over it, as a number.
        int hp = -1;
        if (auto* f = dynamic_cast<ShooterAI*>(a)) hp = f->aiHealth;
        else if (auto* m = dynamic_cast<MeleeAI*>(a)) hp = m->aiHealth;
        if (hp >= 0) aim.what += " (" + std::to_string(hp) + ")";
        aim.hostile = true;
        aim.moves = true;
        // Gunmen are shot from just outside their reach, cars from a distance, brawlers from a
        // short way off while they come on; with a weak gun (or none left) brawlers are run down
        // instead, a ram at speed hurting more than the gun.
        const bool rounds = weapon && weapon->bullets > 0;
        const bool weakGun = weapon && weapon->damage < 5;
        // A rocket's blast at the bumper hurts the car too: a brawler that close is run down.
        // A gunman comes on to his reach whatever the car does: with rockets the car holds
        // there and shoots rather than backs away (into what stands behind) and waits.
        wt::NavMeshHit edge;
        const bool blastClose = rockets && dynamic_cast<MeleeAI*>(a) &&
                                FlatDistance(a->transform()->position(), sc.view.position) < 10 &&
                                !wt::NavMesh::Raycast(sc.view.position, a->transform()->position(), edge);
        // A crewman held at the stand-off for long without a shot (round a corner, on a roof) is
        // left for a while: the kings are what the hunt is for.
        if (huntOnFoot && s.shotAt.get() == a->gameObject() && !Marked(a->gameObject()) && s.now - s.shotSince > 10 &&
            s.now - s.lastFired > 10) {
            s.passed = s.shotAt;
            s.passedUntil = s.now + 20;
        }
        // In a hunt a brawler that takes a ram is run down, one that does not (a boss) is shot
        // from well off, backing away as it comes on.
        if (auto* m = dynamic_cast<MeleeAI*>(a); rounds && huntRockets && m && !besideFriend(aim.point)) {
            if (m->aiHealth > 150) aim.standOff = kRocketStandOff;
            else aim.ram = true;
            return;
        }
        // Elsewhere a brawler is slow: the rockets are fired from a stand-off the car backs away
        // to, rather than a ram that leaves it among the crowd at the bumper.
        if (auto* m = dynamic_cast<MeleeAI*>(a); rounds && rockets && m && !defending && !besideFriend(aim.point)) {
            aim.standOff = kBrawlerRocketStandOff;
            return;
        }
        if (blastClose) aim.ram = true;
        else if (rounds && dynamic_cast<EnemyCarAI*>(a)) aim.standOff = 14.0f;
        else if (auto* g = dynamic_cast<ShooterAI*>(a); rounds && g)
            aim.standOff = rockets ? 15.0f : std::min(40.0f, std::max(11.0f, g->attackRange + 6.0f));
        else if (rounds && !weakGun && dynamic_cast<MeleeAI*>(a) && !besideFriend(aim.point) && !defending)
            aim.standOff = 11.0f;
        else if (rounds && !weakGun && dynamic_cast<MeleeAI*>(a) && defending)
            aim.standOff = 8.0f;  // even at the thing: a run at the raider would end in the thing
        else aim.ram = true;  // a brawler at something of ours is run down: the rounds would hit it
    };
    // The nearest thing a marker points at that is not a mission's own start.
    auto markerAim = [&]() -> bool {
        float bd = 1e9f;
        wt::Transform* best = nullptr;
        for (ScreenMarker* m : engine.FindObjectsOfType<ScreenMarker>()) {
            if (!Live(m)) continue;
            wt::Transform* t = m->transform()->parent();
            if (!t || t->gameObject()->GetComponent<MissionPoint>()) continue;
            const float d = FlatDistance(t->position(), sc.view.position);
            if (d < bd) bd = d, best = t;
        }
        if (!best) return false;
        aim.object = wt::Ref<wt::GameObject>(best->gameObject());
        aim.point = best->position();
        aim.what = best->gameObject()->name();
        return true;
    };

    // Drive through a point (a station, a destination, a finish) rather than stop short of it.
    auto driveThrough = [&](wt::Vec3 point, float topSpeed) {
        goal.point = point;
        goal.through = true;
        goal.arriveRadius = 1;
        goal.topSpeed = topSpeed;
        haveGoal = true;
    };

    if (s.errand != Errand::None && station) {
        driveThrough(station->transform()->position(), 14);
        aim.what = s.errand == Errand::Repair ? "the repair station" : "the ammunition station";
        s.doing = (who.empty() ? std::string{} : who + ": ") + "driving to " + aim.what;
    } else if (!mission) {
        // Take the nearest shown mission that is wanted.
        wt::Component* best = nullptr;
        float bd = 1e9f;
        // A fight of the city's own (no stored progress, nothing moves on) only when nothing
        // else is shown.
        auto consider = [&](wt::Component* c, float extra = 0) {
            const std::string n = c->gameObject()->name();
            if (!WantsMission(n)) return;
            const float d = FlatDistance(c->transform()->position(), sc.view.position) + extra +
                            float(s.Hash(static_cast<unsigned>(n.size() * 131 + n.back())) % 100) * 0.03f;
            if (d < bd) bd = d, best = c;
        };
        for (MissionPoint* m : engine.FindObjectsOfType<MissionPoint>())
            if (Live(m) && !m->activeM && !m->done()) consider(m);
        for (StandaloneKillMission* m : engine.FindObjectsOfType<StandaloneKillMission>())
            if (Live(m) && !m->activeM && !m->done() && m->playable()) consider(m, 100000);
        if (best) {
            s.heading = best->gameObject()->name();
            const wt::Vec3 mp = best->transform()->position();
            const float d = FlatDistance(mp, sc.view.position);
            // On the point without an offer (the offer was cancelled, or a retried mission came
            // back under the car): drive out of its trigger and in again.
            if (!s.leaving && d < 2.0f) {
                s.leaving = true;
                s.leaveSince = s.now;
                wt::Vec3 away = Flat(sc.view.position - mp);
                away = away.SqrLength() > 0.25f ? away.Normalized() : -sc.view.forward;
                // A speed bomb wants a run-up to come back in at speed.
                s.leaveDistance = dynamic_cast<SpeedBombMission*>(best) ? 40.0f : 14.0f;
                s.leavePoint = mp + away * s.leaveDistance;
            }
            if (s.leaving && (d > s.leaveDistance - 2 || s.now - s.leaveSince > 8 + s.leaveDistance / 5)) s.leaving = false;
            goal.point = s.leaving ? s.leavePoint : mp;
            goal.through = !s.leaving;
            goal.arriveRadius = s.leaving ? 2.0f : 0.5f;
            goal.topSpeed = 18;
            // A tow against the clock may start the other way round: come to a stop on the
            // point, so the turn round (if the way lies behind) is made slowly, not at speed.
            if (dynamic_cast<TimedDeliveryMission*>(best) && !s.leaving) {
                goal.through = false;
                goal.arriveRadius = 0.8f;
            }
            // The speed bomb starts its meter at the point: come in at speed (the lap is then
            // driven whichever way round the car is heading).
            if (dynamic_cast<SpeedBombMission*>(best) && !s.leaving) goal.topSpeed = 16;
            haveGoal = true;
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s %s %s, %.0f m", s.leaving ? "backing out of" : "driving to",
                          s.heading.c_str(), TypeName(best).c_str(), d);
            s.doing = buf;
        } else {
            s.doing = "no mission shown";
        }
    } else {
        std::string task;
        switch (kind) {
            case Kind::Deliver: {
                auto* m = static_cast<TimedDeliveryMission*>(mission);
                if (m->dp) {
                    aim.point = m->dp->transform()->position();
                    aim.what = m->dp->name();
                } else if (!markerAim()) break;
                driveThrough(aim.point, 20);
                task = "towing to " + aim.what;
                break;
            }
            case Kind::Trailer: {
                auto* m = static_cast<TrailerDeliveryMission*>(mission);
                bool towing = false;
                for (TrailerController* t : engine.FindObjectsOfType<TrailerController>())
                    if (Live(t) && t->tractor.get() == sc.car) towing = true;
                wt::GameObject* to = towing ? m->dp.get() : m->pp.get();
                if (to && to->activeInHierarchy()) {
                    aim.point = to->transform()->position();
                    aim.what = to->name();
                } else if (!markerAim()) break;
                driveThrough(aim.point, towing ? 16 : 20);
                task = (towing ? "towing to " : "fetching the trailer at ") + aim.what;
                break;
            }
            case Kind::Race: {
                auto* m = static_cast<RaceMission*>(mission);
                wt::GameObject* f = m->finishObject.get();
                if (f) {
                    aim.point = f->transform()->position();
                    aim.what = f->name();
                } else if (!markerAim()) break;
                driveThrough(aim.point, 32);
                task = "racing to " + aim.what;
                break;
            }
            case Kind::Escort: {
                auto* m = static_cast<EscortMission*>(mission);
                EscortTruckAI* truck = m->mainAI.get();
                const wt::Vec3 tp = truck ? truck->transform()->position() : sc.view.position;
                AIController* a = pickEnemy(60, tp, 30, false);
                if (a && FlatDistance(a->transform()->position(), tp) < 40) {
                    enemyAim(a);
                    goal.point = aim.point;
                    goal.through = true;
                    goal.topSpeed = 18;
                    task = "fighting " + aim.what + " near the truck";
                } else if (truck) {
                    goal.point = tp - Flat(truck->transform()->forward()) * 10.0f;
                    goal.arriveRadius = 5;
                    goal.topSpeed = 18;
                    aim.what = truck->gameObject()->name();
                    task = "following " + aim.what;
                } else {
                    break;
                }
                haveGoal = true;
                break;
            }
            case Kind::SpeedBomb: {
                auto* m = static_cast<SpeedBombMission*>(mission);
                if (s.lap.empty()) {
                    s.lap = BriefedLoop(m);
                    if (!s.lap.empty()) {
                        // Go on round from the leg the car is on, the way it is heading.
                        auto nearestOf = [&] {
                            size_t n = 0;
                            for (size_t i = 1; i < s.lap.size(); ++i)
                                if (FlatDistance(s.lap[i], sc.view.position) < FlatDistance(s.lap[n], sc.view.position)) n = i;
                            return n;
                        };
                        size_t nearest = nearestOf();
                        const size_t cnt = s.lap.size();
                        const wt::Vec3 fwdLeg = Flat(s.lap[(nearest + 1) % cnt] - s.lap[nearest]);
                        const wt::Vec3 backLeg = Flat(s.lap[(nearest + cnt - 1) % cnt] - s.lap[nearest]);
                        const wt::Vec3 toNearest = Flat(s.lap[nearest] - sc.view.position);
                        const float ahead = wt::Dot(toNearest, sc.view.forward);
                        // Along a leg the car heads either to its far end or from it: the lap
                        // runs the way that needs no turn round.
                        const float f = wt::Dot(fwdLeg, sc.view.forward), bk = wt::Dot(backLeg, sc.view.forward);
                        if ((ahead > 15 ? -wt::Dot(toNearest, fwdLeg) : f) < (ahead > 15 ? -wt::Dot(toNearest, backLeg) : bk)) {
                            std::reverse(s.lap.begin(), s.lap.end());
                            nearest = nearestOf();
                        }
                        s.lapNext = (nearest + 1) % s.lap.size();
                        if (PlayDriver::HeadingTo(sc.view, s.lap[nearest]) < 90 && FlatDistance(s.lap[nearest], sc.view.position) > 20)
                            s.lapNext = nearest;
                        s.lapBriefed = true;
                    }
                }
                if (s.lap.empty()) {
                    s.lapBriefed = false;
                    // A round lap beside the start, the first whose chords the mesh holds.
                    const wt::Vec3 c0 = sc.view.position;
                    const wt::Vec3 f = sc.view.forward;
                    const wt::Vec3 right{f.z, 0, -f.x};
                    const bool surface = wt::NavMesh::HasSurface();
                    const float sides[2] = {(s.seed & 1) ? -1.0f : 1.0f, (s.seed & 1) ? 1.0f : -1.0f};
                    for (float radius : {32.0f, 24.0f, 45.0f}) {
                        for (float side : sides) {
                            const wt::Vec3 centre = c0 + right * (side * radius);
                            std::vector<wt::Vec3> pts;
                            const float a0 = std::atan2(c0.x - centre.x, c0.z - centre.z);
                            for (int i = 1; i <= 12; ++i) {
                                const float a = a0 - side * float(i) * 6.2831853f / 12.0f;
                                pts.push_back(centre + wt::Vec3{std::sin(a), 0, std::cos(a)} * radius);
                            }
                            bool clear = true;
                            wt::Vec3 prev = c0;
                            for (const wt::Vec3& p : pts) {
                                wt::NavMeshHit h;
                                if (surface && wt::NavMesh::Raycast(prev, p, h)) clear = false;
                                prev = p;
                            }
                            if (clear) {
                                s.lap = pts;
                                break;
                            }
                        }
                        if (!s.lap.empty()) break;
                    }
                    if (s.lap.empty()) {
                        // No round lap fits: long legs to far points of the mesh.
                        for (int i = 0; i < 8; ++i) {
                            const float a = float(s.Hash(i) % 628) / 100.0f;
                            wt::NavMeshHit h;
                            const wt::Vec3 p = c0 + wt::Vec3{std::sin(a), 0, std::cos(a)} * 120.0f;
                            if (wt::NavMesh::SamplePosition(p, h, 60)) s.lap.push_back(h.position);
                        }
                        if (s.lap.empty()) s.lap.push_back(c0 + f * 100.0f);
                    }
                    s.lapNext = 0;
                }
                // Aim two points ahead on a round lap so the car keeps rolling round; on a
                // briefed lap (long legs on the streets) at the next corner.
                if (FlatDistance(s.lap[s.lapNext], sc.view.position) < (s.lapBriefed ? 9.0f : 14.0f))
                    s.lapNext = (s.lapNext + 1) % s.lap.size();
                goal.point = s.lap[(s.lapNext + (s.lap.size() > 6 ? 1 : 0)) % s.lap.size()];
                if (s.lapBriefed) {
                    goal.hasThen = true;
                    goal.then = s.lap[(s.lapNext + 1) % s.lap.size()];
                }
                goal.through = true;
                goal.arriveRadius = 1;
                // Round a street corner at about the minimum: a moment under it costs the meter
                // less than a crash.
                goal.minSpeed = s.lapBriefed ? m->minSpeed - 0.5f : m->minSpeed + 3.5f;
                goal.topSpeed = m->minSpeed + (s.lapBriefed ? 9.0f : 6.0f);
                haveGoal = true;
                char buf[96];
                std::snprintf(buf, sizeof buf, "lapping above %.0f m/s (now %.1f)", m->minSpeed, sc.view.velocity);
                task = buf;
                break;
            }
            case Kind::Destroy: {
                // The marked targets; defenders only when they come close. Watchtowers call
                // gunmen as they are hit: the gunmen in sight are dealt with first.
                AIController* near = towers ? nullptr : pickEnemy(14, sc.view.position, 0, false);
                if (towers)
                    for (AIController* e : enemies) {
                        const wt::Vec3 pe = e->transform()->position();
                        const float de = FlatDistance(pe, sc.view.position);
                        if (de < 30 && (!near || de < FlatDistance(near->transform()->position(), sc.view.position)) &&
                            ClearShot(sc, e->gameObject(), pe))
                            near = e;
                    }
                const float nearReach = towers ? 30.0f : 10.0f;
                wt::GameObject* target = nullptr;
                float bd = 1e9f;
                bool isBomb = false;
                for (MissionTarget* t : engine.FindObjectsOfType<MissionTarget>()) {
                    if (!Live(t) || t->health <= 0) continue;
                    const float d = FlatDistance(t->transform()->position(), sc.view.position);
                    if (d < bd) bd = d, target = t->gameObject(), isBomb = false;
                }
                for (Bomb* b : engine.FindObjectsOfType<Bomb>()) {
                    if (!Live(b) || b->isBoo) continue;
                    const float d = FlatDistance(b->transform()->position(), sc.view.position);
                    if (d < bd) bd = d, target = b->gameObject(), isBomb = true;
                }
                // Bombs: the one whose spot to shoot it from is nearest.
                wt::GameObject* bomb = nullptr;
                if (!bombs.empty() && weapon && wt::NavMesh::HasSurface())
                    bomb = s.bombRun.Pick(sc.view, *weapon, bombs, s.now);
                if (bomb) target = bomb, isBomb = true, bombRun = true;
                // Against the bombs' clock a gunman is only fought when the car is worn down.
                if (bombRun && healthShare > 0.4f) near = nullptr;
                if (near && (!target || FlatDistance(near->transform()->position(), sc.view.position) < nearReach)) {
                    bombRun = false;
                    enemyAim(near);
                    goal.point = aim.point;
                    goal.through = true;
                    goal.topSpeed = 14;
                    task = "fighting " + aim.what;
                    haveGoal = true;
                } else if (target) {
                    aim.object = wt::Ref<wt::GameObject>(target);
                    aim.point = target->transform()->position();
                    aim.what = target->name();
                    aim.hostile = true;
                    aim.standOff = isBomb ? kBombStandOff : kStandOff;
                    task = "shooting " + aim.what;
                    haveGoal = true;
                } else if (AIController* a = pickEnemy(200, sc.view.position, 0, false)) {
                    enemyAim(a);
                    goal.point = aim.point;
                    goal.through = true;
                    goal.topSpeed = 16;
                    task = "fighting " + aim.what;
                    haveGoal = true;
                } else if (markerAim()) {
                    goal.point = aim.point;
                    goal.arriveRadius = 6;
                    task = "driving to " + aim.what;
                    haveGoal = true;
                }
                break;
            }
            case Kind::Fight:
            default: {
                wt::Vec3 around = sc.view.position;
                float bonus = 0;
                if (auto* g = dynamic_cast<GateDefenseMission*>(mission); g && g->gate) {
                    around = g->gate->position();
                    bonus = 30;
                }
                const bool markedOnly = dynamic_cast<SpawnerClearMission*>(mission) ||
                                        dynamic_cast<BossHuntMission*>(mission) ||
                                        dynamic_cast<CarHuntMission*>(mission) ||
                                        dynamic_cast<BossMission*>(mission) ||
                                        dynamic_cast<CarBossMission*>(mission);
                AIController* a = nullptr;
                s.keepAway.clear();
                if (dynamic_cast<DefendTargetsMission*>(mission)) {
                    std::vector<DefendedTarget*> held;
                    for (DefendedTarget* t : engine.FindObjectsOfType<DefendedTarget>())
                        if (Live(t) && !t->lost() && t->health > 0) held.push_back(t);
                    auto nearOf = [&](const DefendedTarget* t) {
                        int n = 0;
                        for (AIController* e : enemies)
                            if (FlatDistance(e->transform()->position(), t->transform()->position()) < 22) ++n;
                        return n;
                    };
                    DefendedTarget* focus = nullptr;
                    for (DefendedTarget* t : held)
                        if (t->gameObject() == s.holding.get() && nearOf(t) > 0) focus = t;
                    if (!focus) {
                        float bd = 1e9f;
                        for (DefendedTarget* t : held) {
                            if (nearOf(t) == 0) continue;
                            const float d = FlatDistance(t->transform()->position(), sc.view.position);
                            if (d < bd) bd = d, focus = t;
                        }
                    }
                    if (focus) {
                        s.holding = wt::Ref<wt::GameObject>(focus->gameObject());
                        around = focus->transform()->position();
                        bonus = 40;
                        for (DefendedTarget* t : held)
                            if (t != focus) {
                                const wt::Vec3 p = t->transform()->position();
                                s.keepAway.push_back({p.x, 0, p.z, 27});
                            }
                        a = pickEnemy(60, around, bonus, false);
                        // One beating the car comes first.
                        float bd = 7;
                        for (AIController* e : enemies)
                            if (const float d = FlatDistance(e->transform()->position(), sc.view.position); d < bd)
                                bd = d, a = e;
                        if (a && FlatDistance(a->transform()->position(), around) > 30 &&
                            FlatDistance(a->transform()->position(), sc.view.position) > 15)
                            a = nullptr;  // one that does not come near waits
                    }
                }
                if (!a && s.keepAway.empty()) a = pickEnemy(250, around, bonus, markedOnly);
                if (!a && !s.keepAway.empty()) {
                    goal.point = around;
                    goal.arriveRadius = 12;
                    task = "holding by the defended thing";
                    haveGoal = true;
                } else if (a) {
                    enemyAim(a);
                    goal.point = aim.point;
                    goal.through = true;
                    goal.topSpeed = dynamic_cast<EnemyCarAI*>(a) ? 22 : 15;
                    task = "fighting " + aim.what;
                    haveGoal = true;
                    // A raider behind the thing it beats: shot from where the line is open.
                    if (defending && aim.standOff > 0 && !OpenLine(sc.view.position, aim.object.get(), sc.carT->root())) {
                        std::vector<wt::Vec4> off;
                        for (const wt::Vec4& d : s.defended) off.push_back({d.x, 0, d.z, 5.5f});
                        aim.spot = s.spot;
                        aim.hasSpot = ShootingSpot(sc.view.position, aim.object.get(), sc.carT->root(), aim.standOff,
                                                   off, s.seed, s.spotFor.get() == aim.object.get(), aim.spot);
                        s.spot = aim.spot;
                        s.spotFor = aim.hasSpot ? aim.object : wt::Ref<wt::GameObject>{};
                    }
                } else if (markerAim()) {
                    goal.point = aim.point;
                    goal.arriveRadius = 6;
                    task = "driving to " + aim.what;
                    haveGoal = true;
                } else if (s.lastSeen && FlatDistance(s.lastSeenAt, sc.view.position) > 8) {
                    goal.point = s.lastSeenAt;
                    goal.arriveRadius = 6;
                    task = "looking for the enemies where they were last seen";
                    haveGoal = true;
                } else {
                    s.lastSeen = false;
                    // One out of play (parked where it gave up following): back to where it was seen.
                    const std::pair<wt::Ref<wt::GameObject>, wt::Vec3>* parked = nullptr;
                    for (const auto& e : s.sightings)
                        if (!e.first->activeInHierarchy() &&
                            (!parked || FlatDistance(e.second, sc.view.position) < FlatDistance(parked->second, sc.view.position)))
                            parked = &e;
                    if (parked && FlatDistance(parked->second, sc.view.position) < 8) {
                        // Not woken there: it is not to be found by it.
                        const wt::GameObject* g = parked->first.get();
                        std::erase_if(s.sightings, [g](const auto& e) { return e.first.get() == g; });
                        parked = nullptr;
                    }
                    if (parked) {
                        goal.point = parked->second;
                        task = "looking for the enemies where one was last seen";
                    } else {
                        goal.point = mission->transform()->position();
                        task = "waiting for the enemies";
                    }
                    goal.arriveRadius = 6;
                    haveGoal = true;
                }
                break;
            }
        }
        if (haveGoal) {
            char buf[64];
            std::snprintf(buf, sizeof buf, ", %.0f m", FlatDistance(aim.object ? aim.point : goal.point, sc.view.position));
            s.doing = who + ": " + task + buf;
        } else {
            s.doing = who + ": looking for the objective";
        }
    }

    if (aim.ram) {
        // A run at it that aims past it, so the car is at speed when it hits; the point past it
        // holds once the target is alongside, so the car drives on clear and comes round.
        const wt::Vec3 to = Flat(aim.point - sc.view.position);
        const float d = to.Length();
        const float err = std::fabs(PlayDriver::HeadingTo(sc.view, aim.point));
        if (s.ramTarget.get() != aim.object.get() || !s.ramRun) {
            s.ramTarget = aim.object;
            s.ramRun = true;
            s.ramPoint = aim.point + (d > 0.1f ? to / d : sc.view.forward) * 10.0f;
        } else if (err < 40 && d > 5) {
            s.ramPoint = aim.point + to / std::max(d, 0.1f) * 10.0f;
        }
        if (FlatDistance(s.ramPoint, sc.view.position) < 4) s.ramRun = false;  // next run
        // Past it stands a wall (an enemy at a fence): the run ends at the enemy, and the car
        // backs off for the next when it stops against it.
        wt::NavMeshHit wall;
        if (wt::NavMesh::HasSurface() && wt::NavMesh::Raycast(aim.point, s.ramPoint, wall))
            s.ramPoint = aim.point + Flat(s.ramPoint - aim.point).Normalized() * 0.5f;
        goal.point = s.ramPoint;
        goal.through = true;
        goal.arriveRadius = 1;
        goal.topSpeed = 17;
    }

    // ---- drive ----
    // The kings' streets end in tight corners: a turn there wants a longer back-out.
    goal.backOutLonger = huntOnFoot;
    std::vector<const wt::BoxCollider*> waterBoxes;  // every water box of the scene, for the guard below
    {
        std::vector<wt::Vec4> avoid;
        // Against the clock a station on the way is driven through: its panel stops the clock
        // too, and the way round it leaves the street.
        const bool throughStations = kind == Kind::Deliver || kind == Kind::Trailer;
        for (ServiceStation* st : engine.FindObjectsOfType<ServiceStation>())
            if (Live(st) && st != station && !throughStations) {
                const wt::Vec3 p = st->transform()->position();
                avoid.push_back({p.x, 0, p.z, 7});
            }
        if (!mission) {
            for (MissionPoint* m : engine.FindObjectsOfType<MissionPoint>())
                if (Live(m) && m->gameObject()->name() != s.heading) {
                    const wt::Vec3 p = m->transform()->position();
                    avoid.push_back({p.x, 0, p.z, 5});
                }
            for (StandaloneKillMission* m : engine.FindObjectsOfType<StandaloneKillMission>())
                if (Live(m) && m->gameObject()->name() != s.heading) {
                    const wt::Vec3 p = m->transform()->position();
                    avoid.push_back({p.x, 0, p.z, 6});
                }
        }
        for (WaterKillZone* w : engine.FindObjectsOfType<WaterKillZone>()) {
            if (!Live(w)) continue;
            const std::vector<wt::BoxCollider*> boxes = w->gameObject()->GetComponentsInChildren<wt::BoxCollider>();
            waterBoxes.insert(waterBoxes.end(), boxes.begin(), boxes.end());
            // Water the mesh runs into (a pool on the ground) is kept clear of; water the mesh
            // keeps apart (a canal below the quays, crossed on bridges) needs nothing more.
            auto known = std::find_if(s.water.begin(), s.water.end(),
                                      [&](const auto& e) { return e.first.get() == w->gameObject(); });
            if (known == s.water.end()) {
                const wt::Vec3 c = w->transform()->position();
                wt::NavMeshHit h;
                wt::NavMeshPath path;
                bool open = !wt::NavMesh::HasSurface();
                if (!open && wt::NavMesh::SamplePosition(c, h, 1.5f) && wt::NavMesh::CalculatePath(sc.view.position, h.position, path))
                    open = path.status == wt::NavMeshPathStatus::PathComplete;
                s.water.emplace_back(wt::Ref<wt::GameObject>(w->gameObject()), open);
                known = s.water.end() - 1;
            }
            if (!known->second) continue;
            for (const wt::BoxCollider* b : boxes) {
                const wt::Vec3 sz = b->size;
                const wt::Vec3 ls = b->transform()->lossyScale();
                const wt::Vec3 c = b->transform()->TransformPoint(b->center);
                const float r = 0.5f * std::sqrt(sz.x * ls.x * sz.x * ls.x + sz.z * ls.z * sz.z * ls.z) + 3;
                avoid.push_back({c.x, 0, c.z, r});
            }
        }
        if (kind == Kind::Fight) avoid.insert(avoid.end(), s.keepAway.begin(), s.keepAway.end());
        if (kind == Kind::Fight) avoid.insert(avoid.end(), s.defended.begin(), s.defended.end());
        s.driver.SetAvoid(std::move(avoid));
    }
    if (s.now < s.heldUntil) s.driver.Held(s.now);
    Stick stick;
    if (s.kiting && (aim.standOff <= 0 || s.now > s.kiteUntil || FlatDistance(s.kitePoint, sc.view.position) < 5)) s.kiting = false;
    if (bombRun) {
        std::string task;
        stick = s.bombRun.Drive(s.driver, sc.view, *weapon, aim.object.get(), s.now, task);
        s.doing = who + ": " + task;
    } else if (s.kiting) {
        goal.point = s.kitePoint;
        goal.through = false;
        goal.arriveRadius = 4;
        goal.topSpeed = 14;
        s.driver.SetGoal(goal);
        stick = s.driver.Drive(sc.view, s.now, dt);
        s.doing += ", keeping off";
        haveGoal = true;
    } else if (aim.standOff > 0) {
        // A target that stands: close to the stand-off, then turn the nose on it and hold.
        if (s.shotAt.get() != aim.object.get()) {
            s.shotAt = aim.object;
            s.shotSince = s.now;
            s.closeIn = 0;
        }
        const float d = FlatDistance(aim.point, sc.view.position);
        const float err = PlayDriver::HeadingTo(sc.view, aim.point);
        // A standing target that holds out long (something in the way, the aim off): come
        // closer, never inside a bomb's blast.
        if (!aim.moves) s.closeIn = std::min(1.0f, std::max(0.0f, (s.now - s.shotSince - 8) / 12));
        // Never inside a rocket's own blast (the launcher holds its fire there).
        const float nearest = std::max(aim.standOff == kBombStandOff ? 9.0f : 5.0f, rockets ? 13.0f : 0.0f);
        const float want = std::max(nearest, aim.standOff - (aim.standOff - nearest) * s.closeIn);
        const float v = sc.view.velocity;
        auto tailBlocked = [&] {
            for (const wt::RaycastHit& h : wt::Physics::RaycastAll(sc.view.position + wt::Vec3::Up(), -sc.view.forward, 5.5f))
                if (h.transform() && h.transform()->root() != sc.carT->root()) return true;
            return false;
        };
        // Rockets at a brawler: the car backs away from it, so what stands behind counts.
        const bool brawlerRockets =
            rockets && !defending && !huntOnFoot && aim.object && aim.object->GetComponent<MeleeAI>();
        auto kiteOff = [&] {
            std::vector<wt::Vec3> others;
            for (AIController* o : enemies)
                if (o->gameObject() != aim.object.get()) others.push_back(o->transform()->position());
            wt::Vec3 p;
            if (KiteAway(sc.view.position, sc.view.forward, aim.point, others, 30, s.Hash(++s.kites), p)) {
                s.kiting = true;
                s.kitePoint = p;
                s.kiteUntil = s.now + 6;
            }
        };
        // A standing target behind something (a container, a corner): go on along the way to it
        // until the gun has it in sight, never inside a bomb's blast.
        const bool bomb = aim.standOff == kBombStandOff;
        const bool hiddenView = aim.hasSpot ? FlatDistance(aim.spot, sc.view.position) > 2.5f
                                            : (!aim.moves || huntOnFoot) && d > (bomb ? 7.5f : 5.0f) &&
                                                  !ClearShot(sc, aim.object.get(), aim.point);
        // A standing target held at the stand-off long without a rocket let go (something solid
        // close in front of the launcher holds it back): shot from a spot that has it in the clear.
        const bool stalledShot = rockets && !aim.moves && !bomb && s.now - s.shotSince > 12 && s.now - s.lastFired > 12;
        // Watchtowers behind a yard's wall: shot from a spot that has them in sight.
        const bool spotted = !aim.hasSpot && (dynamic_cast<StructureDestroyMission*>(mission) != nullptr || stalledShot);
        if ((hiddenView || stalledShot) && spotted && (s.towerSpotFor.get() != aim.object.get() ||
                                (s.now - s.towerSpotAt > 8 && FlatDistance(s.towerSpot, sc.view.position) > 4))) {
            s.towerSpotFor = aim.object;
            s.towerSpotAt = s.now;
            s.towerSpotFound = FindFiringSpot(aim.object.get(), aim.point, sc.view.position, sc.carT, 12, 19, s.towerSpot);
            if (std::getenv("WT_PILOT_DEBUG"))
                std::printf("  dbg spot for %s: %d (%.1f,%.1f)\n", aim.what.c_str(), s.towerSpotFound, s.towerSpot.x, s.towerSpot.z);
        }
        // Once hidden, the way in is by the spot (the straight way stops at a wall the target
        // shows over) until the car is there; at the spot and still hidden (the gun sits lower
        // than the look), on towards the target.
        const bool toSpot = spotted && !aim.moves && s.towerSpotFound && s.towerSpotFor.get() == aim.object.get() &&
                            (hiddenView || stalledShot || d > want + 4) && FlatDistance(s.towerSpot, sc.view.position) > 2.5f;
        const bool hidden = hiddenView || (stalledShot && toSpot);
        if (hidden && s.backingUntil <= s.now && s.forwardUntil <= s.now) {
            goal.point = aim.hasSpot ? aim.spot : toSpot ? s.towerSpot : aim.point;
            goal.arriveRadius = aim.hasSpot || toSpot ? 1.5f : bomb ? 7.0f : 4.5f;
            goal.through = false;
            goal.topSpeed = 12;
            // Round a defended thing slowly: at speed the car swings wide into it.
            for (const wt::Vec4& t : s.defended)
                if (FlatDistance({t.x, 0, t.z}, sc.view.position) < 16) goal.topSpeed = 6;
            s.driver.SetGoal(goal);
            stick = s.driver.Drive(sc.view, s.now, dt);
        } else if (s.backingUntil > s.now) {
            // Backing off a target too close: the wheels turned so the nose swings onto it.
            stick.throttle = -1;
            stick.steer = -PlayDriver::SteerFor(err * 1.5f, sc.view);
            // Blocked behind: drive out forwards instead (defending, where the raiders corner
            // the car against the parked cars, past the one that comes on).
            const bool blocked = defending ? std::fabs(v) < 0.4f && s.now - s.backingFrom > 0.8f
                                           : v > -0.4f && s.now - s.backingFrom > 1.6f;
            if (brawlerRockets) {
                // Away from one on foot there is no need for speed: slow enough to stop short of
                // what the tail comes to, and off to open street once it is there.
                if (v < -4.5f) stick.throttle = 0;
                if (tailBlocked()) {
                    s.backingUntil = s.now;
                    kiteOff();
                    stick.throttle = 0.8f;
                }
            }
            if (blocked) {
                s.backingUntil = s.now;
                s.forwardUntil = s.now + 1.5f;
                s.forwardAway = defending && aim.moves ? (err >= 0 ? -1.0f : 1.0f) : 0.0f;
            }
        } else if (s.forwardUntil > s.now) {
            // Past one that comes on (round it, full lock), at one that stands.
            stick.throttle = 0.8f;
            stick.steer = s.forwardAway != 0 ? s.forwardAway : PlayDriver::SteerFor(err, sc.view);
        } else if (toSpot) {
            goal.point = s.towerSpot;
            goal.arriveRadius = 1.5f;
            goal.through = false;
            goal.topSpeed = 12;
            s.driver.SetGoal(goal);
            stick = s.driver.Drive(sc.view, s.now, dt);
        } else if (d > want + (defending ? 6.0f : 4.0f)) {
            goal.point = aim.point;
            goal.arriveRadius = want;
            goal.through = false;
            goal.topSpeed = aim.moves && d < want + 20 ? 9.0f : 16.0f;
            s.driver.SetGoal(goal);
            stick = s.driver.Drive(sc.view, s.now, dt);
        } else if ((huntOnFoot || brawlerRockets) && (d < want - 4 || (std::fabs(err) > 100 && d < want)) &&
                   tailBlocked()) {
            // Backing off a brawler with a wall at the tail pins the car there (and the rockets
            // would set off against it): drive off to open street instead, and face it from there.
            kiteOff();
            stick.throttle = 0.8f;
        } else if (d < want - 4 || (std::fabs(err) > 100 && d < want)) {
            // A backing that follows the last straight on is one: blocked behind, it gives way
            // to driving out forwards.
            if (s.now - s.backingUntil > 0.3f) s.backingFrom = s.now;
            s.backingUntil = s.now + 1.4f;
            stick.throttle = -1;
        } else if (std::fabs(v) > 2.5f) {
            stick.throttle = v > 0 ? -1.0f : 1.0f;  // settle first
            stick.steer = PlayDriver::SteerFor(v > 0 ? err : -err, sc.view);
        } else if (std::fabs(err) < 3) {
            stick.handbrake = true;
            s.noseTurn.Reset();
        } else if (!defending && d < want) {
            // Turn the nose onto it while easing away.
            stick.throttle = -0.6f;
            stick.steer = -PlayDriver::SteerFor(err * 3, sc.view);
        } else if (!defending) {
            stick.throttle = 0.5f;
            stick.steer = PlayDriver::SteerFor(err * 3, sc.view);
        } else {
            stick = s.noseTurn.Step(sc.view, err, d < want, s.now, dt);
        }
        haveGoal = true;
    } else if (haveGoal) {
        s.driver.SetGoal(goal);
        stick = s.driver.Drive(sc.view, s.now, dt);
    } else {
        stick.handbrake = true;
    }

    // Water is the end of the car, whatever the manoeuvre (a back-off, a turn on the quay): the
    // point the car is rolling to in the next moment never lies in it.
    {
        const float v = sc.view.velocity;
        const float way = std::fabs(v) > 0.2f ? (v > 0 ? 1.0f : -1.0f)
                                               : (stick.throttle > 0.05f ? 1.0f : stick.throttle < -0.05f ? -1.0f : 0.0f);
        if (way != 0) {
            // The car's far end and a metre, and the way it needs to stop.
            const float reach = 4.5f + v * v / (2 * 4.5f);
            const wt::Vec3 ahead = sc.view.position + sc.view.forward * (way * reach);
            bool wet = false;
            for (const wt::BoxCollider* b : waterBoxes) {
                const wt::Vec3 l = b->transform()->InverseTransformPoint(ahead + wt::Vec3::Up() * 0.3f) - b->center;
                if (std::fabs(l.x) < b->size.x / 2 && std::fabs(l.y) < b->size.y / 2 && std::fabs(l.z) < b->size.z / 2)
                    wet = true;
            }
            if (wet) {
                // Brake, and from rest away from it.
                stick.throttle = -way;
                stick.handbrake = false;
            }
        }
    }

    // A sliding gate opens as the car comes near: met at speed, its leaf is still in the way (and
    // the car ends up wedged on it), so a gate not yet open that the way leads through is come up
    // to slowly.
    for (SlidingGate* g : engine.FindObjectsOfType<SlidingGate>()) {
        if (!Live(g) || g->aaa >= std::fabs(g->x) - 0.5f) continue;
        const wt::Vec3 n = Flat(g->transform()->forward());
        const wt::Vec3 at = g->transform()->position();
        if (wt::Dot(goal.point - at, n) * wt::Dot(sc.view.position - at, n) >= 0) continue;  // not through it
        const wt::Vec3 to = Flat(at - sc.view.position);
        const float d = to.Length();
        if (d > 16 || d < 0.1f || wt::Dot(to / d, sc.view.forward) < 0.5f) continue;
        const float v = sc.view.velocity;
        if (v > 5) stick.throttle = -1;
        else if (v > 3.5f) stick.throttle = std::min(stick.throttle, 0.2f);
    }

    // Defending: a car pinned for long tries other ways out.
    if (defending && s.pinned.Step(sc.view.position, stick, s.now, s.seed))
        s.driver.Held(s.now);  // the driver's own backing out starts afresh after it

    // ---- fire ----
    bool fire = false;
    if (weapon && weapon->bullets > 0) {
        const float radius = std::max(1.2f, weapon->bulletAim + 0.8f);
        auto clearOfFriends = [&](wt::Vec3 p) {
            const float z = Local(sc, p).z;
            for (const wt::Vec3& f : fireFriends)
                if (InLine(sc, f, 3.0f, z + 4)) return false;
            return true;
        };
        // A rocket flies straight off the launcher and goes off on the first thing it meets: in
        // a hunt it is fired only at what stands squarely in line, with nothing close in front of
        // the launchers (a wall, a lamp post, a brawler at the bumper) for its blast to catch the car.
        const float aimRadius = huntRockets ? 0.9f : radius + 0.5f;
        const float lineRadius = huntRockets ? 0.9f : radius;
        bool launchersClear = true;
        if (huntRockets) {
            for (AIController* o : enemies)
                if (InLine(sc, o->transform()->position(), 3.0f, kRocketSafe)) launchersClear = false;
            for (CarWeapon* w : engine.FindObjectsOfType<CarWeapon>()) {
                if (!launchersClear) break;
                if (!Live(w) || !w->shootPoint || w->transform()->root() != sc.carT->root()) continue;
                const wt::Vec3 dir = w->shootPoint->forward();
                const wt::Vec3 side = wt::Cross(wt::Vec3::Up(), dir).Normalized() * 0.35f;
                const wt::Vec3 muzzle = w->shootPoint->position();
                auto blocked = [&](wt::Vec3 from, wt::Vec3 d, float len) {
                    for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from, d, len))
                        if (h.transform() && h.transform()->root() != sc.carT->root()) return true;
                    return false;
                };
                // The rocket sets off from a point behind the muzzle, inside the car: a wall at the
                // tail is as bad as one at the nose.
                if (blocked(muzzle, -dir, CarWeapon::kShootPointBack + 1)) launchersClear = false;
                for (float k : {-1.0f, 0.0f, 1.0f})
                    if (blocked(muzzle + side * k, dir, kRocketSafe)) launchersClear = false;
            }
        }
        auto clearOfBlast = [&](wt::Vec3 p) {
            return !huntRockets || (launchersClear && FlatDistance(p, sc.view.position) >= kRocketSafe);
        };
        if (!bombs.empty()) {
            // A bomb is shot when the gun's line strikes it (never one near enough to blast the car).
            const wt::Transform* struck = GunStrikes(*weapon);
            for (wt::GameObject* b : bombs)
                if (PartOf(struck, b) && FlatDistance(b->transform()->position(), sc.view.position) > 7.5f) fire = true;
        } else if (aim.hostile && aim.object && InLine(sc, aim.point, aimRadius, kWeaponReach) &&
                   clearOfFriends(aim.point) && clearOfBlast(aim.point) && ClearShot(sc, aim.object.get(), aim.point)) {
            fire = true;
        }
        if (!fire && kind != Kind::Race && kind != Kind::SpeedBomb)
            for (AIController* a : enemies) {
                const wt::Vec3 p = a->transform()->position();
                if (dynamic_cast<RouteCarAI*>(a) && kind == Kind::Race) continue;
                if (InLine(sc, p, lineRadius, 32) && clearOfFriends(p) && clearOfBlast(p) && ClearShot(sc, a->gameObject(), p)) {
                    fire = true;
                    break;
                }
            }
    }
    // A rocket that bursts within its blast's reach of the car hurts the car as much as what it
    // hits: none into a wall, a post or an enemy at the bumper, nor with something at the tail
    // (the launcher lets it go a car's length behind its mouth).
    // (A gun car at the bumper is traded blows with: it does not wait.)
    const bool carFight = aim.object && aim.object->GetComponent<EnemyCarAI>();
    if (fire && rockets && !carFight) {
        constexpr float kBlastReach = 11;
        const float back = CarWeapon::kShootPointBack + 0.5f;
        const wt::Vec3 fwd = sc.carT->forward();
        const wt::Vec3 muzzle = weapon->shootPoint ? weapon->shootPoint->position() : sc.view.position + wt::Vec3::Up();
        if (FirstHitAhead(sc.carT, muzzle, -fwd, back) < back ||
            FirstHitAhead(sc.carT, muzzle - fwd * back, fwd, back + kBlastReach) < back + kBlastReach)
            fire = false;
        for (AIController* a : enemies)
            if (InLine(sc, a->transform()->position(), 3.0f, kBlastReach)) fire = false;  // the rocket grazes it
    }
    if (fire) s.lastFired = s.now;
    if (fire && !s.fireHeld) s.fireSince = s.now;
    if (fire && s.fireHeld && s.now - s.fireSince > 1.5f) {
        // Let go for a step now and then: a press the game missed (a panel was up) is made again.
        in.SetKey(keys::kFire, false);
        s.fireHeld = false;
        s.fireSince = s.now;
    } else if (fire != s.fireHeld) {
        in.SetKey(keys::kFire, fire);
        s.fireHeld = fire;
    }

    // WT_PILOT_DEBUG=1: the stick, the route and what stands in front, twice a game second.
    static const bool dbg = std::getenv("WT_PILOT_DEBUG") != nullptr;
    if (dbg && static_cast<int>(s.now * 2) != static_cast<int>((s.now - dt) * 2))
        std::printf("  dbg v=%.1f thr=%.2f st=%.2f hb=%d route=%zu rev=%d\n", sc.view.velocity, stick.throttle, stick.steer,
                    stick.handbrake, s.driver.route().size(), s.driver.reversing());
    if (dbg && static_cast<int>(s.now * 2) != static_cast<int>((s.now - dt) * 2)) {
        for (const wt::Vec3& r : s.driver.route()) std::printf(" (%.0f,%.0f)", r.x, r.z);
        for (float up : {0.3f, 0.8f, 1.5f})
            for (const wt::RaycastHit& h : wt::Physics::RaycastAll(sc.view.position + wt::Vec3::Up() * up, sc.view.forward, 5))
                if (h.transform() && h.transform()->root() != sc.carT->root())
                    std::printf(" [%.1f:%s/%s]", up, h.transform()->root()->gameObject()->name().c_str(), h.transform()->gameObject()->name().c_str());
        std::printf("\n");
    }
    in.SetAxisSource("Vertical", kSource, stick.throttle);
    in.SetAxisSource("Horizontal", kSource, stick.steer);
    in.SetKey(keys::kHandbrake, stick.handbrake);
    (void)haveGoal;
}

}  // namespace game::autopilot
