#include "game/autopilot/play_vantage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/autopilot/play_drive.h"
#include "game/combat/car_weapon.h"

namespace game::autopilot {

namespace {

constexpr float kRing = 3;            // m between the rings of places round a target
constexpr int kAround = 40;           // places on a ring
constexpr float kRoomAhead = 3.0f;    // the car's half length and a little: free mesh along the shot
constexpr float kRoomSide = 1.6f;     // and across it
constexpr float kRecheck = 1.0f;      // s between looks for a better spot
constexpr float kKeep = 10;           // m a new spot must save to replace the one driven to
constexpr int kPathsTried = 24;       // places whose way over the mesh is measured
constexpr float kTurnCost = 0.25f;    // m per degree the car must turn on arrival
constexpr float kAimSlack = 1.2f;     // m the car may stand aside of its place
constexpr float kTurnRoom = 5.0f;     // m free all round a place for turning the car there
constexpr float kCrampedCost = 15;    // m a place without that room counts extra
constexpr float kRaisedCost = 20;     // m a place off the road (up the kerb) counts extra

wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }
wt::Vec3 Dir(wt::Vec3 v) {
    v = Flat(v);
    const float l = v.Length();
    return l > 1e-4f ? v / l : wt::Vec3{};
}
float FlatAngle(wt::Vec3 a, wt::Vec3 b) {
    const float c = std::clamp(wt::Dot(Dir(a), Dir(b)), -1.0f, 1.0f);
    return std::acos(c) * 57.29578f;
}

bool Belongs(const wt::Transform* t, const wt::GameObject* target) {
    return t && target && (t == target->transform() || t->IsChildOf(target->transform()));
}

// The gun's sweep as the weapon casts it: a sphere from behind the muzzle that looks through the
// car carrying it. What it strikes first, or null.
const wt::Transform* Sweep(wt::Vec3 origin, wt::Vec3 dir, float radius, float reach, const wt::Rigidbody* own) {
    float travelled = 0;
    wt::RaycastHit h;
    for (int i = 0; i < 8 && travelled < reach; ++i) {
        if (!wt::Physics::SphereCast(origin, radius, dir, h, reach - travelled)) return nullptr;
        if (!own || h.rigidbody != own) return h.transform();
        const float step = h.distance + 0.01f;
        origin = origin + dir * step;
        travelled += step;
    }
    return nullptr;
}

struct Gun {
    wt::Vec3 origin, dir;
    float radius = 1;
    const wt::Rigidbody* own = nullptr;
};

Gun GunOf(const CarWeapon& w) {
    Gun g;
    g.radius = w.bulletAim;
    g.own = w.GetComponentInParent<wt::Rigidbody>();
    if (const wt::Transform* f = w.fixedShootPoint.get()) {
        g.origin = f->position();
        g.dir = f->forward();
    } else {
        const wt::Transform* m = w.shootPoint.get() ? w.shootPoint.get() : w.transform();
        g.dir = m->forward();
        g.origin = m->position() - g.dir * CarWeapon::kShootPointBack;
    }
    return g;
}

// A bomb by its slot's name ("Bomb_2"): the bombs themselves are all called alike.
std::string Called(const wt::GameObject* b) {
    const wt::Transform* p = b->transform()->parent();
    return p ? p->gameObject()->name() : b->name();
}

// The height of the ground (or whatever stands on it, the car itself aside) under a point, from
// a little above it.
bool Ground(wt::Vec3 p, float& y, const wt::Rigidbody* own) {
    bool found = false;
    for (const wt::RaycastHit& h : wt::Physics::RaycastAll(p + wt::Vec3::Up() * 1.5f, wt::Vec3::Down(), 3.0f))
        if (h.rigidbody != own && (!found || h.point.y > y)) y = h.point.y, found = true;
    return found;
}

bool Debug() {
    static const bool d = std::getenv("WT_PILOT_DEBUG") != nullptr;
    return d;
}

}  // namespace

const wt::Transform* GunStrikes(const CarWeapon& weapon) {
    const Gun g = GunOf(weapon);
    return Sweep(g.origin, g.dir.Normalized(), g.radius, CarWeapon::kRange, g.own);
}

