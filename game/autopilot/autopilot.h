// The autopilot: plays the campaign without a person, for tests and balancing. It watches which
// scene is up and which panels and screens are shown, and clicks the buttons a player would (by
// name, the same path the automation scripts take): the main menu, the garage (buying by a simple
// rule, see flow_garage.h), the level select, the comics, and in play the HUD's offer, complete,
// failed, wasted, pause and map panels. While play runs with no panel up, the in-play pilot
// (PlayPilot) drives and fights; it also answers a station's panel (it knows why it came). It never writes game state: money and progress move only
// through the buttons and the missions themselves.
//
// One report line per event goes to its output ("autopilot: mission 3 done t=412.5 money=7350").
// A mission that takes longer than the limit in game time, or a screen the flow cannot leave,
// ends the run as failed (exit code 3); reaching the asked-for mission, or the end of the
// campaign, ends it as done (exit code 0).
#pragma once

#include <iosfwd>
#include <memory>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "game/autopilot/flow_garage.h"

namespace game::autopilot {

// What the flow asks of the in-play pilot: the game's PlayPilot, or a scripted stand-in in tests.
class Player {
public:
    virtual ~Player() = default;
    virtual void Step(wt::Engine& engine, float dt) = 0;
    virtual void Release() = 0;
    virtual void Reset() = 0;
    virtual std::string Doing() const = 0;
    virtual bool WantsMission(const std::string& missionObjectName) const = 0;
    // The win of this mission object (`cityFight`: a scene's own fight) has been shown.
    virtual void Won(const std::string& /*missionObjectName*/, bool /*cityFight*/) {}
};

// The game's PlayPilot behind the Player interface.
std::unique_ptr<Player> MakePlayPilot(unsigned seed);

struct Options {
    unsigned seed = 1;
    int until = 0;                    // stop (done) once main mission N is won; 0: the whole campaign
    double missionTimeLimit = 480;    // game seconds of play from the last win (or the start) to the next
    double screenTimeLimit = 120;     // real seconds on one front-end screen or panel
    std::ostream* out = nullptr;      // report lines; null: standard output
};

enum class Outcome { Running, Done, Failed };

class Autopilot : public wt::Service {
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitFailed = 3;
    static constexpr int kLastMission = 20;
    static constexpr int kGarageEvery = 5;  // main wins after which the pilot goes shopping
    static constexpr int kMissionsPerLevel = 10;
    static constexpr int kFailuresBeforeGarage = 3;  // a run of failures sends it shopping
    static constexpr double kHeldFastTime = 45;       // game s within kHeldFastReach, wanting to move
    static constexpr float kHeldFastReach = 3;        // m
    static constexpr float kClickGap = 0.35f;  // real seconds between two clicks, as a quick player
    static constexpr float kSettleTime = 0.5f; // real seconds a new scene is looked at first

    Autopilot(wt::Engine& engine, Options options, std::unique_ptr<Player> player = nullptr);
    ~Autopilot() override;

    // After the input (the pilot's axes are read in this frame's fixed steps), before the UI.
    int Order() const override { return -60; }
    void BeginFrame() override;

    Outcome outcome() const { return outcome_; }
    int exitCode() const { return outcome_ == Outcome::Failed ? kExitFailed : kExitDone; }
    const std::string& failure() const { return failure_; }
    // Game seconds played since the autopilot started.
    double playTime() const { return playTime_; }

private:
    // The mission the car is at or running, as a player reads it off the mission object.
    struct MissionSeen {
        std::string object;  // "Mission_3", "MissionAdditive_4 Docks"
        std::string type;    // the mission's component type, "TimedDeliveryMission"
        int number = -1;
        bool side = false;
        bool standalone = false;  // a fight of the scene's own (no number, nothing stored)
        bool Known() const { return number >= 0 || standalone; }
        std::string Text() const;  // "mission 3 (TimedDeliveryMission)"
    };

    void Report(const std::string& line);
    void Finish(Outcome o, const std::string& why);
    bool Click(const char* name);
    bool Shown(const char* name) const;       // active in the scene
    bool PanelUp(const char* name) const;     // a HUD panel active and faded in
    void OnScene(const std::string& scene);
    void StopPlaying();

    void MainMenu();
    void LevelSelect();
    void Comic();
    void Play(float dt);
    void Trace();

    MissionSeen MissionAtCar() const;
    int SidesShown() const;  // side missions (on offer or under way) and the scene's own fights on offer
    bool MainShown() const;  // a main mission on offer
    MissionSeen ShownMainMission() const;
    std::string Money() const;

    wt::Engine& engine_;
    Options opt_;
    std::unique_ptr<Player> player_;
    Shop shop_;
    Outcome outcome_ = Outcome::Running;
    std::string failure_;
    std::string scene_;
    double playTime_ = 0;
    double lastTrace_ = -1;
    double missionClock_ = 0;     // game seconds in play towards the next win (a trip to the
                                  // garage does not reset it)
    double screenClock_ = 0;      // real seconds in this screen or under this panel
    double sceneTime_ = 0;        // real seconds since the scene came in
    double nextClick_ = 0;        // real time of the next allowed click
    bool playing_ = false;        // the pilot holds the inputs
    bool controlsChecked_ = false;
    int settingsSteps_ = 0;
    bool completeSeen_ = false;   // the mission-complete panel of this win is reported
    int failures_ = 0;            // failed panels since the last win
    int stationMoney_ = -1;       // the money when a station's panel came up
    bool toGarage_ = false;       // this win's panel is left through the garage button
    std::string stopping_;        // the goal is reached: the run ends, with this line, once the
                                  // win's panel and any comic it raised are gone through
    std::string lastPanel_;
    MissionSeen running_;         // accepted last
    std::string sweep_;           // the city to visit again for its side missions
    std::set<std::string> fightsWon_;  // "scene/object" of the scenes' own fights won: each is played once
    std::string stopAfterSweep_;  // the goal line once that is done
    bool leaving_ = false;        // the city is done: away by the pause panel's garage
    // A car held fast (hung on something, wedged) while the pilot wants to move: where it has
    // stayed within reach of since when, and for how long of that the pilot wanted to go.
    bool HeldFast(float dt);
    wt::Vec3 heldAt_;
    double heldSince_ = -1;
    double wantedFor_ = 0;
};

}  // namespace game::autopilot
