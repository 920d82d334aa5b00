// Developer aids of the play scenes, all off in normal play: the overlay (F3 or --debug) with
// its keys and cheat buttons, a level-design check at scene start, and line drawings of the
// mission layout (spawn points, zones, missions, stations, routes) while the overlay is shown.
// Every button is also an operation, so scripts and tests reach the cheats without a window.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace game {

// What the debug event does in a scene: a message sent to an object each time it fires.
struct DebugEventCall {
    WT_RECORD(DebugEventCall)
    wt::Ref<wt::GameObject> target;
    std::string message;
};

class DebugTools : public wt::Behaviour {
    WT_COMPONENT(DebugTools)
public:
    wt::Event<> myDebugEvent;             // fired by the B key (overlay shown)
    std::vector<DebugEventCall> debugEventCalls;  // scene wiring of myDebugEvent
    bool showAllMissions = false;         // the "ShowAllMissions" button was used
    bool unlimH = false;                  // never set: the health-and-ammo button stays shown
    bool add5 = false;                    // the "Add50000" button was used
    bool drawLayout = true;               // the layout lines while the overlay is shown

    // The scene's DebugTools (the last one awake) and its event.
    static DebugTools* debugScript();
    static wt::Event<>* debugEvent();

    // A group that a mission wakes itself, so the scene must hold it inactive.
    struct InactiveGroup {
        std::string type;   // component type
        std::string field;  // its object reference to the group
    };
    static const std::vector<InactiveGroup>& GroupsThatStartInactive();
    // The groups of the scene's components (active objects and inactive) that are active although
    // the rules want them inactive, with the component that names each.
    struct Offender {
        wt::GameObject* group = nullptr;
        wt::Component* owner = nullptr;
    };
    static std::vector<Offender> FindActiveGroups(const std::vector<InactiveGroup>& rules);

    // Screen places of the cheat buttons (pixels, top left, y down): their left edge at half the
    // screen width, 150 x 50 each.
    static constexpr float kButtonW = 150, kButtonH = 50;
    static constexpr float kShowAllY = 50, kUnlimY = 100, kAddMoneyY = 150;
    static constexpr int kCheatMission = 11;   // "ShowAllMissions" stores this "cMission"
    static constexpr int kCheatMoney = 50000;
    static constexpr float kMaxTimeScale = 64;
    static constexpr float kMinTimeScale = 0.001f;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The cheats and keys as operations.
    void ShowAllMissions();
    void UnlimHealthAndAmmo();
    void Add50000();
    void FireDebugEvent();
    void FasterTime();
    void SlowerTime();
    // Logs "Disable This" for each offending group; the number found.
    int CheckLevelDesign();
    // This frame's layout lines.
    void DrawLayout();

private:
    static inline wt::StaticField<wt::Ref<DebugTools>> debugScript_;
    void DrawGui();
};

}  // namespace game