bool PartOf(const wt::Transform* t, const wt::GameObject* target) { return Belongs(t, target); }

void Vantage::Reset() { targets_.clear(); }

bool Vantage::Test(const wt::GameObject* target, wt::Vec3 p, Place& out) const {
    const wt::Vec3 at = target->transform()->position();
    const float r = wt::Distance(Flat(p), Flat(at));
    if (r < minRange - 0.5f || r > maxRange + 0.5f) return false;
    const wt::Vec3 shot = Dir(at - p);
    const wt::Vec3 side{shot.z, 0, -shot.x};
    float ground = 0;
    if (!Ground(p, ground, own_)) return false;
    // Free, level ground along and across the shot; a wheel up a kerb tilts the gun over the
    // target. Roomy: free all round, for turning the nose on it there.
    auto free = [&](wt::Vec3 d) {
        wt::NavMeshHit e;
        float y = 0;
        return !wt::NavMesh::Raycast(p, p + d, e) && Ground(p + d, y, own_) && std::fabs(y - ground) <= 0.05f;
    };
    for (wt::Vec3 d : {shot * kRoomAhead, shot * -kRoomAhead, side * kRoomSide, side * -kRoomSide})
        if (!free(d)) return false;
    bool roomy = true;
    for (int k = 0; k < 8 && roomy; ++k) {
        const float b = float(k) * 0.7853982f;
        if (!free(wt::Vec3{std::sin(b), 0, std::cos(b)} * kTurnRoom)) roomy = false;
    }
    // The line must stay open over the ground the car covers while it lines up.
    for (wt::Vec3 off : {wt::Vec3{}, side * kAimSlack, side * -kAimSlack, shot * 2.0f, shot * -2.0f}) {
        const wt::Vec3 stand = p + off;
        const wt::Vec3 sh = Dir(at - stand);
        const wt::Vec3 from = stand + wt::Vec3::Up() * lift_ + wt::Quat::LookRotation(sh) * gunLocal_;
        // The gun fires level along the car: aimed at the target's foot it would dip.
        wt::Vec3 to = at;
        to.y = from.y;
        const wt::Vec3 d = to - from;
        const float len = d.Length();
        if (len + 1 > CarWeapon::kRange || !Belongs(Sweep(from, d / len, gunRadius_ + 0.3f, len + 1, own_), target))
            return false;
    }
    out = Place{};
    out.at = p;
    out.shot = shot;
    out.range = r;
    out.ground = ground;
    out.roomy = roomy;
    return true;
}

Vantage::Target* Vantage::Of(const CarView& car, const CarWeapon& weapon, const wt::GameObject* target) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return !t.object; }),
                   targets_.end());
    const wt::Vec3 at = target->transform()->position();
    for (Target& t : targets_)
        if (t.object.get() == target && wt::Distance(Flat(t.seenAt), Flat(at)) < 1) return &t;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.object.get() == target; }),
                   targets_.end());
    Target t;
    t.object = wt::Ref<wt::GameObject>(const_cast<wt::GameObject*>(target));
    t.seenAt = at;
    if (!wt::NavMesh::HasSurface()) {
        targets_.push_back(std::move(t));
        return &targets_.back();
    }
    // The gun where it sits on the car, and the car's height over the mesh: a place's shot starts
    // where the gun would be with the car standing there nose on.
    const Gun g = GunOf(weapon);
    const wt::Rigidbody* body = weapon.GetComponentInParent<wt::Rigidbody>();
    const wt::Transform* carT = body ? body->gameObject()->transform() : weapon.transform();
    gunLocal_ = carT->InverseTransformPoint(g.origin);
    gunRadius_ = g.radius;
    own_ = body;
    lift_ = 0;
    wt::NavMeshHit under;
    if (wt::NavMesh::SamplePosition(car.position, under, 3)) lift_ = car.position.y - under.position.y;
    for (float r = minRange; r <= maxRange + 0.01f; r += kRing) {
        for (int i = 0; i < kAround; ++i) {
            const float a = (float(i) + (int(r) % 2 ? 0.5f : 0.0f)) * 6.2831853f / float(kAround);
            const wt::Vec3 p = at + wt::Vec3{std::sin(a), 0, std::cos(a)} * r;
            wt::NavMeshHit h;
            if (!wt::NavMesh::SamplePosition(p, h, 1.0f) || wt::Distance(Flat(h.position), Flat(p)) > 0.75f) continue;
            Place pl;
            if (Test(target, h.position, pl)) t.places.push_back(pl);
        }
    }
    // The car stands best on the road: the pavements hold lamps and signs, the kerbs tilt it.
    float lowest = 1e9f;
    for (const Place& p : t.places) lowest = std::min(lowest, p.ground);
    for (Place& p : t.places) p.raised = p.ground > lowest + 0.07f;
    if (Debug()) std::printf("  vantage: %zu open places round %s at (%.0f,%.0f)\n", t.places.size(),
                             target->name().c_str(), at.x, at.z);
    targets_.push_back(std::move(t));
    return &targets_.back();
}

