#include "game/autopilot/play_drive.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "game/world/city_block.h"

namespace game::autopilot {

namespace {

constexpr float kBrake = 6;            // m/s^2 the plan counts on for braking
constexpr float kReplanEvery = 1.5f;   // s, while the goal moves
constexpr float kGoalMoved = 4;        // m the goal may move before the route is planned again
constexpr float kOffRoute = 7;         // m off the route before it is planned again
constexpr float kStuckSpeed = 0.7f;    // m/s: pushing slower than this is stuck
constexpr float kStuckTime = 1.0f;     // s of pushing before backing out
constexpr float kReverseTime = 1.3f;   // s backing out
constexpr float kNoHeadway = 7;        // s without getting 2 m nearer before backing out and replanning
constexpr float kCornerPush = 2.2f;    // m the route's corners move away from what they turn round
constexpr float kBlockedRadius = 1.8f; // m round what the nose stuck on
constexpr float kBlockedFor = 30;      // s a stuck place is remembered

wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

// Unit flat direction, zero for a zero vector.
wt::Vec3 Dir(wt::Vec3 v) {
    v = Flat(v);
    const float l = v.Length();
    return l > 1e-4f ? v / l : wt::Vec3{};
}

float TurnAngle(wt::Vec3 a, wt::Vec3 b) {
    return std::acos(Clamp(wt::Dot(Dir(a), Dir(b)), -1, 1)) * 57.29578f;
}

}  // namespace

// ---- the street map -------------------------------------------------------------------------

int StreetMap::Node(wt::Vec3 p) {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (wt::Distance(Flat(nodes_[i]), Flat(p)) < 1.0f) return static_cast<int>(i);
    nodes_.push_back(p);
    links_.emplace_back();
    return static_cast<int>(nodes_.size()) - 1;
}

void StreetMap::Build() {
    nodes_.clear();
    roads_.clear();
    links_.clear();
    for (const CityBlock* b : wt::Engine::Get().FindObjectsOfType<CityBlock>()) {
        const wt::Vec3 c = b->transform()->position();
        const float h = b->size * 0.5f;
        const wt::Vec3 corner[4] = {{c.x - h, c.y, c.z - h}, {c.x + h, c.y, c.z - h}, {c.x + h, c.y, c.z + h},
                                    {c.x - h, c.y, c.z + h}};
        const bool water = b->lot == world::LotKind::Water;
        // Edges: south, east, north, west.
        for (int e = 0; e < 4; ++e) {
            if (water && ((e == 1 && !b->bridgeEast) || (e == 3 && !b->bridgeWest))) continue;
            const int a = Node(corner[e]), z = Node(corner[(e + 1) % 4]);
            bool known = false;
            for (const Road& r : roads_) known = known || (r.a == a && r.b == z) || (r.a == z && r.b == a);
            if (known) continue;
            // The mesh must hold the road from end to end (a barricade or a wall closes it).
            wt::NavMeshHit ha, hz, edge;
            if (!wt::NavMesh::SamplePosition(nodes_[a], ha, 2) || !wt::NavMesh::SamplePosition(nodes_[z], hz, 2)) continue;
            if (wt::NavMesh::Raycast(ha.position, hz.position, edge)) continue;
            nodes_[a] = ha.position;
            nodes_[z] = hz.position;
            roads_.push_back({a, z});
        }
    }
    for (const Road& r : roads_) {
        const float len = wt::Distance(Flat(nodes_[r.a]), Flat(nodes_[r.b]));
        links_[r.a].push_back({r.b, len});
        links_[r.b].push_back({r.a, len});
    }
    if (roads_.empty()) {
        nodes_.clear();
        links_.clear();
    }
}

int StreetMap::Nearest(wt::Vec3 p, wt::Vec3& foot) const {
    int best = -1;
    float bd = 1e9f;
    for (size_t i = 0; i < roads_.size(); ++i) {
        const wt::Vec3 a = nodes_[roads_[i].a], b = nodes_[roads_[i].b];
        const wt::Vec3 ab = Flat(b - a);
        const float t = Clamp(wt::Dot(Flat(p - a), ab) / std::max(1e-4f, ab.SqrLength()), 0, 1);
        const wt::Vec3 f = a + (b - a) * t;
        const float d = wt::Distance(Flat(f), Flat(p));
        if (d < bd) bd = d, best = static_cast<int>(i), foot = f;
    }
    return best;
}

std::vector<wt::Vec3> StreetMap::Route(wt::Vec3 from, wt::Vec3 to, wt::Vec3 heading, float turnCost) const {
    std::vector<wt::Vec3> out;
    if (roads_.empty()) return out;
    wt::Vec3 f0, f1;
    const int r0 = Nearest(from, f0), r1 = Nearest(to, f1);
    if (r0 < 0 || r1 < 0) return out;
    out.push_back(from);
    if (wt::Distance(Flat(f0), Flat(from)) > 2) out.push_back(f0);
    if (r0 != r1) {
        // Shortest way over the crossings from either end of the first road to either end of the last.
        const size_t n = nodes_.size();
        std::vector<float> dist(n, 1e9f);
        std::vector<int> prev(n, -1);
        using Item = std::pair<float, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        for (int e : {roads_[r0].a, roads_[r0].b}) {
            dist[e] = wt::Distance(Flat(f0), Flat(nodes_[e]));
            if (wt::Dot(Flat(nodes_[e] - from), heading) < 0) dist[e] += turnCost;  // a turn round first
            open.push({dist[e], e});
        }
        while (!open.empty()) {
            auto [d, u] = open.top();
            open.pop();
            if (d > dist[u]) continue;
            for (auto [v, len] : links_[u])
                if (d + len < dist[v]) {
                    dist[v] = d + len;
                    prev[v] = u;
                    open.push({dist[v], v});
                }
        }
        int end = -1;
        float bd = 1e9f;
        for (int e : {roads_[r1].a, roads_[r1].b}) {
            const float d = dist[e] + wt::Distance(Flat(nodes_[e]), Flat(f1));
            if (d < bd) bd = d, end = e;
        }
        if (end < 0 || bd > 1e8f) return {};
        std::vector<wt::Vec3> mid;
        for (int v = end; v >= 0; v = prev[v]) mid.push_back(nodes_[v]);
        out.insert(out.end(), mid.rbegin(), mid.rend());
    }
    if (wt::Distance(Flat(f1), Flat(out.back())) > 1) out.push_back(f1);
    return out;
}

float PlayDriver::HeadingTo(const CarView& car, wt::Vec3 p) {
    const wt::Vec3 d = Dir(p - car.position);
    if (d.SqrLength() < 1e-6f) return 0;
    const wt::Vec3 f = Dir(car.forward);
    const float cross = f.z * d.x - f.x * d.z;  // right positive (y up, z forward)
    return std::atan2(cross, wt::Dot(f, d)) * 57.29578f;
}

float PlayDriver::SteerFor(float headingError, const CarView& car) {
    const float speed = std::fabs(car.velocity);
    const float maxAngle =
        std::max(1.0f, car.maxSteeringAngle / (speed / 100.0f * car.speedSensitiveSteering + 1.0f));
    return Clamp(headingError * 1.3f / maxAngle, -1, 1);
}

void PlayDriver::Reset() {
    hasGoal_ = false;
    route_.clear();
    seg_ = 0;
    plannedAt_ = -1e9f;
    arrived_ = false;
    pushing_ = 0;
    reverseUntil_ = -1;
    best_ = 1e9f;
    bestAt_ = lastTime_;
    replans_ = 0;
    blocked_.clear();
}

void PlayDriver::SetGoal(const DriveGoal& g) {
    const bool moved = !hasGoal_ || wt::Distance(Flat(g.point), Flat(plannedFor_)) > kGoalMoved;
    if (moved && hasGoal_ && wt::Distance(Flat(g.point), Flat(goal_.point)) > 15) {
        best_ = 1e9f;  // a new goal: headway counts afresh
        bestAt_ = lastTime_;
        replans_ = 0;
    }
    goal_ = g;
    if (!hasGoal_) {
        best_ = 1e9f;
        bestAt_ = lastTime_;
    }
    hasGoal_ = true;
    if (moved) plannedAt_ = -1e9f;  // plan at the next step
}

void PlayDriver::Plan(const CarView& car, float time) {
    plannedAt_ = time;
    plannedFor_ = goal_.point;
    route_.clear();
    seg_ = 0;
    fromStreets_ = false;
    wt::NavMeshHit a, b, edge;
    const bool onMesh = wt::NavMesh::SamplePosition(car.position, a, 4) &&
                        wt::NavMesh::SamplePosition(goal_.point, b, 10);
    if (onMesh && wt::NavMesh::Raycast(a.position, b.position, edge)) {
        if (!streetsBuilt_) {
            streets_.Build();
            streetsBuilt_ = true;
        }
        // At speed (or towing) a turn round costs more than a block's detour.
        const float turnCost = std::fabs(car.velocity) > 9 ? 90.0f : 0.0f;
        std::vector<wt::Vec3> roads = streets_.Route(car.position, goal_.point, Dir(car.forward), turnCost);
        if (roads.size() >= 2) {
            // Along the roads to the road nearest the goal, then the mesh's way from there
            // (the goal may stand off the road: on a pavement, behind a gate).
            const wt::Vec3 off = roads.back();
            roads.pop_back();
            wt::NavMeshPath p;
            if (wt::NavMesh::CalculatePath(off, b.position, p) && p.corners.size() >= 2) {
                roads.insert(roads.end(), p.corners.begin(), p.corners.end());
            } else {
                roads.push_back(off);
            }
            route_ = roads;
            fromStreets_ = true;
        } else {
            wt::NavMeshPath p;
            if (wt::NavMesh::CalculatePath(a.position, b.position, p) && p.corners.size() >= 2) route_ = p.corners;
        }
    }
    if (route_.size() < 2) {
        route_ = {car.position, goal_.point};
    } else {
        route_.front() = car.position;
        if (wt::Distance(Flat(route_.back()), Flat(goal_.point)) > 0.5f) route_.push_back(goal_.point);
        if (!fromStreets_) {
            // The mesh keeps an agent's width from walls, a car needs more: push each corner away
            // from the inside of its turn while the mesh holds the pushed point.
            for (size_t i = 1; i + 1 < route_.size(); ++i) {
                const wt::Vec3 in = Dir(route_[i] - route_[i - 1]);
                const wt::Vec3 out = Dir(route_[i + 1] - route_[i]);
                const wt::Vec3 inside = Dir(out - in);
                if (inside.SqrLength() < 1e-6f) continue;
                const wt::Vec3 pushed = route_[i] - inside * kCornerPush;
                wt::NavMeshHit h;
                if (!wt::NavMesh::Raycast(route_[i], pushed, h)) route_[i] = pushed;
                else route_[i] = route_[i] + (h.position - route_[i]) * 0.5f;
            }
        }
    }
    Detour();
    if (goal_.hasThen) route_.push_back(goal_.then);
    // A small per-seed jitter on replans after a failure to get through, so a retry differs.
    if (replans_ > 0 && route_.size() > 2) {
        const float j = static_cast<float>((seed_ * 2654435761u + replans_ * 40503u) % 1000) / 1000.0f - 0.5f;
        route_[1] = route_[1] + wt::Vec3{j * 3, 0, -j * 3};
    }
}

void PlayDriver::Detour() {
    // A leg that passes through a place to keep clear of goes round it on the nearer side.
    std::vector<wt::Vec4> keep = avoid_;
    for (const wt::Vec4& b : blocked_)
        if (lastTime_ - b.y < kBlockedFor) keep.push_back({b.x, 0, b.z, b.w});
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (size_t i = 0; i + 1 < route_.size() && route_.size() < 40; ++i) {
            const wt::Vec3 a = Flat(route_[i]), b = Flat(route_[i + 1]);
            for (const wt::Vec4& c : keep) {
                const wt::Vec3 o{c.x, 0, c.z};
                if (wt::Distance(b, o) < c.w || wt::Distance(a, o) < c.w * 0.8f) continue;  // starts or ends inside
                const wt::Vec3 ab = b - a;
                const float t = Clamp(wt::Dot(o - a, ab) / std::max(1e-4f, ab.SqrLength()), 0, 1);
                const wt::Vec3 near = a + ab * t;
                const float d = wt::Distance(near, o);
                if (d >= c.w) continue;
                wt::Vec3 side = Dir(near - o);
                if (side.SqrLength() < 1e-6f) side = Dir(wt::Vec3{ab.z, 0, -ab.x});
                wt::Vec3 p = o + side * (c.w + 2.5f);
                p.y = route_[i].y;
                route_.insert(route_.begin() + static_cast<long>(i) + 1, p);
                changed = true;
                break;
            }
            if (changed) break;
        }
        if (!changed) break;
    }
}

