#pragma once
// The in-play pilot: plays a level scene as a player would, through the player's inputs only
// (the "Vertical"/"Horizontal" axes, fire and handbrake keys). It looks at what a player sees:
// positions of the car, enemies, mission points, markers, stations and pickups, the HUD labels,
// and the navigation mesh for routes. It never writes game state.

#include <memory>
#include <string>

namespace wt { class Engine; }

namespace game::autopilot {

class PlayPilot {
public:
    explicit PlayPilot(unsigned seed);
    ~PlayPilot();
    PlayPilot(PlayPilot&&) noexcept;
    PlayPilot& operator=(PlayPilot&&) noexcept;

    // One fixed step of play: reads the scene, writes the player's inputs.
    void Step(wt::Engine& engine, float dt);
    // Lets go of every input (a panel is up, the scene changes, the pilot stops).
    void Release();
    void Reset();                 // a new scene
    std::string Doing() const;    // one line, e.g. "Mission_3 TimedDeliveryMission: driving to Destination, 140 m"
    bool WantsMission(const std::string& missionObjectName) const;  // should the offer of this mission be accepted
    // A win the panel showed: a city's own fight (on offer again at every visit) is not wanted again.
    void Won(const std::string& missionObjectName, bool cityFight);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace game::autopilot