bool Vantage::Spot(const CarView& car, const CarWeapon& weapon, const wt::GameObject* target, float now,
                   wt::Vec3& spot, float* costOut) {
    if (!target) return false;
    Target* t = Of(car, weapon, target);
    if (t->places.empty()) return false;
    const bool keep = t->chosen >= 0 && !t->places[size_t(t->chosen)].rejected;
    if (keep && (now - t->chosenAt < kRecheck ||
                 wt::Distance(Flat(car.position), Flat(t->places[size_t(t->chosen)].at)) < 6)) {
        spot = t->places[size_t(t->chosen)].at;
        if (costOut) *costOut = t->chosenCost - wt::Distance(Flat(t->chosenFrom), Flat(car.position));
        return true;
    }
    // Where the car stands may see it already: then it only turns.
    int here = -1;  // its place
    {
        wt::NavMeshHit h;
        Place pl;
        if (wt::NavMesh::SamplePosition(car.position, h, 1.0f) && Test(target, h.position, pl)) {
            bool dropped = false;  // a place here did not work out before
            for (size_t i = 0; i < t->places.size() && here < 0; ++i)
                if (wt::Distance(Flat(t->places[i].at), Flat(pl.at)) < 2) {
                    if (t->places[i].rejected) dropped = true;
                    else here = int(i);
                }
            if (here < 0 && !dropped) {
                t->places.push_back(pl);
                here = int(t->places.size()) - 1;
            }
        }
    }
    // A first guess by the straight way and the turn, then the mesh's way for the best few.
    struct Guess {
        int i;
        float cost;
    };
    std::vector<Guess> guesses;
    const wt::Vec3 heading = Dir(car.forward);
    for (size_t i = 0; i < t->places.size(); ++i) {
        const Place& p = t->places[i];
        if (p.rejected) continue;
        const wt::Vec3 way = p.at - car.position;
        float c = Flat(way).Length();
        // On the way in the car comes from its side of the place; nose on means little turning.
        c += kTurnCost * FlatAngle(way, p.shot) * 0.5f;
        if (p.raised) c += kRaisedCost;
        if (!p.roomy) c += kCrampedCost;
        guesses.push_back({int(i), c});
    }
    if (guesses.empty()) return false;
    std::sort(guesses.begin(), guesses.end(), [](const Guess& a, const Guess& b) { return a.cost < b.cost; });
    if (guesses.size() > size_t(kPathsTried)) guesses.resize(size_t(kPathsTried));
    int best = -1;
    float bc = 1e9f;
    for (const Guess& gu : guesses) {
        const Place& p = t->places[size_t(gu.i)];
        float len = wt::Distance(Flat(p.at), Flat(car.position));
        wt::Vec3 arrive = p.at - car.position;
        wt::Vec3 leave = arrive;
        wt::NavMeshPath path;
        if (len < 3) {
            arrive = heading;  // the car is there: it only turns
        } else if (wt::NavMesh::CalculatePath(car.position, p.at, path) && path.corners.size() >= 2) {
            if (path.status != wt::NavMeshPathStatus::PathComplete) continue;
            len = path.length();
            const size_t n = path.corners.size();
            leave = path.corners[1] - path.corners[0];
            if (Flat(leave).Length() < 4 && n >= 3) leave = path.corners[2] - path.corners[0];
            arrive = path.corners[n - 1] - path.corners[n - 2];
            if (Flat(arrive).Length() < 4 && n >= 3) arrive = path.corners[n - 1] - path.corners[n - 3];
        }
        // The turns cost: onto the way there (a way that starts behind the car is a turn round),
        // and onto the target on arrival.
        float c = len + kTurnCost * FlatAngle(arrive, p.shot);
        if (len > 4) c += kTurnCost * FlatAngle(heading, leave);
        // Far off the spread widens; close in the car has less time to line up.
        if (p.range > 32) c += (p.range - 32) * 1.5f;
        if (p.range < 16) c += (16 - p.range) * 1.0f;
        if (p.raised) c += kRaisedCost;
        if (!p.roomy) c += kCrampedCost;
        c += float(((seed * 2654435761u) ^ (unsigned(gu.i) * 40503u)) % 100) * 0.03f;  // the seed's tie-break
        if (c < bc) bc = c, best = gu.i;
    }
    if (best < 0) return false;
    if (keep) {
        // The spot driven to stays unless the new one saves a good deal.
        const float keptCost = t->chosenCost - wt::Distance(Flat(t->chosenFrom), Flat(car.position));
        if (bc > keptCost - kKeep) best = t->chosen, bc = std::max(keptCost, 0.0f);
    }
    t->chosen = best;
    t->chosenCost = bc;
    t->chosenAt = now;
    t->chosenFrom = car.position;
    spot = t->places[size_t(best)].at;
    if (costOut) *costOut = bc;
    return true;
}