wt::Vec3 PlayDriver::LookAhead(const CarView& car, float distance) {
    // Move along while the car is past the current segment.
    while (seg_ + 2 < route_.size()) {
        const wt::Vec3 a = route_[seg_], b = route_[seg_ + 1];
        const wt::Vec3 ab = Flat(b - a);
        const float len2 = std::max(1e-4f, ab.SqrLength());
        const float t = wt::Dot(Flat(car.position - a), ab) / len2;
        if (t < 1 && wt::Distance(Flat(car.position), Flat(b)) > 2.5f) break;
        ++seg_;
    }
    const wt::Vec3 a = route_[seg_], b = route_[seg_ + 1];
    const wt::Vec3 ab = Flat(b - a);
    const float len = std::max(1e-3f, ab.Length());
    const float t = Clamp(wt::Dot(Flat(car.position - a), ab) / (len * len), 0, 1);
    wt::Vec3 p = a + (b - a) * t;
    // Remaining route and the look-ahead point.
    remaining_ = wt::Distance(Flat(p), Flat(b));
    for (size_t i = seg_ + 1; i + 1 < route_.size(); ++i) remaining_ += wt::Distance(Flat(route_[i]), Flat(route_[i + 1]));
    float left = distance;
    size_t i = seg_ + 1;
    while (i < route_.size()) {
        const float d = wt::Distance(Flat(p), Flat(route_[i]));
        if (d >= left) return p + (route_[i] - p) * (left / std::max(d, 1e-3f));
        left -= d;
        p = route_[i];
        ++i;
    }
    return route_.back();
}

