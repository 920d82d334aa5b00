// The pilot's hands on the wheel: plans a route over the navigation mesh to a goal, follows it
// with a look-ahead point, slows for the corners ahead and for the goal, backs out when the car
// pushes without moving and plans again when it makes no headway. It only computes the
// joystick values; the pilot writes them to the input layer.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace wt { class Transform; }

namespace game::autopilot {

// The car as the driver sees it each step.
struct CarView {
    wt::Vec3 position;
    wt::Vec3 forward;   // flat, unit
    float velocity = 0; // signed forward speed, m/s
    float maxSteeringAngle = 42;
    float speedSensitiveSteering = 7;
};

// What the stick should do.
struct Stick {
    float steer = 0;     // -1..1, right positive
    float throttle = 0;  // -1..1
    bool handbrake = false;
};

struct DriveGoal {
    wt::Vec3 point;
    float arriveRadius = 3;   // within this the goal counts as reached (the car stops unless `through`)
    float topSpeed = 22;      // m/s on a clear road
    float minSpeed = 0;       // never plan slower than this (the speed bomb)
    bool through = false;     // drive through the goal at speed (ramming, triggers)
    // Where the car goes on to after the goal (a lap's next corner): the turn there is slowed
    // for like any corner of the route.
    bool hasThen = false;
    wt::Vec3 then;
    // Stuck again where the last back-out began: back out further each time (a street too
    // narrow for the turn wanted, where the short back-out only swings the nose back into it).
    bool backOutLonger = false;
};

// The street grid of a city of blocks: crossings and the roads between them, as a driver knows
// them. Empty in a scene without blocks.
class StreetMap {
public:
    // Reads the scene's blocks; roads the mesh does not hold (a barricade, water with no bridge)
    // are left out.
    void Build();
    bool empty() const { return nodes_.empty(); }
    // A route over the roads from `from` to `to`: onto the nearest road, along the roads, off
    // at the road nearest the goal. Empty without roads.
    // `heading` (flat, unit, or zero): a way that starts behind the car costs `turnCost` m more.
    std::vector<wt::Vec3> Route(wt::Vec3 from, wt::Vec3 to, wt::Vec3 heading = {}, float turnCost = 0) const;

private:
    struct Road { int a, b; };
    int Node(wt::Vec3 p);
    // The road nearest a point: its index and the foot of the point on it.
    int Nearest(wt::Vec3 p, wt::Vec3& foot) const;
    std::vector<wt::Vec3> nodes_;
    std::vector<Road> roads_;
    std::vector<std::vector<std::pair<int, float>>> links_;  // per node: neighbour, length
};

class PlayDriver {
public:
    explicit PlayDriver(unsigned seed = 1) : seed_(seed) {}

    // A new goal; the route is planned again when it moved far from the last one.
    void SetGoal(const DriveGoal& g);
    // Places the route keeps clear of (stations not wanted, water, missions not taken): centre
    // and radius, flat. Set before Drive; a change takes effect at the next plan.
    void SetAvoid(std::vector<wt::Vec4> circles) { avoid_ = std::move(circles); }
    // One step towards the goal.
    Stick Drive(const CarView& car, float time, float dt);
    // Forgets the route and the stuck state (a new scene, a teleport after a retry).
    void Reset();
    // The car is held still by the game (a station's stop): no backing out for it.
    void Held(float time) {
        pushing_ = 0;
        stalled_ = 0;
        bestAt_ = time;
    }

    bool arrived() const { return arrived_; }
    float remaining() const { return remaining_; }  // route length left, m
    bool reversing() const { return reverseUntil_ > lastTime_; }
    const std::vector<wt::Vec3>& route() const { return route_; }

    // Steering value that turns the wheels by `headingError` degrees at this speed.
    static float SteerFor(float headingError, const CarView& car);
    // Heading error (degrees, right positive) from the car to a point.
    static float HeadingTo(const CarView& car, wt::Vec3 p);

private:
    Stick DriveStep(const CarView& car, float time, float dt);
    void Plan(const CarView& car, float time);
    void Detour();

    wt::Vec3 LookAhead(const CarView& car, float distance);
    float CornerSpeed(const CarView& car) const;

    unsigned seed_;
    DriveGoal goal_;
    bool hasGoal_ = false;
    wt::Vec3 plannedFor_;
    std::vector<wt::Vec3> route_;
    size_t seg_ = 0;  // the route segment the car is on
    float plannedAt_ = -1e9f;
    bool arrived_ = false;
    float remaining_ = 0;
    // Stuck handling.
    float pushing_ = 0;
    float reverseUntil_ = -1;
    float reverseSteer_ = 0;
    float lastTime_ = 0;
    float stalled_ = 0;        // s wanting to move without moving
    float forwardUntil_ = -1;
    // Where and when the last back-out began, and how many in a row began there.
    wt::Vec3 stuckAt_;
    float stuckWhen_ = -1e9f;
    int stuckRepeats_ = 0;
    float reverseStart_ = -1e9f;
    // Headway: the best distance to the goal and when it was last beaten.
    float best_ = 1e9f;
    float bestAt_ = 0;
    int replans_ = 0;
    std::vector<wt::Vec4> avoid_;  // x, z centre; w radius
    // What the nose ran into and stuck on (a parked car in a lane): the next plans go round it.
    // x, z centre, w radius; y the time it was met.
    std::vector<wt::Vec4> blocked_;
    StreetMap streets_;
    bool streetsBuilt_ = false;
    bool fromStreets_ = false;  // the route follows the roads (its corners are crossings)
};

}  // namespace game::autopilot