void Vantage::Reject(const wt::GameObject* target, wt::Vec3 spot) {
    for (Target& t : targets_) {
        if (t.object.get() != target) continue;
        // The places beside it go too: they share its fault.
        for (Place& p : t.places)
            if (wt::Distance(Flat(p.at), Flat(spot)) < 4) p.rejected = true;
        t.chosen = -1;
    }
}

void BombRun::Reset() {
    vantage_.Reset();  // the seed stays
    bomb_ = {};
    haveSpot_ = false;
    onSpotSince_ = -1;
    alignedSince_ = -1;
    turning_ = false;
    backingSince_ = -1;
    backedAt_ = -1e9f;
}

wt::GameObject* BombRun::Pick(const CarView& car, const CarWeapon& weapon, const std::vector<wt::GameObject*>& bombs,
                              float now) {
    wt::GameObject* best = nullptr;
    float bc = 1e9f, current = 1e9f;
    for (wt::GameObject* b : bombs) {
        wt::Vec3 spot;
        float cost = 0;
        if (!vantage_.Spot(car, weapon, b, now, spot, &cost)) continue;
        if (b == bomb_.get()) current = cost;
        if (cost < bc) bc = cost, best = b;
        if (Debug() && !bomb_.get()) std::printf("  vantage: %s from (%.0f,%.0f) costs %.0f\n", Called(b).c_str(), spot.x, spot.z, cost);
    }
    // The bomb under way stays unless another is a good deal nearer.
    if (bomb_.get() && current < 1e8f && bc > current - 15) best = bomb_.get();
    return best;
}

namespace {

// Room for the car to roll on forwards (sign 1) or back (-1): the mesh goes on, level (no kerb to
// climb), and nothing stands in front of the bumper.
bool Room(const CarView& car, const wt::Rigidbody* own, float sign) {
    const wt::Vec3 f = Dir(car.forward) * sign;
    wt::NavMeshHit e;
    if (wt::NavMesh::Raycast(car.position, car.position + f * 3.5f, e)) return false;
    float here = 0, there = 0;
    if (Ground(car.position, here, own) && (!Ground(car.position + f * 3.2f, there, own) || std::fabs(there - here) > 0.08f))
        return false;
    for (const wt::RaycastHit& r : wt::Physics::RaycastAll(car.position + wt::Vec3::Up() * 0.6f, f, 3.2f))
        if (r.rigidbody != own) return false;
    return true;
}

}  // namespace