float PlayDriver::CornerSpeed(const CarView& car) const {
    float best = goal_.topSpeed;
    float along = wt::Distance(Flat(car.position), Flat(route_[seg_ + 1]));
    for (size_t i = seg_ + 1; i + 1 < route_.size() && along < 60; ++i) {
        const float phi = TurnAngle(route_[i] - route_[i - 1], route_[i + 1] - route_[i]);
        if (phi > 12) {
            const float vc = phi >= 90 ? 5.0f : 6.0f + 14.0f * Clamp((90 - phi) / 78, 0, 1);
            best = std::min(best, std::sqrt(vc * vc + 2 * kBrake * along));
        }
        along += wt::Distance(Flat(route_[i]), Flat(route_[i + 1]));
    }
    return best;
}

Stick PlayDriver::DriveStep(const CarView& car, float time, float dt) {
    lastTime_ = time;
    Stick s;
    if (!hasGoal_) {
        s.handbrake = true;
        return s;
    }
    const float speed = std::fabs(car.velocity);
    const bool offRoute = !route_.empty() && seg_ + 1 < route_.size() && [&] {
        const wt::Vec3 a = route_[seg_], b = route_[seg_ + 1];
        const wt::Vec3 ab = Flat(b - a);
        const float t = Clamp(wt::Dot(Flat(car.position - a), ab) / std::max(1e-4f, ab.SqrLength()), 0, 1);
        return wt::Distance(Flat(car.position), Flat(a + (b - a) * t)) > kOffRoute;
    }();
    if (route_.size() < 2 || offRoute ||
        (time - plannedAt_ > kReplanEvery && wt::Distance(Flat(goal_.point), Flat(plannedFor_)) > 1.0f) ||
        plannedAt_ < -1e8f)
        Plan(car, time);

    const float direct = wt::Distance(Flat(car.position), Flat(goal_.point));
    const float lookDist = Clamp(4 + 0.55f * speed, 5, 16);
    const wt::Vec3 look = LookAhead(car, lookDist);
    remaining_ = std::max(remaining_, direct * 0.0f);
    const float err = HeadingTo(car, look);
    const float goalErr = HeadingTo(car, goal_.point);

    arrived_ = direct < goal_.arriveRadius;

    // Headway towards the goal.
    if (remaining_ < best_ - 2) {
        best_ = remaining_;
        bestAt_ = time;
    }

    // Backing out.
    if (reverseUntil_ > time) {
        s.throttle = -1;
        s.steer = reverseSteer_;
        if (time > reverseStart_ + 1.2f && speed < 0.2f) reverseUntil_ = time;  // blocked behind too
        return s;
    }

    if (arrived_ && !goal_.through) {
        if (speed > 1.5f) s.throttle = car.velocity > 0 ? -1.0f : 1.0f;
        else s.handbrake = true;
        s.steer = SteerFor(err, car);
        pushing_ = 0;
        return s;
    }

    // A goal close behind: back up to it rather than circle round it.
    if (direct < 9 && std::fabs(goalErr) > 125 && goal_.minSpeed <= 0) {
        s.throttle = car.velocity > 2 ? -1.0f : -0.7f;
        const float fromTail = (180 - std::fabs(goalErr)) * (goalErr >= 0 ? 1.0f : -1.0f);
        s.steer = Clamp(-fromTail / 20, -1, 1);
        pushing_ = 0;
        return s;
    }

    float desired = CornerSpeed(car);
    if (!goal_.through) desired = std::min(desired, std::sqrt(2 * kBrake * std::max(0.0f, remaining_ - goal_.arriveRadius)) + 0.5f);
    if (std::fabs(err) > 50) desired = std::min(desired, 7.0f);
    if (std::fabs(err) > 100) desired = std::min(desired, 4.5f);
    desired = std::max(desired, goal_.minSpeed);
    desired = std::min(desired, std::max(goal_.topSpeed, goal_.minSpeed));

    s.steer = SteerFor(err, car);
    if (car.velocity < -0.5f) s.throttle = 1;  // rolling backwards: forward brakes, then drives
    else if (speed < desired) s.throttle = Clamp((desired - speed) * 0.4f + 0.35f, 0.35f, 1);
    else if (speed > desired + 1.5f && speed > 2) s.throttle = -1;
    else s.throttle = 0.15f;

    // Pushing without moving, or no headway for long: back out, then plan again.
    if (s.throttle > 0.3f && speed < kStuckSpeed) pushing_ += dt;
    else pushing_ = 0;
    const bool noHeadway = !goal_.through && goal_.minSpeed <= 0 && time - bestAt_ > kNoHeadway;
    if (pushing_ > kStuckTime || noHeadway) {
        if (pushing_ > kStuckTime) {
            // Stuck on something short of the goal (not what a ram is for): the plans after
            // backing out go round it.
            const wt::Vec3 at = car.position + Dir(car.forward) * 3.2f;
            if (wt::Distance(Flat(at), Flat(goal_.point)) > goal_.arriveRadius + 4) {
                if (blocked_.size() >= 4) blocked_.erase(blocked_.begin());
                blocked_.push_back({at.x, time, at.z, kBlockedRadius});
            }
        }
        pushing_ = 0;
        if (goal_.backOutLonger && wt::Distance(Flat(car.position), Flat(stuckAt_)) < 3 && time - stuckWhen_ < 10)
            stuckRepeats_ = std::min(stuckRepeats_ + 1, 3);
        else
            stuckRepeats_ = 0;
        stuckAt_ = car.position;
        stuckWhen_ = time;
        reverseStart_ = time;
        reverseUntil_ = time + kReverseTime * (1 + 0.7f * static_cast<float>(stuckRepeats_));
        // Every other try in a row the wheels turn the other way: a car wedged one way round
        // (between a wall and a post) comes free swung the other.
        reverseSteer_ = (err >= 0 ? -1.0f : 1.0f) * (replans_ % 2 == 0 ? 1.0f : -1.0f);
        bestAt_ = time;
        best_ = 1e9f;
        ++replans_;
        plannedAt_ = -1e9f;
    }
    return s;
}

Stick PlayDriver::Drive(const CarView& car, float time, float dt) {
    // A burst forwards after the car stalled while backing (blocked behind as well).
    if (forwardUntil_ > time) {
        Stick s;
        s.throttle = 1;
        s.steer = SteerFor(HeadingTo(car, goal_.point), car);
        return s;
    }
    Stick s = DriveStep(car, time, dt);
    const bool wants = std::fabs(s.throttle) > 0.3f && !s.handbrake;
    stalled_ = wants && std::fabs(car.velocity) < 0.4f ? stalled_ + dt : 0;
    if (stalled_ > 2.0f && s.throttle < 0) {
        stalled_ = 0;
        reverseUntil_ = time;
        forwardUntil_ = time + 1.2f;
    }
    return s;
}

}  // namespace game::autopilot