Stick BombRun::Turn(const CarView& car, const CarWeapon& weapon, wt::Vec3 aim, wt::Vec3 about, float now) {
    Stick stick;
    const float err = PlayDriver::HeadingTo(car, aim);
    const float v = car.velocity;
    const wt::Rigidbody* own = weapon.GetComponentInParent<wt::Rigidbody>();
    auto room = [&](float sign) { return Room(car, own, sign); };
    if (!turning_) {
        turning_ = true;
        phaseSince_ = now;
        // Either way round turns the nose as fast: go on the way the car rolls, room allowing.
        forward_ = v > 0.5f ? room(1) : (v < -0.5f ? !room(-1) : (room(1) || !room(-1)));
    }
    const float d = wt::Distance(Flat(car.position), Flat(about));
    const float along = wt::Dot(Flat(car.position - about), Dir(car.forward));
    const bool stalled = std::fabs(v) < 0.3f && now - phaseSince_ > 1.0f;
    const bool wandered = d > 4.0f && (forward_ ? along > 0 : along < 0);
    if (now - phaseSince_ > 0.4f && (stalled || wandered || !room(forward_ ? 1.0f : -1.0f))) {
        forward_ = !forward_;
        phaseSince_ = now;
    }
    stick.throttle = forward_ ? (std::fabs(err) < 15 ? 0.35f : 0.6f) : (std::fabs(err) < 15 ? -0.4f : -0.7f);
    // The wheels turn the nose by the way the car rolls now, not the way it is asked to.
    const float rolling = v > 0.3f ? 1.0f : (v < -0.3f ? -1.0f : (forward_ ? 1.0f : -1.0f));
    stick.steer = rolling * PlayDriver::SteerFor(err * 3, car);
    // Slowly: a turn at speed ends in the kerb or a parked car.
    if (std::fabs(v) > 3) stick.throttle = v > 0 ? -1.0f : 1.0f;
    return stick;
}

Stick BombRun::Drive(PlayDriver& driver, const CarView& car, const CarWeapon& weapon, wt::GameObject* bomb, float now,
                     std::string& task) {
    Stick stick;
    if (bomb != bomb_.get()) {
        bomb_ = wt::Ref<wt::GameObject>(bomb);
        best_ = 1e9f;
        bestAt_ = now;
        onSpotSince_ = -1;
        alignedSince_ = -1;
        turning_ = false;
        backingSince_ = -1;
    }
    wt::Vec3 spot;
    if (!vantage_.Spot(car, weapon, bomb, now, spot)) {
        haveSpot_ = false;
        task = "no place sees " + Called(bomb);
        stick.handbrake = true;
        return stick;
    }
    if (!haveSpot_ || wt::Distance(Flat(spot), Flat(spot_)) > 1) {
        haveSpot_ = true;
        spot_ = spot;
        best_ = 1e9f;
        bestAt_ = now;
        onSpotSince_ = -1;
    }
    const wt::Vec3 at = bomb->transform()->position();
    const float d = wt::Distance(Flat(car.position), Flat(spot_));
    if (d < best_ - 1) best_ = d, bestAt_ = now;
    const bool onSpot = d < 2.0f || (onSpotSince_ >= 0 && d < 4);
    char buf[96];
    if (!onSpot) {
        if (onSpotSince_ >= 0) turning_ = false;
        onSpotSince_ = -1;
        // No headway for a while: the way there is blocked for a car.
        if (now - bestAt_ > 5) {
            if (Debug()) std::printf("  vantage: no way to (%.0f,%.0f) for %s\n", spot_.x, spot_.z, Called(bomb).c_str());
            vantage_.Reject(bomb, spot_);
            haveSpot_ = false;
        }
        DriveGoal goal;
        goal.point = spot_;
        goal.arriveRadius = 1.0f;
        goal.topSpeed = d < 15 ? 9.0f : 16.0f;
        driver.SetGoal(goal);
        stick = driver.Drive(car, now, 1.0f / 60);
        // The way there starts behind the car (the next spot after a bomb): back out with the
        // wheels turned so the nose swings round, rather than a full-lock turn forwards into the
        // kerb or the parked cars; the driver takes over once the way lies ahead-ish.
        wt::Vec3 next = spot_;
        const std::vector<wt::Vec3>& route = driver.route();
        for (size_t i = 1; i < route.size(); ++i)  // the first is where the car stood when it planned
            if (wt::Distance(Flat(route[i]), Flat(car.position)) > 5) {
                next = route[i];
                break;
            }
        const float off = PlayDriver::HeadingTo(car, next);
        const wt::Rigidbody* own = weapon.GetComponentInParent<wt::Rigidbody>();
        if (backingSince_ < 0 && now - backedAt_ > 3 && d > 10 && std::fabs(off) > 110 && std::fabs(car.velocity) < 5 &&
            Room(car, own, -1)) {
            backingSince_ = now;
            backFrom_ = car.position;
        }
        if (backingSince_ >= 0) {
            const bool stalled = now - backingSince_ > 1.5f && car.velocity > -0.2f;
            if (std::fabs(off) < 70 || stalled || now - backingSince_ > 3.5f ||
                wt::Distance(Flat(car.position), Flat(backFrom_)) > 7 || !Room(car, own, -1)) {
                backingSince_ = -1;
                backedAt_ = now;
            }
        }
        if (backingSince_ >= 0) {
            stick.throttle = car.velocity > 2.5f ? -1.0f : -0.7f;
            stick.steer = car.velocity < 0.3f ? -PlayDriver::SteerFor(off * 3, car) : 0.0f;
            stick.handbrake = false;
            driver.Held(now);  // backing round is headway too
            best_ = d;
            bestAt_ = now;
            std::snprintf(buf, sizeof buf, "backing round for the spot (%.0f,%.0f) for %s", spot_.x, spot_.z,
                          Called(bomb).c_str());
        } else {
            std::snprintf(buf, sizeof buf, "to the spot (%.0f,%.0f) for %s", spot_.x, spot_.z, Called(bomb).c_str());
        }
        task = buf;
        return stick;
    }
    // On the spot: the nose onto the bomb, rolling forward and back about the spot.
    if (onSpotSince_ < 0) {
        onSpotSince_ = now;
        turning_ = false;
    }
    // Aimed by the gun's own line: it sits off the car's middle, and at 30 m a small offset misses.
    const Gun g = GunOf(weapon);
    const float range = std::max(1.0f, wt::Distance(Flat(g.origin), Flat(at)));
    const wt::Vec3 aim = car.position + Dir(at - g.origin) * range;
    const float err = PlayDriver::HeadingTo(car, aim);
    const float onTarget = std::clamp(std::atan(0.35f / range) * 57.29578f, 0.4f, 2.0f);
    if (Debug()) {
        const wt::Transform* st = GunStrikes(weapon);
        std::printf("  gun (%.1f,%.2f,%.1f) dir (%.2f,%.3f,%.2f) r=%.2f v=%.1f %s strikes %s\n", g.origin.x, g.origin.y,
                    g.origin.z, g.dir.x, g.dir.y, g.dir.z, g.radius, car.velocity, forward_ ? "fwd" : "back",
                    st ? st->gameObject()->name().c_str() : "-");
    }
    if (std::fabs(err) < onTarget) {
        if (alignedSince_ < 0) alignedSince_ = now;
        stick.handbrake = true;
        stick.throttle = std::fabs(car.velocity) > 1 ? (car.velocity > 0 ? -1.0f : 1.0f) : 0.0f;
    } else {
        alignedSince_ = -1;
        stick = Turn(car, weapon, aim, spot_, now);
    }
    // Nose on without a hit, or a long time on the spot: the line is not as open as it looked.
    if ((alignedSince_ >= 0 && now - alignedSince_ > 2.0f) || now - onSpotSince_ > 10) {
        if (Debug()) std::printf("  vantage: (%.0f,%.0f) does not reach %s\n", spot_.x, spot_.z, Called(bomb).c_str());
        vantage_.Reject(bomb, spot_);
        haveSpot_ = false;
        alignedSince_ = -1;
    }
    std::snprintf(buf, sizeof buf, "lining up on %s from (%.0f,%.0f), %.0f deg off", Called(bomb).c_str(), spot_.x,
                  spot_.z, err);
    task = buf;
    return stick;
}

}  // namespace game::autopilot
